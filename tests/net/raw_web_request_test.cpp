/*
 * Drives raw_web_request against servers on 127.0.0.1. RawHttpServer captures the exact bytes of
 * each request and answers with a fixed reply, while LoopbackServer (cpp-httplib) serves
 * redirects, cookies, a proxy and TLS. Tests pass an options struct by designated initializers and
 * read back the outputs it points to: the caller's header text, the response header block, the
 * returned cookies and the body bytes. The fixture resets the global service configuration before
 * and after each test. Requests made without a cookie text share one process cookie store, so the
 * cookie tests use "localhost" and clear what they set.
 */
#include "net/raw_web_request.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "core/stop.hpp"
#include "loopback_server.hpp"
#include "net/service_config.hpp"
#include "test_certificates.hpp"

namespace lv {
namespace {

using test::http_reply;
using test::LoopbackServer;
using test::RawHttpServer;
using test::raw_body;
using test::raw_header_lines;
using test::raw_request_line;

// The User-Agent line expected whenever the caller's header text names no agent or gives an empty
// value.
const char* const kAgentLine = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

class RawWebRequestTest : public ::testing::Test {
 protected:
  // Every test starts and ends with default settings; the TLS test below sets ca_file and relies
  // on TearDown to undo it.
  void SetUp() override { set_service_config(ServiceConfig{}); }
  void TearDown() override { set_service_config(ServiceConfig{}); }
};

TEST(UrlParts, HostPortAndPath) {
  struct Case {
    Text url, host, host_with_port;
    int port;
    Text path;
  };
  // The host comes back lowercased while the path keeps its case. Without a scheme the port is 80,
  // https defaults to 443, and a missing path becomes "/". The second url_host form adds ":port"
  // only when the address names one.
  const std::vector<Case> cases = {
      {"HTTPS://Example.COM:8443/a/B?c=1", "example.com", "example.com:8443", 8443, "/a/B?c=1"},
      {"https://is.snssdk.com", "is.snssdk.com", "is.snssdk.com", 443, "/"},
      {"example.com/p", "example.com", "example.com", 80, "/p"},
      {"http://a.com:81", "a.com", "a.com:81", 81, "/"},
      {"http://Host.cn/Path/File.HTM", "host.cn", "host.cn", 80, "/Path/File.HTM"},
      {"https://h.cn/2/article/search_sug/?keyword=%E4%B8%AD", "h.cn", "h.cn", 443,
       "/2/article/search_sug/?keyword=%E4%B8%AD"},
      {"http://127.0.0.1:8080/x", "127.0.0.1", "127.0.0.1:8080", 8080, "/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(url_host(c.url), c.host);
    EXPECT_EQ(url_host(c.url, true), c.host_with_port);
    EXPECT_EQ(url_port(c.url), c.port);
    EXPECT_EQ(url_path(c.url), c.path);
  }
}

TEST_F(RawWebRequestTest, PlainGetSendsThreeDefaultsAndTheAgent) {
  RawHttpServer server(http_reply("sug"));
  const Text url = server.url("/2/article/search_sug/?keyword=%E4%B8%AD");
  Text headers;
  // With a header text but no cookie pointer, the header text comes back holding the three default
  // lines joined by CR LF, with no trailing break. Host and User-Agent are sent but not written
  // back.
  const ByteBuffer body = raw_web_request(url, {.cookies = nullptr, .headers = &headers});
  EXPECT_EQ(body, "sug");
  EXPECT_EQ(headers, "Accept: */*\r\nReferer: " + url + "\r\nAccept-Language: zh-cn");
  const std::string request = server.last();
  EXPECT_EQ(raw_request_line(request), "GET /2/article/search_sug/?keyword=%E4%B8%AD HTTP/1.1");
  auto lines = raw_header_lines(request);
  // Header order is not checked, so both lists are sorted before comparing.
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> expected = {"Host: 127.0.0.1:" + std::to_string(server.port()), kAgentLine,
                                       "Accept: */*", "Referer: " + url, "Accept-Language: zh-cn"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
}

TEST_F(RawWebRequestTest, AgentStringComesFromTheUserAgentLine) {
  // A lowercase name is rewritten as "User-Agent:", spaces around the value are trimmed, and an
  // empty value falls back to the default line.
  const std::vector<std::pair<Text, std::string>> cases = {
      {"user-agent: Probe/2.0", "User-Agent: Probe/2.0"},
      {"Accept: a\r\nUser-Agent:   Spaced/1  \r\nX-B: 1", "User-Agent: Spaced/1"},
      {"User-Agent:", kAgentLine},  // an empty value falls back to the default agent
  };
  for (const auto& [headers_in, agent_line] : cases) {
    SCOPED_TRACE(headers_in);
    RawHttpServer server(http_reply(""));
    Text headers = headers_in;
    raw_web_request(server.url("/"), {.headers = &headers});
    const auto lines = raw_header_lines(server.last());
    // Exactly one agent line is sent, so the caller's line replaces the default instead of adding
    // to it.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("User-Agent:"); }), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), agent_line), 1);
  }
}

TEST_F(RawWebRequestTest, CookieLineRule) {
  struct Case {
    std::optional<Text> cookies;
    std::optional<std::string> line;
  };
  // The "Cookie: " prefix is recognised only in that exact case, so "cookie: a=1" is treated as a
  // bare value and gets a second prefix. An empty text and a null pointer both send no Cookie
  // line.
  const std::vector<Case> cases = {
      {Text("Cookie: a=1"), "Cookie: a=1"},
      {Text("a=1"), "Cookie: a=1"},
      {Text("cookie: a=1"), "Cookie: cookie: a=1"},
      {Text(""), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cookies.value_or("(absent)"));
    RawHttpServer server(http_reply(""));
    // Declares both the cookie text and an empty header text; the pointer passed is null when the
    // case has no cookies.
    Text cookies = c.cookies.value_or(""), headers;
    raw_web_request(server.url("/c"), {.cookies = c.cookies ? &cookies : nullptr, .headers = &headers});
    std::vector<std::string> cookie_lines;
    for (const auto& line : raw_header_lines(server.last()))
      if (line.starts_with("Cookie:")) cookie_lines.push_back(line);
    EXPECT_EQ(cookie_lines, c.line ? std::vector<std::string>{*c.line} : std::vector<std::string>{});
    EXPECT_EQ(headers.find("Cookie"), Text::npos);  // the caller's header text does not keep the cookie line
  }
}

TEST_F(RawWebRequestTest, PostWritesTheTextBodyBackIntoBodyBytes) {
  RawHttpServer server(http_reply("posted"));
  ByteBuffer body_bytes;
  // method 1 sends a POST. With empty body bytes, the text body is sent and copied back into them.
  EXPECT_EQ(raw_web_request(server.url("/f"), {.method = 1, .body = "x=1", .body_bytes = &body_bytes}), "posted");
  EXPECT_EQ(body_bytes, "x=1");
  const std::string request = server.last();
  EXPECT_EQ(raw_request_line(request), "POST /f HTTP/1.1");
  EXPECT_EQ(raw_body(request), "x=1");
  const auto lines = raw_header_lines(request);
  // A form Content-Type accompanies the POST body, exactly once.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Content-Type: application/x-www-form-urlencoded"), 1);

  // Non-empty body bytes win; a GET sends no body and leaves them alone.
  ByteBuffer given = "y=2";
  // Body bytes that already hold data are sent instead of the text body.
  raw_web_request(server.url("/f"), {.method = 3, .body = "x=1", .body_bytes = &given});
  EXPECT_EQ(raw_body(server.last()), "y=2");
  ByteBuffer untouched;
  // Without .method the request is a GET: no body goes out and the empty body bytes stay empty.
  raw_web_request(server.url("/f"), {.body = "x=1", .body_bytes = &untouched});
  EXPECT_EQ(raw_body(server.last()), "");
  EXPECT_EQ(untouched, "");
}

TEST_F(RawWebRequestTest, HeaderBlockStartsWithTheStatusLineAndIsNeverCut) {
  // A 6000-byte header value makes a long head, which the returned block must still hold whole.
  const std::string filler(6000, 'f');
  RawHttpServer server(http_reply("body", "X-Filler: " + filler + "\r\nSet-Cookie: late=1; Path=/\r\n"));
  Text response_headers, cookies = "early=0", returned;
  raw_web_request(server.url("/"), {.cookies = &cookies, .returned_cookies = &returned,
                                    .response_headers = &response_headers});
  // The block runs from the status line to the closing blank line and includes the server's
  // Content-Length (4, for "body") and Connection lines after the given ones.
  EXPECT_EQ(response_headers, "HTTP/1.1 200 OK\r\nX-Filler: " + filler +
                                  "\r\nSet-Cookie: late=1; Path=/\r\nContent-Length: 4\r\nConnection: close\r\n\r\n");
  // A cookie set by the response comes first, followed by the earlier ones; the cookie text is
  // updated to the same merged value.
  EXPECT_EQ(returned, "late=1; early=0");
  EXPECT_EQ(cookies, "late=1; early=0");
}

TEST_F(RawWebRequestTest, RedirectsFollowedOrNot) {
  LoopbackServer server;
  server.route("/moved", [](const httplib::Request&, httplib::Response& res) {
    res.status = 301;
    res.set_header("Location", "/final");
    res.set_content("moved", "text/plain");
  });
  server.route("/final", [](const httplib::Request&, httplib::Response& res) { res.set_content("final", "text/plain"); });
  server.start();
  Text block;
  // By default the 301 is followed, so the body and header block are those of /final, with no
  // Location left.
  EXPECT_EQ(raw_web_request(server.url("/moved"), {.response_headers = &block}), "final");
  EXPECT_TRUE(block.starts_with("HTTP/1.1 200 OK\r\n")) << block;
  EXPECT_EQ(block.find("Location"), Text::npos);
  // With no_redirect, the 301 itself comes back: its body, its status line and its Location.
  EXPECT_EQ(raw_web_request(server.url("/moved"), {.response_headers = &block, .no_redirect = true}), "moved");
  EXPECT_TRUE(block.starts_with("HTTP/1.1 301 ")) << block;
  EXPECT_NE(block.find("Location: /final\r\n"), Text::npos);
}

// Without a cookie text the process keeps cookies for the next request, like a browser's cookie jar;
// with one (even empty) that store stays out. The host is "localhost" so that other tests on
// 127.0.0.1 never see this cookie.
TEST_F(RawWebRequestTest, ProcessCookieStoreTakesPartOnlyWithoutACookieText) {
  LoopbackServer server;
  server.route("/set", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "store=1; Path=/");
    res.set_content("set", "text/plain");
  });
  server.route("/clear", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "store=; Max-Age=0; Path=/");
    res.set_content("cleared", "text/plain");
  });
  server.route("/echo", [](const httplib::Request&, httplib::Response& res) { res.set_content("echo", "text/plain"); });
  server.start();
  const Text base = "http://localhost:" + std::to_string(server.port());

  // With no cookie pointer, the process store keeps store=1 from /set and sends it on the next
  // request to the same host.
  raw_web_request(base + "/set");
  raw_web_request(base + "/echo");
  EXPECT_EQ(server.last().header("Cookie"), "store=1");

  Text cookies;
  // An empty cookie text still keeps the store out, so no Cookie header is sent at all.
  raw_web_request(base + "/echo", {.cookies = &cookies});
  EXPECT_EQ(server.last().header_count("Cookie"), 0u);
  cookies = "mine=2";
  // Only the caller's text is sent, without the stored store=1.
  raw_web_request(base + "/echo", {.cookies = &cookies});
  EXPECT_EQ(server.last().header("Cookie"), "mine=2");

  // Max-Age=0 removes the cookie from the store, so the next plain request sends none.
  raw_web_request(base + "/clear");
  raw_web_request(base + "/echo");
  EXPECT_EQ(server.last().header_count("Cookie"), 0u);
}

// The collector and other threads may use the process store at the same time.
TEST_F(RawWebRequestTest, ProcessCookieStoreUnderParallelUse) {
  LoopbackServer server;
  server.route("/set/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Set-Cookie", "par" + req.matches[1].str() + "=1; Path=/");
    res.set_content("set", "text/plain");
  });
  server.route("/clear/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Set-Cookie", "par" + req.matches[1].str() + "=; Max-Age=0; Path=/");
    res.set_content("cleared", "text/plain");
  });
  server.route("/echo", [](const httplib::Request&, httplib::Response& res) { res.set_content("echo", "text/plain"); });
  server.start();
  const Text base = "http://localhost:" + std::to_string(server.port());
  // Four threads of ten rounds each give 40 expected answers; each thread keeps setting its own
  // cookie, par0 to par3, while the others do the same.
  constexpr int kThreads = 4, kRounds = 10;
  std::vector<std::thread> threads;
  std::atomic<int> answered{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r)
        if (raw_web_request(base + "/set/" + std::to_string(t)) == "set") ++answered;
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(answered, kThreads * kRounds);
  // One request after the joins must carry all four cookies, showing that no thread's write was
  // lost.
  raw_web_request(base + "/echo");
  const std::string sent = server.last().header("Cookie");
  for (int t = 0; t < kThreads; ++t) EXPECT_NE(sent.find("par" + std::to_string(t) + "=1"), std::string::npos) << sent;
  // Clearing the cookies keeps them out of later tests that share the process store.
  for (int t = 0; t < kThreads; ++t) raw_web_request(base + "/clear/" + std::to_string(t));
}

TEST_F(RawWebRequestTest, ProxyGetsTheRequestForAPlainHttpAddress) {
  LoopbackServer proxy;
  proxy.route(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("proxied", "text/plain"); });
  proxy.start();
  // Port 9 is never contacted: with a proxy given, the plain http request goes to the proxy's port
  // instead.
  EXPECT_EQ(raw_web_request("http://127.0.0.1:9/q?k=1", {.proxy = "127.0.0.1:" + std::to_string(proxy.port())}),
            "proxied");
  // The proxy sees the full address as the request target, which is the form a proxied plain HTTP
  // request line takes.
  EXPECT_EQ(proxy.last().target, "http://127.0.0.1:9/q?k=1");
}

TEST_F(RawWebRequestTest, FailureLeavesNoHeaderLines) {
  int closed_port;
  {
    // The probe's port is read while it listens and is freed when the probe goes out of scope,
    // leaving a port with nothing listening.
    RawHttpServer probe(http_reply(""));
    closed_port = probe.port();
  }
  // Both outputs start non-empty, so the test can see that a failed request clears them.
  Text block = "x", returned = "x";
  const ByteBuffer body = raw_web_request("http://127.0.0.1:" + std::to_string(closed_port) + "/",
                                          {.returned_cookies = &returned, .response_headers = &block});
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(block, "");
  EXPECT_EQ(returned, "");
}

TEST_F(RawWebRequestTest, HttpsIsVerifiedAgainstTheConfiguredCa) {
  test::TempDir dir;
  const auto certs = test::make_test_certificates(dir.path(), "Raw Test CA", "IP:127.0.0.1");
  LoopbackServer server(certs.cert_file, certs.key_file);
  server.route("/s", [](const httplib::Request&, httplib::Response& res) { res.set_content("tls", "text/plain"); });
  server.start();
  // Without ca_file the certificate does not verify, and the request returns an empty body.
  EXPECT_EQ(raw_web_request(server.url("/s")), "");
  ServiceConfig config;
  config.ca_file = certs.ca_file;
  // With the CA file configured, the same request succeeds; TearDown puts the defaults back
  // afterwards.
  set_service_config(config);
  Text block;
  EXPECT_EQ(raw_web_request(server.url("/s"), {.response_headers = &block}), "tls");
  EXPECT_TRUE(block.starts_with("HTTP/1.1 200 OK\r\n"));
}

// A server that takes the connection and never answers (over HTTP, or in the TLS handshake) does not
// hold the collector: the request gives up after its limit. A stop ends the wait should it not.
TEST_F(RawWebRequestTest, SilentServerIsGivenUpAfterTheLimit) {
  test::SilentServer silent;
  for (const char* scheme : {"http", "https"}) {
    SCOPED_TRACE(scheme);
    std::stop_source stop;
    ByteBuffer body = "unset";
    Text block = "unset";
    std::chrono::steady_clock::duration took{};
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread worker([&] {
      set_thread_stop_token(stop.get_token());
      const auto start = std::chrono::steady_clock::now();
      // timeout_s = 1 bounds the exchange, including a TLS handshake that never gets a reply, so
      // the request must take at least 0.9 s and less than 2.5 s.
      body = raw_web_request(silent.url(scheme, "/sug"), {.response_headers = &block, .timeout_s = 1});
      took = std::chrono::steady_clock::now() - start;
      std::lock_guard lock(m);
      done = true;
      cv.notify_all();
    });
    {
      std::unique_lock lock(m);
      // The main thread waits up to 4 s for the worker. If the limit did not work, request_stop
      // afterwards still ends the request, so join returns and the timing checks fail instead of
      // the test hanging.
      cv.wait_for(lock, std::chrono::seconds(4), [&] { return done; });
    }
    stop.request_stop();
    worker.join();
    EXPECT_TRUE(body.empty());
    // The preset "unset" values show that a timed-out request clears both the body and the block.
    EXPECT_EQ(block, "");
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::milliseconds(2500));
  }
}

TEST_F(RawWebRequestTest, StopEndsTheExchangeAtOnce) {
  std::mutex m;
  std::condition_variable cv;
  bool released = false;
  LoopbackServer server;
  // The handler blocks until released, for at most 5 s, so the request stays pending until the
  // stop.
  server.route("/slow", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::seconds(5), [&] { return released; });
    res.set_content("late", "text/plain");
  });
  server.start();

  std::stop_source stop;
  ByteBuffer body = "unset";
  std::chrono::steady_clock::time_point returned_at;
  std::thread worker([&] {
    set_thread_stop_token(stop.get_token());
    body = raw_web_request(server.url("/slow"));
    returned_at = std::chrono::steady_clock::now();
  });
  // Stop only once the request is in the server's hands (sanitizer builds are slow to get there).
  for (int i = 0; i < 500 && server.received().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The extra 50 ms lets the client settle into waiting for the answer after the server has the
  // request.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto stopped_at = std::chrono::steady_clock::now();
  stop.request_stop();
  worker.join();
  // The request must return within 150 ms of request_stop, far short of the handler's 5 s wait.
  EXPECT_LT(returned_at - stopped_at, std::chrono::milliseconds(150));
  EXPECT_TRUE(body.empty());
  {
    // Releasing the handler lets the server thread finish quickly. The server, declared after m,
    // cv and released, is destroyed before them while its handler still refers to them.
    std::lock_guard lock(m);
    released = true;
  }
  cv.notify_all();
}

}  // namespace
}  // namespace lv

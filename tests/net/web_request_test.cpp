/*
 * Tests web_request by sending requests to local servers and checking both what arrives on the
 * wire and what comes back through the option pointers. RawHttpServer answers with the reply it
 * was built with and keeps the raw request text, so header order, casing, duplicates and body
 * bytes can be checked exactly. LoopbackServer routes by path and records parsed requests and
 * connection counts, which the cookie, session, redirect, proxy and TLS tests need. The service
 * config is process-wide state, so every test resets it on both ends; otherwise a TLS or CA
 * setting would carry over into the next test.
 */
#include "net/web_request.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>

#include "core/gbk.hpp"
#include "core/stop.hpp"
#include "loopback_server.hpp"
#include "net/curl_setup.hpp"
#include "net/raw_web_request.hpp"
#include "net/service_config.hpp"
#include "net/url_text.hpp"
#include "test_certificates.hpp"

namespace lv {
namespace {

using test::http_reply;
using test::LoopbackServer;
using test::RawHttpServer;
using test::raw_body;
using test::raw_header_lines;
using test::raw_request_line;

// The default User-Agent line. It is checked in two places: in the header text written back to the
// caller and in the raw request the server saw.
const char* const kAgentLine = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// Resets the shared service config before and after each test. A test that sets ca_file or
// tls_verify therefore cannot affect the next one, even if it fails midway.
class WebRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { set_service_config(ServiceConfig{}); }
  void TearDown() override { set_service_config(ServiceConfig{}); }
};

// ---- what goes out on the wire ----

TEST_F(WebRequestTest, EmptyHeadersGetTheFourDefaultsInOrderAndNothingElse) {
  RawHttpServer server(http_reply("ok"));
  const Text url = server.url("/p?q=1");
  Text headers;
  int status = -1;
  // The header text is both input and output. It is empty going in, and afterwards it holds the
  // four defaults joined by CRLF with no trailing CRLF. The Referer it holds is the request's own
  // URL.
  const ByteBuffer body = web_request(url, {.headers = &headers, .status_code = &status});

  EXPECT_EQ(body, "ok");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(headers, "Accept: */*\r\nReferer: " + url + "\r\nAccept-Language: zh-cn\r\n" + kAgentLine);
  const std::string request = server.last();
  EXPECT_EQ(raw_request_line(request), "GET /p?q=1 HTTP/1.1");
  // Host goes out first, ahead of the four defaults, and no other line is sent. The comparison is
  // on the whole vector, so any extra header curl added would fail it.
  const std::vector<std::string> expected = {"Host: 127.0.0.1:" + std::to_string(server.port()), "Accept: */*",
                                             "Referer: " + url, "Accept-Language: zh-cn", kAgentLine};
  EXPECT_EQ(raw_header_lines(request), expected);
}

// One row of the header table. `method` uses the numbering checked in
// MethodNumbersAndOutOfRangeValues: 0 is GET, 1 is POST and 3 is PUT.
struct HeaderCase {
  const char* name;
  int method;
  Text headers_in;
  bool add_defaults;
  Text body;
  std::vector<std::string> sent;      // lines that must go out, each exactly once
  std::vector<std::string> not_sent;  // header names that must not go out at all
};

// Worked examples from the table. "x-accept: 1" contains "accept", so the default Accept is
// dropped and the caller's name goes out re-cased as X-Accept. A 1,100,000-byte POST still goes
// out with no Expect header. Two X-A lines collapse into a single "X-A: 2".
TEST_F(WebRequestTest, HeaderRulesTable) {
  const std::vector<HeaderCase> cases = {
      {"post gets the form content type", 1, "", true, "a=1",
       {"Content-Type: application/x-www-form-urlencoded", "Content-Length: 3"}, {"Expect"}},
      {"put gets no content type", 3, "", true, "", {"Content-Length: 0"}, {"Content-Type"}},
      {"substring probe: x-accept suppresses Accept", 0, "x-accept: 1", true, "", {"X-Accept: 1"}, {"Accept"}},
      {"keep-alive line skipped", 0, "Connection: keep-alive\r\nPragma: no-cache", true, "",
       {"Pragma: no-cache"}, {"Connection"}},
      {"connection close kept", 0, "Connection: close\r\nPragma: no-cache", true, "",
       {"Connection: close", "Pragma: no-cache"}, {}},
      {"a single line is set as it is", 0, "Connection: keep-alive", false, "", {"Connection: keep-alive"}, {}},
      {"no defaults: curl adds none of its own", 1, "", false, "x=1", {"Content-Length: 3"},
       {"Accept", "Content-Type", "User-Agent", "Referer", "Expect"}},
      {"a name set twice goes once, last value", 0, "X-A: 1\r\nX-A: 2", false, "", {"X-A: 2"}, {}},
      {"a large body goes without Expect", 1, "", false, std::string(1100000, 'b'), {"Content-Length: 1100000"},
       {"Expect"}},
      {"caller's accept wins over curl's", 0, "Accept: text/html", true, "", {"Accept: text/html"}, {}},
      {"names are re-cased", 0, "content-type: text/plain\r\nx-requested-with: y", false, "",
       {"Content-Type: text/plain", "X-Requested-With: y"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer server(http_reply("ok"));
    Text headers = c.headers_in;
    web_request(server.url("/"), {.method = c.method, .body = c.body, .headers = &headers,
                                  .add_default_headers = c.add_defaults});
    const std::string request = server.last();
    const auto lines = raw_header_lines(request);
    // Each required line must appear exactly once. A default header repeated by the caller's text
    // would show up here as a count of 2.
    for (const auto& want : c.sent) EXPECT_EQ(std::count(lines.begin(), lines.end(), want), 1) << want;
    // A name in not_sent must not begin any header line. The name is matched with its colon, so
    // "Accept" does not also forbid "Accept-Language".
    for (const auto& name : c.not_sent)
      for (const auto& line : lines) EXPECT_FALSE(line.starts_with(name + ":")) << line;
    std::set<std::string> names;
    // Every header name in the request must be unique. Names are compared exactly as sent, which
    // relies on the re-casing shown in the "names are re-cased" row.
    for (const auto& line : lines) EXPECT_TRUE(names.insert(line.substr(0, line.find(':'))).second) << line;
    // The body must arrive byte for byte, including the empty body of GET and PUT rows.
    EXPECT_EQ(raw_body(request), c.body);
  }
}

TEST_F(WebRequestTest, MethodNumbersAndOutOfRangeValues) {
  // 9 and -1 lie outside 0..7 and both fall back to GET. The test checks each number's request
  // line separately.
  const std::vector<std::pair<int, std::string>> cases = {
      {0, "GET"},     {1, "POST"},  {2, "HEAD"},    {3, "PUT"}, {4, "OPTIONS"},
      {5, "DELETE"},  {6, "TRACE"}, {7, "CONNECT"}, {9, "GET"}, {-1, "GET"}};
  for (const auto& [method, verb] : cases) {
    RawHttpServer server(http_reply(""));
    web_request(server.url("/m"), {.method = method});
    EXPECT_EQ(raw_request_line(server.last()), verb + " /m HTTP/1.1") << method;
  }
}

// The second call reads back the header text the first call wrote, which already holds "Referer:
// …/first". That caller Referer is kept instead of the new URL, and it is sent only once.
TEST_F(WebRequestTest, ReusedHeaderTextKeepsTheFirstReferer) {
  RawHttpServer server(http_reply(""));
  Text headers;
  web_request(server.url("/first"), {.headers = &headers});
  web_request(server.url("/second"), {.headers = &headers});
  const auto lines = raw_header_lines(server.last());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Referer: " + server.url("/first")), 1);
}

// A non-empty body_bytes replaces the text body. An empty buffer falls back to the text. The
// binary case sends a NUL and 0xff with PUT, to show the bytes are not cut at a zero.
TEST_F(WebRequestTest, BodyBytesWinOverTheTextBody) {
  RawHttpServer server(http_reply(""));
  const ByteBuffer one = "Z";
  web_request(server.url("/"), {.method = 1, .body = "text=1", .body_bytes = &one});
  EXPECT_EQ(raw_body(server.last()), "Z");
  const ByteBuffer none;
  web_request(server.url("/"), {.method = 1, .body = "text=1", .body_bytes = &none});
  EXPECT_EQ(raw_body(server.last()), "text=1");
  const ByteBuffer binary("\0\x01\xff", 3);
  web_request(server.url("/"), {.method = 3, .body_bytes = &binary});
  EXPECT_EQ(raw_body(server.last()), binary);
}

// ---- cookies ----

TEST_F(WebRequestTest, CookieHeaderFromTheCookieText) {
  // Describes one cookie input, the Cookie line expected on the wire, and the cookie text left
  // behind after the call.
  struct Case {
    const char* name;
    std::optional<Text> cookies;  // nullopt: absent
    bool merge;
    std::optional<std::string> sent_line;  // nullopt: no Cookie line
    Text cookies_after;
  };
  // Trace of the first row: "Cookie: a=1; b=2" loses its "Cookie:" prefix and keeps " a=1; b=2"
  // with the leading blank. That text is then sent after "Cookie: ", which gives two blanks. With
  // merge on, the same two-blank line goes out but the stored text ends up trimmed, so the line is
  // built before the merge rewrites the text.
  const std::vector<Case> cases = {
      {"prefix removed, leading blank kept", Text("Cookie: a=1; b=2"), false, "Cookie:  a=1; b=2", " a=1; b=2"},
      {"prefix removed in any case", Text("cookie: a=1"), false, "Cookie:  a=1", " a=1"},
      {"merged text is trimmed", Text("Cookie: a=1; b=2"), true, "Cookie:  a=1; b=2", "a=1; b=2"},
      {"present but empty: empty header", Text(""), true, "Cookie: ", ""},
      {"absent: no header", std::nullopt, true, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer server(http_reply(""));
    // For the absent row the pointer passed is null, so web_request sees no cookie text at all.
    // The local string exists only so the empty result can be compared.
    Text cookies = c.cookies.value_or("");
    web_request(server.url("/"), {.cookies = c.cookies ? &cookies : nullptr, .auto_merge_cookies = c.merge});
    std::vector<std::string> cookie_lines;
    for (const auto& line : raw_header_lines(server.last()))
      if (line.starts_with("Cookie:")) cookie_lines.push_back(line);
    if (c.sent_line) {
      EXPECT_EQ(cookie_lines, std::vector<std::string>{*c.sent_line});
    } else {
      EXPECT_TRUE(cookie_lines.empty());
    }
    EXPECT_EQ(cookies, c.cookies_after);
  }
}

TEST_F(WebRequestTest, ResponseCookiesAreCollectedAndMerged) {
  // The reply carries four Set-Cookie variants: a "deleted" value, one with attributes, a
  // lower-case header name, and one with no blank after the colon.
  RawHttpServer server(http_reply("", "Set-Cookie: sid=deleted; path=/\r\nSet-Cookie: lang=zh; HttpOnly\r\n"
                                      "set-cookie: low=1\r\nSet-Cookie:tight=1\r\n"));
  Text cookies = "sid=7; uid=3", returned = "old";
  web_request(server.url("/"), {.cookies = &cookies, .returned_cookies = &returned});
  // Result of the merge: sid=7 is removed by the "deleted" value, lang=zh is added without its
  // HttpOnly attribute, and uid=3 is kept. Neither low=1 nor tight=1 is taken.
  EXPECT_EQ(cookies, "lang=zh; uid=3");
  EXPECT_EQ(returned, cookies);

  // Without a cookie text only the response's own items come back.
  Text only_new;
  web_request(server.url("/"), {.returned_cookies = &only_new});
  // With no cookie text to merge into, the returned text lists the response's items as they
  // arrived. sid=deleted stays listed because there is nothing to remove it from.
  EXPECT_EQ(only_new, "sid=deleted; lang=zh");
}

TEST_F(WebRequestTest, CookieTextCarriesTheLoginAcrossCalls) {
  LoopbackServer server;
  server.route("/login", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "sid=abc; Path=/");
    res.set_content("in", "text/plain");
  });
  server.route("/me", [](const httplib::Request&, httplib::Response& res) { res.set_content("me", "text/plain"); });
  server.start();

  Text cookies;
  web_request(server.url("/login"), {.cookies = &cookies});
  // The Path attribute is dropped, so only the name=value pair is stored and later sent back.
  EXPECT_EQ(cookies, "sid=abc");
  web_request(server.url("/me"), {.cookies = &cookies});
  EXPECT_EQ(server.last().header("Cookie"), "sid=abc");

  // A fresh request object per call: nothing of the first call is remembered by the transport.
  web_request(server.url("/login"));
  web_request(server.url("/me"));
  EXPECT_EQ(server.last().header_count("Cookie"), 0u);
}

TEST_F(WebRequestTest, SessionKeepsItsConnectionAndItsCookies) {
  LoopbackServer server;
  server.route("/login", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "sid=s1; Path=/");
    res.set_content("in", "text/plain");
  });
  server.route("/me", [](const httplib::Request&, httplib::Response& res) { res.set_content("me", "text/plain"); });
  server.start();

  // A RequestSession reused across calls keeps its own cookies and one open connection. All three
  // calls share one connection, so connection_count is 1.
  RequestSession session;
  web_request(server.url("/login"), {.request_object = &session});
  web_request(server.url("/me"), {.request_object = &session});
  Text cookies = "extra=1";
  web_request(server.url("/me"), {.cookies = &cookies, .request_object = &session});
  const auto seen = server.received();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].header("Cookie"), "sid=s1");
  EXPECT_EQ(seen[2].header_count("Cookie"), 1u);  // the session's and the caller's cookies in one line
  // When both exist, the session's cookies come first and the caller's text is appended, all in a
  // single Cookie header.
  EXPECT_EQ(seen[2].header("Cookie"), "sid=s1; extra=1");
  EXPECT_EQ(server.connection_count(), 1u);

  web_request(server.url("/me"));
  web_request(server.url("/me"));
  // The two calls without a session add one connection each, raising the count from 1 to 3.
  EXPECT_EQ(server.connection_count(), 3u);  // each fresh call opens its own connection
}

// ---- responses ----

TEST_F(WebRequestTest, ResponseHeaderTextAndErrorStatus) {
  // The reply is built with a body, extra header lines and a status line.
  RawHttpServer server(http_reply("missing", "X-One: 1\r\nX-Two: a: b\r\n", "404 Not Found"));
  Text response_headers;
  int status = 0;
  const ByteBuffer body = web_request(server.url("/"), {.response_headers = &response_headers, .status_code = &status});
  EXPECT_EQ(body, "missing");  // an error status is not a failure
  EXPECT_EQ(status, 404);
  // Only header lines are returned, without the status line, each ending in CRLF. The list
  // includes the Content-Length and Connection lines the reply adds; 7 is the length of "missing".
  // A value that itself contains ": " is kept whole.
  EXPECT_EQ(response_headers, "X-One: 1\r\nX-Two: a: b\r\nContent-Length: 7\r\nConnection: close\r\n");
}

TEST_F(WebRequestTest, BinaryBodyComesBackWhole) {
  // The length 12 is given explicitly because the bytes contain NULs that would cut a C-string
  // constructor short.
  const std::string bytes("\x89PNG\0\0\x01\xff tail", 12);
  RawHttpServer server(http_reply(bytes));
  EXPECT_EQ(web_request(server.url("/")), bytes);
}

TEST_F(WebRequestTest, RedirectsFollowedOrNot) {
  LoopbackServer server;
  server.route("/moved", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/final");
    res.set_header("Set-Cookie", "hop=1; Path=/");
    res.set_content("moved body", "text/plain");
  });
  server.route("/final", [](const httplib::Request&, httplib::Response& res) { res.set_content("final body", "text/plain"); });
  server.start();

  Text headers;
  int status = 0;
  // The redirect is followed. Status and headers come from /final, and the cookie set by the 302
  // is sent to /final even though the caller passed no cookie text.
  ByteBuffer body = web_request(server.url("/moved"), {.response_headers = &headers, .status_code = &status});
  EXPECT_EQ(body, "final body");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(headers.find("Location:"), Text::npos);  // the final response's headers only
  EXPECT_EQ(server.last().header("Cookie"), "hop=1");  // a cookie set on the way goes along

  // With no_redirect the 302 itself is returned: its body, its status and its Location header.
  body = web_request(server.url("/moved"), {.response_headers = &headers, .status_code = &status, .no_redirect = true});
  EXPECT_EQ(body, "moved body");
  EXPECT_EQ(status, 302);
  EXPECT_NE(headers.find("Location: /final\r\n"), Text::npos);
}

// ---- failures, timeouts, stop ----

TEST_F(WebRequestTest, FailedExchangeWritesTheFailureResult) {
  // The probe server is destroyed at the end of the block, so nothing listens on its port when the
  // request is made.
  int closed_port;
  {
    RawHttpServer probe(http_reply(""));
    closed_port = probe.port();
  }
  // Every output is pre-filled with a non-default value so the test can prove the failure path
  // overwrites each one.
  Text cookies = " a=1; ", returned = "x", response_headers = "x";
  int status = 77;
  const ByteBuffer body = web_request("http://127.0.0.1:" + std::to_string(closed_port) + "/",
                                      {.cookies = &cookies, .returned_cookies = &returned,
                                       .response_headers = &response_headers, .status_code = &status});
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(response_headers, "");
  // On failure the cookie text is still merged: " a=1; " is normalised to "a=1", and the returned
  // text gets the same value.
  EXPECT_EQ(cookies, "a=1");  // keeps its items, normalised by the merge
  EXPECT_EQ(returned, "a=1");
}

// Addresses come from replies (picture addresses, redirects): only http and https are ever fetched.
TEST_F(WebRequestTest, OnlyHttpAndHttpsAreFetched) {
  // A file URL given directly and one reached through a redirect both yield an empty body and
  // status 0. No local file is read in either case.
  int status = -1;
  EXPECT_EQ(web_request("file:///etc/hostname", {.status_code = &status}), "");
  EXPECT_EQ(status, 0);
  RawHttpServer server(http_reply("", "Location: file:///etc/hostname\r\n", "302 Found"));
  EXPECT_EQ(web_request(server.url("/go"), {.status_code = &status}), "");
  EXPECT_EQ(status, 0);
}

TEST_F(WebRequestTest, TimeoutValues) {
  // Maps timeout seconds to milliseconds. 0 and negatives other than -1 mean the 15000 ms default,
  // a positive n means n×1000, and -1 means no timeout at all (nullopt).
  const std::vector<std::pair<int, std::optional<long>>> cases = {
      {0, 15000}, {2, 2000}, {-1, std::nullopt}, {-5, 15000}, {1, 1000}};
  for (const auto& [seconds, ms] : cases) EXPECT_EQ(request_timeout_ms(seconds), ms) << seconds;
  // The default timeout_s in WebRequestOptions must map to the same 15 s.
  EXPECT_EQ(request_timeout_ms(WebRequestOptions{}.timeout_s), 15000);
}

// A handler that answers only after `delay`, or when the test ends (so teardown never waits).
class SlowServer {
 public:
  // Each /slow request waits on cv_ for up to `delay`, or until released_ is set, then answers
  // "late".
  explicit SlowServer(std::chrono::milliseconds delay) {
    server_.route("/slow", [this, delay](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(m_);
      cv_.wait_for(lock, delay, [this] { return released_; });
      res.set_content("late", "text/plain");
    });
    server_.start();
  }
  // Sets released_ under the lock and wakes every waiting handler, so a test that finished early
  // does not leave a handler sleeping for the full delay.
  ~SlowServer() {
    {
      std::lock_guard lock(m_);
      released_ = true;
    }
    cv_.notify_all();
  }
  LoopbackServer& server() { return server_; }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool released_ = false;
  // Declared last, so it is destroyed first, while m_ and cv_, which a running handler still waits
  // on, remain alive.
  LoopbackServer server_;
};

TEST_F(WebRequestTest, TimeoutEndsASlowExchange) {
  SlowServer slow(std::chrono::seconds(5));
  int status = -1;
  const auto start = std::chrono::steady_clock::now();
  // A 1 s timeout against a 5 s delay must end with an empty body and status 0. The time bounds
  // allow 0.9 s to 2.5 s for scheduling slack.
  const ByteBuffer body = web_request(slow.server().url("/slow"), {.status_code = &status, .timeout_s = 1});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(status, 0);
  EXPECT_GE(took, std::chrono::milliseconds(900));
  EXPECT_LT(took, std::chrono::milliseconds(2500));
}

// The timeout limits each step, not the whole exchange: a large reply that keeps arriving for longer
// than the timeout comes back whole, and a reply that stops midway is given up once it has been silent
// for the timeout.
TEST_F(WebRequestTest, TimeoutIsForSilenceNotForTheWholeReply) {
  // Numbers: 16 chunks of 4096 bytes make 65,536 bytes. Pacing each chunk by 100 ms takes at least
  // 1.6 s, which is past the 1 s timeout.
  constexpr size_t kChunk = 4096, kChunks = 16;
  constexpr int kPaceMs = 100;  // 16 x 100 ms: past the 1 s timeout
  std::atomic<bool> ending{false};
  LoopbackServer server;
  // Builds a handler that writes one chunk per provider call. The chunk index given by stall_after
  // is held back for 4 s instead of 100 ms. Passing kChunks never matches any index, so /steady
  // never stalls.
  auto trickle = [&](size_t stall_after) {
    return [&, stall_after](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(kChunk * kChunks, "application/octet-stream",
                               [&, stall_after](size_t offset, size_t, httplib::DataSink& sink) {
                                 // The index is derived from the offset because each call writes
                                 // exactly one kChunk.
                                 const size_t index = offset / kChunk;
                                 const auto pause = std::chrono::milliseconds(index == stall_after ? 4000 : kPaceMs);
                                 // Sleeps in 10 ms steps and checks `ending`, so the provider
                                 // thread stops waiting soon after the test sets it.
                                 for (auto waited = std::chrono::milliseconds(0); waited < pause && !ending;
                                      waited += std::chrono::milliseconds(10))
                                   std::this_thread::sleep_for(std::chrono::milliseconds(10));
                                 // Each chunk is filled with one letter chosen by its index. This
                                 // is the letter the loop after the download checks at each chunk
                                 // start.
                                 const std::string chunk(kChunk, static_cast<char>('a' + index % 26));
                                 // Returning false once `ending` is set, or when the write fails,
                                 // ends the stream.
                                 return !ending && sink.write(chunk.data(), chunk.size());
                               });
    };
  };
  // Registers the handler that never stalls, so this reply only trickles.
  server.route("/steady", trickle(kChunks));
  // Registers the handler that stalls after half the chunks, at index 8.
  server.route("/stalls", trickle(kChunks / 2));
  server.start();

  int status = -1;
  auto start = std::chrono::steady_clock::now();
  const ByteBuffer whole = web_request(server.url("/steady"), {.status_code = &status, .timeout_s = 1});
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kChunks * kPaceMs));
  EXPECT_EQ(status, 200);
  ASSERT_EQ(whole.size(), kChunk * kChunks);
  for (size_t i = 0; i < kChunks; ++i) EXPECT_EQ(whole[i * kChunk], static_cast<char>('a' + i % 26)) << i;

  start = std::chrono::steady_clock::now();
  EXPECT_EQ(web_request(server.url("/stalls"), {.status_code = &status, .timeout_s = 1}), "");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(status, 0);
  // The stall comes after 8 chunks × 100 ms = 800 ms. Giving up one timeout later puts the
  // expected time near 1.8 s, inside the 1.7 s to 3.3 s window.
  EXPECT_GE(took, std::chrono::milliseconds(kChunks / 2 * kPaceMs + 900));
  EXPECT_LT(took, std::chrono::milliseconds(kChunks / 2 * kPaceMs + 2500));
  // Releases the provider that is still waiting on the stalled chunk, so the server can shut down
  // without waiting out the 4 s.
  ending = true;
}

// A server that takes the connection and never answers, over HTTP or in the TLS handshake, is given up
// after the timeout.
TEST_F(WebRequestTest, SilentServerIsGivenUpAfterTheTimeout) {
  // SilentServer accepts connections and never replies. For https that means the TLS handshake
  // itself never completes.
  test::SilentServer silent;
  for (const char* scheme : {"http", "https"}) {
    SCOPED_TRACE(scheme);
    int status = -1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(web_request(silent.url(scheme, "/"), {.status_code = &status, .timeout_s = 1}), "");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(status, 0);
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::milliseconds(2500));
  }
}

TEST_F(WebRequestTest, StopDuringASlowResponseReturnsAtOnce) {
  SlowServer slow(std::chrono::seconds(5));
  std::stop_source stop;
  ByteBuffer body = "unset";
  int status = -1;
  std::chrono::steady_clock::time_point returned_at;
  std::thread worker([&] {
    // The stop token is stored per thread, so it is set inside the worker that calls web_request.
    set_thread_stop_token(stop.get_token());
    body = web_request(slow.server().url("/slow"), {.status_code = &status});
    returned_at = std::chrono::steady_clock::now();
  });
  // Stop only once the request is in the server's hands (sanitizer builds are slow to get there).
  for (int i = 0; i < 500 && slow.server().received().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The extra 50 ms makes sure the transfer is really waiting on the reply when stop is requested,
  // not still being set up.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto stopped_at = std::chrono::steady_clock::now();
  stop.request_stop();
  worker.join();
  // web_request must notice the stop within 150 ms and return empty with status 0. The received
  // count of 1 shows it did not retry.
  EXPECT_LT(returned_at - stopped_at, std::chrono::milliseconds(150));
  EXPECT_TRUE(body.empty());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(slow.server().received().size(), 1u);
}

TEST_F(WebRequestTest, StoppedThreadSendsNothing) {
  LoopbackServer server;
  server.route("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("x", "text/plain"); });
  server.start();
  std::stop_source stop;
  // The stop is requested before the worker starts, so web_request must return without sending
  // anything.
  stop.request_stop();
  ByteBuffer body = "unset";
  std::thread worker([&] {
    set_thread_stop_token(stop.get_token());
    body = web_request(server.url("/x"));
  });
  worker.join();
  EXPECT_TRUE(body.empty());
  EXPECT_TRUE(server.received().empty());
}

// ---- proxy ----

TEST_F(WebRequestTest, ProxyReceivesTheRequestAndItsCredentials) {
  LoopbackServer proxy;
  // The ".*" route answers every path, so the proxy replies whatever absolute URL it is asked for.
  proxy.route(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("via proxy", "text/plain"); });
  proxy.start();
  const Text proxy_address = "127.0.0.1:" + std::to_string(proxy.port());
  // Port 9 on loopback is only written into the URL. The proxy's own answer is what comes back.
  const Text origin = "http://127.0.0.1:9/page?a=1";  // never contacted: the proxy answers

  EXPECT_EQ(web_request(origin, {.proxy = proxy_address, .proxy_user = "u", .proxy_password = "p"}), "via proxy");
  // Through a proxy, the request target is the whole absolute URL, not just the path.
  EXPECT_EQ(proxy.last().target, origin);
  EXPECT_EQ(proxy.last().header("Proxy-Authorization"), "Basic dTpw");
  EXPECT_EQ(proxy.last().header_count("Proxy-Authorization"), 1u);

  // Credentials meant for the server are not sent to the proxy up front.
  web_request(origin, {.proxy = proxy_address, .proxy_user = "u", .proxy_password = "p", .credentials_target = 0});
  EXPECT_EQ(proxy.last().header_count("Proxy-Authorization"), 0u);

  // A user name without a proxy sets no credentials at all.
  RawHttpServer direct(http_reply("direct"));
  // Without a proxy, proxy_user and proxy_password produce neither Proxy-Authorization nor
  // Authorization.
  EXPECT_EQ(web_request(direct.url("/"), {.proxy_user = "u", .proxy_password = "p"}), "direct");
  for (const auto& line : raw_header_lines(direct.last())) {
    EXPECT_FALSE(line.starts_with("Proxy-Authorization")) << line;
    EXPECT_FALSE(line.starts_with("Authorization")) << line;
  }
}

// ---- the address as text ----

TEST_F(WebRequestTest, AddressTextIsEncodedWhereAUrlCannotCarryIt) {
  // request_url percent-encodes only what a URL cannot carry. A space becomes %20, CR LF, DEL and
  // tab are encoded, and '#' in the query becomes %23 so it cannot start a fragment. Braces,
  // quotes and '|' are encoded but ':' is kept. An existing %XX stays as it is, and G() text goes
  // out as the percent-escapes shown.
  const std::vector<std::pair<Text, std::string>> cases = {
      {"http://h/a b?q=1&r=2", "http://h/a%20b?q=1&r=2"},
      {"http://h/p?data=" + G("意见") + "&qq=1", "http://h/p?data=%E6%84%8F%E8%A7%81&qq=1"},
      {"http://h/p?t=line1\r\nline2", "http://h/p?t=line1%0D%0Aline2"},
      {"http://h/p?already=%E4%B8%AD&x=%41", "http://h/p?already=%E4%B8%AD&x=%41"},
      {"http://h/p?text=#1 tag", "http://h/p?text=%231%20tag"},
      {"http://h/p?j={\"a\":1}|x", "http://h/p?j=%7B%22a%22:1%7D%7Cx"},
      {"http://h:8/p/q.html", "http://h:8/p/q.html"},
      {"http://h?x=\x7f\t", "http://h?x=%7F%09"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(request_url(in), out) << in;

  RawHttpServer server(http_reply(""));
  // web_request applies the same encoding before sending, as the raw request line shows.
  web_request(server.url("/fb?data=") + G("好用 #1") + "&qq=123");
  EXPECT_EQ(raw_request_line(server.last()), "GET /fb?data=%E5%A5%BD%E7%94%A8%20%231&qq=123 HTTP/1.1");
}

// ---- TLS ----

class WebRequestTlsTest : public WebRequestTest {
 protected:
  void SetUp() override {
    WebRequestTest::SetUp();
    // The certificate names only IP 127.0.0.1. That is why the "localhost" URL in the verification
    // test fails even with the CA trusted.
    certs_ = test::make_test_certificates(dir_.path(), "Lumvarra Test CA", "IP:127.0.0.1");
    server_ = std::make_unique<LoopbackServer>(certs_.cert_file, certs_.key_file);
    server_->route("/s", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
    server_->start();
  }
  // Sets the process-wide config before the call, because TLS trust is read from it and not from
  // the request options.
  ByteBuffer fetch(const ServiceConfig& config, const Text& url, int* status) {
    set_service_config(config);
    return web_request(url, {.status_code = status});
  }
  test::TempDir dir_;
  test::TestCertificates certs_;
  std::unique_ptr<LoopbackServer> server_;
};

TEST_F(WebRequestTlsTest, CertificatesAreVerifiedUnlessSwitchedOff) {
  ServiceConfig verify_system_only;
  ServiceConfig verify_extra_ca;
  verify_extra_ca.ca_file = certs_.ca_file;
  ServiceConfig no_verify;
  no_verify.tls_verify = false;
  const Text by_ip = server_->url("/s");
  const Text wrong_name = "https://localhost:" + std::to_string(server_->port()) + "/s";
  struct Case {
    const char* name;
    const ServiceConfig& config;
    Text url;
    bool succeeds;
  };
  // Only the config and URL change between rows. Without the test CA, or with a host name the
  // certificate lacks, the call fails with an empty body and status 0. Turning verification off
  // lets the same server through.
  const std::vector<Case> cases = {
      {"unknown issuer refused", verify_system_only, by_ip, false},
      {"extra CA trusted", verify_extra_ca, by_ip, true},
      {"extra CA, but a name the certificate does not hold", verify_extra_ca, wrong_name, false},
      {"verification off", no_verify, by_ip, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int status = -1;
    const ByteBuffer body = fetch(c.config, c.url, &status);
    EXPECT_EQ(body, c.succeeds ? "secret" : "");
    EXPECT_EQ(status, c.succeeds ? 200 : 0);
  }
}

// The caller's cookie is the account's credential: a redirect may lead anywhere, the cookie goes only to
// the scheme, host and port the exchange started with, and a redirect from https never leads to http.
// "localhost" and 127.0.0.1 are the same servers under two host names.
TEST(RedirectedCookie, StaysWithItsOriginOverBothRequestPaths) {
  test::TempDir dir;
  const auto certs = test::make_test_certificates(dir.path(), "Redirect CA", "IP:127.0.0.1,DNS:localhost");
  ServiceConfig config;
  config.ca_file = certs.ca_file;
  set_service_config(config);
  LoopbackServer secure(certs.cert_file, certs.key_file), plain;
  // The routes capture this vector by reference. It is filled from the cases before any request,
  // and /go/N answers with the Location at index N.
  std::vector<std::string> locations;  // what /go/N answers with
  for (LoopbackServer* s : {&secure, &plain}) {
    s->route("/go/(\\d+)", [&locations](const httplib::Request& req, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", locations.at(std::stoul(req.matches[1].str())));
      res.set_content("moved", "text/plain");
    });
    s->route("/land", [](const httplib::Request&, httplib::Response& res) { res.set_content("landed", "text/plain"); });
    s->start();
  }
  const std::string secure_other = "https://localhost:" + std::to_string(secure.port());
  const std::string plain_other = "http://localhost:" + std::to_string(plain.port());
  struct Case {
    const char* name;
    std::string start;  // server url of /go/N
    std::string location;
    std::string body;  // what the call returns
    LoopbackServer* lands_on;  // nullptr: the redirect is not followed
    bool cookie_lands;
  };
  const std::vector<Case> cases = {
      {"https to http on another host: not followed", secure.url("/go/0"), plain_other + "/land", "moved", nullptr, false},
      {"https to http on the same host: not followed", secure.url("/go/1"), plain.url("/land"), "moved", nullptr, false},
      {"https to https on another host: no cookie", secure.url("/go/2"), secure_other + "/land", "landed", &secure, false},
      {"http to http on another host: no cookie", plain.url("/go/3"), plain_other + "/land", "landed", &plain, false},
      {"same origin: the cookie goes along", secure.url("/go/4"), "/land", "landed", &secure, true},
  };
  // Case N's Location is pushed at index N, which is the N in the case's /go/N start URL.
  for (const auto& c : cases) locations.push_back(c.location);

  using Call = std::function<ByteBuffer(const Text& url, Text* cookies, int* status)>;
  const std::vector<std::pair<const char*, Call>> calls = {
      {"web_request", [](const Text& url, Text* cookies, int* status) {
         return web_request(url, {.cookies = cookies, .status_code = status});
       }},
      {"raw_web_request", [](const Text& url, Text* cookies, int* status) {
         Text block;
         const ByteBuffer body = raw_web_request(url, {.cookies = cookies, .response_headers = &block});
         *status = block.starts_with("HTTP/1.1 ") ? std::stoi(block.substr(9, 3)) : 0;
         return body;
       }},
  };
  for (const auto& [call_name, call] : calls)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(call_name) + ": " + c.name);
      const size_t secure_before = secure.received().size(), plain_before = plain.received().size();
      Text cookies = "sid=secret";
      int status = 0;
      EXPECT_EQ(call(c.start, &cookies, &status), c.body);
      EXPECT_EQ(status, c.lands_on ? 200 : 302);
      const size_t secure_seen = secure.received().size() - secure_before;
      const size_t plain_seen = plain.received().size() - plain_before;
      // Two requests when the redirect is followed (the /go hop and /land), one when it is not.
      EXPECT_EQ(secure_seen + plain_seen, c.lands_on ? 2u : 1u);  // the redirect, then where it led
      if (c.lands_on) {
        EXPECT_EQ(c.lands_on->last().target, "/land");
        EXPECT_EQ(c.lands_on->last().header("Cookie"), c.cookie_lands ? "sid=secret" : "");
      }
      // Scans every /land request either server has seen. The secret cookie may appear only on the
      // secure server, which catches a leak to the plain server in any earlier case.
      for (LoopbackServer* s : {&secure, &plain})
        for (const auto& r : s->received())
          if (r.target == "/land" && r.header("Cookie") == "sid=secret") EXPECT_EQ(s, &secure) << "cookie leaked";
    }
  // This test is not a fixture test, so it resets the shared config itself.
  set_service_config(ServiceConfig{});
}

// Redirects followed by the web layer keep the methods browsers keep.
TEST_F(WebRequestTest, RedirectMethodRules) {
  LoopbackServer server;
  // The status is taken from the path itself, so "/307" answers 307, always with Location /to.
  server.route("/(30\\d)", [](const httplib::Request& req, httplib::Response& res) {
    res.status = std::stoi(req.matches[1].str());
    res.set_header("Location", "/to");
  });
  server.route("/to", [](const httplib::Request&, httplib::Response& res) { res.set_content("to", "text/plain"); });
  server.route("/loop", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/loop");
  });
  server.start();
  struct Case {
    int status, method;
    std::string method_after, body_after;
  };
  // 301, 302 and 303 turn POST into GET and drop the body. 303 also turns PUT into GET. 307 and
  // 308 keep the method and body, and so does 302 with PUT.
  const std::vector<Case> cases = {
      {301, 1, "GET", ""}, {302, 1, "GET", ""},      {303, 1, "GET", ""},         {303, 3, "GET", ""},
      {307, 1, "POST", "a=1"}, {308, 3, "PUT", "a=1"}, {302, 3, "PUT", "a=1"}, {301, 0, "GET", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + std::to_string(c.method));
    int status = 0;
    EXPECT_EQ(web_request(server.url("/" + std::to_string(c.status)), {.method = c.method, .body = "a=1",
                                                                           .status_code = &status}), "to");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(server.last().method, c.method_after);
    EXPECT_EQ(server.last().body, c.body_after);
  }
  // A loop ends after ten redirects, as a failure.
  const size_t before = server.received().size();
  int status = -1;
  EXPECT_EQ(web_request(server.url("/loop"), {.status_code = &status}), "");
  EXPECT_EQ(status, 0);
  // One request to /loop plus ten followed redirects gives 11 requests. The call then fails with
  // an empty body and status 0.
  EXPECT_EQ(server.received().size() - before, 11u);
}

// The extra CA is added to the system's store, not put in its place: with a stand-in "system" bundle
// (CA one) and the extra file (CA two) servers of both are trusted.
TEST(TlsTrust, ExtraCaJoinsTheSystemBundle) {
  // Each certificate set has its own CA. Using one CA as the system bundle and the other as the
  // extra file shows whether both are trusted at once.
  test::TempDir one_dir, two_dir;
  const auto one = test::make_test_certificates(one_dir.path(), "Stand-in Public Root", "IP:127.0.0.1");
  const auto two = test::make_test_certificates(two_dir.path(), "Sandbox CA", "IP:127.0.0.1");
  LoopbackServer server_one(one.cert_file, one.key_file), server_two(two.cert_file, two.key_file);
  for (auto* s : {&server_one, &server_two}) {
    s->route("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    s->start();
  }
  // Makes a bare curl handle that sends a HEAD request (NOBODY), with trust set by apply_tls_trust
  // from the extra file and the given system bundle. It reports whether the transfer succeeded.
  auto reaches = [](const LoopbackServer& server, const Text& system_bundle, const Text& extra) {
    // Done before curl_easy_init, so libcurl's global setup exists before any handle is made.
    ensure_curl_ready();
    CURL* easy = curl_easy_init();
    const std::string url = server.url("/");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    apply_tls_trust(easy, true, extra, system_bundle);
    const CURLcode rc = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    return rc == CURLE_OK;
  };
  EXPECT_TRUE(reaches(server_one, one.ca_file, two.ca_file));
  EXPECT_TRUE(reaches(server_two, one.ca_file, two.ca_file));
  // With the real default bundle, server_one's CA is not trusted and it fails, while server_two
  // still passes through the extra file. This shows the extra CA is added, not used on its own.
  EXPECT_FALSE(reaches(server_one, default_ca_bundle(), two.ca_file));
  EXPECT_TRUE(reaches(server_two, default_ca_bundle(), two.ca_file));
  EXPECT_FALSE(default_ca_bundle().empty());
}

}  // namespace
}  // namespace lv

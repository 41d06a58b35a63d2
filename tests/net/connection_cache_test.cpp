/*
 * Tests that installing a ConnectionCache on a thread through the UseConnectionCache guard makes
 * web_request and raw_web_request reuse one connection without changing the requests the server
 * receives. A LoopbackServer records each request with the client port it came from, so
 * connection_count shows how many connections were opened. Guards are scoped:
 * current_connection_cache returns the innermost installed cache, and nullptr once every guard has
 * ended. The idle and TLS tests build their own servers, one closing kept connections after a
 * second and one serving HTTPS with test certificates.
 */
#include "net/connection_cache.hpp"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "loopback_server.hpp"
#include "net/raw_web_request.hpp"
#include "net/service_config.hpp"
#include "net/web_request.hpp"
#include "test_certificates.hpp"

namespace lv {
namespace {

using test::LoopbackServer;
using test::ReceivedRequest;

void answer_ok(const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); }

class ConnectionCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each fixture test starts and ends with a default service config.
    set_service_config(ServiceConfig{});
    // A high per-connection request limit lets one kept connection carry every request a test
    // sends, so connection counts reflect the cache alone.
    server_.http().set_keep_alive_max_count(1000);
    server_.route("/ok", answer_ok);
    server_.route("/login", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "sid=from-server; Path=/");
      res.set_content("in", "text/plain");
    });
    server_.start();
  }
  void TearDown() override { set_service_config(ServiceConfig{}); }
  LoopbackServer server_;
};

TEST_F(ConnectionCacheTest, RequestsOfOneThreadShareOneConnection) {
  {
    ConnectionCache cache;
    UseConnectionCache guard(cache);
    EXPECT_EQ(current_connection_cache(), &cache);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(web_request(server_.url("/ok")), "ok");
    EXPECT_EQ(raw_web_request(server_.url("/ok")), "ok");  // the process cookie store takes part
    Text cookies = "a=1";
    EXPECT_EQ(raw_web_request(server_.url("/ok"), {.cookies = &cookies}), "ok");
    // Five requests, two of them using the cookie store or an explicit cookie, all went over a
    // single connection.
    EXPECT_EQ(server_.connection_count(), 1u);
  }
  EXPECT_EQ(current_connection_cache(), nullptr);
  web_request(server_.url("/ok"));
  web_request(server_.url("/ok"));
  // One connection from the cached block plus one for each of the two uncached requests gives 3.
  EXPECT_EQ(server_.connection_count(), 3u);  // without a cache each request opens its own
}

TEST_F(ConnectionCacheTest, GuardsNestAndRestore) {
  ConnectionCache outer, inner;
  UseConnectionCache a(outer);
  {
    UseConnectionCache b(inner);
    EXPECT_EQ(current_connection_cache(), &inner);
  }
  EXPECT_EQ(current_connection_cache(), &outer);
}

// What the server receives is the same with or without the cache, and a cookie the server set on one
// request never rides along on the next.
TEST_F(ConnectionCacheTest, WhatGoesOutIsUnchanged) {
  // The same eight requests run once without a cache and once with one: a login that sets a
  // cookie, explicit cookies, extra headers, bodies, raw bytes and several methods.
  auto run_all = [this] {
    Text cookies = "uid=1; tok=2", headers = "X-Mark: m";
    web_request(server_.url("/login"));
    web_request(server_.url("/ok"));
    web_request(server_.url("/ok?q=1"), {.cookies = &cookies, .headers = &headers});
    web_request(server_.url("/ok"), {.method = 1, .body = "a=1&b=2", .cookies = &cookies});
    const ByteBuffer bytes("\0\x01\x02", 3);
    web_request(server_.url("/ok"), {.method = 3, .body_bytes = &bytes});
    web_request(server_.url("/ok"), {.method = 5});
    Text raw_cookies = "r=1";
    raw_web_request(server_.url("/ok"), {.cookies = &raw_cookies});
    raw_web_request(server_.url("/ok"), {.method = 1, .body = "x=9", .cookies = &raw_cookies});
  };
  run_all();
  const std::vector<ReceivedRequest> plain = server_.received();
  {
    ConnectionCache cache;
    UseConnectionCache guard(cache);
    run_all();
  }
  const std::vector<ReceivedRequest> all = server_.received();
  ASSERT_EQ(all.size(), 2 * plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    const ReceivedRequest& a = plain[i];
    // The second run's requests follow the first run's in received(), so index plain.size() + i
    // pairs them up.
    const ReceivedRequest& b = all[plain.size() + i];
    SCOPED_TRACE(a.method + " " + a.target);
    EXPECT_EQ(a.method, b.method);
    EXPECT_EQ(a.target, b.target);
    EXPECT_EQ(a.body, b.body);
    EXPECT_EQ(a.headers, b.headers);
  }
  // Index 1 of the cached run is the /ok sent right after /login; it must carry no Cookie header.
  EXPECT_EQ(all[plain.size() + 1].header_count("Cookie"), 0u);  // the one after the login
  // Uncached, each of the plain.size() requests opened its own connection, and the cached run
  // added just one more.
  EXPECT_EQ(server_.connection_count(), plain.size() + 1);
}

// Each worker keeps its own connection; a cache found busy on another thread is not waited for.
TEST_F(ConnectionCacheTest, ThreadsWithACacheEachAndWithOneShared) {
  constexpr int kThreads = 4, kRounds = 8;
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      ConnectionCache cache;
      UseConnectionCache guard(cache);
      for (int r = 0; r < kRounds; ++r) answered += web_request(server_.url("/ok")) == "ok";
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(answered, kThreads * kRounds);
  // Each thread's own cache holds one connection, so four threads give four connections for 32
  // requests.
  EXPECT_EQ(server_.connection_count(), static_cast<size_t>(kThreads));

  // With the shared cache, only the answers are checked, not the connection count.
  ConnectionCache shared;
  threads.clear();
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      UseConnectionCache guard(shared);
      for (int r = 0; r < kRounds; ++r) answered += raw_web_request(server_.url("/ok")) == "ok";
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(answered, 2 * kThreads * kRounds);
}

// A kept connection that the server has since closed (a worker's wait between passes outlasts any
// server's keep-alive) is not an error: the next request opens a new one.
TEST(ConnectionCacheIdle, ConnectionClosedByTheServerIsReplaced) {
  LoopbackServer server;
  server.http().set_keep_alive_timeout(1);
  server.route("/ok", answer_ok);
  server.start();
  ConnectionCache cache;
  UseConnectionCache guard(cache);
  EXPECT_EQ(web_request(server.url("/ok")), "ok");
  // Sleeping 1500 ms outlasts the one-second keep-alive timeout set above, so the server has
  // closed the kept connection by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(web_request(server.url("/ok"), {.method = 1, .body = "n=1"}), "ok");
  EXPECT_EQ(server.connection_count(), 2u);
  const auto seen = server.received();
  // Two received requests over two connections show that the POST was sent once, on the new
  // connection.
  ASSERT_EQ(seen.size(), 2u);  // the POST went out once
  EXPECT_EQ(seen[1].body, "n=1");
}

TEST(ConnectionCacheTls, KeepsTheConnectionAndResumesTheSessionOnANewOne) {
  test::TempDir dir;
  const auto certs = test::make_test_certificates(dir.path(), "Cache Test CA", "IP:127.0.0.1");
  ServiceConfig config;
  config.ca_file = certs.ca_file;
  set_service_config(config);
  LoopbackServer server(certs.cert_file, certs.key_file);
  server.http().set_keep_alive_max_count(1000);
  server.route("/ok", answer_ok);
  server.route("/close", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Connection", "close");
    res.set_content("closing", "text/plain");
  });
  server.start();

  {
    ConnectionCache cache;
    UseConnectionCache guard(cache);
    EXPECT_EQ(web_request(server.url("/ok")), "ok");
    EXPECT_EQ(raw_web_request(server.url("/ok")), "ok");
    EXPECT_EQ(web_request(server.url("/close")), "closing");
    EXPECT_EQ(server.connection_count(), 1u);
    // The three requests so far shared one TLS connection, so no session has been resumed yet.
    EXPECT_EQ(SSL_CTX_sess_hits(server.ssl_context()), 0);
    EXPECT_EQ(web_request(server.url("/ok")), "ok");  // a new connection, its TLS session resumed
    EXPECT_EQ(server.connection_count(), 2u);
    EXPECT_EQ(SSL_CTX_sess_hits(server.ssl_context()), 1);
  }
  EXPECT_EQ(web_request(server.url("/ok")), "ok");  // without the cache: a full handshake
  EXPECT_EQ(server.connection_count(), 3u);
  EXPECT_EQ(SSL_CTX_sess_hits(server.ssl_context()), 1);
  // This test has no fixture, so it restores the default config itself.
  set_service_config(ServiceConfig{});
}

}  // namespace
}  // namespace lv

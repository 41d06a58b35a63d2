// lumvarra-registry as a child process on an ephemeral loopback port.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "registry_routes.hpp"
#include "registry_store.hpp"
#include "store_address.hpp"
#include "service_process.hpp"

namespace lv::services {
namespace {

using testing::body_of;
using testing::raw_exchange;
using testing::key_of;
using testing::ServiceProcess;
using testing::status_of;
using testing::TempDir;

// The path to the server binary comes from the build as a macro.
const std::string kRegistry = LUMVARRA_REGISTRY_BIN;

// The same requests and the same answers whichever store holds the data.
enum class Store { sqlite, redis };
// PrintTo makes gtest show "sqlite" or "redis" in failure messages instead of raw enum bytes.
void PrintTo(Store s, std::ostream* os) { *os << (s == Store::sqlite ? "sqlite" : "redis"); }

class RegistryServer : public ::testing::TestWithParam<Store> {
 protected:
  void SetUp() override {
    // Redis runs are skipped, not failed, where redis-server is missing. SQLite runs need no extra
    // process.
    if (GetParam() == Store::redis) {
      if (!testing::RedisProcess::available()) GTEST_SKIP() << "redis-server is not installed (Debian package redis-server)";
      redis_ = std::make_unique<testing::RedisProcess>(dir_.path());
    }
    start();
  }

  // Port 0 lets the system choose a free port, read back through port("http"). start is called
  // again after a kill and reuses the same database or Redis, so stored data must persist.
  void start() {
    std::vector<std::string> args{"--listen", "127.0.0.1:0", "--threads", "2"};
    if (redis_) {
      args.insert(args.end(), {"--store", redis_->address()});
    } else {
      args.insert(args.end(), {"--db", db_path()});
    }
    server_ = std::make_unique<ServiceProcess>(kRegistry, args);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port("http"));
  }

  std::string db_path() const { return (dir_.path() / "registry.sqlite").string(); }

  // Status and body of a GET, the target sent byte for byte.
  std::pair<int, std::string> get_raw(const std::string& target) {
    // Sending bytes directly keeps malformed targets exactly as written. Connection: close makes
    // the reply end when the server closes.
    const auto answer = raw_exchange(server_->port("http"),
                                     "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    return {status_of(answer), body_of(answer)};
  }

  // What the store holds, read beside the running server.
  std::unique_ptr<TitleStore> inspect() {
    // A second handle opened beside the running server reads what the server has committed.
    if (redis_) return open_store(redis_->address());
    return std::make_unique<RegistryStore>(db_path());
  }
  std::size_t titles_stored() { return inspect()->title_count(); }
  std::vector<FeedbackRow> feedback_stored() { return inspect()->recent_feedback(1000); }

  TempDir dir_;
  std::unique_ptr<testing::RedisProcess> redis_;
  std::unique_ptr<ServiceProcess> server_;
  std::unique_ptr<httplib::Client> client_;
};

INSTANTIATE_TEST_SUITE_P(Stores, RegistryServer, ::testing::Values(Store::sqlite, Store::redis),
                         [](const auto& info) { return info.param == Store::sqlite ? "sqlite" : "redis"; });

TEST_P(RegistryServer, CheckAnswersExistsOnlyAfterRegistrationAndRegisteringTwiceIsHarmless) {
  const auto key = key_of(42);
  // Before registration the answer is still 200 with a non-empty body; only the body differs from
  // the registered case.
  auto r = client_->Get("/get_verification?title=" + key);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_NE(r->body, "存在");
  EXPECT_FALSE(r->body.empty());

  // A second registration of the same key also gets 200, and titles_stored later shows it was
  // stored once.
  for (int i = 0; i < 2; ++i) {
    r = client_->Get("/get_article?title=" + key);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
  }
  r = client_->Get("/get_verification?title=" + key);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "存在");  // the whole body, nothing around it
  // The body is also compared byte for byte, so any padding or trailing newline fails.
  EXPECT_EQ(r->body, std::string("\xe5\xad\x98\xe5\x9c\xa8"));
  EXPECT_NE(client_->Get("/get_verification?title=" + key_of(43))->body, "存在");
  EXPECT_EQ(titles_stored(), 1u);
}

TEST_P(RegistryServer, BadTitleRequestsGet4xxAndStoreNothing) {
  const std::string good = key_of(7);
  // A percent-escaped title is refused rather than decoded, and any 4xx status is accepted for
  // each target.
  const std::string targets[] = {
      "/get_article?title=" + std::string(32, 'A'),
      "/get_article?title=" + good.substr(1),
      "/get_article?title=" + good + "0",
      "/get_article?title=" + good.substr(0, 31) + "g",
      "/get_article?title=%30" + good.substr(1),
      "/get_article?title=",
      "/get_article",
      "/get_article?titel=" + good,
      "/get_verification?title=xyz",
      "/get_verification",
      "/get_article?title=" + std::string(9000, 'a'),  // longer than any address should be
  };
  for (const auto& t : targets) {
    const auto [status, body] = get_raw(t);
    EXPECT_GE(status, 400) << t;
    EXPECT_LT(status, 500) << t;
  }
  // None of the refused requests may store a title.
  EXPECT_EQ(titles_stored(), 0u);
}

TEST_P(RegistryServer, FeedbackIsStoredExactlyAsTheRawQueryBytes) {
  struct Case {
    std::string query, data, qq;
  };
  const Case cases[] = {
      // As the program sends it: UTF-8 bytes and "%" escapes left alone.
      {"data=\xe5\xa5\xbd\xe7\x94\xa8%20ok&qq=10001", "\xe5\xa5\xbd\xe7\x94\xa8%20ok", "10001"},
      // "&", "=", a second "?" and even "&qq=" inside the remark.
      {"data=a&b=c?d?&qq=1&qq=2", "a&b=c?d?&qq=1", "2"},
      {"data=remark only&qq=", "remark%20only", ""},
      // The longest remark and contact accepted fit in one connection's memory.
      {"data=" + std::string(kMaxFeedbackBytes, 'r') + "&qq=" + std::string(kMaxContactBytes, '9'),
       std::string(kMaxFeedbackBytes, 'r'), std::string(kMaxContactBytes, '9')},
  };
  // The third case is sent with its blank escaped, as a client must.
  std::vector<std::pair<std::string, std::string>> expected;
  for (const auto& c : cases) {
    std::string q = c.query;
    // Blanks become "%20" before sending, and because feedback is stored raw, the third case is
    // expected back as "remark%20only".
    for (std::size_t p; (p = q.find(' ')) != std::string::npos;) q.replace(p, 1, "%20");
    const auto [status, body] = get_raw("/get_feedback?" + q);
    EXPECT_EQ(status, 200) << q;
    expected.emplace_back(c.data, c.qq);
  }
  const auto rows = feedback_stored();
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // feedback_stored lists the newest row first, so row i is matched to the case sent i-th from
    // the start.
    const auto& row = rows[rows.size() - 1 - i];  // newest first
    EXPECT_EQ(row.data, expected[i].first);
    EXPECT_EQ(row.qq, expected[i].second);
    EXPECT_EQ(row.peer, "127.0.0.1");
    // A value above 1.6e12 shows milliseconds since the epoch; seconds would be about a thousand
    // times smaller.
    EXPECT_GT(row.received_ms, 1'600'000'000'000);
  }
}

TEST_P(RegistryServer, BadFeedbackGets4xxAndStoresNothing) {
  const std::string targets[] = {
      "/get_feedback",
      "/get_feedback?data=no-contact",
      "/get_feedback?qq=123",
      "/get_feedback?data=&qq=",
      "/get_feedback?data=" + std::string(7000, 'x') + "&qq=1",
      "/get_feedback?data=x&qq=" + std::string(300, '1'),
  };
  for (const auto& t : targets) {
    const auto [status, body] = get_raw(t);
    // The message is cut to 40 characters so the long targets do not flood the log.
    EXPECT_GE(status, 400) << t.substr(0, 40);
    EXPECT_LT(status, 500) << t.substr(0, 40);
  }
  EXPECT_TRUE(feedback_stored().empty());
}

TEST_P(RegistryServer, MalformedAndOversizedRequestsLeaveItServing) {
  const int port = server_->port("http");
  struct Case {
    std::string request;
    // Status 0 means the test accepts any reply or none, and checks only that the server keeps
    // serving.
    int status;  // 0: any answer or none
  };
  const Case cases[] = {
      {"", 0},
      {"\r\n\r\n", 0},
      {"GARBAGE\r\n\r\n", 0},  // closed, with or without a 400
      {std::string("\x00\xff\xfe\x16\x03\x01", 6), 0},
      {"GET /get_article?title=" + key_of(1) + " HTTP/1.1\r\nHost: h\r\nX: " + std::string(20000, 'X') + "\r\n\r\n", 431},
      {"GET /get_verification?title=" + key_of(1) + " HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n", 0},
      {"POST /get_article?title=" + key_of(2) + " HTTP/1.1\r\nHost: h\r\nContent-Length: 100000\r\n\r\n" +
           std::string(100000, 'b'),
       413},
      {"GET /get_feedback?data=" + std::string(70000, '?') + "&qq=1 HTTP/1.1\r\n\r\n", 414},
      {"GET /get_article?title=" + key_of(3), 0},  // never finished
  };
  for (const auto& c : cases) {
    // The 1500 ms limit keeps the unfinished last request from stalling the test.
    const auto answer = raw_exchange(port, c.request, std::chrono::milliseconds(1500));
    if (c.status != 0) {
      EXPECT_EQ(status_of(answer), c.status) << c.request.substr(0, 60);
    }
  }
  // A 200 from /health after all of these shows the process is still serving.
  const auto r = client_->Get("/health");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // Several cases carried valid keys, yet none may be stored by a refused request.
  EXPECT_EQ(titles_stored(), 0u);
  EXPECT_TRUE(feedback_stored().empty());
}

TEST_P(RegistryServer, ManyClientsAtOnceAllGetTheirRegistrationsKept) {
  constexpr int kThreads = 8, kEach = 40;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      httplib::Client c("127.0.0.1", server_->port("http"));
      for (int i = 0; i < kEach; ++i) {
        // Since i stays below 1000, t * 1000 + i gives each thread its own keys.
        const auto key = key_of(t * 1000 + i);
        const auto reg = c.Get("/get_article?title=" + key);
        const auto chk = c.Get("/get_verification?title=" + key);
        // Each check follows its own registration on the same connection, so "存在" must already
        // hold.
        if (!reg || reg->status != 200 || !chk || chk->body != "存在") ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(titles_stored(), static_cast<std::size_t>(kThreads * kEach));
}

TEST_P(RegistryServer, AnsweredRegistrationsSurviveKillMinus9) {
  // Killed while many clients are registering, without any chance to flush or
  // close: every registration that was answered must be there afterwards.
  constexpr int kThreads = 8;
  std::atomic<bool> killed{false};
  std::atomic<int> count{0};
  std::vector<std::vector<int>> answered(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      httplib::Client c("127.0.0.1", server_->port("http"));
      // The timeout keeps client threads from hanging on connects after the kill.
      c.set_connection_timeout(std::chrono::seconds(2));
      for (int i = 0; !killed; ++i) {
        const int n = t * 100000 + i;
        const auto r = c.Get("/get_article?title=" + key_of(n));
        if (r && r->status == 200 && r->body == "ok") {
          answered[t].push_back(n);
          ++count;
        }
      }
    });
  }
  // Killed in full flow, once a good number has been answered.
  for (int waited = 0; count < 100 && waited < 20000; waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The kill comes before the flag, so requests are in flight when the process dies.
  server_->kill_hard();
  killed = true;
  for (auto& th : threads) th.join();
  // The restarted server opens the same store the killed one wrote.
  start();
  std::size_t total = 0;
  for (const auto& keys : answered) {
    total += keys.size();
    for (const int n : keys) {
      const auto r = client_->Get("/get_verification?title=" + key_of(n));
      ASSERT_TRUE(r);
      EXPECT_EQ(r->body, "存在") << n;
    }
  }
  // At least 100 answered keys shows the kill really happened mid-flow.
  EXPECT_GE(total, 100u);
}

TEST_P(RegistryServer, StopsCleanlyOnSigterm) {
  // stop sends SIGTERM and returns the wait status, which WIFEXITED and WEXITSTATUS read.
  const int status = server_->stop();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace lv::services

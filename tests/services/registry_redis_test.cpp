// Several registry front ends sharing one Redis, and Redis going away.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "service_process.hpp"
#include "store_address.hpp"

namespace lv::services {
namespace {

using namespace std::chrono_literals;
using testing::RedisProcess;
using testing::key_of;
using testing::ServiceProcess;
using testing::TempDir;

const std::string kRegistry = LUMVARRA_REGISTRY_BIN;

class SharedRedis : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!RedisProcess::available()) GTEST_SKIP() << "redis-server is not installed (Debian package redis-server)";
    redis_ = std::make_unique<RedisProcess>(dir_.path());
    for (auto& front : fronts_) {
      front = std::make_unique<ServiceProcess>(
          kRegistry, std::vector<std::string>{"--listen", "127.0.0.1:0", "--store", redis_->address(), "--threads", "1"});
    }
  }
  httplib::Client client(int i) {
    httplib::Client c("127.0.0.1", fronts_[i]->port("http"));
    c.set_read_timeout(5s);
    return c;
  }

  TempDir dir_;
  std::unique_ptr<RedisProcess> redis_;
  std::unique_ptr<ServiceProcess> fronts_[2];
};

TEST_F(SharedRedis, EachFrontEndSeesTheOthersRegistrationsAndFeedback) {
  auto a = client(0), b = client(1);
  for (int i = 0; i < 20; ++i) {
    auto& writer = i % 2 ? a : b;
    auto& reader = i % 2 ? b : a;
    ASSERT_EQ(reader.Get("/get_verification?title=" + key_of(i))->body, "不存在");
    ASSERT_EQ(writer.Get("/get_article?title=" + key_of(i))->body, "ok");
    EXPECT_EQ(reader.Get("/get_verification?title=" + key_of(i))->body, "存在") << i;
  }
  ASSERT_EQ(b.Get("/get_feedback?data=%E5%A5%BD&qq=1")->status, 200);
  const auto rows = open_store(redis_->address())->recent_feedback(10);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].data, "%E5%A5%BD");
  EXPECT_EQ(rows[0].qq, "1");
  EXPECT_EQ(open_store(redis_->address())->title_count(), 20u);
}

TEST_F(SharedRedis, KillingAFrontEndOrRedisLosesNoAnsweredRegistrationAndDownIsNeverAWrongAnswer) {
  // Clients register through both front ends while Redis is killed and
  // brought back; what was answered "ok" must be there afterwards, and while
  // Redis is away every answer is 503, never "不存在".
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0}, unavailable{0};
  std::vector<std::vector<int>> answered(4);
  std::vector<std::thread> clients;
  for (int t = 0; t < 4; ++t) {
    clients.emplace_back([&, t] {
      auto c = client(t % 2);
      for (int i = 0; !stop; ++i) {
        const int n = t * 1'000'000 + i;
        const auto reg = c.Get("/get_article?title=" + key_of(n));
        if (!reg) continue;
        if (reg->status == 200) {
          answered[t].push_back(n);
        } else if (reg->status == 503) {
          ++unavailable;
        } else {
          ++wrong;
        }
        const auto chk = c.Get("/get_verification?title=" + key_of(answered[t].empty() ? 0 : answered[t].back()));
        if (chk && chk->status == 200 && !answered[t].empty() && chk->body != "存在") ++wrong;
        if (chk && chk->status != 200 && chk->status != 503) ++wrong;
      }
    });
  }
  std::this_thread::sleep_for(400ms);
  redis_->kill_hard();
  std::this_thread::sleep_for(400ms);
  redis_->start();
  std::this_thread::sleep_for(600ms);
  stop = true;
  for (auto& t : clients) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(unavailable, 0);

  // A front end killed outright: the other one has every answered key.
  fronts_[0]->kill_hard();
  auto b = client(1);
  std::size_t total = 0;
  for (const auto& keys : answered) {
    total += keys.size();
    for (const int n : keys) EXPECT_EQ(b.Get("/get_verification?title=" + key_of(n))->body, "存在") << n;
  }
  EXPECT_GT(total, 100u);
  // And it registers again once Redis is back.
  EXPECT_EQ(b.Get("/get_article?title=" + key_of(7))->status, 200);
  EXPECT_EQ(b.Get("/get_verification?title=" + key_of(7))->body, "存在");
}

TEST_F(SharedRedis, TitlesKnownToExistAreAnsweredWhileRedisIsDownUnknownOnesAreNot) {
  // A registered title is never removed, so an answer "存在" stays true; an
  // unknown title may have been registered elsewhere since, so it is never
  // answered from memory.
  auto a = client(0), b = client(1);
  ASSERT_EQ(a.Get("/get_article?title=" + key_of(1))->body, "ok");
  ASSERT_EQ(b.Get("/get_verification?title=" + key_of(1))->body, "存在");
  ASSERT_EQ(b.Get("/get_verification?title=" + key_of(2))->body, "不存在");
  redis_->kill_hard();
  for (auto* c : {&a, &b}) {
    const auto known = c->Get("/get_verification?title=" + key_of(1));
    ASSERT_TRUE(known);
    EXPECT_EQ(known->status, 200);
    EXPECT_EQ(known->body, "存在");
    EXPECT_EQ(c->Get("/get_verification?title=" + key_of(2))->status, 503);
    EXPECT_EQ(c->Get("/get_article?title=" + key_of(1))->status, 503);  // a write always asks Redis
  }
  redis_->start();
  // Each front end tries Redis again after a short pause.
  const auto once_back = [](httplib::Client& c, const std::string& target) {
    for (int i = 0; i < 50; ++i, std::this_thread::sleep_for(100ms)) {
      const auto r = c.Get(target);
      if (r && r->status != 503) return r->body;
    }
    return std::string("still unavailable");
  };
  ASSERT_EQ(once_back(a, "/get_article?title=" + key_of(2)), "ok");
  EXPECT_EQ(once_back(b, "/get_verification?title=" + key_of(2)), "存在");
}

}  // namespace
}  // namespace lv::services

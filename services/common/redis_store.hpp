#pragma once
// Titles and feedback kept in Redis, so any number of registry front ends on
// any number of machines share them. Each title is a key of its own, written
// with SET ... NX (a cluster can shard them); feedback is one stream. Requests
// waiting together go to Redis in one pipeline per connection; with Redis
// syncing its append-only file before it answers, an answered registration is
// durable. When Redis cannot be reached every request is answered as
// unavailable, never guessed, and the connection is tried again.
// A title is never removed once registered, so titles known to exist are
// remembered and checked again without asking Redis; an unknown title is
// always asked, since another front end may have registered it since.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "store_address.hpp"
#include "title_digest.hpp"
#include "title_store.hpp"

struct redisContext;

namespace lv::services {

class RedisStore final : public TitleStore {
 public:
  // Does not wait for Redis: requests made while it is away are answered as
  // unavailable.
  // remembered: slots for titles known to exist (0: ask Redis every time).
  explicit RedisStore(RedisAddress address, unsigned connections = 2,
                      std::size_t remembered = kDefaultRememberedTitles);
  ~RedisStore() override;
  RedisStore(const RedisStore&) = delete;
  RedisStore& operator=(const RedisStore&) = delete;

  std::optional<StoreAnswer> check_now(std::string_view key) override;
  void check(std::string key, StoreDone done) override;
  // Its own connection to Redis; one pipeline per run().
  std::unique_ptr<CheckBatch> check_batch() override;
  void register_title(std::string key, std::string peer, StoreDone done) override;
  void add_feedback(std::string data, std::string qq, std::string peer, StoreDone done) override;
  std::size_t title_count() override;
  std::vector<FeedbackRow> recent_feedback(std::size_t limit) override;

  static constexpr const char* kTitlePrefix = "lumvarra:title:";
  static constexpr const char* kFeedbackStream = "lumvarra:feedback";

 private:
  enum class Op { check, register_title, feedback };
  struct Request {
    Op op;
    std::string a, b, peer;
    StoreDone done;
  };
  struct Link;
  class Batch;

  void enqueue(Request r);
  void work(Link& link);
  void run_batch(Link& link, std::vector<Request>& batch);

  RedisAddress address_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Request> queue_;
  bool stopping_ = false;
  std::vector<std::unique_ptr<Link>> links_;
  std::vector<std::thread> workers_;
  std::mutex admin_mutex_;
  std::unique_ptr<Link> admin_;
  std::unique_ptr<RememberedTitles> known_;
};

}  // namespace lv::services

/*
 * Keeps titles and feedback in Redis through hiredis. check, register_title and add_feedback queue
 * a Request; each worker thread owns one Link and takes up to kMaxPipeline requests at a time into
 * run_batch. run_batch pipelines all their commands, reads the replies in order and calls each
 * done callback on that worker's thread. A Batch sends checks through the same run_batch on a Link
 * of its own, on the caller's thread. title_count and recent_feedback share a separate admin Link
 * under admin_mutex_, and they throw when Redis cannot be reached or answers badly.
 */
#include "redis_store.hpp"

#include <hiredis/hiredis.h>

#include <chrono>
#include <stdexcept>

namespace lv::services {

namespace {

// The most requests sent in one pipeline; a worker takes at most this many from the queue per
// round.
constexpr std::size_t kMaxPipeline = 1024;
// The least time between two connection attempts on one Link, so a Redis that is down is not
// dialled on every request.
constexpr auto kRetryPause = std::chrono::milliseconds(200);

using ReplyPtr = std::unique_ptr<redisReply, void (*)(void*)>;

// Reads the next pipelined reply; a failed read yields null, which callers treat as a lost
// connection.
ReplyPtr take_reply(redisContext* c) {
  void* r = nullptr;
  if (redisGetReply(c, &r) != REDIS_OK) r = nullptr;
  return ReplyPtr(static_cast<redisReply*>(r), freeReplyObject);
}

}  // namespace

// One connection to Redis, made again after a failure.
struct RedisStore::Link {
  // Refers to the store's address_, so a Link must not outlive its store.
  const RedisAddress& address;
  redisContext* c = nullptr;
  // The earliest time get may dial again; a zero value lets it dial at once.
  std::chrono::steady_clock::time_point next_try{};

  // Worker and admin links use 1 s to connect and 2 s per command; Batch passes shorter limits.
  timeval connect_timeout{1, 0}, command_timeout{2, 0};

  explicit Link(const RedisAddress& a) : address(a) {}
  Link(const RedisAddress& a, timeval connect, timeval command)
      : address(a), connect_timeout(connect), command_timeout(command) {}
  ~Link() { drop(); }
  void drop() {
    if (c) redisFree(c);
    c = nullptr;
  }
  // A usable connection, or null while Redis is away. reused tells whether
  // it was made before (and may have gone stale since).
  redisContext* get(bool& reused) {
    reused = c && !c->err;
    if (reused) return c;
    drop();
    const auto now = std::chrono::steady_clock::now();
    if (now < next_try) return nullptr;
    // Set before dialling, so a failed connect or a failed SELECT also holds back the next attempt
    // for kRetryPause.
    next_try = now + kRetryPause;
    c = redisConnectWithTimeout(address.host.c_str(), address.port, connect_timeout);
    if (!c || c->err) {
      drop();
      return nullptr;
    }
    redisSetTimeout(c, command_timeout);
    // A fresh connection starts on database 0; any other database is selected before first use,
    // and a failed SELECT counts as no connection.
    if (address.db != 0) {
      const auto db = std::to_string(address.db);
      const char* argv[] = {"SELECT", db.c_str()};
      ReplyPtr r(static_cast<redisReply*>(redisCommandArgv(c, 2, argv, nullptr)), freeReplyObject);
      if (!r || r->type == REDIS_REPLY_ERROR) {
        drop();
        return nullptr;
      }
    }
    return c;
  }
};

// Starts one worker per Link, at least one even when connections is 0. Workers only connect once
// they have work, so construction never waits for Redis; known_ stays null when remembered is 0.
RedisStore::RedisStore(RedisAddress address, unsigned connections, std::size_t remembered)
    : address_(std::move(address)),
      known_(remembered ? std::make_unique<RememberedTitles>(remembered) : nullptr) {
  admin_ = std::make_unique<Link>(address_);
  for (unsigned i = 0; i < std::max(1u, connections); ++i) links_.push_back(std::make_unique<Link>(address_));
  for (auto& link : links_) workers_.emplace_back([this, l = link.get()] { work(*l); });
}

// A worker returns only once the queue is empty, so requests queued before destruction still get
// their done callbacks before the joins finish.
RedisStore::~RedisStore() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& w : workers_) w.join();
}

// Runs on an event loop, whose other clients wait while it does: a Redis that
// cannot be reached or does not answer is given up on sooner than by the
// store's own threads.
class RedisStore::Batch final : public CheckBatch {
 public:
  // A shorter limit than the workers' (0.2 s to connect, 1 s per command) holds the calling event
  // loop up for less time.
  explicit Batch(RedisStore& store) : store_(store), link_(store.address_, {0, 200'000}, {1, 0}) {}
  void add(std::string key, StoreDone done) override {
    requests_.push_back({Op::check, std::move(key), {}, {}, std::move(done)});
  }
  bool empty() const override { return requests_.empty(); }
  void run() override {
    // For example, 2500 checks go as pipelines of 1024, 1024 and 452.
    if (requests_.size() > kMaxPipeline) {
      // Longer rounds go in several pipelines.
      std::vector<Request> part;
      for (auto& r : requests_) {
        part.push_back(std::move(r));
        if (part.size() == kMaxPipeline) store_.run_batch(link_, part), part.clear();
      }
      if (!part.empty()) store_.run_batch(link_, part);
    } else {
      store_.run_batch(link_, requests_);
    }
    requests_.clear();
  }

 private:
  RedisStore& store_;
  Link link_;
  std::vector<Request> requests_;
};

std::unique_ptr<CheckBatch> RedisStore::check_batch() { return std::make_unique<Batch>(*this); }

// Answers at once only from the memory of titles known to exist; nullopt means Redis must be asked
// through check or a batch.
std::optional<StoreAnswer> RedisStore::check_now(std::string_view key) {
  if (known_ && known_->recalls(key)) return StoreAnswer::yes;
  return std::nullopt;
}

void RedisStore::check(std::string key, StoreDone done) {
  enqueue({Op::check, std::move(key), {}, {}, std::move(done)});
}

void RedisStore::register_title(std::string key, std::string peer, StoreDone done) {
  enqueue({Op::register_title, std::move(key), {}, std::move(peer), std::move(done)});
}

void RedisStore::add_feedback(std::string data, std::string qq, std::string peer, StoreDone done) {
  enqueue({Op::feedback, std::move(data), std::move(qq), std::move(peer), std::move(done)});
}

void RedisStore::enqueue(Request r) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(r));
  }
  // The lock is released before waking, so the woken worker can take the queue at once.
  cv_.notify_one();
}

void RedisStore::work(Link& link) {
  std::vector<Request> batch;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      while (!queue_.empty() && batch.size() < kMaxPipeline) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    // Runs outside the lock, so enqueue and the other workers are not held while Redis answers.
    run_batch(link, batch);
    batch.clear();
  }
}

void RedisStore::run_batch(Link& link, std::vector<Request>& batch) {
  std::size_t answered = 0;
  // A connection kept from before may have died with a Redis that has come
  // back since: then the rest of the batch goes once more on a new one.
  for (int attempt = 0; attempt < 2 && answered < batch.size(); ++attempt) {
    bool reused = false;
    redisContext* c = link.get(reused);
    if (!c) break;
    // One Unix-millisecond timestamp for the whole round, shared by every registration and
    // feedback entry in the pipeline.
    const auto now = std::to_string(unix_ms_now());
    // Starts at answered, so a retry resends only the requests still unanswered.
    for (std::size_t i = answered; i < batch.size(); ++i) {
      const auto& r = batch[i];
      const std::string key = kTitlePrefix + r.a;
      switch (r.op) {
        case Op::check: {
          const char* argv[] = {"EXISTS", key.c_str()};
          redisAppendCommandArgv(c, 2, argv, nullptr);
          break;
        }
        case Op::register_title: {
          // The value records when and from where it was first registered.
          const std::string value = now + " " + r.peer;
          const char* argv[] = {"SET", key.c_str(), value.c_str(), "NX"};
          // Explicit lengths let values holding any bytes pass whole; 3 and 2 are the lengths of
          // "SET" and "NX".
          const size_t lens[] = {3, key.size(), value.size(), 2};
          redisAppendCommandArgv(c, 4, argv, lens);
          break;
        }
        case Op::feedback: {
          // The "*" id lets Redis number the entry; the fields are ms, peer, data and qq, read
          // back by recent_feedback.
          const char* argv[] = {"XADD", kFeedbackStream, "*", "ms", now.c_str(), "peer", r.peer.c_str(),
                                "data", r.a.data(), "qq", r.b.data()};
          const size_t lens[] = {4, std::char_traits<char>::length(kFeedbackStream), 1, 2, now.size(), 4,
                                 r.peer.size(), 4, r.a.size(), 2, r.b.size()};
          redisAppendCommandArgv(c, 11, argv, lens);
          break;
        }
      }
    }
    // Replies arrive in the order the commands were appended, so each reply belongs to
    // batch[answered].
    for (; answered < batch.size(); ++answered) {
      auto& r = batch[answered];
      const auto reply = take_reply(c);
      if (!reply) break;  // connection lost: the rest is unknown
      StoreAnswer a = StoreAnswer::unavailable;
      if (reply->type == REDIS_REPLY_ERROR) {
        a = StoreAnswer::unavailable;
      } else if (r.op == Op::check) {
        a = reply->type == REDIS_REPLY_INTEGER && reply->integer > 0 ? StoreAnswer::yes : StoreAnswer::no;
      } else if (r.op == Op::register_title) {
        a = reply->type == REDIS_REPLY_STATUS ? StoreAnswer::yes
            : reply->type == REDIS_REPLY_NIL  ? StoreAnswer::no
                                              : StoreAnswer::unavailable;
      } else {
        a = reply->type == REDIS_REPLY_STRING ? StoreAnswer::yes : StoreAnswer::unavailable;
      }
      // Registered now or before: either way the title exists for good.
      if (known_ && r.op != Op::feedback && a != StoreAnswer::unavailable &&
          (r.op == Op::register_title || a == StoreAnswer::yes))
        known_->remember(r.a);
      r.done(a);
    }
    if (answered == batch.size()) return;
    // A freshly made connection that breaks is given up on. A reused one is dropped and next_try
    // is cleared, so the second attempt reconnects at once. For example, with five requests on a
    // stale connection the first read fails, answered stays 0, and all five are sent again on a
    // new connection.
    link.drop();
    if (!reused) break;
    link.next_try = {};
  }
  // Requests still unanswered after both attempts, or when no connection could be had, are
  // answered as unavailable.
  for (; answered < batch.size(); ++answered) batch[answered].done(StoreAnswer::unavailable);
}

// Counts title keys by walking SCAN pages until the cursor comes back as "0", adding the length of
// each page.
std::size_t RedisStore::title_count() {
  std::lock_guard lock(admin_mutex_);
  bool reused = false;
  redisContext* c = admin_->get(reused);
  if (!c) throw std::runtime_error("redis is not reachable");
  std::size_t count = 0;
  std::string cursor = "0";
  const std::string pattern = std::string(kTitlePrefix) + "*";
  do {
    const char* argv[] = {"SCAN", cursor.c_str(), "MATCH", pattern.c_str(), "COUNT", "1000"};
    ReplyPtr r(static_cast<redisReply*>(redisCommandArgv(c, 6, argv, nullptr)), freeReplyObject);
    if (!r || r->type != REDIS_REPLY_ARRAY || r->elements != 2) {
      // Dropping the admin connection makes the next call dial a new one.
      admin_->drop();
      throw std::runtime_error("redis SCAN failed");
    }
    cursor.assign(r->element[0]->str, r->element[0]->len);
    count += r->element[1]->elements;
  } while (cursor != "0");
  return count;
}

std::vector<FeedbackRow> RedisStore::recent_feedback(std::size_t limit) {
  std::lock_guard lock(admin_mutex_);
  bool reused = false;
  redisContext* c = admin_->get(reused);
  if (!c) throw std::runtime_error("redis is not reachable");
  const auto n = std::to_string(limit);
  const char* argv[] = {"XREVRANGE", kFeedbackStream, "+", "-", "COUNT", n.c_str()};
  ReplyPtr r(static_cast<redisReply*>(redisCommandArgv(c, 6, argv, nullptr)), freeReplyObject);
  if (!r || r->type != REDIS_REPLY_ARRAY) {
    admin_->drop();
    throw std::runtime_error("redis XREVRANGE failed");
  }
  std::vector<FeedbackRow> rows;
  // Each kept entry takes the next lower id, starting from the number of entries returned, so with
  // three entries the newest gets 3.
  std::int64_t id = static_cast<std::int64_t>(r->elements);
  for (std::size_t i = 0; i < r->elements; ++i) {
    const auto* entry = r->element[i];
    if (entry->type != REDIS_REPLY_ARRAY || entry->elements != 2) continue;
    FeedbackRow row;
    row.id = id--;
    const auto* fields = entry->element[1];
    // Fields come as name/value pairs; the f + 1 bound skips a trailing name that has no value,
    // and unknown names are ignored.
    for (std::size_t f = 0; f + 1 < fields->elements; f += 2) {
      const std::string name(fields->element[f]->str, fields->element[f]->len);
      std::string value(fields->element[f + 1]->str, fields->element[f + 1]->len);
      if (name == "ms") row.received_ms = std::stoll(value);
      else if (name == "peer") row.peer = std::move(value);
      else if (name == "data") row.data = std::move(value);
      else if (name == "qq") row.qq = std::move(value);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace lv::services

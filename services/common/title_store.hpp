#pragma once
// What the registry's HTTP face needs from a storage back end. Answers may come
// later, on the store's own thread, so that a front end never blocks a network
// thread on a disk or a remote database.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lv::services {

enum class StoreAnswer {
  no,           // unknown title, or a registration of a known one
  yes,          // known title, or a registration that was new
  unavailable,  // the storage could not be reached: no answer either way
};

using StoreDone = std::function<void(StoreAnswer)>;

struct FeedbackRow {
  std::int64_t id = 0;
  std::int64_t received_ms = 0;
  std::string peer;
  std::string data;  // raw query bytes, exactly as received
  std::string qq;
};

// Checks answered together on the caller's own thread (a front end's event
// loop): add() the checks of one round, then run() answers them all in one
// exchange with the storage, calling each done before it returns.
class CheckBatch {
 public:
  virtual ~CheckBatch() = default;
  virtual void add(std::string key, StoreDone done) = 0;
  virtual bool empty() const = 0;
  virtual void run() = 0;
};

class TitleStore {
 public:
  virtual ~TitleStore() = default;

  // The answer of a check when it can be given at once without waiting.
  virtual std::optional<StoreAnswer> check_now(std::string_view /*key*/) { return std::nullopt; }
  virtual void check(std::string key, StoreDone done) = 0;
  // A batch for one thread, or null when checks go through check() alone.
  virtual std::unique_ptr<CheckBatch> check_batch() { return nullptr; }
  // done runs once the registration is durable; yes when the key was new.
  virtual void register_title(std::string key, std::string peer, StoreDone done) = 0;
  // done runs once the feedback is durable (answer yes).
  virtual void add_feedback(std::string data, std::string qq, std::string peer, StoreDone done) = 0;

  // For inspection and tests.
  virtual std::size_t title_count() = 0;
  virtual std::vector<FeedbackRow> recent_feedback(std::size_t limit) = 0;  // newest first

  // Waiting forms of the operations above.
  StoreAnswer check_and_wait(std::string_view key);
  StoreAnswer register_and_wait(std::string_view key, std::string_view peer);
  StoreAnswer feedback_and_wait(std::string_view data, std::string_view qq, std::string_view peer);
};

std::int64_t unix_ms_now();

}  // namespace lv::services

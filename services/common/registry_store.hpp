#pragma once
// The registry's embedded storage: SQLite in WAL mode with synchronous=FULL.
// Writes go through one committer thread that takes every registration and
// feedback waiting at that moment into one transaction, so requests arriving
// together share one fsync; each is answered only after its commit. Checks,
// by far the most frequent request, are answered from an in-memory index of
// the keys, loaded at start and extended after each commit. So one process
// owns a database file: another writer's keys would not be seen (the service
// program takes a lock on the file to make sure).
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "title_digest.hpp"
#include "title_store.hpp"

struct sqlite3;

namespace lv::services {

struct TitleRow {
  std::string key;
  std::int64_t first_seen_ms = 0;
  std::string peer;
};

// Caps on what is kept (0 = unlimited). The sandbox keeps little; the real
// registry keeps everything.
struct StoreLimits {
  std::size_t max_titles = 0;
  std::size_t max_feedback = 0;
};

class RegistryStore final : public TitleStore {
 public:
  // Opens or creates the database (owner-only files); throws
  // std::runtime_error when it cannot.
  explicit RegistryStore(std::string path, StoreLimits limits = {});
  ~RegistryStore() override;
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  std::optional<StoreAnswer> check_now(std::string_view key) override;
  void check(std::string key, StoreDone done) override;
  void register_title(std::string key, std::string peer, StoreDone done) override;
  void add_feedback(std::string data, std::string qq, std::string peer, StoreDone done) override;
  std::size_t title_count() override;
  std::vector<FeedbackRow> recent_feedback(std::size_t limit) override;

  bool contains(std::string_view key);
  // True when the key was new. Returns only after the row is committed.
  bool add_title(std::string_view key, std::string_view peer);
  void add_feedback(std::string_view data, std::string_view qq, std::string_view peer);
  // Newest first.
  std::vector<TitleRow> recent_titles(std::size_t limit);

  // Transactions committed so far (each one fsync).
  std::uint64_t commits() const;

 private:
  struct Write {
    bool is_title = true;
    std::string key_or_data;
    std::string qq;
    std::string peer;
    StoreDone done;
  };
  struct Db;

  void load_index();
  void enqueue(Write w);
  void commit_loop();
  void commit_batch(std::vector<Write>& batch);


  std::string path_;
  StoreLimits limits_;
  std::unique_ptr<Db> writer_;  // the committer thread's alone
  std::mutex reader_mutex_;
  std::unique_ptr<Db> reader_;
  std::shared_mutex index_mutex_;
  TitleSet index_;  // title keys

  mutable std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::deque<Write> queue_;
  bool stopping_ = false;
  std::uint64_t commits_ = 0;
  std::thread committer_;
};

}  // namespace lv::services

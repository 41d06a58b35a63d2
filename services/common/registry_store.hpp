#pragma once
// Durable storage of the title registry and of the feedback received.
// SQLite in WAL mode with synchronous=FULL: a registration is on disk before it
// is answered. Each worker thread borrows a connection of its own with its
// prepared statements. Checks, by far the most frequent request, are answered
// from an in-memory index of the keys, loaded at start and extended after each
// commit; SQLite's per-transaction locking would otherwise halve their rate.
// So one process owns a database file: another writer's keys would not be seen.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace lv::services {

struct TitleRow {
  std::string key;
  std::int64_t first_seen_ms = 0;
  std::string peer;
};

struct FeedbackRow {
  std::int64_t id = 0;
  std::int64_t received_ms = 0;
  std::string peer;
  std::string data;  // raw query bytes, exactly as received
  std::string qq;
};

// Caps on what is kept (0 = unlimited). The sandbox keeps little; the real
// registry keeps everything.
struct StoreLimits {
  std::size_t max_titles = 0;
  std::size_t max_feedback = 0;
};

class RegistryStore {
 public:
  // Opens or creates the database; throws std::runtime_error when it cannot.
  explicit RegistryStore(std::string path, StoreLimits limits = {});
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  bool contains(std::string_view key);
  // True when the key was new. Returns only after the row is committed.
  bool add_title(std::string_view key, std::string_view peer);
  void add_feedback(std::string_view data, std::string_view qq, std::string_view peer);

  // Newest first.
  std::vector<TitleRow> recent_titles(std::size_t limit);
  std::vector<FeedbackRow> recent_feedback(std::size_t limit);

 private:
  struct Connection;
  struct ConnectionDeleter {
    void operator()(Connection* c) const;
  };
  using ConnectionPtr = std::unique_ptr<Connection, ConnectionDeleter>;
  class Lease;

  ConnectionPtr open_connection();
  Lease lease();
  void give_back(ConnectionPtr c);

  // Title keys as their 16 digest bytes.
  using Digest = std::array<std::uint8_t, 16>;
  struct DigestHash {
    std::size_t operator()(const Digest& d) const noexcept;
  };
  static bool to_digest(std::string_view hex, Digest& out);
  void load_index();

  std::string path_;
  StoreLimits limits_;
  std::mutex idle_mutex_;
  std::vector<ConnectionPtr> idle_;
  std::shared_mutex index_mutex_;
  std::unordered_set<Digest, DigestHash> index_;
};

}  // namespace lv::services

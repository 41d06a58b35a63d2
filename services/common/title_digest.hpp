#pragma once
// A title key (32 lowercase hexadecimal digits) as its 16 digest bytes, and a
// hash of them for in-memory sets of titles.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace lv::services {

using TitleDigest = std::array<std::uint8_t, 16>;

// False when hex is not a title key.
bool to_digest(std::string_view hex, TitleDigest& out);

// Keys come from clients: every byte counts and the hash is seeded at start,
// so keys cannot be picked to fall into one bucket.
struct TitleDigestHash {
  std::size_t operator()(const TitleDigest& d) const noexcept;
};

// A set of title digests in one flat table (open addressing, linear probing):
// a lookup reads one or two neighbouring slots instead of following list nodes
// scattered over the heap. Not safe for concurrent writers; callers lock.
class TitleSet {
 public:
  bool insert(const TitleDigest& d);  // false when already there
  bool contains(const TitleDigest& d) const;
  bool erase(const TitleDigest& d);  // false when not there
  std::size_t size() const { return count_ + (has_zero_ ? 1 : 0); }

 private:
  // An all-zero slot is empty, so the all-zero digest is kept apart.
  static bool empty(const TitleDigest& d);
  std::size_t home(const TitleDigest& d) const { return hash_(d) & (slots_.size() - 1); }
  std::size_t find(const TitleDigest& d) const;  // its slot, or an empty one
  void grow();

  std::vector<TitleDigest> slots_ = std::vector<TitleDigest>(16);
  std::size_t count_ = 0;
  bool has_zero_ = false;
  TitleDigestHash hash_;
};

// Titles known to be registered, remembered in a fixed amount of memory: a
// title that falls on the slot of another replaces it, so the set forgets
// rather than grows. Safe to use from several threads.
class RememberedTitles {
 public:
  explicit RememberedTitles(std::size_t slots);
  void remember(std::string_view key);
  bool recalls(std::string_view key) const;
  std::size_t slots() const { return slots_.size(); }

 private:
  struct Slot {
    TitleDigest digest{};
    bool used = false;
  };
  static constexpr std::size_t kStripes = 64;
  std::mutex& stripe(std::size_t slot) const { return stripes_[slot % kStripes]; }

  std::vector<Slot> slots_;
  std::size_t mask_;
  TitleDigestHash hash_;
  mutable std::unique_ptr<std::mutex[]> stripes_;
};

}  // namespace lv::services

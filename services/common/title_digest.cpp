/*
 * Provides the seeded digest hash and two in-memory title sets. TitleSet is an open-addressed
 * table with linear probing; its size stays a power of two, so a masked hash gives each digest's
 * home slot. An all-zero slot means empty, so the all-zero digest is tracked by a flag.
 * RememberedTitles is a fixed, direct-mapped array guarded by 64 striped mutexes, where a new key
 * overwrites whatever held its slot.
 */
#include "title_digest.hpp"

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>

namespace lv::services {

namespace {
std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}
// Two random_device draws fill the low and high halves of the seed, which stays fixed for the life
// of the process.
const std::uint64_t kHashSeed = mix(std::random_device{}() ^ (std::uint64_t{std::random_device{}()} << 32));
}  // namespace

std::size_t TitleDigestHash::operator()(const TitleDigest& d) const noexcept {
  // Keys that share their first bytes must not all land in one bucket.
  std::uint64_t lo, hi;
  // memcpy reads the two 8-byte halves without assuming the byte array is aligned for uint64.
  std::memcpy(&lo, d.data(), sizeof lo);
  std::memcpy(&hi, d.data() + 8, sizeof hi);
  return static_cast<std::size_t>(mix(lo ^ kHashSeed) ^ mix(hi + kHashSeed));
}

bool to_digest(std::string_view hex, TitleDigest& out) {
  // Only exactly 32 lowercase hex digits pass, and uppercase is refused; when false is returned,
  // out may already hold some converted bytes.
  if (hex.size() != 32) return false;
  const auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < 16; ++i) {
    const int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    // Each pair of digits makes one byte: "3f" gives 3*16+15 = 63.
    out[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return true;
}

bool TitleSet::empty(const TitleDigest& d) {
  static constexpr TitleDigest kZero{};
  return d == kZero;
}

std::size_t TitleSet::find(const TitleDigest& d) const {
  const std::size_t mask = slots_.size() - 1;
  // Probing runs forward from the home slot, wrapping through the mask, until it meets the digest
  // or an empty slot; it ends because insert keeps at least half the slots empty.
  std::size_t i = home(d);
  while (!empty(slots_[i]) && slots_[i] != d) i = (i + 1) & mask;
  return i;
}

bool TitleSet::contains(const TitleDigest& d) const {
  if (empty(d)) return has_zero_;
  return !empty(slots_[find(d)]);
}

bool TitleSet::insert(const TitleDigest& d) {
  // The all-zero digest lives in has_zero_, never in a slot. Before probing, the table doubles
  // once one more member would pass half: with 16 slots and 8 members, 2*9 = 18 > 16, so it grows
  // to 32.
  if (empty(d)) return !std::exchange(has_zero_, true);
  // At most half full, so probe runs stay short.
  if (2 * (count_ + 1) > slots_.size()) grow();
  auto& slot = slots_[find(d)];
  if (!empty(slot)) return false;
  slot = d;
  ++count_;
  return true;
}

bool TitleSet::erase(const TitleDigest& d) {
  if (empty(d)) return std::exchange(has_zero_, false);
  const std::size_t mask = slots_.size() - 1;
  std::size_t hole = find(d);
  if (empty(slots_[hole])) return false;
  // Later members of the run that could sit in the hole move back into it,
  // so that no lookup stops short at the freed slot.
  for (std::size_t j = (hole + 1) & mask; !empty(slots_[j]); j = (j + 1) & mask) {
    // For example, with hole 5 and j 7, an entry whose home is 6 stays, while one whose home is 5
    // moves into slot 5. When the run wraps in a 16-slot table with hole 14 and j 1, home 0 stays
    // and home 14 moves.
    const std::size_t want = home(slots_[j]);
    // Whether want lies cyclically in (hole, j]: then it stays.
    const bool stays = hole < j ? (want > hole && want <= j) : (want > hole || want <= j);
    if (!stays) {
      slots_[hole] = slots_[j];
      hole = j;
    }
  }
  slots_[hole] = TitleDigest{};
  --count_;
  return true;
}

void TitleSet::grow() {
  // After the swap, slots_ is the doubled, all-empty table and old holds the members, which find
  // re-homes under the new mask; count_ is unchanged.
  std::vector<TitleDigest> old(slots_.size() * 2);
  old.swap(slots_);
  for (const auto& d : old) {
    if (!empty(d)) slots_[find(d)] = d;
  }
}

namespace {
std::size_t power_of_two_at_least(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}
}  // namespace

// The size is rounded up to a power of two so that hash & mask_ selects a slot: 100000 becomes
// 131072, and 0 becomes 1. mask_ depends on slots_ being declared before it.
RememberedTitles::RememberedTitles(std::size_t slots)
    : slots_(power_of_two_at_least(std::max<std::size_t>(slots, 1))),
      mask_(slots_.size() - 1),
      stripes_(std::make_unique<std::mutex[]>(kStripes)) {}

void RememberedTitles::remember(std::string_view key) {
  TitleDigest d;
  if (!to_digest(key, d)) return;
  const std::size_t i = hash_(d) & mask_;
  std::lock_guard lock(stripe(i));
  slots_[i] = {d, true};
}

bool RememberedTitles::recalls(std::string_view key) const {
  TitleDigest d;
  if (!to_digest(key, d)) return false;
  const std::size_t i = hash_(d) & mask_;
  std::lock_guard lock(stripe(i));
  return slots_[i].used && slots_[i].digest == d;
}

}  // namespace lv::services

#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "editor/gbk_units.hpp"

namespace lv {

// Aho-Corasick automaton over GBK units: fed a text unit by unit, it reports every pattern that ends at
// the current unit. Working on units rather than bytes means a match always starts on a unit boundary.
// Immutable once built, so any number of threads may run it at once.
class UnitAutomaton {
 public:
  using Unit = gbk_units::Unit;
  static constexpr std::int32_t kStart = 0;

  UnitAutomaton() : UnitAutomaton(std::vector<std::vector<Unit>>{}) {}
  // Pattern k is patterns[k]; empty patterns are left out.
  explicit UnitAutomaton(const std::vector<std::vector<Unit>>& patterns);

  std::int32_t step(std::int32_t state, Unit u) const {
    for (;;) {
      const std::int32_t next = child(state, u);
      if (next >= 0) return next;
      if (state == kStart) return kStart;
      state = fail_[state];
    }
  }

  // Calls f(pattern) for every pattern that ends where `state` was reached.
  template <typename F>
  void for_each_match(std::int32_t state, F&& f) const {
    if (pattern_[state] < 0) state = output_link_[state];
    for (; state > 0; state = output_link_[state]) f(pattern_[state]);
  }

 private:
  std::int32_t child(std::int32_t state, Unit u) const;
  std::int32_t add_child(std::int32_t state, Unit u);
  static std::uint64_t key(std::int32_t state, Unit u) {
    return static_cast<std::uint64_t>(state) << 16 | u;
  }
  size_t slot(std::uint64_t k) const { return (k * 0x9E3779B97F4A7C15ull) >> shift_; }

  // Per state: the pattern that ends exactly here (-1: none), the longest proper suffix that is also a
  // state, and the nearest state on the suffix chain where a pattern ends (0: none).
  std::vector<std::int32_t> pattern_;
  std::vector<std::int32_t> fail_;
  std::vector<std::int32_t> output_link_;
  // Goto edges in an open-addressed table keyed by (state, unit).
  static constexpr std::uint64_t kEmpty = ~0ull;
  std::vector<std::uint64_t> keys_;
  std::vector<std::int32_t> targets_;
  unsigned shift_ = 63;
};

}  // namespace lv

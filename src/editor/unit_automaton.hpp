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
    for (; state != kStart; state = states_[state].fail) {
      const std::int32_t next = child(state, u);
      if (next >= 0) return next;
    }
    return from_start_[u];
  }

  // Length in units of the text that leads from the start to `state`: the longest end of the text fed so
  // far that may still grow into a pattern.
  std::int32_t depth(std::int32_t state) const { return states_[state].depth; }

  // Calls f(pattern) for every pattern that ends where `state` was reached.
  template <typename F>
  void for_each_match(std::int32_t state, F&& f) const {
    if (states_[state].pattern < 0) state = states_[state].output_link;
    for (; state > 0; state = states_[state].output_link) f(states_[state].pattern);
  }

 private:
  std::int32_t child(std::int32_t state, Unit u) const;
  std::int32_t add_child(std::int32_t state, Unit u);
  static std::uint64_t hash(std::int32_t state, Unit u) {
    return (static_cast<std::uint64_t>(state) << 16 | u) * 0x9E3779B97F4A7C15ull;
  }
  size_t slot(std::uint64_t h) const { return h >> shift_; }

  // What a step needs of a state, together so that it costs one memory access.
  struct State {
    std::int32_t pattern = -1;     // the pattern that ends exactly here, -1: none
    std::int32_t fail = kStart;    // the longest proper suffix that is also a state
    std::int32_t output_link = 0;  // the nearest state on the suffix chain where a pattern ends, 0: none
    std::int32_t depth = 0;
  };
  std::vector<State> states_;
  // The start state's edges, by unit (most steps end there); the others in an open-addressed table
  // keyed by (state, unit), one slot per edge.
  std::vector<std::int32_t> from_start_;
  struct Edge {
    std::int32_t from = -1;  // -1: free slot
    Unit unit = 0;
    std::int32_t to = -1;
  };
  std::vector<Edge> edges_;
  unsigned shift_ = 63;
};

}  // namespace lv

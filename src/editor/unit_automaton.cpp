/*
 * Builds a trie of the patterns' GBK units, then links each state to its longest proper suffix
 * that is also a state, so step can follow a text unit by unit without backtracking. Edges out of
 * the start state live in a direct array indexed by unit, and all others live in one
 * open-addressed hash table sized before any insertion. first_child, next_sibling and edge_unit
 * exist only during construction, to walk the trie breadth first.
 */
#include "editor/unit_automaton.hpp"

#include <bit>
#include <limits>

namespace lv {

UnitAutomaton::UnitAutomaton(const std::vector<std::vector<Unit>>& patterns)
    : states_(1), from_start_(size_t{std::numeric_limits<Unit>::max()} + 1, kStart) {
  size_t units = 0;
  for (const auto& p : patterns) units += p.size();
  // At most one edge per pattern unit; keep the table at most half full.
  const size_t capacity = std::bit_ceil(2 * units + 2);
  shift_ = 64 - std::countr_zero(capacity);
  edges_.assign(capacity, Edge{});

  std::vector<std::int32_t> first_child{-1};
  std::vector<std::int32_t> next_sibling{-1};
  std::vector<Unit> edge_unit{0};
  for (size_t k = 0; k < patterns.size(); ++k) {
    if (patterns[k].empty()) continue;
    std::int32_t state = kStart;
    for (const Unit u : patterns[k]) {
      // For the start state a missing edge reads as kStart, and it is turned into -1 here to match
      // what child returns.
      std::int32_t next = state == kStart ? (from_start_[u] != kStart ? from_start_[u] : -1) : child(state, u);
      if (next < 0) {
        next = add_child(state, u);
        first_child.push_back(-1);
        next_sibling.push_back(first_child[state]);
        first_child[state] = next;
        edge_unit.push_back(u);
      }
      state = next;
    }
    // A repeated pattern keeps its first number; callers map equal patterns to one number anyway.
    if (states_[state].pattern < 0) states_[state].pattern = static_cast<std::int32_t>(k);
  }

  // Suffix links breadth first: a state's link is found from its parent's, which is shorter.
  std::vector<std::int32_t> queue;
  queue.reserve(states_.size());
  // States at depth one keep their default fail = kStart and output_link 0, so they seed the
  // queue.
  for (std::int32_t c = first_child[kStart]; c >= 0; c = next_sibling[c]) queue.push_back(c);
  for (size_t head = 0; head < queue.size(); ++head) {
    const std::int32_t parent = queue[head];
    for (std::int32_t c = first_child[parent]; c >= 0; c = next_sibling[c]) {
      // The parent is dequeued before its children, so its fail link is already final here.
      const std::int32_t link = step(states_[parent].fail, edge_unit[c]);
      states_[c].fail = link;
      // output_link skips suffix states that end no pattern, so for_each_match visits only states
      // that report one.
      states_[c].output_link = states_[link].pattern >= 0 ? link : states_[link].output_link;
      queue.push_back(c);
    }
  }
}

std::int32_t UnitAutomaton::child(std::int32_t state, Unit u) const {
  // The mask wraps the probe because the size is a power of two. Edges are never removed and the
  // table always has free slots, so a free slot proves the edge is absent.
  for (size_t i = slot(hash(state, u));; i = (i + 1) & (edges_.size() - 1)) {
    const Edge& e = edges_[i];
    if (e.from == state && e.unit == u) return e.to;
    if (e.from < 0) return -1;
  }
}

std::int32_t UnitAutomaton::add_child(std::int32_t state, Unit u) {
  const auto next = static_cast<std::int32_t>(states_.size());
  states_.push_back(State{.depth = states_[state].depth + 1});
  // Start edges go only into from_start_ and use no hash slot.
  if (state == kStart) {
    from_start_[u] = next;
    return next;
  }
  size_t i = slot(hash(state, u));
  while (edges_[i].from >= 0) i = (i + 1) & (edges_.size() - 1);
  edges_[i] = Edge{state, u, next};
  return next;
}

}  // namespace lv

#include "editor/unit_automaton.hpp"

#include <bit>

namespace lv {

UnitAutomaton::UnitAutomaton(const std::vector<std::vector<Unit>>& patterns) {
  size_t units = 0;
  for (const auto& p : patterns) units += p.size();
  // At most one edge per pattern unit; keep the table at most half full.
  const size_t capacity = std::bit_ceil(2 * units + 2);
  shift_ = 64 - std::countr_zero(capacity);
  keys_.assign(capacity, kEmpty);
  targets_.assign(capacity, -1);

  pattern_.push_back(-1);
  std::vector<std::int32_t> first_child{-1};
  std::vector<std::int32_t> next_sibling{-1};
  std::vector<Unit> edge_unit{0};
  for (size_t k = 0; k < patterns.size(); ++k) {
    if (patterns[k].empty()) continue;
    std::int32_t state = kStart;
    for (const Unit u : patterns[k]) {
      std::int32_t next = child(state, u);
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
    if (pattern_[state] < 0) pattern_[state] = static_cast<std::int32_t>(k);
  }

  // Suffix links breadth first: a state's link is found from its parent's, which is shorter.
  fail_.assign(pattern_.size(), kStart);
  output_link_.assign(pattern_.size(), 0);
  std::vector<std::int32_t> queue;
  queue.reserve(pattern_.size());
  for (std::int32_t c = first_child[kStart]; c >= 0; c = next_sibling[c]) queue.push_back(c);
  for (size_t head = 0; head < queue.size(); ++head) {
    const std::int32_t parent = queue[head];
    for (std::int32_t c = first_child[parent]; c >= 0; c = next_sibling[c]) {
      const std::int32_t link = step(fail_[parent], edge_unit[c]);
      fail_[c] = link;
      output_link_[c] = pattern_[link] >= 0 ? link : output_link_[link];
      queue.push_back(c);
    }
  }
}

std::int32_t UnitAutomaton::child(std::int32_t state, Unit u) const {
  const std::uint64_t k = key(state, u);
  for (size_t i = slot(k);; i = (i + 1) & (keys_.size() - 1)) {
    if (keys_[i] == k) return targets_[i];
    if (keys_[i] == kEmpty) return -1;
  }
}

std::int32_t UnitAutomaton::add_child(std::int32_t state, Unit u) {
  const auto next = static_cast<std::int32_t>(pattern_.size());
  pattern_.push_back(-1);
  const std::uint64_t k = key(state, u);
  size_t i = slot(k);
  while (keys_[i] != kEmpty) i = (i + 1) & (keys_.size() - 1);
  keys_[i] = k;
  targets_[i] = next;
  return next;
}

}  // namespace lv

#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "core/text_types.hpp"
#include "editor/unit_automaton.hpp"

namespace lv {

// What the fast rewriting needs to know about a table, computed once when the table is loaded.
// Every distinct text among the words and replacements gets a number, so that "this word equals a
// replacement already used" is a comparison of numbers.
class SynonymIndex {
 public:
  using Unit = gbk_units::Unit;

  SynonymIndex(const std::vector<Text>& words, const std::vector<Text>& replacements);

  size_t text_count() const { return unit_begin_.size() - 1; }
  std::int32_t word_id(size_t pair) const { return word_id_[pair]; }
  std::int32_t replacement_id(size_t pair) const { return replacement_id_[pair]; }
  std::span<const Unit> units(std::int32_t id) const {
    return {units_.data() + unit_begin_[id], units_.data() + unit_begin_[id + 1]};
  }
  // The pairs whose word is text `id`, in table order.
  std::span<const std::int32_t> pairs_with_word(std::int32_t id) const {
    return {pairs_.data() + pair_begin_[id], pairs_.data() + pair_begin_[id + 1]};
  }
  // Finds the words; a match reports the word's text number.
  const UnitAutomaton& words() const { return words_; }

 private:
  std::vector<std::int32_t> word_id_;
  std::vector<std::int32_t> replacement_id_;
  std::vector<Unit> units_;
  std::vector<size_t> unit_begin_;
  std::vector<std::int32_t> pairs_;
  std::vector<size_t> pair_begin_;
  UnitAutomaton words_;
};

}  // namespace lv

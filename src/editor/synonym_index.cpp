/*
 * Builds, once per table, what the fast rewrite looks up. Every distinct text among words and
 * replacements gets a number, and its GBK units are stored back to back in one array. Pairs are
 * grouped by word number, and the word texts become the patterns of one automaton whose matches
 * report those numbers.
 */
#include "editor/synonym_index.hpp"

#include <string_view>
#include <unordered_map>

namespace lv {
namespace {

// Numbers every distinct text in order of first appearance.
struct TextNumbers {
  std::unordered_map<std::string_view, std::int32_t> ids;
  std::vector<std::string_view> texts;

  std::int32_t of(std::string_view text) {
    // try_emplace keeps the first number for a repeated text, so a text seen as a word and later
    // as a replacement gets a single number.
    auto [it, added] = ids.try_emplace(text, static_cast<std::int32_t>(texts.size()));
    if (added) texts.push_back(text);
    return it->second;
  }
};

}  // namespace

SynonymIndex::SynonymIndex(const std::vector<Text>& words, const std::vector<Text>& replacements) {
  TextNumbers numbers;
  for (size_t i = 0; i < words.size(); ++i) {
    word_id_.push_back(numbers.of(words[i]));
    replacement_id_.push_back(numbers.of(replacements[i]));
  }
  const size_t count = numbers.texts.size();

  unit_begin_.push_back(0);
  for (const auto text : numbers.texts) {
    gbk_units::append_units(text, units_);
    unit_begin_.push_back(units_.size());
  }

  // Pairs grouped by word, each group in table order.
  pair_begin_.assign(count + 1, 0);
  // This is a counting sort. Example: words a,b,a with replacements x,y,z number
  // a=0,x=1,b=2,y=3,z=4. Counting gives [0,2,0,1,0,0], and the prefix sums turn that into the
  // starts [0,2,2,3,3,3].
  for (const auto id : word_id_) ++pair_begin_[id + 1];
  for (size_t id = 0; id < count; ++id) pair_begin_[id + 1] += pair_begin_[id];
  pairs_.resize(word_id_.size());
  std::vector<size_t> fill(pair_begin_.begin(), pair_begin_.end() - 1);
  // Walking the pairs in index order puts each group in table order, as pairs_with_word promises.
  for (size_t i = 0; i < word_id_.size(); ++i) pairs_[fill[word_id_[i]]++] = static_cast<std::int32_t>(i);

  // Only texts that are some pair's word are searched for.
  std::vector<std::vector<Unit>> patterns(count);
  for (size_t id = 0; id < count; ++id) {
    // A text that is only a replacement keeps an empty pattern, which the automaton leaves out, so
    // a match always names a word.
    if (pairs_with_word(static_cast<std::int32_t>(id)).empty()) continue;
    const auto u = units(static_cast<std::int32_t>(id));
    patterns[id].assign(u.begin(), u.end());
  }
  words_ = UnitAutomaton(patterns);
}

}  // namespace lv

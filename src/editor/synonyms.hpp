#pragma once
#include <string_view>
#include <utility>
#include <vector>

#include "core/text_types.hpp"
#include "editor/synonym_index.hpp"

// The synonym table behind the rewritten (伪原创) form of an article, and the rewriting built on it.
namespace lv {

// Pair i puts replacement(i) in place of word(i). Immutable once built, so threads may share it.
class SynonymTable {
 public:
  SynonymTable() : SynonymTable(std::string_view{}) {}
  // Reads the stored form: lines joined by CR LF, each "word|replacement". Reading stops for good at the
  // first line that does not split into exactly two fields; the pairs before it stay.
  explicit SynonymTable(std::string_view stored_text);

  size_t size() const { return words_.size(); }
  const Text& word(size_t pair) const { return words_[pair]; }
  const Text& replacement(size_t pair) const { return replacements_[pair]; }
  const SynonymIndex& index() const { return index_; }

 private:
  explicit SynonymTable(std::pair<std::vector<Text>, std::vector<Text>> words_and_replacements);

  std::vector<Text> words_;
  std::vector<Text> replacements_;
  SynonymIndex index_;
};

// What goes in place of a word: the replacement itself, or the replacement in the highlight markup.
enum class RewriteForm { plain, highlighted };

Text highlight_markup(std::string_view replacement);

// The rewriting walk, step by step: pairs in table order; a pair whose word equals a replacement already
// put in is skipped; otherwise, if the word occurs in the current text (case-sensitive, whole GBK units),
// every occurrence left to right is replaced and the replacement counts as put in. Each pair works on
// the output of the pairs before it. Slow (one search of the whole text per pair); the yardstick for
// the fast walk.
// Each pair's turn that changed the text can be recorded: the pair, and the byte offsets of its word's
// occurrences in the text as it stood before that turn.
struct RewriteStep {
  size_t pair = 0;
  std::vector<size_t> offsets;
};
Text reference_rewrite(const SynonymTable& table, std::string_view text, RewriteForm form,
                       std::vector<RewriteStep>* steps = nullptr);
inline Text reference_substitute(const SynonymTable& table, std::string_view text) {
  return reference_rewrite(table, text, RewriteForm::plain);
}
inline Text reference_highlight(const SynonymTable& table, std::string_view text) {
  return reference_rewrite(table, text, RewriteForm::highlighted);
}

// The same walk with the same result, visiting only the pairs whose word can occur at their turn.
Text substitute_synonyms(const SynonymTable& table, std::string_view text);
Text highlight_synonyms(const SynonymTable& table, std::string_view text);

// The process-wide table: filled once at start-up, before the workers exist, and only read afterwards.
void load_synonym_table();                             // from the table built into the program
void load_synonym_table(std::string_view stored_text);  // from a given stored form
const SynonymTable& synonym_table();

// Title and text of an article as the publisher posts them.
Text substitute_synonyms(std::string_view text);
// The article window's rewritten view: every inserted replacement highlighted.
Text highlight_synonyms(std::string_view text);

}  // namespace lv

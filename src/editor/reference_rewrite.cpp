#include <string_view>
#include <unordered_set>

#include "core/text.hpp"
#include "editor/synonyms.hpp"

namespace lv {

Text reference_rewrite(const SynonymTable& table, std::string_view text, RewriteForm form,
                       std::vector<RewriteStep>* steps) {
  Text current(text);
  // A set rather than a list: same answer, and it keeps the yardstick from being slow for a reason the
  // fast walk does not share.
  std::unordered_set<std::string_view> used;
  for (size_t i = 0; i < table.size(); ++i) {
    const Text& word = table.word(i);
    const Text& replacement = table.replacement(i);
    if (used.contains(word) || !contains(current, word)) continue;
    if (steps) {
      // The occurrences replace_all is about to replace: left to right, without overlap.
      RewriteStep& step = steps->emplace_back(RewriteStep{i, {}});
      for (size_t at = find_text(current, word); at != npos; at = find_text(current, word, at + word.size()))
        step.offsets.push_back(at);
    }
    current = replace_all(current, word,
                          form == RewriteForm::plain ? replacement : highlight_markup(replacement));
    used.insert(replacement);
  }
  return current;
}

}  // namespace lv

/*
 * Reads the stored "word|replacement" lines into two parallel lists and builds the index over them
 * once per table. It routes every rewrite through fast_rewrite, either for a given table or for
 * the single process-wide table that load_synonym_table replaces.
 */
#include "editor/synonyms.hpp"

#include "core/text.hpp"
#include "editor/embedded_synonyms.hpp"
#include "editor/fast_rewrite.hpp"

namespace lv {
namespace {

SynonymTable& process_table() {
  // This is a function-local static, so it is constructed on first use. It holds a
  // default-constructed table until a load assigns a new one.
  static SynonymTable table;
  return table;
}

// The pairs of the stored form, up to the first line that is not exactly two fields.
std::pair<std::vector<Text>, std::vector<Text>> read_pairs(std::string_view stored_text) {
  std::pair<std::vector<Text>, std::vector<Text>> pairs;
  for (const Text& line : split(stored_text, "\r\n")) {
    auto fields = split(line, "|");
    // This is break rather than continue, so a line such as "a|b|c" ends the table even when valid
    // lines follow it.
    if (fields.size() != 2) break;
    pairs.first.push_back(std::move(fields[0]));
    pairs.second.push_back(std::move(fields[1]));
  }
  return pairs;
}

}  // namespace

SynonymTable::SynonymTable(std::string_view stored_text) : SynonymTable(read_pairs(stored_text)) {}

SynonymTable::SynonymTable(std::pair<std::vector<Text>, std::vector<Text>> words_and_replacements)
    : words_(std::move(words_and_replacements.first)),
      replacements_(std::move(words_and_replacements.second)),
      index_(words_, replacements_) {}

Text highlight_markup(std::string_view replacement) {
  Text out = "<a style=\"font-size:30px;color:orange\">";
  out.append(replacement);
  out.append("</a>");
  return out;
}

Text substitute_synonyms(const SynonymTable& table, std::string_view text) {
  return fast_rewrite(table, text, RewriteForm::plain);
}

Text highlight_synonyms(const SynonymTable& table, std::string_view text) {
  return fast_rewrite(table, text, RewriteForm::highlighted);
}

// The assignment swaps in the whole table at once. The header requires this to happen before any
// worker thread reads synonym_table().
void load_synonym_table() { process_table() = SynonymTable(embedded_synonym_text()); }

void load_synonym_table(std::string_view stored_text) { process_table() = SynonymTable(stored_text); }

const SynonymTable& synonym_table() { return process_table(); }

Text substitute_synonyms(std::string_view text) { return substitute_synonyms(process_table(), text); }

Text highlight_synonyms(std::string_view text) { return highlight_synonyms(process_table(), text); }

}  // namespace lv

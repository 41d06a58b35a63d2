// The fast walk against the reference walk on many generated tables and articles, byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/gbk.hpp"
#include "editor/embedded_synonyms.hpp"
#include "editor/synonyms.hpp"

namespace lv {
namespace {

using Rng = std::mt19937;

size_t pick(Rng& rng, size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }

template <typename T>
const T& pick(Rng& rng, const std::vector<T>& v) { return v[pick(rng, v.size())]; }

void expect_same(const SynonymTable& table, const Text& text, const std::string& what) {
  ASSERT_EQ(substitute_synonyms(table, text), reference_substitute(table, text)) << what;
  ASSERT_EQ(highlight_synonyms(table, text), reference_highlight(table, text)) << what;
}

std::string show(const Text& bytes) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Few units, so that words overlap, hide in each other's replacements, form at junctions and get eaten
// by earlier pairs. Some of them are letters of the highlight markup; "\x81" "a" is one character whose
// trail byte is a letter; a lone "\x81" joins whatever follows, in the stored table too.
const std::vector<Text>& small_alphabet() {
  static const std::vector<Text> units = {"a", "b", "o", "r", G("甲"), G("乙"), G("丙"), "\x81" "a", "\xB0\xA1",
                                          "a", "b", G("甲"), "\x81"};
  return units;
}

Text random_units(Rng& rng, size_t min, size_t max) {
  Text out;
  for (size_t n = min + pick(rng, max - min + 1); n > 0; --n) out += pick(rng, small_alphabet());
  return out;
}

// Words of one to three units; replacements of none to three, often built from other words so that
// later words appear inside them; words repeat and equal earlier replacements now and then.
Text random_small_table(Rng& rng) {
  std::vector<Text> words;
  std::vector<Text> replacements;
  const size_t pairs = 1 + pick(rng, 8);
  for (size_t i = 0; i < pairs; ++i) {
    Text word = random_units(rng, 1, 3);
    if (i > 0 && pick(rng, 6) == 0) word = pick(rng, words);
    if (i > 0 && pick(rng, 6) == 0) word = pick(rng, replacements);
    if (word.empty()) word.push_back('a');
    Text replacement;
    switch (pick(rng, 4)) {
      case 0: replacement = random_units(rng, 0, 3); break;
      case 1: replacement = random_units(rng, 0, 1) + (words.empty() ? "b" : pick(rng, words)); break;
      default: replacement = random_units(rng, 1, 2); break;
    }
    words.push_back(word);
    replacements.push_back(replacement);
  }
  Text stored;
  for (size_t i = 0; i < pairs; ++i) {
    if (i) stored += "\r\n";
    // "w||" keeps an empty replacement as the second field.
    stored += words[i] + "|" + replacements[i] + (replacements[i].empty() ? "|" : "");
  }
  return stored;
}

// Units of the table plus bytes that break the two-byte walk: a lead byte before a letter, a lone lead
// byte, a zero byte.
Text random_small_text(Rng& rng, const SynonymTable& table) {
  Text out;
  for (size_t n = pick(rng, 24); n > 0; --n) {
    switch (pick(rng, 10)) {
      case 0: out += "\x81"; break;
      case 1: out += std::string(1, '\0'); break;
      case 2: out += "\xFF"; break;
      case 3:
      case 4: out += table.size() ? table.word(pick(rng, table.size())) : Text("a"); break;
      case 5: out += table.size() ? table.replacement(pick(rng, table.size())) : Text("b"); break;
      default: out += pick(rng, small_alphabet()); break;
    }
  }
  return out;
}

TEST(SynonymDifferential, SmallTablesWithTangledWords) {
  Rng rng(20240601);
  for (int round = 0; round < 4000; ++round) {
    const Text stored = random_small_table(rng);
    const SynonymTable table(stored);
    for (int k = 0; k < 5; ++k) {
      const Text text = random_small_text(rng, table);
      expect_same(table, text, "table " + show(stored) + "\ntext " + show(text));
      if (HasFatalFailure()) return;
    }
  }
}

// Articles that look like real ones, against the table built into the program: words and replacements
// of the table, halves of words, everyday characters, GBK punctuation, ASCII, and odd bytes.
Text random_article(Rng& rng, const SynonymTable& table, size_t units) {
  static const std::vector<Text> filler = [] {
    std::vector<Text> v;
    const Text common = G("的了是在我有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学对可她里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三已老从动两长");
    for (size_t i = 0; i + 1 < common.size(); i += 2) v.push_back(common.substr(i, 2));
    return v;
  }();
  static const std::vector<Text> punctuation = {G("，"), G("。"), G("！"), G("“"), G("”"), G("、"), G("："),
                                                " ", "\r\n", "2024", "Toutiao", "*----*"};
  Text out;
  size_t count = 0;
  while (count < units) {
    const size_t pair = pick(rng, table.size());
    switch (pick(rng, 12)) {
      case 0: case 1: case 2: out += table.word(pair); break;
      case 3: out += table.replacement(pair); break;
      case 4: out += table.word(pair).substr(0, 2); break;
      case 5: out += pick(rng, punctuation); break;
      case 6: out += pick(rng, std::vector<Text>{"\x81", "\xFE", "\x80", std::string(1, '\0')}); break;
      default: out += pick(rng, filler); break;
    }
    count += 2;
  }
  return out;
}

TEST(SynonymDifferential, ArticlesWithTheBuiltInTable) {
  const SynonymTable table(embedded_synonym_text());
  ASSERT_GT(table.size(), 1000u);
  Rng rng(7);
  for (int round = 0; round < 24; ++round) {
    const Text article = random_article(rng, table, 200 + pick(rng, 1200));
    expect_same(table, article, "article " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace lv

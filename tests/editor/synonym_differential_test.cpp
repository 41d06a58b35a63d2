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

// A text as its pieces, one per unit of the alphabet, so that tables can be built from parts of others.
using Pieces = std::vector<Text>;

Pieces random_pieces(Rng& rng, size_t min, size_t max) {
  Pieces out;
  for (size_t n = min + pick(rng, max - min + 1); n > 0; --n) out.push_back(pick(rng, small_alphabet()));
  return out;
}

Text joined(const Pieces& pieces) {
  Text out;
  for (const Text& p : pieces) out += p;
  return out;
}

// Later words are often made to appear only through earlier pairs: inside an earlier replacement, across
// its end or its start, equal to it (the used-replacement rule), or equal to an earlier word.
Text random_small_table(Rng& rng) {
  std::vector<Pieces> words;
  std::vector<Pieces> replacements;
  const size_t pairs = 1 + pick(rng, 8);
  for (size_t i = 0; i < pairs; ++i) {
    Pieces word;
    const Pieces& earlier = i > 0 ? pick(rng, replacements) : Pieces{};
    switch (i > 0 ? pick(rng, 8) : 0) {
      case 1: word = pick(rng, words); break;
      case 2: word = earlier; break;
      case 3:
        if (!earlier.empty()) {
          const size_t from = pick(rng, earlier.size());
          word.assign(earlier.begin() + from, earlier.begin() + from + 1 + pick(rng, earlier.size() - from));
        }
        break;
      case 4:
        if (!earlier.empty()) word.push_back(earlier.back());
        word.push_back(pick(rng, small_alphabet()));
        break;
      case 5:
        word.push_back(pick(rng, small_alphabet()));
        if (!earlier.empty()) word.push_back(earlier.front());
        break;
      default: word = random_pieces(rng, 1, 3); break;
    }
    if (word.empty()) word = random_pieces(rng, 1, 1);
    words.push_back(word);
    replacements.push_back(random_pieces(rng, 0, 3));
  }
  Text stored;
  for (size_t i = 0; i < pairs; ++i) {
    if (i) stored += "\r\n";
    const Text replacement = joined(replacements[i]);
    // "w||" keeps an empty replacement as the second field.
    stored += joined(words[i]) + "|" + replacement + (replacement.empty() ? "|" : "");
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
Text random_article(Rng& rng, const SynonymTable& table, size_t pieces) {
  static const std::vector<Text> filler = [] {
    std::vector<Text> v;
    const Text common = G("的了是在我有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学对可她里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三已老从动两长");
    for (size_t i = 0; i + 1 < common.size(); i += 2) v.push_back(common.substr(i, 2));
    return v;
  }();
  static const std::vector<Text> punctuation = {G("，"), G("。"), G("！"), G("“"), G("”"), G("、"), G("："),
                                                " ", "\r\n", "2024", "Toutiao", "*----*"};
  Text out;
  for (size_t k = 0; k < pieces; ++k) {
    const size_t pair = pick(rng, table.size());
    switch (pick(rng, 12)) {
      case 0: case 1: case 2: out += table.word(pair); break;
      case 3: out += table.replacement(pair); break;
      case 4: out += table.word(pair).substr(0, 2); break;
      case 5: out += pick(rng, punctuation); break;
      case 6: out += pick(rng, std::vector<Text>{"\x81", "\xFE", "\x80", std::string(1, '\0')}); break;
      default: out += pick(rng, filler); break;
    }
  }
  return out;
}

TEST(SynonymDifferential, ArticlesWithTheBuiltInTable) {
  const SynonymTable table(embedded_synonym_text());
  ASSERT_GT(table.size(), 1000u);
  Rng rng(7);
  for (int round = 0; round < 24; ++round) {
    const Text article = random_article(rng, table, 100 + pick(rng, 600));
    expect_same(table, article, "article " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace lv

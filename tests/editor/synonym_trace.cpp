// Rewrites each line of standard input (UTF-8, one paragraph a line) with the synonym table and tells
// where every character of the result came from, as one JSON object a line:
//   {"text": rewritten text,
//    "origin": per character of the result: its character index in the input, or -(pair + 1) when the
//              replacement of that pair (0-based table line) put it in,
//    "preview_faithful": whether the highlighted view marks exactly the replacements, and nothing else,
//    "replacements": [{"pair": p, "word": w, "by": v,
//                      "origin": [the same tags for the characters the word matched]}, ...]}
// The walk is the program's own reference walk; every result is checked against the production rewrite.
//   synonym_trace [--table synonyms.txt]     (default: the table built into the program)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/gbk.hpp"
#include "core/text.hpp"
#include "editor/embedded_synonyms.hpp"
#include "editor/synonyms.hpp"

namespace {

using lv::Text;

// The stored form of a table source: its lines joined by CR LF.
Text stored_form(std::istream& in) {
  Text stored;
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (line.ends_with('\r')) line.pop_back();
    if (!first) stored += "\r\n";
    stored += lv::from_utf8(line);
    first = false;
  }
  return stored;
}

void put_json_string(std::ostream& out, std::string_view utf8) {
  out << '"';
  for (const char c : utf8) {
    if (c == '"' || c == '\\') {
      out << '\\' << c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned char>(c));
      out << hex;
    } else {
      out << c;
    }
  }
  out << '"';
}

// Tags of the characters (GBK units) starting in [from, to) of a text whose bytes carry `tags`.
std::vector<long> unit_tags(const Text& text, const std::vector<long>& tags, size_t from, size_t to) {
  std::vector<long> units;
  for (size_t i = from; i < to; i += lv::unit_width(text, i)) units.push_back(tags[i]);
  return units;
}

void put_tags(std::ostream& out, const std::vector<long>& tags) {
  out << '[';
  for (size_t i = 0; i < tags.size(); ++i) out << (i ? "," : "") << tags[i];
  out << ']';
}

bool trace(const lv::SynonymTable& table, const Text& input, std::ostream& out) {
  std::vector<lv::RewriteStep> steps;
  const Text rewritten = lv::reference_rewrite(table, input, lv::RewriteForm::plain, &steps);

  // Replay the steps on a tag per byte: an input byte carries its character's index, an inserted byte
  // carries the pair that put it in.
  std::vector<long> tags(input.size());
  long unit = 0;
  for (size_t i = 0; i < input.size(); ++unit) {
    const size_t width = lv::unit_width(input, i);
    for (size_t k = 0; k < width; ++k) tags[i + k] = unit;
    i += width;
  }
  // Which replacement put each byte in (0: the input's own byte), to rebuild the highlighted view.
  std::vector<long> instance(input.size(), 0);
  long instances = 0;
  Text current = input;
  std::ostringstream replacements;
  bool first = true;
  for (const lv::RewriteStep& step : steps) {
    const Text& word = table.word(step.pair);
    const Text& replacement = table.replacement(step.pair);
    Text next;
    std::vector<long> next_tags;
    std::vector<long> next_instance;
    size_t pos = 0;
    for (const size_t at : step.offsets) {
      replacements << (first ? "" : ",") << "{\"pair\":" << step.pair << ",\"word\":";
      put_json_string(replacements, lv::to_utf8(word));
      replacements << ",\"by\":";
      put_json_string(replacements, lv::to_utf8(replacement));
      replacements << ",\"origin\":";
      put_tags(replacements, unit_tags(current, tags, at, at + word.size()));
      replacements << '}';
      first = false;
      next.append(current, pos, at - pos);
      next_tags.insert(next_tags.end(), tags.begin() + pos, tags.begin() + at);
      next_instance.insert(next_instance.end(), instance.begin() + pos, instance.begin() + at);
      next.append(replacement);
      next_tags.insert(next_tags.end(), replacement.size(), -static_cast<long>(step.pair) - 1);
      next_instance.insert(next_instance.end(), replacement.size(), ++instances);
      pos = at + word.size();
    }
    next.append(current, pos);
    next_tags.insert(next_tags.end(), tags.begin() + pos, tags.end());
    next_instance.insert(next_instance.end(), instance.begin() + pos, instance.end());
    current = std::move(next);
    tags = std::move(next_tags);
    instance = std::move(next_instance);
  }
  if (current != rewritten || rewritten != lv::substitute_synonyms(table, input)) return false;

  // The preview is faithful when it is the rewritten text with each replacement that survived whole in
  // the highlight markup, and nothing else marked.
  Text expected_preview;
  for (size_t i = 0; i < current.size();) {
    size_t end = i + 1;
    while (end < current.size() && instance[end] == instance[i]) ++end;
    const std::string_view run = std::string_view(current).substr(i, end - i);
    expected_preview += instance[i] ? lv::highlight_markup(run) : Text(run);
    i = end;
  }
  const bool preview_faithful = expected_preview == lv::highlight_synonyms(table, input);

  out << "{\"text\":";
  put_json_string(out, lv::to_utf8(rewritten));
  out << ",\"origin\":";
  put_tags(out, unit_tags(current, tags, 0, current.size()));
  out << ",\"preview_faithful\":" << (preview_faithful ? "true" : "false");
  out << ",\"replacements\":[" << replacements.str() << "]}\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Text stored(lv::embedded_synonym_text());
  if (argc == 3 && std::string_view(argv[1]) == "--table") {
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
      std::cerr << "synonym_trace: cannot read " << argv[2] << "\n";
      return 1;
    }
    stored = stored_form(in);
  } else if (argc != 1) {
    std::cerr << "usage: synonym_trace [--table synonyms.txt] < paragraphs.txt\n";
    return 2;
  }
  const lv::SynonymTable table(stored);

  std::string line;
  for (long number = 1; std::getline(std::cin, line); ++number) {
    if (line.ends_with('\r')) line.pop_back();
    if (!trace(table, lv::from_utf8(line), std::cout)) {
      std::cerr << "synonym_trace: line " << number << ": the traced walk differs from the rewrite\n";
      return 1;
    }
  }
  return 0;
}

#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/text_types.hpp"

// Text primitives that walk GBK characters: a byte of 0x80 or more begins a two-byte unit, so a marker
// never matches inside a character. A lead byte at the very end of a text is a unit of its own.
namespace lv {

constexpr size_t npos = std::string_view::npos;

// Width of the unit starting at byte i (1 or 2).
inline size_t unit_width(std::string_view t, size_t i) {
  return (static_cast<unsigned char>(t[i]) >= 0x80 && i + 1 < t.size()) ? 2 : 1;
}

// First unit boundary at or after `from` whose text starts with `needle`; npos when none or when the
// needle is empty. `from` must itself be a unit boundary. ignore_case folds ASCII letters only.
size_t find_text(std::string_view text, std::string_view needle, size_t from = 0, bool ignore_case = false);

inline bool contains(std::string_view text, std::string_view needle, bool ignore_case = false) {
  return find_text(text, needle, 0, ignore_case) != npos;
}

// Every occurrence, left to right without overlap. An empty `from` changes nothing.
Text replace_all(std::string_view text, std::string_view from, std::string_view to, bool ignore_case = false);
inline Text remove_all(std::string_view text, std::string_view what, bool ignore_case = false) {
  return replace_all(text, what, {}, ignore_case);
}

// Pieces between separators; an empty piece between separators or before a leading one is kept, an empty
// piece after the last separator is dropped, and an empty text gives no pieces.
std::vector<Text> split(std::string_view text, std::string_view separator);

// Removes the ASCII space and the ideographic space (A1 A1) at both ends.
Text trim(std::string_view text);

// Text before the first `marker` (case-sensitive); empty when the marker is missing.
Text text_before(std::string_view text, std::string_view marker);

// Text between the first `start` and the first `end` after it (case-sensitive); empty when either is
// missing.
Text text_between(std::string_view text, std::string_view start, std::string_view end);

// The text's leading decimal integer; full-width digits count. 0 when the text is empty or does not begin
// with a digit. Saturates instead of overflowing.
std::int64_t leading_integer(std::string_view text);

// ASCII letters of single-byte units lowered; two-byte units untouched.
Text to_lower_ascii(std::string_view text);

// Length-bounded copy that never ends inside a two-byte unit.
Text cut_to_bytes(std::string_view text, size_t max_bytes);

}  // namespace lv

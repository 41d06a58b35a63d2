/*
 * Searches, splits, trims and parses GBK text by stepping from unit boundary to unit boundary with
 * unit_width, so no match, cut or case fold ever starts on a trail byte. find_text underlies
 * replace_all, split, text_before and text_between, and ASCII folding applies to single-byte units
 * only.
 */
#include "core/text.hpp"

#include <limits>

namespace lv {
namespace {

inline unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Does `needle` match `text` at boundary i? Compares unit by unit so that ASCII folding never touches the
// trail byte of a two-byte unit.
bool matches_at(std::string_view text, std::string_view needle, size_t i, bool ignore_case) {
  // find_text only calls this with i below text.size(), so the subtraction cannot wrap.
  if (needle.size() > text.size() - i) return false;
  if (!ignore_case) return text.compare(i, needle.size(), needle) == 0;
  size_t k = 0;
  while (k < needle.size()) {
    const auto a = static_cast<unsigned char>(text[i + k]);
    const auto b = static_cast<unsigned char>(needle[k]);
    // A needle lead byte that has a byte after it must equal its text pair exactly; a lone lead
    // byte at the needle's end falls through to the single-byte compare.
    if (b >= 0x80 && k + 1 < needle.size()) {
      if (a != b || text[i + k + 1] != needle[k + 1]) return false;
      k += 2;
    } else {
      if (fold(a) != fold(b)) return false;
      ++k;
    }
  }
  return true;
}

}  // namespace

size_t find_text(std::string_view text, std::string_view needle, size_t from, bool ignore_case) {
  if (needle.empty() || from >= text.size()) return npos;
  const unsigned char first = static_cast<unsigned char>(needle[0]);
  for (size_t i = from; i < text.size(); i += unit_width(text, i)) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c == first || (ignore_case && fold(c) == fold(first))) && matches_at(text, needle, i, ignore_case))
      return i;
  }
  return npos;
}

Text replace_all(std::string_view text, std::string_view from, std::string_view to, bool ignore_case) {
  if (from.empty()) return Text(text);
  Text out;
  size_t pos = 0;
  size_t hit = find_text(text, from, 0, ignore_case);
  if (hit == npos) return Text(text);
  out.reserve(text.size());
  while (hit != npos) {
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    // Resuming after the whole match keeps hits from overlapping: replacing "aa" in "aaa" makes
    // one replacement and leaves the last "a".
    pos = hit + from.size();
    hit = find_text(text, from, pos, ignore_case);
  }
  out.append(text.substr(pos));
  return out;
}

std::vector<Text> split(std::string_view text, std::string_view separator) {
  std::vector<Text> pieces;
  if (text.empty()) return pieces;
  size_t pos = 0;
  size_t hit = find_text(text, separator, 0);
  while (hit != npos) {
    pieces.emplace_back(text.substr(pos, hit - pos));
    pos = hit + separator.size();
    hit = find_text(text, separator, pos);
  }
  // A separator at the very end leaves pos equal to the size, so "a,b," gives "a" and "b"; an
  // empty separator never matches, so the whole text is one piece.
  if (pos < text.size()) pieces.emplace_back(text.substr(pos));
  return pieces;
}

Text trim(std::string_view text) {
  size_t begin = 0;
  size_t end = 0;  // end of the last unit that is not a blank
  bool leading = true;
  for (size_t i = 0; i < text.size();) {
    const size_t w = unit_width(text, i);
    // Only the ASCII space and the two-byte A1 A1 unit count as blanks; tabs and line breaks are
    // kept.
    const bool blank = (w == 1 && text[i] == ' ') ||
                       (w == 2 && static_cast<unsigned char>(text[i]) == 0xA1 &&
                        static_cast<unsigned char>(text[i + 1]) == 0xA1);
    if (!blank) {
      if (leading) begin = i, leading = false;
      end = i + w;
    }
    i += w;
  }
  // Still leading means every unit was blank or the text was empty.
  if (leading) return Text();
  return Text(text.substr(begin, end - begin));
}

Text text_before(std::string_view text, std::string_view marker) {
  const size_t hit = find_text(text, marker);
  return hit == npos ? Text() : Text(text.substr(0, hit));
}

Text text_between(std::string_view text, std::string_view start, std::string_view end) {
  const size_t s = find_text(text, start);
  if (s == npos) return Text();
  const size_t from = s + start.size();
  const size_t e = find_text(text, end, from);
  if (e == npos) return Text();
  return Text(text.substr(from, e - from));
}

std::int64_t leading_integer(std::string_view text) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  size_t i = 0;
  while (i < text.size()) {
    int digit = -1;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= '0' && c <= '9') {
      digit = c - '0';
      i += 1;
    } else if (c == 0xA3 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0xB0 &&
               static_cast<unsigned char>(text[i + 1]) <= 0xB9) {
      digit = static_cast<unsigned char>(text[i + 1]) - 0xB0;  // full-width digit
      i += 2;
    }
    // Any other byte, a lone A3 included, ends the number: "12abc" gives 12.
    if (digit < 0) break;
    // The test comes before multiplying: once value exceeds (max - digit) / 10 the result pins at
    // INT64_MAX, and every later digit keeps it there.
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return value;
}

Text to_lower_ascii(std::string_view text) {
  Text out(text);
  // Only the first byte of each unit is folded, so a trail byte in the A to Z range stays as it
  // is.
  for (size_t i = 0; i < out.size(); i += unit_width(out, i))
    out[i] = static_cast<char>(fold(static_cast<unsigned char>(out[i])));
  return out;
}

Text cut_to_bytes(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return Text(text);
  size_t end = 0;
  for (size_t i = 0; i < max_bytes;) {
    const size_t w = unit_width(text, i);
    // A two-byte unit that straddles the limit is dropped whole: cutting "a" followed by one
    // two-byte unit to 2 bytes gives "a".
    if (i + w > max_bytes) break;
    i += w;
    end = i;
  }
  return Text(text.substr(0, end));
}

}  // namespace lv

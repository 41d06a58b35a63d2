#include "net/cookies.hpp"

#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/text.hpp"

namespace lv {
namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kItemSeparator = "; ";

// Does `text` end with `suffix` starting at a character boundary? A suffix that begins on the trail
// byte of a two-byte character is no match.
bool ends_with_text(std::string_view text, std::string_view suffix) {
  if (suffix.size() > text.size()) return false;
  const size_t start = text.size() - suffix.size();
  if (text.compare(start, suffix.size(), suffix) != 0) return false;
  size_t i = 0;
  while (i < start) i += unit_width(text, i);
  return i == start;
}

// Raises the first letter of the name and of every word after a "-". Other characters, and "-" itself,
// stay as they are, so a name is never shortened.
Text capitalize_name(std::string_view name) {
  Text out(name);
  bool word_start = true;
  for (size_t i = 0; i < out.size(); i += unit_width(out, i)) {
    const char c = out[i];
    if (word_start && c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - ('a' - 'A'));
    word_start = c == '-';
  }
  return out;
}

// Trimmed, with "; " completed when the text ends with a bare ";".
void normalize_cookie_text(Text& cookies) {
  cookies = trim(cookies);
  if (!cookies.empty() && cookies.back() == ';') cookies.push_back(' ');
}

template <typename Items>
Text join_items(const Items& items, std::string_view separator) {
  Text out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.append(separator);
    out.append(items[i]);
  }
  return out;
}

}  // namespace

Text header_name(const Text& line) {
  const size_t colon = find_text(line, ":");
  return colon == npos ? Text() : trim(std::string_view(line).substr(0, colon));
}

Text header_value(const Text& line) {
  const size_t colon = find_text(line, ":");
  return colon == npos ? Text() : trim(std::string_view(line).substr(colon + 1));
}

Text capitalize_header_names(const Text& headers) {
  std::vector<Text> lines;
  for (const Text& line : split(headers, kLineBreak)) {
    const size_t colon = find_text(line, ":");
    if (colon == npos) continue;
    lines.push_back(capitalize_name(std::string_view(line).substr(0, colon)) + line.substr(colon));
  }
  return join_items(lines, kLineBreak);
}

Text set_cookie_values(const Text& response_headers) {
  std::vector<Text> items;
  for (const Text& line : split(response_headers, kLineBreak)) {
    if (text_before(line, ": ") != "Set-Cookie") continue;
    // Only the leading name=value survives; attributes after the first ";" never enter a cookie text.
    if (contains(line, ";"))
      items.push_back(trim(text_between(line, "Set-Cookie:", ";")));
    else
      items.push_back(trim(remove_all(line, "Set-Cookie:", true)));
  }
  return join_items(items, kItemSeparator);
}

Text cookie_name(const Text& item) {
  const size_t eq = find_text(item, "=");
  return trim(eq == npos ? std::string_view(item) : std::string_view(item).substr(0, eq));
}

Text dedupe_items(const Text& text, const Text& separator) {
  const std::vector<Text> pieces = split(text, separator);
  std::unordered_set<std::string_view> seen;
  std::vector<std::string_view> kept;
  for (const Text& piece : pieces)
    if (seen.insert(piece).second) kept.push_back(piece);
  return join_items(kept, separator);
}

Text merge_cookies(Text& old_cookies, Text& new_cookies) {
  normalize_cookie_text(old_cookies);
  normalize_cookie_text(new_cookies);

  // New items first, then each old item whose name is not yet taken (the first old item of a name wins).
  std::vector<Text> merged = split(new_cookies, kItemSeparator);
  std::unordered_set<Text> names;
  for (const Text& item : merged) names.insert(cookie_name(item));
  for (Text& item : split(old_cookies, kItemSeparator))
    if (names.insert(cookie_name(item)).second) merged.push_back(std::move(item));

  std::vector<std::string_view> live;
  for (const Text& item : merged)
    if (!ends_with_text(item, "=deleted")) live.push_back(item);

  old_cookies = dedupe_items(join_items(live, kItemSeparator), Text(kItemSeparator));
  return old_cookies;
}

}  // namespace lv

#include "json/path_members.hpp"

#include "core/text.hpp"

namespace lv {
namespace {

bool is_identifier_ascii(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// End of the member that starts at `from`: identifier characters and non-ASCII units.
size_t member_end(std::string_view path, size_t from, bool& has_non_ascii) {
  size_t i = from;
  while (i < path.size()) {
    const size_t width = unit_width(path, i);
    if (width == 2 || static_cast<unsigned char>(path[i]) >= 0x80) {
      has_non_ascii = true;
    } else if (!is_identifier_ascii(path[i])) {
      break;
    }
    i += width;
  }
  return i;
}

}  // namespace

Text quote_non_ascii_members(std::string_view path) {
  Text out;
  out.reserve(path.size() + 8);
  int depth = 0;    // brackets open
  char quote = 0;   // the quote character of the literal we are in, or 0
  size_t i = 0;
  bool member_next = true;  // a member may start here (the path's start or right after a dot)
  while (i < path.size()) {
    if (member_next && depth == 0 && quote == 0) {
      member_next = false;
      bool has_non_ascii = false;
      const size_t end = member_end(path, i, has_non_ascii);
      if (has_non_ascii) {
        if (!out.empty() && out.back() == '.') out.pop_back();
        out += "['";
        out.append(path.substr(i, end - i));
        out += "']";
        i = end;
        continue;
      }
    }
    const size_t width = unit_width(path, i);
    const char c = path[i];
    if (width == 1) {
      if (quote != 0) {
        if (c == '\\' && i + 1 < path.size()) {  // the escaped unit, whatever it is
          const size_t escaped = unit_width(path, i + 1);
          out.append(path.substr(i, 1 + escaped));
          i += 1 + escaped;
          continue;
        }
        if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == '[') {
        ++depth;
      } else if (c == ']' && depth > 0) {
        --depth;
      } else if (c == '.' && depth == 0) {
        member_next = true;
      }
    }
    out.append(path.substr(i, width));
    i += width;
  }
  return out;
}

std::string_view leading_identifier(std::string_view path) {
  if (path.empty() || (path[0] >= '0' && path[0] <= '9')) return {};
  size_t end = 0;
  while (end < path.size() && is_identifier_ascii(path[end])) ++end;
  if (end == 0 || (end < path.size() && path[end] != '.' && path[end] != '[')) return {};
  // Words that begin an expression without naming a variable.
  static constexpr std::string_view kKeywords[] = {"this", "null", "true", "false", "typeof",
                                                   "new", "delete", "void", "function"};
  const std::string_view first = path.substr(0, end);
  for (const std::string_view keyword : kKeywords) {
    if (first == keyword) return {};
  }
  return first;
}

}  // namespace lv

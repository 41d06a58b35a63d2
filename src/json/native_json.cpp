/*
 * Reads a JSON reply held as core text into a flat tree and answers plain member-path reads from
 * it the way the script engine would. Reader checks the text byte by byte against PairTable and
 * fills nodes_ (the root is always node 0) and members_ (each container's members contiguous),
 * keeping raw strings as offsets into source_. read refuses limits, texts and trees the engine
 * might handle differently. find walks a path through the tree and gives Unsure whenever the
 * engine must decide, such as inherited names, members of primitives or the variable itself.
 * string_at, json_at and count_at return nullopt on Unsure, otherwise the engine's answer built
 * natively.
 */
#include "json/native_json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_set>

#include "core/gbk.hpp"
#include "json/helper_script.hpp"
#include "json/path_members.hpp"
#include "json/script_engine.hpp"

namespace lv {
namespace {

using u8 = unsigned char;

// The root is read at depth 0, so a value nested 65 deep fails the whole read, and the nullopt
// leaves that reply to the engine.
constexpr int kMaxDepth = 64;
// Documents with a smaller engine limit are left to the engine: it alone knows what fits.
constexpr std::size_t kSmallestLimit = std::size_t{8} << 20;

// What the engine holds for a reply, over-estimated: its own heap, the text (converted, at most half
// again as long) and every value with its property slot.
std::size_t engine_bytes_at_most(std::size_t text_bytes, std::size_t values) {
  // For example, 1000 bytes of text with 50 values give 1,048,576 + 4,000 + 25,600 = 1,078,176
  // bytes, which read compares against half the memory limit.
  return (std::size_t{1} << 20) + 4 * text_bytes + 512 * values;
}

// Two-byte characters of the core text: whether the converter reads the pair as one character, and
// whether that character is written back as the same pair (and needs no escape in JSON text).
class PairTable {
 public:
  // Built on first use, once per process; construction converts every two-byte pair through the
  // converter a single time.
  static const PairTable& get() {
    static const PairTable table;
    return table;
  }
  // Bit 1 of each entry: the pair converts to exactly one character other than the replacement
  // character. Entries left at zero mark invalid pairs.
  bool valid(u8 lead, u8 trail) const { return bits_[index(lead, trail)] & 1; }
  // Bit 2: the pair also converts back to the same two bytes and is not one of the three
  // characters that need special handling.
  bool plain(u8 lead, u8 trail) const { return bits_[index(lead, trail)] & 2; }

 private:
  // One entry per lead and trail byte, for example lead 0x81 with trail 0x40 lands at 0x8140.
  static std::size_t index(u8 lead, u8 trail) { return (std::size_t{lead} << 8) | trail; }
  // Trail bytes skip 0x7F, giving 63 + 127 = 190 trails for each lead.
  static bool is_trail(int t) { return (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE); }

  // 65536 entries cover every lead and trail combination; entries never set stay 0, which both
  // valid and plain read as false.
  PairTable() : bits_(65536, 0) {
    std::string pairs;
    // 126 leads by 190 trails give 23,940 pairs, each written as three bytes ending in a line
    // break.
    for (int lead = 0x81; lead <= 0xFE; ++lead)
      for (int trail = 0x40; trail <= 0xFE; ++trail)
        if (is_trail(trail)) pairs += {static_cast<char>(lead), static_cast<char>(trail), '\n'};
    // Converting everything at once and cutting at the line breaks gives each pair's conversion: the
    // converter keeps no state between characters and no character's bytes hold a line break.
    const std::string utf8 = to_utf8(pairs);
    // The round trip back to core text tells whether a pair is written back unchanged, which
    // decides bit 2.
    const Text back = from_utf8(utf8);
    std::size_t u = 0, b = 0;
    // u and b walk the forward and round-trip conversions in step with p, one line break per pair.
    for (std::size_t p = 0; p + 2 < pairs.size(); p += 3) {
      const std::size_t u_end = utf8.find('\n', u);
      const std::size_t b_end = back.find('\n', b);
      // When either conversion runs out of line breaks, the remaining pairs keep entry 0.
      if (u_end == std::string::npos || b_end == std::string::npos) break;
      const std::string_view one(utf8.data() + u, u_end - u);
      const std::string_view again(back.data() + b, b_end - b);
      u = u_end + 1;
      b = b_end + 1;
      const auto lead = static_cast<u8>(pairs[p]);
      const auto trail = static_cast<u8>(pairs[p + 1]);
      // One character of two or three bytes that is not the replacement character.
      const bool one_char = (one.size() == 2 && (static_cast<u8>(one[0]) & 0xE0) == 0xC0) ||
                            (one.size() == 3 && (static_cast<u8>(one[0]) & 0xF0) == 0xE0);
      // A pair that converts to nothing, to several characters or to the replacement character
      // stays invalid.
      if (!one_char || one == "\xEF\xBF\xBD") continue;
      std::uint8_t bits = 1;
      // U+2028 and U+2029 are escaped in JSON text; U+2400 stands for a stored backslash.
      const bool special = one == "\xE2\x80\xA8" || one == "\xE2\x80\xA9" || one == "\xE2\x90\x80";
      // Plain needs both bytes back in their place; a plain pair can be copied into JSON text and
      // compared byte for byte.
      if (!special && again.size() == 2 && static_cast<u8>(again[0]) == lead && static_cast<u8>(again[1]) == trail)
        bits |= 2;
      bits_[index(lead, trail)] = bits;
    }
  }
  std::vector<std::uint8_t> bits_;
};

// Names an object or array inherits in the engine (Object.prototype, Array.prototype and the helper
// script's additions): a path through them is the engine's to answer.
class InheritedNames {
 public:
  // Learnt once from a fresh engine running the helper script, so its additions count as inherited
  // too.
  static const InheritedNames& get() {
    static const InheritedNames names;
    return names;
  }
  // Also true when the names could not be learnt.
  bool inherited(std::string_view name) const {
    return !known_ || name.starts_with("__") || std::binary_search(names_.begin(), names_.end(), name);
  }

 private:
  InheritedNames() {
    // If the engine cannot be created or the helper script fails, known_ stays false and every
    // name counts as inherited, so lookups that consult this class fall back to the engine.
    const auto engine = ScriptEngine::create();
    if (!engine || !engine->run(Text(kJsonHelperScript))) return;
    // The names come back joined by line breaks; 'length' is added because arrays carry it as
    // their own property.
    const Text all = engine->eval_text(
        "Object.getOwnPropertyNames(Object.prototype).concat(Object.getOwnPropertyNames(Array.prototype),"
        " Object.keys(Object.prototype), Object.keys(Array.prototype), ['length']).join('\\n')");
    std::size_t from = 0;
    // Splits on line breaks; an empty result leaves names_ empty, and known_ false.
    while (from < all.size()) {
      std::size_t end = all.find('\n', from);
      if (end == std::string::npos) end = all.size();
      names_.emplace_back(all, from, end - from);
      from = end + 1;
    }
    std::sort(names_.begin(), names_.end());
    known_ = !names_.empty();
  }
  std::vector<std::string> names_;
  bool known_ = false;
};

bool is_digit(u8 c) { return c >= '0' && c <= '9'; }
bool is_ws(u8 c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// -1 marks a byte that is not a hexadecimal digit.
int hex_value(u8 c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// -1 when fewer than four bytes remain or one is not hexadecimal; for example "00e9" gives 14 * 16
// + 9 = 233.
int hex4(std::string_view s, std::size_t at) {
  if (at + 4 > s.size()) return -1;
  int v = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const int h = hex_value(static_cast<u8>(s[at + k]));
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

// A four-byte character the converter reads as one character.
bool valid_four_bytes(std::string_view four) {
  if (four == "\x84\x31\xA4\x37") return true;  // U+FFFD itself
  // Accepted only when the conversion yields a single character whose byte count matches its UTF-8
  // lead byte, for example four bytes after a lead of 0xF0 or above.
  const std::string utf8 = to_utf8(four);
  if (utf8.empty() || utf8 == "\xEF\xBF\xBD") return false;
  const auto lead = static_cast<u8>(utf8[0]);
  const std::size_t width = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return utf8.size() == width;
}

// The canonical decimal form of an array index (0 to 2^32-2).
template <typename Chars>
bool is_index_name(const Chars& name, std::uint32_t* index = nullptr) {
  // Works on byte strings and on UTF-16 units alike. "0" passes, "007" fails on its leading zero,
  // and "4294967295" fails because it is one above the largest index.
  if (name.empty() || name.size() > 10) return false;
  if (name.size() > 1 && name[0] == '0') return false;
  std::uint64_t v = 0;
  for (const auto c : name) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v > 4294967294u) return false;
  if (index) *index = static_cast<std::uint32_t>(v);
  return true;
}

// The escape of an ASCII character in the engine's JSON text; the character itself when it needs none.
void append_json_ascii(Text& out, char c) {
  // Only quotes, backslashes and control characters change; '/' is written as it is.
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  if (static_cast<u8>(c) < 0x20) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u00";
    out += kHex[(c >> 4) & 0xF];
    out += kHex[c & 0xF];
    return;
  }
  out += c;
}

// The character a one-character escape stands for (after the backslash); -1 when it is no such escape.
int simple_escape(u8 c) {
  // Accepts '/' on input although append_json_ascii never writes it escaped.
  switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return -1;
  }
}

// The content of a string whose escapes all stand for ASCII characters: two-byte characters are
// copied to `out`, every ASCII character (escaped or not) is handed to put(out, c).
template <typename Put>
void decode_ascii_escapes(std::string_view raw, Text& out, Put put) {
  for (std::size_t i = 0; i < raw.size();) {
    const auto c = static_cast<u8>(raw[i]);
    if (c >= 0x80) {
      out.append(raw, i, 2);
      i += 2;
    } else if (c != '\\') {
      put(out, static_cast<char>(c));
      ++i;
    } else if (raw[i + 1] == 'u') {
      put(out, static_cast<char>(hex4(raw, i + 2)));
      i += 6;
    } else {
      put(out, static_cast<char>(simple_escape(static_cast<u8>(raw[i + 1]))));
      i += 2;
    }
  }
}

// UTF-16 units as the engine hands them out: U+2400 given back as a backslash, surrogate pairs joined,
// a lone surrogate as U+FFFD; then as a core text.
Text core_text_of_units(const std::u16string& units) {
  // A UTF-16 unit takes at most three UTF-8 bytes, and a surrogate pair takes four for two units,
  // so three per unit always suffices.
  std::string utf8;
  utf8.reserve(units.size() * 3);
  const auto put = [&utf8](std::uint32_t cp) {
    if (cp < 0x80) {
      utf8 += static_cast<char>(cp);
    } else if (cp < 0x800) {
      utf8 += static_cast<char>(0xC0 | (cp >> 6));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (cp >> 12));
      utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (cp >> 18));
      utf8 += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    }
  };
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::uint32_t u = units[i];
    // Reverses the storage rule of the document: a stored U+2400 is read back as a backslash.
    if (u == 0x2400) {
      put('\\');
    } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // For example, units D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      put(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      // A surrogate without its partner cannot be written as UTF-8 and becomes U+FFFD.
      put(0xFFFD);
    } else {
      put(u);
    }
  }
  // The UTF-8 built above is converted once into core text.
  return from_utf8(utf8);
}

// Decodes UTF-8 from the converter into UTF-16 units. For example U+1F600 gives 0xF600 after
// subtracting 0x10000, then D800 | 0x3D = D83D and DC00 | 0x200 = DE00.
void append_units_of_utf8(std::u16string& out, std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto c = static_cast<u8>(utf8[i]);
    std::uint32_t cp = c;
    std::size_t len = 1;
    if (c >= 0xF0) cp = c & 0x07, len = 4;
    else if (c >= 0xE0) cp = c & 0x0F, len = 3;
    else if (c >= 0xC0) cp = c & 0x1F, len = 2;
    // The bound on i + k stops at the end of the input when a sequence is cut short.
    for (std::size_t k = 1; k < len && i + k < utf8.size(); ++k) cp = (cp << 6) | (static_cast<u8>(utf8[i + k]) & 0x3F);
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 | (cp >> 10));
      out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
}

// A number as the engine writes it (Number.prototype.toString), for finite values.
void append_js_number(Text& out, double v) {
  // Both +0 and -0 come out as "0", as the engine writes them.
  if (v == 0) {
    out += '0';
    return;
  }
  char buf[64];
  // Scientific format without a precision gives the shortest digits that read back as the same
  // double, for example 1234.5 becomes "1.2345e+03".
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const std::size_t e_at = sci.find('e');
  std::string digits;
  for (const char c : sci.substr(0, e_at))
    if (c != '.') digits += c;
  int exp10 = 0;
  // Skips a '+' sign before the exponent; from_chars reads a '-' sign itself.
  std::from_chars(sci.data() + e_at + (sci[e_at + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp10);
  // k is the number of significant digits and n the place of the decimal point. For 1234.5: digits
  // "12345", exp10 3, so k 5 and n 4.
  const int k = static_cast<int>(digits.size());
  const int n = exp10 + 1;
  // Whole numbers up to 21 digits: 1200 has digits "12" and n 4, giving "12" plus two zeros.
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out.append(digits, 0, static_cast<std::size_t>(n));
    out += '.';
    out.append(digits, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out += digits;
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += n - 1 < 0 ? '-' : '+';
    out += std::to_string(std::abs(n - 1));
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Reading the text

class NativeJson::Reader {
 public:
  // Reads source_ of the document it fills, so source_ must be set before read_document is called.
  Reader(NativeJson& doc) : doc_(doc), s_(doc.source_), pairs_(PairTable::get()) {}

  // An empty or whitespace-only text gives a single Null node, which holds_value reports as no
  // value. Text left after the value fails the read.
  bool read_document() {
    skip_ws();
    if (i_ == s_.size()) {
      doc_.nodes_.push_back(Node{});  // nothing at all: the document stays null
      return true;
    }
    std::uint32_t root = 0;
    if (!value(root, 0)) return false;
    skip_ws();
    return i_ == s_.size();
  }

 private:
  void skip_ws() {
    while (i_ < s_.size() && is_ws(static_cast<u8>(s_[i_]))) ++i_;
  }

  // The type is set by the caller before this check; a mismatch fails the whole read, so a wrong
  // type is never kept.
  bool literal(std::string_view word) {
    if (s_.compare(i_, word.size(), word) != 0) return false;
    i_ += word.size();
    return true;
  }

  // The node is pushed before its children, so a parent's index is below its children's and the
  // root is node 0. Anything not matched below goes to number, which rejects bytes other than '-'
  // and digits.
  bool value(std::uint32_t& out, int depth) {
    if (depth > kMaxDepth || i_ >= s_.size()) return false;
    const auto index = static_cast<std::uint32_t>(doc_.nodes_.size());
    doc_.nodes_.push_back(Node{});
    out = index;
    switch (s_[i_]) {
      case '{': return container(index, depth, true);
      case '[': return container(index, depth, false);
      case '"': {
        Str str;
        if (!string(str)) return false;
        doc_.nodes_[index].type = Type::String;
        doc_.nodes_[index].str = str;
        return true;
      }
      case 't': doc_.nodes_[index].type = Type::True; return literal("true");
      case 'f': doc_.nodes_[index].type = Type::False; return literal("false");
      case 'n': doc_.nodes_[index].type = Type::Null; return literal("null");
      default: return number(index);
    }
  }

  // An array or an object, from its opening bracket.
  bool container(std::uint32_t index, int depth, bool is_object) {
    const char closing = is_object ? '}' : ']';
    ++i_;
    const std::size_t base = scratch_.size();
    bool engine_json = false;
    skip_ws();
    // An empty container closes at once. A trailing comma as in [1,] fails, because value is then
    // asked to read the closing bracket.
    if (i_ < s_.size() && s_[i_] == closing) {
      ++i_;
    } else {
      for (;;) {
        skip_ws();
        Str key;
        if (is_object) {
          if (i_ >= s_.size() || s_[i_] != '"' || !string(key)) return false;
          skip_ws();
          if (i_ >= s_.size() || s_[i_] != ':') return false;
          ++i_;
          skip_ws();
        }
        std::uint32_t child = 0;
        if (!value(child, depth + 1)) return false;
        // A child whose JSON text the engine must write marks every enclosing container the same
        // way.
        engine_json |= doc_.nodes_[child].engine_json;
        scratch_.push_back(Member{key, child});
        skip_ws();
        if (i_ >= s_.size()) return false;
        if (s_[i_] == ',') {
          ++i_;
          continue;
        }
        if (s_[i_] != closing) return false;
        ++i_;
        break;
      }
    }
    bool index_names = false;
    // Objects drop duplicate names here and fail on names the engine treats specially.
    if (is_object && !settle_names(base, index_names)) return false;
    close(index, is_object ? Type::Object : Type::Array, base, engine_json, index_names);
    return true;
  }

  void close(std::uint32_t index, Type type, std::size_t base, bool engine_json, bool index_names) {
    Node& node = doc_.nodes_[index];
    node.type = type;
    node.engine_json = engine_json;
    node.index_names = index_names;
    // first is taken before the insert so it points at this container's own members.
    node.first = static_cast<std::uint32_t>(doc_.members_.size());
    node.count = static_cast<std::uint32_t>(scratch_.size() - base);
    doc_.members_.insert(doc_.members_.end(), scratch_.begin() + static_cast<std::ptrdiff_t>(base), scratch_.end());
    scratch_.resize(base);
  }

  // A name given twice keeps its first place and takes its last value, as the engine's objects do.
  // False for names the engine treats specially.
  bool settle_names(std::size_t base, bool& index_names) {
    const std::size_t n = scratch_.size() - base;
    bool all_plain = true;
    for (std::size_t k = base; k < scratch_.size(); ++k) all_plain &= scratch_[k].key.kind == Kind::Plain;
    std::vector<std::string> canonical;  // only when some name has escapes or rare characters
    if (!all_plain) {
      canonical.reserve(n);
      for (std::size_t k = base; k < scratch_.size(); ++k) {
        const std::u16string units = doc_.units_of(scratch_[k].key);
        canonical.emplace_back(reinterpret_cast<const char*>(units.data()), units.size() * 2);
      }
    }
    const auto name_of = [&](std::size_t k) -> std::string_view {
      if (!all_plain) return canonical[k - base];
      return std::string_view(s_).substr(scratch_[k].key.off, scratch_[k].key.len);
    };
    for (std::size_t k = base; k < scratch_.size(); ++k) {
      const Str& key = scratch_[k].key;
      if (key.kind == Kind::Plain) {
        const std::string_view name = std::string_view(s_).substr(key.off, key.len);
        // A __proto__ member fails the read, so the engine parses such replies itself.
        if (name == "__proto__") return false;
        index_names |= is_index_name(name);
      } else {
        const std::u16string units = doc_.units_of(key);
        if (units == u"__proto__") return false;
        index_names |= is_index_name(units);
      }
    }
    // Fewer than two names cannot repeat.
    if (n < 2) return true;
    bool duplicates = false;
    // Up to 16 names are compared pairwise, at most 120 comparisons; more use a hash set.
    if (n <= 16) {
      for (std::size_t a = base; a < scratch_.size() && !duplicates; ++a)
        for (std::size_t b = a + 1; b < scratch_.size() && !duplicates; ++b) duplicates = name_of(a) == name_of(b);
    } else {
      std::unordered_set<std::string_view> seen;
      for (std::size_t k = base; k < scratch_.size() && !duplicates; ++k) duplicates = !seen.insert(name_of(k)).second;
    }
    if (!duplicates) return true;
    // For {"a":1,"b":2,"a":3} the kept members are a:3 then b:2.
    std::vector<Member> kept;
    std::vector<std::string_view> kept_names;
    for (std::size_t k = base; k < scratch_.size(); ++k) {
      const std::string_view name = name_of(k);
      const auto at = std::find(kept_names.begin(), kept_names.end(), name);
      if (at == kept_names.end()) {
        kept.push_back(scratch_[k]);
        kept_names.push_back(name);
      } else {
        kept[static_cast<std::size_t>(at - kept_names.begin())].node = scratch_[k].node;
      }
    }
    scratch_.resize(base);
    scratch_.insert(scratch_.end(), kept.begin(), kept.end());
    return true;
  }

  // Records the raw content between the quotes as an offset and length into source_, with a kind:
  // Plain when the bytes are the text itself, Ascii when every escape or control byte stands for
  // an ASCII character, Other otherwise.
  bool string(Str& out) {
    ++i_;  // the opening quote
    out.off = static_cast<std::uint32_t>(i_);
    Kind kind = Kind::Plain;
    const std::size_t n = s_.size();
    while (i_ < n) {
      const auto c = static_cast<u8>(s_[i_]);
      if (c == '"') {
        out.len = static_cast<std::uint32_t>(i_ - out.off);
        out.kind = kind;
        ++i_;
        return true;
      }
      if (c == '\\') {
        if (i_ + 1 >= n) return false;
        const auto e = static_cast<u8>(s_[i_ + 1]);
        if (e == 'u') {
          const int v = hex4(s_, i_ + 2);
          if (v < 0) return false;
          // An escape above 0x7F, including surrogate halves, forces the UTF-16 path for this
          // string.
          if (v >= 0x80) kind = Kind::Other;
          else if (kind == Kind::Plain) kind = Kind::Ascii;
          i_ += 6;
        } else {
          if (simple_escape(e) < 0) return false;
          if (kind == Kind::Plain) kind = Kind::Ascii;
          i_ += 2;
        }
      } else if (c < 0x20) {
        if (kind == Kind::Plain) kind = Kind::Ascii;  // kept, escaped when written as JSON
        ++i_;
      } else if (c < 0x80) {
        ++i_;
      } else {
        // 0x80 and 0xFF never start a character here, and a lead byte at the very end has no
        // partner.
        if (c == 0x80 || c == 0xFF || i_ + 1 >= n) return false;
        const auto t = static_cast<u8>(s_[i_ + 1]);
        // A digit as second byte marks a four-byte character, which only the converter can
        // validate.
        if (t >= 0x30 && t <= 0x39) {
          if (i_ + 3 >= n || !valid_four_bytes(std::string_view(s_).substr(i_, 4))) return false;
          kind = Kind::Other;
          i_ += 4;
        } else {
          // A pair that converts but does not come back unchanged still makes the string Other, so
          // it is written through its UTF-16 units.
          if (!pairs_.valid(c, t)) return false;
          if (!pairs_.plain(c, t)) kind = Kind::Other;
          i_ += 2;
        }
      }
    }
    // Reaching the end of the text without a closing quote fails the read.
    return false;
  }

  // Numbers the engine is sure to read as the nearest double: at most 15 significant digits, a power of
  // ten that is exact in a double, and no integer beyond 2^53 (those it may read one step off). Others
  // are read too but written as JSON by the engine.
  bool number(std::uint32_t index) {
    // Follows the JSON number grammar: a leading 0 ends the integer part, so "01" leaves '1' for
    // the caller, which then fails.
    const std::size_t start = i_;
    const std::size_t n = s_.size();
    bool negative = false;
    if (s_[i_] == '-') {
      negative = true;
      ++i_;
    }
    if (i_ >= n || !is_digit(static_cast<u8>(s_[i_]))) return false;
    std::uint64_t digits = 0;
    int significant = 0;
    long exp10 = 0;
    // Leading zeros add no digit but lower the exponent inside a fraction; past 19 digits, integer
    // digits raise the exponent and fraction digits are dropped. For "0.05" the first zero gives
    // exp10 -1, then 5 gives digits 5 and exp10 -2.
    const auto take = [&](u8 c, bool fraction) {
      if (significant == 0 && c == '0') {
        if (fraction) --exp10;
        return;
      }
      if (significant < 19) {
        digits = digits * 10 + (c - '0');
        ++significant;
        if (fraction) --exp10;
      } else {
        ++significant;
        if (!fraction) ++exp10;
      }
    };
    if (s_[i_] == '0') {
      ++i_;
    } else {
      while (i_ < n && is_digit(static_cast<u8>(s_[i_]))) take(static_cast<u8>(s_[i_++]), false);
    }
    if (i_ < n && s_[i_] == '.') {
      ++i_;
      if (i_ >= n || !is_digit(static_cast<u8>(s_[i_]))) return false;
      while (i_ < n && is_digit(static_cast<u8>(s_[i_]))) take(static_cast<u8>(s_[i_++]), true);
    }
    if (i_ < n && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      bool exp_negative = false;
      if (i_ < n && (s_[i_] == '+' || s_[i_] == '-')) exp_negative = s_[i_++] == '-';
      if (i_ >= n || !is_digit(static_cast<u8>(s_[i_]))) return false;
      long e = 0;
      while (i_ < n && is_digit(static_cast<u8>(s_[i_]))) {
        // Exponent digits stop accumulating once past 100000, which keeps e from overflowing; such
        // numbers then leave the fast path.
        if (e < 100000) e = e * 10 + (s_[i_] - '0');
        ++i_;
      }
      exp10 += exp_negative ? -e : e;
    }
    Node& node = doc_.nodes_[index];
    node.type = Type::Number;
    // Trailing zeros of the digits belong to the power of ten.
    while (significant > 0 && significant <= 19 && digits % 10 == 0) {
      digits /= 10;
      --significant;
      ++exp10;
    }
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (significant == 0) {
      node.number = 0;
    } else if (significant <= 15 && exp10 >= -22 && exp10 <= 22 &&
               (exp10 <= 0 || static_cast<double>(digits) * kPowers[exp10] < 9007199254740992.0)) {
      const auto d = static_cast<double>(digits);
      node.number = exp10 >= 0 ? d * kPowers[exp10] : d / kPowers[-exp10];
    } else {
      // The value is still read by strtod, but the JSON text of this node and its containers is
      // left to the engine.
      node.engine_json = true;
      node.number = std::strtod(std::string(s_, start, i_ - start).c_str(), nullptr);
    }
    // The sign is applied last, so "-0" gives -0.0, which append_js_number writes as "0".
    if (negative) node.number = -node.number;
    return true;
  }

  NativeJson& doc_;
  const std::string& s_;
  const PairTable& pairs_;
  std::size_t i_ = 0;
  std::vector<Member> scratch_;
};

// Below the smallest limit every read is left to the engine.
bool NativeJson::answers_for(std::size_t memory_limit) { return memory_limit >= kSmallestLimit; }

std::optional<NativeJson> NativeJson::read(std::string_view gbk, std::size_t memory_limit) {
  // The text must be under an eighth of the limit: with an 8 MiB limit, under 1,048,576 bytes.
  if (!answers_for(memory_limit) || gbk.size() >= memory_limit / 8) return std::nullopt;
  NativeJson doc;
  doc.source_.assign(gbk);
  Reader reader(doc);
  if (!reader.read_document()) return std::nullopt;
  // With an 8 MiB limit, half is 4,194,304 bytes; a 600,000-byte text with 4,000 values estimates
  // 1,048,576 + 2,400,000 + 2,048,000 = 5,496,576 bytes and is refused.
  if (engine_bytes_at_most(gbk.size(), doc.nodes_.size()) > memory_limit / 2) return std::nullopt;
  return doc;
}

// The root node is built by hand as an object with no members; source_ holds "{}" only as its
// text.
NativeJson NativeJson::empty_object() {
  NativeJson doc;
  doc.source_ = "{}";
  Node root;
  root.type = Type::Object;
  doc.nodes_.push_back(root);
  return doc;
}

// False both for a null root and for a document with no nodes at all.
bool NativeJson::holds_value() const { return !nodes_.empty() && nodes_[0].type != Type::Null; }

// ---------------------------------------------------------------------------------------------------
// Paths

namespace {

// ASCII identifiers only; names with other characters pass only in quoted brackets.
bool is_identifier_start(u8 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }
bool is_identifier_part(u8 c) { return is_identifier_start(c) || is_digit(c); }

}  // namespace

namespace {

// Walks the steps of a member path written as the engine's source: ".name", "['name']", "[\"name\"]"
// and "[index]", the first one possibly without its dot. Calls on_step(member, is_index, index) for
// each; false when the path is not such a path or on_step gave up.
template <typename OnStep>
bool walk_steps(std::string_view rest, bool dotted, OnStep on_step) {
  // Only plain pairs are allowed in quoted names, so their raw bytes can be compared with stored
  // keys.
  const PairTable& pairs = PairTable::get();
  std::size_t i = 0;
  // The `|| dotted` part lets the loop run on an empty rest when a first name is expected, so that
  // case fails at the identifier check instead of passing.
  while (i < rest.size() || dotted) {
    std::string_view member;
    bool is_index = false;
    std::uint32_t index = 0;
    if (dotted || rest[i] == '.') {
      if (!dotted) ++i;
      dotted = false;
      const std::size_t start = i;
      if (i >= rest.size() || !is_identifier_start(static_cast<u8>(rest[i]))) return false;
      while (i < rest.size() && is_identifier_part(static_cast<u8>(rest[i]))) ++i;
      member = rest.substr(start, i - start);
    } else if (rest[i] == '[') {
      ++i;
      if (i >= rest.size()) return false;
      const auto open = static_cast<u8>(rest[i]);
      if (open == '\'' || open == '"') {
        const std::size_t start = ++i;
        for (;;) {
          if (i >= rest.size()) return false;
          const auto c = static_cast<u8>(rest[i]);
          if (c == open) break;
          // Escapes and control characters in a quoted name are left to the engine.
          if (c == '\\' || c < 0x20) return false;
          if (c >= 0x80) {
            if (i + 1 >= rest.size() || !pairs.plain(c, static_cast<u8>(rest[i + 1]))) return false;
            i += 2;
          } else {
            ++i;
          }
        }
        member = rest.substr(start, i - start);
        ++i;
      } else {
        // An unquoted index must be canonical: "[01]" and "[-1]" fail the whole path.
        const std::size_t start = i;
        while (i < rest.size() && is_digit(static_cast<u8>(rest[i]))) ++i;
        if (!is_index_name(rest.substr(start, i - start), &index)) return false;
        member = rest.substr(start, i - start);
        is_index = true;
      }
      if (i >= rest.size() || rest[i] != ']') return false;
      ++i;
    } else {
      return false;
    }
    // on_step returning false ends the walk with false, which find turns into Unsure.
    if (!on_step(member, is_index, index)) return false;
  }
  return true;
}

}  // namespace

// A path is accepted in three shapes: empty or starting with a bracket, the document's name
// followed by steps, or a bare first member name. A path such as "data.x" with name "da" starts
// with the name but its leading identifier differs, so it is walked as a bare member name.
bool NativeJson::is_member_path(std::string_view path, std::string_view name) {
  const Text q = quote_non_ascii_members(path);
  if (q.empty() || q.front() == '[') return walk_steps(q, false, [](auto...) { return true; });
  if (q.starts_with(name) && leading_identifier(q) == name)
    return walk_steps(std::string_view(q).substr(name.size()), false, [](auto...) { return true; });
  return walk_steps(q, true, [](auto...) { return true; });
}

// Returns Unsure when there are no nodes or when the path begins with the variable itself; the
// empty path is the root. Other paths are walked from the root, a leading bare name taken as its
// first member.
NativeJson::Lookup NativeJson::find(std::string_view path, std::string_view name) const {
  if (nodes_.empty()) return {Found::Unsure};
  const Text q = quote_non_ascii_members(path);
  bool dotted = false;  // the first step is a member name without its dot
  if (q.empty()) {
    return {Found::Value, 0};
  } else if (q.starts_with(name)) {
    // Either the document's own variable (the engine decides whether it stands) or a longer unknown
    // name such as "data", which is prefixed like any other member.
    const std::string_view first = leading_identifier(q);
    if (first.empty() || first == name) return {Found::Unsure};
    dotted = true;
  } else if (q.front() != '[') {
    dotted = true;
  }
  Lookup at{Found::Value, 0};
  const auto step = [&](std::string_view member, bool is_index, std::uint32_t index) {
    // Once a step gives Undefined, the next step is an Error, as reading a member of undefined
    // fails in the engine; Error and Unsure stay as they are.
    switch (at.found) {
      case Found::Value: break;
      case Found::Undefined: at = {Found::Error}; return true;  // a member of undefined
      default: return true;
    }
    const Node& node = nodes_[at.node];
    // Any member of null is an Error.
    if (node.type == Type::Null) {
      at = {Found::Error};
    } else if (node.type == Type::Array) {
      // On arrays a quoted name such as '3' works as an index; inherited names such as length give
      // Unsure and any other name is Undefined.
      if (is_index || is_index_name(member, &index)) at = step_index(node, index);
      else if (InheritedNames::get().inherited(member)) return false;
      else at = {Found::Undefined};
    } else if (node.type == Type::Object) {
      at = step_name(node, member);
      // A missing member whose name is inherited, such as toString, is the engine's to answer.
      if (at.found == Found::Undefined && InheritedNames::get().inherited(member)) return false;
    } else {
      return false;  // members of strings, numbers and booleans
    }
    return true;
  };
  if (!walk_steps(q, dotted, step)) return {Found::Unsure};
  return at;
}

// Indexes at or past the count are Undefined, not errors.
NativeJson::Lookup NativeJson::step_index(const Node& from, std::uint32_t index) const {
  if (index >= from.count) return {Found::Undefined};
  return {Found::Value, members_[from.first + index].node};
}

// A linear scan; after settle_names each name appears once in an object.
NativeJson::Lookup NativeJson::step_name(const Node& from, std::string_view name) const {
  for (std::uint32_t k = 0; k < from.count; ++k) {
    const Member& m = members_[from.first + k];
    if (key_equals(m.key, name)) return {Found::Value, m.node};
  }
  return {Found::Undefined};
}

// Plain keys compare raw bytes, Ascii keys their decoded text, Other keys their UTF-16 units
// against the name converted the same way.
bool NativeJson::key_equals(const Str& key, std::string_view name) const {
  switch (key.kind) {
    case Kind::Plain: return std::string_view(source_).substr(key.off, key.len) == name;
    case Kind::Ascii: return string_text(key) == name;
    case Kind::Other: {
      std::u16string units;
      append_units_of_utf8(units, to_utf8(name));
      return units_of(key) == units;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------------
// Values

std::u16string NativeJson::units_of(const Str& s) const {
  // The raw content is converted to UTF-8 first; escapes are ASCII and survive the conversion,
  // then each escape is decoded into one unit. Escaped surrogate pairs stay two units, joined
  // later by core_text_of_units.
  const std::string utf8 = to_utf8(std::string_view(source_).substr(s.off, s.len));
  std::u16string units;
  units.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::size_t slash = utf8.find('\\', i);
    const std::size_t end = slash == std::string::npos ? utf8.size() : slash;
    append_units_of_utf8(units, std::string_view(utf8).substr(i, end - i));
    if (slash == std::string::npos) break;
    const auto e = static_cast<u8>(utf8[slash + 1]);
    if (e == 'u') {
      units += static_cast<char16_t>(hex4(utf8, slash + 2));
      i = slash + 6;
    } else {
      units += static_cast<char16_t>(simple_escape(e));
      i = slash + 2;
    }
  }
  return units;
}

// Plain strings are their raw bytes; Ascii strings decode escapes in place; Other strings go
// through UTF-16 units.
Text NativeJson::string_text(const Str& s) const {
  const std::string_view raw = std::string_view(source_).substr(s.off, s.len);
  if (s.kind == Kind::Plain) return Text(raw);
  if (s.kind == Kind::Other) return core_text_of_units(units_of(s));
  Text out;
  out.reserve(raw.size());
  decode_ascii_escapes(raw, out, [](Text& o, char c) { o += c; });
  return out;
}

void NativeJson::append_quoted(Text& out, const Str& s) const {
  const std::string_view raw = std::string_view(source_).substr(s.off, s.len);
  if (s.kind == Kind::Plain) {
    out += '"';
    out += raw;
    out += '"';
    return;
  }
  if (s.kind == Kind::Ascii) {
    out += '"';
    decode_ascii_escapes(raw, out, append_json_ascii);
    out += '"';
    return;
  }
  // Other strings escape ASCII controls, U+2028 and U+2029 in UTF-16, then convert once; a U+2400
  // unit comes out as a backslash, as in every text read.
  const std::u16string units = units_of(s);
  std::u16string quoted;
  quoted.reserve(units.size() + 8);
  quoted += u'"';
  for (const char16_t u : units) {
    if (u < 0x80) {
      Text ascii;
      append_json_ascii(ascii, static_cast<char>(u));
      for (const char c : ascii) quoted += static_cast<char16_t>(c);
    } else if (u == 0x2028) {
      quoted += u"\\u2028";
    } else if (u == 0x2029) {
      quoted += u"\\u2029";
    } else {
      quoted += u;
    }
  }
  quoted += u'"';
  out += core_text_of_units(quoted);
}

// Compact JSON, with no spaces between tokens.
void NativeJson::append_json(Text& out, std::uint32_t index) const {
  const Node& node = nodes_[index];
  switch (node.type) {
    case Type::Null: out += "null"; return;
    case Type::False: out += "false"; return;
    case Type::True: out += "true"; return;
    case Type::Number: append_js_number(out, node.number); return;
    case Type::String: append_quoted(out, node.str); return;
    case Type::Array:
      out += '[';
      for (std::uint32_t k = 0; k < node.count; ++k) {
        if (k > 0) out += ',';
        append_json(out, members_[node.first + k].node);
      }
      out += ']';
      return;
    case Type::Object: {
      std::vector<std::uint32_t> order(node.count);
      for (std::uint32_t k = 0; k < node.count; ++k) order[k] = node.first + k;
      // For {"b":1,"2":2,"1":3} the output is {"1":3,"2":2,"b":1}: index names ascending, the rest
      // in their stored order.
      if (node.index_names) {
        // The engine lists the names that are array indexes first, in ascending order.
        const auto index_of = [this](std::uint32_t m) -> std::int64_t {
          std::uint32_t index = 0;
          const Str& key = members_[m].key;
          if (key.kind == Kind::Plain) {
            if (is_index_name(std::string_view(source_).substr(key.off, key.len), &index)) return index;
          } else if (is_index_name(units_of(key), &index)) {
            return index;
          }
          return -1;
        };
        std::vector<std::uint32_t> indexed, named;
        for (const std::uint32_t m : order) (index_of(m) >= 0 ? indexed : named).push_back(m);
        std::stable_sort(indexed.begin(), indexed.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return index_of(a) < index_of(b); });
        order = indexed;
        order.insert(order.end(), named.begin(), named.end());
      }
      out += '{';
      bool first = true;
      for (const std::uint32_t m : order) {
        if (!first) out += ',';
        first = false;
        append_quoted(out, members_[m].key);
        out += ':';
        append_json(out, members_[m].node);
      }
      out += '}';
      return;
    }
  }
}

// nullopt hands the read to the engine; missing members, errors and values that are not strings
// give empty text, as the engine's failed read does.
std::optional<Text> NativeJson::string_at(std::string_view path, std::string_view name) const {
  const Lookup at = find(path, name);
  if (at.found == Found::Unsure) return std::nullopt;
  if (at.found != Found::Value || nodes_[at.node].type != Type::String) return Text();
  return string_text(nodes_[at.node].str);
}

// nullopt also when the value holds a number whose text only the engine writes.
std::optional<Text> NativeJson::json_at(std::string_view path, std::string_view name) const {
  const Lookup at = find(path, name);
  if (at.found == Found::Unsure) return std::nullopt;
  if (at.found != Found::Value) return Text();
  if (nodes_[at.node].engine_json) return std::nullopt;
  Text out;
  append_json(out, at.node);
  return out;
}

// Missing members, errors and anything but an array count 0.
std::optional<int> NativeJson::count_at(std::string_view path, std::string_view name) const {
  const Lookup at = find(path, name);
  if (at.found == Found::Unsure) return std::nullopt;
  if (at.found != Found::Value || nodes_[at.node].type != Type::Array) return 0;
  return static_cast<int>(nodes_[at.node].count);
}

}  // namespace lv

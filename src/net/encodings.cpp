#include "net/encodings.hpp"

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/gbk.hpp"
#include "core/text.hpp"

namespace lv {
namespace {

using Utf16 = std::u16string;

constexpr char16_t kReplacement = 0xFFFD;
constexpr std::string_view kRightQuote = "\xA1\xAF";  // "’": stands in for "'" inside the literal
constexpr std::string_view kLineBreakMarker = "{$}";

// UTF-8 -> UTF-16 code units. The input comes from to_utf8 and is well-formed; a malformed byte would
// still become U+FFFD rather than be read past.
Utf16 utf8_to_utf16(std::string_view s) {
  Utf16 out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<std::uint8_t>(s[i]);
    const size_t len = c < 0x80 ? 1 : c < 0xC2 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF5 ? 4 : 0;
    std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool ok = len > 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k) {
      const auto cc = static_cast<std::uint8_t>(s[i + k]);
      ok = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3F);
    }
    ok = ok && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) && !(len == 3 && cp < 0x800) &&
         !(len == 4 && cp < 0x10000);
    if (!ok) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// UTF-16 code units -> core text, ending at the first zero; a lone surrogate becomes U+FFFD.
Text utf16_to_text(std::u16string_view units) {
  std::string utf8;
  utf8.reserve(units.size() * 3);
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u == 0) break;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      append_utf8(utf8, 0x10000 + ((static_cast<std::uint32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      append_utf8(utf8, kReplacement);
    } else {
      append_utf8(utf8, u);
    }
  }
  return from_utf8(utf8);
}

int hex_value(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit written as `digits` hexadecimal digits at s[at], or -1.
long hex_unit(std::u16string_view s, size_t at, size_t digits) {
  if (at + digits > s.size()) return -1;
  long value = 0;
  for (size_t k = 0; k < digits; ++k) {
    const int d = hex_value(s[at + k]);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

bool is_octal(char16_t c) { return c >= '0' && c <= '7'; }

// The body of a single-quoted string literal, decoded the way the classic JScript engine reads it: the
// usual escapes, legacy octal escapes, "\v" as a plain "v", a malformed \x or \u as the letter, a
// backslash before a line break as a line continuation. U+2028/2029 are ordinary characters to that
// engine. False where the engine rejects the statement: a raw CR or LF, or a final backslash that
// escapes the closing quote.
bool decode_script_literal(std::u16string_view in, Utf16& out) {
  out.clear();
  size_t i = 0;
  while (i < in.size()) {
    const char16_t c = in[i++];
    if (c == '\n' || c == '\r') return false;
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (i == in.size()) return false;
    const char16_t e = in[i++];
    switch (e) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case '\r':
        if (i < in.size() && in[i] == '\n') ++i;
        break;
      case '\n': break;
      case 'x':
      case 'u': {
        const size_t digits = e == 'x' ? 2 : 4;
        const long unit = hex_unit(in, i, digits);
        if (unit < 0) {
          out.push_back(e);
        } else {
          out.push_back(static_cast<char16_t>(unit));
          i += digits;
        }
        break;
      }
      default:
        if (is_octal(e)) {
          // Up to three digits, never above \377.
          unsigned value = e - '0';
          const size_t max_digits = e <= '3' ? 3 : 2;
          for (size_t n = 1; n < max_digits && i < in.size() && is_octal(in[i]); ++n)
            value = value * 8 + (in[i++] - '0');
          out.push_back(static_cast<char16_t>(value));
        } else {
          out.push_back(e);
        }
    }
  }
  return true;
}

// The script's `unescape`: "%uXXXX" and "%XX" give that code unit; any other "%" stays.
Utf16 script_unescape(std::u16string_view s) {
  Utf16 out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '%') {
      long unit = i + 1 < s.size() && s[i + 1] == 'u' ? hex_unit(s, i + 2, 4) : -1;
      if (unit >= 0) {
        out.push_back(static_cast<char16_t>(unit));
        i += 6;
        continue;
      }
      unit = hex_unit(s, i + 1, 2);
      if (unit >= 0) {
        out.push_back(static_cast<char16_t>(unit));
        i += 3;
        continue;
      }
    }
    out.push_back(s[i++]);
  }
  return out;
}

}  // namespace

Text utf8_to_ansi(const Text& utf8) { return text_of(from_utf8(text_of(utf8))); }

Text ansi_to_utf8(const Text& text) { return to_utf8(text_of(text)); }

Text url_encode(const Text& text, bool keep_safe, bool as_utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const Text plain = text_of(text);
  const std::string bytes = as_utf8 ? ansi_to_utf8(plain) : plain;
  Text out;
  out.reserve(bytes.size() * 3);
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    const bool safe =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (keep_safe && safe) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

Text js_unescape(const Text& input) {
  // Line breaks and apostrophes are masked so that the text can stand inside a single-quoted literal;
  // every "\u" goes to the percent form.
  Text text = replace_all(text_of(input), "\r\n", kLineBreakMarker);
  if (!text.empty() && text.front() == '\r') text.erase(0, 1);
  text = replace_all(text, "\\u", "%u");
  text = replace_all(text, "'", kRightQuote);

  Text result;
  Utf16 literal;
  if (decode_script_literal(utf8_to_utf16(to_utf8(text)), literal)) result = utf16_to_text(script_unescape(literal));
  // A text the script would reject (or one that decodes to nothing) is read as UTF-16 bytes instead.
  if (result.empty()) result = utf16_bytes_to_text(text);

  result = replace_all(result, kRightQuote, "'");
  return replace_all(result, kLineBreakMarker, "\r\n");
}

Text utf16_bytes_to_text(const ByteBuffer& bytes) {
  Utf16 units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  // A byte-order mark is no content; an odd last byte is no unit.
  std::u16string_view view(units);
  if (!view.empty() && view.front() == 0xFEFF) view.remove_prefix(1);
  return utf16_to_text(view);
}

Text md5_hex(const ByteBuffer& bytes, bool upper, bool short_form) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1 || length != 16) return Text();
  const char* hex = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  Text out;
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    out.push_back(hex[digest[i] & 0x0F]);
  }
  return short_form ? out.substr(8, 16) : out;
}

Text base64_encode(const ByteBuffer& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  Text out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t group = (static_cast<unsigned char>(bytes[i]) << 16) |
                                (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[(group >> shift) & 0x3F]);
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out.push_back(kAlphabet[(group >> 18) & 0x3F]);
    out.push_back(kAlphabet[(group >> 12) & 0x3F]);
    out.push_back(rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=');
    out.push_back('=');
  }
  return out;
}

}  // namespace lv

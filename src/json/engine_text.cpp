/*
 * Converts between well-formed UTF-8 and CESU-8, where a character above U+FFFF is written as two
 * three-byte surrogate sequences. Each direction first scans for the only bytes that can need work
 * (a four-byte lead, or ED). When it finds none, it returns a plain copy. Otherwise it rebuilds
 * the text byte by byte.
 */
#include "json/engine_text.hpp"

#include <cstdint>

#include "core/gbk.hpp"

namespace lv {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The UTF-16 unit of a three-byte sequence ED xx xx when it is a surrogate of the given half (high:
// D800-DBFF, low: DC00-DFFF); 0 otherwise.
std::uint32_t surrogate_at(std::string_view s, size_t i, bool high) {
  // A returned unit is never 0, so 0 can mean no surrogate here; ED A0 BD gives 0xD83D.
  if (i + 3 > s.size() || static_cast<std::uint8_t>(s[i]) != 0xED) return 0;
  const auto b1 = static_cast<std::uint8_t>(s[i + 1]);
  const auto b2 = static_cast<std::uint8_t>(s[i + 2]);
  if ((b2 & 0xC0) != 0x80) return 0;
  if (high ? (b1 < 0xA0 || b1 > 0xAF) : (b1 < 0xB0 || b1 > 0xBF)) return 0;
  return 0xD000u | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
}

void append_utf8_3(std::string& out, std::uint32_t unit) {
  out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
  out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
}

void append_utf8_4(std::string& out, std::uint32_t cp) {
  out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
  out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
}

}  // namespace

std::string utf8_to_cesu8(std::string_view utf8) {
  const auto is_lead_4 = [](char c) { return (static_cast<std::uint8_t>(c) & 0xF8) == 0xF0; };
  size_t i = 0;
  while (i < utf8.size() && !is_lead_4(utf8[i])) ++i;
  if (i == utf8.size()) return std::string(utf8);  // the usual case: nothing above U+FFFF
  std::string out(utf8.substr(0, i));
  out.reserve(utf8.size() + 16);
  while (i < utf8.size()) {
    // A four-byte lead too close to the end is copied byte by byte.
    if (is_lead_4(utf8[i]) && i + 4 <= utf8.size()) {
      std::uint32_t cp = static_cast<std::uint8_t>(utf8[i]) & 0x07;
      for (size_t k = 1; k < 4; ++k) cp = (cp << 6) | (static_cast<std::uint8_t>(utf8[i + k]) & 0x3F);
      // U+1F600 leaves 0xF600, which gives units D83D and DE00, written ED A0 BD ED B8 80.
      cp -= 0x10000;
      append_utf8_3(out, 0xD800 | (cp >> 10));
      append_utf8_3(out, 0xDC00 | (cp & 0x3FF));
      i += 4;
    } else {
      out.push_back(utf8[i++]);
    }
  }
  return out;
}

std::string cesu8_to_utf8(std::string_view cesu) {
  // Surrogates are the only ED A0..BF sequences; most texts have none.
  if (cesu.find('\xED') == std::string_view::npos) return std::string(cesu);
  std::string out;
  out.reserve(cesu.size());
  size_t i = 0;
  while (i < cesu.size()) {
    if (const std::uint32_t hi = surrogate_at(cesu, i, true)) {
      if (const std::uint32_t lo = surrogate_at(cesu, i + 3, false)) {
        // D83D followed by DE00 joins back to 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        append_utf8_4(out, 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00));
        i += 6;
      } else {
        // A high surrogate with no low one after it becomes U+FFFD, and only its own three bytes
        // are consumed.
        out.append(kReplacement);
        i += 3;
      }
    } else if (surrogate_at(cesu, i, false)) {
      out.append(kReplacement);
      i += 3;
    } else {
      out.push_back(cesu[i++]);
    }
  }
  return out;
}

// to_utf8 yields well-formed UTF-8 only.
std::string to_engine_text(std::string_view gbk) { return utf8_to_cesu8(to_utf8(gbk)); }

// Pairs are joined before the text becomes a core text.
Text from_engine_text(std::string_view cesu) { return from_utf8(cesu8_to_utf8(cesu)); }

}  // namespace lv

#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.hpp"

// A text as the sequence of its GBK units, one number per unit, so that matching whole units needs no
// boundary bookkeeping. A single byte stands for itself (0..255: ASCII, or a lead byte closing the text);
// a two-byte unit is lead * 256 + trail, which is at least 0x8000 and so never equals a single byte.
namespace lv::gbk_units {

using Unit = std::uint16_t;

inline Unit unit_at(std::string_view text, size_t i, size_t width) {
  const auto lead = static_cast<unsigned char>(text[i]);
  return width == 1 ? lead : static_cast<Unit>(lead << 8 | static_cast<unsigned char>(text[i + 1]));
}

inline void append_units(std::string_view text, std::vector<Unit>& out) {
  for (size_t i = 0; i < text.size();) {
    const size_t w = unit_width(text, i);
    out.push_back(unit_at(text, i, w));
    i += w;
  }
}

inline std::vector<Unit> to_units(std::string_view text) {
  std::vector<Unit> units;
  units.reserve(text.size());
  append_units(text, units);
  return units;
}

inline void append_bytes(Unit u, std::string& out) {
  if (u > 0xFF) out.push_back(static_cast<char>(u >> 8));
  out.push_back(static_cast<char>(u & 0xFF));
}

}  // namespace lv::gbk_units

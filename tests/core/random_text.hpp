#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/text_types.hpp"

// Deterministic hostile inputs for the fuzz-style tests: raw bytes, GBK texts cut anywhere, and texts
// built from the markers a parser looks for.
namespace lv::testing {

class RandomText {
 public:
  explicit RandomText(std::uint32_t seed) : rng_(seed) {}

  size_t below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

  // Any byte values, zero included.
  ByteBuffer bytes(size_t n) {
    ByteBuffer out(n, '\0');
    for (auto& c : out) c = static_cast<char>(below(256));
    return out;
  }

  // ASCII, two-byte GBK characters (trail bytes in 0x40..0xFE, so some equal ASCII letters or "\\"),
  // full-width digits and ideographic spaces; ends on a lone lead byte now and then.
  Text gbk(size_t units) {
    Text out;
    for (size_t i = 0; i < units; ++i) {
      switch (below(5)) {
        case 0:
        case 1: out.push_back(static_cast<char>(0x20 + below(0x5F))); break;
        case 2:
          out.push_back(static_cast<char>(0x81 + below(0x7E)));
          out.push_back(static_cast<char>(0x40 + below(0xBF)));
          break;
        case 3: out.append(below(2) ? "\xA3\xB0" : "\xA1\xA1"); break;
        default: out.append(pick({"\xB3\xC9", "\xB9\xA6", "\x81\x5C", "\x81\x61", "\xB0\x3A"})); break;
      }
    }
    if (below(4) == 0) out.push_back(static_cast<char>(0x81 + below(0x7E)));
    return out;
  }

  // A concatenation of `count` random pieces.
  Text from_pieces(size_t count, const std::vector<std::string>& pieces) {
    Text out;
    for (size_t i = 0; i < count; ++i) out.append(pieces[below(pieces.size())]);
    return out;
  }

  std::string pick(const std::vector<std::string>& pieces) { return pieces[below(pieces.size())]; }

 private:
  std::mt19937 rng_;
};

}  // namespace lv::testing

/*
 * Draws a 360 by 240 RGB PNG in memory whose colours depend only on the picture name, so one name
 * always gives one image. picture_png hashes the name into two colours, builds unfiltered
 * scanlines and deflates them with zlib's compress2. put_chunk frames the result, writing length,
 * type, data and a CRC-32 over type and data; put_u32 writes the integers big-endian.
 */
#include "picture.hpp"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>

namespace lv::sandbox {

namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 240;

void put_u32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void put_chunk(std::string& out, const char* type, const std::string& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  out += typed;
  put_u32(out, static_cast<std::uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

std::uint64_t fnv1a(std::string_view s) {
  std::uint64_t h = 1469598103934665603ull;
  for (const unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

}  // namespace

std::string picture_png(std::string_view name) {
  const auto h = fnv1a(name);
  // Start colours take 80–207 per channel from the hash's three low bytes, and end colours take
  // 40–167 from the next three.
  const int r0 = 80 + static_cast<int>(h & 0x7F), g0 = 80 + static_cast<int>((h >> 8) & 0x7F),
            b0 = 80 + static_cast<int>((h >> 16) & 0x7F);
  const int r1 = 40 + static_cast<int>((h >> 24) & 0x7F), g1 = 40 + static_cast<int>((h >> 32) & 0x7F),
            b1 = 40 + static_cast<int>((h >> 40) & 0x7F);

  // A diagonal gradient between two colours with a pale band across the middle.
  std::string raw;
  // Each row is one filter byte plus 1080 colour bytes, so 240 × 1081 = 259440 bytes.
  raw.reserve(static_cast<std::size_t>(kHeight) * (1 + kWidth * 3));
  for (int y = 0; y < kHeight; ++y) {
    raw += '\0';  // filter type: none
    for (int x = 0; x < kWidth; ++x) {
      // t runs from 0 at the top left to 254 at the bottom right: (359 + 239) × 255 / 600.
      const int t = (x + y) * 255 / (kWidth + kHeight);
      // Rows 97 to 143 are flat 235 grey.
      const bool band = y > kHeight * 2 / 5 && y < kHeight * 3 / 5;
      const auto mix = [&](int a, int b) { return band ? 235 : a + (b - a) * t / 255; };
      raw += static_cast<char>(mix(r0, r1));
      raw += static_cast<char>(mix(g0, g1));
      raw += static_cast<char>(mix(b0, b1));
    }
  }
  // compressBound sizes the buffer for the worst case; the string is then cut to what compress2
  // wrote.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 6) != Z_OK)
    throw std::runtime_error("picture compression failed");
  packed.resize(packed_size);

  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put_u32(header, kWidth);
  put_u32(header, kHeight);
  // Bit depth 8 and colour type 2, followed by compression, filter and interlace methods 0.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  put_chunk(png, "IEND", "");
  return png;
}

}  // namespace lv::sandbox

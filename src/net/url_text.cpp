#include "net/url_text.hpp"

#include <cstring>

#include "core/gbk.hpp"

namespace lv {
namespace {

bool must_encode(unsigned char c) {
  return c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}#", c) != nullptr;
}

// Start of the part after scheme and authority: the host itself (possibly an international name) is
// left to curl.
size_t after_authority(const std::string& url) {
  const size_t scheme_end = url.find("://");
  const size_t from = scheme_end == std::string::npos ? 0 : scheme_end + 3;
  const size_t end = url.find_first_of("/?#", from);
  return end == std::string::npos ? url.size() : end;
}

}  // namespace

std::string request_url(const Text& url) {
  const std::string utf8 = to_utf8(url);
  const size_t rest = after_authority(utf8);
  std::string out = utf8.substr(0, rest);
  static const char* const hex = "0123456789ABCDEF";
  for (size_t i = rest; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (must_encode(c)) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace lv

#include "headless/command_line.hpp"

#include <charconv>
#include <string_view>

namespace lv {

std::optional<ModeOptions> parse_mode_options(int argc, char** argv, std::string* error) {
  ModeOptions o;
  const auto fail = [error](const std::string& why) -> std::optional<ModeOptions> {
    if (error) *error = why;
    return std::nullopt;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--sandbox") {
      o.sandbox = true;
    } else if (arg == "--home" || arg == "--category" || arg == "--account" || arg == "--window") {
      if (i + 1 >= argc) return fail(std::string(arg) + " needs a value");
      const std::string value = argv[++i];
      if (arg == "--home") o.home = value;
      if (arg == "--category") o.category = value;
      if (arg == "--account") o.account = value;
      if (arg == "--window") {
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), o.window_minutes);
        if (ec != std::errc{} || end != value.data() + value.size() || o.window_minutes < 0)
          return fail("--window needs a whole number of minutes");
      }
    }
  }
  return o;
}

}  // namespace lv

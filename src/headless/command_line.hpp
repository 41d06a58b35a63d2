#pragma once
#include <optional>
#include <string>

// The switches of the modes that run without the desktop window or against the loopback sandbox.
namespace lv {

struct ModeOptions {
  bool headless = false;    // --headless
  bool sandbox = false;     // --sandbox
  std::string home;         // --home DIR (also the sandbox's program directory when given)
  std::string category;     // --category NAME: the author category; the first one when empty
  std::string account;      // --account NAME: the publishing account; the first one when empty
  int window_minutes = 1440;  // --window MINUTES: the reference window
};

// Reads the switches above and ignores every other argument (the window's own). nullopt with `error`
// set when a value is missing or --window is not a number.
std::optional<ModeOptions> parse_mode_options(int argc, char** argv, std::string* error = nullptr);

}  // namespace lv

#pragma once
#include <string_view>

#include "core/text_types.hpp"

namespace lv {

// Settles the program directory: `--home DIR` on the command line, else $LUMVARRA_HOME, else the
// directory of the running executable. Call once at start, before any other thread exists.
void init_program_dir(int argc, char** argv);

// Overrides it (tests, sandbox mode). A trailing "/" is dropped.
void set_program_dir(const Text& dir);

// The directory as a core text, without a trailing separator.
const Text& program_dir();

// program_dir() followed by a literal that begins with "/", e.g. program_path("/软件配置.ini").
Text program_path(std::string_view utf8_suffix);

}  // namespace lv

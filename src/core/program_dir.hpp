#pragma once
#include <string_view>

#include "core/text_types.hpp"

namespace lv {

// Settles the program directory: `--home DIR` on the command line, else $LUMVARRA_HOME, else the
// directory of the running executable; but an installed program (PREFIX/bin beside PREFIX/share/lumvarra)
// or one that may not write beside itself uses $XDG_DATA_HOME/lumvarra (~/.local/share/lumvarra),
// created owner-only and started off with a copy of the supplied author categories. Call once at start,
// before any other thread exists.
void init_program_dir(int argc, char** argv);

// Overrides it (tests, sandbox mode). A trailing "/" is dropped.
void set_program_dir(const Text& dir);

// The directory as a core text, without a trailing separator.
const Text& program_dir();

// Where the files supplied with the program are (the editor page, the author categories): PREFIX/share/
// lumvarra for an installed program, else the executable's directory.
const Text& supplied_files_dir();

// program_dir() followed by a literal that begins with "/", e.g. program_path("/软件配置.ini").
Text program_path(std::string_view utf8_suffix);

}  // namespace lv

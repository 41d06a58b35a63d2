#pragma once

// The program's modes. main() picks one from the command line; each runs to the program's exit code.
// A new mode is a function here, its switch in headless/command_line.cpp, and its own source file.
namespace lv {

int run_window(int& argc, char** argv);       // default: the main window
int run_dump_ui(int& argc, char** argv);      // --dump-ui: the widget tree as JSON on stdout
int run_screenshots(int& argc, char** argv);  // --screenshots DIR: every page as a PNG

}  // namespace lv

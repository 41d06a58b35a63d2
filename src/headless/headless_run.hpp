#pragma once
#include <optional>

#include "headless/command_line.hpp"

namespace lv {

// `lumvarra --headless [--sandbox] [--home DIR] [--category NAME] [--account NAME] [--window MINUTES]
// [--verbose]`: collects and republishes without a window, printing every row and every status change as
// a line on standard output, until SIGINT or SIGTERM (which save the accounts and stop both workers, as
// closing the window does). `argc`/`argv` settle the program directory.
int run_headless(const ModeOptions& options, int argc, char** argv);

// The modes chosen on the command line, for main() to call first: runs headless mode to its end and
// gives its exit code; for `--sandbox` alone starts the sandbox (it lives until the process ends) and
// gives nullopt, so that the window opens on the sandbox's program directory. nullopt for a plain start.
std::optional<int> run_command_line_modes(const ModeOptions& options, int argc, char** argv);

// Opens the activity log in the program directory's "/logs" (call once the directory is settled) and
// notes the start; `echo`: every line also goes to standard error.
void start_activity_log(bool echo, bool headless);

}  // namespace lv

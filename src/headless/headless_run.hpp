#pragma once
#include <optional>

namespace lv {

// `lumvarra --headless [--sandbox] [--home DIR] [--category NAME] [--account NAME] [--window MINUTES]`:
// collects and republishes without a window, printing every row as a line on standard output, until
// SIGINT or SIGTERM (which save the accounts and stop both workers, as closing the window does).
int run_headless(int argc, char** argv);

// The modes chosen on the command line, for main() to call first: runs headless mode to its end and
// gives its exit code; for `--sandbox` alone starts the sandbox (it lives until the process ends) and
// gives nullopt, so that the window opens on the sandbox's program directory. nullopt for a plain start.
std::optional<int> run_command_line_modes(int argc, char** argv);

}  // namespace lv

/*
 * Picks the program's mode from the command line and runs it; a code from answer_command_line ends
 * the run at once. Unless the run is headless or --dump-ui, a missing display stops the program
 * with exit code 1 before Qt could abort it.
 */
#include <cstdio>

#include "core/program_dir.hpp"
#include "headless/command_line.hpp"
#include "headless/headless_run.hpp"
#include "net/service_config.hpp"
#include "shell/display_check.hpp"
#include "shell/modes.hpp"

int main(int argc, char** argv) {
  const lv::CommandLine line = lv::parse_command_line(argc, argv, /*with_window=*/true, "lumvarra");
  if (const auto code = lv::answer_command_line(line)) return *code;
  const lv::ModeOptions& options = line.options;
  // --dump-ui draws offscreen; the window and the screenshots need a display.
  if (!options.headless && !options.dump_ui && !lv::display_available()) {
    std::fputs("lumvarra: no display to show the window on; run `lumvarra --headless` to work without one\n", stderr);
    return 1;
  }
  // These run only after the display check, so a run stopped for lack of a display loads nothing.
  lv::init_program_dir(argc, argv);
  lv::load_service_config();
  if (const auto code = lv::run_command_line_modes(options, argc, argv)) return *code;  // --headless, --sandbox
  if (options.dump_ui) return lv::run_dump_ui(argc, argv);
  if (!options.screenshots.empty()) return lv::run_screenshots(argc, argv);
  // The activity log is started only on the way into the window mode.
  lv::start_activity_log(options.verbose, false);
  return lv::run_window(argc, argv);
}

#include <cstring>

#include "core/program_dir.hpp"
#include "headless/headless_run.hpp"
#include "net/service_config.hpp"
#include "shell/modes.hpp"

namespace {

struct Mode {
  const char* flag;
  int (*run)(int&, char**);
};

// Flags that choose a mode other than the main window.
constexpr Mode kModes[] = {
    {"--dump-ui", lv::run_dump_ui},
    {"--screenshots", lv::run_screenshots},
};

}  // namespace

int main(int argc, char** argv) {
  lv::init_program_dir(argc, argv);
  lv::load_service_config();
  if (const auto code = lv::run_command_line_modes(argc, argv)) return *code;  // --headless, --sandbox
  for (int i = 1; i < argc; ++i)
    for (const Mode& mode : kModes)
      if (std::strcmp(argv[i], mode.flag) == 0) return mode.run(argc, argv);
  return lv::run_window(argc, argv);
}

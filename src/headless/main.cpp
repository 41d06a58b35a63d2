// lumvarra-headless: the headless mode alone, for machines built without the desktop window.
#include "headless/command_line.hpp"
#include "headless/headless_run.hpp"

int main(int argc, char** argv) {
  const lv::CommandLine line = lv::parse_command_line(argc, argv, /*with_window=*/false, "lumvarra-headless");
  if (const auto code = lv::answer_command_line(line)) return *code;
  return lv::run_headless(line.options, argc, argv);
}

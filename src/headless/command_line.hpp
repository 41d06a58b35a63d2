#pragma once
#include <optional>
#include <string>

// The program's command line, read with Qt's parser: the switches of every mode.
namespace lv {

struct ModeOptions {
  bool headless = false;      // --headless
  bool sandbox = false;       // --sandbox
  bool verbose = false;       // --verbose: the activity log echoed to standard error
  bool dump_ui = false;       // --dump-ui
  std::string screenshots;    // --screenshots DIR
  std::string home;           // --home DIR (also the sandbox's program directory when given)
  std::string category;       // --category NAME: the author category; the first one when empty
  std::string account;        // --account NAME: the publishing account; the first one when empty
  int window_minutes = 1440;  // --window MINUTES: the reference window
};

struct CommandLine {
  enum class Outcome {
    Run,      // go on with `options`
    Help,     // `text` is the help, for standard output; exit 0
    Version,  // `text` is the version line, for standard output; exit 0
    Error,    // `text` is what was wrong and the usage, for standard error; exit 2
  };
  Outcome outcome = Outcome::Run;
  ModeOptions options;
  std::string text;
};

// `with_window`: the switches of the desktop program (--dump-ui, --screenshots) are known too.
// `program` names the program in the usage and version lines.
CommandLine parse_command_line(int argc, char** argv, bool with_window, const std::string& program);

// Prints what a Help, Version or Error outcome says and gives the exit code; nullopt for Run.
std::optional<int> answer_command_line(const CommandLine& line);

// The version of the program.
const char* program_version();

}  // namespace lv

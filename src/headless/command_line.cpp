/*
 * Reads the arguments with QCommandLineParser into a CommandLine, which either carries the options
 * for a run or a Help, Version or Error outcome with the text to print. The desktop build
 * registers two switches the headless build does not, so the headless parse treats them as
 * unknown. answer_command_line then prints that text and gives the exit code. usage_of rewrites
 * the help text's first line with the given program name.
 */
#include "headless/command_line.hpp"

#include <QCommandLineParser>
#include <QStringList>
#include <cstdio>

namespace lv {
namespace {

QString text_of(const char* utf8) { return QString::fromUtf8(utf8); }

std::string usage_of(const QCommandLineParser& parser, const std::string& program) {
  // Without an application object the parser cannot name the program: put the name in.
  QString help = parser.helpText();
  // Example: "Usage: x [options]" has its colon at 5, and the search from 7 finds the space at 8.
  // The result is "Usage: " + program + " [options]...".
  const qsizetype colon = help.indexOf(QLatin1Char(':'));
  const qsizetype space = help.indexOf(QLatin1Char(' '), colon + 2);
  // Without a colon the search starts at 1. The startsWith test keeps any other text unchanged.
  if (help.startsWith(QLatin1String("Usage:")) && space > 0)
    help = QStringLiteral("Usage: ") + QString::fromStdString(program) + help.mid(space);
  return help.toStdString();
}

}  // namespace

const char* program_version() { return LUMVARRA_VERSION; }

CommandLine parse_command_line(int argc, char** argv, bool with_window, const std::string& program) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      with_window ? text_of("Collects articles of watched authors and republishes them to a creator account.")
                  : text_of("Collects and republishes without a window, one line per event on standard output."));
  // This makes "-help" and "-version" read as long options instead of bundles of single letters.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help({"h", "help"}, text_of("Shows this help and exits."));
  const QCommandLineOption version({"v", "version"}, text_of("Shows the version and exits."));
  const QCommandLineOption headless("headless", text_of("Runs without a window, until SIGINT or SIGTERM."));
  const QCommandLineOption sandbox("sandbox", text_of("Works against the loopback sandbox instead of the platforms."));
  const QCommandLineOption verbose("verbose", text_of("Also writes the activity log to standard error."));
  const QCommandLineOption home("home", text_of("Keeps the program's files in DIR."), "DIR");
  const QCommandLineOption category("category", text_of("Headless: the author category to watch (default: the first)."),
                                    "NAME");
  const QCommandLineOption account("account", text_of("Headless: the account to publish with (default: the first)."),
                                   "NAME");
  const QCommandLineOption window("window", text_of("Headless: the reference window in minutes (default: 1440)."),
                                  "MINUTES");
  const QCommandLineOption dump_ui("dump-ui", text_of("Prints the main window's controls as JSON and exits."));
  const QCommandLineOption screenshots("screenshots", text_of("Saves every page as a PNG in DIR and exits."), "DIR");
  parser.addOptions({help, version, headless, sandbox, verbose, home, category, account, window});
  if (with_window) parser.addOptions({dump_ui, screenshots});

  QStringList args;
  // argv[0] goes in too, because the parser takes the first element as the program name and never
  // reports it as positional.
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  CommandLine out;
  // fail sets the outcome and the text, appends the usage, and returns a copy of out.
  const auto fail = [&](const QString& why) {
    out.outcome = CommandLine::Outcome::Error;
    out.text = program + ": " + why.toStdString() + "\n" + usage_of(parser, program);
    return out;
  };
  if (!parser.parse(args)) return fail(parser.errorText());
  // Help is checked before version and before positional arguments, so "prog -h -v extra" still
  // prints the help.
  if (parser.isSet(help)) {
    out.outcome = CommandLine::Outcome::Help;
    out.text = usage_of(parser, program);
    return out;
  }
  if (parser.isSet(version)) {
    out.outcome = CommandLine::Outcome::Version;
    out.text = program + " " + program_version() + "\n";
    return out;
  }
  if (!parser.positionalArguments().isEmpty())
    return fail(QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

  ModeOptions& o = out.options;
  o.headless = parser.isSet(headless);
  o.sandbox = parser.isSet(sandbox);
  o.verbose = parser.isSet(verbose);
  // value gives an empty string for an option that is not set, which ModeOptions reads as "the
  // first one".
  o.home = parser.value(home).toStdString();
  o.category = parser.value(category).toStdString();
  o.account = parser.value(account).toStdString();
  if (parser.isSet(window)) {
    bool ok = false;
    // toInt fails on text such as "90m", and a negative number is refused. Zero is accepted, and
    // without --window the 1440 default stays.
    o.window_minutes = parser.value(window).toInt(&ok);
    if (!ok || o.window_minutes < 0) return fail(QStringLiteral("--window needs a whole number of minutes"));
  }
  if (with_window) {
    o.dump_ui = parser.isSet(dump_ui);
    o.screenshots = parser.value(screenshots).toStdString();
    // Each of these is a mode of its own: asked together, one would be dropped without a word.
    if (int(o.headless) + int(o.dump_ui) + int(!o.screenshots.empty()) > 1)
      return fail(QStringLiteral("--headless, --dump-ui and --screenshots do not go together"));
  }
  return out;
}

std::optional<int> answer_command_line(const CommandLine& line) {
  switch (line.outcome) {
    case CommandLine::Outcome::Run:
      return std::nullopt;
    case CommandLine::Outcome::Help:
    case CommandLine::Outcome::Version:
      std::fputs(line.text.c_str(), stdout);
      // A failed flush, for example on a closed stdout, turns the exit code to 1.
      return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandLine::Outcome::Error:
      std::fputs(line.text.c_str(), stderr);
      // The error text goes to standard error and gives exit code 2, as documented for Error.
      return 2;
  }
  // This gives the function a return on every path, even for an outcome value outside the four.
  return 2;
}

}  // namespace lv

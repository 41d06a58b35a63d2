// The programs' command lines, run as a user runs them.
#include <gtest/gtest.h>

#include <QProcess>
#include <filesystem>

#include "../ui_state/test_home.hpp"

namespace lv {
namespace {

struct Outcome {
  int code = -1;
  std::string out, err;
};

// `env_changes`: name=value to set, or name alone to remove.
Outcome run(const QString& program, const QStringList& args, const QStringList& env_changes = {}) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const QString& change : env_changes) {
    const qsizetype eq = change.indexOf('=');
    if (eq < 0) env.remove(change);
    else env.insert(change.left(eq), change.mid(eq + 1));
  }
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(LUMVARRA_BIN_DIR "/") + program, args);
  Outcome r;
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CommandLineTest : public ::testing::Test {
 protected:
  QString home() const { return QString::fromStdString(home_.dir().string()); }
  bool home_untouched() const { return std::filesystem::is_empty(home_.dir()); }
  testing::TestHome home_;
};

// Help and version print and end at once: no mode starts, nothing is written, no display is needed.
TEST_F(CommandLineTest, HelpAndVersionPrintAndExit) {
  for (const QString program : {"lumvarra", "lumvarra-headless"}) {
    for (const QString flag : {"--help", "-h"}) {
      const Outcome r = run(program, {"--home", home(), flag, "--headless", "--sandbox"}, {"DISPLAY", "QT_QPA_PLATFORM"});
      EXPECT_EQ(r.code, 0) << program.toStdString() << " " << flag.toStdString() << r.err;
      EXPECT_TRUE(has(r.out, "Usage: " + program.toStdString())) << r.out;
      for (const char* option : {"--headless", "--sandbox", "--home <DIR>", "--verbose", "--version"})
        EXPECT_TRUE(has(r.out, option)) << option;
      EXPECT_EQ(has(r.out, "--dump-ui"), program == "lumvarra");
      EXPECT_EQ(r.err, "");
    }
    const Outcome v = run(program, {"--home", home(), "--version", "--headless"}, {"DISPLAY"});
    EXPECT_EQ(v.code, 0);
    EXPECT_EQ(v.out, program.toStdString() + " 1.0\n");
  }
  EXPECT_TRUE(home_untouched());
}

// A switch the program does not know, a switch without its value or a stray argument: what was wrong
// and the usage on standard error, exit code 2, nothing started.
TEST_F(CommandLineTest, MistakesGiveTheUsageAndExitCode2) {
  const struct {
    const char* program;
    QStringList args;
    const char* why;
  } cases[] = {
      {"lumvarra", {"--frobnicate", "--headless"}, "frobnicate"},
      {"lumvarra", {"--headless", "--home"}, "home"},
      {"lumvarra", {"--headless", "--window", "soon"}, "--window"},
      {"lumvarra", {"--headless", "extra"}, "extra"},
      {"lumvarra-headless", {"--dump-ui"}, "dump-ui"},
      {"lumvarra", {"--headless", "--dump-ui"}, "do not go together"},
      {"lumvarra-headless", {"--category"}, "category"},
  };
  for (const auto& c : cases) {
    QStringList args = c.args;
    args.prepend(home());
    args.prepend("--home");
    const Outcome r = run(c.program, args, {"DISPLAY"});
    EXPECT_EQ(r.code, 2) << c.program << " " << args.join(' ').toStdString() << "\n" << r.err;
    EXPECT_TRUE(has(r.err, c.why)) << r.err;
    EXPECT_TRUE(has(r.err, std::string("Usage: ") + c.program)) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(home_untouched());
}

// Both programs keep the activity log in logs/ of the program directory; --verbose echoes it.
TEST_F(CommandLineTest, TheActivityLogIsKeptAndEchoedOnRequest) {
  for (const bool verbose : {false, true}) {
    QStringList args{"--home", home(), "--category", "none"};
    if (verbose) args << "--verbose";
    const Outcome r = run("lumvarra-headless", args);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(has(r.err, "[程序] 启动（无窗口）"), verbose) << r.err;
  }
  const auto log = home_.dir() / "logs" / "lumvarra.log";
  ASSERT_TRUE(std::filesystem::exists(log));
  EXPECT_EQ(std::filesystem::status(log).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Without a display the window does not start; one line says what to do instead.
TEST_F(CommandLineTest, NoDisplaySuggestsHeadless) {
  const QStringList no_display[] = {
      {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"},
      {"DISPLAY=:947", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"},  // a display nobody serves
      {"DISPLAY", "WAYLAND_DISPLAY=lumvarra-none", "QT_QPA_PLATFORM=wayland"},
  };
  for (const QStringList& env : no_display) {
    for (const QStringList& args : {QStringList{}, QStringList{"--sandbox"}}) {
      const Outcome r = run("lumvarra", QStringList{"--home", home()} + args, env);
      EXPECT_EQ(r.code, 1) << env.join(' ').toStdString() << "\n" << r.err;
      EXPECT_TRUE(has(r.err, "--headless")) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  }
  EXPECT_TRUE(home_untouched());
}

}  // namespace
}  // namespace lv

// `cmake --install` into a temporary prefix gives programs that start from there, keeping the user's
// files in the XDG data directory (or in --home).
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>

namespace lv {
namespace {

namespace fs = std::filesystem;

struct Finished {
  int code = -1;
  QString out, err;
};

Finished run(const QString& program, const QStringList& args, const QProcessEnvironment& env, int ms = 60000) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(program, args);
  Finished f;
  if (!p.waitForFinished(ms)) {
    p.kill();
    p.waitForFinished();
    return f;
  }
  f.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
  f.out = QString::fromUtf8(p.readAllStandardOutput());
  f.err = QString::fromUtf8(p.readAllStandardError());
  return f;
}

TEST(Install, TheInstalledProgramStartsFromItsPrefix) {
  QTemporaryDir tmp;
  const QString prefix = tmp.filePath("prefix"), xdg = tmp.filePath("xdg");
  const QString build = QString::fromUtf8(fs::path(LUMVARRA_BIN_DIR).parent_path().c_str());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  const Finished installed = run("cmake", {"--install", build, "--prefix", prefix}, env, 120000);
  ASSERT_EQ(installed.code, 0) << installed.err.toStdString();

  const fs::path p = prefix.toStdString();
  for (const char* file : {"bin/lumvarra", "bin/lumvarra-headless", "bin/lumvarra-sandbox",
                           "share/lumvarra/wangeditor/index.html", "share/lumvarra/wangeditor/wangEditor.min.js",
                           "share/icons/hicolor/scalable/apps/lumvarra.svg", "share/applications/lumvarra.desktop"})
    EXPECT_TRUE(fs::exists(p / file)) << file;
  EXPECT_FALSE(fs::is_empty(p / "share/lumvarra/data"));

  env.insert("XDG_DATA_HOME", xdg);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.remove("LUMVARRA_HOME");
  const Finished version = run(prefix + "/bin/lumvarra", {"--version"}, env);
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "lumvarra 1.0\n");

  const Finished dump = run(prefix + "/bin/lumvarra", {"--dump-ui"}, env);
  EXPECT_EQ(dump.code, 0) << dump.err.toStdString();
  EXPECT_TRUE(dump.out.contains("\"status_bar\""));

  // The program may not keep its files beside itself: they go to the user's data directory, owner-only,
  // started off with the supplied author categories.
  const fs::path home = fs::path(xdg.toStdString()) / "lumvarra";
  ASSERT_TRUE(fs::is_directory(home));
  EXPECT_EQ(fs::status(home).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(fs::is_empty(home / "data"));
  EXPECT_FALSE(fs::exists(p / "bin/user"));
  EXPECT_FALSE(fs::exists(p / "bin/logs"));

  // Headless against the sandbox, both installed: it runs until told to stop, and --home is obeyed.
  const QString chosen = tmp.filePath("chosen");
  QProcess headless;
  headless.setProcessEnvironment(env);
  headless.start(prefix + "/bin/lumvarra-headless", {"--sandbox", "--home", chosen});
  QByteArray out;
  while (!out.contains("worker\tcollector\trunning") && headless.waitForReadyRead(30000)) out += headless.readAllStandardOutput();
  EXPECT_TRUE(out.contains("worker\tcollector\trunning")) << out.toStdString() << headless.readAllStandardError().toStdString();
  headless.terminate();
  ASSERT_TRUE(headless.waitForFinished(30000));
  EXPECT_EQ(headless.exitCode(), 0);
  EXPECT_TRUE(fs::exists(fs::path(chosen.toStdString()) / "logs/lumvarra.log"));
  EXPECT_FALSE(fs::exists(home / "logs/lumvarra.log"));
}

}  // namespace
}  // namespace lv

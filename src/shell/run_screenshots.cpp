#include <QDir>
#include <QEventLoop>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "shell/application.hpp"
#include "shell/main_window.hpp"
#include "shell/modes.hpp"
#include "shell/qt_setup.hpp"
#include "shell/subsystem_wiring.hpp"

namespace lv {
namespace {

void settle(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool save(MainWindow& window, const QDir& dir, const QString& file) {
  settle(150);
  const bool ok = window.grab().save(dir.filePath(file));
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(dir.filePath(file)));
  return ok;
}

}  // namespace

// For the documentation: starts as usual (without closing), then saves every page as page-NN.png in DIR,
// and page 7 once more with its details panel open.
int run_screenshots(int& argc, char** argv) {
  const char* out = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshots") == 0 && i + 1 < argc) out = argv[i + 1];
    if (std::strncmp(argv[i], "--screenshots=", 14) == 0) out = argv[i] + 14;
  }
  if (!out) {
    std::fprintf(stderr, "usage: lumvarra --screenshots DIR\n");
    return 2;
  }
  auto qt = make_qt_application(argc, argv);
  const QDir dir(QString::fromLocal8Bit(out));
  if (!dir.exists() && !QDir().mkpath(dir.path())) return 1;

  Application app;
  wire_subsystems(app.context());
  MainWindow& window = app.window();
  window.show();
  app.on_main_window_created();
  bool ok = true;
  // Turning pages here is no user's doing: their handlers (and their messages) stay out of it.
  const QSignalBlocker quiet(window.tabs());
  for (int page = 0; page < window.tabs()->count(); ++page) {
    window.tabs()->setCurrentIndex(page);
    ok &= save(window, dir, QStringLiteral("page-%1.png").arg(page, 2, 10, QLatin1Char('0')));
  }
  window.tabs()->setCurrentIndex(7);
  app.model().set_visible("分组框7", true);
  ok &= save(window, dir, QStringLiteral("page-07-details.png"));
  return ok ? 0 : 1;
}

}  // namespace lv

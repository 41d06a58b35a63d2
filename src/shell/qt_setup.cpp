#include "shell/qt_setup.hpp"

#include <unistd.h>

#include <cstdlib>

#include "shell/skin.hpp"

namespace lv {

std::unique_ptr<QApplication> make_qt_application(int& argc, char** argv, bool offscreen) {
  if (offscreen) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The engine's renderer sandbox refuses to start as root; it cannot protect anything there anyway.
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  auto app = std::make_unique<QApplication>(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lumvarra"));
  apply_skin();
  return app;
}

}  // namespace lv

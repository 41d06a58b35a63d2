/*
 * Runs the normal windowed mode: wires the subsystems, adds a tray icon when the desktop has a
 * tray, shows the main window and enters the event loop.
 */
#include <QTimer>

#include "shell/application.hpp"
#include "shell/main_window.hpp"
#include "shell/modes.hpp"
#include "shell/qt_setup.hpp"
#include "shell/subsystem_wiring.hpp"
#include "shell/tray_icon.hpp"

namespace lv {

int run_window(int& argc, char** argv) {
  auto qt = make_qt_application(argc, argv);
  Application app;
  wire_subsystems(app.context());
  app.remember_window();
  std::unique_ptr<TrayIcon> tray;
  if (TrayIcon::available()) {
    tray = std::make_unique<TrayIcon>(app);
    tray->show();
  }
  app.window().show();
  // The start-up steps run once the window is on screen.
  QTimer::singleShot(0, &app.window(), [&app] { app.on_main_window_created(); });
  return qt->exec();
}

}  // namespace lv

#include <QJsonDocument>
#include <cstdio>

#include "shell/application.hpp"
#include "shell/modes.hpp"
#include "shell/qt_setup.hpp"
#include "shell/ui_dump.hpp"

namespace lv {

// The window as designed: no start-up step runs, nothing is shown and no display is needed.
int run_dump_ui(int& argc, char** argv) {
  auto qt = make_qt_application(argc, argv, /*offscreen=*/true);
  Application app;
  const QByteArray json = QJsonDocument(dump_main_window(app.window())).toJson(QJsonDocument::Indented);
  std::fwrite(json.constData(), 1, static_cast<size_t>(json.size()), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace lv

#pragma once
#include <QJsonObject>

namespace lv {

class MainWindow;

// The main window's widget tree as laid out: window, tab control and pages, every control (name, kind,
// page, parent, caption or text, columns with widths, enabled, visible, geometry as built and as
// designed) and the context menus. Lays every page out without showing anything on screen.
QJsonObject dump_main_window(MainWindow& window);

}  // namespace lv

#pragma once
#include <QApplication>
#include <memory>

namespace lv {

// The QApplication of a Qt mode, with what the web engine needs set before it exists, and the skin
// applied. `offscreen`: no display is needed (modes that show nothing).
std::unique_ptr<QApplication> make_qt_application(int& argc, char** argv, bool offscreen = false);

}  // namespace lv

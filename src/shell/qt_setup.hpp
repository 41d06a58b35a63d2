#pragma once
#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <memory>

namespace lv {

// The QApplication of a Qt mode, with what the web engine needs set before it exists, and the skin
// applied. `offscreen`: no display is needed (modes that show nothing).
std::unique_ptr<QApplication> make_qt_application(int& argc, char** argv, bool offscreen = false);

// The program's icon (an SVG of our own): the application's and every window's.
QIcon program_icon();

// Qt's own texts (dialog buttons and the like) in the language of `locale`, or in Simplified Chinese
// when Qt has no translation for it. Replaces a translation installed before. False when none loads.
bool install_qt_translations(const QLocale& locale);

}  // namespace lv

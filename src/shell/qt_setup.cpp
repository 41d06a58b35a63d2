/*
 * Builds the Qt application for each mode. Environment variables read by the platform plugin and
 * the web engine are set before the QApplication exists. The application then gets its name,
 * version, icon, Qt's translated texts and the skin. Only one translator from
 * install_qt_translations is installed at a time, across calls.
 */
#include "shell/qt_setup.hpp"

#include <unistd.h>

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdlib>

#include "shell/skin.hpp"

namespace lv {

QIcon program_icon() { return QIcon(QStringLiteral(":/lumvarra/lumvarra.svg")); }

bool install_qt_translations(const QLocale& locale) {
  // Function-static so a later call can remove and delete the translator an earlier call
  // installed.
  static QTranslator* installed = nullptr;
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto translator = std::make_unique<QTranslator>();
  // If neither the locale's translation nor the Simplified Chinese fallback loads, the earlier
  // translator stays installed.
  if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), dir) &&
      !translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"), QStringLiteral("_"), dir))
    return false;
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
  }
  installed = translator.release();
  installed->setParent(qApp);
  return QCoreApplication::installTranslator(installed);
}

std::unique_ptr<QApplication> make_qt_application(int& argc, char** argv, bool offscreen) {
  // The final 0 keeps a value already in the environment, so a value the user set there wins.
  if (offscreen) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The engine's renderer sandbox refuses to start as root; it cannot protect anything there anyway.
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  // Like the variables above, this must be set before the QApplication is constructed.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  auto app = std::make_unique<QApplication>(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lumvarra"));
  QApplication::setApplicationVersion(QStringLiteral(LUMVARRA_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("lumvarra"));  // lumvarra.desktop
  QApplication::setWindowIcon(program_icon());
  install_qt_translations(QLocale::system());
  apply_skin();
  return app;
}

}  // namespace lv

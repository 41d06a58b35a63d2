// GoogleTest for the Qt shell: one QApplication, offscreen, with the program's skin.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "shell/skin.hpp"

int main(int argc, char** argv) {
  // Also when the test list is read at build time, outside CTest's environment.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 0);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  lv::apply_skin();
  return RUN_ALL_TESTS();
}

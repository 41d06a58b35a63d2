#include "shell/qt_message_boxes.hpp"

#include <QMessageBox>

#include "shell/qt_text.hpp"

namespace lv {
namespace {

int show(const Text& message, QMessageBox::StandardButtons buttons) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："), to_qstring(message), buttons);
  return box.exec();
}

}  // namespace

void QtMessageBoxes::inform(const Text& message) { show(message, QMessageBox::Ok); }

bool QtMessageBoxes::ask(const Text& message) {
  return show(message, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace lv

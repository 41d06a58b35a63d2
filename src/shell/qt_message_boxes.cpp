#include "shell/qt_message_boxes.hpp"

#include <QMessageBox>

#include "shell/qt_text.hpp"

namespace lv {
namespace {

int show(const Text& message, QMessageBox::StandardButtons buttons) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："), QString(), buttons);
  // Messages quote titles, names and replies from the platforms: text, never markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(to_qstring(message));
  return box.exec();
}

}  // namespace

void QtMessageBoxes::inform(const Text& message) { show(message, QMessageBox::Ok); }

bool QtMessageBoxes::ask(const Text& message) {
  return show(message, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace lv

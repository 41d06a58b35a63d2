#include "shell/qt_message_boxes.hpp"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

#include "shell/qt_text.hpp"

namespace lv {
namespace {

int show(const Text& message, QMessageBox::StandardButtons buttons) {
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("信息："), to_qstring(message), buttons);
  return box.exec();
}

}  // namespace

void QtMessageBoxes::inform(const Text& message) {
  // A worker's message (the publisher's lost login) is shown by the GUI thread; the worker does not
  // wait for it, or a stop pressed meanwhile would wait for the worker that waits for the box.
  QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() != app->thread()) {
    QMetaObject::invokeMethod(app, [message] { show(message, QMessageBox::Ok); }, Qt::QueuedConnection);
    return;
  }
  show(message, QMessageBox::Ok);
}

bool QtMessageBoxes::ask(const Text& message) {
  return show(message, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace lv

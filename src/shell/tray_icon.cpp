/*
 * Puts the program in the system tray. The context menu has a show/hide entry, one entry per
 * worker start/stop button that raises that button's Clicked event through the application, and an
 * exit entry. The entries' enabled states, the show/hide caption and the tooltip are recomputed
 * from the window model each time the main window reports a refreshed control. Hiding the window
 * holds a QEventLoopLocker so the program keeps running with no window visible.
 */
#include "shell/tray_icon.hpp"

#include <QAbstractButton>
#include <QMenu>
#include <QSystemTrayIcon>

#include "shell/application.hpp"
#include "shell/main_window.hpp"
#include "shell/qt_setup.hpp"
#include "shell/qt_text.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

// The window's buttons the tray offers, with the model names that say whether each may be pressed.
constexpr const char* kWorkerButtons[] = {ctl::按钮_启动_监控, ctl::按钮_终止_监控, ctl::按钮_启动_发文,
                                          ctl::按钮_终止_发文};

}  // namespace

TrayIcon::TrayIcon(Application& app) : app_(app), menu_(std::make_unique<QMenu>()) {
  icon_ = new QSystemTrayIcon(program_icon(), this);
  show_hide_ = menu_->addAction(QStringLiteral("隐藏窗口"), this, &TrayIcon::toggle_window);
  menu_->addSeparator();
  for (const char* button : kWorkerButtons) {
    // The caption the button carries in the window.
    auto* widget = qobject_cast<QAbstractButton*>(app_.window().control(button));
    // Without a button of that name in the window, the control name itself becomes the caption.
    QAction* action = menu_->addAction(widget ? widget->text() : QString::fromUtf8(button));
    // The object name lets update find this action again by its button name.
    action->setObjectName(QString::fromUtf8(button));
    connect(action, &QAction::triggered, this, [this, button] { app_.trigger(button, UiEvent::Clicked); });
  }
  menu_->addSeparator();
  menu_->addAction(QStringLiteral("退出"), this, [this] {
    // As the window's own close button: the window must be up for its closing to end the program.
    if (!app_.window().isVisible()) toggle_window();
    app_.window().close();
  });
  icon_->setContextMenu(menu_.get());
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // A single or double click on the icon toggles the window; a context-menu request opens the
    // menu instead.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) toggle_window();
  });
  // The refreshed control's name is ignored: each refresh recomputes every entry and the tooltip,
  // since they depend on several controls.
  connect(&app_.window(), &MainWindow::control_refreshed, this, [this](const QString& name) { update(name.toStdString()); });
  update({});
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TrayIcon::show() { icon_->show(); }

QString TrayIcon::tooltip() const {
  const WindowModel& m = app_.model();
  // A worker counts as running while its stop button is enabled in the model.
  const bool collecting = m.enabled(ctl::按钮_终止_监控), publishing = m.enabled(ctl::按钮_终止_发文);
  QString tip = QStringLiteral("Lumvarra\n采集：%1\n发文：%2")
                    .arg(collecting ? QStringLiteral("运行中") : QStringLiteral("已停止"),
                         publishing ? QStringLiteral("运行中") : QStringLiteral("已停止"));
  for (const char* field : {ctl::状态栏_采集, ctl::状态栏_发文, ctl::状态栏_错误}) {
    const QString text = to_qstring(m.text(field));
    if (!text.isEmpty()) tip += QLatin1Char('\n') + text;
  }
  return tip;
}

void TrayIcon::toggle_window() {
  MainWindow& w = app_.window();
  if (w.isVisible()) {
    // While held, the locker keeps the event loop from quitting when the last visible window
    // closes; it is released once the window is shown again.
    hidden_ = std::make_unique<QEventLoopLocker>();
    w.hide();
  } else {
    w.show();
    w.QWidget::raise();
    w.activateWindow();
    hidden_.reset();
  }
  // The show/hide caption depends on the visibility just changed.
  update({});
}

void TrayIcon::update(const std::string&) {
  const WindowModel& m = app_.model();
  for (const char* button : kWorkerButtons)
    menu_->findChild<QAction*>(QString::fromUtf8(button))->setEnabled(m.enabled(button));
  show_hide_->setText(app_.window().isVisible() ? QStringLiteral("隐藏窗口") : QStringLiteral("显示窗口"));
  icon_->setToolTip(tooltip());
}

}  // namespace lv

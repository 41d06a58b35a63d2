/*
 * Runs the sign-on window, a web view polled every 5 seconds by check. Each poll hands the page
 * source and cookie text to check_login; while the result is Waiting the timer is re-armed, and
 * otherwise the window is marked concluded and closed. closeEvent runs one last check unless a
 * poll has already concluded, and the window deletes itself on close.
 */
#include "shell/login_window.hpp"

#include <QCloseEvent>
#include <QTimer>

#include "accounts/account_login.hpp"
#include "shell/web_view.hpp"
#include "ui_state/message_boxes.hpp"
#include "ui_state/control_names.hpp"

namespace lv {

LoginWindow::LoginWindow(WindowModel& model, MessageBoxes& boxes, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model), boxes_(boxes) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("LoginWindow"));
  setWindowTitle(QStringLiteral("用户登录"));
  setGeometry(50, 50, 1280, 788);
  view_ = new WebView(this);
  view_->setGeometry(7, 8, 1260, 743);
  view_->set_user_agent(kLoginUserAgent);
  timer_ = new QTimer(this);
  timer_->setObjectName(QString::fromUtf8(ctl::时钟_检查));
  timer_->setInterval(5000);
  connect(timer_, &QTimer::timeout, this, &LoginWindow::check);
  timer_->start();
}

void LoginWindow::check() {
  // The check blocks on a request and may show a message: a tick never overlaps the one before.
  timer_->stop();
  const LoginCheck outcome = check_login(model_, boxes_, view_->page_source(), view_->cookie_text());
  if (outcome == LoginCheck::Waiting) {
    timer_->start();
  } else {
    concluded_ = true;
    close();
  }
}

void LoginWindow::closeEvent(QCloseEvent* event) {
  if (!concluded_) {
    concluded_ = true;
    timer_->stop();
    check_login(model_, boxes_, view_->page_source(), view_->cookie_text());
  }
  QWidget::closeEvent(event);
}

LoginWindow* open_login_window(WindowModel& model, MessageBoxes& boxes) {
  auto* window = new LoginWindow(model, boxes);
  // Cookies are cleared before the window is shown, so the first tick sees no cookies left over
  // from an earlier login in the view.
  window->view().clear_cookies();
  window->show();
  boxes.inform(login_window_hint());
  window->view().show_address(login_start_address());
  return window;
}

}  // namespace lv

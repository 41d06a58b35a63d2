/*
 * Runs a second sign-on web window tied to PhoneVerification. Each time the view signals
 * document_ready, put_cookies sets the items PhoneVerification gives on the service's cookie
 * domain, and every 5 seconds take_cookies hands the view's cookie text back to it.
 * open_phone_window returns nullptr without opening anything unless PhoneVerification reports
 * bound; otherwise it clears the view's cookies, shows the window and a hint, and loads the
 * sign-on address.
 */
#include "shell/phone_window.hpp"

#include <QTimer>

#include "accounts/account_login.hpp"
#include "net/service_config.hpp"
#include "shell/web_view.hpp"
#include "ui_state/message_boxes.hpp"

namespace lv {

PhoneWindow::PhoneWindow(WindowModel& model, QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model), verification_(model) {
  // The window deletes itself on close, so the pointer open_phone_window returns is not valid
  // after that.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("PhoneWindow"));
  setWindowTitle(QStringLiteral("用户登录"));
  setGeometry(50, 50, 1280, 788);
  view_ = new WebView(this);
  view_->setGeometry(7, 8, 1260, 743);
  view_->set_user_agent(kLoginUserAgent);
  // The page's new windows open in this same view (the view itself does that).
  connect(view_, &WebView::document_ready, this, &PhoneWindow::put_cookies);
  timer_ = new QTimer(this);
  timer_->setObjectName(QStringLiteral("时钟1"));
  timer_->setInterval(5000);
  connect(timer_, &QTimer::timeout, this, &PhoneWindow::take_cookies);
  timer_->start();
}

void PhoneWindow::put_cookies() {
  for (const Text& item : verification_.view_cookie_items(model_)) view_->set_cookie(service_config().cookie_domain, item);
}

void PhoneWindow::take_cookies() { verification_.take_cookies(model_, view_->cookie_text()); }

PhoneWindow* open_phone_window(WindowModel& model, MessageBoxes& boxes) {
  if (!PhoneVerification(model).bound()) return nullptr;
  auto* window = new PhoneWindow(model);
  window->view().clear_cookies();
  window->show();
  boxes.inform(phone_window_hint());
  window->view().show_address(login_start_address());
  return window;
}

}  // namespace lv

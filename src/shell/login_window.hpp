#pragma once
#include <QWidget>
#include "ui_state/control_names.hpp"

class QTimer;

namespace lv {

class MessageBoxes;
class WebView;
class WindowModel;

// "用户登录": a web view on the platform's sign-on page. Every 5 seconds (ctl::时钟_检查) it checks whether
// the view has reached a logged-in creator page; once the account is added, or found to be listed
// already, the window closes. Non-modal and owned by no window; deletes itself when closed.
class LoginWindow : public QWidget {
  Q_OBJECT
 public:
  LoginWindow(WindowModel& model, MessageBoxes& boxes, QWidget* parent = nullptr);

  WebView& view() const { return *view_; }
  QTimer& check_timer() const { return *timer_; }
  // One tick of the timer, run now.
  void check();

 protected:
  // A window closed by the user (or with the program) may hold a login its next tick would have seen:
  // one last check keeps it.
  void closeEvent(QCloseEvent* event) override;

 private:
  bool concluded_ = false;  // the account was added, or found listed already
  WindowModel& model_;
  MessageBoxes& boxes_;
  WebView* view_;
  QTimer* timer_;
};

// Clears the view's cookies, tells the user how best to log in, and starts at the sign-on page.
LoginWindow* open_login_window(WindowModel& model, MessageBoxes& boxes);

}  // namespace lv

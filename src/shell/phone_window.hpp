#pragma once
#include <QWidget>

#include "accounts/phone_verification.hpp"

class QTimer;

namespace lv {

class MessageBoxes;
class WebView;
class WindowModel;

// The phone-verification window ("用户登录"): a web view logged in with the stored cookies of the
// account selected when it opened (put into the view at every document ready); every 5 seconds
// ("时钟1") the view's cookies become that account's cookie text. The user closes it when done.
class PhoneWindow : public QWidget {
  Q_OBJECT
 public:
  PhoneWindow(WindowModel& model, QWidget* parent = nullptr);

  const PhoneVerification& verification() const { return verification_; }
  WebView& view() const { return *view_; }
  QTimer& cookie_timer() const { return *timer_; }
  // One tick of the timer, run now.
  void take_cookies();

 private:
  void put_cookies();

  WindowModel& model_;
  PhoneVerification verification_;
  WebView* view_;
  QTimer* timer_;
};

// Opens the window for the selected account; nothing opens when no account row is selected.
PhoneWindow* open_phone_window(WindowModel& model, MessageBoxes& boxes);

}  // namespace lv

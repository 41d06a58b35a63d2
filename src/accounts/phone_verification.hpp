#pragma once
#include <vector>

#include "core/text_types.hpp"
#include "ui_state/control_names.hpp"

// The phone-verification window's logic. The window lets the user pass the platform's phone check inside
// a view logged in with an account's stored cookies, then takes the view's cookies back as that
// account's cookie text.
//
// It is bound to the account selected when it opened, by name: selecting another row while it is open
// must not hand this account's cookies to another account.
namespace lv {

class WindowModel;

Text phone_window_hint();

class PhoneVerification {
 public:
  // Binds to the account selected in ctl::超级列表框_用户; unbound when no row is selected.
  explicit PhoneVerification(const WindowModel& model);

  bool bound() const { return bound_; }
  const Text& account() const { return account_; }

  // The account's current cookie text as the items to put into the view before each page load: split
  // at ";", blanks removed, empty items dropped.
  std::vector<Text> view_cookie_items(const WindowModel& model) const;

  // A tick of the window's timer: a non-empty view cookie text becomes the account's cookie text, in its
  // row and in the "用户cook" key of its user file. False when nothing was taken (no cookies yet, or the
  // account is no longer listed).
  bool take_cookies(WindowModel& model, const Text& view_cookies) const;

 private:
  Text account_;
  bool bound_ = false;
};

}  // namespace lv

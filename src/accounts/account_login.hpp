#pragma once
#include "core/text_types.hpp"

// The account login window's logic: the address its view starts at, and the check its timer runs every
// 5 seconds until the view shows a logged-in creator page.
namespace lv {

class WindowModel;
class MessageBoxes;

// The browser identity of the login and phone-verification views.
extern const char* const kLoginUserAgent;

// The sign-on page that leads to the creator back end's article list once the user has logged in.
Text login_start_address();

// Shown when the login window opens, after its cookies are cleared.
Text login_window_hint();

enum class LoginCheck {
  Waiting,    // still on a login page, or not logged in yet: ask again at the next tick
  Duplicate,  // the account is listed already; the message was shown; close the window
  Added,      // the account's row and user file are there; close the window
};

// One tick: `page_source` is the view's page as UTF-8, `view_cookies` the view's cookie text. Asks the
// creator back end for the account's screen name with those cookies, and adds the account under it.
LoginCheck check_login(WindowModel& model, MessageBoxes& boxes, const ByteBuffer& page_source,
                       const Text& view_cookies);

}  // namespace lv

#pragma once
#include "core/text_types.hpp"

namespace lv {

// What the creator back end says about a cookie text: the account it belongs to.
struct AccountAnswer {
  bool answered = false;  // the platform gave a normal reply (a failed exchange or an error status: false)
  Text name;              // the account's screen name; empty when the cookie is not logged in
  // The platform answered and knows no account for the cookie: the login is gone.
  bool logged_out() const { return answered && name.empty(); }
};

// Asks the creator back end whose account `cookies` is logged into (the check the login window makes).
// `cookies` is refreshed with the items the reply sets.
AccountAnswer ask_account_name(Text& cookies);

}  // namespace lv

#pragma once
#include <functional>

#include "core/text_types.hpp"

namespace lv {

// Receives the account's refreshed cookie text after a sign-on confirmation that led to a success.
using CookieWriteBack = std::function<void(const Text& cookie)>;

// Posts one article for the account whose cookie text is given: pictures re-hosted, body and covers
// built, the form sent; a demanded sign-on confirmation is run once and the form posted again. Returns
// "SUCCESS", "ERROR:手机验证失败" (the confirmation gave no ticket) or "ERROR:" and the platform's message.
// An article without pictures is refused before anything is sent.
Text submit_article(const Text& cookie, const Text& title, const Text& content, const Text& images,
                    const CookieWriteBack& write_back = {});

}  // namespace lv

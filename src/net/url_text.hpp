#pragma once
#include <string>

#include "core/text_types.hpp"

namespace lv {

// A request address as curl takes it. The core text (GBK) becomes UTF-8, and after the host every byte
// that a URL cannot carry is percent-encoded: blanks, line breaks and other control bytes, non-ASCII
// bytes, and " < > \ ^ ` { | }. "%", "&", "=", "?" and "/" stay, so an address that is already encoded
// passes unchanged. "#" is encoded too: a request never carries a fragment, so a "#" in an address is
// data (a user's remark in a query), and left alone it would cut the rest of the address off.
std::string request_url(const Text& url);

}  // namespace lv

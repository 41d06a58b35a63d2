#pragma once
#include "core/text_types.hpp"

// Cookie texts ("name=value" items joined by "; ") and header texts (CR LF separated "name: value").
namespace lv {

// Text before / after the first ":" of a header line, trimmed; empty when the line has no ":".
Text header_name(const Text& line);
Text header_value(const Text& line);

// Every header name rewritten with capitalised words ("content-type" -> "Content-Type"); lines without
// ":" (empty ones included) are dropped; lines joined by CR LF, none at the end.
Text capitalize_header_names(const Text& headers);

// Items set by the response: the leading name=value of each "Set-Cookie: " line, joined by "; ".
Text set_cookie_values(const Text& response_headers);

// Text before the first "=", trimmed; the whole item trimmed when it has no "=".
Text cookie_name(const Text& item);

// Repeated items removed, first occurrence kept.
Text dedupe_items(const Text& text, const Text& separator);

// New items first, then old items whose names the new text lacks; "=deleted" items dropped. Both
// variables are normalised in place; `old_cookies` is left holding the merged text, which is returned.
Text merge_cookies(Text& old_cookies, Text& new_cookies);

}  // namespace lv

#pragma once
// Reply texts in the platform's own shapes. The creator back end writes its
// article replies with a blank after each colon and escapes every non-ASCII
// character as \uXXXX; clients search those texts literally.
#include <string>
#include <string_view>

namespace lv::sandbox {

// A quoted JSON string with every non-ASCII character written as \uXXXX
// (surrogate pairs above U+FFFF; a byte that is not UTF-8 becomes \ufffd).
std::string ascii_json_string(std::string_view utf8);

// {"code": CODE, "message": "ESCAPED", "data": DATA}
std::string platform_reply(int code, std::string_view message_utf8, std::string_view data_json = "{}");

}  // namespace lv::sandbox

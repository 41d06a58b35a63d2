#pragma once
// Query strings read byte for byte. The services must see what a client sent,
// before any decoding, and must not trip over values that themselves hold "=".
#include <optional>
#include <string>
#include <string_view>

namespace lv::services {

// The part of a request target after the first "?", empty when there is none.
std::string_view query_of(std::string_view target);

// The raw value of the first "key=value" item of an "&"-joined query: the text
// after the first "=" of that item up to the next "&". Absent when no item has
// that key.
std::optional<std::string_view> raw_param(std::string_view query, std::string_view key);

// Decodes %XX escapes, and "+" as a blank when plus_is_blank (form bodies). A
// "%" that is not followed by two hexadecimal digits is kept as it is.
std::string percent_decode(std::string_view text, bool plus_is_blank = true);

// Encodes every byte outside A-Z a-z 0-9 - . _ ~ as %XX.
std::string percent_encode(std::string_view text);

}  // namespace lv::services

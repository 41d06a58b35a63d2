#pragma once
#include <string>
#include <string_view>

#include "core/text_types.hpp"

// Texts crossing the script engine's boundary. Inside the engine a character above U+FFFF is a
// surrogate pair, written CESU-8 (two three-byte sequences). Its source reader makes the pair from a
// four-byte UTF-8 sequence but its data reader (JSON) would keep it as one character, so every text
// goes in as CESU-8: the same character is then the same string whichever way it came in.
namespace lv {

// Well-formed UTF-8 -> CESU-8: each four-byte sequence becomes its surrogate pair.
std::string utf8_to_cesu8(std::string_view utf8);

// CESU-8 as the engine writes it -> well-formed UTF-8: surrogate pairs are joined into one four-byte
// sequence, a lone surrogate becomes U+FFFD; every other byte is copied.
std::string cesu8_to_utf8(std::string_view cesu);

// A core text handed to the engine.
std::string to_engine_text(std::string_view gbk);

// A text the engine returned, as a core text.
Text from_engine_text(std::string_view cesu);

}  // namespace lv

#pragma once
#include <string>

// Replies are read as JSON data, never run as script. Reading them as script used to accept raw line
// breaks (and other control characters) inside string literals, which strict JSON rejects; they are
// kept readable by escaping them. Line breaks between values are ordinary JSON whitespace.
namespace lv {

// UTF-8 JSON text with every control character (below U+0020) that stands inside a string literal
// written as its escape (\r, \n, \t or \u00XX). Text outside string literals is untouched.
std::string escape_controls_in_strings(std::string utf8_json);

}  // namespace lv

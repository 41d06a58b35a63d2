#pragma once
#include <string_view>

namespace lv {

// The synonym table built into the program (GBK, lines joined by CR LF); generated from
// assets/synonyms.txt at build time.
std::string_view embedded_synonym_text();

}  // namespace lv

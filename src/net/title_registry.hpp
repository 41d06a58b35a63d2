#pragma once
#include "core/text_types.hpp"

// Client of the shared title registry: titles travel as the MD5 (lower-case hex) of their GBK bytes.
namespace lv {

// True exactly when the registry answers "存在" for the title; any failure counts as not registered.
bool is_title_registered(const Text& title);

// Announces a title that was just published; failures are ignored.
void register_title(const Text& title);

}  // namespace lv

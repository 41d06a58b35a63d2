#pragma once
#include "core/text_types.hpp"

namespace lv {

// The platform takes titles of at most 60 bytes (30 Chinese characters). A longer title loses, step by
// step and only while still too long: ASCII double quotes, "，", "。" (with ASCII blanks as well in ticked
// mode), "？". A title that is still longer is returned at that length.
Text shorten_title(const Text& title, bool ticked_mode);

}  // namespace lv

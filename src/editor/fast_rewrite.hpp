#pragma once
#include <string_view>

#include "core/text_types.hpp"
#include "editor/synonyms.hpp"

namespace lv {

// The rewriting walk of reference_rewrite with the same result, in time that grows with the text and the
// pairs that apply rather than with the whole table.
Text fast_rewrite(const SynonymTable& table, std::string_view text, RewriteForm form);

}  // namespace lv

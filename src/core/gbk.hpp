#pragma once
#include <string>
#include <string_view>

#include "core/text_types.hpp"

namespace lv {

// UTF-8 -> GB18030 (GBK for every GBK character). Invalid UTF-8 becomes U+FFFD; never fails.
Text from_utf8(std::string_view utf8);

// GB18030/GBK -> UTF-8. A byte sequence that is not a character becomes U+FFFD; never fails.
std::string to_utf8(std::string_view gbk);

// A data literal of the source (UTF-8) as a core text: G("等待上传").
inline Text G(std::string_view utf8_literal) { return from_utf8(utf8_literal); }

}  // namespace lv

#pragma once
#include <string_view>

namespace lv {

// Functions every document's engine holds before its first statement: the member count, the member
// names and the merge that the document's statements call by name.
extern const std::string_view kJsonHelperScript;

}  // namespace lv

#pragma once
#include <string_view>

#include "core/text_types.hpp"

namespace lv {

// The path with every dotted member that holds non-ASCII characters written in bracket form:
// "a.图文创作收益（含税）" becomes "a['图文创作收益（含税）']", and a leading member "名称.x" becomes
// "['名称'].x". Member names of replies hold characters such as full-width parentheses that a dotted
// member cannot hold in the engine's syntax; the bracket form reads the same member. ASCII members and
// everything inside brackets stay as they are.
Text quote_non_ascii_members(std::string_view path);

// The identifier a path begins with when it is directly followed by ".", "[" or the end ("data" in
// "data[0].title"); empty otherwise and for keywords such as "this". Evaluating such a path looks that name up before anything else.
std::string_view leading_identifier(std::string_view path);

}  // namespace lv

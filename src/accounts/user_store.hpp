#pragma once
#include "core/text_types.hpp"

// The per-account user files: program directory + "/user/" + file name + ".ini", section "用户信息",
// keys "用户名称" and "用户cook". The account's real name is stored inside the file.
namespace lv {

// The file name (without ".ini") that holds account `name`. Plain names map to themselves; "%", "/",
// "\", NUL and a leading "." become "%XX" (GBK-aware: a byte inside a two-byte character is never
// touched), so every name gives a distinct, writable file inside the user directory.
Text user_file_name(const Text& name);

// Full path of the account's user file.
Text user_file_path(const Text& name);

// Writes "用户名称" then "用户cook". A failed write is not reported.
void save_account(const Text& name, const Text& cookies);

}  // namespace lv

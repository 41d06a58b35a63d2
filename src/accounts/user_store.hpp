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

// The user directory holds every login, so only its owner may list or enter it: creates it as 0700
// when missing and takes group and other permissions away from one found wider. Every start calls it
// (through load_accounts). False when the directory is not there or could not be narrowed.
bool secure_user_directory();

// Writes "用户名称" then "用户cook". A failed write is not reported.
void save_account(const Text& name, const Text& cookies);

}  // namespace lv

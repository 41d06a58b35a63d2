#pragma once
#include <utility>
#include <vector>

#include "core/text_types.hpp"

// Private-profile INI access, one value per call, content in GBK. Sections and keys match ignoring ASCII
// case; lines that are neither a section nor a key=value are kept but never read.
namespace lv {

constexpr size_t kIniValueLimit = 10239;  // a value read back is cut here

// The value, trimmed of surrounding blanks and cut at kIniValueLimit bytes; `fallback` when the file,
// section or key is missing.
Text ini_read(const Text& file, const Text& section, const Text& key, const Text& fallback = Text());

// The value uncut, for callers that append to a long value and must not lose its tail.
Text ini_read_whole(const Text& file, const Text& section, const Text& key);

// Creates the file, section and key as needed and keeps every other line. Atomic; files in a directory
// named "user" (they hold login cookies) are readable by their owner only. Never creates directories.
bool ini_write(const Text& file, const Text& section, const Text& key, const Text& value);

// Adds every key of `defaults` that the section does not have yet (a key present with an empty value is
// kept), all in one atomic write, so that an interrupted start never leaves only some of them. No write
// when nothing is missing. False when the write failed.
bool ini_fill_missing(const Text& file, const Text& section, const std::vector<std::pair<Text, Text>>& defaults);

}  // namespace lv

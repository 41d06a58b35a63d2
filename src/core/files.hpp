#pragma once
#include <filesystem>
#include <optional>
#include <vector>

#include "core/text_types.hpp"

// The file-system edge: paths are core texts (GBK), names on disk are UTF-8.
namespace lv {

std::filesystem::path fs_path(const Text& path);

// Whole file as bytes; nullopt when it cannot be read.
std::optional<ByteBuffer> read_file(const Text& path);

// Writes through a temporary file in the same directory and a rename, so a crash never leaves half a
// file. Never creates directories. `mode` applies to the new file.
bool write_file_atomic(const Text& path, const ByteBuffer& bytes, unsigned mode = 0644);

bool remove_file(const Text& path);

// Removes the temporary files that write_file_atomic left in `dir` when its process was killed between
// writing and renaming. Files of a process still running are left alone. Gives the number removed.
int remove_interrupted_writes(const Text& dir);

// Names (as core texts) of the regular files directly in `dir` whose name ends with `suffix`, in the
// order the directory returns them. A missing directory gives none.
std::vector<Text> list_files(const Text& dir, const Text& suffix);

}  // namespace lv

#include "core/program_dir.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/gbk.hpp"

namespace lv {
namespace fs = std::filesystem;
namespace {

Text g_dir;
Text g_supplied;

fs::path executable_dir() {
  std::error_code ec;
  const auto exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path(".") : exe.parent_path();
}

// The layout an install makes: PREFIX/bin/lumvarra beside PREFIX/share/lumvarra.
fs::path installed_share_dir(const fs::path& exe_dir) { return exe_dir.parent_path() / "share" / "lumvarra"; }

bool is_dir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// $XDG_DATA_HOME/lumvarra, or ~/.local/share/lumvarra.
fs::path user_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return fs::path(xdg) / "lumvarra";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / ".local" / "share" / "lumvarra";
}

// The program's files live in a directory of the user's; the author categories supplied with the
// program start it off (a copy, so the user may edit them as beside a portable program).
fs::path prepare_user_data_dir(const fs::path& share) {
  const fs::path dir = user_data_dir();
  std::error_code ec;
  if (fs::create_directories(dir, ec)) fs::permissions(dir, fs::perms::owner_all, ec);
  if (is_dir(share / "data") && !fs::exists(dir / "data", ec))
    fs::copy(share / "data", dir / "data", fs::copy_options::recursive, ec);
  return dir;
}

}  // namespace

void set_program_dir(const Text& dir) {
  g_dir = dir;
  while (g_dir.size() > 1 && g_dir.back() == '/') g_dir.pop_back();
}

void init_program_dir(int argc, char** argv) {
  std::string home;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--home") home = argv[i + 1];
  if (home.empty())
    if (const char* env = std::getenv("LUMVARRA_HOME")) home = env;
  const fs::path exe_dir = executable_dir();
  const fs::path share = installed_share_dir(exe_dir);
  const bool installed = is_dir(share);
  g_supplied = from_utf8((installed ? share : exe_dir).string());
  if (home.empty()) {
    // An installed program (or one in a directory it may not write) keeps its files in the user's data
    // directory; a program unpacked or built somewhere keeps them beside itself.
    const bool writable = ::access(exe_dir.c_str(), W_OK) == 0;
    home = (installed || !writable ? prepare_user_data_dir(share) : exe_dir).string();
  } else {
    std::error_code ec;
    const auto abs = std::filesystem::absolute(home, ec);
    if (!ec) home = abs.lexically_normal().string();
  }
  set_program_dir(from_utf8(home));
}

const Text& program_dir() { return g_dir; }

const Text& supplied_files_dir() {
  if (g_supplied.empty()) g_supplied = from_utf8(executable_dir().string());
  return g_supplied;
}

Text program_path(std::string_view utf8_suffix) { return g_dir + from_utf8(utf8_suffix); }

}  // namespace lv

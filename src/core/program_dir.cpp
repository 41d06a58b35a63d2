#include "core/program_dir.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/gbk.hpp"

namespace lv {
namespace {
Text g_dir;
}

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
  if (home.empty()) {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    home = ec ? std::string(".") : exe.parent_path().string();
  } else {
    std::error_code ec;
    const auto abs = std::filesystem::absolute(home, ec);
    if (!ec) home = abs.lexically_normal().string();
  }
  set_program_dir(from_utf8(home));
}

const Text& program_dir() { return g_dir; }

Text program_path(std::string_view utf8_suffix) { return g_dir + from_utf8(utf8_suffix); }

}  // namespace lv

#pragma once
// A fresh program directory per test, removed afterwards. Header-only: shared by the tests of the
// window state, the author list, the user store and the shell.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/program_dir.hpp"

namespace lv::testing {

class TestHome {
 public:
  TestHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumvarra-test-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    set_program_dir(dir_.string());
  }
  ~TestHome() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TestHome(const TestHome&) = delete;
  TestHome& operator=(const TestHome&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  // A path inside the home, given in UTF-8.
  std::filesystem::path operator/(const std::string& utf8) const { return dir_ / std::filesystem::u8path(utf8); }

 private:
  std::filesystem::path dir_;
};

}  // namespace lv::testing

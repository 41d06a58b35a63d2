#include "core/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/gbk.hpp"

namespace lv {

std::filesystem::path fs_path(const Text& path) { return std::filesystem::path(to_utf8(path)); }

std::optional<ByteBuffer> read_file(const Text& path) {
  std::ifstream in(fs_path(path), std::ios::binary);
  if (!in) return std::nullopt;
  return ByteBuffer(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_file_atomic(const Text& path, const ByteBuffer& bytes, unsigned mode) {
  static std::atomic<unsigned> counter{0};
  const std::string target = to_utf8(path);
  const std::string tmp = target + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return false;
  ::fchmod(fd, mode);  // independent of the umask
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

bool remove_file(const Text& path) { return ::unlink(to_utf8(path).c_str()) == 0; }

std::vector<Text> list_files(const Text& dir, const Text& suffix) {
  std::vector<Text> names;
  const std::string d = to_utf8(dir);
  DIR* handle = ::opendir(d.c_str());
  if (!handle) return names;
  const std::string want = to_utf8(suffix);
  while (dirent* e = ::readdir(handle)) {
    const std::string name = e->d_name;
    if (name.size() < want.size() || name.compare(name.size() - want.size(), want.size(), want) != 0) continue;
    struct stat st {};
    if (::stat((d + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(from_utf8(name));
  }
  ::closedir(handle);
  return names;
}

}  // namespace lv

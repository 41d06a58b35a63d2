/*
 * Handles disk input and output at the point where core GBK texts become UTF-8 paths. read_file
 * reads only regular files. write_file_atomic writes a uniquely named temporary sibling, syncs it
 * and renames it over the target. remove_interrupted_writes later deletes such temporaries when
 * their writer process is gone or the file is older than ten minutes. list_files filters a
 * directory by name suffix and regular-file type.
 */
#include "core/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>

#include "core/gbk.hpp"

namespace lv {

std::filesystem::path fs_path(const Text& path) { return std::filesystem::path(to_utf8(path)); }

// Only regular files are read: a FIFO or device put in place of a settings file must not hang the start.
std::optional<ByteBuffer> read_file(const Text& path) {
  // O_NONBLOCK keeps a FIFO from blocking the open; it has no effect on reading a regular file.
  const int fd = ::open(to_utf8(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  ByteBuffer bytes;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    // Reads until read returns 0, retrying after a signal interruption; any other error discards
    // what was read.
    if (n > 0) bytes.append(chunk, static_cast<size_t>(n));
    else if (n < 0 && errno == EINTR) continue;
    else if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    else break;
  }
  ::close(fd);
  return bytes;
}

namespace {

constexpr std::string_view kTempMark = ".tmp";
constexpr time_t kAbandonedAfterSeconds = 10 * 60;

// "NAME.tmpPID-N" -> PID; 0 for any other name.
pid_t temp_file_writer(std::string_view name) {
  const size_t mark = name.rfind(kTempMark);
  if (mark == std::string_view::npos || mark == 0) return 0;
  const std::string_view rest = name.substr(mark + kTempMark.size());
  const size_t dash = rest.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size()) return 0;
  long pid = 0;
  unsigned long n = 0;
  const auto a = std::from_chars(rest.data(), rest.data() + dash, pid);
  const auto b = std::from_chars(rest.data() + dash + 1, rest.data() + rest.size(), n);
  if (a.ec != std::errc{} || a.ptr != rest.data() + dash || b.ec != std::errc{} || b.ptr != rest.data() + rest.size())
    return 0;
  return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// EPERM means the process exists but belongs to another user, so it still counts as alive.
bool process_alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

bool write_file_atomic(const Text& path, const ByteBuffer& bytes, unsigned mode) {
  // Atomic, so that threads of one process writing the same target get distinct temporary names.
  static std::atomic<unsigned> counter{0};
  const std::string target = to_utf8(path);
  const std::string tmp =
      target + std::string(kTempMark) + std::to_string(getpid()) + "-" + std::to_string(counter++);
  // O_EXCL makes the write fail instead of reusing a temporary file that already exists.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return false;
  ::fchmod(fd, mode);  // independent of the umask
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // Any write error, including an interrupted call, abandons the write.
    if (n < 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  // close is evaluated before ok, so the descriptor is closed even after an earlier failure.
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(tmp.c_str(), target.c_str()) == 0;
  // After any failure the target is untouched and the temporary is deleted.
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

bool remove_file(const Text& path) { return ::unlink(to_utf8(path).c_str()) == 0; }

int remove_interrupted_writes(const Text& dir) {
  const std::string d = to_utf8(dir);
  DIR* handle = ::opendir(d.c_str());
  if (!handle) return 0;
  int removed = 0;
  while (dirent* e = ::readdir(handle)) {
    const pid_t writer = temp_file_writer(e->d_name);
    if (writer == 0) continue;
    const std::string path = d + "/" + e->d_name;
    struct stat st {};
    // lstat skips symbolic links and anything that is not a regular file, even with a matching
    // name.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // A write takes milliseconds: an old leftover is abandoned even if its number now names another
    // process (after a restart of the machine, say).
    const bool old = ::time(nullptr) - st.st_mtime > kAbandonedAfterSeconds;
    // A recent temporary is kept while its writer still exists, including this very process
    // mid-write.
    if (!old && (writer == ::getpid() || process_alive(writer))) continue;
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  ::closedir(handle);
  return removed;
}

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
    // stat follows links, so a link to a regular file is listed.
    if (::stat((d + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(from_utf8(name));
  }
  ::closedir(handle);
  return names;
}

}  // namespace lv

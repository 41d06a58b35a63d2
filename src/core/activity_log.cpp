/*
 * Writes timestamped one-line event records to an owner-only, append-only log file that rotates by
 * size, plus an optional echo to stderr. A single process-wide instance guards all of its state
 * with one mutex. Until open() succeeds nothing reaches the file, though write() still echoes.
 * Before each write, the log checks whether the line would push the file past the limit; if so, it
 * shifts the numbered old files up by one and reopens a fresh file.
 */
#include "core/activity_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "core/clock.hpp"
#include "core/gbk.hpp"

namespace lv {
namespace {

constexpr char kFileName[] = "lumvarra.log";

std::string timestamp() {
  // Goes through the program clock, so a fixed test time also fixes the stamps.
  const LocalDateTime t = local_now();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return buf;
}

std::string one_line(const std::string& utf8) {
  std::string out = utf8;
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    // Only bytes below 0x20 and DEL change; bytes 0x80 and up are kept, so multi-byte UTF-8
    // characters pass intact.
    if (u < 0x20 || u == 0x7f) c = ' ';
  }
  return out;
}

// Appends to a regular file only: a FIFO in its place would block the start, a link could lead anywhere.
std::FILE* open_owner_only(const std::string& path) {
  // O_NONBLOCK lets open return at once even if the path is a FIFO; O_NOFOLLOW refuses a symbolic
  // link as the last component.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  ::fchmod(fd, 0600);
  std::FILE* f = ::fdopen(fd, "a");
  // On fdopen failure the descriptor is still open and must be closed here.
  if (!f) ::close(fd);
  return f;
}

}  // namespace

ActivityLog& ActivityLog::instance() {
  static ActivityLog log;
  return log;
}

bool ActivityLog::open(const std::string& dir_utf8, std::uintmax_t rotate_bytes, int kept_files) {
  std::lock_guard lock(mutex_);
  // Reopening is allowed: the old file is closed first, and a failed open leaves file_ null.
  if (file_) std::fclose(file_);
  file_ = nullptr;
  std::error_code ec;
  std::filesystem::create_directories(dir_utf8, ec);
  struct stat dir_stat {};
  // lstat, so a symbolic link in place of the directory is not chmod'd through.
  if (::lstat(dir_utf8.c_str(), &dir_stat) == 0 && S_ISDIR(dir_stat.st_mode)) ::chmod(dir_utf8.c_str(), 0700);
  dir_ = dir_utf8;
  rotate_bytes_ = rotate_bytes;
  kept_files_ = kept_files;
  file_ = open_owner_only(path());
  if (!file_) return false;
  struct stat st {};
  // Starts from the file's existing size, so appends across restarts still count toward the
  // rotation limit.
  size_ = ::fstat(::fileno(file_), &st) == 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
  return true;
}

void ActivityLog::close() {
  std::lock_guard lock(mutex_);
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

void ActivityLog::set_echo(bool to_stderr) {
  std::lock_guard lock(mutex_);
  echo_ = to_stderr;
}

std::string ActivityLog::path() const { return dir_ + "/" + kFileName; }

void ActivityLog::write(std::string_view source, const Text& text) {
  // Built before the lock is taken, so the conversion and clock read do not hold up other writers.
  const std::string line =
      timestamp() + " [" + one_line(std::string(source)) + "] " + one_line(to_utf8(text)) + "\n";
  std::lock_guard lock(mutex_);
  if (echo_) std::fputs(line.c_str(), stderr);
  if (!file_) return;
  // The size_ > 0 test writes a single line longer than the limit into an empty file instead of
  // rotating on every call.
  if (size_ > 0 && size_ + line.size() > rotate_bytes_) rotate_locked();
  // Rotation reopens the file, which can fail; in that case the line only goes to the echo.
  if (!file_) return;
  if (std::fwrite(line.data(), 1, line.size(), file_) == line.size()) size_ += line.size();
  std::fflush(file_);
}

void ActivityLog::rotate_locked() {
  std::fclose(file_);
  file_ = nullptr;
  const std::string base = path();
  std::error_code ec;
  // With kept_files_ 3: .3 is removed, .2 becomes .3, .1 becomes .2 and the live file becomes .1.
  // Errors are ignored through ec.
  std::filesystem::remove(base + "." + std::to_string(kept_files_), ec);
  for (int i = kept_files_ - 1; i >= 1; --i)
    std::filesystem::rename(base + "." + std::to_string(i), base + "." + std::to_string(i + 1), ec);
  if (kept_files_ > 0) std::filesystem::rename(base, base + ".1", ec);
  else std::filesystem::remove(base, ec);
  file_ = open_owner_only(base);
  size_ = 0;
}

void log_event(std::string_view source, const Text& text) { ActivityLog::instance().write(source, text); }

}  // namespace lv

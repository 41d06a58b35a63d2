#pragma once
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "core/text_types.hpp"

namespace lv {

// What the workers did, one line per event: "2026-12-12 23:40:01 [采集] ...". Lines go to
// "lumvarra.log" in the directory given to open() (UTF-8, owner-only), which is rotated when it would
// grow past the size limit, keeping a few old files as lumvarra.log.1 (newest) .. .N; with echo on they
// also go to stderr. Until opened, only the echo is written. Callers never pass cookies.
class ActivityLog {
 public:
  static ActivityLog& instance();

  static constexpr std::uintmax_t kRotateBytes = 10 * 1024 * 1024;
  static constexpr int kKeptFiles = 3;

  // Creates `dir` (0700) and appends to its log file. False when neither can be done.
  bool open(const std::string& dir_utf8, std::uintmax_t rotate_bytes = kRotateBytes, int kept_files = kKeptFiles);
  void close();
  void set_echo(bool to_stderr);

  // `source` is a short UTF-8 tag ("采集", "发文"); `text` a core text (GBK). Control characters in
  // it become spaces so that one event stays one line.
  void write(std::string_view source, const Text& text);

  std::string path() const;

 private:
  void rotate_locked();

  mutable std::mutex mutex_;
  std::FILE* file_ = nullptr;
  std::string dir_;
  std::uintmax_t size_ = 0;
  std::uintmax_t rotate_bytes_ = kRotateBytes;
  int kept_files_ = kKeptFiles;
  bool echo_ = false;
};

// ActivityLog::instance().write(source, text).
void log_event(std::string_view source, const Text& text);

}  // namespace lv

/*
 * Reads and writes key=value entries in INI-style files named by core texts. A lookup scans line
 * by line, tracking whether the current section matches, and compares section and key names
 * ignoring case; the first match wins, and lines before any section never match. Writes take one
 * process-wide mutex, rebuild the file's lines with set_entry, and save them atomically with CRLF
 * line endings. A file is saved 0600 when its parent directory is named user, otherwise 0644.
 */
#include "core/ini_store.hpp"

#include <mutex>
#include <vector>

#include "core/files.hpp"
#include "core/text.hpp"

namespace lv {
namespace {

// Read-modify-write of one file must not interleave with another thread's (UI and publisher both write
// user files).
std::mutex& ini_mutex() {
  static std::mutex m;
  return m;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  // Equal length plus find_text, with its case flag set, locating b at offset 0 makes the two
  // names equal ignoring case.
  return a.size() == b.size() && find_text(a, b, 0, true) == 0;
}

// Blanks around keys and values: ASCII space and tab.
std::string_view strip(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::vector<std::string> lines_of(const std::string& content) {
  std::vector<std::string> lines;
  size_t pos = 0;
  // A final newline adds no empty last line, and empty content gives no lines.
  while (pos < content.size()) {
    size_t nl = content.find('\n', pos);
    if (nl == std::string::npos) nl = content.size();
    std::string line = content.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    pos = nl + 1;
  }
  return lines;
}

// "[name]" -> name, else nullopt-like empty with flag.
bool section_name(std::string_view line, std::string_view& name) {
  line = strip(line);
  if (line.size() < 2 || line.front() != '[') return false;
  const size_t close = find_text(line, "]");  // "]" may be the trail byte of a character in the name
  if (close == std::string_view::npos) return false;
  // Only the text between "[" and the first "]" counts, stripped; anything after "]" is ignored.
  name = strip(line.substr(1, close - 1));
  return true;
}

bool key_value(std::string_view line, std::string_view& key, std::string_view& value) {
  // Splits at the first "=", so "a = b=c" gives key "a" and value "b=c"; a line with an empty key
  // is not an entry.
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = strip(line.substr(0, eq));
  value = strip(line.substr(eq + 1));
  return !key.empty();
}

bool lookup(const Text& file, const Text& section, const Text& key, Text& out) {
  const auto content = read_file(file);
  // An unreadable or missing file is treated like a missing key.
  if (!content) return false;
  bool in_section = false;
  for (const auto& line : lines_of(*content)) {
    std::string_view name, k, v;
    if (section_name(line, name)) {
      in_section = equal_ignoring_case(name, section);
      continue;
    }
    if (in_section && key_value(line, k, v) && equal_ignoring_case(k, key)) {
      out.assign(v);
      return true;
    }
  }
  return false;
}

bool in_user_directory(const Text& file) {
  const size_t slash = file.rfind('/');
  if (slash == Text::npos) return false;
  // Example: "data/user/a.ini" has its last slash at 9 and the one before at 4, so the part 5..8,
  // "user", is compared.
  const size_t prev = file.rfind('/', slash == 0 ? 0 : slash - 1);
  const size_t start = prev == Text::npos ? 0 : prev + 1;
  return file.compare(start, slash - start, "user") == 0;
}

}  // namespace

Text ini_read(const Text& file, const Text& section, const Text& key, const Text& fallback) {
  Text value;
  if (!lookup(file, section, key, value)) return fallback;
  // cut_to_bytes limits the value to kIniValueLimit bytes; a missing key returns the fallback
  // uncut.
  return cut_to_bytes(value, kIniValueLimit);
}

Text ini_read_whole(const Text& file, const Text& section, const Text& key) {
  Text value;
  // Uncut, and empty when the key is absent.
  lookup(file, section, key, value);
  return value;
}

namespace {

// Sets `key` in `section` of the file's lines: replaces the key's line, or adds it after the section's
// last non-blank line, or adds the section at the end.
void set_entry(std::vector<std::string>& lines, const Text& section, const Text& key, const Text& value) {
  const std::string entry = key + "=" + value;
  long section_at = -1, insert_at = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view name, k, v;
    if (section_name(lines[i], name)) {
      // Only the first section with a matching name is searched; a later duplicate section is
      // never touched.
      if (section_at >= 0) break;  // end of our section
      if (equal_ignoring_case(name, section)) section_at = insert_at = static_cast<long>(i);
      continue;
    }
    if (section_at < 0) continue;
    if (key_value(lines[i], k, v) && equal_ignoring_case(k, key)) {
      lines[i] = entry;
      return;
    }
    // Tracks the last non-blank line, so with "[a]", "x=1", "", "[b]" a new key in a lands after
    // "x=1" and the blank line still separates the sections.
    if (!strip(lines[i]).empty()) insert_at = static_cast<long>(i);
  }
  if (section_at >= 0) {
    lines.insert(lines.begin() + insert_at + 1, entry);
  } else {
    // A missing section is appended at the end together with its single entry.
    lines.push_back("[" + section + "]");
    lines.push_back(entry);
  }
}

bool write_lines(const Text& file, const std::vector<std::string>& lines) {
  std::string out;
  // Every line, the last included, ends in CRLF, whatever endings the file had before.
  for (const auto& line : lines) out += line + "\r\n";
  return write_file_atomic(file, out, in_user_directory(file) ? 0600 : 0644);
}

std::vector<std::string> current_lines(const Text& file) {
  const auto content = read_file(file);
  // A missing file gives no lines, so set_entry then creates the section.
  return content ? lines_of(*content) : std::vector<std::string>{};
}

}  // namespace

bool ini_write(const Text& file, const Text& section, const Text& key, const Text& value) {
  std::lock_guard lock(ini_mutex());
  std::vector<std::string> lines = current_lines(file);
  set_entry(lines, section, key, value);
  return write_lines(file, lines);
}

bool ini_fill_missing(const Text& file, const Text& section, const std::vector<std::pair<Text, Text>>& defaults) {
  std::lock_guard lock(ini_mutex());
  std::vector<std::string> lines = current_lines(file);
  bool changed = false;
  for (const auto& [key, value] : defaults) {
    Text present;
    // Checks the file as it is on disk, not the lines already changed in this call.
    if (lookup(file, section, key, present)) continue;
    set_entry(lines, section, key, value);
    changed = true;
  }
  // Nothing missing means nothing is written, and the call succeeds.
  return !changed || write_lines(file, lines);
}

}  // namespace lv

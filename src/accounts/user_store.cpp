/*
 * Maps account names to user file names, keeps the user directory private to its owner, and writes
 * an account's name and cookie text to its file.
 */
#include "accounts/user_store.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "core/gbk.hpp"
#include "core/ini_store.hpp"
#include "core/files.hpp"
#include "core/program_dir.hpp"
#include "core/text.hpp"

namespace lv {

Text user_file_name(const Text& name) {
  Text out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    // Stepping by character width means the second byte of a two-byte character is never tested,
    // so it cannot be mistaken for "/" or "\".
    const size_t w = unit_width(name, i);
    const char c = name[i];
    const bool escape = w == 1 && (c == '%' || c == '/' || c == '\\' || c == '\0' || (i == 0 && c == '.'));
    if (escape) {
      char hex[4];
      // Example: "a/b" gives "a%2Fb" and ".x" gives "%2Ex", while a later "." is kept. "%" is
      // itself escaped ("%2F" gives "%252F"), so no escaped name can equal another plain name.
      // "%XX" plus its terminator fits hex[4].
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out.append(name, i, w);
    }
    i += w;
  }
  return out;
}

Text user_file_path(const Text& name) { return program_path("/user/") + user_file_name(name) + ".ini"; }

bool secure_user_directory() {
  const std::string dir = fs_path(program_path("/user")).string();
  // Made with its final mode: there is no moment at which it is open to others.
  if (::mkdir(dir.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st {};
  // A non-directory already at that path is a failure.
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // A directory without group or other bits is left as it is.
  if ((st.st_mode & 077) == 0) return true;
  // Keeps the owner bits and clears the rest, including the type bits; for example, 0755 becomes
  // 0700.
  return ::chmod(dir.c_str(), st.st_mode & 0700) == 0;
}

void save_account(const Text& name, const Text& cookies) {
  const Text file = user_file_path(name);
  const Text section = G("用户信息");
  // The real name is stored inside because the file name may be escaped.
  ini_write(file, section, G("用户名称"), name);
  ini_write(file, section, G("用户cook"), cookies);
}

}  // namespace lv

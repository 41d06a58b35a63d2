#include "accounts/user_store.hpp"

#include <cstdio>

#include "core/gbk.hpp"
#include "core/ini_store.hpp"
#include "core/program_dir.hpp"
#include "core/text.hpp"

namespace lv {

Text user_file_name(const Text& name) {
  Text out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const size_t w = unit_width(name, i);
    const char c = name[i];
    const bool escape = w == 1 && (c == '%' || c == '/' || c == '\\' || c == '\0' || (i == 0 && c == '.'));
    if (escape) {
      char hex[4];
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

void save_account(const Text& name, const Text& cookies) {
  const Text file = user_file_path(name);
  const Text section = G("用户信息");
  ini_write(file, section, G("用户名称"), name);
  ini_write(file, section, G("用户cook"), cookies);
}

}  // namespace lv

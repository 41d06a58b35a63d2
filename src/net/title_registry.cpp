/*
 * Asks the registry whether a title's hash is known and announces newly published titles, both as
 * GETs to registry_base plus a path ending in the title's MD5.
 */
#include "net/title_registry.hpp"

#include "core/gbk.hpp"
#include "net/encodings.hpp"
#include "net/service_config.hpp"
#include "net/web_request.hpp"

namespace lv {
namespace {

Text registry_url(const char* path, const Text& title) {
  return service_config().registry_base + path + md5_hex(title);
}

}  // namespace

bool is_title_registered(const Text& title) {
  const ByteBuffer reply = web_request(registry_url("/get_verification?title=", title));
  return utf8_to_ansi(text_of(reply)) == G("存在");
}

void register_title(const Text& title) { web_request(registry_url("/get_article?title=", title)); }

}  // namespace lv

/*
 * Queries the creator host's account-info endpoint with the given cookies. answered is true only
 * for a 2xx status, and a status left at 0 counts as no answer. name is the reply's screen name,
 * empty when absent.
 */
#include "json/account_name.hpp"

#include "json/json_document.hpp"
#include "net/encodings.hpp"
#include "net/service_config.hpp"
#include "net/web_request.hpp"

namespace lv {

AccountAnswer ask_account_name(Text& cookies) {
  Text returned;
  int status = 0;
  WebRequestOptions options;
  options.cookies = &cookies;
  options.returned_cookies = &returned;
  options.status_code = &status;
  const ByteBuffer reply =
      web_request("https://" + service_config().creator_host + "/mp/agw/media/get_media_info", options);
  JsonDocument doc = create_json_document();
  doc.parse(utf8_to_ansi(text_of(reply)));
  return {status >= 200 && status < 300, doc.get_text("data.user['screen_name']")};
}

}  // namespace lv

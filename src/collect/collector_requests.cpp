/*
 * Builds the author-articles and suggestion URLs from the configured hosts, and runs the
 * suggestion test: one raw request, the UTF-8 reply converted to ANSI, then each data[i].keyword
 * compared with the title.
 */
#include "collect/collector_requests.hpp"

#include <string>

#include "core/stop.hpp"
#include "json/json_document.hpp"
#include "net/encodings.hpp"
#include "net/raw_web_request.hpp"
#include "net/service_config.hpp"

namespace lv {

Text author_articles_url(const Text& author_id, const Text& thirteen_digits) {
  return "https://" + service_config().dayu_host + "/contents/author/" + author_id +
         "?biz_id=1002&_size=50&_page=1&_order_type=published_at&status=1&_fetch=1"
         "&uc_param_str=frdnsnpfvecpntnwprdsssnikt&_=" +
         thirteen_digits;
}

Text suggestion_url(const Text& title) {
  return "https://" + service_config().search_host + "/2/article/search_sug/?keyword=" + url_encode(title, true, true);
}

bool title_is_suggested(const Text& title) {
  // Stop is checked on both sides of the request, so a stop takes effect just before the network
  // wait and right after it.
  check_stop();
  const ByteBuffer reply = raw_web_request(suggestion_url(title));
  check_stop();
  JsonDocument doc = create_json_document();
  doc.parse(utf8_to_ansi(text_of(reply)));
  const int count = doc.get_count("data");
  for (int i = 0; i < count; ++i)
    if (doc.get_text("data[" + std::to_string(i) + "].keyword") == title) return true;
  return false;
}

}  // namespace lv

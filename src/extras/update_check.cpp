/*
 * Fetches the update document and converts it from UTF-8 to ANSI text. It cuts the version and the
 * address out of fields that end in the full-width semicolon, then offers the newer version. The
 * address goes to the opener only when it is an http or https address.
 */
#include "extras/update_check.hpp"

#include "core/gbk.hpp"
#include "core/text.hpp"
#include "net/encodings.hpp"
#include "net/service_config.hpp"
#include "net/web_request.hpp"
#include "ui_state/message_boxes.hpp"
#include "ui_state/window_model.hpp"
#include "ui_state/control_names.hpp"

namespace lv {

UpdateOffer read_update_document() {
  Text headers =
      "User-Agent: Mozilla/5.0 (iPhone 6s; CPU iPhone OS 10_3_1 like Mac OS X) AppleWebKit/603.1.30 (KHTML, like "
      "Gecko) Version/10.0 MQQBrowser/7.6.0 Mobile/14E304 Safari/8536.25 MttCustomUA/2 QBWebViewType/1 WKType/1";
  WebRequestOptions options;
  options.headers = &headers;
  const Text text = utf8_to_ansi(text_of(web_request(service_config().update_url, options)));
  static const Text end = G("；");
  return {text_between(text, G("软件版本="), end), text_between(text, G("更新网址="), end)};
}

bool is_web_address(const Text& address) {
  const Text lower = to_lower_ascii(address);
  return lower.rfind("https://", 0) == 0 || lower.rfind("http://", 0) == 0;
}

bool run_update_check(WindowModel& model, MessageBoxes& boxes, const std::function<void(const Text&)>& open_address) {
  const UpdateOffer offer = read_update_document();
  // Any non-empty version other than kOwnVersion leads to the offer.
  if (!offer.version.empty() && offer.version != kOwnVersion &&
      boxes.ask(G("程序有新的版本：v") + offer.version + G(" 是否更新！"))) {
    // The answer is true on Yes even when the address is not opened.
    if (is_web_address(offer.address)) open_address(offer.address);
    return true;
  }
  // Reached on No, on an empty version, or when the version equals kOwnVersion.
  model.set_text(ctl::窗口标题, model.text(ctl::窗口标题) + " v" + kOwnVersion);
  return false;
}

}  // namespace lv

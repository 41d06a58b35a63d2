#include "publish/article_submission.hpp"

#include <algorithm>
#include <vector>

#include "core/gbk.hpp"
#include "core/stop.hpp"
#include "core/text.hpp"
#include "net/service_config.hpp"
#include "net/web_request.hpp"
#include "publish/article_form.hpp"
#include "publish/image_upload.hpp"

namespace lv {
namespace {

const Text kSuccess = "SUCCESS";

// One POST of the form with the working cookie; the reply as text, unconverted. A reply that came
// back is returned even when a stop arrived meanwhile: it may be the platform's acceptance, which the
// caller must record.
Text post_form(Text& cookie, const Text& form) {
  Text headers = submission_headers(form.size());
  WebRequestOptions o;
  o.method = 1;
  o.body = form;
  o.cookies = &cookie;
  o.headers = &headers;
  check_stop();
  return web_request("https://" + service_config().creator_host + "/core/article/edit_article_post/?source=mp&type=article", o);
}

// The sign-on confirmation: its start address redirects to a ticket address on the creator host, and
// following that refreshes the account's cookies. False when no ticket came back.
bool confirm_sign_on(Text& cookie) {
  const ServiceConfig& config = service_config();
  Text headers = confirmation_headers();
  Text response_headers;
  WebRequestOptions o;
  o.cookies = &cookie;
  o.headers = &headers;
  o.response_headers = &response_headers;
  o.no_redirect = true;
  check_stop();
  web_request("https://" + config.sso_host + "/auth_index/?service=https://" + config.creator_host + "/pc_auth_confirm/", o);
  check_stop();
  // The platform sends a scheme-relative address ("//host/path?ticket=...").
  const Text ticket_address = "https:" + text_between(response_headers, "Location: ", "\r\n");
  if (!contains(ticket_address, "ticket=", true)) return false;

  headers = confirmation_headers();
  WebRequestOptions follow;
  follow.cookies = &cookie;
  follow.headers = &headers;
  follow.no_redirect = true;
  web_request(ticket_address, follow);
  check_stop();
  return true;
}

}  // namespace

Text submit_article(const Text& cookie, const Text& title, const Text& content, const Text& images,
                    const CookieWriteBack& write_back) {
  // Without a picture there is no cover to offer; posting would send a broken cover list.
  const std::vector<Text> addresses = split_at_marks(images);
  if (std::none_of(addresses.begin(), addresses.end(), [](const Text& a) { return !a.empty(); }))
    return G("ERROR:文章没有图片");

  Text working = cookie;  // refreshed by every reply; kept only after a confirmed success
  const ServiceConfig& config = service_config();
  const ImageUploader upload = [&working](const Text& address) {
    check_stop();
    Text id = upload_image(working, address);
    check_stop();
    return id;
  };
  const ArticleHtml html = build_article_html(content, images, upload, config.image_host_body, config.image_host_cover);
  const Text form = build_article_form(title, html.body, html.covers);

  // From an accepted post on, nothing here gives way to a stop: the caller records the acceptance.
  Text reply = post_form(working, form);
  if (submission_accepted(reply)) return kSuccess;
  check_stop();
  if (confirmation_demanded(reply)) {
    if (!confirm_sign_on(working)) return G("ERROR:手机验证失败");
    reply = post_form(working, form);
    if (submission_accepted(reply)) {
      if (write_back) write_back(working);
      return kSuccess;
    }
    check_stop();
  }
  return refusal_text(reply);
}

}  // namespace lv

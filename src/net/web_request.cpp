#include "net/web_request.hpp"

#include "core/text.hpp"
#include "net/cookies.hpp"
#include "net/curl_setup.hpp"
#include "net/curl_transfer.hpp"
#include "net/request_headers.hpp"
#include "net/url_text.hpp"

namespace lv {
namespace {

// The caller's extra lines as headers. A text of several lines skips "Connection: keep-alive" (the
// transport keeps connections alive by itself); a single line is taken as it is.
void add_caller_lines(RequestHeaders& sent, const Text& headers) {
  const bool several = contains(headers, "\r\n");
  for (const Text& line : several ? split(headers, "\r\n") : std::vector<Text>{headers}) {
    if (line.empty()) continue;
    const Text name = header_name(line), value = header_value(line);
    if (name.empty()) continue;
    if (several && name == "Connection" && value == "keep-alive") continue;
    sent.set(name, value);
  }
}

void set_credentials(CURL* easy, const WebRequestOptions& o) {
  if (o.proxy.empty() || o.proxy_user.empty()) return;
  const int target = o.credentials_target.value_or(1);
  if (target == 1) {
    // Sent up front as "Proxy-Authorization: Basic base64(user:password)"; curl puts it on the
    // proxy's request (or its tunnel request), never on the server's.
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, o.proxy_user.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, o.proxy_password.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
  } else if (target == 0) {
    // Server credentials answer the server's challenge.
    curl_easy_setopt(easy, CURLOPT_USERNAME, o.proxy_user.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, o.proxy_password.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
  }
}

}  // namespace

RequestSession::RequestSession() : session_(std::make_unique<TransferSession>()) {}
RequestSession::~RequestSession() = default;

std::optional<long> request_timeout_ms(int timeout_s) {
  if (timeout_s == -1) return std::nullopt;
  return timeout_s >= 1 ? timeout_s * 1000L : 15000L;
}

ByteBuffer web_request(const Text& url, const WebRequestOptions& o) {
  TransferSession* session = o.request_object ? &o.request_object->session() : nullptr;
  if (session && !session->valid()) return {};
  CurlTransfer transfer(session);
  if (!transfer.valid()) return {};
  CURL* easy = transfer.easy();
  apply_common_options(easy);

  transfer.set_step_limit(request_timeout_ms(o.timeout_s));
  if (!o.proxy.empty()) curl_easy_setopt(easy, CURLOPT_PROXY, o.proxy.c_str());
  const std::string address = request_url(url);
  curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
  // Cookies set during this exchange (on a redirect) or by earlier exchanges of the same session go
  // along with the next request.
  if (session) curl_easy_setopt(easy, CURLOPT_SHARE, session->cookies());
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");

  Text headers = o.headers ? *o.headers : Text();
  if (o.add_default_headers) {
    add_default_headers(headers, url, o.method == 1, true);
    if (o.headers) *o.headers = headers;
  }
  if (o.fix_header_case) {
    headers = capitalize_header_names(headers);
    if (o.headers) *o.headers = headers;
  }
  set_credentials(easy, o);

  RequestHeaders sent;
  if (o.cookies) {
    if (!o.cookies->empty() && contains(*o.cookies, "Cookie:", true))
      *o.cookies = remove_all(*o.cookies, "Cookie:", true);
    sent.set("Cookie", *o.cookies);  // also when empty
  }
  add_caller_lines(sent, headers);
  curl_slist* header_list = install_headers(transfer, std::move(sent));

  const ByteBuffer& body = (o.body_bytes && !o.body_bytes->empty()) ? *o.body_bytes : o.body;
  const bool send_body = !body.empty() || o.method == 1 || o.method == 3;
  set_method_and_body(easy, o.method, send_body ? &body : nullptr);

  ResponseCapture response;
  response.attach(easy);
  const bool ok = transfer.perform(!o.no_redirect) == CURLE_OK;
  curl_slist_free_all(header_list);

  long status = 0;
  if (ok) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  if (!ok) response = ResponseCapture();
  if (o.response_headers) *o.response_headers = response.header_lines;
  if (o.status_code) *o.status_code = static_cast<int>(status);

  Text returned = set_cookie_values(response.header_lines);
  if (o.auto_merge_cookies && o.cookies) returned = merge_cookies(*o.cookies, returned);
  if (o.returned_cookies) *o.returned_cookies = returned;
  return std::move(response.body);
}

}  // namespace lv

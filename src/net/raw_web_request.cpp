#include "net/raw_web_request.hpp"

#include "core/text.hpp"
#include "net/cookies.hpp"
#include "net/curl_setup.hpp"
#include "net/curl_transfer.hpp"
#include "net/request_headers.hpp"
#include "net/url_text.hpp"
#include "net/web_request.hpp"

namespace lv {
namespace {

bool is_https(const Text& url) { return to_lower_ascii(url.substr(0, 8)) == "https://"; }

// The cookie store of the process: exchanges made without a cookie text keep and send the cookies
// servers set, like a browser's cookie jar.
CURLSH* shared_cookie_store() {
  static LockedShare* const store = new LockedShare{CURL_LOCK_DATA_COOKIE};  // lives as long as the process
  return store->get();
}

// The agent string: the value of the User-Agent line when there is one, else the default (also for a
// line whose value is empty).
Text agent_string(const Text& headers) {
  if (!contains(headers, "User-Agent:", true)) return kDefaultUserAgent;
  const Text agent = trim(text_between(headers + "\r\n", "User-Agent:", "\r\n"));
  return agent.empty() ? Text(kDefaultUserAgent) : agent;
}

}  // namespace

Text url_host(const Text& url, bool with_port) {
  Text lower = to_lower_ascii(url);
  if (lower.empty() || lower.back() != '/') lower += '/';
  Text host;
  if (lower.starts_with("https://")) {
    host = text_between(lower, "https://", "/");
  } else {
    if (!contains(lower, "http://")) lower = "http://" + lower;
    host = text_between(lower, "http://", "/");
  }
  if (!with_port) host = host.substr(0, host.find(':'));
  return host;
}

int url_port(const Text& url) {
  const Text host = url_host(url, true);
  const size_t colon = host.rfind(':');
  if (colon == Text::npos) return to_lower_ascii(url.substr(0, 5)) == "https" ? 443 : 80;
  return static_cast<int>(leading_integer(host.substr(colon + 1)));
}

Text url_path(const Text& url) {
  const size_t host_at = find_text(url, url_host(url), 0, true);
  if (host_at == npos) return "/";
  const size_t slash = find_text(url, "/", host_at);
  return slash == npos ? Text("/") : url.substr(slash);
}

ByteBuffer raw_web_request(const Text& url, const RawWebRequestOptions& o) {
  Text headers = o.headers ? *o.headers : Text();
  if (o.fix_header_case) {
    headers = capitalize_header_names(headers);
    if (o.headers) *o.headers = headers;
  }

  CurlTransfer transfer;
  if (!transfer.valid()) return {};
  CURL* easy = transfer.easy();
  apply_common_options(easy);
  const bool https = is_https(url);
  const Text target = Text(https ? "https://" : "http://") + url_host(url) + ":" +
                      std::to_string(url_port(url)) + url_path(url);
  const std::string address = request_url(target);
  curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
  if (!o.proxy.empty()) curl_easy_setopt(easy, CURLOPT_PROXY, o.proxy.c_str());
  transfer.set_step_limit(request_timeout_ms(o.timeout_s));
  if (!o.cookies) {
    curl_easy_setopt(easy, CURLOPT_SHARE, shared_cookie_store());
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
  }

  const Text agent = agent_string(headers);
  if (o.add_default_headers) {
    if (headers.empty()) headers = "Accept: */*";
    add_default_headers(headers, url, o.method == 1, false);
    if (o.headers) *o.headers = headers;
  }
  // The cookie line goes out with this request only; the caller's header text does not keep it, so a
  // reused header text never sends stale cookies.
  Text sent_text = headers;
  if (o.cookies && !o.cookies->empty())
    sent_text += contains(*o.cookies, "Cookie:") ? "\r\n" + *o.cookies : "\r\nCookie: " + *o.cookies;

  RequestHeaders sent;
  for (const Text& line : split(sent_text, "\r\n")) {
    const Text name = header_name(line);
    if (!name.empty()) sent.set(name, header_value(line));
  }
  sent.set("User-Agent", agent);  // the agent string is the one User-Agent that goes out
  curl_slist* header_list = install_headers(transfer, std::move(sent));

  ByteBuffer local_body;
  ByteBuffer& body = o.body_bytes ? *o.body_bytes : local_body;
  const bool send_body = method_text(o.method) != std::string_view("GET");
  if (send_body && body.empty()) body = o.body;
  set_method_and_body(easy, o.method, send_body ? &body : nullptr);

  ResponseCapture response;
  response.attach(easy);
  const bool ok = transfer.perform(!o.no_redirect) == CURLE_OK;
  curl_slist_free_all(header_list);
  if (!ok) response = ResponseCapture();

  // The whole block, however long: a fixed-size buffer would lose it, and the cookies with it.
  const Text block = ok ? response.status_line + "\r\n" + response.header_lines + "\r\n" : Text();
  if (o.response_headers) *o.response_headers = block;
  Text returned = set_cookie_values(block);
  if (o.auto_merge_cookies && o.cookies) returned = merge_cookies(*o.cookies, returned);
  if (o.returned_cookies) *o.returned_cookies = returned;
  return std::move(response.body);
}

}  // namespace lv

#pragma once
#include <curl/curl.h>

#include <optional>
#include <utility>
#include <vector>

#include "core/text_types.hpp"

namespace lv {

class CurlTransfer;

// Appends, in this order, the browser-like lines that `headers` lacks: Accept, Referer (the address),
// Accept-Language, User-Agent (when `with_user_agent`) and, for a POST, Content-Type. Each probe is a
// case-insensitive search of the whole text as completed so far; each appended piece begins with CR LF.
void add_default_headers(Text& headers, const Text& url, bool is_post, bool with_user_agent);

constexpr const char* kDefaultUserAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// The header set of one request: one value per name (names compare ignoring ASCII case; setting a name
// again replaces its value in place, as setting a request header twice does).
class RequestHeaders {
 public:
  void set(const Text& name, const Text& value);
  // Removes the header and gives its value; nullopt when it is not set.
  std::optional<Text> take(const Text& name);

  // curl's list of the headers (free it with curl_slist_free_all). Headers that curl would add on its
  // own (Accept, Content-Type, Expect) are switched off unless set here, so that exactly these
  // headers, and those the transport needs (Host, Content-Length), go out.
  curl_slist* to_curl_list() const;

 private:
  std::vector<std::pair<Text, Text>> items_;
};

// Applies the request's header set and hands its Cookie value to the transfer as the caller's cookie,
// so that the cookies curl holds itself (a session's, a redirect's) and the caller's go out in one
// Cookie line, and the caller's only to where the exchange starts. Returns the list to free after the
// transfer.
curl_slist* install_headers(CurlTransfer& transfer, RequestHeaders headers);

}  // namespace lv

#pragma once
#include <memory>
#include <optional>

#include "core/text_types.hpp"

namespace lv {

class TransferSession;

// A caller-owned request object: exchanges run on it keep its open connections and the cookies the
// servers set between calls. One thread at a time.
class RequestSession {
 public:
  RequestSession();
  ~RequestSession();
  RequestSession(const RequestSession&) = delete;
  RequestSession& operator=(const RequestSession&) = delete;

  TransferSession& session() { return *session_; }

 private:
  std::unique_ptr<TransferSession> session_;
};

// Everything after the address. Pointers are the caller's variables: nullptr means absent, and the
// in/out ones are written back.
struct WebRequestOptions {
  int method = 0;             // 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS, 5 DELETE, 6 TRACE, 7 CONNECT;
                              // anything else GET
  Text body{};                // sent when body_bytes is absent or empty
  Text* cookies = nullptr;    // in/out; absent: no Cookie header and no merging
  Text* returned_cookies = nullptr;  // out: the items the response set (merged, see auto_merge_cookies)
  Text* headers = nullptr;    // in/out: extra lines separated by CR LF, completed and re-cased in place
  Text* response_headers = nullptr;  // out: "name: value" lines of the final response, each ending CR LF
  int* status_code = nullptr;  // out: 0 when no response came back
  bool no_redirect = false;
  const ByteBuffer* body_bytes = nullptr;  // wins over `body` when non-empty
  Text proxy{};               // host:port of an HTTP proxy
  int timeout_s = 0;          // see request_timeout_ms
  Text proxy_user{}, proxy_password{};  // used only together with a proxy
  std::optional<int> credentials_target{};  // 0 server, 1 proxy (absent: 1)
  RequestSession* request_object = nullptr;  // absent: a fresh one for this call
  bool auto_merge_cookies = true;  // fold the response's items into *cookies
  bool add_default_headers = true;  // complete *headers with browser-like defaults
  bool fix_header_case = true;      // "content-type" -> "Content-Type" in *headers
};

// One blocking HTTP(S) exchange; the response body (also of an error status). A failed exchange gives
// an empty body, empty response headers and status 0, and so does a stop of the calling worker thread,
// which aborts the exchange at once; nothing is thrown.
ByteBuffer web_request(const Text& url, const WebRequestOptions& options = {});

// How long each step of an exchange may take, in milliseconds, for a timeout_s value: nullopt for -1
// (curl's own connect limit, no other), timeout_s x 1000 from 1 on, else 15000. The limit holds for
// name resolution and connecting (TLS handshake included) together, and for every stretch in which no
// byte is sent or received; a reply that keeps arriving is never cut off however long it takes.
std::optional<long> request_timeout_ms(int timeout_s);

}  // namespace lv

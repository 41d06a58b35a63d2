#pragma once
#include "core/text_types.hpp"

namespace lv {

// Everything after the address. Pointers are the caller's variables: nullptr means absent, and the
// in/out ones are written back.
struct RawWebRequestOptions {
  int method = 0;  // as web_request's
  Text body{};     // becomes *body_bytes when that is empty (not for GET)
  Text* cookies = nullptr;  // in/out; absent: the process-wide cookie store takes part instead
  Text* returned_cookies = nullptr;  // out
  Text* headers = nullptr;           // in/out: re-cased and completed in place
  Text* response_headers = nullptr;  // out: the final response's raw header block, status line first
  bool no_redirect = false;
  ByteBuffer* body_bytes = nullptr;  // in/out: the body sent by any method but GET
  Text proxy{};
  bool auto_merge_cookies = true, add_default_headers = true, fix_header_case = true;
  int timeout_s = 0;  // limit of each step, as web_request's (absent: 15 seconds)
};

// One blocking exchange with the addressing and header rules of the socket-level path: connects to
// url_host/url_port and asks for url_path, the agent string comes from a User-Agent line. Setting up
// the connection and any silence of the server are limited to timeout_s (a worker's stop ends it at
// once too). Failure gives an empty body and no header lines.
ByteBuffer raw_web_request(const Text& url, const RawWebRequestOptions& options = {});

// The host of the URL in lower case (with ":port" when `with_port` and the URL names one). A URL that
// does not begin with "https://" is taken as http (a missing scheme included).
Text url_host(const Text& url, bool with_port = false);

// The port the URL names, else 443 for https and 80 for anything else.
int url_port(const Text& url);

// From the first "/" after the host to the end, query included, in the URL's own case; "/" when none.
Text url_path(const Text& url);

}  // namespace lv

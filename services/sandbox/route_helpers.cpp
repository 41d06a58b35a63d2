/*
 * Small helpers shared by the route files. They find the session named by a request's cookies,
 * choose the host to put in redirects, and escape text for HTML.
 */
#include <httplib.h>

#include "routes.hpp"

namespace lv::sandbox {

std::optional<Session> request_session(const SandboxContext& ctx, const httplib::Request& req) {
  return ctx.state.session_of(req.get_header_value("Cookie"));
}

std::string request_host(const SandboxContext& ctx, const httplib::Request& req) {
  const auto host = req.get_header_value("Host");
  const auto port = ":" + std::to_string(ctx.https_port);
  if (host == "127.0.0.1" + port || host == "localhost" + port) return host;
  return ctx.tls_host();
}

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace lv::sandbox

#pragma once
// The sandbox's request handlers, grouped by the platform role they play.
#include <optional>
#include <string>
#include <string_view>

#include "registry_store.hpp"
#include "sandbox_state.hpp"

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace lv::sandbox {

// Content type of every JSON reply.
inline constexpr const char* kJson = "application/json; charset=utf-8";

struct SandboxContext {
  SandboxState& state;
  services::RegistryStore& registry;
  int https_port = 0;  // set once bound, before serving starts
  int http_port = 0;

  std::string tls_host() const { return "127.0.0.1:" + std::to_string(https_port); }
  std::string plain_host() const { return "127.0.0.1:" + std::to_string(http_port); }
};

// The session named by the request's cookies, if it is known.
std::optional<Session> request_session(const SandboxContext& ctx, const httplib::Request& req);
// The Host the client used when it is a loopback name, else 127.0.0.1:https_port.
std::string request_host(const SandboxContext& ctx, const httplib::Request& req);
// &, <, > and " escaped for HTML text and attributes.
std::string html_escape(std::string_view text);

// HTTPS: sign-on, login pages and the account check.
void add_sign_on_routes(httplib::Server& server, SandboxContext& ctx);
// HTTPS: Dayu author content and the search suggestions.
void add_content_routes(httplib::Server& server, SandboxContext& ctx);
// HTTPS: picture re-hosting and article submission.
void add_creator_routes(httplib::Server& server, SandboxContext& ctx);
// HTTPS: content statistics and income statements.
void add_analytics_routes(httplib::Server& server, SandboxContext& ctx);
// Both ports: the pictures of the source sites and of the image hosts.
void add_picture_routes(httplib::Server& server, SandboxContext& ctx);
// HTTP: time source, update document, registry, feedback and inspection.
void add_plain_routes(httplib::Server& server, SandboxContext& ctx);

}  // namespace lv::sandbox

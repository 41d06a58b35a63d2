#include "registry_routes.hpp"

#include <httplib.h>

#include "raw_query.hpp"
#include "registry_store.hpp"

namespace lv::services {

namespace {

constexpr const char* kPlain = "text/plain; charset=utf-8";

void refuse(httplib::Response& res, int status, const char* why) {
  res.status = status;
  res.set_content(why, kPlain);
}

// The title key of a request, or a refusal already written into res.
std::optional<std::string> title_key_of(const httplib::Request& req, httplib::Response& res) {
  const auto key = raw_param(query_of(req.target), "title");
  if (!key) {
    refuse(res, 400, "missing title");
    return std::nullopt;
  }
  if (!is_title_key(*key)) {
    refuse(res, 400, "title must be 32 lowercase hexadecimal digits");
    return std::nullopt;
  }
  return std::string(*key);
}

}  // namespace

bool is_title_key(std::string_view key) {
  if (key.size() != 32) return false;
  for (const char c : key) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<std::pair<std::string_view, std::string_view>> split_feedback_query(std::string_view query) {
  constexpr std::string_view data_key = "data=";
  constexpr std::string_view qq_key = "&qq=";
  if (query.starts_with(data_key)) {
    const auto rest = query.substr(data_key.size());
    const auto last = rest.rfind(qq_key);
    if (last == std::string_view::npos) return std::nullopt;
    return std::pair{rest.substr(0, last), rest.substr(last + qq_key.size())};
  }
  // Keys in another order: each value runs to the next "&".
  const auto data = raw_param(query, "data");
  const auto qq = raw_param(query, "qq");
  if (!data || !qq) return std::nullopt;
  return std::pair{*data, *qq};
}

void add_registry_routes(httplib::Server& server, RegistryStore& store) {
  server.Get("/get_verification", [&store](const httplib::Request& req, httplib::Response& res) {
    const auto key = title_key_of(req, res);
    if (!key) return;
    res.set_content(store.contains(*key) ? "存在" : "不存在", kPlain);
  });

  server.Get("/get_article", [&store](const httplib::Request& req, httplib::Response& res) {
    const auto key = title_key_of(req, res);
    if (!key) return;
    store.add_title(*key, req.remote_addr);
    res.set_content("ok", kPlain);
  });

  server.Get("/get_feedback", [&store](const httplib::Request& req, httplib::Response& res) {
    const auto parts = split_feedback_query(query_of(req.target));
    if (!parts) return refuse(res, 400, "missing data or qq");
    const auto [data, qq] = *parts;
    if (data.empty() && qq.empty()) return refuse(res, 400, "empty feedback");
    if (data.size() > kMaxFeedbackBytes || qq.size() > kMaxContactBytes)
      return refuse(res, 414, "feedback too long");
    store.add_feedback(data, qq, req.remote_addr);
    res.set_content("ok", kPlain);
  });

  server.Get("/health", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", kPlain); });
}

}  // namespace lv::services

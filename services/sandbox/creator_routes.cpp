// The creator back end's picture re-hosting and article submission.
#include <httplib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "json_reply.hpp"
#include "raw_query.hpp"
#include "routes.hpp"

namespace lv::sandbox {

namespace {

using services::percent_decode;
using services::query_of;
using services::raw_param;

// A request body larger than this is refused by the server before it gets here.
constexpr std::size_t kMaxBody = 4 * 1024 * 1024;

// Chunks are appended until the text passes kMaxBody. The callback then returns false to stop the
// reader, and whatever was collected is returned.
std::string read_body(const httplib::ContentReader& reader) {
  std::string body;
  reader([&body](const char* data, std::size_t n) {
    body.append(data, n);
    return body.size() <= kMaxBody;
  });
  return body;
}

// Uses the same 64-bit xor-and-multiply hash as fnv1a in picture.cpp, printed as "lv" plus 16 hex
// digits (18 characters, which fit in buf), so one address always maps to one id.
std::string picture_id(std::string_view address) {
  std::uint64_t h = 1469598103934665603ull;
  for (const unsigned char c : address) h = (h ^ c) * 1099511628211ull;
  char buf[24];
  std::snprintf(buf, sizeof buf, "lv%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// The platform can fetch a picture when it is one the sandbox serves and the
// scenario has not marked it broken.
bool fetchable(const SandboxContext& ctx, std::string_view address) {
  const auto port = std::to_string(ctx.http_port);
  std::string_view name;
  // Both loopback spellings on the plain port are accepted; ctx.http_port must already hold the
  // bound port.
  for (const auto& prefix : {"http://127.0.0.1:" + port + "/images/", "http://localhost:" + port + "/images/"}) {
    if (address.starts_with(prefix)) name = address.substr(prefix.size());
  }
  // An address matching neither prefix leaves name empty and is refused.
  if (name.empty() || name.size() > 100) return false;
  const bool safe = std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
  });
  // Dots are allowed one at a time; ".." is refused anywhere in the name.
  if (!safe || name.find("..") != std::string_view::npos) return false;
  const auto& broken = ctx.state.scenario()->broken_images;
  // A name is refused only on an exact match in broken_images.
  return std::find(broken.begin(), broken.end(), name) == broken.end();
}

// A missing field gives an empty string.
std::string form_field(std::string_view form, std::string_view key) {
  return percent_decode(raw_param(form, key).value_or(""));
}

}  // namespace

void add_creator_routes(httplib::Server& server, SandboxContext& ctx) {
  server.Post("/mp/agw/article_material/photo/catch_picture",
              [&ctx](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                // The body is read before any check, so refused requests still consume it.
                const auto body = read_body(reader);
                const auto session = request_session(ctx, req);
                // Without a session the reply is code 4001 and nothing is recorded.
                if (!session) return res.set_content(platform_reply(4001, "用户未登录"), kJson);
                // "upfile=" ADDRESS "&version=2", the address unencoded: it may
                // itself hold "&" and "=".
                std::string_view address = body;
                if (!address.starts_with("upfile=")) return res.set_content(platform_reply(1, "参数错误"), kJson);
                // Seven is the length of "upfile=".
                address.remove_prefix(7);
                if (const auto v = address.rfind("&version="); v != std::string_view::npos) {
                  address = address.substr(0, v);
                }
                const bool ok = fetchable(ctx, address);
                const auto id = ok ? picture_id(address) : std::string();
                // Every logged-in attempt is recorded before the reply is chosen; a failed one
                // gets an empty image_id.
                ctx.state.record("uploads", {{"user", session->user}, {"url", address}, {"image_id", id}});
                if (!ok) return res.set_content(platform_reply(2, "图片抓取失败"), kJson);
                // Built as text because the id holds only "lv" and hex digits and needs no
                // escaping.
                const auto data = "{\"web_uri\": \"pgc-image/" + id + "\", \"url\": \"http://" + ctx.plain_host() +
                                  "/large/pgc-image/" + id + "\", \"width\": 360, \"height\": 240}";
                res.set_content(platform_reply(0, "success", data), kJson);
              });

  server.Post("/core/article/edit_article_post/",
              [&ctx](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                const auto form = read_body(reader);
                const auto query = query_of(req.target);
                // Query checks come before the session check, so a bad query answers code 1 even
                // without a login.
                if (raw_param(query, "source") != "mp" || raw_param(query, "type") != "article") {
                  return res.set_content(platform_reply(1, "参数错误"), kJson);
                }
                const auto session = request_session(ctx, req);
                if (!session) return res.set_content(platform_reply(4001, "用户未登录"), kJson);

                // The raw form is kept next to the decoded title, content and covers.
                nlohmann::json entry = {{"user", session->user},
                                        {"form", form},
                                        {"title", form_field(form, "title")},
                                        {"content", form_field(form, "content")},
                                        {"covers", form_field(form, "pgc_feed_covers")}};
                // Records the entry with its outcome, moving it, then sends the reply; each path
                // below calls it at most once.
                const auto answer = [&](const char* outcome, const std::string& reply) {
                  entry["outcome"] = outcome;
                  ctx.state.record("submissions", std::move(entry));
                  res.set_content(reply, kJson);
                };
                // An empty title or content is rejected and recorded without consulting
                // judge_post.
                if (entry["title"].get_ref<const std::string&>().empty() ||
                    entry["content"].get_ref<const std::string&>().empty()) {
                  return answer("rejected", platform_reply(2, "标题和正文不能为空"));
                }
                // A missing sid_guard cookie is passed on as an empty text.
                const auto guard = cookie_value(req.get_header_value("Cookie"), "sid_guard").value_or("");
                switch (ctx.state.judge_post(*session, guard)) {
                  case PostVerdict::confirm_needed:
                    return answer("confirm_required", platform_reply(2222, "请重新确认登录身份"));
                  case PostVerdict::too_frequent:
                    return answer("too_frequent", platform_reply(7, "发文频率过高，请稍后再试"));
                  case PostVerdict::accepted:
                    break;
                }
                // Gives 19 digits: 7000000000000000000 plus a hash of the form text below 10^9.
                // Within one run, the same form always gets the same id.
                const auto pgc_id = std::to_string(7000000000000000000ull + std::hash<std::string>{}(form) % 1000000000ull);
                answer("accepted", platform_reply(0, "成功", "{\"pgc_id\": \"" + pgc_id + "\"}"));
              });
}

}  // namespace lv::sandbox

// The sign-on service and the creator back end's session pages: a login page,
// tickets through /pc_auth_confirm/, the phone check, and the account check.
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "raw_query.hpp"
#include "routes.hpp"

namespace lv::sandbox {

namespace {

using services::percent_decode;
using services::query_of;
using services::raw_param;

constexpr const char* kHtml = "text/html; charset=utf-8";
// The fallback landing page after a confirmed ticket, and the page the login hint links to.
constexpr std::string_view kArticlesPath = "/profile_v3/graphic/articles";
// The redirect_url that login_start puts in its service address.
constexpr std::string_view kArticlesBase64 = "L3Byb2ZpbGVfdjMvZ3JhcGhpYy9hcnRpY2xlcw==";

// Only the standard alphabet is accepted: any other character, including whitespace or a percent
// escape, gives an empty result, and decoding stops at the first '='. Each character adds 6 bits,
// and a byte is emitted whenever 8 are buffered, so two characters give one byte with 4 bits left
// over.
std::string base64_decode(std::string_view in) {
  static constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (const char c : in) {
    if (c == '=') break;
    const auto v = alphabet.find(c);
    if (v == std::string_view::npos) return {};
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

// The service address of a sign-on request. It travels unencoded and carries
// a query of its own, so it is everything after "service=".
std::string service_of(const httplib::Request& req) {
  // "service=" counts only at the start of the query or after '&', so "xservice=" is not taken.
  const auto query = query_of(req.target);
  const auto pos = query.find("service=");
  if (pos == std::string_view::npos || (pos > 0 && query[pos - 1] != '&')) return {};
  return percent_decode(query.substr(pos + 8), false);
}

// The raw redirect_url of a service address (Base64 of a local path).
std::string redirect_of(std::string_view service) {
  // A missing redirect_url gives an empty string; the value stays undecoded, the form
  // ticket_location passes on.
  const auto r = raw_param(query_of(service), "redirect_url");
  return r ? std::string(*r) : std::string();
}

// Where a confirmed ticket leads: the decoded redirect_url when it is a plain
// local path, the articles page otherwise.
std::string landing_path(std::string_view redirect_b64) {
  const auto path = base64_decode(redirect_b64);
  // The decoded path must be longer than one character and begin with a single '/'; "//host" would
  // leave the site, and CR, LF or backslash are refused. Invalid Base64 decodes to empty and also
  // falls back to the articles page.
  const bool local = path.size() > 1 && path.front() == '/' && path[1] != '/' &&
                     path.find_first_of("\r\n\\") == std::string::npos;
  return local ? path : std::string(kArticlesPath);
}

std::string ticket_location(const std::string& host, const std::string& ticket, std::string_view redirect) {
  // The location is protocol-relative, and the login POST prefixes "https:"; redirect is appended
  // as received.
  std::string location = "//" + host + "/pc_auth_confirm/?ticket=" + ticket;
  if (!redirect.empty()) location += "&redirect_url=" + std::string(redirect);
  return location;
}

std::string login_start(const std::string& host) {
  // The service address is not encoded, which fits service_of taking everything after "service=".
  return "/auth_index/?service=https://" + host + "/pc_auth_confirm/?redirect_url=" + std::string(kArticlesBase64);
}

std::string session_cookie(const char* name, const std::string& value) {
  // Path=/ lets every route on this host see the cookie.
  return std::string(name) + "=" + value + "; Path=/; Secure";
}

// title and body are inserted as given, so callers escape any text that came from outside.
std::string page(std::string_view title, std::string_view body) {
  return "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" + std::string(title) +
         "</title><style>body{font-family:sans-serif;background:#f4f5f7;margin:0}"
         ".box{width:380px;margin:80px auto;background:#fff;padding:28px 32px;border-radius:6px;"
         "box-shadow:0 1px 4px rgba(0,0,0,.15)}label{display:block;margin:12px 0}"
         "input{width:100%;padding:6px;box-sizing:border-box}button{margin-top:12px;width:100%;padding:8px;"
         "background:#f04142;color:#fff;border:0;border-radius:4px}.error{color:#c00}.hint{color:#888;"
         "font-size:12px}li{margin:6px 0}</style></head><body><div class=\"box\">" +
         std::string(body) + "</div></body></html>";
}

std::string login_page(const Scenario& scenario, const std::string& service, std::string_view error) {
  // The form is prefilled with the first account's user and password, and blank when the scenario
  // has no accounts.
  const ScenarioAccount* first = scenario.accounts.empty() ? nullptr : &scenario.accounts.front();
  std::string body = "<h1>用户登录</h1>";
  if (!error.empty()) body += "<p class=\"error\">" + html_escape(error) + "</p>";
  // The service address rides in a hidden field, so the POST carries it back whether the login
  // succeeds or fails.
  body += "<form method=\"post\" action=\"/auth_index/login\">"
          "<input type=\"hidden\" name=\"service\" value=\"" + html_escape(service) + "\">"
          "<label>账号 <input name=\"user\" value=\"" + html_escape(first ? first->user : "") + "\"></label>"
          "<label>密码 <input type=\"password\" name=\"password\" value=\"" +
          html_escape(first ? first->password : "") + "\"></label>"
          "<button type=\"submit\">登录</button></form>"
          "<p class=\"hint\">沙盒平台：演示账号已预先填写，直接点击登录即可。</p>"
          "<p class=\"hint\"><a href=\"" + std::string(kArticlesPath) + "\">已登录？进入作品管理</a></p>";
  return page("用户登录 - 创作平台沙盒", body);
}

std::string articles_page(const SandboxContext& ctx, const Session& session) {
  const auto scenario = ctx.state.scenario();
  const auto* account = scenario->account(session.user);
  std::string list;
  const auto logs = ctx.state.logs();
  // The list is built from the capped submissions log, so only accepted posts still among its last
  // kLogCap entries appear.
  for (const auto& s : logs["submissions"]) {
    if (s.value("user", "") == session.user && s.value("outcome", "") == "accepted") {
      list += "<li>" + html_escape(s.value("title", "")) + " <a href=\"/phone_verify/\">删除</a></li>";
    }
  }
  if (list.empty()) list = "<li>还没有发表的文章。</li>";
  return page("作品管理 - 创作平台沙盒",
              "<h1>作品管理</h1><p>" + html_escape(account ? account->screen_name : session.user) +
                  "，欢迎回来。</p><ul>" + list + "</ul><p class=\"hint\">删除文章需要先完成手机验证。</p>");
}

void redirect(httplib::Response& res, const std::string& location) {
  res.status = 302;
  res.set_header("Location", location);
}

}  // namespace

void add_sign_on_routes(httplib::Server& server, SandboxContext& ctx) {
  server.Get("/auth_index/", [&ctx](const httplib::Request& req, httplib::Response& res) {
    const auto service = service_of(req);
    const auto host = request_host(ctx, req);
    // Without a session the login page is shown, carrying the service address through.
    const auto session = request_session(ctx, req);
    if (!session) {
      res.set_content(login_page(*ctx.state.scenario(), service, ""), kHtml);
      return;
    }
    // A signed-in session is sent straight on with a ticket, unless the
    // platform wants the phone checked first.
    if (ctx.state.scenario()->phone_check_fails && !session->phone_verified) {
      // The refusal is logged, and the browser goes to the phone check instead of getting a
      // ticket.
      ctx.state.record("events", {{"kind", "ticket_refused"}, {"user", session->user}});
      redirect(res, "//" + host + "/phone_verify/");
      return;
    }
    // The ticket location points back at this host with the service's redirect_url, so
    // /pc_auth_confirm/ can land on it.
    const auto ticket = ctx.state.issue_ticket(session->id);
    ctx.state.record("events", {{"kind", "ticket_issued"}, {"user", session->user}});
    redirect(res, ticket_location(host, ticket, redirect_of(service)));
  });

  server.Post("/auth_index/login", [&ctx](const httplib::Request& req, httplib::Response& res) {
    const auto user = req.get_param_value("user");
    const auto service = req.get_param_value("service");
    // A failed login re-renders the page with an error and the same service address.
    const auto session = ctx.state.log_in(user, req.get_param_value("password"));
    if (!session) {
      ctx.state.record("events", {{"kind", "login_failed"}, {"user", user}});
      res.set_content(login_page(*ctx.state.scenario(), service, "账号或密码错误"), kHtml);
      return;
    }
    ctx.state.record("events", {{"kind", "login"}, {"user", session->user}});
    // The same id goes out as both sessionid and sid_tt; session_of accepts either.
    res.set_header("Set-Cookie", session_cookie("sessionid", session->id));
    res.headers.emplace("Set-Cookie", session_cookie("sid_tt", session->id));
    const auto ticket = ctx.state.issue_ticket(session->id);
    // A fresh login gets its ticket at once, without the phone check that GET /auth_index/ may
    // demand.
    redirect(res, "https:" + ticket_location(request_host(ctx, req), ticket, redirect_of(service)));
  });

  server.Get("/pc_auth_confirm/", [&ctx](const httplib::Request& req, httplib::Response& res) {
    // The ticket is looked up undecoded; a missing, expired, used or orphaned ticket restarts
    // sign-on.
    const auto ticket = raw_param(query_of(req.target), "ticket");
    const auto session = ticket ? ctx.state.redeem_ticket(*ticket) : std::nullopt;
    if (!session) {
      redirect(res, login_start(request_host(ctx, req)));
      return;
    }
    ctx.state.record("events", {{"kind", "confirmed"}, {"user", session->user}});
    // sid_guard carries the guard redeem_ticket just issued, which judge_post compares with
    // confirmed_guard.
    res.set_header("Set-Cookie", session_cookie("sid_guard", session->guard));
    const auto r = raw_param(query_of(req.target), "redirect_url");
    redirect(res, landing_path(r ? *r : std::string_view{}));
  });

  server.Get(std::string(kArticlesPath), [&ctx](const httplib::Request& req, httplib::Response& res) {
    const auto session = request_session(ctx, req);
    if (!session) return redirect(res, login_start(request_host(ctx, req)));
    res.set_content(articles_page(ctx, *session), kHtml);
  });

  server.Get("/phone_verify/", [&ctx](const httplib::Request& req, httplib::Response& res) {
    // The code is prefilled, and the POST does not read it.
    if (!request_session(ctx, req)) return redirect(res, login_start(request_host(ctx, req)));
    res.set_content(page("手机验证 - 创作平台沙盒",
                         "<h1>手机验证</h1><p>为了账号安全，请输入发送到绑定手机的验证码。</p>"
                         "<form method=\"post\" action=\"/phone_verify/\">"
                         "<label>验证码 <input name=\"code\" value=\"246810\"></label>"
                         "<button type=\"submit\">验证</button></form>"
                         "<p class=\"hint\">沙盒平台：验证码已预先填写。</p>"),
                    kHtml);
  });

  server.Post("/phone_verify/", [&ctx](const httplib::Request& req, httplib::Response& res) {
    const auto session = request_session(ctx, req);
    // verify_phone renews the guard, and the new sid_guard replaces the browser's old one;
    // confirmed_guard is not touched.
    const auto verified = session ? ctx.state.verify_phone(session->id) : std::nullopt;
    if (!verified) return redirect(res, login_start(request_host(ctx, req)));
    ctx.state.record("events", {{"kind", "phone_verified"}, {"user", verified->user}});
    res.set_header("Set-Cookie", session_cookie("sid_guard", verified->guard));
    redirect(res, std::string(kArticlesPath));
  });

  // With no known session the reply has code 4001 and empty data. Otherwise it has code 0 and the
  // account's screen name, or the user name when the scenario lacks that account.
  server.Get("/mp/agw/media/get_media_info", [&ctx](const httplib::Request& req, httplib::Response& res) {
    const auto session = request_session(ctx, req);
    // ordered_json keeps code, message and data in insertion order.
    nlohmann::ordered_json reply;
    if (!session) {
      reply = {{"code", 4001}, {"message", "用户未登录"}, {"data", nlohmann::json::object()}};
    } else {
      const auto scenario = ctx.state.scenario();
      const auto* account = scenario->account(session->user);
      const std::string name = account ? account->screen_name : session->user;
      // The numeric id is std::hash of the user name reduced below 10^11, so the same user gets
      // the same id within one run.
      reply = {{"code", 0},
               {"message", "success"},
               {"data", {{"user", {{"id", std::hash<std::string>{}(session->user) % 100000000000ull},
                                   {"screen_name", name}}},
                         {"media", {{"display_name", name}}}}}};
    }
    res.set_content(reply.dump(), "application/json; charset=utf-8");
  });
}

}  // namespace lv::sandbox

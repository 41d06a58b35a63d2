// The plain-HTTP roles (time source, update document, the vendor's registry
// and feedback), the pictures, and the inspection endpoints tests read.
#include <httplib.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "local_time.hpp"
#include "picture.hpp"
#include "registry_routes.hpp"
#include "routes.hpp"

namespace lv::sandbox {

namespace {

constexpr const char* kPlain = "text/plain; charset=utf-8";
// The most entries taken from each of the registry's two lists for the inspection document.
constexpr std::size_t kInspectLimit = 200;

// Two lowercase digits per byte, high nibble first: byte 0x3A becomes "3a", so n bytes give 2n
// characters.
std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

void serve_picture(httplib::Response& res, const std::string& name) {
  res.set_content(picture_png(name), "image/png");
}

// Builds what /_sandbox/log returns: the state's three logs plus the registry's recent titles and
// feedback, up to kInspectLimit of each.
nlohmann::json inspection(SandboxContext& ctx) {
  auto out = ctx.state.logs();
  auto& registered = out["registered"] = nlohmann::json::array();
  for (const auto& t : ctx.registry.recent_titles(kInspectLimit)) {
    registered.push_back({{"key", t.key}, {"at_ms", t.first_seen_ms}, {"peer", t.peer}});
  }
  auto& feedback = out["feedback"] = nlohmann::json::array();
  // Raw bytes need not be UTF-8; the hex forms carry them exactly.
  for (const auto& f : ctx.registry.recent_feedback(kInspectLimit)) {
    feedback.push_back({{"data", f.data},
                        {"qq", f.qq},
                        {"data_hex", hex(f.data)},
                        {"qq_hex", hex(f.qq)},
                        {"peer", f.peer},
                        {"at_ms", f.received_ms}});
  }
  // Newest last, like the other lists.
  std::reverse(registered.begin(), registered.end());
  std::reverse(feedback.begin(), feedback.end());
  return out;
}

}  // namespace

void add_picture_routes(httplib::Server& server, SandboxContext& ctx) {
  // A name is 1 to 100 letters, digits, dots, underscores or hyphens, the same set parse_scenario
  // accepts for image names; any other path matches no route.
  server.Get(R"(/images/([A-Za-z0-9_.\-]{1,100}))", [&ctx](const httplib::Request& req, httplib::Response& res) {
    const auto name = req.matches[1].str();
    // A name in the scenario's broken_images gets a 404 with no body. The scenario is held as a
    // shared snapshot, so a concurrent replacement cannot free the list during the search.
    const auto& broken = ctx.state.scenario()->broken_images;
    if (std::find(broken.begin(), broken.end(), name) != broken.end()) {
      res.status = 404;
      return;
    }
    serve_picture(res, name);
  });
  // The second capture is the name; broken_images is not consulted on this path.
  server.Get(R"(/(large|list)/pgc-image/([A-Za-z0-9_.\-]{1,100}))",
             [](const httplib::Request& req, httplib::Response& res) { serve_picture(res, req.matches[2].str()); });
}

void add_plain_routes(httplib::Server& server, SandboxContext& ctx) {
  services::add_registry_routes(server, ctx.registry);

  server.Get("/", [](const httplib::Request&, httplib::Response& res) {
    // The Date header is what the time source role supplies; the body only shows that the server
    // answers.
    res.set_header("Date", http_date(Clock::now()));
    res.set_content("lumvarra sandbox\n", kPlain);
  });

  server.Get("/update-doc", [&ctx](const httplib::Request&, httplib::Response& res) {
    const auto scenario = ctx.state.scenario();
    const auto url =
        scenario->update_url.empty() ? "http://" + ctx.plain_host() + "/download" : scenario->update_url;
    res.set_content("鹿鸣助手更新说明（沙盒）\n软件版本=" + scenario->update_version + "；\n更新网址=" + url +
                        "；\n",
                    kPlain);
  });

  server.Get("/download", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<!DOCTYPE html><meta charset=\"utf-8\"><title>下载</title><p>这是沙盒的更新下载页，没有真正的安装包。</p>",
                    "text/html; charset=utf-8");
  });

  server.Get("/_sandbox/log", [&ctx](const httplib::Request&, httplib::Response& res) {
    // The replace handler makes dump substitute invalid UTF-8 instead of throwing, so odd feedback
    // bytes cannot fail the request; data_hex and qq_hex still carry them exactly.
    res.set_content(inspection(ctx).dump(2, ' ', false, nlohmann::json::error_handler_t::replace), kJson);
  });

  server.Post("/_sandbox/scenario", [&ctx](const httplib::Request& req, httplib::Response& res) {
    try {
      // Only a scenario that parses replaces the old one, and doing so drops all sessions, tickets
      // and post times; a parse error goes back as its text with status 400.
      ctx.state.replace_scenario(parse_scenario(req.body));
      res.set_content("{\"ok\": true}", kJson);
    } catch (const std::exception& e) {
      res.status = 400;
      res.set_content(nlohmann::json{{"error", e.what()}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                      kJson);
    }
  });
}

}  // namespace lv::sandbox

// Dayu author content and the platform's search suggestions.
#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "local_time.hpp"
#include "raw_query.hpp"
#include "routes.hpp"

namespace lv::sandbox {

namespace {

using services::percent_decode;
using services::query_of;
using services::raw_param;


// Returns false for an empty string, so a present but empty "_" parameter is refused along with
// any non-digit one.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string image_address(const SandboxContext& ctx, const std::string& image) {
  if (image.starts_with("http://") || image.starts_with("https://")) return image;
  return "http://" + ctx.plain_host() + "/images/" + image;
}

// Paragraphs and pictures interleaved, pictures in both placeholder forms the
// platform writes: every odd picture as a text-image.
std::string body_html(const ScenarioArticle& a) {
  // A scenario body is returned as written, without escaping; only generated paragraphs go through
  // html_escape.
  if (!a.body.empty()) return a.body;
  std::string html;
  // Runs to the longer list so neither list is cut short: three paragraphs and one image give p0,
  // img0, p1, p2. Placeholder k is the image's index, matching its place in inner_imgs.
  const auto n = std::max(a.paragraphs.size(), a.images.size());
  for (std::size_t k = 0; k < n; ++k) {
    if (k < a.paragraphs.size()) html += "<p>" + html_escape(a.paragraphs[k]) + "</p>";
    if (k < a.images.size()) {
      html += k % 2 == 0 ? "<p class=\"imgbox\">" : "<p class=\"imgbox text-image\">";
      html += "<!--{img:" + std::to_string(k) + "}--></p>";
    }
  }
  return html;
}

nlohmann::ordered_json article_json(const SandboxContext& ctx, const ScenarioAuthor& author, std::size_t index,
                                    Clock::time_point now) {
  const auto& a = author.articles[index];
  // created_at and published_at share one text: the request time moved back by age_minutes.
  const auto created = created_at_text(now - std::chrono::minutes(a.age_minutes));
  auto images = nlohmann::ordered_json::array();
  for (const auto& image : a.images) {
    // Every picture is announced as 360 by 240, the size picture_png draws.
    images.push_back({{"url", image_address(ctx, image)}, {"width", 360}, {"height", 240}});
  }
  // The id joins the author id and the article's position, so it changes if the scenario reorders
  // articles.
  return {{"id", author.id + "-" + std::to_string(index)},
          {"title", a.title},
          {"author_name", author.name},
          {"created_at", created},
          {"published_at", created},
          {"body", {{"text", body_html(a)}, {"inner_imgs", images}}}};
}

void reply(httplib::Response& res, int status, const nlohmann::ordered_json& body) {
  res.status = status;
  res.set_content(body.dump(), kJson);
}

}  // namespace

void add_content_routes(httplib::Server& server, SandboxContext& ctx) {
  server.Get(R"(/contents/author/([A-Za-z0-9_.\-]+))", [&ctx](const httplib::Request& req,
                                                              httplib::Response& res) {
    const auto query = query_of(req.target);
    const auto biz = raw_param(query, "biz_id");
    const auto stamp = raw_param(query, "_");
    // An absent _size means 50. from_chars takes no sign for an unsigned value, and the end check
    // below refuses trailing text, so "10x" or "-1" gives 400.
    const auto size_text = raw_param(query, "_size").value_or("50");
    std::size_t size = 0;
    const auto [end, ec] = std::from_chars(size_text.data(), size_text.data() + size_text.size(), size);
    // biz_id must be exactly 1002 and the "_" stamp exactly 13 digits; an absent parameter
    // compares unequal or fails the check.
    if (biz != "1002" || !stamp || stamp->size() != 13 || !all_digits(*stamp) || ec != std::errc{} ||
        end != size_text.data() + size_text.size()) {
      return reply(res, 400, {{"code", 400}, {"message", "bad request"}});
    }
    const auto scenario = ctx.state.scenario();
    const auto* author = scenario->author(req.matches[1].str());
    if (!author) return reply(res, 404, {{"code", 404}, {"message", "author not found"}});
    auto data = nlohmann::ordered_json::array();
    const auto now = Clock::now();
    // _size caps the count; 0 yields an empty data array with code 0.
    for (std::size_t i = 0; i < author->articles.size() && i < size; ++i) {
      data.push_back(article_json(ctx, *author, i, now));
    }
    reply(res, 200, {{"code", 0}, {"data", data}});
  });

  server.Get(R"(/2/article/search_sug/?)", [&ctx](const httplib::Request& req, httplib::Response& res) {
    // A missing keyword decodes to empty and gets an empty data array.
    const auto keyword = percent_decode(raw_param(query_of(req.target), "keyword").value_or(""));
    auto data = nlohmann::ordered_json::array();
    if (!keyword.empty()) {
      const auto scenario = ctx.state.scenario();
      for (const auto& author : scenario->authors) {
        for (const auto& a : author.articles) {
          // Only articles marked suggested whose title equals the decoded keyword exactly are
          // offered, one entry per matching article.
          if (a.suggested && a.title == keyword) data.push_back({{"keyword", a.title}});
        }
      }
      // Any non-empty keyword also gets these two suffixed forms after the title matches, so its
      // list is never empty.
      data.push_back({{"keyword", keyword + " 视频"}});
      data.push_back({{"keyword", keyword + "是真的吗"}});
    }
    // This reply carries msg and no code, unlike the author route.
    reply(res, 200, {{"data", data}, {"msg", "success"}});
  });
}

}  // namespace lv::sandbox

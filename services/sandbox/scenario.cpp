/*
 * Turns scenario JSON into an immutable Scenario, throwing std::runtime_error with a "scenario: "
 * message at the first problem. Missing or null keys take defaults and wrong types are errors.
 * Names that end up in URL paths must be path-safe, and duplicates and oversized lists are
 * refused. account and author find entries by a linear scan of the parsed lists.
 */
#include "scenario.hpp"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace lv::sandbox {

namespace {

using nlohmann::json;

// Caps are checked after the whole list is read, so a bad entry in an oversized list is reported
// first.
constexpr std::size_t kMaxAccounts = 20;
constexpr std::size_t kMaxAuthors = 200;
constexpr std::size_t kMaxArticles = 50;  // the client asks for at most 50
constexpr std::size_t kMaxImages = 20;

[[noreturn]] void bad(const std::string& what) { throw std::runtime_error("scenario: " + what); }

template <class T>
T get_or(const json& j, const char* key, T fallback) {
  // A missing or null key gives the fallback; a value of another type is an error naming the key.
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return fallback;
  try {
    return it->get<T>();
  } catch (const json::exception&) {
    bad(std::string("wrong type for \"") + key + "\"");
  }
}

// Unlike get_or, a present null is an error here, because only a missing key yields the shared
// empty array.
const json& array_at(const json& j, const char* key) {
  static const json empty = json::array();
  const auto it = j.find(key);
  if (it == j.end()) return empty;
  if (!it->is_array()) bad(std::string("\"") + key + "\" must be an array");
  return *it;
}

// Ids and image names travel in URL paths unencoded.
bool path_safe(std::string_view s) {
  // 1 to 100 characters from [A-Za-z0-9._-] with no "..": "a.png" passes, while "a..png" and ""
  // fail.
  if (s.empty() || s.size() > 100) return false;
  for (const char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.';
    if (!ok) return false;
  }
  return s.find("..") == std::string_view::npos;
}

// Only the prefix is checked.
bool absolute(std::string_view s) { return s.starts_with("http://") || s.starts_with("https://"); }

ScenarioArticle parse_article(const json& j) {
  if (!j.is_object()) bad("an article must be an object");
  ScenarioArticle a;
  a.title = get_or<std::string>(j, "title", "");
  if (a.title.empty()) bad("an article needs a title");
  a.age_minutes = get_or<int>(j, "age_minutes", 0);
  a.paragraphs = get_or<std::vector<std::string>>(j, "paragraphs", {});
  a.body = get_or<std::string>(j, "body", "");
  a.images = get_or<std::vector<std::string>>(j, "images", {});
  a.suggested = get_or<bool>(j, "suggested", false);
  if (a.images.size() > kMaxImages) bad("too many images in \"" + a.title + "\"");
  for (const auto& image : a.images) {
    // Each image is either an absolute http(s) address or a path-safe name.
    if (!absolute(image) && !path_safe(image)) bad("bad image name \"" + image + "\"");
  }
  return a;
}

}  // namespace

const ScenarioAccount* Scenario::account(std::string_view user) const {
  for (const auto& a : accounts) {
    // Returns the first match; the pointer lives as long as the Scenario.
    if (a.user == user) return &a;
  }
  return nullptr;
}

const ScenarioAuthor* Scenario::author(std::string_view id) const {
  for (const auto& a : authors) {
    if (a.id == id) return &a;
  }
  return nullptr;
}

std::shared_ptr<const Scenario> parse_scenario(std::string_view json_text) {
  json root;
  try {
    root = json::parse(json_text);
  } catch (const json::parse_error& e) {
    bad(std::string("not JSON: ") + e.what());
  }
  if (!root.is_object()) bad("the top level must be an object");

  auto s = std::make_shared<Scenario>();
  for (const auto& j : array_at(root, "accounts")) {
    if (!j.is_object()) bad("an account must be an object");
    ScenarioAccount a{get_or<std::string>(j, "user", ""), get_or<std::string>(j, "password", ""),
                      get_or<std::string>(j, "screen_name", ""), get_or<std::string>(j, "session", "")};
    // The password may be empty; user and screen_name may not.
    if (a.user.empty() || a.screen_name.empty()) bad("an account needs user and screen_name");
    if (s->account(a.user)) bad("account \"" + a.user + "\" twice");
    // A preset session id must be path-safe; empty means none.
    if (!a.session.empty() && !path_safe(a.session)) bad("bad session for \"" + a.user + "\"");
    s->accounts.push_back(std::move(a));
  }
  if (s->accounts.size() > kMaxAccounts) bad("too many accounts");

  for (const auto& j : array_at(root, "authors")) {
    if (!j.is_object()) bad("an author must be an object");
    ScenarioAuthor a{get_or<std::string>(j, "id", ""), get_or<std::string>(j, "name", ""), {}};
    if (!path_safe(a.id)) bad("bad author id \"" + a.id + "\"");
    // Duplicates are caught before the author's articles are parsed.
    if (s->author(a.id)) bad("author \"" + a.id + "\" twice");
    for (const auto& article : array_at(j, "articles")) a.articles.push_back(parse_article(article));
    if (a.articles.size() > kMaxArticles) bad("too many articles for \"" + a.id + "\"");
    s->authors.push_back(std::move(a));
  }
  if (s->authors.size() > kMaxAuthors) bad("too many authors");

  s->confirm_required = get_or<bool>(root, "confirm_required", false);
  s->phone_check_fails = get_or<bool>(root, "phone_check_fails", false);
  s->max_posts_per_window = get_or<int>(root, "max_posts_per_window", 0);
  s->window_seconds = get_or<int>(root, "window_seconds", 60);
  // A max_posts_per_window of 0 turns the limit off; the window must be 1 to 86400 seconds.
  if (s->max_posts_per_window < 0 || s->window_seconds <= 0 || s->window_seconds > 86400)
    bad("bad rate limit");
  // broken_images entries are not checked; a name outside the /images/ pattern never matches a
  // request.
  s->broken_images = get_or<std::vector<std::string>>(root, "broken_images", {});
  // Without an update object, version stays "1.0" and url stays empty.
  if (const auto it = root.find("update"); it != root.end()) {
    if (!it->is_object()) bad("\"update\" must be an object");
    s->update_version = get_or<std::string>(*it, "version", "1.0");
    s->update_url = get_or<std::string>(*it, "url", "");
  }
  return s;
}

}  // namespace lv::sandbox

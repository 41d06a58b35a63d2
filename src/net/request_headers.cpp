/*
 * Builds the header set of one curl request. add_default_headers completes a caller's raw header
 * text with browser-like lines, and RequestHeaders keeps one value per name, compared ignoring
 * case. install_headers then pulls the Cookie value out for the transfer before turning the rest
 * into curl's list. Because take("Cookie") runs before to_curl_list, the cookie never goes out as
 * an ordinary header line.
 */
#include "net/request_headers.hpp"

#include "core/text.hpp"
#include "net/curl_transfer.hpp"

namespace lv {
namespace {

// The sizes must match, so "Accept" never matches "Accept-Language".
bool same_name(const Text& a, const Text& b) { return a.size() == b.size() && find_text(a, b, 0, true) == 0; }

void append_missing(Text& headers, const char* probe, const Text& line) {
  // The probe matches anywhere in the text, so it also finds a name that appears inside another
  // line's value.
  if (!contains(headers, probe, true)) headers += "\r\n" + line;
}

}  // namespace

void add_default_headers(Text& headers, const Text& url, bool is_post, bool with_user_agent) {
  append_missing(headers, "Accept:", "Accept: */*");
  append_missing(headers, "Referer:", "Referer: " + url);
  append_missing(headers, "Accept-Language:", "Accept-Language: zh-cn");
  if (with_user_agent) append_missing(headers, "User-Agent:", Text("User-Agent: ") + kDefaultUserAgent);
  if (is_post) append_missing(headers, "Content-Type:", "Content-Type: application/x-www-form-urlencoded");
}

void RequestHeaders::set(const Text& name, const Text& value) {
  for (auto& [n, v] : items_)
    if (same_name(n, name)) {
      v = value;
      return;
    }
  items_.emplace_back(name, value);
}

std::optional<Text> RequestHeaders::take(const Text& name) {
  for (auto it = items_.begin(); it != items_.end(); ++it)
    if (same_name(it->first, name)) {
      Text value = std::move(it->second);
      items_.erase(it);
      return value;
    }
  return std::nullopt;
}

curl_slist* RequestHeaders::to_curl_list() const {
  curl_slist* list = nullptr;
  auto add = [&list](const Text& line) {
    // On failure curl_slist_append returns null, so the lines built so far are kept.
    if (curl_slist* grown = curl_slist_append(list, line.c_str())) list = grown;
  };
  for (const auto& [name, value] : items_)
    add(value.empty() ? name + ";" : name + ": " + value);  // "name;" is curl's form of an empty value
  for (const char* own : {"Accept", "Content-Type", "Expect"}) {
    bool given = false;
    // Compared like set, so a caller's "accept" counts as given.
    for (const auto& item : items_) given = given || same_name(item.first, own);
    if (!given) add(Text(own) + ":");  // "name:" removes curl's own header
  }
  return list;
}

curl_slist* install_headers(CurlTransfer& transfer, RequestHeaders headers) {
  if (std::optional<Text> cookie = headers.take("Cookie")) transfer.set_caller_cookie(*cookie);
  curl_slist* list = headers.to_curl_list();
  curl_easy_setopt(transfer.easy(), CURLOPT_HTTPHEADER, list);
  return list;
}

}  // namespace lv

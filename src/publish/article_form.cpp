/*
 * Turns an article's content and picture lists, each split at "*----*" marks, into the texts of
 * one submission. The body HTML pairs each paragraph with its picture, re-hosted through the
 * caller's uploader, and a JSON cover list holds up to three entries. The URL-encoded form carries
 * both, beside two fixed header blocks and checks that read the platform's reply by plain
 * substring search. build_article_html supplies the body and covers that build_article_form then
 * encodes, so it runs first.
 */
#include "publish/article_form.hpp"

#include <algorithm>
#include <string>

#include "core/text.hpp"
#include "net/encodings.hpp"

namespace lv {
namespace {

constexpr char kMark[] = "*----*";
constexpr char kDoubleMark[] = "*----**----*";
constexpr int kMaxCovers = 3;

Text collapse_double_marks(Text text) {
  // A run of several marks can need more than one pass to shrink to one. Marks still adjacent
  // after ten rounds give empty pieces in the split.
  for (int round = 0; round < 10; ++round) text = replace_all(text, kDoubleMark, kMark);
  return text;
}

}  // namespace

std::vector<Text> split_at_marks(const Text& text) { return split(collapse_double_marks(text), kMark); }

Text image_block(const Text& image_id, const Text& body_image_host) {
  return "<p><br></p><div class=\"pgc-img\"><img class=\"\" src=\"http://" + body_image_host +
         "/large/pgc-image/" + image_id +
         "\" data-ic=\"false\" data-ic-uri=\"\" data-height=\"411\" data-width=\"557\" image_type=\"1\" "
         "web_uri=\"pgc-image/" +
         image_id + "\" img_width=\"557\" img_height=\"411\"><p class=\"pgc-img-caption\"></p></div>";
}

Text cover_entry(int ordinal, const Text& image_id, const Text& cover_image_host) {
  return "{\"id\":" + std::to_string(ordinal) + ",\"url\":\"https://" + cover_image_host + "/list/pgc-image/" +
         image_id + "\",\"uri\":\"pgc-image/" + image_id + "\",\"origin_uri\":\"pgc-image/" + image_id +
         "\",\"ic_uri\":\"\",\"thumb_width\":1024,\"thumb_height\":714}";
}

ArticleHtml build_article_html(const Text& content, const Text& images, const ImageUploader& upload,
                               const Text& body_image_host, const Text& cover_image_host) {
  const std::vector<Text> pictures = split_at_marks(images);
  const std::vector<Text> paragraphs = split_at_marks(content);
  const auto upload_of = [&](const Text& address) { return address.empty() ? Text() : upload(address); };

  ArticleHtml html;
  // The longer list sets the count, so surplus items still appear. For example, 3 paragraphs and 5
  // pictures give p1 img1 p2 img2 p3 img3 img4 img5.
  const size_t n = std::max(pictures.size(), paragraphs.size());
  for (size_t k = 0; k < n; ++k) {
    if (k < paragraphs.size()) html.body += "<p>" + paragraphs[k] + "</p><br>";
    // Empty pieces from the split are never passed to the uploader.
    if (k < pictures.size() && !pictures[k].empty()) {
      const Text id = upload(pictures[k]);
      if (!id.empty()) html.body += image_block(id, body_image_host);
    }
  }

  std::vector<Text> entries;
  // With 1 or 2 pictures only the first is tried, as the single cover. With 3 or more, pictures
  // are uploaded in order until three succeed. The ordinals count successes, so they run 1 to 3
  // without gaps. Cover uploads are separate calls from the body uploads above.
  if (pictures.size() < kMaxCovers) {
    // A failed upload of the only cover sends no cover at all rather than an entry with an empty id.
    const Text id = pictures.empty() ? Text() : upload_of(pictures[0]);
    if (!id.empty()) entries.push_back(cover_entry(1, id, cover_image_host));
  } else {
    for (const Text& address : pictures) {
      const Text id = upload_of(address);
      if (!id.empty()) entries.push_back(cover_entry(static_cast<int>(entries.size()) + 1, id, cover_image_host));
      if (entries.size() == kMaxCovers) break;
    }
  }
  // Entries are joined by commas with none trailing, and no entry gives "[]".
  html.covers = "[";
  for (size_t i = 0; i < entries.size(); ++i) html.covers += (i ? "," : "") + entries[i];
  html.covers += "]";
  return html;
}

Text build_article_form(const Text& title, const Text& body, const Text& covers) {
  // Only the title, content and covers vary, each percent-encoded; every other field is a fixed
  // value.
  return "article_type=0&title=" + url_encode(title, true, true) + "&content=" + url_encode(body, true, true) +
         "&activity_tag=0&title_id=0981949732083_7143842145992688&claim_origin=0&article_ad_type=3"
         "&add_third_title=0&recommend_auto_analyse=0&tag=&article_label=&is_fans_article=0"
         "&quote_hot_spot=0&govern_forward=0&push_status=0&push_android_title=&push_android_summary="
         "&push_ios_summary=&timer_status=0&timer_time=&column_chosen=0&pgc_id=0&qy_self_recommendation=0"
         "&pgc_feed_covers=" +
         url_encode(covers, true, true) + "&need_pay=0&from_diagnosis=0&save=1";
}

Text submission_headers(size_t form_length) {
  // The last line has no CR LF. form_length is the size of the finished encoded form.
  return "Connection: keep-alive\r\n"
         "Pragma: no-cache\r\n"
         "Cache-Control: no-cache\r\n"
         "Accept: application/json, text/plain, */*\r\n"
         "Content-Type: application/x-www-form-urlencoded;charset=UTF-8\r\n"
         "Accept-Language: zh-CN,zh;q=0.9\r\n"
         "Content-Length: " +
         std::to_string(form_length);
}

Text confirmation_headers() {
  return "Connection: keep-alive\r\n"
         "Upgrade-Insecure-Requests: 1\r\n"
         "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,image/apng,*/*;q=0.8\r\n"
         "Accept-Language: zh-CN,zh;q=0.9";
}

bool submission_accepted(const Text& reply) {
  // Both substrings must appear exactly as the reply spells them, space after the colon included.
  return contains(reply, "code\": 0", true) && contains(reply, "\\u6210\\u529f", true);
}

bool confirmation_demanded(const Text& reply) { return contains(reply, "code\": 2222", true); }

Text refusal_text(const Text& reply) { return "ERROR:" + js_unescape(text_between(reply, "message\": \"", "\"")); }

}  // namespace lv

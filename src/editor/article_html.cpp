/*
 * Turns a waiting-list row into what the article editor shows: picture ids and content, both
 * separated by "*----*" marks, are split into lists, interleaved as paragraphs and image blocks,
 * and escaped into a SetContent call.
 */
#include "editor/article_html.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "editor/synonyms.hpp"
#include "ui_state/window_model.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

const Text& mark() {
  static const Text m = "*----*";
  return m;
}

Text collapse_marks(Text text) {
  // Ten rounds halve runs of up to 1,024 adjacent marks down to one.
  for (int i = 0; i < 10; ++i) text = replace_all(text, "*----**----*", mark());
  return text;
}

const Text& picture_block() {
  static const Text block =
      "<p><br></p><div class=\"pgc-img\"><img class=\"\" src=\"[图片ID]\" data-ic=\"false\" data-ic-uri=\"\" "
      "data-height=\"411\" data-width=\"557\" image_type=\"1\" web_uri=\"[图片ID]\" img_width=\"557\" "
      "img_height=\"411\"><p class=\"pgc-img-caption\"></p></div>";
  return block;
}

}  // namespace

Text build_article_html(const Text& pictures, const Text& content) {
  const auto images = split(collapse_marks(pictures), mark());
  const auto paragraphs = split(collapse_marks(content), mark());
  Text html;
  const size_t n = std::max(images.size(), paragraphs.size());
  for (size_t k = 0; k < n; ++k) {
    // An empty paragraph still gives "<p></p>", but an empty picture id gives no image block, so
    // gaps in the picture list add nothing.
    if (k < paragraphs.size()) html += "<p>" + paragraphs[k] + "</p>";
    if (k < images.size() && !images[k].empty()) html += replace_all(picture_block(), "[图片ID]", images[k]);
  }
  return html;
}

Text set_content_script(const Text& html) {
  Text escaped;
  escaped.reserve(html.size() + 16);
  for (size_t i = 0; i < html.size();) {
    const size_t w = unit_width(html, i);
    if (w == 1) {
      // Only single-byte units are escaped; a two-byte unit is copied whole, because its trail
      // byte may equal the backslash byte and must not be escaped.
      switch (html[i]) {
        case '\\': escaped += "\\\\"; break;
        case '\'': escaped += "\\'"; break;
        case '\r': escaped += "\\r"; break;
        case '\n': escaped += "\\n"; break;
        default: escaped += html[i];
      }
    } else {
      escaped.append(html, i, w);
    }
    i += w;
  }
  return "SetContent('" + escaped + "')";
}

ArticleView article_view(const WindowModel& model, bool rewritten) {
  const auto& list = model.list(ctl::超级列表框_等待发送);
  // Column 1 holds the title, column 3 the content and column 4 the picture ids; when asked, the
  // content is highlighted before the HTML is built.
  const auto row = list.row(list.selection());
  Text content = row[3];
  if (rewritten) content = highlight_synonyms(content);
  return {row[1], set_content_script(build_article_html(row[4], content))};
}

}  // namespace lv

#pragma once
#include "core/text_types.hpp"

namespace lv {

class WindowModel;

// The article as editor HTML: paragraph k of `content`, then picture k of `pictures`, and so on; the
// longer list's extra items follow alone. Doubled "*----*" marks count as one.
Text build_article_html(const Text& pictures, const Text& content);

// `html` as the argument of the page's SetContent: quotes, backslashes and line breaks escaped so that
// any content arrives intact.
Text set_content_script(const Text& html);

// What the article window shows for the row selected in the waiting list: its title, and the script that
// fills the editor (rewritten with highlights when `rewritten`). No selection gives empty texts.
struct ArticleView {
  Text title;
  Text script;
};
ArticleView article_view(const WindowModel& model, bool rewritten);

}  // namespace lv

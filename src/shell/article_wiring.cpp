/*
 * Routes the article viewer to a new window that the context keeps.
 */
#include "shell/article_window.hpp"
#include "shell/feature_wiring.hpp"

namespace lv {

void wire_article_window(ShellContext& ctx) {
  ctx.routes.view_article = [&ctx] { ctx.keep_window(open_article_window(ctx.model)); };
}

}  // namespace lv

#include "shell/article_window.hpp"
#include "shell/feature_wiring.hpp"
#include "shell/main_window.hpp"

namespace lv {

void wire_article_window(ShellContext& ctx) {
  ctx.routes.view_article = [&ctx] { open_article_window(ctx.model, &ctx.window); };
}

}  // namespace lv

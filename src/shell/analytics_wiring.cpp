/*
 * Connects the analytics events to the statistics and income handlers. The page-change route
 * forwards the page index it receives, and each lambda holds ctx by reference.
 */
#include "analytics/income.hpp"
#include "analytics/statistics.hpp"
#include "shell/feature_wiring.hpp"

namespace lv {

void wire_analytics(ShellContext& ctx) {
  ctx.routes.page_changed = [&ctx](int page) { on_page_changed(ctx.model, ctx.boxes, page); };
  ctx.routes.statistics_user_changed = [&ctx] { refresh_statistics(ctx.model); };
  ctx.routes.statistics_period_changed = [&ctx] { on_statistics_period_changed(ctx.model, ctx.boxes); };
  ctx.routes.income_user_changed = [&ctx] { refresh_income(ctx.model); };
}

}  // namespace lv

#include "shell/subsystem_wiring.hpp"

#include "publish/workers_wiring.hpp"
#include "shell/feature_wiring.hpp"

namespace lv {

// One line per subsystem: its wiring function fills the Routes slots it handles, e.g.
//   wire_collector(ctx);
// Slots left empty do nothing when the window raises them.
void wire_subsystems(ShellContext& ctx) {
  wire_accounts(ctx);
  wire_analytics(ctx);
  wire_article_window(ctx);
  wire_extras(ctx);
  wire_collect_and_publish(ctx.model, ctx.boxes, ctx.routes);
}

}  // namespace lv

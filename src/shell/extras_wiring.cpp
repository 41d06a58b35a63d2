/*
 * Fills the update_check and send_feedback routes of ctx.routes. The update check opens addresses
 * through the desktop, and when run_update_check returns true the program ends. Both routes hold
 * ctx by reference.
 */
#include <QDesktopServices>
#include <QUrl>

#include "extras/feedback.hpp"
#include "extras/update_check.hpp"
#include "shell/feature_wiring.hpp"
#include "shell/qt_text.hpp"

namespace lv {

void wire_extras(ShellContext& ctx) {
  ctx.routes.update_check = [&ctx] {
    const auto open = [](const Text& address) { QDesktopServices::openUrl(QUrl(to_qstring(address))); };
    if (run_update_check(ctx.model, ctx.boxes, open)) ctx.end_program();
  };
  ctx.routes.send_feedback = [&ctx] { send_feedback(ctx.model, ctx.boxes); };
}

}  // namespace lv

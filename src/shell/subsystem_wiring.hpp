#pragma once
#include "shell/shell_context.hpp"

namespace lv {

// Lets every subsystem fill its slots of ctx.routes (one call per subsystem). Runs once, before the
// main window's start-up handler.
void wire_subsystems(ShellContext& ctx);

}  // namespace lv

#pragma once
#include "ui_state/message_boxes.hpp"
#include "ui_state/routes.hpp"
#include "ui_state/window_model.hpp"

namespace lv {

// Creates the window's collector and publisher and fills their routes: the four buttons, the hour
// timer, the running queries and the stop at close. The routes own the workers; destroying the routes
// ends them.
void wire_collect_and_publish(WindowModel& model, MessageBoxes& boxes, Routes& routes);

}  // namespace lv

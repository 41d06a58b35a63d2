#pragma once
#include "ui_state/message_boxes.hpp"
#include "ui_state/routes.hpp"
#include "ui_state/window_model.hpp"

namespace lv {

class MainWindow;

// What a subsystem's wiring gets: the shared window state, the message boxes, the routes it fills and
// the main window (for the rare handler that needs a widget, e.g. as a dialog's parent).
struct ShellContext {
  ShellContext(WindowModel& m, MessageBoxes& b, Routes& r, MainWindow& w) : model(m), boxes(b), routes(r), window(w) {}

  WindowModel& model;
  MessageBoxes& boxes;
  Routes& routes;
  MainWindow& window;

  // Ends the program from a start-up step (the update check, when the user takes the update): the
  // remaining start-up steps are skipped and the main window closes.
  void end_program();
  bool ending() const { return ending_; }

 private:
  bool ending_ = false;
};

}  // namespace lv

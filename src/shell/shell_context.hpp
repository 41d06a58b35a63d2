#pragma once
#include <QPointer>
#include <QWidget>
#include <vector>

#include "ui_state/message_boxes.hpp"
#include "ui_state/routes.hpp"
#include "ui_state/window_model.hpp"

namespace lv {

class MainWindow;

// What a subsystem's wiring gets: the shared window state, the message boxes, the routes it fills and
// the main window (for the rare handler that needs a widget, e.g. as a dialog's parent).
struct ShellContext {
  ShellContext(WindowModel& m, MessageBoxes& b, Routes& r, MainWindow& w) : model(m), boxes(b), routes(r), window(w) {}
  // Deletes the secondary windows still open: they work on the model, which goes with the context.
  ~ShellContext();
  ShellContext(const ShellContext&) = delete;
  ShellContext& operator=(const ShellContext&) = delete;

  WindowModel& model;
  MessageBoxes& boxes;
  Routes& routes;
  MainWindow& window;

  // Ends the program from a start-up step (the update check, when the user takes the update): the
  // remaining start-up steps are skipped and the main window closes.
  void end_program();
  bool ending() const { return ending_; }

  // A secondary window (login, phone verification, article): a top-level window of its own, owned by no
  // other, so that it outlives the main window; the process ends when the last window has closed.
  template <typename W>
  W* keep_window(W* w) {
    if (w) secondary_.emplace_back(w);
    return w;
  }
  std::vector<QWidget*> open_windows() const;

 private:
  bool ending_ = false;
  std::vector<QPointer<QWidget>> secondary_;
};

}  // namespace lv

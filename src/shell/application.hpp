#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "shell/shell_context.hpp"
#include "shell/ui_event.hpp"
#include "ui_state/message_boxes.hpp"
#include "ui_state/routes.hpp"
#include "ui_state/window_model.hpp"

namespace lv {

class MainWindow;

// The program's composition: the window model, the message boxes, the routes the subsystems fill, the
// main window, and the routing of the window's events to their handlers. The handlers of the window's
// own behaviour (start-up, closing, clearing the waiting list) live here too.
class Application {
 public:
  // `boxes`: where messages go; on-screen message boxes when null.
  explicit Application(std::unique_ptr<MessageBoxes> boxes = nullptr);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  WindowModel& model() { return model_; }
  MessageBoxes& boxes() { return *boxes_; }
  Routes& routes() { return routes_; }
  MainWindow& window() { return *window_; }
  ShellContext& context() { return *context_; }

  // Start-up, in order, each step to its end: update check; author categories and the first category's
  // authors; posting settings; synonym table; saved accounts.
  void on_main_window_created();
  // Saves every account row to its user file, then stops the collector and the publisher.
  void on_main_window_closing();
  // "全部清空": only while neither worker runs, since both work on the waiting list.
  void clear_waiting_list();

  // The program's own window (not a test's or a screenshot's): it comes back as the user left it, and
  // is remembered when it closes.
  void remember_window();

  // An event as if the main window had raised it (the tray's menu presses the window's buttons).
  void trigger(const std::string& source, UiEvent event) { dispatch(source, event); }

 private:
  void dispatch(const std::string& source, UiEvent event);
  void build_routing();

  WindowModel model_;
  std::unique_ptr<MessageBoxes> boxes_;
  Routes routes_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<ShellContext> context_;
  std::map<std::pair<std::string, UiEvent>, std::function<void()>> routing_;
  bool remembering_ = false;
};

}  // namespace lv

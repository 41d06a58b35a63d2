#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/text_types.hpp"
#include "ui_state/report_list.hpp"
#include "ui_state/control_names.hpp"

namespace lv {

// The state the GUI thread and the two workers share, named after the main window's controls
// (ctl::超级列表框_等待发送, ctl::编辑框_Cook, ...). Every single operation is atomic. The Qt widgets observe
// it; workers never touch a widget. Names are the controls' names (UTF-8 identifiers); values are core
// texts (GBK).
class WindowModel {
 public:
  WindowModel();
  WindowModel(const WindowModel&) = delete;
  WindowModel& operator=(const WindowModel&) = delete;

  // The report lists; an unknown name is a programming error (throws std::out_of_range).
  ReportList& list(const std::string& name);
  const ReportList& list(const std::string& name) const;

  // Edit-box contents and label captions; the window title is ctl::窗口标题.
  Text text(const std::string& name) const;
  void set_text(const std::string& name, const Text& value);

  bool checked(const std::string& name) const;
  void set_checked(const std::string& name, bool value);

  bool enabled(const std::string& name) const;
  void set_enabled(const std::string& name, bool value);

  bool visible(const std::string& name) const;
  void set_visible(const std::string& name, bool value);

  // Drop-down lists: items, the current index (-1 for none) and the current item's text.
  std::vector<Text> combo_items(const std::string& name) const;
  void combo_add(const std::string& name, const Text& item);
  void combo_clear(const std::string& name);
  int combo_index(const std::string& name) const;
  void combo_select(const std::string& name, int index);
  Text combo_text(const std::string& name) const;

  // The tab control's page.
  int current_page() const;
  void set_current_page(int page);

  // Observer of every non-list control change: called with the control's name, under no list lock.
  // It must only queue the change (the GUI refreshes that control from the model).
  void set_listener(std::function<void(const std::string&)> listener);

 private:
  struct Combo {
    std::vector<Text> items;
    int index = -1;
  };
  void changed(const std::string& name) const;

  std::map<std::string, std::unique_ptr<ReportList>> lists_;
  mutable std::mutex mutex_;
  std::map<std::string, Text> texts_;
  std::map<std::string, bool> checks_;
  std::map<std::string, bool> enabled_;
  std::map<std::string, bool> visible_;
  std::map<std::string, Combo> combos_;
  int page_ = 0;
  std::function<void(const std::string&)> listener_;
};

}  // namespace lv

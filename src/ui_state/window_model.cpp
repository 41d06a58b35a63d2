/*
 * Keeps every control's state for the main window in plain maps keyed by control name, behind one
 * mutex, so the GUI thread and the workers can read and write it from any thread. The report lists
 * are the exception: they are built once in the constructor and handed out by reference, without
 * this mutex. Each setter changes its map under the lock, releases it, and only then tells the
 * single listener which control changed. The listener is expected to queue the name, and the GUI
 * then reads the new value back through the getters.
 */
#include "ui_state/window_model.hpp"

#include <stdexcept>

#include "core/gbk.hpp"
#include "ui_state/control_names.hpp"

namespace lv {

// Fills in the design-time state. Any control left out here falls back to the getters' defaults:
// empty text, unchecked, enabled, visible.
WindowModel::WindowModel() {
  // name, columns, check box per row, hashed column
  const struct {
    const char* name;
    int columns;
    bool checkable;
    // Column passed to ReportList as its hashed column; -1 for none. Only the collection log uses
    // one (column 1).
    int indexed;
  } lists[] = {
      {ctl::超级列表框_用户, 4, false, -1},   {ctl::超级列表框_大鱼号, 4, false, -1},
      {ctl::超级列表框_等待发送, 6, true, -1}, {ctl::超级列表框_采集日志, 4, false, 1},
      {ctl::超级列表框_发文日志, 4, false, -1}, {ctl::超级列表框_数据_分析, 8, false, -1},
      {ctl::超级列表框_收益_分析, 9, false, -1},
  };
  // The list map is filled only here. That is why list() can return a reference without taking
  // mutex_.
  for (const auto& l : lists) lists_.emplace(l.name, std::make_unique<ReportList>(l.columns, l.checkable, l.indexed));

  // Design-time texts of edit boxes and labels. Labels that will hold figures show a dash until the
  // figures arrive, not the designer's placeholder.
  const std::pair<const char*, const char*> texts[] = {
      {ctl::窗口标题, "Lumvarra"},
      {ctl::编辑框_大鱼号, ""},
      {ctl::编辑框_参考时间, "1440"},
      {ctl::编辑框_高度, "80"},
      {ctl::编辑框_宽度, "80"},
      {ctl::编辑框_发送次数, "1"},
      {ctl::编辑框_Cook, ""},
      {ctl::编辑框_发文_过高_延迟, "30"},
      {ctl::编辑框_发文_上限, "100"},
      {ctl::编辑框_发文_处理_延迟, ""},
      {ctl::编辑框_反馈意见, "反馈意见"},
      {ctl::编辑框_QQ, "QQ"},
      {ctl::标签_当前已发, "当前已发： 0 篇"},
      {ctl::标签_昨日收益, "—"},
      {ctl::标签_近30日, "—"},
      {ctl::标签_本月收益, "—"},
      {ctl::标签_累计收益, "—"},
      {ctl::标签_可提现金额, "—"},
      {ctl::标签_查看明细, "查看明细 >"},
      {ctl::标签_时间区间, "—"},
      {ctl::标签_图文创作收益, "—"},
      {ctl::标签_视频创作收益, "—"},
      {ctl::标签_扣税额, "—"},
      {ctl::标签_税前收益, "—"},
      {ctl::标签_税后收益, "—"},
  };
  // Writes texts_ directly, without set_text, so building the model never notifies anyone. No
  // listener can be set yet anyway.
  for (const auto& [name, value] : texts) texts_[name] = G(value);

  // These entries repeat the getters' defaults or override them. Both stop buttons and the cookie
  // box start disabled; enabled() would otherwise answer true for them.
  checks_[ctl::选择框_发布被选中] = false;
  enabled_[ctl::按钮_终止_监控] = false;
  enabled_[ctl::按钮_终止_发文] = false;
  enabled_[ctl::编辑框_Cook] = false;
  visible_["分组框7"] = false;

  // The account drop-downs start empty with index -1. The period drop-down below is the only one
  // created with a selection.
  for (const char* name : {ctl::组合框_大鱼_导航栏, ctl::组合框_用户, ctl::组合框_数据分析_用户, ctl::组合框_收益分析_用户})
    combos_[name] = Combo{};
  combos_[ctl::组合框_数据分析_时间] = Combo{{G("七天"), G("十四天"), G("一个月")}, 0};
}

// at() throws std::out_of_range for a name not registered in the constructor. It never creates a
// list.
ReportList& WindowModel::list(const std::string& name) { return *lists_.at(name); }
const ReportList& WindowModel::list(const std::string& name) const { return *lists_.at(name); }

// Copies the listener under the lock and calls it after the lock is released. std::mutex is not
// recursive, so a listener that reads the model back (text(), enabled(), ...) would deadlock if it
// were called while the lock was held.
void WindowModel::changed(const std::string& name) const {
  std::function<void(const std::string&)> l;
  {
    std::lock_guard lock(mutex_);
    l = listener_;
  }
  if (l) l(name);
}

Text WindowModel::text(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto it = texts_.find(name);
  // An unknown name reads as empty text and adds no entry to the map.
  return it == texts_.end() ? Text() : it->second;
}

void WindowModel::set_text(const std::string& name, const Text& value) {
  {
    std::lock_guard lock(mutex_);
    auto& slot = texts_[name];
    // An unchanged text returns before notifying, so writing the same value again raises no
    // refresh. The other setters notify on every call.
    if (slot == value) return;
    slot = value;
  }
  changed(name);
}

bool WindowModel::checked(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto it = checks_.find(name);
  // Unknown names read as unchecked.
  return it != checks_.end() && it->second;
}

void WindowModel::set_checked(const std::string& name, bool value) {
  {
    std::lock_guard lock(mutex_);
    checks_[name] = value;
  }
  changed(name);
}

bool WindowModel::enabled(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto it = enabled_.find(name);
  // The opposite default to checked(): a control that was never set reads as enabled.
  return it == enabled_.end() || it->second;
}

void WindowModel::set_enabled(const std::string& name, bool value) {
  {
    std::lock_guard lock(mutex_);
    enabled_[name] = value;
  }
  changed(name);
}

bool WindowModel::visible(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto it = visible_.find(name);
  return it == visible_.end() || it->second;
}

void WindowModel::set_visible(const std::string& name, bool value) {
  {
    std::lock_guard lock(mutex_);
    visible_[name] = value;
  }
  changed(name);
}

std::vector<Text> WindowModel::combo_items(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto it = combos_.find(name);
  // Returns a copy, so the caller can iterate without holding the lock.
  return it == combos_.end() ? std::vector<Text>{} : it->second.items;
}

void WindowModel::combo_add(const std::string& name, const Text& item) {
  {
    std::lock_guard lock(mutex_);
    // Adding items never moves the index. A combo that started at -1 stays unselected until
    // combo_select is called.
    combos_[name].items.push_back(item);
  }
  changed(name);
}

void WindowModel::combo_clear(const std::string& name) {
  {
    std::lock_guard lock(mutex_);
    // Drops the items and resets the index to -1.
    combos_[name] = Combo{};
  }
  changed(name);
}

int WindowModel::combo_index(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto it = combos_.find(name);
  return it == combos_.end() ? -1 : it->second.index;
}

void WindowModel::combo_select(const std::string& name, int index) {
  {
    std::lock_guard lock(mutex_);
    auto& c = combos_[name];
    // An index outside the items clears the selection. With 2 items, select(1) keeps 1, while
    // select(2) or select(-5) store -1.
    c.index = (index >= 0 && index < static_cast<int>(c.items.size())) ? index : -1;
  }
  changed(name);
}

Text WindowModel::combo_text(const std::string& name) const {
  std::lock_guard lock(mutex_);
  const auto it = combos_.find(name);
  // Both a missing combo and index -1 give empty text. This relies on combo_select keeping the
  // index inside items.
  if (it == combos_.end() || it->second.index < 0) return Text();
  return it->second.items[it->second.index];
}

int WindowModel::current_page() const {
  std::lock_guard lock(mutex_);
  return page_;
}

void WindowModel::set_current_page(int page) {
  {
    std::lock_guard lock(mutex_);
    // The page number is stored as given, with no range check.
    page_ = page;
  }
  // Notifies under the tab control's name, the same literal the constructor uses for nothing else.
  changed("选择夹1");
}

void WindowModel::set_listener(std::function<void(const std::string&)> listener) {
  // Replaces any earlier listener. changed() picks up whichever listener is set at the moment it
  // runs.
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

}  // namespace lv

#pragma once
#include <QRect>
#include <vector>

// The main window as designed: its pages, every control with its name, kind, place and caption, and the
// two context menus. The shell builds the window from this, and --dump-ui reports the design next to
// what was built.
namespace lv {

enum class ControlKind { ReportList, Label, EditBox, MultiLineEditBox, Button, DropDown, CheckBox, GroupBox, Timer };

struct ColumnSpec {
  const char* caption;
  int width;
};

struct ControlSpec {
  const char* name;
  ControlKind kind;
  int page;
  const char* parent;  // the group box holding it; nullptr for the page itself
  QRect design;        // left, top, width, height relative to the tab control or the group box
  // Design-time caption (UTF-8). nullptr: the control's text lives in the window model (edit boxes and
  // the labels the program rewrites) and is taken from there.
  const char* text;
  std::vector<ColumnSpec> columns = {};
  bool grows = false;  // follows the window's size (the report lists)
  int interval_ms = 0;  // timers
};

// Captions of the tab control's pages, in order.
extern const char* const kPageCaptions[11];

// Every control, parents before their children, in creation (and stacking) order.
const std::vector<ControlSpec>& main_window_controls();

// The window (outer size, frame included), its client area, and the tab control in client coordinates.
inline constexpr QRect kWindowDesign{50, 50, 695, 471};
inline constexpr QSize kClientDesign{689, 420};
inline constexpr QRect kTabControlDesign{9, 6, 671, 408};
// A page's area inside the tab control (below the tab bar, inside the frame): page-level controls are
// designed relative to the tab control itself.
inline constexpr QRect kPageAreaDesign{4, 24, 663, 380};

struct MenuSpec {
  const char* name;
  const char* caption;
  std::vector<const char*> items;  // nullptr is a separator
};
const std::vector<MenuSpec>& main_window_menus();

const char* kind_name(ControlKind kind);

}  // namespace lv

#pragma once
#include <functional>
#include <string>

// What the main window reports to the code that handles it: an event and the name of the control (or
// menu item, or "MainWindow") it came from.
namespace lv {

enum class UiEvent {
  Clicked,           // buttons
  SelectionChanged,  // drop-down lists, by the user
  ContentChanged,    // edit boxes, by the user
  PageChanged,       // the tab control, by the user
  TimerElapsed,      // timers
  MenuChosen,        // context-menu items; the source is the item's caption
  DoubleClicked,     // a row of a report list (the list's selection is that row)
  Closing,           // the main window is about to close
};

using UiEventSink = std::function<void(const std::string& source, UiEvent event)>;

}  // namespace lv

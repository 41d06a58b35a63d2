#pragma once

// The main window as the user left it: size, position, current page and the column widths of every
// list, in "/lumvarra-window.json" of the program directory (the program's own file, written atomically
// and readable by the owner only). A missing or damaged file leaves the window as designed.
namespace lv {

class MainWindow;
class WindowModel;

void restore_window_state(MainWindow& window, WindowModel& model);
bool save_window_state(const MainWindow& window);

}  // namespace lv

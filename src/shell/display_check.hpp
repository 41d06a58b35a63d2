#pragma once
#include <string>

namespace lv {

// Whether a window can be shown: the Qt platform chosen needs no display (offscreen, vnc, ...), or the
// X11 or Wayland display the environment names accepts a connection. Qt itself aborts the process when
// it cannot connect; this lets the program say what to do instead.
bool display_available();

}  // namespace lv

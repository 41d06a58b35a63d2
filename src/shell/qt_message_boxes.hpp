#pragma once
#include "ui_state/message_boxes.hpp"

// The program's message boxes on screen: caption "信息：", no icon, blocking until answered. A message
// from a worker thread (inform only) is queued to the GUI thread and shown there.
namespace lv {

class QtMessageBoxes : public MessageBoxes {
 public:
  void inform(const Text& message) override;
  bool ask(const Text& message) override;
};

}  // namespace lv

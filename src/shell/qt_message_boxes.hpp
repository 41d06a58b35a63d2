#pragma once
#include "ui_state/message_boxes.hpp"

// The program's message boxes on screen: caption "信息：", no icon, blocking until answered.
namespace lv {

class QtMessageBoxes : public MessageBoxes {
 public:
  void inform(const Text& message) override;
  bool ask(const Text& message) override;
};

}  // namespace lv

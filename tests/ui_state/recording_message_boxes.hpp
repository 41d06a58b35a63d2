#pragma once
// Answers the program's message boxes in tests and remembers what they said.
#include <deque>
#include <string>
#include <vector>

#include "core/gbk.hpp"
#include "ui_state/message_boxes.hpp"

namespace lv::testing {

class RecordingMessageBoxes : public MessageBoxes {
 public:
  void inform(const Text& message) override { shown.push_back(to_utf8(message)); }
  bool ask(const Text& message) override {
    shown.push_back(to_utf8(message));
    if (answers.empty()) return false;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }

  std::vector<std::string> shown;  // every message, in UTF-8, in order
  std::deque<bool> answers;        // answers to ask(), in order; No when exhausted
};

}  // namespace lv::testing

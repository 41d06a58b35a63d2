#pragma once
#include "core/text_types.hpp"

namespace lv {

// Every message box of the program goes through this, caption "信息：", so that tests can answer them.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // OK button only.
  virtual void inform(const Text& message) = 0;
  // Yes and No; true for Yes.
  virtual bool ask(const Text& message) = 0;
};

}  // namespace lv

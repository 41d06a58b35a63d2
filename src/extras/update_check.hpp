#pragma once
#include <functional>

#include "core/text_types.hpp"

namespace lv {

class WindowModel;
class MessageBoxes;

constexpr const char* kOwnVersion = "1.0";

// Reads the newest version and its download address from the update document.
struct UpdateOffer {
  Text version;  // empty: no offer
  Text address;
};
UpdateOffer read_update_document();

// Offers a newer version; on Yes hands the address to `open_address` and answers true (the program then
// ends). Otherwise appends " v1.0" to the window title and answers false.
bool run_update_check(WindowModel& model, MessageBoxes& boxes, const std::function<void(const Text&)>& open_address);

// Only web addresses are handed to the desktop's opener: the document is fetched from a public
// service, and anything else (a local file, a program) must not be opened on its say.
bool is_web_address(const Text& address);

}  // namespace lv

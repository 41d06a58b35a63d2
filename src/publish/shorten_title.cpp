/*
 * Shortens an over-long title by stripping punctuation in fixed stages, and each stage runs only
 * while the byte count still exceeds 60.
 */
#include "publish/shorten_title.hpp"

#include "core/gbk.hpp"
#include "core/text.hpp"

namespace lv {
namespace {
constexpr size_t kTitleLimit = 60;
}

Text shorten_title(const Text& title, bool ticked_mode) {
  Text t = title;
  if (t.size() > kTitleLimit) t = remove_all(t, "\"");
  if (t.size() > kTitleLimit) t = remove_all(t, G("，"));
  if (t.size() > kTitleLimit) {
    t = remove_all(t, G("。"));
    // Blanks are dropped only in ticked mode, and only at this stage, after the full stops.
    if (ticked_mode) t = remove_all(t, " ");
  }
  if (t.size() > kTitleLimit) t = remove_all(t, G("？"));
  return t;
}

}  // namespace lv

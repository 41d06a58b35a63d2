#pragma once

namespace lv {

class WindowModel;
class MessageBoxes;

// "提交" on page "意见反馈": sends the remark and the contact to the vendor's service as typed.
void send_feedback(WindowModel& model, MessageBoxes& boxes);

}  // namespace lv

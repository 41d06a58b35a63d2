#include "extras/feedback.hpp"

#include "core/gbk.hpp"
#include "net/service_config.hpp"
#include "net/web_request.hpp"
#include "ui_state/message_boxes.hpp"
#include "ui_state/window_model.hpp"
#include "ui_state/control_names.hpp"

namespace lv {

void send_feedback(WindowModel& model, MessageBoxes& boxes) {
  const Text remark = model.text(ctl::编辑框_反馈意见);
  const Text contact = model.text(ctl::编辑框_QQ);
  if (remark.empty() && contact.empty()) {
    boxes.inform(G("反馈信息不能为空！"));
    return;
  }
  // The values go in unencoded; the request layer turns the address into a valid URL.
  web_request(service_config().registry_base + "/get_feedback?data=" + remark + "&qq=" + contact);
}

}  // namespace lv

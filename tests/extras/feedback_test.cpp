// Feedback reaching the vendor's service (the sandbox's registry role) as typed.
#include "extras/feedback.hpp"

#include <gtest/gtest.h>

#include <cctype>

#include "../ui_state/recording_message_boxes.hpp"
#include "core/gbk.hpp"
#include "sandbox_session.hpp"
#include "ui_state/window_model.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

// The service keeps the query bytes as they came; the request layer sends non-ASCII text, blanks and
// "#" percent-encoded (as UTF-8).
std::string decoded(const nlohmann::json& value) {
  const std::string raw = value.get<std::string>();
  std::string out;
  // A "%" followed by two hex digits becomes one byte, so "%41b" gives "Ab". A "%" without two hex
  // digits after it is copied unchanged, so "a%2" stays whole.
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '%' && i + 2 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
      out += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
      // Skips the two hex digits; the loop's ++i then moves past the last of them.
      i += 2;
    } else {
      out += raw[i];
    }
  }
  return out;
}

class FeedbackTest : public testing::SandboxTest {
 protected:
  void send(const std::string& remark, const std::string& contact) {
    // Both boxes are filled in the window model as GBK, which is where send_feedback reads them,
    // just as a press of the send button would.
    model_.set_text(ctl::编辑框_反馈意见, G(remark));
    model_.set_text(ctl::编辑框_QQ, G(contact));
    send_feedback(model_, boxes_);
  }
  // Reads the sandbox's whole log each time. The tests count new entries from a size taken at
  // their start, so entries stored by earlier sends do not matter.
  nlohmann::json feedback() const { return sandbox().log()["feedback"]; }

  WindowModel model_;
  testing::RecordingMessageBoxes boxes_;
};

TEST_F(FeedbackTest, RemarkAndContactArriveAsTyped) {
  const size_t before = feedback().size();
  // The remark holds "&", "=", "#" and blanks, which must reach the service inside the data field
  // without cutting or splitting the query.
  send("很好用, a=b&c #1 完", "123456");
  send("只有意见", "");  // sent with "&qq=" at the end
  send("", "10001");
  const auto stored = feedback();
  ASSERT_EQ(stored.size(), before + 3);
  EXPECT_EQ(decoded(stored[before]["data"]), "很好用, a=b&c #1 完");
  EXPECT_EQ(decoded(stored[before]["qq"]), "123456");
  EXPECT_EQ(decoded(stored[before + 1]["data"]), "只有意见");
  EXPECT_EQ(decoded(stored[before + 1]["qq"]), "");
  EXPECT_EQ(decoded(stored[before + 2]["data"]), "");
  EXPECT_EQ(decoded(stored[before + 2]["qq"]), "10001");
  // No message box appears, because each of the three sends has at least one non-empty field.
  EXPECT_TRUE(boxes_.shown.empty());
  // The boxes keep their texts.
  EXPECT_EQ(model_.text(ctl::编辑框_QQ), "10001");
}

TEST_F(FeedbackTest, BothEmptyIsRefusedWithAMessageAndSendsNothing) {
  const size_t before = feedback().size();
  send("", "");
  // Exactly one box with this text, and the log length is unchanged.
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{"反馈信息不能为空！"});
  EXPECT_EQ(feedback().size(), before);
}

TEST_F(FeedbackTest, PressingTwiceSendsTwice) {
  const size_t before = feedback().size();
  // Nothing removes duplicates: the same feedback sent twice is stored twice, with equal fields.
  send("同一条", "42");
  send("同一条", "42");
  const auto stored = feedback();
  ASSERT_EQ(stored.size(), before + 2);
  EXPECT_EQ(decoded(stored[before]["data"]), "同一条");
  EXPECT_EQ(stored[before]["data"], stored[before + 1]["data"]);
  EXPECT_EQ(stored[before]["qq"], stored[before + 1]["qq"]);
}

}  // namespace
}  // namespace lv

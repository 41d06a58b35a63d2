// The update check: the offer made from the document's two marked values, the window title, and what
// is handed to the desktop's opener.
#include "extras/update_check.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "../ui_state/recording_message_boxes.hpp"
#include "core/gbk.hpp"
#include "sandbox_session.hpp"
#include "ui_state/window_model.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

// The document request must carry exactly this User-Agent header; the test of offered versions
// compares the last header the server saw against it.
constexpr const char* kIPhoneAgent =
    "Mozilla/5.0 (iPhone 6s; CPU iPhone OS 10_3_1 like Mac OS X) AppleWebKit/603.1.30 (KHTML, like Gecko) "
    "Version/10.0 MQQBrowser/7.6.0 Mobile/14E304 Safari/8536.25 MttCustomUA/2 QBWebViewType/1 WKType/1";

// A loopback document service whose text each test chooses.
class DocumentServer {
 public:
  DocumentServer() {
    // Runs on the server thread. The mutex guards document_ and user_agent_, which the test thread
    // also reads and writes, and only the latest request's User-Agent is kept.
    server_.Get("/doc", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      user_agent_ = req.get_header_value("User-Agent");
      res.set_content(document_, "text/plain; charset=utf-8");
    });
    // Binding to any free loopback port keeps tests from clashing on a fixed port. The constructor
    // then waits until the server runs, so the first request is not refused.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~DocumentServer() {
    // stop() makes listen_after_bind return, so the join that follows can finish; joining first
    // would block.
    server_.stop();
    thread_.join();
  }
  Text url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/doc"; }
  void serve(const std::string& utf8) {
    std::lock_guard lock(mutex_);
    document_ = utf8;
  }
  std::string user_agent() {
    std::lock_guard lock(mutex_);
    return user_agent_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::string document_, user_agent_;
};

class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ServiceConfig config;
    config.update_url = server_.url();
    // Points the update check at this test's server. TearDown restores a default ServiceConfig so
    // that later tests do not reach this closed port.
    set_service_config(config);
    model_.set_text(ctl::窗口标题, G("鹿鸣助手"));
  }
  void TearDown() override { set_service_config(ServiceConfig{}); }

  bool run() {
    // The recorder replaces the desktop's opener, so nothing is launched; opened_ lists each
    // address handed over.
    return run_update_check(model_, boxes_, [this](const Text& address) { opened_.push_back(address); });
  }

  DocumentServer server_;
  WindowModel model_;
  testing::RecordingMessageBoxes boxes_;
  std::vector<Text> opened_;
};

// The version between "软件版本=" and "；" is compared with the program's own 1.0. "1.00" and "1.0.1"
// are offered, so the comparison is not numeric. A missing "；", an empty value or no markers at
// all give no offer.
TEST_F(UpdateCheckTest, OnlyAVersionOtherThanOwnIsOffered) {
  const struct {
    const char* document;
    const char* offered;  // nullptr: no offer
  } cases[] = {
      {"说明\n软件版本=1.1；\n更新网址=http://dl.example/new；\n", "1.1"},
      {"软件版本=1.0.1；更新网址=http://dl.example/；", "1.0.1"},
      {"软件版本=1.00；更新网址=http://dl.example/；", "1.00"},
      {"软件版本=1.0；\n更新网址=http://dl.example/new；\n", nullptr},
      {"软件版本=1.1\n更新网址=http://dl.example/new\n", nullptr},  // no closing "；"
      {"软件版本=；更新网址=http://dl.example/；", nullptr},
      {"nothing marked here", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    server_.serve(c.document);
    boxes_.shown.clear();
    // Each round starts from the bare title, because after every case here the check leaves the
    // title as "鹿鸣助手 v1.0".
    model_.set_text(ctl::窗口标题, G("鹿鸣助手"));
    // A false result means the program carries on, whether the offer was declined or never made.
    EXPECT_FALSE(run());  // every offer is declined here
    if (c.offered)
      EXPECT_EQ(boxes_.shown, std::vector<std::string>{std::string("程序有新的版本：v") + c.offered + " 是否更新！"});
    else
      EXPECT_TRUE(boxes_.shown.empty());
    EXPECT_EQ(to_utf8(model_.text(ctl::窗口标题)), "鹿鸣助手 v1.0");
  }
  EXPECT_TRUE(opened_.empty());
  EXPECT_EQ(server_.user_agent(), kIPhoneAgent);
}

TEST_F(UpdateCheckTest, YesOpensTheAddressAndEndsWithoutTouchingTheTitle) {
  server_.serve("软件版本=1.1；\n更新网址=https://dl.example/lumvarra-1.1；\n");
  boxes_.answers = {true};
  // On Yes the check returns true and hands the marked address to the opener, and the title keeps
  // no version suffix.
  EXPECT_TRUE(run());
  EXPECT_EQ(opened_, std::vector<Text>{"https://dl.example/lumvarra-1.1"});
  EXPECT_EQ(to_utf8(model_.text(ctl::窗口标题)), "鹿鸣助手");
}

// The document comes from a public service: only web addresses reach the desktop's opener, and the
// program still ends after the Yes.
TEST_F(UpdateCheckTest, AnAddressThatIsNoWebAddressIsNeverOpened) {
  for (const char* address : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "", "HTTP://ok.example/"}) {
    SCOPED_TRACE(address);
    opened_.clear();
    server_.serve(std::string("软件版本=2.0；更新网址=") + address + "；");
    boxes_.answers = {true};
    EXPECT_TRUE(run());
    if (std::string(address).rfind("HTTP://", 0) == 0)
      EXPECT_EQ(opened_, std::vector<Text>{address});
    else
      EXPECT_TRUE(opened_.empty());
  }
}

TEST_F(UpdateCheckTest, AnUnreachableDocumentMakesNoOffer) {
  ServiceConfig config;
  // The fetch from a port with no listener fails, so no offer is made and the result is false. The
  // title still gains " v1.0".
  config.update_url = "http://127.0.0.1:9/doc";  // discard port: nothing listens
  set_service_config(config);
  EXPECT_FALSE(run());
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(to_utf8(model_.text(ctl::窗口标题)), "鹿鸣助手 v1.0");
}

class SandboxUpdateTest : public testing::SandboxTest {};

TEST_F(SandboxUpdateTest, TheSandboxDocumentOffersItsVersionAndDownloadPage) {
  // The scenario chooses the version the sandbox's document serves; with 1.1 the offered address
  // is the sandbox's own /download page on its HTTP port.
  sandbox().use_scenario(R"({"accounts": [], "update": {"version": "1.1"}})");
  WindowModel model;
  testing::RecordingMessageBoxes boxes;
  boxes.answers = {true};
  std::vector<Text> opened;
  EXPECT_TRUE(run_update_check(model, boxes, [&](const Text& a) { opened.push_back(a); }));
  EXPECT_EQ(boxes.shown, std::vector<std::string>{"程序有新的版本：v1.1 是否更新！"});
  EXPECT_EQ(opened, std::vector<Text>{"http://127.0.0.1:" + std::to_string(sandbox().http_port()) + "/download"});

  sandbox().use_scenario(R"({"accounts": [], "update": {"version": "1.0"}})");
  boxes.shown.clear();
  EXPECT_FALSE(run_update_check(model, boxes, [&](const Text& a) { opened.push_back(a); }));
  EXPECT_TRUE(boxes.shown.empty());
  // Only the end of the title is checked, since this test never set the fresh model's title.
  EXPECT_EQ(model.text(ctl::窗口标题).substr(model.text(ctl::窗口标题).size() - 5), " v1.0");
}

}  // namespace
}  // namespace lv

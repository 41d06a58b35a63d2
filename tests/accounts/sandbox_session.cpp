/*
 * Runs one sandbox server process for the whole test program and gives tests a way to reset it and
 * to read what it recorded. The first call to Sandbox::shared() writes the starting scenario into
 * a temporary directory and launches the process with ports 0. It then records the ports the child
 * reports and reads the service config the sandbox wrote into its run directory.
 * SandboxTest::SetUp points the services at that config and re-posts the starting scenario before
 * every test, so each test starts from the same accounts.
 */
#include "sandbox_session.hpp"

#include <httplib.h>

#include <filesystem>
#include <fstream>

#include "service_process.hpp"

namespace lv::testing {

const char* const kSandboxScenario = R"json({
  "accounts": [
    {"user": "writer", "password": "secret", "screen_name": "测试作者", "session": "fixed-writer"},
    {"user": "team", "password": "pw", "screen_name": "团队/甲", "session": "fixed-team"},
    {"user": "second", "password": "pw2", "screen_name": "第二个号", "session": "fixed-second"}
  ]
})json";

// Holds the temporary directory and the child process together.
struct Sandbox::Process {
  services::testing::TempDir dir;
  std::unique_ptr<services::testing::ServiceProcess> child;
};

Sandbox& Sandbox::shared() {
  // A function-local static, so the process starts at the first call and lasts until the program
  // exits.
  static Sandbox sandbox;
  return sandbox;
}

Sandbox::Sandbox() : process_(std::make_shared<Process>()) {
  const auto scenario = process_->dir.path() / "scenario.json";
  std::ofstream(scenario) << kSandboxScenario;
  const auto run = process_->dir.path() / "run";
  process_->child = std::make_unique<services::testing::ServiceProcess>(
      LUMVARRA_BIN_DIR "/lumvarra-sandbox", std::vector<std::string>{"--dir", run.string(), "--scenario",
                                                                     scenario.string(), "--https-port", "0",
                                                                     "--http-port", "0"});
  // With port 0 requested, the real ports are known only from what the child reports.
  https_port_ = process_->child->port("https");
  http_port_ = process_->child->port("http");
  // The sandbox writes its own service config into the run directory, and tests read it from
  // there.
  config_ = read_service_config((run / "lumvarra-services.ini").string());
}

void Sandbox::use_scenario(const std::string& json) const {
  const auto r = httplib::Client("127.0.0.1", http_port_).Post("/_sandbox/scenario", json, "application/json");
  // ASSERT in a void function ends only this call, not the test that called it.
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
}

nlohmann::json Sandbox::log() const {
  const auto r = httplib::Client("127.0.0.1", http_port_).Get("/_sandbox/log");
  EXPECT_TRUE(r && r->status == 200);
  // If there was no response, an empty object is returned, so callers still get JSON to inspect.
  return r ? nlohmann::json::parse(r->body) : nlohmann::json::object();
}

void SandboxTest::SetUp() {
  std::filesystem::create_directory(home_ / "user");
  set_service_config(sandbox().config());
  // Re-posting the scenario before each test clears state left by earlier tests, such as sessions.
  sandbox().use_scenario(kSandboxScenario);
}

}  // namespace lv::testing

#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "core/program_dir.hpp"
#include "headless/sandbox_process.hpp"
#include "net/service_config.hpp"
#include "net/web_request.hpp"
#include "wait_until.hpp"

// A lumvarra-sandbox child on free loopback ports for each test, a program directory of its own (with
// "user" and "data"), and the service configuration pointing every host role at the sandbox.
namespace lv::testing {

class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumvarra-sandbox-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::filesystem::create_directories(dir_ / "user");
    std::filesystem::create_directories(dir_ / "data");
    set_program_dir(dir_.string());
  }

  void TearDown() override {
    sandbox_.reset();
    set_service_config(ServiceConfig{});
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Starts the sandbox with a scenario (JSON text); skips the test when the build has no sandbox.
  void start_sandbox(const std::string& scenario_json) {
    const std::string binary = std::string(LUMVARRA_BIN_DIR) + "/lumvarra-sandbox";
    if (!std::filesystem::exists(binary)) GTEST_SKIP() << "this build has no lumvarra-sandbox";
    const auto scenario = dir_ / "scenario.json";
    std::ofstream(scenario, std::ios::binary) << scenario_json;
    std::string error;
    sandbox_ = SandboxProcess::launch({binary, (dir_ / "sandbox").string(), scenario.string(), false}, &error);
    ASSERT_TRUE(sandbox_) << error;
    set_service_config(read_service_config(sandbox_->services_ini()));
  }

  // What the sandbox saw: {"submissions": [...], "uploads": [...], "events": [...]}.
  nlohmann::json sandbox_log() const {
    const ByteBuffer body = web_request("http://127.0.0.1:" + std::to_string(sandbox_->http_port()) + "/_sandbox/log");
    return nlohmann::json::parse(body.empty() ? "{}" : body);
  }

  std::string image_address(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(sandbox_->http_port()) + "/images/" + name;
  }

  std::filesystem::path dir_;
  std::unique_ptr<SandboxProcess> sandbox_;
};

// The demo account of the sandbox's scenarios, signed in from the start.
inline const char* kSandboxAccountJson =
    R"({"user": "demo", "password": "pw", "screen_name": "demo-user", "session": "sandbox-session"})";
inline const char* kSandboxCookie = "sessionid=sandbox-session";

}  // namespace lv::testing

#pragma once
// lumvarra-sandbox on ephemeral loopback ports, started once per test program, and a test fixture that
// gives each test a fresh program directory (with its "user" directory) whose services all point at it.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "../ui_state/test_home.hpp"
#include "net/service_config.hpp"

namespace lv::testing {

// The accounts every test starts with (screen names in UTF-8).
extern const char* const kSandboxScenario;

class Sandbox {
 public:
  // Started at the first call, stopped when the program ends.
  static Sandbox& shared();

  const ServiceConfig& config() const { return config_; }
  int http_port() const { return http_port_; }
  int https_port() const { return https_port_; }

  // Replaces what the sandbox plays (also drops its sessions).
  void use_scenario(const std::string& json) const;
  // What clients sent so far: {"submissions", "uploads", "events", "registered", "feedback"}.
  nlohmann::json log() const;

 private:
  Sandbox();
  struct Process;
  std::shared_ptr<Process> process_;
  ServiceConfig config_;
  int http_port_ = 0;
  int https_port_ = 0;
};

class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override;
  Sandbox& sandbox() const { return Sandbox::shared(); }

  TestHome home_;
};

}  // namespace lv::testing

#pragma once
// lumvarra-sandbox started on ephemeral ports with a scenario of the test's
// own, and the client-side tools the sandbox tests share.
#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "service_process.hpp"

namespace lv::sandbox::testing {

// The scenario most tests play.
extern const char* const kScenario;

// Name=value cookies as a browser or the program keeps them.
class CookieJar {
 public:
  explicit CookieJar(std::string initial = "");
  void take(const httplib::Response& r);  // every Set-Cookie of a reply
  std::string header() const;
  std::string value(const std::string& name) const;

 private:
  std::map<std::string, std::string> items_;
};

// The text after the first `from` up to the next `to`; empty when missing.
std::string text_between(const std::string& text, const std::string& from, const std::string& to);

class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override;

  void start(const std::vector<std::string>& extra_args = {});
  std::unique_ptr<httplib::SSLClient> tls_client() const;
  httplib::Result tls_get(const std::string& path, const std::string& cookie = "") const;
  httplib::Result tls_post(const std::string& path, const std::string& body, const std::string& cookie) const;
  httplib::Result plain_get(const std::string& path) const;
  nlohmann::json inspect() const;
  void use_scenario(const std::string& json) const;
  std::string tls_host() const { return "127.0.0.1:" + std::to_string(https_port()); }
  int https_port() const { return sandbox_->port("https"); }
  int http_port() const { return sandbox_->port("http"); }

  // A form as the program posts it.
  static std::string article_form(const std::string& encoded_title, const std::string& encoded_content);

  lv::services::testing::TempDir dir_;
  std::unique_ptr<lv::services::testing::ServiceProcess> sandbox_;
  static constexpr const char* kFixedCookie = "sessionid=fixed-session-1";
};

}  // namespace lv::sandbox::testing

#include "net/title_registry.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <mutex>
#include <set>

#include "core/gbk.hpp"
#include "loopback_server.hpp"
#include "net/service_config.hpp"

namespace lv {
namespace {

// MD5 of the bytes, lower-case hex, computed here independently of the code under test.
std::string md5_of(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr);
  static const char* const hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; ++i) (out += hex[digest[i] >> 4]) += hex[digest[i] & 15];
  return out;
}

// A registry that keeps the keys it was told and answers the check with a chosen reply for them.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.route("/get_article", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(m_);
      keys_.insert(req.get_param_value("title"));
      res.set_content("ok", "text/plain");
    });
    server_.route("/get_verification", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(m_);
      res.set_content(keys_.count(req.get_param_value("title")) ? known_reply_ : "不存在", "text/plain");
    });
    server_.start();
    ServiceConfig config;
    config.registry_base = "http://127.0.0.1:" + std::to_string(server_.port());
    set_service_config(config);
  }
  void TearDown() override { set_service_config(ServiceConfig{}); }

  std::mutex m_;
  std::set<std::string> keys_;
  std::string known_reply_ = "存在";  // UTF-8, as the registry sends it
  test::LoopbackServer server_;
};

TEST_F(RegistryTest, RegisteredTitleIsReportedPresent) {
  const Text title = G("春天里的一场雨 ");
  EXPECT_FALSE(is_title_registered(title));
  register_title(title);
  EXPECT_TRUE(is_title_registered(title));

  const auto seen = server_.received();
  ASSERT_EQ(seen.size(), 3u);
  const std::string key = md5_of(title);  // the GBK bytes, trailing blank included
  EXPECT_EQ(seen[0].target, "/get_verification?title=" + key);
  EXPECT_EQ(seen[1].target, "/get_article?title=" + key);
  EXPECT_EQ(seen[2].target, "/get_verification?title=" + key);
  EXPECT_EQ(seen[1].method, "GET");
  EXPECT_EQ(seen[1].header_count("Cookie"), 0u);

  // Without the trailing blank it is another title.
  EXPECT_FALSE(is_title_registered(G("春天里的一场雨")));
  EXPECT_NE(server_.last().target, seen[2].target);
}

TEST_F(RegistryTest, EmptyTitleIsHashedLikeAnyOther) {
  register_title("");
  EXPECT_EQ(server_.last().target, "/get_article?title=d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_TRUE(is_title_registered(""));
}

TEST_F(RegistryTest, OnlyTheExactReplyCounts) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"存在", true},    {"存在\r\n", false}, {" 存在", false}, {"存在了", false},
      {"不存在", false}, {"", false},
      {G("存在"), false},  // GBK bytes are not the UTF-8 reply
  };
  register_title("t");
  for (const auto& [reply, registered] : cases) {
    {
      std::lock_guard lock(m_);
      known_reply_ = reply;
    }
    EXPECT_EQ(is_title_registered("t"), registered) << reply;
  }
}

TEST(TitleRegistry, UnreachableRegistryMeansNotRegistered) {
  int closed_port;
  {
    test::LoopbackServer probe;
    probe.start();
    closed_port = probe.port();
  }
  ServiceConfig config;
  config.registry_base = "http://127.0.0.1:" + std::to_string(closed_port);
  set_service_config(config);
  EXPECT_FALSE(is_title_registered(G("标题")));
  register_title(G("标题"));  // reports nothing, throws nothing
  set_service_config(ServiceConfig{});
}

}  // namespace
}  // namespace lv

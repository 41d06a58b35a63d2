/*
 * Checks read_service_config, which turns an INI file into a ServiceConfig. Each default is kept
 * where the file is missing, a value is empty, or the key sits outside the [services] section. It
 * also checks load_service_config, which reads lumvarra-services.ini from the program directory
 * and installs the result as the global that service_config() returns. Tests that change that
 * global put a default ServiceConfig back at the end.
 */
#include "net/service_config.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/gbk.hpp"
#include "core/program_dir.hpp"
#include "test_certificates.hpp"

namespace lv {
namespace {

// The temporary stream is destroyed at the end of the statement, which closes the file, so the
// file is complete before it is read; an existing file is overwritten.
void write_text(const std::string& path, const std::string& content) { std::ofstream(path) << content; }

TEST(ServiceConfig, MissingFileKeepsEveryDefault) {
  // A path that cannot be opened is not an error: every field keeps its built-in default.
  const ServiceConfig c = read_service_config("/nonexistent/lumvarra-services.ini");
  EXPECT_EQ(c.creator_host, "mp.toutiao.com");
  EXPECT_EQ(c.sso_host, "sso.toutiao.com");
  EXPECT_EQ(c.search_host, "is.snssdk.com");
  EXPECT_EQ(c.dayu_host, "ff.dayu.com");
  EXPECT_EQ(c.image_host_body, "p1.pstatp.com");
  EXPECT_EQ(c.image_host_cover, "p3.pstatp.com");
  EXPECT_EQ(c.cookie_domain, "toutiao.com");
  EXPECT_EQ(c.registry_base, "http://registry.lumvarra.com:888");
  EXPECT_EQ(c.time_url, "http://www.baidu.com/");
  EXPECT_FALSE(c.update_url.empty());
  EXPECT_TRUE(c.tls_verify);
  EXPECT_EQ(c.ca_file, "");
}

TEST(ServiceConfig, FileBesideTheProgramPointsEveryRoleAtLoopback) {
  test::TempDir dir;
  write_text(dir.path() + "/lumvarra-services.ini",
             "; written by the sandbox\n[services]\n"
             "creator_host=127.0.0.1:4443\nsso_host=127.0.0.1:4443\nsearch_host=127.0.0.1:4443\n"
             "dayu_host=127.0.0.1:4443\nimage_host_body=127.0.0.1:8080\nimage_host_cover=127.0.0.1:4443\n"
             "cookie_domain=127.0.0.1\nregistry_base=http://127.0.0.1:8080/\n"
             "update_url=http://127.0.0.1:8080/update-doc\ntime_url=http://127.0.0.1:8080/\n"
             "tls_verify=1\nca_file=" + dir.path() + "/沙盒-ca.pem\n");
  // set_program_dir takes a core text, so the UTF-8 temporary path goes through from_utf8 before
  // load_service_config looks beside it.
  set_program_dir(from_utf8(dir.path()));
  load_service_config();
  const ServiceConfig& c = service_config();
  EXPECT_EQ(c.creator_host, "127.0.0.1:4443");
  EXPECT_EQ(c.sso_host, "127.0.0.1:4443");
  EXPECT_EQ(c.search_host, "127.0.0.1:4443");
  EXPECT_EQ(c.dayu_host, "127.0.0.1:4443");
  EXPECT_EQ(c.image_host_body, "127.0.0.1:8080");
  EXPECT_EQ(c.image_host_cover, "127.0.0.1:4443");
  EXPECT_EQ(c.cookie_domain, "127.0.0.1");
  EXPECT_EQ(c.registry_base, "http://127.0.0.1:8080");  // no "/" at the end: paths are appended
  EXPECT_EQ(c.update_url, "http://127.0.0.1:8080/update-doc");
  EXPECT_EQ(c.time_url, "http://127.0.0.1:8080/");
  EXPECT_TRUE(c.tls_verify);
  EXPECT_EQ(c.ca_file, from_utf8(dir.path() + "/沙盒-ca.pem"));  // a core text like every path
  // Restores the defaults so later tests do not see the loopback hosts.
  set_service_config(ServiceConfig{});
}

TEST(ServiceConfig, VerificationSwitch) {
  // Only 0, off and False turn verification off; any other value, an empty value or a missing key
  // leaves it on.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"tls_verify=0\n", false}, {"tls_verify=off\n", false}, {"tls_verify=False\n", false},
      {"tls_verify=1\n", true},  {"tls_verify=yes\n", true},  {"tls_verify=maybe\n", true},
      {"tls_verify=\n", true},   {"", true}};
  test::TempDir dir;
  const std::string file = dir.path() + "/s.ini";
  for (const auto& [line, verify] : cases) {
    write_text(file, "[services]\n" + line);
    EXPECT_EQ(read_service_config(file).tls_verify, verify) << line;
  }
}

TEST(ServiceConfig, CollectorParallelIsAWholeNumberWithinBounds) {
  EXPECT_EQ(ServiceConfig{}.collector_parallel, 4);
  // The default is 4. Spaces around the number are ignored, 0 is raised to 1 and 999 is cut to
  // kMaxCollectorParallel, while a negative, non-numeric or empty value keeps 4 instead of being
  // clamped.
  const std::vector<std::pair<std::string, int>> cases = {
      {"collector_parallel=1\n", 1}, {"collector_parallel=8\n", 8},   {"collector_parallel= 2 \n", 2},
      {"collector_parallel=0\n", 1}, {"collector_parallel=999\n", kMaxCollectorParallel},
      {"collector_parallel=-3\n", 4}, {"collector_parallel=two\n", 4}, {"collector_parallel=\n", 4}, {"", 4}};
  test::TempDir dir;
  const std::string file = dir.path() + "/s.ini";
  for (const auto& [line, parallel] : cases) {
    write_text(file, "[services]\n" + line);
    EXPECT_EQ(read_service_config(file).collector_parallel, parallel) << line;
  }
}

TEST(ServiceConfig, KeepConnectionsIsOnUnlessTurnedOff) {
  test::TempDir dir;
  const std::string file = dir.path() + "/s.ini";
  // The file does not exist yet in the new directory, so the default is used.
  EXPECT_TRUE(read_service_config(file).keep_connections);
  write_text(file, "[services]\nkeep_connections=0\n");
  EXPECT_FALSE(read_service_config(file).keep_connections);
}

TEST(ServiceConfig, EmptyValueKeepsTheDefault) {
  test::TempDir dir;
  const std::string file = dir.path() + "/s.ini";
  // An empty value counts as unset, and a key under another section is ignored.
  write_text(file, "[services]\ncreator_host=\n[other]\nsso_host=elsewhere\n");
  const ServiceConfig c = read_service_config(file);
  EXPECT_EQ(c.creator_host, "mp.toutiao.com");
  EXPECT_EQ(c.sso_host, "sso.toutiao.com");  // only the "services" section counts
}

}  // namespace
}  // namespace lv

// First start in a directory: CA, server certificate, and the program's
// configuration pointing every role at the sandbox.
#include <curl/curl.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "sandbox_fixture.hpp"

namespace lv::sandbox::testing {
namespace {

std::map<std::string, std::string> ini_values(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    // Keys split at the first '=' with no trimming, and lines starting with ';' are skipped. A
    // line without '=', empty or a [section], fails the first test, so line[0] is never read on an
    // empty line.
    if (eq != std::string::npos && line[0] != ';') values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// What curl, verifying against the sandbox's CA only, gets from a URL.
long verified_status(const std::string& url, const std::string& ca_file) {
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_CAINFO, ca_file.c_str());
  // A null CAPATH leaves no default directory, so the one CA file is the whole trust; VERIFYHOST 2
  // also requires the URL's name to match the certificate.
  curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // The body is discarded but reported consumed; the unary + turns the lambda into the plain
  // function pointer curl's variadic setopt needs.
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
  long status = 0;
  // Any transfer failure, a refused certificate included, leaves the status at 0.
  if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(c);
  return status;
}

TEST_F(SandboxTest, WritesAConfigurationPointingEveryRoleAtItself) {
  const auto run = dir_.path() / "run";
  const auto values = ini_values(lv::services::testing::read_file(run / "lumvarra-services.ini"));
  const auto tls = "127.0.0.1:" + std::to_string(https_port());
  const auto plain = "127.0.0.1:" + std::to_string(http_port());
  // Comparing whole maps also rules out extra keys. TLS roles and cover pictures point at the
  // HTTPS port; body pictures, registry, update and time point at the plain one.
  const std::map<std::string, std::string> expected = {
      {"creator_host", tls},
      {"sso_host", tls},
      {"search_host", tls},
      {"dayu_host", tls},
      {"image_host_body", plain},
      {"image_host_cover", tls},
      {"cookie_domain", "127.0.0.1"},
      {"registry_base", "http://" + plain},
      {"update_url", "http://" + plain + "/update-doc"},
      {"time_url", "http://" + plain + "/"},
      {"tls_verify", "1"},
      {"ca_file", (run / "sandbox-ca.pem").string()},
  };
  EXPECT_EQ(values, expected);
  EXPECT_TRUE(std::filesystem::exists(run / "sandbox-ca.pem"));
}

TEST_F(SandboxTest, CertificateVerifiesForBothLoopbackNamesAgainstItsOwnCa) {
  const auto ca = (dir_.path() / "run" / "sandbox-ca.pem").string();
  const auto path = ":" + std::to_string(https_port()) + "/mp/agw/media/get_media_info";
  // Both loopback names must be in the certificate, with name checking on.
  EXPECT_EQ(verified_status("https://127.0.0.1" + path, ca), 200);
  EXPECT_EQ(verified_status("https://localhost" + path, ca), 200);
  // Another CA's trust is not enough: the chain really ends at the sandbox CA.
  EXPECT_EQ(verified_status("https://127.0.0.1" + path, "/dev/null"), 0);
}

// A played link: a new TLS connection costs three round trips up to its first
// answer (connection, handshake, request), a plain one two, and a request on a
// kept connection one. Lower bounds are firm; upper ones leave room for a
// loaded machine.
TEST_F(SandboxTest, LatencyOptionCostsOneRoundTripPerConnectionHandshakeAndRequest) {
  using namespace std::chrono;
  constexpr int kRoundTrip = 150;
  // Restarts the sandbox with the delay set, replacing the fixture's sandbox.
  start({"--latency-ms", std::to_string(kRoundTrip)});
  const auto timed = [](auto&& request) {
    const auto t0 = steady_clock::now();
    const auto r = request();
    EXPECT_TRUE(r && r->status == 200);
    return duration_cast<milliseconds>(steady_clock::now() - t0).count();
  };
  // A request of n round trips must take at least n × 150 ms and less than 1.5 s above that, so a
  // new TLS connection needs at least 450 ms.
  const auto expect_round_trips = [&](long long took, int n, const char* what) {
    EXPECT_GE(took, n * kRoundTrip) << what;
    EXPECT_LT(took, n * kRoundTrip + 1500) << what;
  };

  auto secure = tls_client();
  // Keep-alive lets the second Get on the same client reuse the connection, so only the request's
  // own round trip remains.
  secure->set_keep_alive(true);
  const auto path = "/mp/agw/media/get_media_info";
  expect_round_trips(timed([&] { return secure->Get(path); }), 3, "new TLS connection");
  expect_round_trips(timed([&] { return secure->Get(path); }), 1, "kept TLS connection");

  httplib::Client registry("127.0.0.1", http_port());
  registry.set_keep_alive(true);
  const auto check = "/get_verification?title=0123456789abcdef0123456789abcdef";
  // Plain HTTP has no handshake, hence two round trips on a new connection.
  expect_round_trips(timed([&] { return registry.Get(check); }), 2, "new plain connection");
  expect_round_trips(timed([&] { return registry.Get(check); }), 1, "kept plain connection");

  // Without the option nothing waits.
  start();
  auto quick = tls_client();
  // Without the delay, even a new TLS connection answers within one round trip's worth of time.
  EXPECT_LT(timed([&] { return quick->Get(path); }), kRoundTrip);
}

TEST_F(SandboxTest, RestartKeepsTheCaAndRewritesThePorts) {
  const auto run = dir_.path() / "run";
  const auto ca_before = lv::services::testing::read_file(run / "sandbox-ca.pem");
  const auto ini_before = lv::services::testing::read_file(run / "lumvarra-services.ini");
  start();
  // The CA file is kept byte for byte while the configuration gets the new ports; the trailing
  // "\n" keeps one port from matching as the prefix of a longer one.
  EXPECT_EQ(lv::services::testing::read_file(run / "sandbox-ca.pem"), ca_before);
  const auto ini_after = lv::services::testing::read_file(run / "lumvarra-services.ini");
  EXPECT_NE(ini_after.find("creator_host=127.0.0.1:" + std::to_string(https_port()) + "\n"), std::string::npos);
  EXPECT_NE(ini_after, ini_before);
  // The fixed session still works, so the restart loaded the same scenario file again.
  EXPECT_EQ(tls_get("/mp/agw/media/get_media_info", kFixedCookie)->status, 200);
}

TEST_F(SandboxTest, GarbageOnEitherPortLeavesItServing) {
  const std::string junk[] = {
      "",
      "GET / HTTP/1.1\r\n\r\n",  // plain HTTP to the TLS port and back
      std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11),  // a cut-off TLS hello
      std::string(70000, '\xff'),
      "POST /core/article/edit_article_post/?source=mp&type=article HTTP/1.1\r\nContent-Length: 99999999\r\n\r\nx",
      "GET /contents/author/" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n",
  };
  for (const int port : {https_port(), http_port()}) {
    for (const auto& request : junk) {
      // Each piece goes to both ports with a 300 ms limit and its answer ignored. Afterwards both
      // ports must still answer, and the oversized post must not have been recorded.
      lv::services::testing::raw_exchange(port, request, std::chrono::milliseconds(300));
    }
  }
  EXPECT_EQ(tls_get("/mp/agw/media/get_media_info", kFixedCookie)->status, 200);
  EXPECT_EQ(plain_get("/health")->status, 200);
  EXPECT_TRUE(inspect()["submissions"].empty());
}

TEST(SandboxCommandLine, RefusesBadArgumentsAndABrokenScenario) {
  lv::services::testing::TempDir dir;
  std::ofstream(dir.path() / "bad.json") << R"({"authors": [{"id": "has space"}]})";
  // In turn: no arguments, no --dir, a port above 65535, a negative latency, a latency with a
  // unit, a latency with no value, --demo with --scenario, a missing scenario file, and a space in
  // an author id. The last gives both ports, so only the scenario can be at fault.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"--https-port", "0"},
      {"--dir", dir.path().string(), "--https-port", "70000"},
      {"--dir", dir.path().string(), "--latency-ms", "-1"},
      {"--dir", dir.path().string(), "--latency-ms", "40ms"},
      {"--dir", dir.path().string(), "--latency-ms"},
      {"--dir", dir.path().string(), "--demo", "--scenario", "x.json"},
      {"--dir", dir.path().string(), "--scenario", (dir.path() / "missing.json").string()},
      {"--dir", dir.path().string(), "--scenario", (dir.path() / "bad.json").string(), "--https-port", "0",
       "--http-port", "0"},
  };
  for (const auto& args : bad) {
    // Each set must make ServiceProcess throw std::runtime_error rather than yield a running
    // sandbox.
    EXPECT_THROW(lv::services::testing::ServiceProcess(LUMVARRA_SANDBOX_BIN, args), std::runtime_error)
        << ::testing::PrintToString(args);
  }
}

TEST(SandboxCommandLine, DemoScenarioServesItsAuthors) {
  lv::services::testing::TempDir dir;
  lv::services::testing::ServiceProcess demo(
      LUMVARRA_SANDBOX_BIN, {"--dir", dir.path().string(), "--demo", "--https-port", "0", "--http-port", "0"});
  httplib::SSLClient c("127.0.0.1", demo.port("https"));
  // With --dir set to the directory itself, the CA lies at its top rather than under run.
  c.set_ca_cert_path((dir.path() / "sandbox-ca.pem").c_str());
  c.enable_server_certificate_verification(true);
  const auto r = c.Get("/contents/author/8f14e45fceea167a5a36dedd4bea2543?biz_id=1002&_size=50&_=1700000000000");
  ASSERT_TRUE(r);
  const auto data = nlohmann::json::parse(r->body)["data"];
  // The first demo author has at least two articles; the second has an empty data list.
  EXPECT_GE(data.size(), 2u);
  const auto empty = c.Get("/contents/author/d3d9446802a44259755d38e6d163e820?biz_id=1002&_size=50&_=1700000000000");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(nlohmann::json::parse(empty->body)["data"].empty());
}

}  // namespace
}  // namespace lv::sandbox::testing

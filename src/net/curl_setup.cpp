#include "net/curl_setup.hpp"

#include <map>
#include <mutex>
#include <utility>

#include "core/files.hpp"
#include "core/gbk.hpp"
#include "net/service_config.hpp"

namespace lv {
namespace {

// The joined PEM text per (bundle, extra file): reading and joining ~200 KB on every request would be
// wasted work; a changed file is picked up on the next start.
const std::string& joined_pem(const Text& system_bundle, const Text& extra_ca_file) {
  static std::mutex m;
  static std::map<std::pair<Text, Text>, std::string> cache;
  std::lock_guard lock(m);
  auto [it, fresh] = cache.try_emplace({system_bundle, extra_ca_file});
  if (fresh) {
    std::string pem = system_bundle.empty() ? std::string() : read_file(system_bundle).value_or("");
    if (!pem.empty() && pem.back() != '\n') pem += '\n';
    pem += read_file(extra_ca_file).value_or("");
    it->second = std::move(pem);
  }
  return it->second;
}

}  // namespace

void ensure_curl_ready() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Text default_ca_bundle() {
  static const Text bundle = [] {
    ensure_curl_ready();
    Text path;
    if (CURL* probe = curl_easy_init()) {
      char* p = nullptr;
      if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &p) == CURLE_OK && p) path = from_utf8(p);
      curl_easy_cleanup(probe);
    }
    return path;
  }();
  return bundle;
}

void apply_tls_trust(CURL* easy, bool verify, const Text& extra_ca_file, const Text& system_bundle) {
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
  if (!verify || extra_ca_file.empty()) return;
  const std::string& pem = joined_pem(system_bundle, extra_ca_file);
  curl_blob blob{const_cast<char*>(pem.data()), pem.size(), CURL_BLOB_NOCOPY};
  curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
}

void apply_common_options(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Only the caller's proxy: none from the environment, and no host bypasses a given one.
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  const ServiceConfig& config = service_config();
  apply_tls_trust(easy, config.tls_verify, config.ca_file, default_ca_bundle());
}

}  // namespace lv

namespace lv {

const char* method_text(int method) {
  static const char* const kMethods[] = {"GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};
  return (method >= 0 && method <= 7) ? kMethods[method] : kMethods[0];
}

void set_method_and_body(CURL* easy, int method, const ByteBuffer* body) {
  const std::string_view verb = method_text(method);
  if (verb == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    return;
  }
  if (body) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body->data());
  }
  if (verb != "POST" && (verb != "GET" || body)) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.data());
}

}  // namespace lv

#include "net/curl_setup.hpp"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "core/files.hpp"
#include "core/gbk.hpp"
#include "net/service_config.hpp"

namespace lv {
namespace {

// One parsed certificate store per (bundle, extra file), shared by every exchange: parsing the system
// bundle costs tens of milliseconds, far more than a request to a near server. A changed file is picked
// up on the next start.
struct StoreFree {
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};

X509_STORE* trust_store(const Text& system_bundle, const Text& extra_ca_file) {
  static std::mutex m;
  static std::map<std::pair<Text, Text>, std::unique_ptr<X509_STORE, StoreFree>> cache;
  std::lock_guard lock(m);
  auto [it, fresh] = cache.try_emplace({system_bundle, extra_ca_file});
  if (fresh) {
    X509_STORE* store = X509_STORE_new();
    for (const Text& file : {system_bundle, extra_ca_file}) {
      if (file.empty()) continue;
      const std::string pem = read_file(file).value_or("");
      BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
      STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr);
      for (int i = 0; infos && i < sk_X509_INFO_num(infos); ++i)
        if (X509* cert = sk_X509_INFO_value(infos, i)->x509) X509_STORE_add_cert(store, cert);
      sk_X509_INFO_pop_free(infos, X509_INFO_free);
      BIO_free(bio);
    }
    it->second.reset(store);
  }
  return it->second.get();
}

// curl hands over each connection's TLS context before the handshake: give it the shared store.
CURLcode use_trust_store(CURL*, void* ssl_ctx, void* store) {
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<X509_STORE*>(store));
  return CURLE_OK;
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
  if (!verify) return;
  // No file for curl to parse on every connection: the shared store is all the trust there is.
  curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, use_trust_store);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, trust_store(system_bundle, extra_ca_file));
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

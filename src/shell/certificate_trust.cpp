/*
 * Checks a server's chain with OpenSSL against the CAs of one PEM file only. It loads that file
 * into a fresh store, parses the leaf and the intermediates from DER, and sets the TLS-server
 * purpose and the expected host before calling X509_verify_cert. Any failing step returns false.
 */
#include "shell/certificate_trust.hpp"

#include <arpa/inet.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

#include "core/files.hpp"

namespace lv {
namespace {

// The deleter for Owned; the stack overload frees every certificate in the stack as well as the
// stack itself.
struct Free {
  void operator()(X509* p) const { X509_free(p); }
  void operator()(X509_STORE* p) const { X509_STORE_free(p); }
  void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); }
  void operator()(STACK_OF(X509)* p) const { sk_X509_pop_free(p, X509_free); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

X509* parse_der(const std::string& der) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  // d2i_X509 returns null on malformed DER, which the caller turns into false.
  return d2i_X509(nullptr, &p, static_cast<long>(der.size()));
}

bool is_ip_address(const std::string& host) {
  // 16 bytes hold an IPv6 address. The parsed value is discarded; only success matters.
  unsigned char buf[16];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

}  // namespace

bool chain_trusted_by(const std::vector<std::string>& der_chain, const std::string& host, const Text& ca_file) {
  if (der_chain.empty() || ca_file.empty() || host.empty()) return false;
  Owned<X509_STORE> store(X509_STORE_new());
  if (!store || X509_STORE_load_file(store.get(), fs_path(ca_file).c_str()) != 1) return false;

  Owned<X509> leaf(parse_der(der_chain.front()));
  Owned<STACK_OF(X509)> intermediates(sk_X509_new_null());
  if (!leaf || !intermediates) return false;
  for (size_t i = 1; i < der_chain.size(); ++i) {
    X509* cert = parse_der(der_chain[i]);
    // A certificate whose push failed is not yet owned by the stack, so it is freed here;
    // X509_free accepts null.
    if (!cert || !sk_X509_push(intermediates.get(), cert)) {
      X509_free(cert);
      return false;
    }
  }

  Owned<X509_STORE_CTX> ctx(X509_STORE_CTX_new());
  if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), intermediates.get()) != 1) return false;
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
  // An IP literal must be matched against the certificate's IP entries and a name against its DNS
  // names, so the setter is chosen by the host's form.
  const int host_set = is_ip_address(host) ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str())
                                           : X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
  if (host_set != 1) return false;
  return X509_verify_cert(ctx.get()) == 1;
}

}  // namespace lv

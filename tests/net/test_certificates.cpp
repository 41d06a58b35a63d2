/*
 * Builds a throwaway certificate authority for TLS tests. make_test_certificates generates two
 * P-256 keys, a self-signed CA certificate, and a server certificate signed by that CA with the
 * given subject alternative names, then writes all three as PEM files into a directory. TempDir
 * makes a unique directory under the system temp path and removes it, with everything inside, when
 * destroyed. Each checked OpenSSL step that fails turns into std::runtime_error.
 */
#include "test_certificates.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace lv::test {
namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

// The context set up by the caller lets values such as "hash" and "keyid:always" be computed.
// X509_add_ext keeps its own copy, so the local extension is freed.
void add_extension(X509* cert, X509V3_CTX* ctx, int nid, const std::string& value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value.c_str());
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for `key` named `common_name`, signed by the issuer (itself when none is given).
X509* make_certificate(EVP_PKEY* key, const std::string& common_name, X509* issuer, EVP_PKEY* issuer_key,
                       const std::string& subject_alt_names, long serial) {
  X509* cert = X509_new();
  // The version value 2 means X.509 v3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Valid from one hour ago to 30 days ahead: 30 * 24 * 3600 = 2592000 s.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);

  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context's issuer is the CA, or the certificate itself when self-signed, so the authority
  // key identifier names the signer's key.
  X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
  add_extension(cert, &ctx, NID_subject_key_identifier, "hash");
  // The server certificate is marked as no CA, for server authentication, and carries the names a
  // client matches against the address. The CA instead gets a critical CA:TRUE and may sign
  // certificates.
  if (issuer) {
    add_extension(cert, &ctx, NID_basic_constraints, "CA:FALSE");
    add_extension(cert, &ctx, NID_authority_key_identifier, "keyid:always");
    add_extension(cert, &ctx, NID_ext_key_usage, "serverAuth");
    add_extension(cert, &ctx, NID_subject_alt_name, subject_alt_names);
  } else {
    add_extension(cert, &ctx, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
  }
  // Signed with the issuer's key, or with the certificate's own key for the CA.
  check(X509_sign(cert, issuer_key ? issuer_key : key, EVP_sha256()) > 0, "sign");
  return cert;
}

void write_pem(const std::string& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  check(f != nullptr, "open");
  // A null cert means the key is written, unencrypted. The file is closed before the check, so a
  // failed write does not leave it open.
  const bool ok = cert ? PEM_write_X509(f, cert) : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
  check(ok, "write");
}

}  // namespace

TestCertificates make_test_certificates(const std::string& dir, const std::string& ca_name,
                                        const std::string& subject_alt_names) {
  EVP_PKEY* ca_key = EVP_EC_gen("P-256");
  EVP_PKEY* server_key = EVP_EC_gen("P-256");
  check(ca_key && server_key, "key");
  X509* ca = make_certificate(ca_key, ca_name, nullptr, nullptr, {}, 1);
  // The two certificates from the same issuer get distinct serials, 1 and 2.
  X509* server = make_certificate(server_key, "loopback server", ca, ca_key, subject_alt_names, 2);
  TestCertificates files{dir + "/ca.pem", dir + "/server.pem", dir + "/server-key.pem"};
  write_pem(files.ca_file, ca, nullptr);
  write_pem(files.cert_file, server, nullptr);
  write_pem(files.key_file, nullptr, server_key);
  X509_free(server);
  X509_free(ca);
  EVP_PKEY_free(server_key);
  EVP_PKEY_free(ca_key);
  return files;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumvarra-test-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, which is why it needs a writable buffer.
  check(mkdtemp(pattern.data()) != nullptr, "temporary directory");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace lv::test

/*
 * Keeps a private certificate authority and a loopback server certificate in one directory,
 * reusing valid files and regenerating any that are not. ensure_tls_material reads the CA
 * certificate and key first. If either is missing, or the two do not pair, it makes a new
 * self-signed CA and reads it back. It then checks the server certificate against that CA key and
 * reissues it when it fails. Every key is P-256, every signature is SHA-256, and any failure is
 * thrown as std::runtime_error prefixed "TLS material: ".
 */
#include "tls_material.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace lv::sandbox {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;
using File = std::unique_ptr<FILE, decltype(&std::fclose)>;

// Seconds per day, scaled by day counts for validity periods and the renewal margin; for example
// 397 * 86400 = 34,300,800 seconds.
constexpr long kDay = 24L * 60 * 60;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("TLS material: " + what); }

File open_file(const std::filesystem::path& p, const char* mode) {
  File f(std::fopen(p.c_str(), mode), &std::fclose);
  // A failed open for reading returns a null handle, which the readers treat as "absent" so the
  // caller regenerates. Only a failed open for writing throws.
  if (!f && mode[0] == 'w') fail("cannot write " + p.string());
  return f;
}

Key new_key() {
  // A null result from generation is turned into an exception, so callers never receive an empty
  // key.
  Key k(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  if (!k) fail("key generation");
  return k;
}

Key read_key(const std::filesystem::path& p) {
  auto f = open_file(p, "r");
  // The result is null when the file is missing or holds no parseable PEM key; ensure_tls_material
  // and server_cert_usable treat that as a reason to regenerate.
  return Key(f ? PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
}

Cert read_cert(const std::filesystem::path& p) {
  auto f = open_file(p, "r");
  return Cert(f ? PEM_read_X509(f.get(), nullptr, nullptr, nullptr) : nullptr, &X509_free);
}

void write_key(const std::filesystem::path& p, EVP_PKEY* k) {
  auto f = open_file(p, "w");
  ::chmod(p.c_str(), 0600);
  // No cipher is passed, so the key is written unencrypted; the permissions set just above are
  // what keep it private.
  if (!PEM_write_PrivateKey(f.get(), k, nullptr, nullptr, 0, nullptr, nullptr)) fail("write key");
}

void write_cert(const std::filesystem::path& p, X509* c) {
  auto f = open_file(p, "w");
  if (!PEM_write_X509(f.get(), c)) fail("write certificate");
}

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Giving the context both issuer and subject lets "hash" take the subject's public key and
  // "keyid:always" take the issuer's key identifier.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) fail("extension " + std::to_string(nid));
  // Appends at the end (-1). X509_add_ext stores its own copy, so the local extension is freed
  // next.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

Cert new_cert(const char* common_name, EVP_PKEY* subject_key, long days) {
  Cert c(X509_new(), &X509_free);
  // Version value 2 is X.509 v3, which the extensions added later require.
  X509_set_version(c.get(), 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the 128-bit DER integer positive, since serial numbers must not be
  // negative.
  serial[0] &= 0x7f;  // positive
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(c.get()));
  BN_free(bn);
  // notBefore is backdated one day so a client whose clock runs somewhat behind still accepts a
  // fresh certificate. The issuer is left unset here and each caller sets it before signing.
  X509_gmtime_adj(X509_getm_notBefore(c.get()), -kDay);
  X509_gmtime_adj(X509_getm_notAfter(c.get()), days * kDay);
  X509_set_pubkey(c.get(), subject_key);
  X509_NAME* name = X509_get_subject_name(c.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Lumvarra sandbox"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name),
                             -1, -1, 0);
  return c;
}

void make_ca(const TlsFiles& files, const std::filesystem::path& key_path) {
  auto key = new_key();
  // 3650 days is about ten years, so the CA outlives many server certificates.
  auto ca = new_cert("Lumvarra sandbox CA", key.get(), 3650);
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  // With pathlen:0 the CA may sign end-entity certificates but no further CAs.
  add_ext(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
  add_ext(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // The server certificate's "keyid:always" authority key identifier copies this value and fails
  // without it.
  add_ext(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  if (!X509_sign(ca.get(), key.get(), EVP_sha256())) fail("sign CA");
  // The key is written before the certificate; ensure_tls_material reads both back and throws if
  // either is unreadable.
  write_key(key_path, key.get());
  write_cert(files.ca_cert, ca.get());
}

// Browsers refuse server certificates valid for longer than about 13 months.
constexpr long kServerDays = 397;

void make_server_cert(const TlsFiles& files, X509* ca, EVP_PKEY* ca_key) {
  auto key = new_key();
  // The CN is informational; clients match the subjectAltName added below.
  auto cert = new_cert("127.0.0.1", key.get(), kServerDays);
  X509_set_issuer_name(cert.get(), X509_get_subject_name(ca));
  add_ext(cert.get(), ca, NID_basic_constraints, "critical,CA:FALSE");
  add_ext(cert.get(), ca, NID_key_usage, "critical,digitalSignature,keyEncipherment");
  add_ext(cert.get(), ca, NID_ext_key_usage, "serverAuth");
  add_ext(cert.get(), ca, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  add_ext(cert.get(), ca, NID_subject_key_identifier, "hash");
  add_ext(cert.get(), ca, NID_authority_key_identifier, "keyid:always");
  // Signed with the CA key, not the server key, so the server certificate verifies against
  // sandbox-ca.pem.
  if (!X509_sign(cert.get(), ca_key, EVP_sha256())) fail("sign server certificate");
  write_key(files.server_key, key.get());
  write_cert(files.server_cert, cert.get());
}

// Usable only when both files parse, the signature verifies with the current CA key, the key pairs
// with the certificate, and notAfter lies beyond seven days from now.
bool server_cert_usable(const TlsFiles& files, EVP_PKEY* ca_key) {
  auto cert = read_cert(files.server_cert);
  auto key = read_key(files.server_key);
  if (!cert || !key) return false;
  if (X509_verify(cert.get(), ca_key) != 1) return false;
  if (X509_check_private_key(cert.get(), key.get()) != 1) return false;
  time_t soon = std::time(nullptr) + 7 * kDay;
  // X509_cmp_time is positive only when notAfter is later than `soon`. A certificate ending in 5
  // days gives a value of -1 here, so it is reissued two days early rather than on expiry.
  return X509_cmp_time(X509_get0_notAfter(cert.get()), &soon) > 0;
}

}  // namespace

TlsFiles ensure_tls_material(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  const TlsFiles files{dir / "sandbox-ca.pem", dir / "sandbox-server.pem", dir / "sandbox-server-key.pem"};
  const auto ca_key_path = dir / "sandbox-ca-key.pem";
  auto ca = read_cert(files.ca_cert);
  auto ca_key = read_key(ca_key_path);
  // A remade CA carries a new key, so the old server certificate no longer verifies at the next
  // step and is reissued too.
  if (!ca || !ca_key || X509_check_private_key(ca.get(), ca_key.get()) != 1) {
    make_ca(files, ca_key_path);
    // Reading back proves the written files parse before anything is signed with them.
    ca = read_cert(files.ca_cert);
    ca_key = read_key(ca_key_path);
    if (!ca || !ca_key) fail("CA not readable after creation");
  }
  if (!server_cert_usable(files, ca_key.get())) make_server_cert(files, ca.get(), ca_key.get());
  return files;
}

}  // namespace lv::sandbox

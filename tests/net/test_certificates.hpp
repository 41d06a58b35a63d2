#pragma once
#include <string>

// Certificates made for one test run: a CA and a server certificate it signs, written as PEM files.
namespace lv::test {

struct TestCertificates {
  std::string ca_file;    // the CA certificate
  std::string cert_file;  // the server certificate
  std::string key_file;   // the server's private key
};

// Writes ca.pem, server.pem and server-key.pem into `dir` (which must exist). `subject_alt_names` is
// an OpenSSL list such as "IP:127.0.0.1,DNS:localhost".
TestCertificates make_test_certificates(const std::string& dir, const std::string& ca_name,
                                        const std::string& subject_alt_names);

// A fresh directory under the system's temporary directory, removed with its content on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace lv::test

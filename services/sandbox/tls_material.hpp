#pragma once
// The sandbox's own certificate authority and its loopback server certificate.
#include <filesystem>

namespace lv::sandbox {

struct TlsFiles {
  std::filesystem::path ca_cert;      // trusted by the program (ca_file)
  std::filesystem::path server_cert;  // SAN 127.0.0.1 and localhost
  std::filesystem::path server_key;
};

// Creates the CA on first use in dir and keeps it afterwards, so a program that
// trusts it once goes on trusting it. The server certificate is made anew when
// missing, near its end, or not issued by that CA. Throws std::runtime_error.
TlsFiles ensure_tls_material(const std::filesystem::path& dir);

}  // namespace lv::sandbox

#pragma once
#include <string>
#include <vector>

#include "core/text_types.hpp"

namespace lv {

// True when `der_chain` (DER certificates, the server's first, then the intermediates it sent) is valid
// now for `host` (a name or an IP address) as a TLS server and leads to a CA certificate of `ca_file`
// (PEM). Only that file is trusted: this decides about certificates the system's store rejected.
bool chain_trusted_by(const std::vector<std::string>& der_chain, const std::string& host, const Text& ca_file);

}  // namespace lv

#pragma once
#include <curl/curl.h>

#include "core/text_types.hpp"

// What every exchange of the program sets on its curl handle, whichever request operation runs it.
namespace lv {

// curl_global_init, once per process (safe to call from any thread).
void ensure_curl_ready();

// HTTP/1.1 only (header names as the server writes them), http and https only (an address taken from
// a reply never reaches a file or another protocol), no proxy unless the caller names one, no signals
// (worker threads), and the certificate checks of service_config().
void apply_common_options(CURL* easy);

// Certificate checks: `verify` off accepts any certificate. `extra_ca_file`, when set, is trusted in
// addition to the PEM bundle `system_bundle`; both are parsed once into a store that every connection
// shares.
void apply_tls_trust(CURL* easy, bool verify, const Text& extra_ca_file, const Text& system_bundle);

// The CA bundle curl was built with (empty when it names none).
Text default_ca_bundle();

}  // namespace lv

namespace lv {

// Method number -> method; numbers outside 0..7 are GET.
const char* method_text(int method);

// Sets the method and, when `body` is given, the request body (it must outlive the transfer). HEAD
// never sends a body.
void set_method_and_body(CURL* easy, int method, const ByteBuffer* body);

}  // namespace lv

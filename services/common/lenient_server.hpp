#pragma once
// httplib servers that take a request target whose query holds a second "?".
// Clients send such targets unencoded (a sign-on service address carrying its
// own query, a feedback remark with a question mark), and the library would
// refuse them with 400. These servers run the connection themselves: before
// the library parses a request line, every "?" after the first is written as
// %3F, and the handlers get the target back exactly as it arrived.
//
// Both can also play a slow link: with a latency of N ms, a new connection
// waits one round trip before it is served, a TLS handshake one more, and
// every request one.
#include <httplib.h>

#include <atomic>
#include <chrono>

namespace lv::services {

class SimulatedLink {
 public:
  void set_latency(std::chrono::milliseconds round_trip) { latency_ms_ = round_trip.count(); }
  std::chrono::milliseconds latency() const { return std::chrono::milliseconds(latency_ms_.load()); }

 protected:
  void round_trip() const;

 private:
  std::atomic<long long> latency_ms_{0};
};

class PlainServer : public httplib::Server, public SimulatedLink {
 private:
  bool process_and_close_socket(socket_t sock) override;
};

class TlsServer : public httplib::SSLServer, public SimulatedLink {
 public:
  using httplib::SSLServer::SSLServer;

 private:
  bool process_and_close_socket(socket_t sock) override;
};

// Exposed for tests: the request line with every "?" of the target after the
// first written as %3F; the original target goes to original_target (left
// empty when nothing had to change).
std::string escape_extra_question_marks(std::string_view request_line, std::string& original_target);

}  // namespace lv::services

#pragma once
// Listening, worker pool and failure replies shared by both service programs.
#include <charconv>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace httplib {
class Server;
}

namespace lv::services {

// The whole of text as a number in low..high; out is left alone otherwise.
template <class Number>
bool parse_whole_number(std::string_view text, Number& out, Number low, Number high) {
  Number v{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || end != text.data() + text.size() || v < low || v > high) return false;
  out = v;
  return true;
}

struct ListenAddress {
  std::string host;
  int port = 0;
};

// "ADDR:PORT" with PORT in 0..65535 (0 = any free port).
std::optional<ListenAddress> parse_listen_address(std::string_view text);

struct ServerTuning {
  std::size_t workers = 64;
  std::size_t max_payload = 64 * 1024;
};

// Worker pool, keep-alive policy, size limit, and a plain-text reply for every
// error or escaped exception so that no request can take the process down.
void tune_server(httplib::Server& server, const ServerTuning& tuning);

// Binds and starts listening; returns the port bound, or -1.
int bind_server(httplib::Server& server, const ListenAddress& address);

// Waits until a server started on another thread is in its accept loop (a
// stop() before that point would be lost); false when it is not within 10 s.
bool wait_until_running(const httplib::Server& server);

// Blocks SIGINT and SIGTERM in the calling thread and every thread it starts
// afterwards; call before starting any server thread.
void block_stop_signals();
// Waits for SIGINT or SIGTERM (blocked beforehand).
void wait_for_stop_signal();
// Waits for SIGINT or SIGTERM, then stops every server given.
void stop_on_signal(std::initializer_list<httplib::Server*> servers);

}  // namespace lv::services

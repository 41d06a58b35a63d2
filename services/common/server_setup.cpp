/*
 * Sets up the cpp-httplib servers of the service programs: it reads the listen address, applies
 * the worker pool, timeouts and plain-text failure replies, and binds with an enlarged accept
 * queue. Shutdown uses blocked signals. block_stop_signals runs in the main thread before any
 * server thread starts. A server then runs its accept loop on another thread, and
 * wait_until_running confirms it is running before stop_on_signal sigwaits and calls stop() on
 * each server.
 */
#include "server_setup.hpp"

#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

#include <charconv>
#include <chrono>
#include <thread>
#include <memory>

namespace lv::services {

std::optional<ListenAddress> parse_listen_address(std::string_view text) {
  // The last colon splits host from port, so bracketed IPv6 works: "[::1]:8080" gives host "::1"
  // and port 8080, while ":8080" (empty host) is refused.
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const auto port_text = text.substr(colon + 1);
  int port = -1;
  if (!parse_whole_number(port_text, port, 0, 65535)) return std::nullopt;
  std::string host(text.substr(0, colon));
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return ListenAddress{host, port};
}

void tune_server(httplib::Server& server, const ServerTuning& tuning) {
  const auto workers = tuning.workers;
  // The server builds its task queue through this factory, and workers is captured by value
  // because tuning is only borrowed.
  server.new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
  // A connection serves up to 1000 requests and closes after 5 idle seconds, and reads and writes
  // give up after 10 seconds.
  server.set_keep_alive_max_count(1000);
  server.set_keep_alive_timeout(5);
  server.set_read_timeout(10);
  server.set_write_timeout(10);
  server.set_payload_max_length(tuning.max_payload);
  server.set_tcp_nodelay(true);
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
    res.status = 500;
    res.set_content("internal error", "text/plain; charset=utf-8");
  });
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) res.set_content("error " + std::to_string(res.status), "text/plain; charset=utf-8");
  });
}

int bind_server(httplib::Server& server, const ListenAddress& address) {
  // The library listens with a tiny backlog; a burst of new connections from
  // many installations would then be dropped and retried a second later. A
  // second listen() on the bound socket raises the backlog.
  auto fd = std::make_shared<int>(-1);
  // The library passes each socket it creates to this hook, which records the listening descriptor
  // in the shared int so bind_server can reach it after binding.
  server.set_socket_options([fd](socket_t sock) {
    httplib::default_socket_options(sock);
    *fd = sock;
  });
  int port = address.port;
  if (port == 0) {
    port = server.bind_to_any_port(address.host);
  } else if (!server.bind_to_port(address.host, port)) {
    port = -1;
  }
  // This runs only after a successful bind: a second listen() on the same socket just enlarges its
  // queue to SOMAXCONN.
  if (port > 0 && *fd >= 0) ::listen(*fd, SOMAXCONN);
  return port > 0 ? port : -1;
}

bool wait_until_running(const httplib::Server& server) {
  for (int waited = 0; !server.is_running(); ++waited) {
    // It polls once a millisecond and gives up after 10000 tries, about ten seconds.
    if (waited == 10000) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

namespace {
sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}
}  // namespace

void block_stop_signals() {
  const auto set = stop_signals();
  // Threads created afterwards inherit this mask, so SIGINT and SIGTERM stay pending for sigwait
  // instead of interrupting an arbitrary thread.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // A client that goes away mid-reply must not kill the process.
  signal(SIGPIPE, SIG_IGN);
}

void wait_for_stop_signal() {
  const auto set = stop_signals();
  int sig = 0;
  sigwait(&set, &sig);
}

void stop_on_signal(std::initializer_list<httplib::Server*> servers) {
  wait_for_stop_signal();
  for (auto* s : servers) s->stop();
}

}  // namespace lv::services

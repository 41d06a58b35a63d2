#include "loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <stdexcept>

namespace lv::test {

std::string ReceivedRequest::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

size_t ReceivedRequest::header_count(const std::string& name) const { return headers.count(name); }

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()), https_(false) {}

LoopbackServer::LoopbackServer(const std::string& cert_file, const std::string& key_file)
    : server_(std::make_unique<httplib::SSLServer>(cert_file.c_str(), key_file.c_str())), https_(true) {
  // An unusable certificate or key is reported at construction instead of at start.
  if (!server_->is_valid()) throw std::runtime_error("loopback server: certificate not usable");
}

LoopbackServer::~LoopbackServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void LoopbackServer::route(const std::string& pattern, httplib::Server::Handler handler) {
  auto recorded = [this, handler](const httplib::Request& req, httplib::Response& res) {
    // The client port is kept so connection_count can tell connections apart.
    ReceivedRequest r{req.method, req.target, req.body, {}, req.remote_port};
    // The address and port entries that httplib adds to the request headers are dropped, so header
    // comparisons see only what the client sent.
    for (const auto& [name, value] : req.headers)
      if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT")
        r.headers.emplace(name, value);
    {
      std::lock_guard lock(mutex_);
      received_.push_back(std::move(r));
    }
    handler(req, res);
  };
  server_->Get(pattern, recorded);
  server_->Post(pattern, recorded);
  server_->Put(pattern, recorded);
  server_->Delete(pattern, recorded);
  server_->Options(pattern, recorded);
}

void LoopbackServer::start() {
  // Head and body go out in separate writes: without this each answer on a kept connection waits for
  // the client's delayed acknowledgement (about 40 ms).
  server_->set_tcp_nodelay(true);
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("loopback server: cannot bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() is a no-op until the accept loop runs: wait for it, so a quick teardown cannot hang.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string LoopbackServer::url(const std::string& path) const {
  return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<ReceivedRequest> LoopbackServer::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

ReceivedRequest LoopbackServer::last() const {
  std::lock_guard lock(mutex_);
  return received_.empty() ? ReceivedRequest{} : received_.back();
}

// A kept connection keeps its client port, so the number of distinct ports among recorded requests
// counts connections; a connection that sent no routed request is not counted.
size_t LoopbackServer::connection_count() const {
  std::lock_guard lock(mutex_);
  std::set<int> ports;
  for (const auto& r : received_) ports.insert(r.remote_port);
  return ports.size();
}

SSL_CTX* LoopbackServer::ssl_context() const {
  // The cast to SSLServer holds only for the certificate constructor, which is why a plain server
  // yields nullptr.
  return https_ ? static_cast<httplib::SSLServer&>(*server_).ssl_context() : nullptr;
}

namespace {

// A listening socket on 127.0.0.1 and a free port; throws what it names when that cannot be had.
int listen_on_loopback(int& port, const char* what) {
  // Port 0 in the zeroed address lets the kernel choose a free port, which getsockname then reads
  // back into port.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error(std::string(what) + ": cannot listen");
  }
  port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

SilentServer::SilentServer() {
  listen_fd_ = listen_on_loopback(port_, "silent server");
}

SilentServer::~SilentServer() { close(listen_fd_); }

std::string SilentServer::url(const std::string& scheme, const std::string& path) const {
  return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
}

// A fixed reply becomes a Reply that ignores the request.
RawHttpServer::RawHttpServer(std::string fixed_reply)
    : RawHttpServer(Reply([fixed_reply](const std::string&) { return fixed_reply; })) {}

RawHttpServer::RawHttpServer(Reply reply) : reply_(std::move(reply)) {
  listen_fd_ = listen_on_loopback(port_, "raw server");
  thread_ = std::thread([this] { serve(); });
}

RawHttpServer::~RawHttpServer() {
  // serve checks stopping_ between 20 ms polls, so the join returns once the current request is
  // finished.
  stopping_ = true;
  thread_.join();
  close(listen_fd_);
}

std::string RawHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> RawHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string RawHttpServer::last() const {
  std::lock_guard lock(mutex_);
  return requests_.empty() ? std::string() : requests_.back();
}

namespace {

// Reads one request: the head up to the blank line, then Content-Length bytes of body.
std::string read_request(int fd) {
  std::string data;
  char buf[4096];
  size_t head_end = std::string::npos;
  size_t want = 0;
  for (;;) {
    // Reading stops once the head, its four-byte blank line and Content-Length body bytes have
    // arrived; want stays 0 when that header is absent.
    if (head_end != std::string::npos && data.size() >= head_end + 4 + want) break;
    pollfd p{fd, POLLIN, 0};
    // A peer that stays silent for 5 seconds, or a poll error, ends the read with whatever has
    // arrived.
    if (poll(&p, 1, 5000) <= 0) break;
    const ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
    if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
      std::string lower = data.substr(0, head_end);
      std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
      // The head is lowercased so the header name matches in any case; 17 is the length of the
      // searched text, so stoul starts at the value and skips leading spaces.
      const size_t at = lower.find("\r\ncontent-length:");
      if (at != std::string::npos) want = std::stoul(lower.substr(at + 17));
    }
  }
  return data;
}

}  // namespace

void RawHttpServer::serve() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    const int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    // Each connection carries one request: after the reply the write side is shut down and the
    // socket closed.
    const std::string request = read_request(fd);
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    const std::string answer = reply_(request);
    size_t sent = 0;
    while (sent < answer.size()) {
      const ssize_t n = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    close(fd);
  }
}

std::string raw_request_line(const std::string& request) { return request.substr(0, request.find("\r\n")); }

// Collects the lines between the request line and the blank line; for "GET / HTTP/1.1\r\nA:
// 1\r\nB: 2\r\n\r\n" this gives "A: 1" and "B: 2".
std::vector<std::string> raw_header_lines(const std::string& request) {
  std::vector<std::string> lines;
  const size_t end = request.find("\r\n\r\n");
  size_t pos = request.find("\r\n");
  while (pos != std::string::npos && pos < end) {
    const size_t next = request.find("\r\n", pos + 2);
    lines.push_back(request.substr(pos + 2, next - pos - 2));
    pos = next;
  }
  return lines;
}

std::string raw_body(const std::string& request) {
  const size_t end = request.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : request.substr(end + 4);
}

// Each of header_lines must end with CRLF; http_reply("hi", "", "200 OK") gives "HTTP/1.1 200
// OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nhi".
std::string http_reply(const std::string& body, const std::string& header_lines, const std::string& status) {
  return "HTTP/1.1 " + status + "\r\n" + header_lines + "Content-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace lv::test

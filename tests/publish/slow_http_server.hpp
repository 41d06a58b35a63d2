/*
 * Binds a listener to a loopback port the kernel picks and starts an acceptor thread, which hands
 * each connection to its own handler thread. A handler reads the request head, records its target
 * under the mutex, counts it and waits out the delay before replying. The destructor sets
 * stopping_ so waiting handlers reply at once, closes the listener to end the accept loop, then
 * joins every thread.
 */
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A plain-HTTP loopback server that holds every request for `delay` before answering (an empty 200 with
// a Date header): a registry or time source that is slow to answer, to stop workers in mid-request.
namespace lv::testing {

class SlowHttpServer {
 public:
  explicit SlowHttpServer(std::chrono::milliseconds delay) : delay_(delay) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    // Port stays 0 from the zeroed struct, so bind takes a free port, read back by getsockname
    // below.
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 64);
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~SlowHttpServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    // The acceptor is joined before the handlers, so no thread is appended to handlers_ while they
    // are joined.
    acceptor_.join();
    for (auto& t : handlers_) t.join();
  }

  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int requests() const { return requests_.load(); }
  // Requests whose target began with `prefix` (e.g. "/get_article").
  int requests_for(const std::string& prefix) {
    std::lock_guard lock(mutex_);
    int n = 0;
    // rfind from position 0 is a prefix test: "/get_article?id=1" counts for "/get_article".
    for (const auto& t : targets_) n += t.rfind(prefix, 0) == 0;
    return n;
  }

 private:
  void accept_loop() {
    for (;;) {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      std::lock_guard lock(mutex_);
      handlers_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    std::string request;
    char buf[1024];
    // Reads only up to the blank line after the headers; a body is left unread.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    if (const auto space = request.find(' '); space != std::string::npos) {
      std::lock_guard lock(mutex_);
      // Takes the text between the first two spaces: "GET /x HTTP/1.1" gives "/x".
      targets_.push_back(request.substr(space + 1, request.find(' ', space + 1) - space - 1));
    }
    ++requests_;
    const auto until = std::chrono::steady_clock::now() + delay_;
    while (!stopping_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::string reply =
        "HTTP/1.1 200 OK\r\nDate: Thu, 03 Jan 2019 06:05:00 GMT\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    ::close(fd);
  }

  std::chrono::milliseconds delay_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::vector<std::thread> handlers_;
  std::vector<std::string> targets_;
  std::thread acceptor_;
};

}  // namespace lv::testing

/*
 * Serves HTTP and HTTPS for the httplib server classes through a stream of its own, which rewrites
 * each request line before the library parses it. Every '?' in the target after the first becomes
 * %3F, and the unchanged target is put back on the parsed request. Channel hides whether bytes
 * move over a plain socket or through an OpenSSL session. MendingStream buffers reads from a
 * channel and is told by serve_connection when each request begins. PlainServer and TlsServer
 * build the channel, run serve_connection and close the socket, calling round_trip to add the
 * simulated latency once for set-up, once for the TLS handshake and once before each request.
 */
#include "lenient_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>

namespace lv::services {

namespace {

// kChunk is the most one channel read appends to the buffer; kMaxRequestLine is how many unread
// bytes mend_request_line gathers while looking for the end of the line before it gives up.
constexpr std::size_t kChunk = 16 * 1024;
constexpr std::size_t kMaxRequestLine = 16 * 1024;

// Moves bytes of one connection, plain or through TLS.
class Channel {
 public:
  virtual ~Channel() = default;
  virtual ssize_t read_some(char* p, std::size_t n) = 0;
  virtual ssize_t write_some(const char* p, std::size_t n) = 0;
  virtual bool has_pending() const = 0;  // decrypted bytes not yet read
};

class SocketChannel final : public Channel {
 public:
  explicit SocketChannel(socket_t s) : s_(s) {}
  ssize_t read_some(char* p, std::size_t n) override { return ::recv(s_, p, n, 0); }
  ssize_t write_some(const char* p, std::size_t n) override { return ::send(s_, p, n, MSG_NOSIGNAL); }
  // A plain socket keeps no bytes of its own, so only polling the socket decides whether it is
  // readable.
  bool has_pending() const override { return false; }

 private:
  socket_t s_;
};

class SslChannel final : public Channel {
 public:
  explicit SslChannel(SSL* ssl) : ssl_(ssl) {}
  ssize_t read_some(char* p, std::size_t n) override {
    const int r = SSL_read(ssl_, p, static_cast<int>(n));
    // SSL_ERROR_ZERO_RETURN is an orderly close by the peer and is reported as 0, like recv at the
    // end of a stream; every other failure becomes -1.
    return r > 0 ? r : (SSL_get_error(ssl_, r) == SSL_ERROR_ZERO_RETURN ? 0 : -1);
  }
  ssize_t write_some(const char* p, std::size_t n) override {
    const int r = SSL_write(ssl_, p, static_cast<int>(n));
    return r > 0 ? r : -1;
  }
  bool has_pending() const override { return SSL_pending(ssl_) > 0; }

 private:
  SSL* ssl_;
};

// Retries when a signal interrupts poll, so the result is true only if the socket became ready; a
// time-out or an error gives false.
bool wait_for(socket_t s, short events, int timeout_ms) {
  pollfd p{s, events, 0};
  int r;
  do {
    r = ::poll(&p, 1, timeout_ms);
  } while (r < 0 && errno == EINTR);
  return r > 0;
}

// If the name cannot be read, ip and port stay as they were; for a family other than IPv4 or IPv6,
// ip becomes empty and port is left alone.
void address_of(socket_t s, bool peer, std::string& ip, int& port) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  const int r = peer ? ::getpeername(s, reinterpret_cast<sockaddr*>(&a), &len)
                     : ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  if (r != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  }
  ip = text;
}

// The library's view of a connection. It reads through a buffer of its own so
// that each request line can be mended before the library sees it.
class MendingStream final : public httplib::Stream {
 public:
  MendingStream(Channel& channel, socket_t sock, int read_timeout_ms, int write_timeout_ms)
      : channel_(channel), sock_(sock), read_timeout_ms_(read_timeout_ms), write_timeout_ms_(write_timeout_ms) {}

  // The next byte begins a request line.
  void begin_request() {
    // Cleared for every request, so a request that needs no mending does not carry the previous
    // request's target.
    original_target_.clear();
    at_request_start_ = true;
  }
  const std::string& original_target() const { return original_target_; }
  // Bytes already taken off the socket, whether in buffer_ or decrypted by TLS, make poll report
  // nothing, so they must count as readable on their own.
  bool has_buffered() const { return pos_ < buffer_.size() || channel_.has_pending(); }

  bool is_readable() const override { return has_buffered() || wait_for(sock_, POLLIN, read_timeout_ms_); }
  bool is_writable() const override { return wait_for(sock_, POLLOUT, write_timeout_ms_); }

  ssize_t read(char* ptr, size_t size) override {
    // Only the first read after begin_request mends, and it does so before any byte of the line is
    // handed out.
    if (at_request_start_) {
      at_request_start_ = false;
      mend_request_line();
    }
    // Returns -1 on a channel error and 0 at the end of the stream.
    if (pos_ >= buffer_.size() && !fill()) return -1;
    if (pos_ >= buffer_.size()) return 0;
    const auto n = std::min(size, buffer_.size() - pos_);
    std::copy_n(buffer_.data() + pos_, n, ptr);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      const auto n = channel_.write_some(ptr + done, size - done);
      // After a later failure the bytes already sent are reported; -1 only when nothing went out.
      if (n <= 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
      done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(sock_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(sock_, false, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  // Appends what the connection has; false on error or time-out, true with
  // nothing appended at the end of the stream.
  bool fill() {
    // The buffer is emptied only once it is fully consumed, so unread bytes always stay ahead of
    // new ones.
    if (pos_ > 0 && pos_ >= buffer_.size()) {
      buffer_.clear();
      pos_ = 0;
    }
    char chunk[kChunk];
    const auto n = channel_.read_some(chunk, sizeof chunk);
    if (n < 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  void mend_request_line() {
    std::size_t end;
    // Reads until a newline follows pos_ or 16 KiB are unread; an error or the end of the stream
    // leaves the line as it is.
    while ((end = buffer_.find('\n', pos_)) == std::string::npos && buffer_.size() - pos_ < kMaxRequestLine) {
      const auto before = buffer_.size();
      if (!fill() || buffer_.size() == before) return;
    }
    if (end == std::string::npos) return;  // too long: the library answers 414
    const auto line = std::string_view(buffer_).substr(pos_, end - pos_);
    const auto mended = escape_extra_question_marks(line, original_target_);
    // The replacement keeps the trailing '\r', since the line ends just before '\n'. For example,
    // "GET /a?b=1?c HTTP/1.1" becomes "GET /a?b=1%3Fc HTTP/1.1", and original_target_ holds
    // "/a?b=1?c".
    if (!original_target_.empty()) buffer_.replace(pos_, end - pos_, mended);
  }

  Channel& channel_;
  socket_t sock_;
  int read_timeout_ms_;
  int write_timeout_ms_;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool at_request_start_ = false;
  std::string original_target_;
};

// These time-outs bound each recv and send on the descriptor, including those OpenSSL makes on it.
void set_timeouts(socket_t sock, time_t read_sec, time_t write_sec) {
  timeval r{read_sec, 0}, w{write_sec, 0};
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r);
  ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &w, sizeof w);
}

void close_socket(socket_t sock) {
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

// Serves requests on one connection until it closes, idles past the keep-alive
// time, reaches the keep-alive count, or the server stops.
template <class Process, class RoundTrip>
bool serve_connection(MendingStream& stream, const std::atomic<socket_t>& listening, std::size_t max_count,
                      time_t keep_alive_sec, RoundTrip round_trip, Process process) {
  bool ok = false;
  // count falls from max_count, so process is told that this is the last request when count
  // reaches 1. The loop also ends once the listening socket becomes INVALID_SOCKET.
  for (std::size_t count = max_count; count > 0 && listening != INVALID_SOCKET; --count) {
    // Wait in short slices so that stopping the server is not held up by
    // idle keep-alive connections.
    bool ready = stream.has_buffered();
    // With a keep-alive of 5 s, there are at most 50 polls of 100 ms, each one checking again
    // whether the server has stopped.
    for (int waited = 0; !ready && waited < keep_alive_sec * 1000 && listening != INVALID_SOCKET; waited += 100) {
      ready = wait_for(stream.socket(), POLLIN, 100);
    }
    if (!ready) break;
    round_trip();
    stream.begin_request();
    bool closed = false;
    ok = process(count == 1, closed);
    if (!ok || closed) break;
  }
  return ok;
}

}  // namespace

void SimulatedLink::round_trip() const {
  const auto n = latency();
  if (n.count() > 0) std::this_thread::sleep_for(n);
}

// Only the text between the first and last space is treated as the target. The line comes back
// unchanged, with original_target empty, when there are fewer than two spaces or at most one '?'.
// A trailing '\r' is ignored for finding the target but kept in the result.
std::string escape_extra_question_marks(std::string_view line, std::string& original_target) {
  original_target.clear();
  auto trimmed = line;
  if (trimmed.ends_with('\r')) trimmed.remove_suffix(1);
  const auto first_space = trimmed.find(' ');
  const auto last_space = trimmed.rfind(' ');
  if (first_space == std::string_view::npos || last_space <= first_space) return std::string(line);
  const auto target = trimmed.substr(first_space + 1, last_space - first_space - 1);
  const auto first_q = target.find('?');
  if (first_q == std::string_view::npos || target.find('?', first_q + 1) == std::string_view::npos)
    return std::string(line);
  std::string mended(target.substr(0, first_q + 1));
  for (const char c : target.substr(first_q + 1)) {
    if (c == '?') {
      mended += "%3F";
    } else {
      mended += c;
    }
  }
  original_target = target;
  return std::string(line.substr(0, first_space + 1)) + mended + std::string(line.substr(last_space));
}

bool PlainServer::process_and_close_socket(socket_t sock) {
  set_timeouts(sock, read_timeout_sec_, write_timeout_sec_);
  round_trip();  // the connection's set-up
  SocketChannel channel(sock);
  MendingStream stream(channel, sock, static_cast<int>(read_timeout_sec_ * 1000),
                       static_cast<int>(write_timeout_sec_ * 1000));
  // The hook restores the target as the client sent it, while the path and query the library
  // parsed come from the mended line.
  const bool ok = serve_connection(stream, svr_sock_, keep_alive_max_count_, keep_alive_timeout_sec_,
                                   [this] { round_trip(); }, [&](bool last, bool& closed) {
                                     return process_request(stream, last, closed, [&](httplib::Request& req) {
                                       if (!stream.original_target().empty()) req.target = stream.original_target();
                                     });
                                   });
  close_socket(sock);
  return ok;
}

bool TlsServer::process_and_close_socket(socket_t sock) {
  set_timeouts(sock, read_timeout_sec_, write_timeout_sec_);
  round_trip();  // the connection's set-up
  round_trip();  // the TLS handshake
  // The SSL object is freed on every path out of this function.
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(ssl_context()), &SSL_free);
  bool ok = false;
  // If set-up or the handshake fails, no request is served and the result is false.
  if (ssl && SSL_set_fd(ssl.get(), sock) == 1 && SSL_accept(ssl.get()) == 1) {
    SslChannel channel(ssl.get());
    MendingStream stream(channel, sock, static_cast<int>(read_timeout_sec_ * 1000),
                         static_cast<int>(write_timeout_sec_ * 1000));
    ok = serve_connection(stream, svr_sock_, keep_alive_max_count_, keep_alive_timeout_sec_,
                          [this] { round_trip(); }, [&](bool last, bool& closed) {
                            return process_request(stream, last, closed, [&](httplib::Request& req) {
                              req.ssl = ssl.get();
                              if (!stream.original_target().empty()) req.target = stream.original_target();
                            });
                          });
    SSL_shutdown(ssl.get());
  }
  // Clears this thread's OpenSSL error queue, so errors from this connection do not show up in
  // later calls on the same thread.
  ERR_clear_error();
  close_socket(sock);
  return ok;
}

}  // namespace lv::services

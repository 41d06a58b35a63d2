#pragma once
#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Servers on 127.0.0.1 started inside a test, recording what they received.
namespace lv::test {

struct ReceivedRequest {
  std::string method;
  std::string target;  // as on the request line (path and query)
  std::string body;
  httplib::Headers headers;  // without the server's own REMOTE_/LOCAL_ entries
  int remote_port = 0;       // tells connections apart

  std::string header(const std::string& name) const;
  size_t header_count(const std::string& name) const;
};

// cpp-httplib on an ephemeral loopback port, plain HTTP or HTTPS. Add routes with route(), then start().
class LoopbackServer {
 public:
  LoopbackServer();
  LoopbackServer(const std::string& cert_file, const std::string& key_file);
  ~LoopbackServer();

  // Answers GET (and HEAD), POST, PUT, DELETE and OPTIONS on `pattern`; every request is recorded
  // before the handler runs.
  void route(const std::string& pattern, httplib::Server::Handler handler);
  void start();

  int port() const { return port_; }
  std::string url(const std::string& path) const;  // scheme, 127.0.0.1, port, then path
  std::vector<ReceivedRequest> received() const;
  ReceivedRequest last() const;
  size_t connection_count() const;  // distinct client ports seen
  httplib::Server& http() { return *server_; }  // settings such as keep-alive, before start()
  SSL_CTX* ssl_context() const;  // the HTTPS server's TLS context (nullptr for plain HTTP)

 private:
  std::unique_ptr<httplib::Server> server_;
  bool https_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<ReceivedRequest> received_;
};

// A plain socket server for exact bytes: records each request (head and body) as received and answers
// with what `reply` makes of it, then closes the connection.
class RawHttpServer {
 public:
  using Reply = std::function<std::string(const std::string& request)>;
  explicit RawHttpServer(Reply reply);
  explicit RawHttpServer(std::string fixed_reply);
  ~RawHttpServer();

  int port() const { return port_; }
  std::string url(const std::string& path) const;
  std::vector<std::string> requests() const;
  std::string last() const;

 private:
  void serve();
  Reply reply_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

// A port that takes connections (the system completes them) and never reads or answers: a server that
// has gone silent, for HTTP and for a TLS handshake alike.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  std::string url(const std::string& scheme, const std::string& path) const;

 private:
  int listen_fd_ = -1;
  int port_ = 0;
};

// A header line's value in a raw request ("" when missing) and the header lines themselves.
std::vector<std::string> raw_header_lines(const std::string& request);
std::string raw_request_line(const std::string& request);
std::string raw_body(const std::string& request);

// A minimal "HTTP/1.1 200 OK" reply with the given extra header lines (each ending CR LF) and body.
std::string http_reply(const std::string& body, const std::string& header_lines = {},
                       const std::string& status = "200 OK");

}  // namespace lv::test

#include "registry_front.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "registry_routes.hpp"

namespace lv::services {

namespace {

// The largest body a request may announce before it is refused unread.
constexpr std::size_t kMaxBody = 16 * 1024;
// Header fields of one request together.
constexpr std::size_t kMaxHeaderBytes = 8 * 1024;

std::string errno_text() { return std::strerror(errno); }

}  // namespace

ListeningSocket open_listening_socket(const ListenAddress& address) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const auto port_text = std::to_string(address.port);
  const auto where = address.host + ":" + port_text;
  if (::getaddrinfo(address.host.empty() ? nullptr : address.host.c_str(), port_text.c_str(), &hints, &found) != 0 ||
      !found)
    throw std::runtime_error("cannot listen on " + where + ": not a numeric address");
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> owner(found, ::freeaddrinfo);
  const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw std::runtime_error("cannot listen on " + where + ": " + errno_text());
  // SO_REUSEADDR only lets a restart bind past old TIME_WAIT connections; it
  // never lets two listeners share the port as SO_REUSEPORT would.
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    const auto why = errno == EADDRINUSE ? std::string("the port is in use (is another registry running?)") : errno_text();
    ::close(fd);
    throw std::runtime_error("cannot listen on " + where + ": " + why);
  }
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
  const int port = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                               : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  return {fd, port};
}

FileLock::FileLock(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) throw std::runtime_error("cannot open " + path + ": " + errno_text());
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    const auto why = held ? std::string("it is in use by another process") : errno_text();
    ::close(fd_);
    throw std::runtime_error("cannot lock the database " + path + ": " + why);
  }
}

FileLock::~FileLock() { ::close(fd_); }

// One TCP connection: the raw target of its current request and, while the
// store works on it, the answer to come.
struct Connection {
  enum Phase { fresh, checked, waiting, answered };
  std::string target;
  bool target_too_long = false;
  std::string address;  // the client's address bytes, for its share of connections
  std::atomic<Phase> phase{fresh};
  Reply reply = Reply::ok;
  bool in_batch = false;  // its check waits in its loop's batch
};

namespace {
// The batch of checks of the event loop running on this thread, when the
// store answers checks in batches.
thread_local CheckBatch* loop_batch = nullptr;
// What wakes that event loop (an eventfd), -1 elsewhere.
thread_local int loop_wake = -1;
// Connections that ended while their check waited in this loop's batch: freed
// once the batch has answered them.
thread_local std::vector<Connection*>* loop_ended = nullptr;

void wake_loop(int fd) {
  if (fd >= 0) ::eventfd_write(fd, 1);
}
}  // namespace

struct RegistryFrontEnd::Impl {
  TitleStore& store;
  // With a store that answers checks in batches, each event loop runs on a
  // thread of ours: after each round the checks it brought go to the store
  // in one exchange, answered on that same thread. The library's own wake-up
  // does not reach a loop driven from outside, so each has an eventfd for
  // connections handed to it or resumed from other threads.
  struct Loop {
    std::unique_ptr<CheckBatch> batch;
    // Accepted sockets the loop hands to the library itself: it may only be
    // given connections from the thread that drives it.
    struct Accepted {
      int fd;
      sockaddr_storage addr;
      socklen_t len;
      std::string key;
    };
    std::mutex accepted_mutex;
    std::vector<Accepted> accepted;
    int wake = -1;
    int epoll = -1;
    std::thread thread;
    ~Loop() {
      if (wake >= 0) ::close(wake);
      if (epoll >= 0) ::close(epoll);
    }
  };
  std::vector<std::unique_ptr<Loop>> loops;
  std::atomic<bool> running{true};
  // One event loop per thread; new connections are dealt to them in turn by
  // one accepting thread (event loops sharing the listening socket would let
  // one of them take nearly every connection).
  std::vector<MHD_Daemon*> daemons;
  int listen_fd = -1;
  std::thread acceptor;
  std::atomic<bool> accepting{true};
  // Ready-made answers: [reply][closes the connection].
  std::array<std::array<MHD_Response*, 2>, kReplyCount> responses{};
  std::atomic<int> owed{0};  // answers the store still has to give
  // Connections open per client address, kept here rather than by each event
  // loop so that the share holds however connections are dealt.
  unsigned per_address_limit = 0;
  std::mutex per_address_mutex;
  std::unordered_map<std::string, unsigned> per_address;

  static std::string address_key(const sockaddr* a) {
    if (a->sa_family == AF_INET) {
      const auto& in = reinterpret_cast<const sockaddr_in*>(a)->sin_addr;
      return std::string(reinterpret_cast<const char*>(&in), sizeof in);
    }
    if (a->sa_family == AF_INET6) {
      const auto& in6 = reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr;
      return std::string(reinterpret_cast<const char*>(&in6), sizeof in6);
    }
    return {};
  }
  // False when the address already holds its share.
  bool admit(const std::string& key) {
    if (!per_address_limit) return true;
    std::lock_guard lock(per_address_mutex);
    auto& n = per_address[key];
    if (n >= per_address_limit) return false;
    ++n;
    return true;
  }
  void release(const std::string& key) {
    if (!per_address_limit) return;
    std::lock_guard lock(per_address_mutex);
    const auto it = per_address.find(key);
    if (it == per_address.end()) return;
    if (--it->second == 0) per_address.erase(it);
  }

  explicit Impl(TitleStore& s) : store(s) {
    for (int r = 0; r < kReplyCount; ++r) {
      const auto text = reply_text(static_cast<Reply>(r));
      for (int close = 0; close < 2; ++close) {
        auto* res = MHD_create_response_from_buffer(text.body.size(), const_cast<char*>(text.body.data()),
                                                    MHD_RESPMEM_PERSISTENT);
        if (!res) throw std::runtime_error("out of memory");
        MHD_add_response_header(res, MHD_HTTP_HEADER_CONTENT_TYPE, kPlainText);
        if (close) MHD_add_response_header(res, MHD_HTTP_HEADER_CONNECTION, "close");
        responses[r][close] = res;
      }
    }
  }
  ~Impl() {
    for (auto* d : daemons) MHD_stop_daemon(d);
    for (auto& pair : responses)
      for (auto* res : pair) MHD_destroy_response(res);
  }

  MHD_Result send(MHD_Connection* c, Reply r, bool close = false) {
    // Refusals of a request's framing always end the connection.
    return MHD_queue_response(c, static_cast<unsigned>(reply_text(r).status),
                              responses[static_cast<int>(r)][close ? 1 : 0]);
  }

  static std::string peer_of(MHD_Connection* c) {
    const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    char text[INET6_ADDRSTRLEN] = {};
    if (info && info->client_addr) {
      const auto* a = info->client_addr;
      if (a->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
      else if (a->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
    }
    return text;
  }

  // Framing that could make this server and a proxy in front of it disagree
  // on where a request ends or what it says.
  struct Framing {
    int content_length = 0;
    int transfer_encoding = 0;
    bool bad = false;
    std::size_t header_bytes = 0;
    unsigned long long length = 0;
  };
  static MHD_Result look_at_header(void* cls, MHD_ValueKind, const char* key, std::size_t key_size,
                                   const char* value, std::size_t value_size) {
    auto& f = *static_cast<Framing*>(cls);
    if (!key || !value) {
      f.bad = true;
      return MHD_YES;
    }
    const std::string_view k(key, key_size), v(value, value_size);
    f.header_bytes += key_size + value_size + 4;
    if (k.empty() || k.find_first_of(std::string_view(" \t\r\n\0", 5)) != std::string_view::npos ||
        v.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
      f.bad = true;
    // The library parses a field line in place: the value follows the name,
    // its colon and blanks. A line continued on the next one (obsolete line
    // folding) is joined onto a copy of the name elsewhere, so its value no
    // longer follows the name; such a request is refused.
    const auto after_name = reinterpret_cast<std::uintptr_t>(key) + key_size + 1;
    const auto at_value = reinterpret_cast<std::uintptr_t>(value);
    if (at_value < after_name || at_value - after_name > 64) {
      f.bad = true;
    } else {
      for (const char* p = key + key_size + 1; p < value; ++p) {
        if (*p != ' ' && *p != '\t') f.bad = true;
      }
    }
    if (strcasecmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0) {
      ++f.content_length;
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), f.length);
      if (ec != std::errc{} || end != v.data() + v.size() || v.empty()) f.bad = true;
    } else if (strcasecmp(key, MHD_HTTP_HEADER_TRANSFER_ENCODING) == 0) {
      ++f.transfer_encoding;
    }
    return MHD_YES;
  }

  MHD_Result first_call(MHD_Connection* c, Connection& conn, const char* method, const char* version) {
    if (conn.target_too_long) return send(c, Reply::target_too_long, true);
    // HTTP/1.1 without Host is refused here rather than by the library, whose own answer to it sends
    // its header block twice.
    if (std::string_view(version) == MHD_HTTP_VERSION_1_1 &&
        !MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST))
      return send(c, Reply::bad_request, true);
    if (conn.target.find_first_of(std::string_view("\r\n\t \0", 5)) != std::string::npos)
      return send(c, Reply::bad_request, true);
    Framing f;
    MHD_get_connection_values_n(c, MHD_HEADER_KIND, &Impl::look_at_header, &f);
    if (f.bad || f.content_length > 1 || f.transfer_encoding > 1 || (f.content_length && f.transfer_encoding))
      return send(c, Reply::bad_request, true);
    if (f.header_bytes > kMaxHeaderBytes) return send(c, Reply::headers_too_large, true);
    if (f.length > kMaxBody) return send(c, Reply::body_too_large, true);
    const std::string_view m(method);
    if (m != "GET" && m != "HEAD") return send(c, Reply::method_not_allowed, true);
    // The service's requests have no body; one sent anyway is not read.
    if (f.length > 0 || f.transfer_encoding) return send(c, Reply::bad_request, true);
    // Answered on the next call: an answer queued now would end the
    // connection instead of keeping it for the client's next request.
    conn.phase = Connection::checked;
    return MHD_YES;
  }

  MHD_Result answer(MHD_Connection* c, Connection& conn) {
    const auto plan = plan_registry_request(conn.target);
    if (plan.kind == RegistryPlan::Kind::answer) return send(c, plan.reply);
    if (plan.kind == RegistryPlan::Kind::check) {
      if (const auto now = store.check_now(plan.key)) return send(c, reply_for(plan, *now));
    }
    conn.phase = Connection::waiting;
    if (plan.kind == RegistryPlan::Kind::check && loop_batch) {
      // Answered by this loop's batch before its next round, which calls
      // this connection again: no need to put it to sleep in between.
      conn.in_batch = true;
      loop_batch->add(std::string(plan.key), [plan, &conn](StoreAnswer a) {
        conn.reply = reply_for(plan, a);
        conn.phase = Connection::answered;
        conn.in_batch = false;
      });
      return MHD_YES;
    }
    // The store answers later, on its own thread: the connection sleeps until
    // then, holding no thread.
    ++owed;
    MHD_suspend_connection(c);
    run_plan(store, plan, peer_of(c), [this, c, &conn, wake = loop_wake](Reply r) {
      conn.reply = r;
      conn.phase = Connection::answered;
      MHD_resume_connection(c);
      if (loop_wake != wake) wake_loop(wake);
      --owed;
    });
    return MHD_YES;
  }

  static MHD_Result on_request(void* cls, MHD_Connection* c, const char*, const char* method,
                               const char* version, const char*, size_t* upload_size, void** req_cls) {
    auto& self = *static_cast<Impl*>(cls);
    auto* conn = static_cast<Connection*>(*req_cls);
    if (!conn) return MHD_NO;
    switch (conn->phase.load()) {
      case Connection::fresh: return self.first_call(c, *conn, method, version);
      case Connection::checked: return *upload_size ? MHD_NO : self.answer(c, *conn);
      case Connection::waiting: return MHD_YES;
      case Connection::answered:
        *upload_size = 0;
        return self.send(c, conn->reply);
    }
    return MHD_NO;
  }

  static void* on_target(void*, const char* uri, MHD_Connection* c) {
    const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    auto* conn = info ? static_cast<Connection*>(info->socket_context) : nullptr;
    if (!conn) return nullptr;
    const std::string_view raw(uri ? uri : "");
    conn->target_too_long = raw.size() > kMaxTargetBytes;
    conn->target.assign(conn->target_too_long ? std::string_view() : raw);
    conn->phase = Connection::fresh;
    return conn;
  }

  static void on_connection(void* cls, MHD_Connection* c, void** socket_context, MHD_ConnectionNotificationCode code) {
    auto& self = *static_cast<Impl*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      auto* conn = new (std::nothrow) Connection;
      const auto* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
      if (conn && info && info->client_addr) conn->address = address_key(info->client_addr);
      *socket_context = conn;
    } else {
      auto* conn = static_cast<Connection*>(*socket_context);
      if (conn) self.release(conn->address);
      if (conn && conn->in_batch && loop_ended)
        loop_ended->push_back(conn);
      else
        delete conn;
      *socket_context = nullptr;
    }
  }
};

static void accept_loop(RegistryFrontEnd::Impl& impl) {
  std::size_t next = 0;
  while (impl.accepting) {
    pollfd p{impl.listen_fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    for (;;) {
      sockaddr_storage addr{};
      socklen_t len = sizeof addr;
      const int fd = ::accept4(impl.listen_fd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        // Out of descriptors: leave the queue to the kernel for a moment.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        break;
      }
      const auto key = RegistryFrontEnd::Impl::address_key(reinterpret_cast<sockaddr*>(&addr));
      if (!impl.admit(key)) {
        ::close(fd);
        continue;
      }
      // Takes the socket over and closes it when it cannot serve it (limits).
      const std::size_t i = next++ % impl.daemons.size();
      if (!impl.loops.empty()) {
        auto& loop = *impl.loops[i];
        {
          std::lock_guard lock(loop.accepted_mutex);
          loop.accepted.push_back({fd, addr, len, key});
        }
        wake_loop(loop.wake);
      } else if (MHD_add_connection(impl.daemons[i], fd, reinterpret_cast<sockaddr*>(&addr), len) != MHD_YES) {
        impl.release(key);
      }
    }
  }
}

RegistryFrontEnd::RegistryFrontEnd(TitleStore& store, ListeningSocket socket, const FrontEndOptions& options)
    : impl_(std::make_unique<Impl>(store)) {
  impl_->listen_fd = socket.fd;
  impl_->per_address_limit = options.per_address_limit;
  const unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  // Each event loop keeps its share of the connection limit; connections are
  // dealt evenly.
  const auto share = [threads](unsigned limit) { return limit ? std::max(1u, (limit + threads - 1) / threads) : 0u; };
  const bool batched = store.check_batch() != nullptr;
  const unsigned flags = (batched ? MHD_USE_EPOLL : MHD_USE_EPOLL_INTERNAL_THREAD) | MHD_ALLOW_SUSPEND_RESUME |
                         MHD_USE_TURBO | MHD_USE_NO_LISTEN_SOCKET;
  std::vector<MHD_OptionItem> items{
      {MHD_OPTION_CONNECTION_LIMIT, share(options.connection_limit), nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, options.idle_timeout_seconds, nullptr},
      {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(options.connection_memory), nullptr},
      {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(&Impl::on_target), nullptr},
      {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&Impl::on_connection), impl_.get()},
      {MHD_OPTION_STRICT_FOR_CLIENT, 0, nullptr},  // strict mode's missing-Host answer is malformed
  };
  items.push_back({MHD_OPTION_END, 0, nullptr});
  for (unsigned i = 0; i < threads; ++i) {
    auto* d = MHD_start_daemon(flags, 0, nullptr, nullptr, &Impl::on_request, impl_.get(), MHD_OPTION_ARRAY,
                               items.data(), MHD_OPTION_END);
    if (!d) {
      ::close(socket.fd);
      throw std::runtime_error("the HTTP server did not start");
    }
    impl_->daemons.push_back(d);
  }
  if (batched) {
    for (unsigned i = 0; i < threads; ++i) {
      auto& loop = *impl_->loops.emplace_back(std::make_unique<Impl::Loop>());
      loop.batch = store.check_batch();
      auto* const d = impl_->daemons[i];
      loop.wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
      loop.epoll = ::epoll_create1(EPOLL_CLOEXEC);
      const auto* info = MHD_get_daemon_info(d, MHD_DAEMON_INFO_EPOLL_FD);
      epoll_event ev{};
      ev.events = EPOLLIN;
      if (loop.wake < 0 || loop.epoll < 0 || !info || ::epoll_ctl(loop.epoll, EPOLL_CTL_ADD, loop.wake, &ev) != 0 ||
          ::epoll_ctl(loop.epoll, EPOLL_CTL_ADD, info->epoll_fd, &ev) != 0) {
        ::close(socket.fd);
        throw std::runtime_error("the HTTP server did not start: " + errno_text());
      }
    }
    for (unsigned i = 0; i < threads; ++i) {
      auto& loop = *impl_->loops[i];
      loop.thread = std::thread([impl = impl_.get(), d = impl_->daemons[i], &loop] {
        loop_batch = loop.batch.get();
        loop_wake = loop.wake;
        std::vector<Connection*> ended;
        loop_ended = &ended;
        epoll_event events[2];
        while (impl->running) {
          MHD_UNSIGNED_LONG_LONG next_ms = 100;
          if (MHD_get_timeout(d, &next_ms) != MHD_YES || next_ms > 100) next_ms = 100;
          ::epoll_wait(loop.epoll, events, 2, static_cast<int>(next_ms));
          eventfd_t ignored;
          ::eventfd_read(loop.wake, &ignored);
          std::vector<Impl::Loop::Accepted> accepted;
          {
            std::lock_guard lock(loop.accepted_mutex);
            accepted.swap(loop.accepted);
          }
          for (auto& a : accepted) {
            if (MHD_add_connection(d, a.fd, reinterpret_cast<sockaddr*>(&a.addr), a.len) != MHD_YES)
              impl->release(a.key);
          }
          MHD_run(d);
          // The checks of this round, in one exchange; their connections are
          // served at once (and may bring the next round's checks).
          while (!loop.batch->empty()) {
            loop.batch->run();
            for (auto* conn : ended) delete conn;
            ended.clear();
            MHD_run(d);
          }
        }
        MHD_run(d);  // the last answers owed go out
        // The batch is not run again: what it still holds is never answered.
        for (auto* conn : ended) delete conn;
        loop_batch = nullptr;
        loop_wake = -1;
        loop_ended = nullptr;
        std::lock_guard lock(loop.accepted_mutex);
        for (auto& a : loop.accepted) {
          ::close(a.fd);
          impl->release(a.key);
        }
        loop.accepted.clear();
      });
    }
  }
  impl_->acceptor = std::thread([impl = impl_.get()] { accept_loop(*impl); });
}

RegistryFrontEnd::~RegistryFrontEnd() { stop(); }

void RegistryFrontEnd::stop() {
  if (!impl_->accepting.exchange(false)) return;
  impl_->acceptor.join();
  ::close(impl_->listen_fd);
  // Answers the store still owes go out before the event loops end.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (impl_->owed > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  impl_->running = false;
  for (auto& loop : impl_->loops) wake_loop(loop->wake);
  for (auto& loop : impl_->loops) loop->thread.join();
  for (auto* d : impl_->daemons) MHD_stop_daemon(d);
  impl_->daemons.clear();
}

}  // namespace lv::services

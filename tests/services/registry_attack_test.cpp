// lumvarra-registry attacked as an internet-facing service would be.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "registry_store.hpp"
#include "service_process.hpp"

namespace lv::services {
namespace {

using namespace std::chrono_literals;
using testing::raw_exchange;
using testing::key_of;
using testing::ServiceProcess;
using testing::status_of;
using testing::TempDir;

// Path of the server binary, given to the build as a macro.
const std::string kRegistry = LUMVARRA_REGISTRY_BIN;

// A connection from a chosen loopback address (all of 127/8 reaches the
// server), so that many clients can be told apart by address.
int connect_from(const std::string& source, int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding before connect picks the source address the server sees; -1 reports a failed bind or
  // connect.
  if (::bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

// True when the server has closed the connection (or reset it).
bool closed_by_server(int s, std::chrono::milliseconds wait) {
  pollfd p{s, POLLIN, 0};
  // A timeout or a poll error counts as still open. With a wait of 0, only the current state is
  // checked.
  if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
  char c;
  // Without blocking, 0 means an orderly close and a negative result means a reset. A byte of data
  // means the connection is open.
  return ::recv(s, &c, 1, MSG_DONTWAIT) <= 0;
}

class RegistryUnderAttack : public ::testing::Test {
 protected:
  // Raises the soft descriptor limit to the hard one once for the suite, because one test holds
  // over 2,000 sockets.
  static void SetUpTestSuite() {
    // Thousands of sockets on this side too.
    rlimit r{};
    ::getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = r.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &r);
  }
  void SetUp() override { start({}); }
  void start(std::vector<std::string> extra) {
    // Port 0 lets the system choose a port, read back through port("http"). Tests that need other
    // flags reset server_ first, because a second process on the same database refuses to start.
    std::vector<std::string> args{"--listen", "127.0.0.1:0", "--db", db_path(), "--threads", "2"};
    args.insert(args.end(), extra.begin(), extra.end());
    server_ = std::make_unique<ServiceProcess>(kRegistry, args);
  }
  int port() const { return server_->port("http"); }
  std::string db_path() const { return (dir_.path() / "registry.sqlite").string(); }

  // Time until target (default /health) is answered on a new connection
  // from 127.0.0.1.
  std::chrono::milliseconds health_time(const std::string& target = "/health") {
    const auto t0 = std::chrono::steady_clock::now();
    const auto answer = raw_exchange(port(), "GET " + target + " HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n", 5s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    // Any answer other than 200 becomes the maximum duration, so each `< 1000ms` check fails.
    return status_of(answer) == 200 ? took : std::chrono::milliseconds::max();
  }

  // 64 slow-header clients and 2,000 idle sockets while new clients must be
  // answered within a second.
  void expect_new_clients_served_despite_slow_and_idle_ones() {
    std::vector<int> held;
    // 64 clients that send a header line now and then and never finish.
    std::vector<int> slow;
    for (int i = 0; i < 64; ++i) {
      const int s = connect_from("127.0.2.1", port());
      ASSERT_GE(s, 0);
      ::send(s, "GET /health HTTP/1.1\r\nHost: h\r\n", 31, MSG_NOSIGNAL);
      slow.push_back(s);
    }
    // 2,000 idle sockets from 10 addresses.
    for (int i = 0; i < 2000; ++i) {
      const int s = connect_from("127.0.1." + std::to_string(1 + i % 10), port());
      ASSERT_GE(s, 0) << i;
      held.push_back(s);
    }
    std::atomic<bool> done{false};
    // Every 300 ms it sends one more header line to each slow socket until done is set.
    std::thread dribble([&] {
      for (int line = 0; !done; ++line) {
        const auto text = "X-Slow-" + std::to_string(line) + ": 1\r\n";
        for (const int s : slow) ::send(s, text.data(), text.size(), MSG_NOSIGNAL);
        std::this_thread::sleep_for(300ms);
      }
    });
    // Eight rounds, 150 ms apart, each timing a health request and a title lookup on new
    // connections.
    for (int i = 0; i < 8; ++i) {
      EXPECT_LT(health_time(), 1000ms) << "request " << i;
      EXPECT_LT(health_time("/get_verification?title=" + key_of(i)), 1000ms) << "check " << i;
      std::this_thread::sleep_for(150ms);
    }
    done = true;
    dribble.join();
    // The attackers were held, not dropped: the server waits for them cheaply.
    int open = 0;
    // Samples every 100th held socket: 2,000 / 100 = 20 samples, and all must still be open.
    for (std::size_t i = 0; i < held.size(); i += 100) open += closed_by_server(held[i], 0ms) ? 0 : 1;
    EXPECT_EQ(open, 20);
    for (const int s : slow) ::close(s);
    for (const int s : held) ::close(s);
  }

  TempDir dir_;
  std::unique_ptr<ServiceProcess> server_;
};

TEST_F(RegistryUnderAttack, SlowAndIdleClientsDoNotKeepANewClientOut) {
  expect_new_clients_served_despite_slow_and_idle_ones();
}

TEST_F(RegistryUnderAttack, SlowAndIdleClientsDoNotKeepANewClientOutOfAFrontEndOnRedis) {
  if (!testing::RedisProcess::available()) GTEST_SKIP() << "redis-server is not installed (Debian package redis-server)";
  testing::RedisProcess redis(dir_.path());
  server_.reset();
  start({"--store", redis.address()});
  expect_new_clients_served_despite_slow_and_idle_ones();
  server_.reset();
}

TEST_F(RegistryUnderAttack, OneAddressCannotTakeMoreThanItsShareOfConnections) {
  server_.reset();
  // Caps each address at 50 connections, so of 80 sockets from one address, 30 must be closed by
  // the server.
  start({"--per-address", "50"});
  std::vector<int> sockets;
  for (int i = 0; i < 80; ++i) {
    const int s = connect_from("127.0.3.1", port());
    ASSERT_GE(s, 0);
    sockets.push_back(s);
  }
  int refused = 0;
  for (const int s : sockets) refused += closed_by_server(s, 50ms) ? 1 : 0;
  EXPECT_EQ(refused, 30);
  EXPECT_LT(health_time(), 1000ms);  // another address is still served
  for (const int s : sockets) ::close(s);
}

TEST_F(RegistryUnderAttack, HeaderFloodsAreCutOffAndMemoryStaysSmall) {
  // Each client tries to send 400 MB of header lines; the server must stop
  // reading long before and keep its memory small.
  constexpr std::size_t kAttempt = 400u << 20;
  std::string chunk;
  while (chunk.size() < (64u << 10)) chunk += "X-Flood: " + std::string(1000, 'a') + "\r\n";
  for (int round = 0; round < 3; ++round) {
    std::vector<std::thread> floods;
    // Each thread writes only its own element; the values are read after join.
    std::vector<std::size_t> sent(6, 0);
    std::vector<int> error(6, 0);
    for (int f = 0; f < 6; ++f) {
      floods.emplace_back([&, f] {
        const int s = connect_from("127.0.4." + std::to_string(f + 1), port());
        if (s < 0) return;
        // The 5-second send timeout keeps a server that stops reading without closing from
        // blocking the thread. Such a timeout ends with an errno other than EPIPE or ECONNRESET,
        // so the check at 721 fails.
        timeval limit{5, 0};
        ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        ::send(s, "GET /health HTTP/1.1\r\nHost: h\r\n", 31, MSG_NOSIGNAL);
        while (sent[f] < kAttempt) {
          const auto n = ::send(s, chunk.data(), chunk.size(), MSG_NOSIGNAL);
          if (n <= 0) {
            error[f] = errno;
            break;
          }
          sent[f] += static_cast<std::size_t>(n);
        }
        ::close(s);
      });
    }
    for (auto& t : floods) t.join();
    for (int f = 0; f < 6; ++f) {
      EXPECT_LT(sent[f], 64u << 20) << "flood " << f << " was read on and on";
      EXPECT_TRUE(error[f] == EPIPE || error[f] == ECONNRESET) << "flood " << f << ": " << std::strerror(error[f]);
    }
    // Checked after every round: resident size under 64 MiB, given in KiB.
    EXPECT_LT(testing::resident_kib(server_->pid()), 64u * 1024) << "round " << round;
  }
  EXPECT_LT(health_time(), 1000ms);
}

TEST_F(RegistryUnderAttack, MalformedFramingGets400AndNothingAfterItIsRead) {
  struct Case {
    const char* what;
    std::string head;  // the malformed request; a registration is sent right after it
  };
  const Case cases[] = {
      {"header line without a colon", "GET /health HTTP/1.1\r\nHost: h\r\nNoColonHere\r\n\r\n"},
      {"folded header", "GET /health HTTP/1.1\r\nHost: h\r\nX-A: 1\r\n  folded\r\n\r\n"},
      {"folded transfer coding", "GET /health HTTP/1.1\r\nHost: h\r\nTransfer-Encoding:\r\n chunked\r\n\r\n0\r\n\r\n"},
      {"bare CR in the target", "GET /get_verification?title=\r" + key_of(1) + " HTTP/1.1\r\nHost: h\r\n\r\n"},
      {"bare CR in a header", "GET /health HTTP/1.1\r\nHost: h\r\nX-A: 1\r2\r\n\r\n"},
      {"two Content-Length", "GET /health HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\nContent-Length: 5\r\n\r\nabcde"},
      {"Content-Length and chunked",
       "GET /health HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
      {"blank before the colon", "GET /health HTTP/1.1\r\nHost: h\r\nContent-Length : 5\r\n\r\nabcde"},
      {"body on a GET", "GET /health HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nabcde"},
      {"HTTP/1.1 without Host", "GET /health HTTP/1.1\r\n\r\n"},
  };
  // Each case takes a fresh key, 101 to 110, so no lookup sees a key from an earlier case.
  int n = 100;
  for (const auto& c : cases) {
    const auto key = key_of(++n);
    // A registration sent right behind the malformed request. Exactly one reply and an unknown
    // title afterwards show the server stopped reading after its 400.
    const auto smuggled = "GET /get_article?title=" + key + " HTTP/1.1\r\nHost: h\r\n\r\n";
    const auto answer = raw_exchange(port(), c.head + smuggled, 1500ms);
    EXPECT_EQ(status_of(answer), 400) << c.what;
    std::size_t replies = 0;
    for (auto p = answer.find("HTTP/1.1 "); p != std::string::npos; p = answer.find("HTTP/1.1 ", p + 1)) ++replies;
    EXPECT_EQ(replies, 1u) << c.what;
    const auto check = raw_exchange(port(), "GET /get_verification?title=" + key + " HTTP/1.1\r\nHost: h\r\n"
                                    "Connection: close\r\n\r\n");
    EXPECT_EQ(testing::body_of(check), "不存在") << c.what;
  }
  // Opens the database directly to confirm that no case stored a title.
  EXPECT_EQ(RegistryStore(db_path()).title_count(), 0u);
}

TEST_F(RegistryUnderAttack, ASecondInstanceOnTheSamePortOrDatabaseRefusesToStart) {
  // The same database with a new port must exit with code 1 and name the holder.
  const auto same_db = testing::run_to_exit(kRegistry, {"--listen", "127.0.0.1:0", "--db", db_path()});
  EXPECT_EQ(same_db.exit_code, 1);
  EXPECT_NE(same_db.error_text.find("in use by another process"), std::string::npos) << same_db.error_text;

  const auto other_db = (dir_.path() / "other.sqlite").string();
  // A new database on the running server's port must fail on the port instead.
  const auto same_port = testing::run_to_exit(
      kRegistry, {"--listen", "127.0.0.1:" + std::to_string(port()), "--db", other_db});
  EXPECT_EQ(same_port.exit_code, 1);
  EXPECT_NE(same_port.error_text.find("port is in use"), std::string::npos) << same_port.error_text;

  // The first one goes on answering from its own database.
  for (int i = 0; i < 20; ++i) {
    const auto key = key_of(i);
    raw_exchange(port(), "GET /get_article?title=" + key + " HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    const auto check = raw_exchange(port(), "GET /get_verification?title=" + key +
                                                " HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(testing::body_of(check), "存在") << i;
  }
}

TEST_F(RegistryUnderAttack, DatabaseFilesAreOwnerOnly) {
  server_.reset();
  {
    // A database left readable by everyone is tightened too.
    std::ofstream(db_path()).flush();
    ::chmod(db_path().c_str(), 0644);
  }
  start({});
  // One registration and one feedback request make the server write, so the -wal and -shm files
  // exist to be checked.
  raw_exchange(port(), "GET /get_article?title=" + key_of(5) + " HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  raw_exchange(port(), "GET /get_feedback?data=x&qq=1 HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  for (const char* suffix : {"", "-wal", "-shm"}) {
    struct stat st {};
    ASSERT_EQ(::stat((db_path() + suffix).c_str(), &st), 0) << suffix;
    // Only the owner's permission bits may be set, checked on the database and both of its
    // companion files.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << suffix;
  }
}

}  // namespace
}  // namespace lv::services

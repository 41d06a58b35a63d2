/*
 * Runs programs as child processes for the service tests and offers small helpers for talking raw
 * HTTP over loopback. ServiceProcess forks and execs a program with its standard output on a pipe,
 * requires the first line to be "LISTENING name=port ..." and keeps those ports; its destructor
 * sends SIGTERM if the child is still running. run_to_exit instead collects standard error until
 * end of file or a timeout and reports the exit code. RedisProcess starts redis-server on a port
 * chosen once by free_port and waits for a PONG, so kill_hard followed by start restarts it on the
 * same port and data. raw_exchange, status_of and body_of send and take apart unparsed HTTP.
 */
#include "service_process.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lv::services::testing {

namespace {

// Reads one line from fd, giving up after the deadline.
std::string read_line(int fd, std::chrono::steady_clock::time_point deadline) {
  // Polls in 100 ms slices so the deadline is checked even when the child writes nothing, and
  // reads single bytes so nothing after the newline is consumed.
  std::string line;
  char c;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    // End of file or a read error falls through to the throw, so a child that exits early is
    // reported with the partial line it wrote.
    if (::read(fd, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  throw std::runtime_error("no LISTENING line from the service, got: " + line);
}

}  // namespace

ServiceProcess::ServiceProcess(const std::string& program, const std::vector<std::string>& args) {
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  // The child's standard output becomes the pipe's write end; if execv fails it leaves with 127
  // through _exit, skipping the parent's cleanup.
  if (pid_ == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // The parent closed its write end, so the pipe reports end of file once the child exits and
  // read_line stops instead of waiting out the 20 seconds.
  std::string line;
  try {
    line = read_line(out[0], std::chrono::steady_clock::now() + std::chrono::seconds(20));
  } catch (...) {
    ::close(out[0]);
    // The constructor has not completed, so the destructor will not run; the child is killed and
    // reaped here before the exception goes on.
    kill_hard();
    throw;
  }
  ::close(out[0]);
  std::istringstream words(line);
  std::string word;
  words >> word;
  if (word != "LISTENING") throw std::runtime_error("unexpected first line: " + line);
  while (words >> word) {
    const auto eq = word.find('=');
    // Each later word is name=port, e.g. "LISTENING http=4100 tls=4101" gives ports_["http"] =
    // 4100 and ports_["tls"] = 4101.
    ports_[word.substr(0, eq)] = std::stoi(word.substr(eq + 1));
  }
}

ServiceProcess::~ServiceProcess() {
  // stop and kill_hard both set pid_ to -1, so after either the destructor does nothing and
  // repeated calls are no-ops.
  if (pid_ > 0) stop();
}

void ServiceProcess::kill_hard() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

int ServiceProcess::stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  // The raw wait status, to be read with WIFEXITED and WEXITSTATUS; -1 when nothing was running.
  return status;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lv-services-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in the buffer itself, which then holds the created
  // directory's path.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string raw_exchange(int port, const std::string& request, std::chrono::milliseconds timeout) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  // A failed connect returns an empty answer; MSG_NOSIGNAL keeps a peer that already closed from
  // raising SIGPIPE.
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    ::send(s, request.data(), request.size(), MSG_NOSIGNAL);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buf[4096];
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{s, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const auto n = ::recv(s, buf, sizeof buf, 0);
      // Reading ends when the server closes or fails; a server that keeps the connection open
      // makes this wait the whole timeout.
      if (n <= 0) break;
      answer.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(s);
  return answer;
}

int status_of(const std::string& answer) {
  // "HTTP/1.1 200" is exactly 12 characters, with the code at positions 9 to 11; a non-numeric
  // code gives 0 through atoi.
  if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) return 0;
  return std::atoi(answer.substr(9, 3).c_str());
}

std::string key_of(int n) {
  char buf[40];
  // Zero-padded lowercase hex, e.g. key_of(255) is 30 zeros followed by "ff"; distinct n give
  // distinct keys.
  std::snprintf(buf, sizeof buf, "%032x", n);
  return buf;
}

std::string body_of(const std::string& answer) {
  const auto end = answer.find("\r\n\r\n");
  // Everything after the first blank line, as sent, with no decoding of chunked framing.
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  // A file that cannot be opened yields an empty string.
  return s.str();
}

Finished run_to_exit(const std::string& program, const std::vector<std::string>& args,
                     std::chrono::milliseconds timeout) {
  int err[2];
  if (::pipe(err) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    ::dup2(err[1], STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::close(err[0]);
    ::close(err[1]);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(err[1]);
  Finished result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buf[1024];
  // Reads until every writer has closed standard error, normally at the child's exit, or the
  // timeout passes.
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{err[0], POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const auto n = ::read(err[0], buf, sizeof buf);
    if (n <= 0) break;
    result.error_text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(err[0]);
  int status = 0;
  // WNOHANG returns 0 while the child still runs; it gets 200 ms more, then is killed and the
  // result keeps exit_code -1.
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (::waitpid(pid, &status, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return result;
    }
  }
  // Only a normal exit sets exit_code; death by a signal leaves -1.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

int free_port() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // Binding to port 0 lets the kernel pick a free port, which getsockname reads back; the socket
  // is closed again, so another process may take the port before the caller binds it.
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(s);
    throw std::runtime_error("no free port");
  }
  ::close(s);
  return ntohs(a.sin_port);
}

std::size_t resident_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // strtoul skips the spaces after the label and stops at " kB", e.g. "VmRSS:    5120 kB" gives
    // 5120; a process that is gone gives 0.
    if (line.rfind("VmRSS:", 0) == 0) return std::strtoul(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// Only checks that this fixed path is executable.
bool RedisProcess::available() { return ::access("/usr/bin/redis-server", X_OK) == 0; }

// The port is chosen once here and kept, so start after kill_hard reuses the same port and
// directory.
RedisProcess::RedisProcess(std::filesystem::path dir) : dir_(std::move(dir)), port_(free_port()) { start(); }

RedisProcess::~RedisProcess() { kill_hard(); }

void RedisProcess::kill_hard() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

void RedisProcess::start() {
  // Append-only mode with fsync on every write, and "--save" "" turning off snapshots, so a
  // restart recovers the data from the append-only file in dir_.
  const std::vector<std::string> args{"/usr/bin/redis-server", "--port", std::to_string(port_), "--bind", "127.0.0.1",
                                      "--dir", dir_.string(), "--appendonly", "yes", "--appendfsync", "always",
                                      "--save", "", "--daemonize", "no", "--logfile", (dir_ / "redis.log").string()};
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // Ready once it answers PING (after loading its append-only file).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    // A new connection for every attempt; a refused connect only means the server is not listening
    // yet.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ready = false;
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      ::send(s, "PING\r\n", 6, MSG_NOSIGNAL);
      char buf[16] = {};
      pollfd p{s, POLLIN, 0};
      // buf starts zeroed and recv reads at most 15 bytes, so it stays null-terminated for the
      // string conversion.
      if (::poll(&p, 1, 500) > 0 && ::recv(s, buf, sizeof buf - 1, 0) > 0) ready = std::string(buf).rfind("+PONG", 0) == 0;
    }
    ::close(s);
    if (ready) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Killed before the throw, since a failing constructor gets no destructor call.
  kill_hard();
  throw std::runtime_error("redis-server did not start on port " + std::to_string(port_));
}

}  // namespace lv::services::testing

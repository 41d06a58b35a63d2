#pragma once
// A service binary run as a child process on ephemeral loopback ports, plus
// the small HTTP tools the service tests share.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace lv::services::testing {

class ServiceProcess {
 public:
  // Starts the program and waits for its "LISTENING name=port ..." line.
  ServiceProcess(const std::string& program, const std::vector<std::string>& args);
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  int port(const std::string& name) const { return ports_.at(name); }
  pid_t pid() const { return pid_; }
  // SIGKILL, no chance to flush or close anything.
  void kill_hard();
  // SIGTERM and wait; returns the exit status.
  int stop();

 private:
  pid_t pid_ = -1;
  std::map<std::string, int> ports_;
};

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sends bytes as they are on a new connection to 127.0.0.1:port and returns
// everything the server answers until it closes or the time is up.
std::string raw_exchange(int port, const std::string& request,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5));
// The status code of a raw HTTP answer, 0 when there is none.
int status_of(const std::string& answer);
// The body of a raw HTTP answer.
std::string body_of(const std::string& answer);

std::string read_file(const std::filesystem::path& path);

// The n-th of a series of distinct 32-hex-digit title keys.
std::string key_of(int n);

// A program run to its end (killed after the timeout): exit code (-1 when it
// did not exit by itself) and what it wrote on standard error.
struct Finished {
  int exit_code = -1;
  std::string error_text;
};
Finished run_to_exit(const std::string& program, const std::vector<std::string>& args,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A loopback TCP port that was free a moment ago.
int free_port();

// Resident memory of a process in KiB, 0 when it cannot be read.
std::size_t resident_kib(pid_t pid);

// A redis-server of the tests' own on a loopback port, every write synced to
// its append-only file before it answers.
class RedisProcess {
 public:
  static bool available();
  explicit RedisProcess(std::filesystem::path dir);
  ~RedisProcess();
  RedisProcess(const RedisProcess&) = delete;
  RedisProcess& operator=(const RedisProcess&) = delete;

  int port() const { return port_; }
  std::string address() const { return "redis://127.0.0.1:" + std::to_string(port_); }
  void kill_hard();
  // Starts it again on the same port and data, after kill_hard.
  void start();

 private:
  std::filesystem::path dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace lv::services::testing

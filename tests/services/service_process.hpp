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

}  // namespace lv::services::testing

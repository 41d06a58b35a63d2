#pragma once
#include <memory>
#include <string>
#include <sys/types.h>

// lumvarra-sandbox as a child process: the loopback stand-in for every remote service, on free ports.
namespace lv {

class SandboxProcess {
 public:
  struct Options {
    std::string binary;         // path of lumvarra-sandbox
    std::string dir;            // its working directory (CA, registry, lumvarra-services.ini)
    std::string scenario_file;  // scenario JSON; empty: the built-in one
    bool demo = false;          // the built-in demo scenario
    int latency_ms = 0;         // round trip of the link it plays (--latency-ms)
  };

  // Starts it and waits (up to 20 s) for its "LISTENING https=P http=Q" line; nullptr when it failed.
  static std::unique_ptr<SandboxProcess> launch(const Options& options, std::string* error = nullptr);
  ~SandboxProcess();  // ends the child and waits for it
  SandboxProcess(const SandboxProcess&) = delete;
  SandboxProcess& operator=(const SandboxProcess&) = delete;

  int https_port() const { return https_port_; }
  int http_port() const { return http_port_; }
  // The service configuration it wrote, pointing every host role at it.
  std::string services_ini() const { return dir_ + "/lumvarra-services.ini"; }

 private:
  SandboxProcess() = default;
  pid_t pid_ = -1;
  int output_ = -1;  // its standard output, kept open so that a late line never meets a closed pipe
  int https_port_ = 0, http_port_ = 0;
  std::string dir_;
};

// lumvarra-sandbox beside the running program.
std::string sandbox_binary_beside_program();

}  // namespace lv

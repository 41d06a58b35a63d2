/*
 * Runs the sandbox as a child process with its standard output on a pipe and waits for it to
 * report its ports. launch forks and execs, then reads lines until one starts with "LISTENING ";
 * the two ports are parsed from that line. The destructor sends SIGTERM and polls for up to 2 s,
 * then kills and reaps the child.
 */
#include "headless/sandbox_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace lv {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(20);

// Lines before the first LISTENING line are dropped; a partial line waits in the buffer for the
// next read. One deadline covers every read.
bool read_listening_line(int fd, std::string& line) {
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  std::string buffer;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // A timeout or an interrupted poll loops back, and the time left is measured again.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[256];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;  // the child ended before it listened
    buffer.append(chunk, static_cast<size_t>(n));
    for (size_t nl; (nl = buffer.find('\n')) != std::string::npos; buffer.erase(0, nl + 1)) {
      line = buffer.substr(0, nl);
      if (line.rfind("LISTENING ", 0) == 0) return true;
    }
  }
}

}  // namespace

std::string sandbox_binary_beside_program() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without /proc/self/exe the bare name is used, which access and execv resolve against the
  // current directory.
  return ec ? std::string("lumvarra-sandbox") : (exe.parent_path() / "lumvarra-sandbox").string();
}

std::unique_ptr<SandboxProcess> SandboxProcess::launch(const Options& o, std::string* error) {
  const auto fail = [error](const std::string& why) -> std::unique_ptr<SandboxProcess> {
    if (error) *error = why;
    return nullptr;
  };
  if (access(o.binary.c_str(), X_OK) != 0) return fail("no sandbox program at " + o.binary);
  std::error_code ec;
  std::filesystem::create_directories(o.dir, ec);

  // Port 0 lets it choose free ports, which it then reports in its LISTENING line.
  std::vector<std::string> args{o.binary, "--dir", o.dir, "--https-port", "0", "--http-port", "0"};
  if (o.demo) args.push_back("--demo");
  if (o.latency_ms > 0) args.insert(args.end(), {"--latency-ms", std::to_string(o.latency_ms)});
  if (!o.scenario_file.empty()) args.insert(args.end(), {"--scenario", o.scenario_file});
  std::vector<char*> argv;
  // Built before fork so that the child allocates nothing between fork and exec.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipe_fds[2];
  // With O_CLOEXEC neither end reaches the exec'd program except as the standard output that dup2
  // makes, since the copy has the flag cleared.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return fail("no pipe");
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) return fail("cannot fork");
  if (pid == 0) {
    // Only async-signal-safe calls until exec: the parent may have threads.
    dup2(pipe_fds[1], STDOUT_FILENO);
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // the sandbox never outlives the program
    // A parent that ended before the death signal was armed would send no signal, so the child
    // quits here instead.
    if (getppid() != parent) _exit(1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent's write end is closed so that read returns end of file once the child exits.
  close(pipe_fds[1]);

  // Built before the wait, so that any failure below destroys it, which ends the child and closes
  // the pipe.
  auto sandbox = std::unique_ptr<SandboxProcess>(new SandboxProcess());
  sandbox->pid_ = pid;
  sandbox->dir_ = o.dir;
  sandbox->output_ = pipe_fds[0];
  std::string line;
  const bool listening = read_listening_line(pipe_fds[0], line);
  // Both ports must parse; a LISTENING line with fewer fields fails the start.
  if (!listening || std::sscanf(line.c_str(), "LISTENING https=%d http=%d", &sandbox->https_port_, &sandbox->http_port_) != 2)
    return fail("the sandbox did not start (" + o.binary + ")");
  return sandbox;
}

SandboxProcess::~SandboxProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {  // up to 2 s, then for good
      ended = waitpid(pid_, &status, WNOHANG) == pid_;
      if (!ended) usleep(10'000);
    }
    if (!ended) {
      kill(pid_, SIGKILL);
      // Reaped, so no zombie remains.
      waitpid(pid_, &status, 0);
    }
  }
  if (output_ >= 0) close(output_);
}

}  // namespace lv

/*
 * Decides, before Qt starts, whether a window could be shown. It reads QT_QPA_PLATFORM, DISPLAY
 * and WAYLAND_DISPLAY and tries a real connection to each display server they name.
 * display_available chooses which servers count from the first platform entry. x11_reachable and
 * wayland_reachable turn a display name into a socket address, and connect_unix and connect_tcp
 * open one stream socket per attempt and close it at once, so nothing stays open.
 */
#include "shell/display_check.hpp"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace lv {
namespace {

// An unset variable reads as empty, so callers only need to test for emptiness.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool connect_unix(const std::string& path, bool abstract) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const size_t offset = abstract ? 1 : 0;
  // An abstract name gets a leading zero byte, so the name plus that byte must fit inside sun_path
  // with room to spare; an empty path is refused.
  if (path.empty() || path.size() + offset >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path + offset, path.data(), path.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The length covers the name's bytes and no terminator. An abstract name is matched by its exact
  // length, so trailing zeros would name a different socket.
  const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
  ::close(fd);
  return ok;
}

bool connect_tcp(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool ok = false;
  // Each address getaddrinfo returns is tried in order until one connects; a failed lookup gives
  // false.
  for (addrinfo* a = found; a && !ok; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    ok = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
    ::close(fd);
  }
  ::freeaddrinfo(found);
  return ok;
}

// DISPLAY is [host]:number[.screen]; a local display listens on /tmp/.X11-unix/X<number> (and, on
// Linux, on the abstract socket of that name).
bool x11_reachable(const std::string& display) {
  // rfind takes the last colon, so a host with colons of its own keeps them. For "host:1.0" the
  // host is "host" and the number is "1".
  const size_t colon = display.rfind(':');
  if (colon == std::string::npos) return false;
  const std::string host = display.substr(0, colon);
  std::string number = display.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
  // An empty host, "unix" or a path means a local socket. ":0" tries /tmp/.X11-unix/X0 as a file
  // first, then as an abstract name.
  if (host.empty() || host == "unix" || host.front() == '/') {
    const std::string path = "/tmp/.X11-unix/X" + number;
    return connect_unix(path, false) || connect_unix(path, true);
  }
  // A remote display is reached on TCP port 6000 plus its number, e.g. "host:2" on 6002.
  return connect_tcp(host, 6000 + std::atoi(number.c_str()));
}

bool wayland_reachable(const std::string& display) {
  // The only caller passes a nonempty name. An absolute name is the socket's path; any other name
  // is relative to XDG_RUNTIME_DIR, and without that variable the display counts as unreachable.
  if (display.front() == '/') return connect_unix(display, false);
  const std::string runtime = env("XDG_RUNTIME_DIR");
  return !runtime.empty() && connect_unix(runtime + "/" + display, false);
}

}  // namespace

bool display_available() {
  const std::string platform = env("QT_QPA_PLATFORM");
  // Only the first entry of a ;-separated list counts. "xcb" and "wayland" match as prefixes, so
  // "wayland-egl" counts as Wayland, and an unset variable allows both servers.
  const std::string_view first = std::string_view(platform).substr(0, platform.find(';'));
  const bool x11 = first.empty() || first.starts_with("xcb");
  const bool wayland = first.empty() || first.starts_with("wayland");
  if (!x11 && !wayland) return true;  // a platform that draws without a display server
  const std::string display = env("DISPLAY"), wayland_display = env("WAYLAND_DISPLAY");
  // X11 is tried before Wayland; either one answering is enough.
  if (x11 && !display.empty() && x11_reachable(display)) return true;
  if (wayland && !wayland_display.empty() && wayland_reachable(wayland_display)) return true;
  return false;
}

}  // namespace lv

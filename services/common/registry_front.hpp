#pragma once
// lumvarra-registry's internet-facing HTTP front end: libmicrohttpd with one
// epoll event loop per thread, so a connection costs a socket and a small
// memory pool, never a thread. Slow or idle clients wait in the event loops;
// each connection's memory is capped, so a flood of header bytes is cut off.
// Requests whose framing is malformed or ambiguous get 400 and the connection
// is closed, so no byte after them is read as another request.
#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "server_setup.hpp"
#include "title_store.hpp"

struct MHD_Daemon;

namespace lv::services {

struct FrontEndOptions {
  unsigned threads = 0;                 // event loops; 0 = one per processor
  unsigned connection_limit = 16384;    // all clients together
  unsigned per_address_limit = 0;       // connections from one client address; 0 = no limit
  unsigned idle_timeout_seconds = 30;   // a connection that sends nothing for this long is closed
  // Request line, headers and buffers of one connection. The library clears
  // the whole pool before each request, so it is kept no larger than the
  // longest request served needs.
  std::size_t connection_memory = 16 * 1024;
};

// A listening TCP socket: bound without SO_REUSEPORT, so a second process
// cannot share the port. Throws std::runtime_error saying why it failed.
struct ListeningSocket {
  int fd = -1;
  int port = 0;
};
ListeningSocket open_listening_socket(const ListenAddress& address);

// Holds an exclusive lock on a file for the life of the object; throws
// std::runtime_error when another process holds it.
class FileLock {
 public:
  explicit FileLock(const std::string& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

class RegistryFrontEnd {
 public:
  // Serves on an already listening socket (taken over); throws when the
  // server cannot start.
  RegistryFrontEnd(TitleStore& store, ListeningSocket socket, const FrontEndOptions& options);
  ~RegistryFrontEnd();
  RegistryFrontEnd(const RegistryFrontEnd&) = delete;
  RegistryFrontEnd& operator=(const RegistryFrontEnd&) = delete;

  // Stops accepting, lets answers still owed by the store go out, and stops.
  void stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace lv::services

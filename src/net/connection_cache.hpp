#pragma once
#include <memory>

// Connections kept open between the requests of one worker.
//
//   lv::ConnectionCache cache;                // one per worker thread
//   { lv::UseConnectionCache guard(cache);    // web_request / raw_web_request on this thread now reuse
//     ... }                                   // open connections, TLS sessions and name lookups
//
// A request made while the cache is in force runs on a connection the cache keeps open to the same
// host (keep-alive) when there is one, and a new TLS connection resumes a session the cache holds.
// Nothing else is kept: cookies never pass from one request to the next through the cache, and the
// request that goes out (method, headers, cookies, body) is the same with or without it. Without a
// guard on the calling thread every request opens a connection of its own.
//
// A cache serves one request at a time: a request on another thread that finds it busy simply opens
// a connection of its own, so sharing one cache between threads is safe but gains nothing.
namespace lv {

class ConnectionCache {
 public:
  ConnectionCache();
  ~ConnectionCache();  // closes the kept connections
  ConnectionCache(const ConnectionCache&) = delete;
  ConnectionCache& operator=(const ConnectionCache&) = delete;

  struct Handles;  // the transport's own, inside the web layer
  Handles& handles() { return *handles_; }

 private:
  std::unique_ptr<Handles> handles_;
};

// Puts `cache` in force for the requests of the calling thread until the guard ends; the cache that
// was in force before (or none) comes back then. The cache must outlive the guard.
class UseConnectionCache {
 public:
  explicit UseConnectionCache(ConnectionCache& cache);
  ~UseConnectionCache();
  UseConnectionCache(const UseConnectionCache&) = delete;
  UseConnectionCache& operator=(const UseConnectionCache&) = delete;

 private:
  ConnectionCache* previous_;
};

// The cache in force on the calling thread, or nullptr.
ConnectionCache* current_connection_cache();

}  // namespace lv

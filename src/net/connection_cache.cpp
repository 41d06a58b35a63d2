/*
 * Creates the cache's multi handle, capped at kCachedConnections kept connections, and keeps a
 * per-thread pointer to the cache in force. Each guard saves the pointer it displaces and puts it
 * back when it ends.
 */
#include "net/connection_cache.hpp"

#include "net/curl_setup.hpp"
#include "net/curl_transfer.hpp"

namespace lv {
namespace {

// Open connections a cache keeps (a worker talks to a handful of hosts).
constexpr long kCachedConnections = 16;

// Per thread, so a guard on one thread never changes which cache another thread's transfers find.
thread_local ConnectionCache* t_cache = nullptr;

}  // namespace

ConnectionCache::Handles::Handles() {
  ensure_curl_ready();
  multi = curl_multi_init();
  if (multi) curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, kCachedConnections);
}

ConnectionCache::Handles::~Handles() {
  if (multi) curl_multi_cleanup(multi);
}

ConnectionCache::ConnectionCache() : handles_(std::make_unique<Handles>()) {}
ConnectionCache::~ConnectionCache() = default;

UseConnectionCache::UseConnectionCache(ConnectionCache& cache) : previous_(t_cache) { t_cache = &cache; }
UseConnectionCache::~UseConnectionCache() { t_cache = previous_; }

ConnectionCache* current_connection_cache() { return t_cache; }

}  // namespace lv

#pragma once
#include <curl/curl.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "core/text_types.hpp"
#include "net/connection_cache.hpp"

namespace lv {

// A curl share handle that several threads may use at once (one lock per kind of shared data).
class LockedShare {
 public:
  explicit LockedShare(std::initializer_list<curl_lock_data> shared);
  ~LockedShare();
  LockedShare(const LockedShare&) = delete;
  LockedShare& operator=(const LockedShare&) = delete;
  CURLSH* get() const { return share_; }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void unlock(CURL*, curl_lock_data data, void* self);
  CURLSH* share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

// What a connection cache holds: a multi handle, whose pool keeps connections open from one transfer
// to the next, and a share of TLS sessions and name lookups. Never cookies.
struct ConnectionCache::Handles {
  Handles();
  ~Handles();
  CURLM* multi = nullptr;
  LockedShare share{CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS};
  std::atomic<bool> busy{false};  // a transfer runs on it
};

// What outlives single transfers: a multi handle, whose connection cache keeps connections open from
// one transfer to the next, and a cookie store. One thread at a time.
class TransferSession {
 public:
  TransferSession();
  ~TransferSession();
  TransferSession(const TransferSession&) = delete;
  TransferSession& operator=(const TransferSession&) = delete;

  bool valid() const { return multi_ && cookies_; }
  CURLM* multi() const { return multi_; }
  CURLSH* cookies() const { return cookies_; }

 private:
  CURLM* multi_ = nullptr;
  CURLSH* cookies_ = nullptr;
};

// One exchange: a fresh curl easy handle run inside a multi handle (the session's, else the calling
// thread's connection cache when it is free, else one of its own). The multi interface lets a
// transfer be watched between short polls, so a worker's stop ends it at once.
class CurlTransfer {
 public:
  explicit CurlTransfer(TransferSession* session = nullptr);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  bool valid() const { return easy_ && multi_; }
  CURL* easy() const { return easy_; }

  // `limit_ms` bounds each step: setting up the connection (with its TLS handshake), and any stretch
  // in which no byte moves either way. A reply that keeps arriving is never cut off. nullopt: curl's
  // own connect limit and no idle limit.
  void set_step_limit(std::optional<long> limit_ms);

  // The caller's cookie text, sent in the Cookie line (together with the cookies curl keeps itself)
  // to the scheme, host and port the exchange starts with, and to nowhere else.
  void set_caller_cookie(const Text& cookies);

  // Runs the configured transfer and, when `follow_redirects`, the redirects it answers with (at most
  // 10; to http and https only). A redirect from https to http is not followed: its own answer is the
  // result. A stop of the calling worker thread (before or during it) aborts it and gives
  // CURLE_ABORTED_BY_CALLBACK.
  CURLcode perform(bool follow_redirects);

 private:
  CURLcode perform_once();
  static int on_progress(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow);

  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  CURLM* own_multi_ = nullptr;
  ConnectionCache::Handles* cache_ = nullptr;  // claimed for this transfer
  std::optional<std::string> caller_cookie_;
  std::optional<long> idle_ms_;
  curl_off_t moved_ = -1;  // bytes moved either way when last seen
  std::chrono::steady_clock::time_point last_move_;
};

// Body and headers of the last response of a transfer (a followed redirect, a proxy's tunnel answer
// and an interim 1xx answer each start a new one).
struct ResponseCapture {
  ByteBuffer body;
  Text status_line;  // "HTTP/1.1 200 OK" without the line break
  Text header_lines;  // each "name: value" line followed by CR LF, status line not included

  // Installs the write and header callbacks on `easy`; the capture must outlive the transfer.
  void attach(CURL* easy);
};

}  // namespace lv

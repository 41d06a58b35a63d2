#pragma once
#include <curl/curl.h>

#include "core/text_types.hpp"

namespace lv {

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

// One exchange: a fresh curl easy handle run inside a multi handle (the session's, or one of its own).
// The multi interface lets a transfer be watched between short polls, so a worker's stop ends it at
// once.
class CurlTransfer {
 public:
  explicit CurlTransfer(TransferSession* session = nullptr);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  bool valid() const { return easy_ && multi_; }
  CURL* easy() const { return easy_; }

  // Runs the configured transfer. A stop of the calling worker thread (before or during it) aborts it
  // and gives CURLE_ABORTED_BY_CALLBACK.
  CURLcode perform();

 private:
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  CURLM* own_multi_ = nullptr;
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

#include "net/curl_transfer.hpp"

#include <stop_token>

#include "core/stop.hpp"
#include "net/curl_setup.hpp"

namespace lv {
namespace {

// Upper bound of a poll: a stop also wakes the poll at once, this only bounds the case where the
// wake-up call races with the start of the poll.
constexpr int kPollMs = 25;

size_t on_body(char* data, size_t size, size_t count, void* user) {
  static_cast<ResponseCapture*>(user)->body.append(data, size * count);
  return size * count;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& capture = *static_cast<ResponseCapture*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    capture.status_line = line;
    capture.header_lines.clear();
    capture.body.clear();
  } else if (!line.empty()) {
    capture.header_lines.append(line);
    capture.header_lines += "\r\n";
  }
  return size * count;
}

}  // namespace

TransferSession::TransferSession() {
  ensure_curl_ready();
  multi_ = curl_multi_init();
  cookies_ = curl_share_init();
  if (cookies_) curl_share_setopt(cookies_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

TransferSession::~TransferSession() {
  if (multi_) curl_multi_cleanup(multi_);
  if (cookies_) curl_share_cleanup(cookies_);
}

CurlTransfer::CurlTransfer(TransferSession* session) {
  ensure_curl_ready();
  easy_ = curl_easy_init();
  multi_ = session ? session->multi() : (own_multi_ = curl_multi_init());
}

CurlTransfer::~CurlTransfer() {
  if (easy_) curl_easy_cleanup(easy_);
  if (own_multi_) curl_multi_cleanup(own_multi_);
}

CURLcode CurlTransfer::perform() {
  if (stop_requested()) return CURLE_ABORTED_BY_CALLBACK;
  if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLM* multi = multi_;
  std::stop_callback wake(thread_stop_token(), [multi] { curl_multi_wakeup(multi); });

  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi_, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) result = msg->data.result;
      break;
    }
    if (stop_requested()) break;
    curl_multi_poll(multi_, nullptr, 0, kPollMs, nullptr);
    if (stop_requested()) break;
  }
  curl_multi_remove_handle(multi_, easy_);
  return result;
}

void ResponseCapture::attach(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
}

}  // namespace lv


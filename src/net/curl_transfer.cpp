/*
 * Runs one HTTP exchange through a curl multi handle and captures its reply. CurlTransfer's
 * constructor picks the multi handle: the session's, a free connection cache claimed through its
 * busy flag, or one of its own. perform runs perform_once once per hop and rewrites method, cookie
 * and credentials between hops. perform_once polls in short slices so that a thread stop ends the
 * run. ResponseCapture's callbacks fill body and headers, starting over at each new status line.
 */
#include "net/curl_transfer.hpp"

#include <stop_token>

#include "core/stop.hpp"
#include "net/curl_setup.hpp"

namespace lv {
namespace {

// Upper bound of a poll: a stop also wakes the poll at once, this only bounds the case where the
// wake-up call races with the start of the poll.
constexpr int kPollMs = 25;

constexpr int kMaxRedirects = 10;

size_t on_body(char* data, size_t size, size_t count, void* user) {
  static_cast<ResponseCapture*>(user)->body.append(data, size * count);
  return size * count;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& capture = *static_cast<ResponseCapture*>(user);
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // A new status line starts a new response, so everything gathered so far is dropped: after a
  // followed 302 and then a 200, only the 200's headers and body remain.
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

// Scheme, host and port of an absolute address (empty scheme when it cannot be read).
struct Origin {
  std::string scheme, host, port;
  bool operator==(const Origin&) const = default;
};

Origin origin_of(const char* url) {
  Origin o;
  CURLU* u = curl_url();
  if (!u) return o;
  if (curl_url_set(u, CURLUPART_URL, url, CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    auto part = [u](CURLUPart which, unsigned flags) {
      char* p = nullptr;
      std::string value;
      if (curl_url_get(u, which, &p, flags) == CURLUE_OK && p) value = p;
      curl_free(p);
      return value;
    };
    o.scheme = part(CURLUPART_SCHEME, 0);
    o.host = part(CURLUPART_HOST, 0);
    o.port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    for (std::string* s : {&o.scheme, &o.host})
      for (char& c : *s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  curl_url_cleanup(u);
  return o;
}

bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// The share hands this object back to lock and unlock, which use one mutex per kind of data, so
// the object must stay at its address while the share lives.
LockedShare::LockedShare(std::initializer_list<curl_lock_data> shared) {
  ensure_curl_ready();
  share_ = curl_share_init();
  if (!share_) return;
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lock);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlock);
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  for (curl_lock_data data : shared) curl_share_setopt(share_, CURLSHOPT_SHARE, data);
}

LockedShare::~LockedShare() {
  if (share_) curl_share_cleanup(share_);
}

void LockedShare::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<LockedShare*>(self)->mutexes_[data].lock();
}

void LockedShare::unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<LockedShare*>(self)->mutexes_[data].unlock();
}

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
  if (session) {
    multi_ = session->multi();
    return;
  }
  if (ConnectionCache* cache = current_connection_cache()) {
    ConnectionCache::Handles& h = cache->handles();
    // exchange(true) claims the cache atomically. When it was already true, another transfer holds
    // the cache and this one falls through to a multi handle of its own.
    if (h.multi && h.share.get() && !h.busy.exchange(true)) {
      cache_ = &h;
      multi_ = h.multi;
      if (easy_) curl_easy_setopt(easy_, CURLOPT_SHARE, h.share.get());
      return;
    }
  }
  multi_ = own_multi_ = curl_multi_init();
}

CurlTransfer::~CurlTransfer() {
  if (easy_) curl_easy_cleanup(easy_);
  if (own_multi_) curl_multi_cleanup(own_multi_);
  // Frees the cache for the next transfer. perform_once removes the easy handle before it returns,
  // so the cache's multi is left without it.
  if (cache_) cache_->busy = false;
}

void CurlTransfer::set_step_limit(std::optional<long> limit_ms) {
  idle_ms_ = limit_ms;
  if (!limit_ms) return;
  curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, *limit_ms);
  curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
}

// Returning 1 aborts the transfer. Any change in the byte total restarts the idle clock, and
// moved_ = -1 makes the first call record. With a 5000 ms limit, a transfer stuck at 1200 bytes is
// cut off once 5000 ms pass with no change.
int CurlTransfer::on_progress(void* self, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto& t = *static_cast<CurlTransfer*>(self);
  const auto now = std::chrono::steady_clock::now();
  if (dlnow + ulnow != t.moved_) {
    t.moved_ = dlnow + ulnow;
    t.last_move_ = now;
    return 0;
  }
  return now - t.last_move_ > std::chrono::milliseconds(*t.idle_ms_) ? 1 : 0;
}

void CurlTransfer::set_caller_cookie(const Text& cookies) {
  caller_cookie_ = cookies;
  curl_easy_setopt(easy_, CURLOPT_COOKIE, caller_cookie_->c_str());
}

CURLcode CurlTransfer::perform(bool follow_redirects) {
  // Redirects are followed here, not by curl: curl would hand the caller's cookie to any host a
  // reply names, over plain http too.
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
  Origin origin;
  for (int hop = 0;; ++hop) {
    const CURLcode rc = perform_once();
    if (rc != CURLE_OK || !follow_redirects) return rc;
    char* current = nullptr;
    curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &current);
    // The origin comes from the first response only, so cookie and credentials stay tied to where
    // the exchange began, not to any host it passed through.
    if (hop == 0) origin = origin_of(current ? current : "");
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    if (!is_redirect(status) || curl_easy_getinfo(easy_, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location)
      return rc;
    const std::string next = location;
    const Origin to = origin_of(next.c_str());
    if (to.scheme != "http" && to.scheme != "https") return CURLE_UNSUPPORTED_PROTOCOL;
    // The downgrade is not followed: the redirect response itself, with rc CURLE_OK, is the
    // result.
    if (origin.scheme == "https" && to.scheme == "http") return rc;
    // hop counts the redirects already followed, so a redirect in the eleventh response (hop 10)
    // ends the run, and at most 10 are followed.
    if (hop == kMaxRedirects) return CURLE_TOO_MANY_REDIRECTS;

    // As browsers do: 303 asks for a GET (a HEAD stays one), and so does 301 or 302 after a POST.
    char* method = nullptr;
    curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_METHOD, &method);
    const std::string_view verb = method ? method : "GET";
    // POST answered by 302 becomes GET; PUT answered by 302 stays PUT. CUSTOMREQUEST is cleared
    // first, since it would otherwise still name the old method.
    if ((status == 303 && verb != "HEAD") || ((status == 301 || status == 302) && verb == "POST")) {
      curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, nullptr);
      curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    }
    const bool same_origin = to == origin;
    // The caller's cookie goes only to the starting origin: a hop elsewhere clears it, and a later
    // hop back restores it. Credentials, once cleared, stay cleared.
    curl_easy_setopt(easy_, CURLOPT_COOKIE, same_origin && caller_cookie_ ? caller_cookie_->c_str() : nullptr);
    if (!same_origin) {
      curl_easy_setopt(easy_, CURLOPT_USERNAME, nullptr);
      curl_easy_setopt(easy_, CURLOPT_PASSWORD, nullptr);
    }
    curl_easy_setopt(easy_, CURLOPT_URL, next.c_str());
  }
}

CURLcode CurlTransfer::perform_once() {
  if (stop_requested()) return CURLE_ABORTED_BY_CALLBACK;
  moved_ = -1;
  last_move_ = std::chrono::steady_clock::now();
  if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLM* multi = multi_;
  // While the handle runs, a stop on this thread wakes curl_multi_poll at once instead of after
  // kPollMs.
  std::stop_callback wake(thread_stop_token(), [multi] { curl_multi_wakeup(multi); });

  // Stays CURLE_ABORTED_BY_CALLBACK when the loop ends on a stop. Otherwise it takes the done
  // message for this easy handle.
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
  // Removed after every run, so the next hop can add the handle again.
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

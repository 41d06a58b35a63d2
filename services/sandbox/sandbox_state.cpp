/*
 * Keeps the sandbox's mutable state behind one mutex and mirrors its sessions into a JSON file.
 * The constructor seeds the scenario's fixed sessions before loading the file, so stored entries
 * can be matched against fixed ids. Sign-on runs log_in, then issue_ticket, then redeem_ticket,
 * which renews the guard and settles a confirmation that judge_post asked for. Session changes are
 * saved while the lock is held, through a temporary file renamed over the old one.
 */
#include "sandbox_state.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace lv::sandbox {

namespace {

// Strips only spaces and tabs, the padding found around Cookie items.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Wall-clock milliseconds for log entries; tickets and post times use the steady clock, so clock
// changes cannot expire or extend them.
std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// fixed is left out; load_sessions restores it by matching the scenario's seeded ids.
nlohmann::json session_json(const Session& s) {
  return {{"id", s.id},
          {"user", s.user},
          {"guard", s.guard},
          {"confirmed_guard", s.confirmed_guard},
          {"confirm_pending", s.confirm_pending},
          {"phone_verified", s.phone_verified}};
}

// A whole file or nothing: a temporary beside it, flushed, then renamed over
// it. Owner-only, since it holds live session ids.
bool write_whole_file(const std::filesystem::path& path, const std::string& bytes) {
  const auto temp = path.string() + ".tmp";
  // O_TRUNC clears any temporary left by an earlier failed write.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  // write may take fewer bytes than asked, so it loops, stopping on an error or a zero-byte write.
  while (done < bytes.size()) {
    const auto n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // fsync before rename, so the renamed file holds every byte; on any failure the old file stays
  // and the temporary is removed.
  const bool ok = done == bytes.size() && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Items are split at ';' and trimmed, items without '=' are skipped, and the first matching name
// wins. For "a=1; sessionid = x9 ;b" and name sessionid the result is "x9"; an empty header gives
// nullopt, while "sessionid=" gives an empty string.
std::optional<std::string> cookie_value(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const auto semi = header.find(';');
    const auto item = trim(header.substr(0, semi));
    const auto eq = item.find('=');
    if (eq != std::string_view::npos && trim(item.substr(0, eq)) == name) {
      return std::string(trim(item.substr(eq + 1)));
    }
    if (semi == std::string_view::npos) break;
    header.remove_prefix(semi + 1);
  }
  return std::nullopt;
}

// No lock is taken here because the object is not yet shared.
SandboxState::SandboxState(std::shared_ptr<const Scenario> scenario, std::filesystem::path sessions_file)
    : scenario_(std::move(scenario)), sessions_file_(std::move(sessions_file)), random_(std::random_device{}()) {
  seed_fixed_sessions();
  load_sessions();
}

void SandboxState::load_sessions() {
  if (sessions_file_.empty()) return;
  std::ifstream in(sessions_file_, std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  const auto stored = nlohmann::json::parse(text.str(), nullptr, false);
  if (!stored.is_array()) return;  // unreadable: start with the scenario's sessions only
  for (const auto& item : stored) {
    if (!item.is_object()) continue;
    Session s{.id = item.value("id", ""),
              .user = item.value("user", ""),
              .guard = item.value("guard", ""),
              .confirmed_guard = item.value("confirmed_guard", ""),
              .confirm_pending = item.value("confirm_pending", false),
              .phone_verified = item.value("phone_verified", false)};
    // Sessions of accounts the scenario no longer has are gone.
    if (s.id.empty() || !scenario_->account(s.user)) continue;
    // A stored entry under a fixed id keeps its guards and flags only when it names the same user;
    // otherwise the seeded session stands.
    const auto fixed = sessions_.find(s.id);
    if (fixed != sessions_.end()) {
      if (fixed->second.user != s.user) continue;
      s.fixed = true;
    }
    // Non-fixed entries join session_order_ in file order, so the cap evicts the oldest stored
    // ones first.
    add_session(std::move(s));
  }
}

void SandboxState::save_sessions() const {
  if (sessions_file_.empty()) return;
  auto out = nlohmann::json::array();
  // Fixed sessions come first, then the others in arrival order, so a reload rebuilds the same
  // eviction order.
  for (const auto& [id, s] : sessions_) {
    if (s.fixed) out.push_back(session_json(s));
  }
  for (const auto& id : session_order_) {
    if (const auto it = sessions_.find(id); it != sessions_.end()) out.push_back(session_json(it->second));
  }
  write_whole_file(sessions_file_, out.dump(1));
}

std::shared_ptr<const Scenario> SandboxState::scenario() const {
  std::lock_guard lock(mutex_);
  return scenario_;
}

void SandboxState::replace_scenario(std::shared_ptr<const Scenario> scenario) {
  std::lock_guard lock(mutex_);
  scenario_ = std::move(scenario);
  // Logs survive a replacement, but sessions, tickets and post times do not; the file is rewritten
  // with only the new scenario's fixed sessions.
  sessions_.clear();
  session_order_.clear();
  tickets_.clear();
  ticket_order_.clear();
  posts_.clear();
  seed_fixed_sessions();
  save_sessions();
}

void SandboxState::seed_fixed_sessions() {
  for (const auto& a : scenario_->accounts) {
    if (!a.session.empty()) add_session({.id = a.session, .user = a.user, .fixed = true});
  }
}

// Fixed sessions never enter session_order_, so only non-fixed ones count toward kSessionCap; the
// 513th non-fixed session evicts the oldest.
void SandboxState::add_session(Session s) {
  if (!s.fixed) {
    session_order_.push_back(s.id);
    while (session_order_.size() > kSessionCap) {
      sessions_.erase(session_order_.front());
      session_order_.pop_front();
    }
  }
  sessions_[s.id] = std::move(s);
}

// Two 64-bit draws, each written as 16 hex digits from the lowest nibble up, give 32 characters.
std::string SandboxState::random_hex() {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 2; ++i) {
    auto v = random_();
    for (int k = 0; k < 16; ++k, v >>= 4) out += digits[v & 15];
  }
  return out;
}

std::optional<Session> SandboxState::log_in(std::string_view user, std::string_view password) {
  std::lock_guard lock(mutex_);
  const auto* account = scenario_->account(user);
  // Passwords compare exactly; an unknown user and a wrong password both give nullopt.
  if (!account || account->password != password) return std::nullopt;
  Session s{.id = random_hex(), .user = account->user};
  add_session(s);
  save_sessions();
  return s;
}

std::optional<Session> SandboxState::session_of(std::string_view cookie_header) const {
  // sessionid is preferred and sid_tt is the fallback; cookie parsing happens before the lock is
  // taken.
  auto id = cookie_value(cookie_header, "sessionid");
  if (!id) id = cookie_value(cookie_header, "sid_tt");
  if (!id) return std::nullopt;
  std::lock_guard lock(mutex_);
  const auto it = sessions_.find(*id);
  if (it == sessions_.end()) return std::nullopt;
  return it->second;
}

std::string SandboxState::issue_ticket(const std::string& session_id) {
  std::lock_guard lock(mutex_);
  // A ticket is "ST-" plus 32 hex digits, and at most kTicketCap are kept, oldest dropped first;
  // whether the session still exists is checked only on redemption.
  auto ticket = "ST-" + random_hex();
  tickets_[ticket] = {session_id, Steady::now() + std::chrono::minutes(5)};
  ticket_order_.push_back(ticket);
  while (ticket_order_.size() > kTicketCap) {
    tickets_.erase(ticket_order_.front());
    ticket_order_.pop_front();
  }
  return ticket;
}

std::optional<Session> SandboxState::redeem_ticket(std::string_view ticket) {
  std::lock_guard lock(mutex_);
  const auto it = tickets_.find(ticket);
  if (it == tickets_.end()) return std::nullopt;
  const auto t = it->second;
  // The ticket is erased before the expiry check, so an expired ticket is consumed too and every
  // ticket works at most once.
  tickets_.erase(it);
  if (Steady::now() > t.expires) return std::nullopt;
  const auto s = sessions_.find(t.session_id);
  if (s == sessions_.end()) return std::nullopt;
  s->second.guard = random_hex();
  // Only a confirmation that judge_post marked as pending copies the new guard into
  // confirmed_guard.
  if (s->second.confirm_pending) {
    s->second.confirmed_guard = s->second.guard;
    s->second.confirm_pending = false;
  }
  save_sessions();
  return s->second;
}

std::optional<Session> SandboxState::verify_phone(const std::string& session_id) {
  std::lock_guard lock(mutex_);
  const auto s = sessions_.find(session_id);
  if (s == sessions_.end()) return std::nullopt;
  // The guard is renewed while confirmed_guard is left as it was.
  s->second.phone_verified = true;
  s->second.guard = random_hex();
  save_sessions();
  return s->second;
}

PostVerdict SandboxState::judge_post(const Session& session, std::string_view guard_cookie) {
  std::lock_guard lock(mutex_);
  const auto s = sessions_.find(session.id);
  // A session gone since the request was read counts as unconfirmed.
  if (s == sessions_.end()) return PostVerdict::confirm_needed;
  if (scenario_->confirm_required &&
      (s->second.confirmed_guard.empty() || guard_cookie != s->second.confirmed_guard)) {
    // The session is saved only on the change to pending, not on every refused post.
    if (!s->second.confirm_pending) {
      s->second.confirm_pending = true;
      save_sessions();
    }
    return PostVerdict::confirm_needed;
  }
  auto& times = posts_[s->second.user];
  const auto now = Steady::now();
  if (scenario_->max_posts_per_window > 0) {
    // Posts older than the window drop out, and refused posts are not counted. With max 2 and
    // window 60 s, posts at 0 s and 10 s pass, one at 30 s is too_frequent, and one at 61 s passes
    // because the 0 s entry has dropped.
    const auto window = std::chrono::seconds(scenario_->window_seconds);
    while (!times.empty() && now - times.front() >= window) times.pop_front();
    if (times.size() >= static_cast<std::size_t>(scenario_->max_posts_per_window)) {
      return PostVerdict::too_frequent;
    }
  }
  // Times are kept even with no limit, capped at kLogCap per user.
  times.push_back(now);
  while (times.size() > kLogCap) times.pop_front();
  return PostVerdict::accepted;
}

void SandboxState::record(std::string_view list, nlohmann::json entry) {
  // The timestamp is taken outside the lock, when the entry was made.
  entry["at_ms"] = now_ms();
  std::lock_guard lock(mutex_);
  auto& q = logs_[std::string(list)];
  q.push_back(std::move(entry));
  while (q.size() > kLogCap) q.pop_front();
}

nlohmann::json SandboxState::logs() const {
  std::lock_guard lock(mutex_);
  nlohmann::json out = nlohmann::json::object();
  // Only these three lists are returned, each present even when empty; entries recorded under any
  // other name are kept but never shown.
  for (const char* name : {"submissions", "uploads", "events"}) {
    auto& list = out[name] = nlohmann::json::array();
    if (const auto it = logs_.find(name); it != logs_.end()) {
      for (const auto& e : it->second) list.push_back(e);
    }
  }
  return out;
}

}  // namespace lv::sandbox

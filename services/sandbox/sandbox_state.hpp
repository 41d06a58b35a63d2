#pragma once
// Everything the sandbox remembers while it runs: the scenario, sign-on
// sessions and tickets, post times for the rate limit, and capped logs of what
// clients sent. One lock guards it all; every request holds it briefly.
// Sessions also live in a file, so that a login survives a restart as it
// would on the platform.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "scenario.hpp"

namespace lv::sandbox {

// The value of cookie `name` in a Cookie header ("a=1; b=2").
std::optional<std::string> cookie_value(std::string_view cookie_header, std::string_view name);

struct Session {
  std::string id{};               // the sessionid cookie
  std::string user{};             // scenario account
  std::string guard{};            // the sid_guard cookie issued last
  std::string confirmed_guard{};  // issued by a confirmation the platform had asked for
  bool confirm_pending = false;
  bool phone_verified = false;
  bool fixed = false;  // given by the scenario; never evicted
};

enum class PostVerdict { accepted, confirm_needed, too_frequent };

inline constexpr std::size_t kLogCap = 200;
inline constexpr std::size_t kSessionCap = 512;
inline constexpr std::size_t kTicketCap = 512;

class SandboxState {
 public:
  // With a sessions file, the sessions it holds for accounts of the scenario
  // are known again, and every change is written back to it.
  explicit SandboxState(std::shared_ptr<const Scenario> scenario, std::filesystem::path sessions_file = {});

  std::shared_ptr<const Scenario> scenario() const;
  // Also drops every session and post time of the old scenario.
  void replace_scenario(std::shared_ptr<const Scenario> scenario);

  // A new session for a correct user name and password.
  std::optional<Session> log_in(std::string_view user, std::string_view password);
  std::optional<Session> session_of(std::string_view cookie_header) const;
  std::string issue_ticket(const std::string& session_id);
  // A ticket works once, within five minutes. Redeeming gives the session a
  // new guard, which also confirms it when a post had asked for confirmation.
  std::optional<Session> redeem_ticket(std::string_view ticket);
  std::optional<Session> verify_phone(const std::string& session_id);
  // Decides a well-formed article post and counts it when accepted.
  PostVerdict judge_post(const Session& session, std::string_view guard_cookie);

  void record(std::string_view list, nlohmann::json entry);
  // {"submissions": [...], "uploads": [...], "events": [...]}, oldest first.
  nlohmann::json logs() const;

 private:
  std::string random_hex();
  void seed_fixed_sessions();
  void add_session(Session s);
  void load_sessions();
  void save_sessions() const;  // with the lock held

  using Steady = std::chrono::steady_clock;
  struct Ticket {
    std::string session_id;
    Steady::time_point expires;
  };

  mutable std::mutex mutex_;
  std::shared_ptr<const Scenario> scenario_;
  std::filesystem::path sessions_file_;
  std::map<std::string, Session, std::less<>> sessions_;
  std::deque<std::string> session_order_;
  std::map<std::string, Ticket, std::less<>> tickets_;
  std::deque<std::string> ticket_order_;
  std::map<std::string, std::deque<Steady::time_point>> posts_;
  std::map<std::string, std::deque<nlohmann::json>> logs_;
  std::mt19937_64 random_;
};

}  // namespace lv::sandbox

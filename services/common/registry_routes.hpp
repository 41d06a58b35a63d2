#pragma once
// The vendor service's requests: title check, title registration, feedback.
// What a request means is decided here, apart from any HTTP library, so that
// lumvarra-registry's event-driven front end and the sandbox's plain-HTTP port
// give the same answers byte for byte.
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "title_store.hpp"

namespace httplib {
class Server;
}

namespace lv::services {

// A title key is an MD5 digest written as 32 lowercase hexadecimal digits.
bool is_title_key(std::string_view key);

// Splits the raw query of a feedback request into remark and contact.
// The client appends both unencoded ("data=" remark "&qq=" contact), so a remark
// may itself hold "&" or "&qq="; the contact is what follows the last "&qq=".
// Absent when either key is missing.
std::optional<std::pair<std::string_view, std::string_view>> split_feedback_query(std::string_view query);

// Raw sizes above these are refused.
inline constexpr std::size_t kMaxFeedbackBytes = 6000;
inline constexpr std::size_t kMaxContactBytes = 256;
inline constexpr std::size_t kMaxTargetBytes = 8 * 1024;

// Every answer the service gives; each has one fixed status and body.
enum class Reply {
  exists,
  absent,
  ok,
  missing_title,
  bad_title,
  missing_feedback,
  empty_feedback,
  feedback_too_long,
  target_too_long,
  not_found,
  bad_request,
  method_not_allowed,
  body_too_large,
  headers_too_large,
  unavailable,
};
inline constexpr int kReplyCount = static_cast<int>(Reply::unavailable) + 1;

struct ReplyText {
  int status;
  std::string_view body;  // UTF-8 plain text
};
ReplyText reply_text(Reply r);
inline constexpr const char* kPlainText = "text/plain; charset=utf-8";

// What a request target asks for: an answer at once, or a store operation
// whose outcome gives the answer. The views point into the target.
struct RegistryPlan {
  enum class Kind { answer, check, register_title, feedback } kind = Kind::answer;
  Reply reply = Reply::not_found;
  std::string_view key;
  std::string_view data, qq;
};
RegistryPlan plan_registry_request(std::string_view raw_target);
Reply reply_for(const RegistryPlan& plan, StoreAnswer outcome);

// Starts the store operation of a plan (kind other than answer); done gets the
// reply once the store has answered, possibly on another thread.
void run_plan(TitleStore& store, const RegistryPlan& plan, std::string_view peer,
              std::function<void(Reply)> done);

// The same requests on an httplib server (waiting for the store).
void add_registry_routes(httplib::Server& server, TitleStore& store);

}  // namespace lv::services

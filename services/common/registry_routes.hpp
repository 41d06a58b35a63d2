#pragma once
// The vendor service's HTTP face: title check, title registration, feedback.
// Shared by lumvarra-registry and the sandbox's plain-HTTP port.
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace httplib {
class Server;
}

namespace lv::services {

class RegistryStore;

// A title key is an MD5 digest written as 32 lowercase hexadecimal digits.
bool is_title_key(std::string_view key);

// Splits the raw query of a feedback request into remark and contact.
// The client appends both unencoded ("data=" remark "&qq=" contact), so a remark
// may itself hold "&" or "&qq="; the contact is what follows the last "&qq=".
// Absent when either key is missing.
std::optional<std::pair<std::string_view, std::string_view>> split_feedback_query(std::string_view query);

// Raw sizes above these are refused (the URI limit of the server is larger).
inline constexpr std::size_t kMaxFeedbackBytes = 6000;
inline constexpr std::size_t kMaxContactBytes = 256;

void add_registry_routes(httplib::Server& server, RegistryStore& store);

}  // namespace lv::services

#pragma once
// A storage back end named by an address: redis://HOST:PORT[/DB].
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "title_store.hpp"

namespace lv::services {

struct RedisAddress {
  std::string host;
  int port = 6379;
  int db = 0;
};
std::optional<RedisAddress> parse_redis_address(std::string_view text);

// Titles known to exist that a front end on Redis keeps in memory by default.
inline constexpr std::size_t kDefaultRememberedTitles = std::size_t{1} << 18;

// Throws std::runtime_error for an address it cannot use. connections: how
// many connections to the store work at once; remembered: slots for titles
// known to exist (0: none).
std::unique_ptr<TitleStore> open_store(std::string_view address, unsigned connections = 2,
                                       std::size_t remembered = kDefaultRememberedTitles);

}  // namespace lv::services

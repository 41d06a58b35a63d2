#include "store_address.hpp"

#include <stdexcept>

#include "redis_store.hpp"
#include "server_setup.hpp"

namespace lv::services {

std::optional<RedisAddress> parse_redis_address(std::string_view text) {
  constexpr std::string_view scheme = "redis://";
  if (!text.starts_with(scheme)) return std::nullopt;
  text.remove_prefix(scheme.size());
  RedisAddress a;
  if (const auto slash = text.find('/'); slash != std::string_view::npos) {
    if (!parse_whole_number(text.substr(slash + 1), a.db, 0, 65535)) return std::nullopt;
    text = text.substr(0, slash);
  }
  auto host = text;
  // Text ending in "]" is a bare bracketed IPv6 host, whose colons must not be read as a port
  // separator.
  if (const auto colon = text.rfind(':'); colon != std::string_view::npos && !text.ends_with(']')) {
    if (!parse_whole_number(text.substr(colon + 1), a.port, 1, 65535)) return std::nullopt;
    host = text.substr(0, colon);
  }
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) return std::nullopt;
  a.host = host;
  return a;
}

std::unique_ptr<TitleStore> open_store(std::string_view address, unsigned connections, std::size_t remembered) {
  const auto redis = parse_redis_address(address);
  if (!redis) throw std::runtime_error("not a store address (redis://HOST:PORT[/DB]): " + std::string(address));
  return std::make_unique<RedisStore>(*redis, connections, remembered);
}

}  // namespace lv::services

#include "net/service_config.hpp"

#include <algorithm>
#include <string>

#include "core/gbk.hpp"
#include "core/ini_store.hpp"
#include "core/program_dir.hpp"
#include "core/text.hpp"

namespace lv {
namespace {

ServiceConfig g_config;

// A key that is missing or left empty keeps the default. The file is written in UTF-8; values become
// core texts like every other text (ca_file is a path).
void read_key(const Text& file, const char* key, Text& value) {
  Text v = ini_read(file, "services", key);
  if (!v.empty()) value = from_utf8(v);
}

// "0", "false", "no" and "off" turn verification off; anything else, or nothing, keeps it on, so a typo
// never weakens it.
bool read_switch(const Text& file, const char* key, bool fallback) {
  const Text v = to_lower_ascii(ini_read(file, "services", key));
  if (v.empty()) return fallback;
  return !(v == "0" || v == "false" || v == "no" || v == "off");
}

// A whole number in 1..kMaxCollectorParallel (nearer bound when outside); anything else keeps `fallback`.
int read_parallel(const Text& file, const char* key, int fallback) {
  const Text v = trim(ini_read(file, "services", key));
  if (v.empty() || v.find_first_not_of("0123456789") != Text::npos || v.size() > 6) return fallback;
  return std::clamp(std::stoi(v), 1, kMaxCollectorParallel);
}

}  // namespace

const ServiceConfig& service_config() { return g_config; }

ServiceConfig read_service_config(const Text& file) {
  ServiceConfig c;
  read_key(file, "creator_host", c.creator_host);
  read_key(file, "sso_host", c.sso_host);
  read_key(file, "search_host", c.search_host);
  read_key(file, "dayu_host", c.dayu_host);
  read_key(file, "image_host_body", c.image_host_body);
  read_key(file, "image_host_cover", c.image_host_cover);
  read_key(file, "cookie_domain", c.cookie_domain);
  read_key(file, "registry_base", c.registry_base);
  read_key(file, "update_url", c.update_url);
  read_key(file, "time_url", c.time_url);
  read_key(file, "ca_file", c.ca_file);
  c.tls_verify = read_switch(file, "tls_verify", c.tls_verify);
  c.collector_parallel = read_parallel(file, "collector_parallel", c.collector_parallel);
  c.keep_connections = read_switch(file, "keep_connections", c.keep_connections);
  // Callers append paths beginning with "/".
  while (!c.registry_base.empty() && c.registry_base.back() == '/') c.registry_base.pop_back();
  return c;
}

void load_service_config() { g_config = read_service_config(program_path("/lumvarra-services.ini")); }

void set_service_config(const ServiceConfig& config) { g_config = config; }

}  // namespace lv

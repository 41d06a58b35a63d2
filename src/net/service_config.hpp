#pragma once
#include "core/text_types.hpp"

// Where every remote service lives. Compiled-in defaults name the real services; the file
// program_dir() + "/lumvarra-services.ini", section "services", overrides any of them (the sandbox
// writes one that points every role at loopback).
namespace lv {

struct ServiceConfig {
  Text creator_host = "mp.toutiao.com";     // creator back end, HTTPS, host[:port]
  Text sso_host = "sso.toutiao.com";        // sign-on service, HTTPS
  Text search_host = "is.snssdk.com";       // search suggestions, HTTPS
  Text dayu_host = "ff.dayu.com";           // Dayu author content, HTTPS
  Text image_host_body = "p1.pstatp.com";   // picture host written into body HTML
  Text image_host_cover = "p3.pstatp.com";  // picture host written into the cover JSON
  Text cookie_domain = "toutiao.com";       // registrable domain shared by sign-on and creator hosts
  Text registry_base = "http://registry.lumvarra.com:888";  // title registry and feedback, no "/" at end
  Text update_url = "https://www.lumvarra.com/update.txt";  // the update document
  Text time_url = "http://www.baidu.com/";  // HEAD of it gives the network time
  bool tls_verify = true;                   // false turns certificate checks off (test set-ups only)
  Text ca_file;                             // extra trusted CA (PEM), added to the system store
  int collector_parallel = 4;               // articles of one author checked at once (1: one at a time)
  bool keep_connections = true;             // false: a worker opens a new connection for every request
};

// The most articles the collector checks at once, whatever the file says.
inline constexpr int kMaxCollectorParallel = 16;

// The configuration in force: the compiled-in defaults until load_service_config() or
// set_service_config() ran. Both are meant for start-up (and tests), before requests run on other
// threads.
const ServiceConfig& service_config();

// Reads program_dir() + "/lumvarra-services.ini"; keys missing from it keep their defaults.
void load_service_config();

// Reads the given file over the compiled-in defaults (same rules as load_service_config).
ServiceConfig read_service_config(const Text& file);

void set_service_config(const ServiceConfig& config);

}  // namespace lv

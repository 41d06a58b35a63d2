// lumvarra-registry: the vendor's title registry and feedback service.
//   lumvarra-registry [--listen ADDR:PORT] [--db FILE] [--workers N]
// Prints "LISTENING http=PORT" once it accepts connections.
#include <httplib.h>

#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <thread>

#include "lenient_server.hpp"
#include "registry_routes.hpp"
#include "registry_store.hpp"
#include "server_setup.hpp"

namespace {

constexpr const char* kUsage =
    "usage: lumvarra-registry [--listen ADDR:PORT] [--db FILE] [--workers N]\n"
    "  --listen   address and port to serve on (default 0.0.0.0:888; port 0 = any free port)\n"
    "  --db       SQLite database file (default lumvarra-registry.sqlite)\n"
    "  --workers  request worker threads (default 64)\n";

struct Options {
  lv::services::ListenAddress listen{"0.0.0.0", 888};
  std::string db = "lumvarra-registry.sqlite";
  std::size_t workers = 64;
};

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return false;
    const std::string_view value = argv[++i];
    if (arg == "--listen") {
      const auto a = lv::services::parse_listen_address(value);
      if (!a) return false;
      o.listen = *a;
    } else if (arg == "--db") {
      o.db = value;
    } else if (arg == "--workers") {
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), o.workers);
      if (ec != std::errc{} || end != value.data() + value.size() || o.workers == 0 || o.workers > 4096)
        return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    lv::services::block_stop_signals();
    lv::services::RegistryStore store(options.db);
    lv::services::PlainServer server;
    lv::services::tune_server(server, {.workers = options.workers, .max_payload = 16 * 1024});
    lv::services::add_registry_routes(server, store);
    const int port = lv::services::bind_server(server, options.listen);
    if (port < 0) {
      std::fprintf(stderr, "lumvarra-registry: cannot listen on %s:%d\n", options.listen.host.c_str(),
                   options.listen.port);
      return 1;
    }
    std::thread serving([&server] { server.listen_after_bind(); });
    if (!lv::services::wait_until_running(server)) {
      std::fputs("lumvarra-registry: the server did not start\n", stderr);
      std::_Exit(1);
    }
    std::printf("LISTENING http=%d\n", port);
    std::fflush(stdout);
    lv::services::stop_on_signal({&server});
    serving.join();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumvarra-registry: %s\n", e.what());
    return 1;
  }
  return 0;
}

// lumvarra-registry: the vendor's title registry and feedback service.
// Prints "LISTENING http=PORT" once it accepts connections.
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "registry_front.hpp"
#include "registry_store.hpp"
#include "server_setup.hpp"
#include "store_address.hpp"

namespace {

constexpr const char* kUsage =
    "usage: lumvarra-registry [--listen ADDR:PORT] [--db FILE | --store redis://HOST:PORT[/DB]] [options]\n"
    "  --listen       address and port to serve on (default 0.0.0.0:888; port 0 = any free port)\n"
    "  --db           SQLite database file (default lumvarra-registry.sqlite)\n"
    "  --store        keep titles and feedback in Redis instead; any number of registries may share it\n"
    "  --store-connections  connections to Redis, each with its requests in one pipeline (default 2)\n"
    "  --remembered-titles  titles known to exist kept in memory, answered without asking Redis\n"
    "                 (default 262144; 0 = ask every time)\n"
    "  --threads      event-loop threads (default: one per processor)\n"
    "  --connections  most connections open at once (default 16384)\n"
    "  --per-address  most connections from one client address (default 256; 0 = no limit, behind a proxy)\n"
    "  --idle-timeout seconds a silent connection is kept (default 30)\n";

struct Options {
  // Options not given keep these defaults; the front end's per-address limit starts at 256 here,
  // and its other fields keep their own defaults.
  lv::services::ListenAddress listen{"0.0.0.0", 888};
  std::string db = "lumvarra-registry.sqlite";
  std::string store;
  unsigned store_connections = 2;
  unsigned remembered_titles = lv::services::kDefaultRememberedTitles;
  lv::services::FrontEndOptions front{.per_address_limit = 256};
};

bool number(std::string_view text, unsigned& out, unsigned low, unsigned high) {
  return lv::services::parse_whole_number(text, out, low, high);
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Every option takes a value, so a final option with none, or any unknown word, rejects the
    // whole command line; a repeated option keeps its last value.
    if (i + 1 >= argc) return false;
    const std::string_view value = argv[++i];
    if (arg == "--listen") {
      const auto a = lv::services::parse_listen_address(value);
      if (!a) return false;
      o.listen = *a;
    } else if (arg == "--db") {
      o.db = value;
    } else if (arg == "--store") {
      o.store = value;
    } else if (arg == "--store-connections") {
      if (!number(value, o.store_connections, 1, 64)) return false;
    } else if (arg == "--remembered-titles") {
      // The largest value allowed is 1 << 26 = 67108864 slots.
      if (!number(value, o.remembered_titles, 0, 1u << 26)) return false;
    } else if (arg == "--threads") {
      if (!number(value, o.front.threads, 1, 256)) return false;
    } else if (arg == "--connections") {
      if (!number(value, o.front.connection_limit, 1, 1'000'000)) return false;
    } else if (arg == "--per-address") {
      if (!number(value, o.front.per_address_limit, 0, 1'000'000)) return false;
    } else if (arg == "--idle-timeout") {
      if (!number(value, o.front.idle_timeout_seconds, 1, 3600)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Every connection is a descriptor: take all the system allows.
void raise_descriptor_limit() {
  rlimit r{};
  // Only the soft limit is raised, up to the hard one, and a failing call leaves the limit as it
  // was.
  if (::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
    r.rlim_cur = r.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &r);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Whatever the registry writes holds client addresses and contacts.
  ::umask(077);
  raise_descriptor_limit();
  try {
    // Signals are blocked before the front end can start threads, so those threads inherit the
    // mask and only wait_for_stop_signal receives the stop signal.
    lv::services::block_stop_signals();
    // lock is declared before store, so the store is destroyed first and the database closes while
    // the lock is still held.
    std::unique_ptr<lv::services::FileLock> lock;
    std::unique_ptr<lv::services::TitleStore> store;
    // When --store is given, --db is ignored and no lock is taken.
    if (options.store.empty()) {
      // One process per database: its in-memory index must see every write.
      lock = std::make_unique<lv::services::FileLock>(options.db);
      store = std::make_unique<lv::services::RegistryStore>(options.db);
    } else {
      store = lv::services::open_store(options.store, options.store_connections, options.remembered_titles);
    }
    auto socket = lv::services::open_listening_socket(options.listen);
    // front is declared after store, so it is destroyed before the store it uses.
    lv::services::RegistryFrontEnd front(*store, socket, options.front);
    // The line is printed and flushed only once the front end is built, so a parent reading stdout
    // learns the real port even when port 0 was asked for.
    std::printf("LISTENING http=%d\n", socket.port);
    std::fflush(stdout);
    lv::services::wait_for_stop_signal();
    front.stop();
  } catch (const std::exception& e) {
    // Any exception during setup or serving, such as an unusable store address or a database that
    // cannot be opened, exits with status 1; bad arguments exit with 2.
    std::fprintf(stderr, "lumvarra-registry: %s\n", e.what());
    return 1;
  }
  return 0;
}

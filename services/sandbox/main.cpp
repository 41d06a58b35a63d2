// lumvarra-sandbox: every remote service of the program on loopback.
//   lumvarra-sandbox --dir DIR [--scenario FILE.json | --demo] [--https-port N] [--http-port N] [--latency-ms N]
// Prints "LISTENING https=PORT http=PORT" once both ports accept connections.
#include <httplib.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "lenient_server.hpp"
#include "registry_store.hpp"
#include "routes.hpp"
#include "server_setup.hpp"
#include "services_ini.hpp"
#include "tls_material.hpp"

namespace {

constexpr const char* kUsage =
    "usage: lumvarra-sandbox --dir DIR [--scenario FILE.json | --demo] [--https-port N] [--http-port N]\n"
    "                        [--latency-ms N]\n"
    "  --dir         working directory: CA, certificates, registry database, sign-on sessions,\n"
    "                lumvarra-services.ini\n"
    "  --scenario    scenario JSON (accounts, authors, articles, platform behaviour)\n"
    "  --demo        built-in demo scenario (default: one demo account, no authors)\n"
    "  --https-port  port of every platform role (default 9443; 0 = any free port)\n"
    "  --http-port   port of registry, feedback, time source, update document (default 9888; 0 = any)\n"
    "  --latency-ms  play a link with this round trip on both ports: a new connection waits one round\n"
    "                trip, a TLS handshake one more, every request one (default 0)\n";

struct Options {
  std::filesystem::path dir;
  std::filesystem::path scenario;
  bool demo = false;
  int https_port = 9443;
  int http_port = 9888;
  int latency_ms = 0;
};

// 0 is accepted and means any free port; bind_server then reports the port chosen.
bool parse_port(std::string_view text, int& port) { return lv::services::parse_whole_number(text, port, 0, 65535); }

bool parse_latency(std::string_view text, int& ms) { return lv::services::parse_whole_number(text, ms, 0, 60000); }

// --demo alone takes no value. Every other flag consumes the next argument, and a flag with no
// value, an unknown flag or a bad number fails. Repeated flags overwrite earlier ones.
bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--demo") {
      o.demo = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string_view value = argv[++i];
    if (arg == "--dir") {
      o.dir = value;
    } else if (arg == "--scenario") {
      o.scenario = value;
    } else if (arg == "--https-port") {
      if (!parse_port(value, o.https_port)) return false;
    } else if (arg == "--http-port") {
      if (!parse_port(value, o.http_port)) return false;
    } else if (arg == "--latency-ms") {
      if (!parse_latency(value, o.latency_ms)) return false;
    } else {
      return false;
    }
  }
  // --dir is required, and --demo together with --scenario is refused.
  return !o.dir.empty() && !(o.demo && !o.scenario.empty());
}

// --demo wins; with no scenario the minimal one is used; otherwise the whole file is read in
// binary. An unreadable file throws, which main turns into exit status 1.
std::shared_ptr<const lv::sandbox::Scenario> load_scenario(const Options& o) {
  if (o.demo) return lv::sandbox::demo_scenario();
  if (o.scenario.empty()) return lv::sandbox::minimal_scenario();
  std::ifstream in(o.scenario, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + o.scenario.string());
  std::ostringstream text;
  text << in.rdbuf();
  return lv::sandbox::parse_scenario(text.str());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    // Status 2 marks a usage error; 1 marks a failure after parsing.
    return 2;
  }
  try {
    lv::services::block_stop_signals();
    const auto tls = lv::sandbox::ensure_tls_material(options.dir);
    // Sign-on sessions are kept in the working directory, next to the registry database.
    lv::sandbox::SandboxState state(load_scenario(options), options.dir / "sandbox-sessions.json");
    lv::services::RegistryStore registry((options.dir / "sandbox-registry.sqlite").string(),
                                         {.max_titles = 10000, .max_feedback = 1000});
    // ctx holds references to state and registry, which live in this block until both serving
    // threads are joined.
    lv::sandbox::SandboxContext ctx{state, registry};

    lv::services::TlsServer secure(tls.server_cert.c_str(), tls.server_key.c_str());
    if (!secure.is_valid()) throw std::runtime_error("the TLS server could not load its certificate");
    lv::services::PlainServer plain;
    // A browser keeps several idle connections open, each holding a worker.
    lv::services::tune_server(secure, {.workers = 32, .max_payload = 4 * 1024 * 1024});
    lv::services::tune_server(plain, {.workers = 16, .max_payload = 1024 * 1024});
    secure.set_latency(std::chrono::milliseconds(options.latency_ms));
    plain.set_latency(std::chrono::milliseconds(options.latency_ms));
    // Routes are added before binding, and picture routes go on both servers.
    lv::sandbox::add_sign_on_routes(secure, ctx);
    lv::sandbox::add_content_routes(secure, ctx);
    lv::sandbox::add_creator_routes(secure, ctx);
    lv::sandbox::add_analytics_routes(secure, ctx);
    lv::sandbox::add_picture_routes(secure, ctx);
    lv::sandbox::add_picture_routes(plain, ctx);
    lv::sandbox::add_plain_routes(plain, ctx);

    // bind_server returns the bound port or a negative value. The real ports are stored in ctx
    // before serving starts, so handlers such as fetchable see them even when port 0 was asked
    // for.
    ctx.https_port = lv::services::bind_server(secure, {"127.0.0.1", options.https_port});
    ctx.http_port = lv::services::bind_server(plain, {"127.0.0.1", options.http_port});
    if (ctx.https_port < 0 || ctx.http_port < 0) {
      std::fprintf(stderr, "lumvarra-sandbox: cannot listen on 127.0.0.1 ports %d and %d\n", options.https_port,
                   options.http_port);
      return 1;
    }
    // Written after binding so the file holds the real ports and the CA certificate.
    const auto ini = lv::sandbox::write_services_ini(options.dir, ctx.https_port, ctx.http_port, tls.ca_cert);

    // Each server serves on its socket bound above, on its own thread.
    std::thread serving_secure([&secure] { secure.listen_after_bind(); });
    std::thread serving_plain([&plain] { plain.listen_after_bind(); });
    if (!lv::services::wait_until_running(secure) || !lv::services::wait_until_running(plain)) {
      std::fputs("lumvarra-sandbox: the servers did not start\n", stderr);
      // _Exit skips destructors. Both threads are still joinable here, and destroying a joinable
      // std::thread would call std::terminate.
      std::_Exit(1);
    }
    // Flushed at once so a parent reading stdout through a pipe sees the line without waiting.
    std::printf("LISTENING https=%d http=%d\n", ctx.https_port, ctx.http_port);
    std::fflush(stdout);
    std::fprintf(stderr, "lumvarra-sandbox: configuration written to %s\n", ini.c_str());
    lv::services::stop_on_signal({&secure, &plain});
    // The joins return once the servers stop listening.
    serving_secure.join();
    serving_plain.join();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumvarra-sandbox: %s\n", e.what());
    return 1;
  }
  return 0;
}

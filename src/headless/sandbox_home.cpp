/*
 * Sets up a sandbox program directory and brings the sandbox up on it. start_sandbox_mode makes
 * the absolute home the program directory, seeds the files that must exist, and launches the
 * sandbox in demo mode. Only then does it load the service configuration, which the sandbox
 * writes. Last it checks the demo login, which needs that configuration's host.
 */
#include "headless/sandbox_home.hpp"

#include <cstdlib>
#include <filesystem>

#include "accounts/user_store.hpp"
#include "core/files.hpp"
#include "core/gbk.hpp"
#include "core/ini_store.hpp"
#include "core/program_dir.hpp"
#include "core/text.hpp"
#include "json/json_document.hpp"
#include "net/encodings.hpp"
#include "net/service_config.hpp"
#include "net/web_request.hpp"

namespace lv {
namespace {

// The authors of the sandbox's demo; their ids are the sandbox's.
constexpr const char* kDemoCategory =
    "生活小百科----8f14e45fceea167a5a36dedd4bea2543\r\n"
    "旅行笔记本----c9f0f895fb98ab9159f51fd0297e236d\r\n"
    "数码小达人----45c48cce2e2d7fbdea1afc51c7c6ad26\r\n"
    "暂停更新的作者----d3d9446802a44259755d38e6d163e820";
constexpr const char* kDemoAccount = "鹿鸣小编";
constexpr const char* kDemoSession = "sessionid=sandbox-session";

void write_if_missing(const Text& path, const Text& bytes) {
  // An existing file is left as it is, edited or not.
  if (!read_file(path)) write_file_atomic(path, bytes);
}

void prepare_home() {
  std::error_code ec;
  // Errors are collected in ec and ignored.
  std::filesystem::create_directories(fs_path(program_path("/user")), ec);
  std::filesystem::create_directories(fs_path(program_path("/data")), ec);
  write_if_missing(program_path("/data/沙盒演示.txt"), G(kDemoCategory));
  // Without stored settings the daily limit would read 0 and stop publishing at once.
  const Text settings = program_path("/软件配置.ini");
  // The three posting values are written only when the settings file is absent altogether; an
  // existing file gets none of them.
  if (!read_file(settings)) {
    ini_write(settings, G("发文设置"), G("发文频率过高"), "30");
    ini_write(settings, G("发文设置"), G("每天发文上限"), "100");
    ini_write(settings, G("发文设置"), G("发文处理已有文章后"), "0");
  }
}

// The account request the login window asks: a screen name only for a live session.
bool logged_in(const Text& cookies) {
  Text sent = cookies;
  WebRequestOptions options;
  options.cookies = &sent;
  const ByteBuffer reply =
      web_request("https://" + service_config().creator_host + "/mp/agw/media/get_media_info", options);
  JsonDocument doc = create_json_document();
  doc.parse(utf8_to_ansi(text_of(reply)));
  // A failed exchange or a reply without a screen name both give false.
  return !doc.get_text("data.user['screen_name']").empty();
}

}  // namespace

std::string default_sandbox_home() {
  const char* home = std::getenv("HOME");
  // An unset or an empty HOME both fall back to /tmp.
  if (!home || !*home) return "/tmp/lumvarra-sandbox";
  return std::string(home) + "/.local/share/lumvarra-sandbox";
}

std::string sandbox_demo_account() { return kDemoAccount; }

void seed_demo_account() {
  const Text name = G(kDemoAccount);
  const Text cookies = ini_read(user_file_path(name), G("用户信息"), G("用户cook"));
  // An empty cookie is not sent at all; a stored cookie the sandbox still accepts is kept.
  if (!cookies.empty() && logged_in(cookies)) return;
  save_account(name, kDemoSession);
}

std::unique_ptr<SandboxProcess> start_sandbox_mode(const std::string& home, std::string* error) {
  std::error_code ec;
  const std::string dir = std::filesystem::absolute(home, ec).lexically_normal().string();
  std::filesystem::create_directories(dir, ec);
  // Set before the launch, so the program directory stays at home even when the sandbox then fails
  // to start.
  set_program_dir(from_utf8(dir));
  prepare_home();
  // Binary, working directory, no scenario file (so the built-in one is used), and demo on.
  auto sandbox = SandboxProcess::launch({sandbox_binary_beside_program(), dir, "", true}, error);
  if (!sandbox) return nullptr;
  load_service_config();
  seed_demo_account();
  return sandbox;
}

}  // namespace lv

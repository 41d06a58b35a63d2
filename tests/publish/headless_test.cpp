#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "core/gbk.hpp"
#include "accounts/user_store.hpp"
#include "core/ini_store.hpp"
#include "sandbox_fixture.hpp"

// `lumvarra-headless` as a user runs it: rows as tab-separated lines while it works, and a stop signal
// that saves the accounts and ends both workers.
namespace lv {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  size_t pos = 0;
  for (size_t tab; (tab = line.find('\t', pos)) != std::string::npos; pos = tab + 1) fields.push_back(line.substr(pos, tab - pos));
  fields.push_back(line.substr(pos));
  return fields;
}

// The program as a child process, its standard output read line by line.
class Headless {
 public:
  explicit Headless(std::vector<std::string> args) {
    args.insert(args.begin(), std::string(LUMVARRA_BIN_DIR) + "/lumvarra-headless");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
  }
  ~Headless() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }

  // Reads lines until `done` holds for the lines so far (true) or the time is up (false).
  bool read_until(const std::function<bool(const std::vector<std::string>&)>& done, std::chrono::seconds limit = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done(lines)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      const ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) return done(lines);
      pending_.append(buf, static_cast<size_t>(n));
      for (size_t nl; (nl = pending_.find('\n')) != std::string::npos; pending_.erase(0, nl + 1))
        lines.push_back(pending_.substr(0, nl));
    }
    return true;
  }

  // Sends the signal and waits for the exit code, reading the last lines.
  int stop(int signal) {
    kill(pid_, signal);
    read_until([](const auto&) { return false; }, 10s);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::vector<std::string> lines;

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
};

size_t count_kind(const std::vector<std::string>& lines, const std::string& kind, const std::string& last_field = "") {
  size_t n = 0;
  for (const auto& l : lines) {
    const auto f = fields_of(l);
    n += f[0] == kind && (last_field.empty() || f.back() == last_field);
  }
  return n;
}

class HeadlessTest : public testing::SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    if (!std::filesystem::exists(std::string(LUMVARRA_BIN_DIR) + "/lumvarra-sandbox"))
      GTEST_SKIP() << "this build has no lumvarra-sandbox";
  }
};

TEST_F(HeadlessTest, SandboxModeCollectsAndRepublishesTheDemoAndSavesAccountsOnSigterm) {
  const std::string home = (dir_ / "home").string();
  Headless run({"--headless", "--sandbox", "--home", home});
  // The demo: five new articles, two rejected ones, four authors (one without articles).
  ASSERT_TRUE(run.read_until([](const auto& lines) { return count_kind(lines, "published") == 5; }))
      << ::testing::PrintToString(run.lines);
  EXPECT_EQ(run.stop(SIGTERM), 0);

  EXPECT_EQ(count_kind(run.lines, "waiting"), 5u);
  EXPECT_EQ(count_kind(run.lines, "log", "不符合参考时间"), 2u);
  EXPECT_EQ(count_kind(run.lines, "author", "正常"), 3u);
  EXPECT_EQ(count_kind(run.lines, "author", "失效"), 1u);
  EXPECT_EQ(count_kind(run.lines, "state", "SUCCESS"), 5u);
  EXPECT_EQ(count_kind(run.lines, "published", "SUCCESS"), 5u);
  EXPECT_EQ(count_kind(run.lines, "worker", "running"), 2u);
  EXPECT_EQ(count_kind(run.lines, "worker", "stopped"), 2u);
  for (const auto& line : run.lines) {
    const auto f = fields_of(line);
    if (f[0] == "waiting") EXPECT_EQ(f.size(), 7u) << line;    // kind and the six cells
    if (f[0] == "published") EXPECT_EQ(f.size(), 5u) << line;  // kind, ID, title, time, result
    if (f[0] == "log") EXPECT_EQ(f.size(), 5u) << line;
  }
  // Nothing after the workers stopped but status texts; both workers end idle, as the status bar shows.
  size_t last_row = 0;
  std::map<std::string, std::string> status;  // the last text of each field
  bool told_count = false;
  for (size_t i = 0; i < run.lines.size(); ++i) {
    const auto f = fields_of(run.lines[i]);
    if (f[0] != "status") last_row = i;
    else if (f.size() == 3) status[f[1]] = f[2];
    told_count |= f[0] == "status" && f.size() == 3 && f[2].rfind("发文：今日已发 5/", 0) == 0;
  }
  EXPECT_EQ(fields_of(run.lines[last_row])[0], "worker");
  EXPECT_EQ(status["collector"], "采集：空闲");
  EXPECT_EQ(status["publisher"], "发文：空闲");
  EXPECT_TRUE(told_count);
  // Closing saved the demo account, cookie included.
  const Text user_file = from_utf8(home + "/user/鹿鸣小编.ini");
  EXPECT_EQ(ini_read(user_file, G("用户信息"), G("用户cook")), testing::kSandboxCookie);
  // The logins are the owner's only.
  EXPECT_EQ(std::filesystem::status(home + "/user").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

// The cookie of a demo login made in the window survives the sandbox's restart, and a demo cookie the
// sandbox no longer knows is replaced by its standing session, so every start has a working demo account.
TEST_F(HeadlessTest, SandboxModeKeepsADemoLoginAcrossRestartsAndRevivesADeadOne) {
  const std::filesystem::path home = dir_ / "home";
  const Text user_file = from_utf8((home / "user" / "鹿鸣小编.ini").string());
  const auto cookie_in_file = [&] { return to_utf8(ini_read(user_file, G("用户信息"), G("用户cook"))); };
  {
    // A login through the sign-on page, as the login window makes it, saved as the window saves it.
    std::string error;
    auto demo = SandboxProcess::launch({std::string(LUMVARRA_BIN_DIR) + "/lumvarra-sandbox", home.string(), "", true},
                                       &error);
    ASSERT_TRUE(demo) << error;
    set_service_config(read_service_config(demo->services_ini()));
    Text cookies, returned;
    WebRequestOptions post;
    post.method = 1;
    post.body = "user=demo&password=lumvarra&service=";
    post.cookies = &cookies;
    post.returned_cookies = &returned;
    post.no_redirect = true;
    web_request("https://" + service_config().sso_host + "/auth_index/login", post);
    ASSERT_NE(to_utf8(cookies).find("sessionid="), std::string::npos) << to_utf8(cookies);
    std::filesystem::create_directories(home / "user");
    set_program_dir(home.string());
    save_account(G("鹿鸣小编"), cookies);
  }
  const std::string login = cookie_in_file();
  const std::string session = login.substr(login.find("sessionid="), login.find(';', login.find("sessionid=")) -
                                                                          login.find("sessionid="));
  ASSERT_NE(session, "sessionid=sandbox-session");

  {
    Headless run({"--headless", "--sandbox", "--home", home.string()});
    ASSERT_TRUE(run.read_until([](const auto& lines) { return count_kind(lines, "published") == 5; }))
        << ::testing::PrintToString(run.lines);
    EXPECT_EQ(run.stop(SIGTERM), 0);
    EXPECT_EQ(count_kind(run.lines, "published", "SUCCESS"), 5u);
    EXPECT_NE(cookie_in_file().find(session), std::string::npos) << cookie_in_file();  // the login was kept
  }

  ini_write(user_file, G("用户信息"), G("用户cook"), "sessionid=long-gone");
  Headless again({"--headless", "--sandbox", "--home", home.string()});
  ASSERT_TRUE(again.read_until([](const auto& lines) { return count_kind(lines, "worker", "running") == 2; }))
      << ::testing::PrintToString(again.lines);
  EXPECT_EQ(again.stop(SIGTERM), 0);
  EXPECT_NE(cookie_in_file().find("sessionid=sandbox-session"), std::string::npos) << cookie_in_file();
}

// The link latency a test or benchmark asks of the sandbox: every request of the program on a new
// connection pays a round trip for the connection, one for a TLS handshake and one for itself.
TEST_F(HeadlessTest, SandboxProcessPlaysTheLinkLatencyItIsGiven) {
  constexpr int kRoundTrip = 120;
  std::string error;
  auto slow = SandboxProcess::launch(
      {std::string(LUMVARRA_BIN_DIR) + "/lumvarra-sandbox", (dir_ / "slow").string(), "", true, kRoundTrip}, &error);
  ASSERT_TRUE(slow) << error;
  set_service_config(read_service_config(slow->services_ini()));
  const auto timed_ms = [](const std::string& url) {
    const auto t0 = std::chrono::steady_clock::now();
    int status = 0;
    WebRequestOptions options;
    options.status_code = &status;
    web_request(url, options);
    EXPECT_EQ(status, 200) << url;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  };
  const auto https = timed_ms("https://" + service_config().creator_host + "/mp/agw/media/get_media_info");
  EXPECT_GE(https, 3 * kRoundTrip);
  EXPECT_LT(https, 3 * kRoundTrip + 1500);
  const auto registry = timed_ms(service_config().registry_base + "/get_verification?title=0123456789abcdef0123456789abcdef");
  EXPECT_GE(registry, 2 * kRoundTrip);
  EXPECT_LT(registry, 2 * kRoundTrip + 1500);
}

TEST_F(HeadlessTest, CategoryAccountAndWindowComeFromTheCommandLine) {
  start_sandbox(std::string(R"({"accounts": [)") + testing::kSandboxAccountJson + R"(],
    "authors": [{"id": "author-a", "name": "A", "articles": [
      {"title": "新", "age_minutes": 10, "paragraphs": ["x"], "images": ["a.png"]},
      {"title": "一小时前", "age_minutes": 60, "paragraphs": ["x"], "images": ["a.png"]}]}]})");
  if (IsSkipped()) return;
  // A program directory of the user's own: services, one category, one account, the settings.
  const std::filesystem::path home = dir_ / "home";
  std::filesystem::create_directories(home / "user");
  std::filesystem::create_directories(home / "data");
  std::filesystem::copy_file(sandbox_->services_ini(), home / "lumvarra-services.ini");
  std::ofstream(home / "data" / "其他.txt", std::ios::binary) << G("B----author-b");
  std::ofstream(home / "data" / "mine.txt", std::ios::binary) << G("A----author-a");
  const Text home_text = home.string();
  ini_write(home_text + "/user/demo-user.ini", G("用户信息"), G("用户名称"), "demo-user");
  ini_write(home_text + "/user/demo-user.ini", G("用户信息"), G("用户cook"), testing::kSandboxCookie);
  // Settings cut short by a kill during a first start: the missing daily limit must not read 0.
  ini_write(home_text + G("/软件配置.ini"), G("发文设置"), G("发文频率过高"), "30");

  Headless run({"--headless", "--home", home.string(), "--category", "mine", "--account", "demo-user", "--window", "30"});
  ASSERT_TRUE(run.read_until([](const auto& lines) { return count_kind(lines, "published") == 1; }))
      << ::testing::PrintToString(run.lines);
  EXPECT_EQ(run.stop(SIGINT), 0);
  EXPECT_EQ(count_kind(run.lines, "log", "不符合参考时间"), 1u);  // an hour is outside a 30-minute window
  EXPECT_EQ(count_kind(run.lines, "published", "SUCCESS"), 1u);
  ASSERT_EQ(sandbox_log()["submissions"].size(), 1u);
  EXPECT_EQ(sandbox_log()["submissions"][0]["user"], "demo");

  Headless wrong({"--headless", "--home", home.string(), "--category", "none"});
  EXPECT_EQ(wrong.stop(0), 2);
}

}  // namespace
}  // namespace lv

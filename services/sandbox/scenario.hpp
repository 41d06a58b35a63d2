#pragma once
// What the sandbox plays: accounts, Dayu authors and their articles, and the
// platform's moods (confirmation demanded, phone check failing, rate limit).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lv::sandbox {

struct ScenarioAccount {
  std::string user;
  std::string password;
  std::string screen_name;
  std::string session;  // a sessionid valid from the start, empty for none
};

struct ScenarioArticle {
  std::string title;
  int age_minutes = 0;                   // created that long before each request
  std::vector<std::string> paragraphs;   // used when body is empty
  std::string body;                      // raw body HTML, overrides paragraphs
  std::vector<std::string> images;       // names under /images/ or absolute addresses
  bool suggested = false;                // echoed by the search suggestions
};

struct ScenarioAuthor {
  std::string id;
  std::string name;
  std::vector<ScenarioArticle> articles;
};

struct Scenario {
  std::vector<ScenarioAccount> accounts;
  std::vector<ScenarioAuthor> authors;
  bool confirm_required = false;
  bool phone_check_fails = false;
  int max_posts_per_window = 0;  // 0 = no limit
  int window_seconds = 60;
  std::vector<std::string> broken_images;  // names the platform cannot fetch
  std::string update_version = "1.0";
  std::string update_url;  // empty: the sandbox's own download page

  const ScenarioAccount* account(std::string_view user) const;
  const ScenarioAuthor* author(std::string_view id) const;
};

// Parses scenario JSON; throws std::runtime_error naming the first problem.
std::shared_ptr<const Scenario> parse_scenario(std::string_view json_text);

// Built in: a few authors with invented articles for a first look around.
std::shared_ptr<const Scenario> demo_scenario();
// Built in: the demo account only, no authors.
std::shared_ptr<const Scenario> minimal_scenario();

}  // namespace lv::sandbox

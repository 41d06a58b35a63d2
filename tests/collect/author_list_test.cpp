// The watched authors: category files, the category drop-down, a category change, adding by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "../ui_state/recording_message_boxes.hpp"
#include "../ui_state/test_home.hpp"
#include "collect/article_store.hpp"
#include "collect/author_list.hpp"
#include "core/gbk.hpp"
#include "core/ini_store.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

// The list of watched authors, holding number, id, name and a fourth column that loading leaves
// empty.
constexpr const char* kAuthors = ctl::超级列表框_大鱼号;
constexpr const char* kCombo = ctl::组合框_大鱼_导航栏;
// Texts the tests expect to find in the recorded message boxes.
const char* const kBadAddress = "作者参数有误，请核对再重新添加！";
const char* const kDuplicate = "该作者已存在，不能重复添加！";

// Each test gets a fresh model, message boxes that record what would be shown, and home, the
// directory whose data folder holds the category files.
class AuthorListTest : public ::testing::Test {
 protected:
  // Writes data/<name> with GBK content given in UTF-8.
  void write_category(const std::string& file_name, const std::string& utf8) {
    std::filesystem::create_directories(home / "data");
    // Binary mode keeps "\r\n" exactly as written, and G turns the UTF-8 text into GBK.
    std::ofstream(home / ("data/" + file_name), std::ios::binary) << G(utf8);
  }
  std::vector<std::string> column(int c) {
    std::vector<std::string> out;
    ReportList& list = model.list(kAuthors);
    for (int r = 0; r < list.row_count(); ++r) out.push_back(to_utf8(list.cell(r, c)));
    return out;
  }
  // Reads the whole value of 作者主页 in the 大鱼号 section of the program's 大鱼号.ini, which is where
  // hand-added ids go.
  Text stored_ids() { return ini_read_whole(program_path("/大鱼号.ini"), G("大鱼号"), G("作者主页")); }
  void add(const std::string& address) {
    // Types the address into the edit box and runs add_author, as the add button would.
    model.set_text(ctl::编辑框_大鱼号, G(address));
    add_author(model, boxes);
  }

  testing::TestHome home;
  WindowModel model;
  testing::RecordingMessageBoxes boxes;
};

TEST_F(AuthorListTest, CategoriesAreTxtFilesCutBeforeTheFirstTxt) {
  // Only .txt files count, and each name is cut before its first ".txt": "a.txt.txt" shows as "a",
  // while notes.md and the directory 目录.txt do not show at all.
  write_category("科技.txt", "");
  write_category("a.txt.txt", "");
  write_category("notes.md", "");
  std::filesystem::create_directories(home / "data/目录.txt");
  fill_author_categories(model);
  auto items = model.combo_items(kCombo);
  std::vector<std::string> names;
  for (const auto& i : items) names.push_back(to_utf8(i));
  // The names are sorted because the test does not rely on the directory's listing order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "科技"}));
}

TEST_F(AuthorListTest, FirstCategoryLoadsOneRowPerLineWithAnId) {
  // Each line of the form "name----id" gives a row of number, id, name and an empty fourth cell; a
  // third field is ignored, and an empty line or one without "----" gives no row.
  write_category("美食.txt",
                 "青禾小厨----a1b2\r\n"
                 "晚风食记----c3d4----ignored\r\n"
                 "\r\n"               // empty line between lines: no id, no row
                 "没有分隔的行\r\n"   // no second field: no row
                 "湖畔----e5f6\r\n");
  // The stale row must be replaced, not kept.
  model.list(kAuthors).append_numbered({"stale"});
  fill_author_categories(model);
  load_first_category(model);
  EXPECT_EQ(model.combo_index(kCombo), 0);
  EXPECT_EQ(column(0), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(column(1), (std::vector<std::string>{"a1b2", "c3d4", "e5f6"}));
  EXPECT_EQ(column(2), (std::vector<std::string>{"青禾小厨", "晚风食记", "湖畔"}));
  EXPECT_EQ(column(3), (std::vector<std::string>{"", "", ""}));
}

TEST_F(AuthorListTest, NothingToLoadGivesEmptyLists) {
  model.list(kAuthors).append_numbered({"stale"});
  fill_author_categories(model);  // no data directory at all
  load_first_category(model);
  EXPECT_TRUE(model.combo_items(kCombo).empty());
  EXPECT_EQ(model.list(kAuthors).row_count(), 0);

  // A name carrying ".txt" twice shows as its first part, whose file does not exist.
  write_category("double.txt.txt", "某人----x1\r\n");
  fill_author_categories(model);
  load_first_category(model);
  EXPECT_EQ(to_utf8(model.combo_text(kCombo)), "double");
  EXPECT_EQ(model.list(kAuthors).row_count(), 0);
}

TEST_F(AuthorListTest, CategoryChangeReplacesAuthorsAndDropsWaitingArticles) {
  write_category("甲.txt", "一号----id1\r\n");
  // The last line has no line break and still loads.
  write_category("乙.txt", "二号----id2\r\n三号----id3");
  fill_author_categories(model);
  load_first_category(model);
  append_article(model, {G("标题"), "t", G("内容"), "http://127.0.0.1/p.jpg*----*", ""});
  append_collection_log(model, G("旧标题"), "1600000000", reason_duplicate());

  const auto items = model.combo_items(kCombo);
  // The drop-down order is not assumed, so the test picks whichever item is 乙.
  const int other = to_utf8(items[0]) == "甲" ? 1 : 0;
  model.combo_select(kCombo, other);
  on_category_changed(model);
  EXPECT_EQ(column(1), (std::vector<std::string>{"id2", "id3"}));
  EXPECT_EQ(model.list(kWaitingList).row_count(), 0);
  // A category change empties the waiting list but keeps the collection log.
  EXPECT_EQ(model.list(kCollectionLog).row_count(), 1);
}

TEST(AuthorIdFromAddress, TakesTheTextBetweenTheMarkers) {
  const struct {
    const char* address;
    const char* id;
  } cases[] = {
      {"https://mp.dayu.com/home?mid=abc123&client=pc", "abc123"},
      {"?mid=&client", ""},
      {"https://mp.dayu.com/home?mid=abc123", ""},       // no "&client"
      {"https://mp.dayu.com/home?MID=abc123&client", ""},  // case-sensitive
      {"x&client=1?mid=q9&client=2", "q9"},                // "&client" after "?mid="
  };
  // The id is the text between "?mid=" and the first "&client" after it; without "&client" it is
  // empty, and both markers are case-sensitive.
  for (const auto& c : cases) EXPECT_EQ(author_id_from_address(c.address), c.id) << c.address;
}

TEST_F(AuthorListTest, AddAuthorMessagesAndFile) {
  write_category("甲.txt", "一号----FromFile\r\n");
  fill_author_categories(model);
  load_first_category(model);

  add("https://mp.dayu.com/home?mid=abc123");  // no "&client"
  add("?mid=FromFile&client=pc");              // already loaded from the category file
  add("?mid=bad\r\nid&client=pc");             // a line break would split the INI line
  // A missing "&client" and an id containing a line break are both refused as bad addresses, while
  // an id already in the list is refused as a duplicate; nothing is written to the INI.
  EXPECT_EQ(boxes.shown, (std::vector<std::string>{kBadAddress, kDuplicate, kBadAddress}));
  EXPECT_EQ(model.list(kAuthors).row_count(), 1);
  EXPECT_EQ(stored_ids(), "");

  // Duplicate checks compare ids case-sensitively.
  add("?mid=fromfile&client=pc");  // differs only in case: a new author
  add("?mid=B2&client=pc");
  add("?mid=B2&client=pc");  // now a duplicate of a hand-added one
  EXPECT_EQ(boxes.shown.size(), 4u);
  EXPECT_EQ(boxes.shown.back(), kDuplicate);
  EXPECT_EQ(column(0), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(column(1), (std::vector<std::string>{"FromFile", "fromfile", "B2"}));
  EXPECT_EQ(column(2), (std::vector<std::string>{"一号", "", ""}));
  // Hand-added ids are stored in the order they were added, each preceded by the separator ！~@！,
  // and they get no name in the list.
  EXPECT_EQ(stored_ids(), G("！~@！fromfile！~@！B2"));
  EXPECT_EQ(to_utf8(model.text(ctl::编辑框_大鱼号)), "?mid=B2&client=pc");  // left as typed
}

TEST_F(AuthorListTest, AppendingPastTheReadLimitKeepsEveryStoredId) {
  Text stored;
  while (stored.size() <= kIniValueLimit + 500) stored += G("！~@！") + "id" + std::to_string(stored.size());
  ini_write(program_path("/大鱼号.ini"), G("大鱼号"), G("作者主页"), stored);
  add("?mid=newest&client=pc");
  // The new id is appended to the whole stored value, so nothing beyond the read limit is lost.
  EXPECT_EQ(stored_ids(), stored + G("！~@！") + "newest");
}

TEST_F(AuthorListTest, HandAddedAuthorsAreNotReloadedAtStart) {
  write_category("甲.txt", "一号----id1\r\n");
  add("?mid=hand&client=pc");
  WindowModel restarted;
  fill_author_categories(restarted);
  load_first_category(restarted);
  // A restart loads only the category file's author; the hand-added id stays in the INI but gets
  // no row.
  EXPECT_EQ(restarted.list(kAuthors).row_count(), 1);
  EXPECT_EQ(restarted.list(kAuthors).find(kAuthorHome, "hand"), -1);
  EXPECT_EQ(stored_ids(), G("！~@！hand"));
}

}  // namespace
}  // namespace lv

// Accounts at start-up and their deletion: rows, drop-down lists and user files.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../ui_state/recording_message_boxes.hpp"
#include "../ui_state/test_home.hpp"
#include "accounts/account_list.hpp"
#include "accounts/user_store.hpp"
#include "core/files.hpp"
#include "core/gbk.hpp"
#include "core/ini_store.hpp"
#include "core/program_dir.hpp"
#include "ui_state/window_model.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

constexpr const char* kAccounts = ctl::超级列表框_用户;
// The three drop-downs that load_accounts fills. The login test shows that only the first of them
// gets an entry when an account is added later.
const char* const kCombos[] = {ctl::组合框_用户, ctl::组合框_数据分析_用户, ctl::组合框_收益分析_用户};

class AccountListTest : public ::testing::Test {
 protected:
  // TestHome presumably makes a fresh program directory per test. The "user" directory inside it
  // must exist before user files are written.
  void SetUp() override { std::filesystem::create_directory(home_ / "user"); }

  // A user file under a file name of its own choosing, as a copied or hand-made file would be.
  void write_user_file(const std::string& file_utf8, const Text& name, const Text& cookies) {
    // Builds the path by hand rather than through user_file_path. This lets a test plant a file
    // whose name does not match the stored account name.
    const Text file = program_path("/user/") + G(file_utf8);
    ini_write(file, G("用户信息"), G("用户名称"), name);
    ini_write(file, G("用户信息"), G("用户cook"), cookies);
  }
  // Checks the file name in UTF-8 on disk, as the user files are laid out in the home directory.
  bool user_file_exists(const std::string& file_utf8) const { return std::filesystem::exists(home_ / ("user/" + file_utf8)); }

  testing::TestHome home_;
  WindowModel model_;
  testing::RecordingMessageBoxes boxes_;
};

// The user directory holds every login: a start leaves it the owner's only, however it found it.
TEST_F(AccountListTest, LoadLeavesTheUserDirectoryToItsOwnerOnly) {
  // Each case rebuilds the directory from scratch, so one case's permissions cannot leak into the
  // next.
  const auto user_dir = home_ / "user";
  struct Case {
    const char* what;
    // Modes are written in octal; for example 0755 gives group and others read and execute.
    int mode;  // -1: no directory
  };
  for (const Case& c : {Case{"missing", -1}, Case{"group and others may read", 0755}, Case{"open to all", 0777},
                        Case{"group may write", 0770}, Case{"already narrow", 0700}}) {
    // Removing first makes the "missing" case real and resets the mode for the others.
    std::filesystem::remove_all(user_dir);
    if (c.mode >= 0) {
      std::filesystem::create_directory(user_dir);
      std::filesystem::permissions(user_dir, static_cast<std::filesystem::perms>(c.mode));
    }
    // Uses a model local to the loop, so rows from the previous iteration's load do not pile up.
    WindowModel model;
    load_accounts(model);
    ASSERT_TRUE(std::filesystem::is_directory(user_dir)) << c.what;
    // Masks off any special bits and demands exactly rwx for the owner alone, whatever mode the
    // case started from.
    EXPECT_EQ(std::filesystem::status(user_dir).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all)
        << c.what;
  }
}

// A user file's write killed before its rename leaves a temporary holding a cookie: the next start
// removes it.
TEST_F(AccountListTest, LoadRemovesWhatAnInterruptedWriteLeftInTheUserDirectory) {
  // The child exits at once and is reaped. Its pid then names a writer that has already finished,
  // which is what a killed write leaves behind.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  // The leftover is named after the target file plus ".tmp", the dead writer's pid and a counter.
  const auto leftover = home_ / ("user/a.ini.tmp" + std::to_string(gone) + "-0");
  std::ofstream(leftover) << "[用户信息]\r\n用户cook=sid=1\r\n";
  load_accounts(model_);
  EXPECT_FALSE(std::filesystem::exists(leftover));
  // The leftover holds a cookie but is not loaded as an account.
  EXPECT_EQ(model_.list(kAccounts).row_count(), 0);
}

TEST_F(AccountListTest, LoadShowsTheStoredNamesInDirectoryOrder) {
  // Writes two accounts plus two entries that must be skipped: a file without the .ini extension,
  // and a directory whose name ends in .ini.
  write_user_file("a.ini", "x", "sid=1");
  write_user_file("b.ini", G("第二个号"), "sid=2; uid=7");
  write_user_file("notes.txt", "ignored", "");
  std::filesystem::create_directory(home_ / "user/sub.ini");  // not a file

  load_accounts(model_);

  // The rows follow the directory's own order, whatever it is.
  std::vector<Text> expected_names;
  // Builds the expected order from the same directory listing the loader uses, instead of assuming
  // alphabetical order.
  for (const Text& file : list_files(program_path("/user/"), ".ini"))
    expected_names.push_back(file == "a.ini" ? Text("x") : G("第二个号"));
  // Confirms list_files itself skips both notes.txt and the sub.ini directory.
  ASSERT_EQ(expected_names.size(), 2u);
  const ReportList& rows = model_.list(kAccounts);
  ASSERT_EQ(rows.row_count(), 2);
  for (int r = 0; r < 2; ++r) {
    // Column 0 is a 1-based running number. Column 3, the status, starts empty at load.
    EXPECT_EQ(rows.cell(r, 0), std::to_string(r + 1));
    EXPECT_EQ(rows.cell(r, 1), expected_names[r]);
    EXPECT_EQ(rows.cell(r, 2), expected_names[r] == "x" ? "sid=1" : "sid=2; uid=7");
    EXPECT_EQ(rows.cell(r, 3), "");
  }
  for (const char* combo : kCombos) {
    EXPECT_EQ(model_.combo_items(combo), expected_names) << combo;
    // Each of the three drop-downs gets every name and selects the first.
    EXPECT_EQ(model_.combo_index(combo), 0) << combo;
  }
}

TEST_F(AccountListTest, LoadKeepsAFileWithoutKeysAndToleratesAMissingDirectory) {
  // The file has no 用户信息 keys at all, yet it still yields a row, with empty name and cookie.
  ASSERT_TRUE(write_file_atomic(program_path("/user/empty.ini"), "[other]\r\nk=v\r\n"));
  load_accounts(model_);
  ASSERT_EQ(model_.list(kAccounts).row_count(), 1);
  EXPECT_EQ(model_.list(kAccounts).row(0), (std::vector<Text>{"1", "", "", ""}));

  // Once the user directory is gone, a fresh model loads no rows, and its drop-downs stay
  // unselected at -1.
  std::filesystem::remove_all(home_ / "user");
  WindowModel fresh;
  load_accounts(fresh);
  EXPECT_EQ(fresh.list(kAccounts).row_count(), 0);
  EXPECT_EQ(fresh.combo_index(ctl::组合框_用户), -1);
}

TEST_F(AccountListTest, ANameThatCannotBeAFileNameStillLoadsUnderItsRealName) {
  add_logged_in_account(model_, G("团队/甲"), "sid=9");
  // The slash is escaped in the file name, but the row shows the name stored inside the file.
  EXPECT_TRUE(user_file_exists(to_utf8(G("团队%2F甲")) + ".ini"));
  WindowModel restarted;
  load_accounts(restarted);
  ASSERT_EQ(restarted.list(kAccounts).row_count(), 1);
  EXPECT_EQ(restarted.list(kAccounts).cell(0, 1), G("团队/甲"));
  EXPECT_EQ(restarted.list(kAccounts).cell(0, 2), "sid=9");
}

TEST_F(AccountListTest, DeleteAsksAndOnNoChangesNothing) {
  add_logged_in_account(model_, "x", "sid=1");
  model_.list(kAccounts).set_selection(0);
  // The recorded message box answers "no" to the one question it is asked.
  boxes_.answers = {false};
  delete_account(model_, boxes_);
  // The exact confirmation text, with its CRLF.
  EXPECT_EQ(boxes_.shown, (std::vector<std::string>{"是否确认删除！\r\n注：删除后不可恢复，永久失去！"}));
  EXPECT_EQ(model_.list(kAccounts).row_count(), 1);
  EXPECT_TRUE(user_file_exists("x.ini"));
}

TEST_F(AccountListTest, DeleteOnYesRemovesTheRowAndFileForGood) {
  add_logged_in_account(model_, "x", "sid=1");
  add_logged_in_account(model_, "y", "sid=2");
  add_logged_in_account(model_, "z", "sid=3");
  // A second file whose stored name is "y". Deleting y must remove it too, so deletion goes by
  // stored name, not only by the computed file name.
  write_user_file("copied.ini", "y", "sid=old");  // the same account under another file name
  model_.list(kAccounts).set_selection(1);
  boxes_.answers = {true};
  delete_account(model_, boxes_);

  const ReportList& rows = model_.list(kAccounts);
  ASSERT_EQ(rows.row_count(), 2);
  EXPECT_EQ(rows.cell(0, 1), "x");
  EXPECT_EQ(rows.cell(1, 1), "z");
  EXPECT_EQ(rows.cell(1, 0), "3");  // IDs are not renumbered
  EXPECT_FALSE(user_file_exists("y.ini"));
  EXPECT_FALSE(user_file_exists("copied.ini"));
  EXPECT_TRUE(user_file_exists("x.ini"));
  // The name stays in the drop-down until the next start.
  EXPECT_EQ(model_.combo_items(ctl::组合框_用户), (std::vector<Text>{"x", "y", "z"}));

  WindowModel restarted;
  load_accounts(restarted);
  // Column 1 holds the name; -1 means y was not reloaded from either file.
  EXPECT_EQ(restarted.list(kAccounts).find(1, "y"), -1);
  EXPECT_EQ(restarted.list(kAccounts).row_count(), 2);
}

TEST_F(AccountListTest, DeleteWithoutASelectedRowAsksNothing) {
  add_logged_in_account(model_, "x", "sid=1");
  // A "yes" is ready, so any prompt would have led to a deletion. The empty record shows the
  // prompt never came.
  boxes_.answers = {true};
  delete_account(model_, boxes_);
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(model_.list(kAccounts).row_count(), 1);
  EXPECT_TRUE(user_file_exists("x.ini"));
}

}  // namespace
}  // namespace lv

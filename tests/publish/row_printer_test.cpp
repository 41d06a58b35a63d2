// Headless output: one line per row, whatever the cells hold.
#include "headless/row_printer.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/gbk.hpp"
#include "ui_state/control_names.hpp"
#include "ui_state/window_model.hpp"

namespace lv {
namespace {

using namespace std::string_literals;

TEST(RowPrinter, CellsEscapeEveryCharacterThatCouldBreakTheLine) {
  const struct {
    std::string cell;  // a core text (GBK)
    std::string printed;
  } cases[] = {
      {"plain", "plain"},
      {G("标题"), "标题"},
      {"a\tb", "a\\tb"},
      {"a\nb\r\nc", "a\\nb\\r\\nc"},
      {"a\0b"s, "a\\0b"},
      {"back\\slash", "back\\\\slash"},
      {"\x01\x1b[31m\x1f\x7f", "\\x01\\x1b[31m\\x1f\\x7f"},
      {"\v\f", "\\x0b\\x0c"},
      // U+0085, U+2028 and U+2029 in GB18030.
      {"x\x81\x30\x81\x35y", "x\\u0085y"},
      {"\x81\x36\xA6\x35|\x81\x36\xA6\x36", "\\u2028|\\u2029"},
      {"\\n", "\\\\n"},  // a backslash and an n stay apart from an escaped line feed
  };
  for (const auto& c : cases) EXPECT_EQ(printable_cell(c.cell), c.printed) << c.printed;
}

TEST(RowPrinter, ARowWithControlCharactersStaysOneLine) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  WindowModel model;
  {
    RowPrinter printer(model, out);
    model.list(ctl::超级列表框_采集日志).append_numbered({"t\0i\ntle"s, "12", "r\r\x1e"});
    model.list(ctl::超级列表框_采集日志).append_numbered({"next", "13", "ok"});
    printer.flush();
  }
  std::rewind(out);
  std::string text;
  for (int ch; (ch = std::fgetc(out)) != EOF;) text += static_cast<char>(ch);
  std::fclose(out);
  EXPECT_EQ(text, "log\t1\tt\\0i\\ntle\t12\tr\\r\\x1e\nlog\t2\tnext\t13\tok\n");
}

// A stop sets the buttons again even when they already show it: the worker's line is printed once.
TEST(RowPrinter, AWorkersStateIsPrintedWhenItChanges) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  WindowModel model;
  {
    RowPrinter printer(model, out);
    for (const bool running : {true, true, false, false, false})
      model.set_enabled(ctl::按钮_终止_监控, running);
    printer.flush();
  }
  std::rewind(out);
  std::string text;
  for (int ch; (ch = std::fgetc(out)) != EOF;) text += static_cast<char>(ch);
  std::fclose(out);
  EXPECT_EQ(text, "worker\tcollector\trunning\nworker\tcollector\tstopped\n");
}

}  // namespace
}  // namespace lv

// The main window against its design: pages in order, every control's name, kind, caption and columns,
// the initial states, the menus; no caption clipped with our fonts; lists that grow with the window.
#include <QCheckBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <set>

#include "shell/report_list_view.hpp"
#include "shell/ui_dump.hpp"
#include "shell_fixture.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

// One control of the design. Non-lists leave columns empty, so the check also demands that they
// dump no columns.
struct Expected {
  const char* name;
  const char* kind;
  int page;
  const char* parent;  // "" for the page
  const char* text;    // nullptr: not checked (lists)
  std::vector<std::pair<const char*, int>> columns = {};
};

// Written out from the window's design, independently of the table the shell builds from.
const std::vector<Expected>& expected_controls() {
  // The entries are grouped by page number, and parent names a group box on that page. Each entry
  // is checked against the dump by name.
  static const std::vector<Expected> e = {
      {ctl::超级列表框_用户, "report list", 0, "", nullptr, {{"ID", 50}, {"账号名称", 100}, {"Cookies", 200}, {"状态", 100}}},
      {"标签1", "label", 1, "", "作者主页"},
      {ctl::编辑框_大鱼号, "edit box", 1, "", ""},
      {ctl::按钮_大鱼号, "button", 1, "", "添加"},
      {ctl::组合框_大鱼_导航栏, "drop-down list", 1, "", nullptr},
      {ctl::超级列表框_大鱼号, "report list", 1, "", nullptr, {{"ID", 60}, {"作者主页", 250}, {"作者名称", 100}, {"状态", 100}}},
      {ctl::按钮_启动_监控, "button", 2, "", "启动[监控]"},
      {ctl::按钮_终止_监控, "button", 2, "", "终止[监控]"},
      {"标签2", "label", 2, "", "文章参考时间"},
      {ctl::编辑框_参考时间, "edit box", 2, "", "1440"},
      {"标签3", "label", 2, "", "分钟之内的文章"},
      {ctl::选择框_发布被选中, "check box", 2, "", "只发布被选中"},
      {ctl::超级列表框_等待发送, "report list", 2, "", nullptr,
       {{"ID", 50}, {"标题", 100}, {"时间", 120}, {"内容", 100}, {"图片", 100}, {"状态", 70}}},
      {ctl::超级列表框_采集日志, "report list", 3, "", nullptr, {{"ID", 50}, {"文章标题", 150}, {"上传时间", 150}, {"事件原因", 150}}},
      {ctl::按钮_启动_发文, "button", 4, "", "启动[发文]"},
      {ctl::按钮_终止_发文, "button", 4, "", "终止[发文]"},
      {"标签4", "label", 4, "", "高度"},
      {ctl::编辑框_高度, "edit box", 4, "", "80"},
      {"标签5", "label", 4, "", "宽度"},
      {ctl::编辑框_宽度, "edit box", 4, "", "80"},
      {"标签6", "label", 4, "", "\r\n发送\r\n次数"},
      {ctl::编辑框_发送次数, "edit box", 4, "", "1"},
      {ctl::组合框_用户, "drop-down list", 4, "", nullptr},
      {ctl::编辑框_Cook, "edit box", 4, "", ""},
      {ctl::超级列表框_发文日志, "report list", 4, "", nullptr, {{"ID", 50}, {"文章标题", 150}, {"上传时间", 150}, {"事件原因", 150}}},
      {"分组框1", "group box", 5, "", "发文频率过高"},
      {"标签7", "label", 5, "分组框1", "等候"},
      {ctl::编辑框_发文_过高_延迟, "edit box", 5, "分组框1", "30"},
      {"标签8", "label", 5, "分组框1", "分钟"},
      {"分组框2", "group box", 5, "", "每天发文上限"},
      {"标签10", "label", 5, "分组框2", "发文"},
      {ctl::编辑框_发文_上限, "edit box", 5, "分组框2", "100"},
      {"标签9", "label", 5, "分组框2", "篇"},
      {ctl::标签_当前已发, "label", 5, "分组框2", "当前已发： 0 篇"},
      {"分组框3", "group box", 5, "", "发文处理已有文章后"},
      {"标签13", "label", 5, "分组框3", "等候"},
      {ctl::编辑框_发文_处理_延迟, "edit box", 5, "分组框3", ""},
      {"标签12", "label", 5, "分组框3", "分钟"},
      {ctl::时钟_更新当前小时, "timer", 5, "", nullptr},
      {ctl::组合框_数据分析_用户, "drop-down list", 6, "", nullptr},
      {"标签11", "label", 6, "", "时间："},
      {ctl::组合框_数据分析_时间, "drop-down list", 6, "", nullptr},
      {ctl::超级列表框_数据_分析, "report list", 6, "", nullptr,
       {{"ID", 50}, {"时间", 90}, {"推荐量", 90}, {"阅读量", 80}, {"粉丝阅读量", 80}, {"评论量", 80}, {"转发量", 80}, {"收藏量", 80}}},
      {ctl::组合框_收益分析_用户, "drop-down list", 7, "", nullptr},
      {"分组框4", "group box", 7, "", "昨日收益/元"},
      {ctl::标签_昨日收益, "label", 7, "分组框4", "—"},
      {ctl::标签_近30日, "label", 7, "分组框4", "—"},
      {"分组框5", "group box", 7, "", "本月收益/元"},
      {ctl::标签_本月收益, "label", 7, "分组框5", "—"},
      {ctl::标签_累计收益, "label", 7, "分组框5", "—"},
      {"分组框6", "group box", 7, "", "可提现金额/元"},
      {ctl::标签_可提现金额, "label", 7, "分组框6", "—"},
      {ctl::标签_查看明细, "label", 7, "分组框6", "查看明细 >"},
      {ctl::超级列表框_收益_分析, "report list", 7, "", nullptr,
       {{"ID", 30}, {"日期", 60}, {"总计", 50}, {"图文创作收益", 90}, {"视频创作收益", 90}, {"赞赏金额", 60},
        {"微头条创作收益", 100}, {"问答创作收益", 90}, {"其他收益", 60}}},
      {"分组框7", "group box", 7, "", ""},
      {"标签14", "label", 7, "分组框7", "时间区间"},
      {ctl::标签_时间区间, "label", 7, "分组框7", "—"},
      {"标签15", "label", 7, "分组框7", "↓↓↓  明 细  ↓↓↓"},
      {ctl::标签_图文创作收益, "label", 7, "分组框7", "—"},
      {ctl::标签_视频创作收益, "label", 7, "分组框7", "—"},
      {ctl::标签_扣税额, "label", 7, "分组框7", "—"},
      {ctl::标签_税前收益, "label", 7, "分组框7", "—"},
      {ctl::标签_税后收益, "label", 7, "分组框7", "—"},
      {"分组框8", "group box", 10, "", "意见反馈：您好！欢迎您给我们提出使用中遇到的问题或意见！"},
      {ctl::编辑框_反馈意见, "edit box", 10, "分组框8", "反馈意见"},
      {ctl::编辑框_QQ, "edit box", 10, "分组框8", "QQ"},
      {ctl::按钮_提反馈意见, "button", 10, "分组框8", "提交"},
  };
  // There are 71 entries, and the dump must hold exactly this many controls.
  return e;
}

// These are the only controls expected disabled at start; all others must be enabled.
const std::set<std::string> kDisabledAtStart = {ctl::按钮_终止_监控, ctl::按钮_终止_发文, ctl::编辑框_Cook};
// Only the details panel starts hidden; all other non-timer controls must be visible.
const std::set<std::string> kHiddenAtStart = {"分组框7"};

// Checks a --dump-ui document against the design.
void expect_design(const QJsonObject& dump) {
  // Page titles are compared one by one in order, after the count matches, so a missing or
  // reordered page fails.
  const QJsonArray pages = dump["tab_control"].toObject()["pages"].toArray();
  const QStringList expected_pages = {"工作台",   "大鱼监控", "采集文章", "采集日志", "发文设置", "发文设置（2）",
                                      "数据分析", "收益分析", "内容管理", "评论管理", "意见反馈"};
  ASSERT_EQ(pages.size(), expected_pages.size());
  for (int i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i].toString(), expected_pages[i]);
  EXPECT_EQ(dump["tab_control"].toObject()["name"].toString(), "选择夹1");
  EXPECT_EQ(dump["window"].toObject()["title"].toString(), "Lumvarra");

  const QJsonArray controls = dump["controls"].toArray();
  std::map<std::string, QJsonObject> by_name;
  for (const auto& c : controls) by_name[c.toObject()["name"].toString().toStdString()] = c.toObject();
  // Matching counts, together with each name being found, mean the dump has no extra or
  // duplicate-named controls.
  EXPECT_EQ(by_name.size(), expected_controls().size());
  for (const auto& e : expected_controls()) {
    SCOPED_TRACE(e.name);
    ASSERT_TRUE(by_name.count(e.name));
    const QJsonObject& c = by_name[e.name];
    EXPECT_EQ(c["kind"].toString(), e.kind);
    EXPECT_EQ(c["page"].toInt(), e.page);
    // A null parent in the dump stands for a control placed directly on its page, matching "".
    EXPECT_EQ(c["parent"].isNull() ? std::string() : c["parent"].toString().toStdString(), e.parent);
    // Controls with a nullptr text (lists, combos and the timer) are not checked for a caption.
    if (e.text) {
      EXPECT_EQ(c["text"].toString().toStdString(), e.text);
    }
    const QJsonArray columns = c["columns"].toArray();
    // The column count is asserted first, so the per-column loop cannot index past the expected
    // list.
    ASSERT_EQ(columns.size(), static_cast<int>(e.columns.size()));
    for (int i = 0; i < columns.size(); ++i) {
      EXPECT_EQ(columns[i].toObject()["caption"].toString().toStdString(), e.columns[i].first);
      EXPECT_EQ(columns[i].toObject()["width"].toInt(), e.columns[i].second);
    }
    // A timer has no enabled or visible state of a widget, so only its interval and running state
    // are checked.
    if (std::string(e.kind) == "timer") {
      EXPECT_EQ(c["interval_ms"].toInt(), 1800000);
      EXPECT_TRUE(c["enabled"].toBool());
      continue;
    }
    EXPECT_EQ(c["enabled"].toBool(), !kDisabledAtStart.count(e.name));
    EXPECT_EQ(c["visible"].toBool(), !kHiddenAtStart.count(e.name));
  }
  // Using operator[] on by_name inserts an empty object for a missing name, which yields an empty
  // list.
  const auto items = [&](const char* name) {
    QStringList out;
    for (const auto& i : by_name[name]["items"].toArray()) out << i.toString();
    return out;
  };
  EXPECT_EQ(items(ctl::组合框_数据分析_时间), QStringList({"七天", "十四天", "一个月"}));
  // The user combo starts with no items; it is filled later.
  EXPECT_EQ(items(ctl::组合框_用户), QStringList());
  // Only the waiting list shows check boxes, which the behaviour test ticks.
  EXPECT_TRUE(by_name[ctl::超级列表框_等待发送]["check_boxes"].toBool());
  EXPECT_FALSE(by_name[ctl::超级列表框_用户]["check_boxes"].toBool());

  const QJsonArray menus = dump["menus"].toArray();
  ASSERT_EQ(menus.size(), 2);
  const auto menu_items = [](const QJsonObject& m) {
    QStringList out;
    // A null entry is a separator and is written as "-".
    for (const auto& i : m["items"].toArray()) out << (i.isNull() ? QStringLiteral("-") : i.toString());
    return out;
  };
  EXPECT_EQ(menus[0].toObject()["name"].toString(), "account_menu");
  EXPECT_EQ(menus[0].toObject()["caption"].toString(), "工作台");
  // The order alternates items and separators, so "删除用户" sits between two separators.
  EXPECT_EQ(menu_items(menus[0].toObject()), QStringList({"添加用户", "-", "删除用户", "-", "手机验证"}));
  EXPECT_EQ(menus[1].toObject()["name"].toString(), "article_menu");
  EXPECT_EQ(menus[1].toObject()["caption"].toString(), "采集文章");
  EXPECT_EQ(menu_items(menus[1].toObject()), QStringList({"查看文章", "-", "全部清空"}));
}

using MainWindowDesign = testing::ShellTest;

// The in-process dump of the window as the shell builds it.
TEST_F(MainWindowDesign, DumpMatchesTheDesign) { expect_design(dump_main_window(app_->window())); }

// The command support runs: prints the tree and exits without a display.
TEST_F(MainWindowDesign, DumpUiCommandPrintsTheTree) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The platform and display variables are removed so the dump must work with no display at all.
  env.remove("QT_QPA_PLATFORM");
  env.remove("DISPLAY");
  p.setProcessEnvironment(env);
  // --home points at the test's home so that the child process reads and writes only there.
  p.start(LUMVARRA_BIN_DIR "/lumvarra", {"--home", QString::fromStdString(home_.dir().string()), "--dump-ui"});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &error);
  // Standard output must be one JSON document; anything else printed there breaks parsing.
  ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  expect_design(doc.object());
}

// With our fonts every caption gets the room it needs and stays inside its parent, and every page's tab
// is shown in full.
TEST_F(MainWindowDesign, NoCaptionIsClipped) {
  MainWindow& w = app_->window();
  w.show();
  // The panel is made visible so that its labels are measured too.
  app_->model().set_visible("分组框7", true);  // the details panel too
  for (int page = 0; page < w.tabs()->count(); ++page) {
    // Every page is shown once so that each has been laid out before sizes are read.
    w.tabs()->setCurrentIndex(page);
    sync();
  }
  int checked = 0;
  for (const auto& e : expected_controls()) {
    // Controls that are not widgets, such as the timer, give null here and are skipped.
    auto* widget = qobject_cast<QWidget*>(w.control(e.name));
    if (!widget) continue;
    SCOPED_TRACE(e.name);
    // Only labels, buttons, check boxes and group boxes carry captions, so only they are held to
    // their minimum size hint.
    const bool captioned = qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget) ||
                           qobject_cast<QGroupBox*>(widget);
    if (captioned) {
      EXPECT_GE(widget->width(), widget->minimumSizeHint().width());
      EXPECT_GE(widget->height(), widget->minimumSizeHint().height());
      ++checked;
    }
    const QRect inside = widget->parentWidget()->rect();
    // Every widget found, captioned or not, must lie wholly within its parent's rectangle.
    EXPECT_TRUE(inside.contains(widget->geometry())) << "outside its parent";
  }
  // More than 40 captioned controls are measured, so a lookup that silently misses controls fails
  // the test.
  EXPECT_GT(checked, 40);
  QTabBar* bar = w.tabs()->tabBar();
  // Each tab's right edge must fit within the bar, so no tab is cut off.
  for (int i = 0; i < bar->count(); ++i) EXPECT_LE(bar->tabRect(i).right(), bar->width()) << i;
}

TEST_F(MainWindowDesign, ListsGrowWithTheWindow) {
  MainWindow& w = app_->window();
  w.show();
  w.tabs()->setCurrentIndex(2);
  sync();
  auto* list = app_->window().report_list(ctl::超级列表框_等待发送);
  auto* label = widget<QLabel>("标签2");
  QWidget* page = list->parentWidget();
  const QSize list_before = list->size(), label_before = label->size(), page_before = page->size();
  // The window grows by 300×200; frames and margins may take some of it, hence the 250 and 150
  // floors for the page.
  w.resize(w.size() + QSize(300, 200));
  sync();
  const QSize grown = page->size() - page_before;
  EXPECT_GE(grown.width(), 250);
  EXPECT_GE(grown.height(), 150);
  // The list grows exactly as much as the page, and the label keeps its size.
  EXPECT_EQ(list->size(), list_before + grown);  // its right and bottom margins are kept
  EXPECT_EQ(label->size(), label_before);
  // The minimum width of 695 keeps the fixed controls from overlapping.
  EXPECT_GE(w.minimumSizeHint().width(), 695);
}

}  // namespace
}  // namespace lv

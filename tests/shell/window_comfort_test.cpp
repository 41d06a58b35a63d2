// What makes the window pleasant to work with: the status bar, the focus after start and stop, the
// double-click on an article, lists that fit their content, figures before they arrive, and the window
// coming back as it was left.
#include <sys/stat.h>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <thread>

#include "collect/article_store.hpp"
#include "core/gbk.hpp"
#include "shell/report_list_view.hpp"
#include "shell/tray_icon.hpp"
#include "shell/ui_dump.hpp"
#include "shell_fixture.hpp"
#include "ui_state/control_names.hpp"

namespace lv {
namespace {

class WindowComfort : public testing::ShellTest {
 protected:
  QString status(const char* field) {
    QLabel* label = app_->window().status_field(field);
    EXPECT_NE(label, nullptr) << field;
    return label ? label->text() : QString();
  }
  void show_page(int page) {
    MainWindow& w = app_->window();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.tabs()->setCurrentIndex(page);
    sync();
  }
};

// The status bar shows the three texts the workers keep in the window model, set from any thread.
TEST_F(WindowComfort, StatusBarFollowsTheModel) {
  EXPECT_EQ(status(ctl::状态栏_采集), "采集：空闲");
  EXPECT_EQ(status(ctl::状态栏_发文), "发文：空闲");
  EXPECT_EQ(status(ctl::状态栏_错误), "");
  EXPECT_TRUE(app_->window().statusBar()->isVisibleTo(&app_->window()));

  std::thread worker([&] {
    app_->model().set_text(ctl::状态栏_采集, G("采集：第3轮，作者 5/20，已添加 12 篇，已拒绝 4 篇"));
    app_->model().set_text(ctl::状态栏_发文, G("发文：因“过高”暂停，14:35 继续"));
    app_->model().set_text(ctl::状态栏_错误, G("账号“<b>某某</b>”登录已失效，请重新登录"));
  });
  worker.join();
  sync();
  EXPECT_EQ(status(ctl::状态栏_采集), "采集：第3轮，作者 5/20，已添加 12 篇，已拒绝 4 篇");
  EXPECT_EQ(status(ctl::状态栏_发文), "发文：因“过高”暂停，14:35 继续");
  EXPECT_EQ(status(ctl::状态栏_错误), "账号“<b>某某</b>”登录已失效，请重新登录");
  EXPECT_EQ(app_->window().status_field(ctl::状态栏_错误)->textFormat(), Qt::PlainText);

  const QJsonObject bar = dump_main_window(app_->window())["status_bar"].toObject();
  EXPECT_EQ(bar["collector"].toString(), "采集：第3轮，作者 5/20，已添加 12 篇，已拒绝 4 篇");
  EXPECT_EQ(bar["publisher"].toString(), "发文：因“过高”暂停，14:35 继续");
  EXPECT_EQ(bar["error"].toString(), "账号“<b>某某</b>”登录已失效，请重新登录");

  // A worker that ends says it is idle again; no error is no text.
  app_->model().set_text(ctl::状态栏_采集, G("采集：空闲"));
  app_->model().set_text(ctl::状态栏_错误, "");
  sync();
  EXPECT_EQ(status(ctl::状态栏_采集), "采集：空闲");
  EXPECT_EQ(status(ctl::状态栏_错误), "");
}

// A start or stop button that disables itself hands the focus to its partner, never to an edit box.
TEST_F(WindowComfort, FocusGoesToThePartnerButton) {
  WindowModel& m = app_->model();
  const auto toggles = [&m](const char* off, const char* on) {
    return [&m, off, on] {
      m.set_enabled(on, true);
      m.set_enabled(off, false);
    };
  };
  app_->routes().start_collector = toggles(ctl::按钮_启动_监控, ctl::按钮_终止_监控);
  app_->routes().stop_collector = toggles(ctl::按钮_终止_监控, ctl::按钮_启动_监控);
  app_->routes().start_publisher = toggles(ctl::按钮_启动_发文, ctl::按钮_终止_发文);
  app_->routes().stop_publisher = toggles(ctl::按钮_终止_发文, ctl::按钮_启动_发文);
  const struct {
    int page;
    const char *start, *stop;
  } pairs[] = {{2, ctl::按钮_启动_监控, ctl::按钮_终止_监控}, {4, ctl::按钮_启动_发文, ctl::按钮_终止_发文}};
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.start);
    show_page(p.page);
    for (const char* pressed : {p.start, p.stop}) {
      auto* button = widget<QPushButton>(pressed);
      QTest::mouseClick(button, Qt::LeftButton);
      sync();
      const char* partner = pressed == p.start ? p.stop : p.start;
      EXPECT_EQ(QApplication::focusWidget(), widget<QPushButton>(partner)) << pressed;
      EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
    }
  }
  // Disabled by a worker with no partner to go to (the daily limit ends both): still no edit box.
  show_page(2);
  m.set_enabled(ctl::按钮_终止_监控, true);
  m.set_enabled(ctl::按钮_启动_监控, false);
  sync();
  widget<QPushButton>(ctl::按钮_终止_监控)->setFocus();
  ASSERT_TRUE(widget<QPushButton>(ctl::按钮_终止_监控)->hasFocus());
  m.set_enabled(ctl::按钮_终止_监控, false);
  sync();
  EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
}

// A double-click on a waiting article opens it, as "查看文章" does, for the row double-clicked.
TEST_F(WindowComfort, DoubleClickOnAWaitingArticleOpensIt) {
  int opened = 0, selected_then = -1;
  app_->routes().view_article = [&] {
    ++opened;
    selected_then = app_->model().list(ctl::超级列表框_等待发送).selection();
  };
  for (const char* title : {"甲", "乙"}) append_article(app_->model(), {G(title), "t", "c", "p*----*", ""});
  show_page(2);
  auto* view = app_->window().report_list(ctl::超级列表框_等待发送);
  const QPoint second = view->visualRect(view->model()->index(1, 1)).center();
  // As the system delivers it: a click, then the double-click.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second);
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(selected_then, 1);
  const QPoint empty(5, view->viewport()->height() - 5);  // below the rows
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, empty);
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, empty);
  EXPECT_EQ(opened, 1);
}

// Rows arriving in an empty list widen the columns too narrow for them (never narrowing one); the last
// column takes the spare width; the tooltip holds the whole cell.
TEST_F(WindowComfort, ColumnsFitTheirContent) {
  show_page(7);
  auto* view = app_->window().report_list(ctl::超级列表框_收益_分析);
  QHeaderView* header = view->header();
  const int id_before = header->sectionSize(0), date_before = header->sectionSize(1);
  app_->model().list(ctl::超级列表框_收益_分析).append_numbered({"2026-12-01", "12.34", "1", "2", "3", "4", "5", "6"});
  for (int i = 0; i < 3; ++i) sync();
  const QFontMetrics fm(view->font());
  EXPECT_GE(header->sectionSize(1), fm.horizontalAdvance("2026-12-01"));
  EXPECT_GT(header->sectionSize(1), date_before);
  EXPECT_GE(header->sectionSize(0), id_before);  // "1" fits: never narrowed
  int total = 0;
  for (int c = 0; c < header->count(); ++c) total += header->sectionSize(c);
  EXPECT_GE(total, view->viewport()->width());  // no grey band after the last column
  EXPECT_EQ(view->model()->index(0, 1).data(Qt::ToolTipRole).toString(), "2026-12-01");
}

// The window carries the program's own icon, drawn from its SVG.
TEST_F(WindowComfort, TheWindowHasTheProgramsIcon) {
  const QIcon icon = app_->window().windowIcon();
  ASSERT_FALSE(icon.isNull());
  const QImage image = icon.pixmap(64, 64).toImage();
  ASSERT_EQ(image.size(), QSize(64, 64));
  EXPECT_GT(qAlpha(image.pixel(32, 32)), 200);  // drawn, not an empty pixmap
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);      // the rounded corner
}

// The tray tells whether the workers run, starts and stops them as the window's buttons do, and hides
// and shows the window.
TEST_F(WindowComfort, TrayStartsStopsAndShows) {
  WindowModel& m = app_->model();
  std::vector<std::string> pressed;
  app_->routes().start_collector = [&] {
    pressed.push_back("start_collector");
    m.set_enabled(ctl::按钮_终止_监控, true);
    m.set_enabled(ctl::按钮_启动_监控, false);
    m.set_text(ctl::状态栏_采集, G("采集：第1轮，作者 1/2，已添加 0 篇，已拒绝 0 篇"));
  };
  app_->routes().stop_publisher = [&] { pressed.push_back("stop_publisher"); };
  MainWindow& w = app_->window();
  w.show();
  TrayIcon tray(*app_);
  const auto action = [&](const char* name) { return tray.menu().findChild<QAction*>(QString::fromUtf8(name)); };
  ASSERT_NE(action(ctl::按钮_启动_监控), nullptr);
  EXPECT_EQ(action(ctl::按钮_启动_监控)->text(), "启动[监控]");
  EXPECT_TRUE(action(ctl::按钮_启动_监控)->isEnabled());
  EXPECT_FALSE(action(ctl::按钮_终止_监控)->isEnabled());
  EXPECT_FALSE(action(ctl::按钮_终止_发文)->isEnabled());  // not running: nothing to stop
  EXPECT_TRUE(tray.icon().toolTip().contains("采集：已停止")) << tray.icon().toolTip().toStdString();

  action(ctl::按钮_启动_监控)->trigger();
  sync();
  EXPECT_EQ(pressed, std::vector<std::string>{"start_collector"});
  EXPECT_FALSE(action(ctl::按钮_启动_监控)->isEnabled());
  EXPECT_TRUE(action(ctl::按钮_终止_监控)->isEnabled());
  const QString tip = tray.icon().toolTip();
  EXPECT_TRUE(tip.contains("采集：运行中")) << tip.toStdString();
  EXPECT_TRUE(tip.contains("发文：已停止")) << tip.toStdString();
  EXPECT_TRUE(tip.contains("采集：第1轮，作者 1/2")) << tip.toStdString();

  tray.toggle_window();
  EXPECT_FALSE(w.isVisible());
  tray.toggle_window();
  EXPECT_TRUE(w.isVisible());
}

// Labels that will hold figures show a dash, not the designer's placeholder, until the figures come.
TEST_F(WindowComfort, FiguresShowADashUntilTheyArrive) {
  for (const char* name : {ctl::标签_昨日收益, ctl::标签_近30日, ctl::标签_本月收益, ctl::标签_累计收益, ctl::标签_可提现金额,
                           ctl::标签_时间区间, ctl::标签_税后收益})
    EXPECT_EQ(widget<QLabel>(name)->text(), "—") << name;
}

// Size, position, page and column widths come back at the next start, from an owner-only file.
TEST_F(WindowComfort, TheWindowComesBackAsItWasLeft) {
  app_->remember_window();
  MainWindow& w = app_->window();
  w.show();
  const QSize size = w.size() + QSize(120, 80);
  w.resize(size);
  w.tabs()->setCurrentIndex(4);
  app_->window().report_list(ctl::超级列表框_发文日志)->header()->resizeSection(1, 321);
  sync();
  w.close();
  const auto file = home_ / "lumvarra-window.json";
  ASSERT_TRUE(std::filesystem::exists(file));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  restart();
  app_->remember_window();
  sync();
  EXPECT_EQ(app_->window().size(), size);
  EXPECT_EQ(app_->window().tabs()->currentIndex(), 4);
  EXPECT_EQ(app_->model().current_page(), 4);
  EXPECT_EQ(app_->window().report_list(ctl::超级列表框_发文日志)->header()->sectionSize(1), 321);

  // A damaged file is ignored.
  std::filesystem::resize_file(file, 7);
  restart();
  app_->remember_window();
  EXPECT_EQ(app_->window().tabs()->currentIndex(), 0);
}

}  // namespace
}  // namespace lv

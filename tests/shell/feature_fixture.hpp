#pragma once
// The whole program wired as it runs, against the sandbox: the main window, its routes filled by the
// subsystems, and answered message boxes. With LUMVARRA_SCREENSHOTS=DIR set, snap() saves windows there
// (docs/feature_screenshots.sh uses that for the documentation).
#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdlib>
#include <memory>
#include <optional>

#include "../ui_state/recording_message_boxes.hpp"
#include "sandbox_session.hpp"
#include "shell/application.hpp"
#include "shell/main_window.hpp"
#include "shell/subsystem_wiring.hpp"
#include "shell/web_view.hpp"
#include "shell_fixture.hpp"

namespace lv::testing {

class FeatureWindowTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    auto boxes = std::make_unique<RecordingMessageBoxes>();
    boxes_ = boxes.get();
    app_ = std::make_unique<Application>(std::move(boxes));
    wire_subsystems(app_->context());
  }
  void TearDown() override { app_.reset(); }

  WindowModel& model() { return app_->model(); }
  Routes& routes() { return app_->routes(); }
  // The open secondary window of type W (they are top-level windows of their own).
  template <typename W>
  W* find_window() {
    for (QWidget* w : app_->context().open_windows())
      if (auto* found = qobject_cast<W*>(w); found && !found->isHidden()) return found;
    return nullptr;
  }

  // Lets queued model changes reach the widgets.
  static void process_events() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  // Polls `done` every quarter second, running the event loop in between: each look at the page asks the
  // engine for work, and asking at the event loop's pace would keep its renderer busy.
  template <typename F>
  static bool poll_until(F done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
      if (t.elapsed() >= ms) return false;
      wait_until([] { return false; }, 250);
    }
    return true;
  }
  static bool source_has(WebView& view, const std::string& utf8) {
    return view.page_source().find(utf8) != std::string::npos;
  }

  // The page's current HTML, as UTF-8, contains `utf8` (within 20 s).
  static ::testing::AssertionResult page_shows(WebView& view, const std::string& utf8) {
    if (poll_until([&] { return source_has(view, utf8); }, 20000))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no \"" << utf8 << "\" at "
                                         << view.engine_view()->url().toString().toStdString() << ": "
                                         << view.page_source().substr(0, 400);
  }
  // A script's value in the page (waits for the answer).
  static QVariant evaluate(WebView& view, const QString& script) {
    // The answer may come after this gives up waiting: it lands in shared state, not on this stack.
    auto answer = std::make_shared<std::optional<QVariant>>();
    view.engine_view()->page()->runJavaScript(script, [answer](const QVariant& v) { *answer = v; });
    wait_until([&] { return answer->has_value(); }, 10000);
    return answer->value_or(QVariant());
  }

  // Submits the page's first form once its document is complete (the source may show a page still
  // being parsed).
  static ::testing::AssertionResult submit_first_form(WebView& view) {
    if (!poll_until([&] { return evaluate(view, "document.readyState == 'complete' && document.forms.length > 0").toBool(); },
                    30000))
      return ::testing::AssertionFailure() << "no complete page with a form: readyState "
                                           << evaluate(view, "document.readyState").toString().toStdString() << ", "
                                           << view.engine_view()->url().toString().toStdString();
    view.run_script("document.forms[0].submit();");
    return ::testing::AssertionSuccess();
  }

  static void snap(QWidget& widget, const QString& file) {
    const char* dir = std::getenv("LUMVARRA_SCREENSHOTS");
    if (!dir) return;
    wait_until([] { return false; }, 600);  // let the page paint
    QDir().mkpath(QString::fromLocal8Bit(dir));
    EXPECT_TRUE(widget.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(file))) << file.toStdString();
  }

  RecordingMessageBoxes* boxes_ = nullptr;
  std::unique_ptr<Application> app_;
};

}  // namespace lv::testing

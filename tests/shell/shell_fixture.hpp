#pragma once
// A whole application per test, in a fresh program directory, with answered message boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <memory>

#include "../ui_state/recording_message_boxes.hpp"
#include "../ui_state/test_home.hpp"
#include "shell/application.hpp"
#include "shell/main_window.hpp"

namespace lv::testing {

// Runs the event loop until `done` holds or `ms` pass; the last check decides.
template <typename F>
bool wait_until(F done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

class ShellTest : public ::testing::Test {
 protected:
  ShellTest() { restart(); }

  // A new application on the same program directory (the old one is gone, without closing).
  void restart() {
    app_.reset();
    auto boxes = std::make_unique<RecordingMessageBoxes>();
    boxes_ = boxes.get();
    app_ = std::make_unique<Application>(std::move(boxes));
  }
  // Lets queued model changes reach the widgets.
  void sync() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  template <typename W>
  W* widget(const std::string& name) {
    auto* w = qobject_cast<W*>(app_->window().control(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  TestHome home_;
  RecordingMessageBoxes* boxes_ = nullptr;
  std::unique_ptr<Application> app_;
};

}  // namespace lv::testing

// The on-screen message boxes and the skin.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <thread>

#include "core/gbk.hpp"
#include "shell/qt_message_boxes.hpp"
#include "shell/qt_setup.hpp"
#include "shell/skin.hpp"

namespace lv {
namespace {

// Holds what the helper read from the box. The format starts as AutoText, so the PlainText check
// in TextIsPlain passes only if the box itself reported PlainText.
struct SeenBox {
  QString title, text;
  Qt::TextFormat format = Qt::AutoText;
  QList<QMessageBox::StandardButton> buttons;
};

// Answers the next message box with `answer`, noting what it showed.
void answer_next_box(SeenBox& seen, QMessageBox::StandardButton answer) {
  // Arm this before calling inform or ask. The tests expect a call from the GUI thread to block
  // until the box is answered, so this 50 ms timer fires inside the box's modal loop. `seen` is
  // captured by reference and must outlive that call.
  QTimer::singleShot(50, [&seen, answer] {
    // If no modal box is active when the timer fires, the cast gives null. The ASSERT then ends
    // only this lambda, not the test.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.format = box->textFormat();
    // Each button is mapped back to its StandardButton value, so the test compares enum values
    // rather than translated labels.
    for (QAbstractButton* b : box->buttons()) seen.buttons << box->standardButton(b);
    // The answer's button must exist on the box, because its result is dereferenced. Clicking it
    // closes the box, and the blocked call returns.
    box->button(answer)->click();
  });
}

// inform must show exactly one Ok button under the fixed caption. ask must return true for Yes and
// false for No.
TEST(QtMessageBoxes, CaptionButtonsAndAnswers) {
  QtMessageBoxes boxes;
  SeenBox seen;
  answer_next_box(seen, QMessageBox::Ok);
  boxes.inform(G("该作者已存在，不能重复添加！"));
  EXPECT_EQ(seen.title, "信息：");
  EXPECT_EQ(seen.text, "该作者已存在，不能重复添加！");
  EXPECT_EQ(seen.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});

  // Each round uses a fresh SeenBox because the helper appends buttons with <<. Reusing one would
  // give four buttons in the second round.
  for (const auto answer : {QMessageBox::Yes, QMessageBox::No}) {
    SeenBox asked;
    answer_next_box(asked, answer);
    EXPECT_EQ(boxes.ask(G("是否确认删除！")), answer == QMessageBox::Yes);
    EXPECT_EQ(asked.title, "信息：");
    EXPECT_EQ(asked.buttons.size(), 2);
  }
}

// Messages quote names and replies from outside: markup in them is shown as typed, never rendered.
TEST(QtMessageBoxes, TextIsPlain) {
  // Under AutoText, the tags in this message would be taken as rich text. The box must keep them
  // as typed and report PlainText.
  QtMessageBoxes boxes;
  SeenBox seen;
  answer_next_box(seen, QMessageBox::Ok);
  const Text message = G("账号“<b>某某</b>”<img src=x>登录已失效");
  boxes.inform(message);
  EXPECT_EQ(seen.text, QString::fromUtf8("账号“<b>某某</b>”<img src=x>登录已失效"));
  EXPECT_EQ(seen.format, Qt::PlainText);
}

// Qt's buttons speak the program's language: the system's when Qt has it, else Simplified Chinese.
TEST(QtMessageBoxes, ButtonsAreTranslated) {
  QtMessageBoxes boxes;
  // Installs Qt's translations for `locale`, shows one box and returns its button labels with the
  // mnemonic stripped. The labels are sorted, so a two-button result does not depend on button
  // layout order.
  const auto buttons_for = [&](const QLocale& locale, bool ask) {
    EXPECT_TRUE(install_qt_translations(locale));
    QStringList texts;
    QTimer::singleShot(50, [&texts] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      // Without the keyboard mnemonic: "是(&Y)" is 是.
      for (QAbstractButton* b : box->buttons())
        texts << b->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)$"))).remove(QLatin1Char('&'));
      // Any button closes the box; this test ignores the answer.
      box->buttons().first()->click();
    });
    if (ask) boxes.ask(G("是否确认删除！"));
    else boxes.inform(G("完成"));
    texts.sort();
    return texts;
  };
  EXPECT_EQ(buttons_for(QLocale(QLocale::Chinese, QLocale::China), false), QStringList{"确定"});
  EXPECT_EQ(buttons_for(QLocale(QLocale::Chinese, QLocale::China), true), QStringList({"否", "是"}));
  EXPECT_EQ(buttons_for(QLocale::c(), false), QStringList{"确定"});  // no translation for C: Chinese
  EXPECT_EQ(buttons_for(QLocale(QLocale::German, QLocale::Germany), false), QStringList{"OK"});
  EXPECT_EQ(buttons_for(QLocale(QLocale::French, QLocale::France), true), QStringList({"Non", "Oui"}));
  // Puts the Chinese translations back, so later tests in the same process see the default labels.
  install_qt_translations(QLocale(QLocale::Chinese, QLocale::China));
}

// Each case gives a raw hue and brightness and the shift expected after clamping. An unset value
// becomes 0, hue is held to -180..180 and brightness to -100..100. For example, hue 200 becomes
// 180 and brightness -150 becomes -100.
TEST(Skin, ShiftsAreClampedToTheirRanges) {
  const struct {
    std::optional<int> hue, brightness;
    SkinShift applied;
  } cases[] = {
      {std::nullopt, std::nullopt, {0, 0}}, {200, 0, {180, 0}},   {-181, 0, {-180, 0}},
      {0, -150, {0, -100}},                 {0, 101, {0, 100}},   {45, -30, {45, -30}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clamp_skin_shift(c.hue, c.brightness), c.applied);
    // The palette built from a clamped shift must equal the palette of the expected shift.
    EXPECT_EQ(skin_palette(clamp_skin_shift(c.hue, c.brightness)), skin_palette(c.applied));
  }
}

TEST(Skin, ShiftsChangeTheThemeAndTextStaysReadable) {
  const QPalette plain = skin_palette({0, 0});
  const QPalette turned = skin_palette({120, 0});
  // Turning the hue by 120 recolours the highlight but leaves the window's lightness unchanged.
  EXPECT_NE(plain.color(QPalette::Highlight), turned.color(QPalette::Highlight));
  EXPECT_EQ(plain.color(QPalette::Window).lightness(), turned.color(QPalette::Window).lightness());
  // Across the whole brightness range, both text-on-window and text-on-base must differ by more
  // than 0.45 on lightnessF's 0..1 scale.
  for (const int b : {-100, -40, 0, 40, 100}) {
    const QPalette p = skin_palette({0, b});
    const double contrast = std::abs(p.color(QPalette::Window).lightnessF() - p.color(QPalette::WindowText).lightnessF());
    EXPECT_GT(contrast, 0.45) << b;
    const double base = std::abs(p.color(QPalette::Base).lightnessF() - p.color(QPalette::Text).lightnessF());
    EXPECT_GT(base, 0.45) << b;
  }
  EXPECT_LT(skin_palette({0, -100}).color(QPalette::Window).lightness(), plain.color(QPalette::Window).lightness());
  // apply_skin installs the palette application-wide. Applying {0, 0} here also leaves the default
  // skin for later tests.
  apply_skin(0, 0);
  EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), plain.color(QPalette::Highlight));
}

TEST(QtMessageBoxes, AWorkersMessageIsShownByTheGuiThreadWithoutHoldingTheWorker) {
  QtMessageBoxes boxes;
  SeenBox seen;
  // The worker's call returns at once, before anybody answered (or the GUI thread even ran).
  std::thread worker([&] { boxes.inform(G("账号“甲”登录已失效")); });
  worker.join();
  EXPECT_TRUE(seen.text.isEmpty());
  // The helper is armed only after the worker ended. The box can appear only once this thread
  // processes events.
  answer_next_box(seen, QMessageBox::Ok);
  QElapsedTimer waited;
  waited.start();
  while (seen.text.isEmpty() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(seen.title, "信息：");
  EXPECT_EQ(seen.text, "账号“甲”登录已失效");
}

}  // namespace
}  // namespace lv

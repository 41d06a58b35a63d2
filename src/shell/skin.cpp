/*
 * Builds the program's look from a fixed light theme. Each theme colour is turned round the hue
 * wheel and lightened or darkened by the clamped shift. Each text colour is then picked light or
 * dark from the lightness of the surface it sits on. The style sheet uses only palette roles, so
 * it follows any shift unchanged. apply_skin installs style, palette, font and sheet on the
 * running application.
 */
#include "shell/skin.hpp"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QStyleFactory>
#include <algorithm>
#include <cmath>

namespace lv {
namespace {

// The theme at no shift: cool light surfaces, a blue accent.
struct Theme {
  QColor window{0xee, 0xf2, 0xf6};
  QColor base{0xff, 0xff, 0xff};
  QColor alternate{0xf3, 0xf6, 0xfa};
  QColor button{0xf8, 0xfa, 0xfc};
  QColor accent{0x2f, 0x7d, 0xd1};
  QColor tooltip{0xff, 0xfd, 0xf2};
};

QColor shifted(const QColor& c, SkinShift s) {
  float h, sat, l, a;
  c.getHslF(&h, &sat, &l, &a);
  // Qt reports hue -1 for achromatic colours. Adding 1 before fmod keeps negative shifts in 0..1:
  // hue 0.1 shifted by -90 degrees gives fmod(0.1 - 0.25 + 1, 1) = 0.85.
  if (h >= 0) h = std::fmod(h + s.hue / 360.0f + 1.0f, 1.0f);
  else h = 0;  // achromatic: hue has no effect
  // A positive shift moves lightness that fraction of the way to 1: l 0.5 at +40 becomes 0.5 + 0.5
  // * 0.4 = 0.7. A negative shift scales it down by at most 85%: l 0.9 at -100 becomes 0.135.
  const float b = s.brightness / 100.0f;
  // Darkening stops short of black so that surfaces stay distinguishable.
  l = b >= 0 ? l + (1 - l) * b : l * (1 + 0.85f * b);
  // Saturation and alpha pass through unchanged.
  return QColor::fromHslF(h, sat, std::clamp(l, 0.0f, 1.0f), a);
}

// Text that reads well on `surface`.
QColor text_on(const QColor& surface) { return surface.lightnessF() < 0.5 ? QColor(0xe8, 0xed, 0xf2) : QColor(0x1f, 0x29, 0x33); }

}  // namespace

SkinShift clamp_skin_shift(std::optional<int> hue, std::optional<int> brightness) {
  // Example: hue 200 and no brightness give {180, 0}.
  return {std::clamp(hue.value_or(0), -180, 180), std::clamp(brightness.value_or(0), -100, 100)};
}

QPalette skin_palette(SkinShift s) {
  const Theme t;
  const QColor window = shifted(t.window, s), base = shifted(t.base, s), alternate = shifted(t.alternate, s),
               button = shifted(t.button, s), accent = shifted(t.accent, s), tooltip = shifted(t.tooltip, s);
  // Text is chosen per surface, so a dark shift flips it to light. White base at brightness -100
  // has lightness 0.15, below 0.5, so the light text colour is used.
  const QColor text = text_on(base);
  const QColor window_text = text_on(window);
  QPalette p;
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, window_text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, alternate);
  p.setColor(QPalette::Text, text);
  // Placeholder text is the base text made fainter: dark text is lightened by 250 on a light
  // window, and light text is darkened by lighter(70) on a dark one.
  p.setColor(QPalette::PlaceholderText, text_on(base).lighter(window.lightnessF() < 0.5 ? 70 : 250));
  p.setColor(QPalette::Button, button);
  p.setColor(QPalette::ButtonText, text_on(button));
  p.setColor(QPalette::BrightText, Qt::white);
  p.setColor(QPalette::Highlight, accent);
  // Light text_on(accent) means the accent is dark, so highlighted text is white; otherwise it is
  // near-black.
  p.setColor(QPalette::HighlightedText, text_on(accent).lightnessF() > 0.5 ? Qt::white : QColor(0x10, 0x10, 0x10));
  p.setColor(QPalette::Link, accent);
  p.setColor(QPalette::ToolTipBase, tooltip);
  p.setColor(QPalette::ToolTipText, text_on(tooltip));
  // The bevel and frame shades are derived from the shifted button and window colours so they
  // follow the shift; the style sheet's borders use mid and midlight.
  p.setColor(QPalette::Light, button.lighter(115));
  p.setColor(QPalette::Midlight, button.darker(105));
  p.setColor(QPalette::Mid, window.darker(125));
  p.setColor(QPalette::Dark, window.darker(160));
  p.setColor(QPalette::Shadow, window.darker(220));
  // The grey contrasts with the current window: the lighter grey when normal text is dark, the
  // darker grey when it is light.
  const QColor disabled = window_text.lightnessF() < 0.5 ? QColor(0x9a, 0xa5, 0xb1) : QColor(0x6b, 0x76, 0x82);
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  // Disabled fields take the window colour, as the style sheet's disabled QLineEdit does.
  p.setColor(QPalette::Disabled, QPalette::Base, window);
  return p;
}

QString skin_style_sheet() {
  return QStringLiteral(
      "QTabWidget::pane { border: 1px solid palette(mid); border-radius: 6px; top: -1px;"
      "  background: palette(window); }"
      "QTabBar::tab { padding: 5px 9px; margin-right: 2px; border: 1px solid palette(mid);"
      "  border-bottom: none; border-top-left-radius: 6px; border-top-right-radius: 6px;"
      "  background: palette(button); color: palette(button-text); }"
      "QTabBar::tab:selected { background: palette(window); color: palette(highlight);"
      "  border-top: 2px solid palette(highlight); }"
      "QTabBar::tab:hover:!selected { background: palette(light); }"
      "QPushButton { padding: 4px 12px; border: 1px solid palette(mid); border-radius: 5px;"
      "  background: palette(button); }"
      "QPushButton:hover { border-color: palette(highlight); }"
      "QPushButton:pressed { background: palette(midlight); }"
      "QPushButton:disabled { color: palette(mid); }"
      "QLineEdit, QPlainTextEdit { border: 1px solid palette(mid); border-radius: 4px;"
      "  padding: 1px 4px; background: palette(base); }"
      "QLineEdit:focus, QPlainTextEdit:focus { border-color: palette(highlight); }"
      "QLineEdit:disabled { background: palette(window); }"
      "QGroupBox { border: 1px solid palette(mid); border-radius: 5px; margin-top: 0.6em;"
      "  background: palette(window); }"
      "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; color: palette(highlight); }"
      "QHeaderView::section { padding: 3px 6px; border: none; border-right: 1px solid palette(midlight);"
      "  border-bottom: 1px solid palette(mid); background: palette(button); }"
      "QTreeView { border: 1px solid palette(mid); border-radius: 4px; }");
}

void apply_skin(std::optional<int> hue, std::optional<int> brightness) {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setPalette(skin_palette(clamp_skin_shift(hue, brightness)));
  QFont font(QStringLiteral("Noto Sans CJK SC"), 10);
  // The family list lets Qt fall back through the CJK fonts to a generic sans when the first is
  // not installed.
  font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"), QStringLiteral("WenQuanYi Micro Hei"),
                    QStringLiteral("Sans Serif")});
  QApplication::setFont(font);
  // The sheet's palette(...) references resolve against the palette set above.
  qApp->setStyleSheet(skin_style_sheet());
}

}  // namespace lv

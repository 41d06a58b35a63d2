#pragma once
#include <QPalette>
#include <QString>
#include <optional>

// The look of every window: the Fusion style with our own palette and style sheet. A hue shift turns the
// theme's colours round the colour wheel; a brightness shift lightens or darkens its surfaces (the text
// follows so that it stays readable).
namespace lv {

struct SkinShift {
  int hue = 0;         // degrees, -180..180
  int brightness = 0;  // -100..100
  bool operator==(const SkinShift&) const = default;
};

// Absent counts as 0; values outside the ranges are clamped to them.
SkinShift clamp_skin_shift(std::optional<int> hue, std::optional<int> brightness);

QPalette skin_palette(SkinShift shift);
QString skin_style_sheet();

// Applies the theme to the running application (style, palette, font, style sheet). Call before the
// first window is created: the main window sizes its design for the font set here.
void apply_skin(std::optional<int> hue = std::nullopt, std::optional<int> brightness = std::nullopt);

}  // namespace lv

// The quiet texts and icons of the dark look still read: each colour, at the opacity it is
// drawn with, against the background it sits on, meets WCAG's contrast (4.5:1 for text,
// 3:1 for a non-text icon).
#include <gtest/gtest.h>

#include <QColor>

#include <algorithm>
#include <cmath>

#include "presentation/screens/psyche/psyche_style.h"
#include "presentation/theme/app_colors.h"

namespace vp {
namespace {

double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double luminance(const QColor& c) {
  return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// `fg` at `opacity` laid over the opaque `bg`, as the painter composes it.
QColor over(const QColor& fg, double opacity, const QColor& bg) {
  auto mix = [&](double f, double b) { return opacity * f + (1 - opacity) * b; };
  return QColor::fromRgbF(static_cast<float>(mix(fg.redF(), bg.redF())), static_cast<float>(mix(fg.greenF(), bg.greenF())),
                          static_cast<float>(mix(fg.blueF(), bg.blueF())));
}

double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(Contrast, QuietTextsAndIconsReadOnTheirBackgrounds) {
  const QColor card = colors::surface;
  const QColor hoveredRow = over(colors::white, 0.04, card);
  const QColor selectedRow = over(colors::accent, 0.10, card);
  const QColor compareHeader = over(colors::white, 0.02, card);
  constexpr double text = 4.5, icon = 3.0;
  struct Case {
    const char* what;
    QColor fg;
    double opacity;
    QColor bg;
    double least;
  };
  const Case cases[] = {
      {"psyche \"detail ›\" and section titles", psyche_style::dimText, 1, card, text},
      {"the same in the warming-up preview", psyche_style::dimText, psyche_style::previewOpacity, card, text},
      {"the same in the preview over the window", psyche_style::dimText, psyche_style::previewOpacity,
       colors::windowBackground, text},
      {"grey text in the warming-up preview", psyche_style::grey, psyche_style::previewOpacity, card, text},
      {"compare header \"Period\"", colors::tertiaryText, 1, compareHeader, text},
      {"tertiary text on a dialog", colors::tertiaryText, 1, colors::elevated, text},
      {"grid empty-value dash", colors::secondaryText, colors::emptyValueOpacity, card, text},
      {"grid empty-value dash, hovered row", colors::secondaryText, colors::emptyValueOpacity, hoveredRow, text},
      {"grid empty-value dash, selected row", colors::secondaryText, colors::emptyValueOpacity, selectedRow, text},
      {"grid empty-image icon", colors::secondaryText, colors::emptyIconOpacity, card, icon},
      {"grid empty-image icon, hovered row", colors::secondaryText, colors::emptyIconOpacity, hoveredRow, icon},
      {"grid empty-image icon, selected row", colors::secondaryText, colors::emptyIconOpacity, selectedRow, icon},
  };
  for (const Case& c : cases) {
    const double ratio = contrast(over(c.fg, c.opacity, c.bg), c.bg);
    EXPECT_GE(ratio, c.least) << c.what << ": " << ratio << ":1";
  }
}

// The hue stays: only the lightness of the quiet grey moved.
TEST(Contrast, TertiaryTextKeepsTheDimGreysHue) {
  EXPECT_EQ(colors::tertiaryText.hslHue(), colors::disabledText.hslHue());
  EXPECT_GT(colors::tertiaryText.lightness(), colors::disabledText.lightness());
  EXPECT_LT(colors::tertiaryText.lightness(), colors::secondaryText.lightness());
}

}  // namespace
}  // namespace vp

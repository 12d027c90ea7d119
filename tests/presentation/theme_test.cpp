#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QStyleOptionButton>

#include "presentation/theme/app_theme.h"

namespace vp {
namespace {

TEST(AppTheme, DarkPaletteUsesTheThemeColours) {
  const QPalette p = QApplication::palette();
  EXPECT_EQ(p.color(QPalette::Window).name(), "#131519");
  EXPECT_EQ(p.color(QPalette::ToolTipBase).name(), "#1a1d22");
  EXPECT_EQ(p.color(QPalette::Text).name(), "#f5f5f7");
  EXPECT_EQ(p.color(QPalette::Highlight).name(), "#14533b");
  EXPECT_EQ(p.color(QPalette::HighlightedText).name(), "#cceedd");
  EXPECT_EQ(p.color(QPalette::PlaceholderText).name(), "#9e9ea3");
}

TEST(AppTheme, StaysDarkWhenTheDesktopOffersALightPalette) {
  QPalette light = AppTheme::lightPalette();
  QApplication::style()->polish(light);
  EXPECT_EQ(light.color(QPalette::Window).name(), "#131519");
  EXPECT_EQ(light.color(QPalette::Text).name(), "#f5f5f7");
}

TEST(AppTheme, TooltipsWaitFourHundredMilliseconds) {
  EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 400);
}

TEST(AppTheme, TextRoleWeights) {
  EXPECT_EQ(AppTheme::textFont(TextRole::titleLarge).weight(), QFont::DemiBold);
  EXPECT_EQ(AppTheme::textFont(TextRole::labelLarge).weight(), QFont::Medium);
  EXPECT_EQ(AppTheme::textFont(TextRole::bodySmall).weight(), QFont::Normal);
  EXPECT_EQ(AppTheme::textFont(TextRole::bodySmall).family(), QApplication::font().family());
}

// Paints a check box indicator and returns the colour at its centre and at its ring.
std::pair<QColor, QColor> paintIndicator(QStyle::State state) {
  QImage img(20, 20, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::black);
  QPainter p(&img);
  QStyleOptionButton opt;
  opt.rect = QRect(1, 1, 18, 18);
  opt.state = state;
  AppStyle style;
  style.drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p);
  p.end();
  return {img.pixelColor(5, 6), img.pixelColor(10, 2)};
}

TEST(AppTheme, RoundCheckBoxFillAndOutline) {
  auto [offCentre, offRing] = paintIndicator(QStyle::State_Enabled | QStyle::State_Off);
  EXPECT_EQ(offCentre, QColor(Qt::black));  // no fill while unselected
  EXPECT_GT(offRing.red(), 20);             // the #373B45 outline
  auto [onCentre, onRing] = paintIndicator(QStyle::State_Enabled | QStyle::State_On);
  EXPECT_GT(onCentre.green(), onCentre.red());  // translucent green fill
  auto [disCentre, disRing] = paintIndicator(QStyle::State_On);
  EXPECT_LE(std::abs(disCentre.green() - disCentre.red()), 4);  // no green once disabled
}

}  // namespace
}  // namespace vp

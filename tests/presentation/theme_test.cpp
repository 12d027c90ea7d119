#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>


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

// A long scroll bar is drawn in stretches: every pixel must come out as the base style's
// drawing of the whole bar in one go, at any slider position, hovered or pressed, and over any
// background. The bar paints itself, so the drawing is cut to its box.
TEST(AppTheme, LongScrollBarsPaintTheSamePixelsAsTheBaseStyle) {
  AppStyle style;
  struct Case {
    const char* name;
    Qt::Orientation orientation;
    QSize size;
    int position;
    QStyle::SubControl active;
    QStyle::State extra;
    QPoint at = {};
  };
  const Case cases[] = {
      {"start", Qt::Horizontal, {1920, 12}, 0, QStyle::SC_None, {}},
      {"middle", Qt::Horizontal, {1920, 12}, 4321, QStyle::SC_None, {}},
      {"end", Qt::Horizontal, {1917, 12}, 9000, QStyle::SC_None, {}},
      {"slider hovered", Qt::Horizontal, {1500, 14}, 2000, QStyle::SC_ScrollBarSlider, QStyle::State_MouseOver},
      {"slider pressed", Qt::Horizontal, {1500, 14}, 2000, QStyle::SC_ScrollBarSlider, QStyle::State_Sunken},
      {"arrow pressed", Qt::Horizontal, {1200, 12}, 500, QStyle::SC_ScrollBarAddLine, QStyle::State_Sunken},
      {"upright", Qt::Vertical, {12, 1000}, 3000, QStyle::SC_None, {}},
      {"short", Qt::Horizontal, {60, 12}, 10, QStyle::SC_None, {}},
      {"away from the origin", Qt::Horizontal, {1920, 12}, 4321, QStyle::SC_None, {}, {3, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStyleOptionSlider option;
    option.rect = QRect(c.at, c.size);
    option.orientation = c.orientation;
    option.minimum = 0;
    option.maximum = 9000;
    option.pageStep = 1900;
    option.singleStep = 24;
    option.sliderPosition = option.sliderValue = c.position;
    option.subControls = QStyle::SC_All;
    option.activeSubControls = c.active;
    option.state = QStyle::State_Enabled | c.extra;
    if (c.orientation == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    option.palette = QApplication::palette();
    QScrollBar bar(c.orientation);
    bar.setGeometry(QRect(c.at, c.size));
    for (const QColor& background : {QColor(0x13, 0x15, 0x19), QColor(255, 0, 255, 90)}) {
      const QSize canvas = c.size + QSize(10, 10);
      QImage expected(canvas, QImage::Format_ARGB32_Premultiplied), drawn(canvas, QImage::Format_ARGB32_Premultiplied);
      expected.fill(background);
      drawn.fill(background);
      {
        QPainter p(&expected);
        p.setClipRect(option.rect);
        style.QProxyStyle::drawComplexControl(QStyle::CC_ScrollBar, &option, &p, &bar);
      }
      {
        QPainter p(&drawn);
        p.setClipRect(option.rect);
        style.drawComplexControl(QStyle::CC_ScrollBar, &option, &p, &bar);
      }
      EXPECT_TRUE(drawn == expected);
    }
  }
}

}  // namespace
}  // namespace vp

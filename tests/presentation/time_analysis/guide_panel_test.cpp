#include "presentation/screens/time_analysis/guide_panel.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QTest>

#include <cmath>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "presentation/screens/time_analysis/guide_content.h"
#include "presentation/screens/time_analysis/guide_widgets.h"
#include "state/providers/time_analysis_provider.h"

namespace vp {
namespace {

using guide::_HmMetric;

const QColor kGuideGreen{0x4D, 0x9C, 0x76};
const QColor kGuideRed{0xF0, 0x66, 0x66};
const QColor kBlue{0x4D, 0xA3, 0xE2};
const QColor kCard{0x1A, 0x1D, 0x22};

QColor over(const QColor& top, const QColor& below) {
  const double a = top.alphaF();
  auto mix = [&](int t, int b) { return static_cast<int>(std::lround(t * a + b * (1 - a))); };
  return QColor(mix(top.red(), below.red()), mix(top.green(), below.green()), mix(top.blue(), below.blue()));
}

bool near(const QColor& a, const QColor& b, int tolerance = 3) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of a cell bright enough to be the white value text.
int whitePixels(const QImage& image, const QRect& cell) {
  int n = 0;
  for (int y = cell.top(); y <= cell.bottom(); ++y)
    for (int x = cell.left(); x <= cell.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 170 && c.green() > 170 && c.blue() > 170) ++n;
    }
  return n;
}

TEST(GuideContent, ExampleCellsColourAndPrintByTheirMetric) {
  struct Case {
    int row, day;
    _HmMetric metric;
    QColor color;
    double opacity;
    const char* text;
  } cases[] = {
      {2, 0, _HmMetric::totalR, kGuideGreen, 0.15 + 0.75 * 1.1 / 3, "+1.1R"},
      {2, 0, _HmMetric::winPct, kGuideGreen, 0.15 + 0.75 * 5 / 50.0, "55%"},
      {2, 0, _HmMetric::volume, kBlue, 0.12 + 0.7 * 3 / 8.0, "3"},
      {2, 2, _HmMetric::totalR, kGuideGreen, 0.9, "+6.2R"},  // 6.2 R is past the 3 R cap
      {2, 2, _HmMetric::winPct, kGuideGreen, 0.15, "50%"},   // exactly 50 % is green at the floor
      {0, 0, _HmMetric::totalR, kGuideRed, 0.15 + 0.75 * 0.5, "-1.5R"},
      {0, 0, _HmMetric::winPct, kGuideGreen, 0.15 + 0.75 * 20 / 50.0, "70%"},
      {1, 4, _HmMetric::totalR, kGuideRed, 0.9, "-4.2R"},
      {1, 4, _HmMetric::winPct, kGuideRed, 0.15 + 0.75 * 32 / 50.0, "18%"},
      {1, 4, _HmMetric::volume, kBlue, 0.82, "9"},  // 9 trades are past the 8 cap
      {2, 1, _HmMetric::winPct, kGuideRed, 0.15 + 0.75 * 2 / 50.0, "48%"},
  };
  for (const auto& c : cases) {
    const auto& cell = guide::hmCell(c.row, c.day);
    const QColor color = guide::_hmCellColor(cell, c.metric);
    const QString name = QStringLiteral("%1 %2 %3").arg(guide::hmDayLabel(c.day)).arg(guide::kHmHours[c.row]).arg(
        guide::hmMetricLabel(c.metric));
    EXPECT_EQ(color.rgb(), c.color.rgb()) << name.toStdString();
    EXPECT_NEAR(color.alphaF(), c.opacity, 0.005) << name.toStdString();
    EXPECT_EQ(guide::_hmCellText(cell, c.metric), QString::fromUtf8(c.text)) << name.toStdString();
  }
  // A total of exactly 0 counts as red.
  EXPECT_EQ(guide::_hmCellColor({0, 50, 1}, _HmMetric::totalR).rgb(), kGuideRed.rgb());
  EXPECT_EQ(guide::_hmCellText({0, 50, 1}, _HmMetric::totalR), QStringLiteral("0.0R"));
}

TEST(GuideContent, WidthRules) {
  EXPECT_FALSE(guide::rowSideBySide(900));
  EXPECT_TRUE(guide::rowSideBySide(901));
  EXPECT_TRUE(guide::hourDayGridsStacked(399));
  EXPECT_FALSE(guide::hourDayGridsStacked(400));
}

struct GuidePanelFixture : ::testing::Test {
  state::ProviderContainer container;
  GuidePanel panel{container};

  void layOut(int width) {
    if (!panel.isVisible()) {
      panel.show();
      (void)QTest::qWaitForWindowExposed(&panel);
    }
    // Twice: the first resize of a new window can be overtaken by its initial size.
    for (int i = 0; i < 2; ++i) {
      panel.resize(width, panel.heightForWidth(width));
      test::settle();
    }
  }
  QImage cardImage() { return panel.hourDayCard()->grab().toImage(); }
  QRect cellInCard(_HmMetric metric, int row, int day) {
    const QRectF r = panel.heatmap()->cellRect(metric, row, day);
    return QRect(panel.heatmap()->mapTo(panel.hourDayCard(), r.topLeft().toPoint()), r.size().toSize())
        .adjusted(1, 1, -1, -1);
  }
};

TEST_F(GuidePanelFixture, GroupsStackAt900AndSitSideBySideAt901) {
  ASSERT_EQ(panel.cardRows().size(), 4);
  layOut(900);
  for (auto* row : panel.cardRows()) {
    EXPECT_FALSE(row->sideBySide());
    for (auto* card : row->items()) {
      EXPECT_EQ(card->x(), 0);
      EXPECT_EQ(card->width(), 900);
    }
    if (row->items().size() == 2) {
      EXPECT_GE(row->items()[1]->y(), row->items()[0]->geometry().bottom() + 16);
    }
  }

  layOut(901);
  const int share = (901 - 16) / 2;
  for (auto* row : panel.cardRows()) {
    EXPECT_TRUE(row->sideBySide());
    const auto& cards = row->items();
    EXPECT_EQ(cards[0]->x(), 0);
    EXPECT_NEAR(cards[0]->width(), share, 1);
    if (cards.size() == 2) {
      EXPECT_NEAR(cards[1]->x(), share + 16, 1);
      EXPECT_NEAR(cards[1]->width(), share, 1);
      EXPECT_EQ(cards[1]->y(), cards[0]->y());
      EXPECT_EQ(cards[1]->height(), cards[0]->height());  // a row is as tall as its tallest card
    }
  }
  // The lone Hourly Performance card keeps the left half; the right half stays empty.
  auto* hourlyRow = panel.cardRows()[0];
  ASSERT_EQ(hourlyRow->items().size(), 1);
  EXPECT_EQ(hourlyRow->childAt(hourlyRow->width() * 3 / 4, 10), nullptr);
  // Hour × Day spans the full width either way.
  EXPECT_EQ(panel.hourDayCard()->width(), 901);
}

TEST_F(GuidePanelFixture, BelowFourHundredTheHourByDayGridsStackWithoutRowLabels) {
  auto* heatmap = panel.heatmap();
  layOut(400);
  EXPECT_EQ(panel.hourDayCard()->width(), 400);
  EXPECT_FALSE(heatmap->stacked());
  EXPECT_FALSE(heatmap->rowLabelRect(0).isEmpty());
  EXPECT_LT(heatmap->rowLabelRect(0).right(), heatmap->cellRect(_HmMetric::totalR, 0, 0).left());
  const QRectF abreastR = heatmap->cellRect(_HmMetric::totalR, 0, 0);
  const QRectF abreastVolume = heatmap->cellRect(_HmMetric::volume, 0, 0);
  EXPECT_EQ(abreastR.top(), abreastVolume.top());
  EXPECT_LT(abreastR.right(), abreastVolume.left());
  // The tone of "R:R problem" is painted beside the 10:00 row.
  const QImage wide = cardImage();
  const QRect label = QRect(heatmap->mapTo(panel.hourDayCard(), heatmap->rowLabelRect(0).topLeft().toPoint()),
                            heatmap->rowLabelRect(0).size().toSize());
  int yellow = 0;
  for (int y = label.top(); y <= label.bottom(); ++y)
    for (int x = label.left(); x <= label.right(); ++x)
      if (near(wide.pixelColor(x, y), QColor(0xF5, 0xC8, 0x42), 40)) ++yellow;
  EXPECT_GT(yellow, 0);

  layOut(399);
  EXPECT_EQ(panel.hourDayCard()->width(), 399);
  EXPECT_TRUE(heatmap->stacked());
  EXPECT_TRUE(heatmap->rowLabelRect(0).isEmpty());
  const QRectF r = heatmap->cellRect(_HmMetric::totalR, 2, 0);
  const QRectF w = heatmap->cellRect(_HmMetric::winPct, 0, 0);
  const QRectF v = heatmap->cellRect(_HmMetric::volume, 0, 0);
  EXPECT_EQ(r.left(), w.left());
  EXPECT_GT(w.top(), r.bottom());
  EXPECT_GT(v.top(), w.bottom());
  EXPECT_GE(heatmap->height(), v.bottom());
  // The grids now start at the left edge, where the labels were.
  EXPECT_LT(heatmap->cellRect(_HmMetric::totalR, 0, 0).left(), abreastR.left());
  // Nothing of the Hour × Day card is cut: the card holds the stacked grids.
  EXPECT_LE(heatmap->geometry().bottom(), panel.hourDayCard()->height());
  EXPECT_TRUE(panel.hourDayCard()->grab().save(test::screensDir() + "/guide_hour_day_narrow.png"));
}

TEST_F(GuidePanelFixture, ShowValuesPrintsAllThreeGridsAndHidesThemTogether) {
  layOut(1280);
  auto* button = panel.showValuesButton();
  EXPECT_FALSE(panel.showValues());
  EXPECT_EQ(button->text(), QStringLiteral("Show values"));
  const _HmMetric metrics[] = {_HmMetric::totalR, _HmMetric::winPct, _HmMetric::volume};
  const char* const monday12[] = {"+1.1R", "55%", "3"};

  QImage hidden = cardImage();
  for (auto m : metrics) {
    EXPECT_EQ(whitePixels(hidden, cellInCard(m, 2, 0)), 0);
    EXPECT_TRUE(panel.heatmap()->cellTextShown(m, 2, 0).isEmpty());
  }

  QTest::mouseClick(button, Qt::LeftButton);
  test::settle();
  EXPECT_TRUE(panel.showValues());
  EXPECT_EQ(button->text(), QStringLiteral("Hide values"));
  EXPECT_EQ(button->iconName(), QStringLiteral("visibility_off_outlined"));
  EXPECT_EQ(button->ink(), QColor(0x3C, 0x2B, 0x85));
  const QImage shown = cardImage();
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(panel.heatmap()->cellTextShown(metrics[i], 2, 0), QString::fromUtf8(monday12[i]));
    EXPECT_GT(whitePixels(shown, cellInCard(metrics[i], 2, 0)), 4) << monday12[i];
  }
  EXPECT_TRUE(shown.save(test::screensDir() + "/guide_hour_day_values.png"));
  // The guide's switch is its own: the heatmap's setting is untouched.
  EXPECT_FALSE(container.read(state::heatmapShowValuesProvider));

  QTest::mouseClick(button, Qt::LeftButton);
  test::settle();
  EXPECT_FALSE(panel.showValues());
  EXPECT_EQ(button->text(), QStringLiteral("Show values"));
  hidden = cardImage();
  for (auto m : metrics) EXPECT_EQ(whitePixels(hidden, cellInCard(m, 2, 0)), 0);
}

TEST_F(GuidePanelFixture, WednesdayNoonIsFullGreenInTotalRAndFaintGreenInWinRate) {
  layOut(1280);
  const QImage image = cardImage();
  auto centre = [&](_HmMetric m) { return image.pixelColor(cellInCard(m, 2, 2).center()); };
  EXPECT_TRUE(near(centre(_HmMetric::totalR), over(QColor(0x4D, 0x9C, 0x76, 230), kCard))) << centre(_HmMetric::totalR).name().toStdString();
  QColor faint = kGuideGreen;
  faint.setAlphaF(0.15f);
  EXPECT_TRUE(near(centre(_HmMetric::winPct), over(faint, kCard))) << centre(_HmMetric::winPct).name().toStdString();
  // Monday 10:00 is red in Total R beside a green Win %.
  QColor red = kGuideRed;
  red.setAlphaF(0.525f);
  EXPECT_TRUE(near(image.pixelColor(cellInCard(_HmMetric::totalR, 0, 0).center()), over(red, kCard)));
}

TEST_F(GuidePanelFixture, SwitchBackgroundFollowsHoverOnlyWhileValuesAreHidden) {
  layOut(1280);
  auto* button = panel.showValuesButton();
  const QColor scaffold(0x13, 0x15, 0x19);
  EXPECT_EQ(button->background(), scaffold);
  EXPECT_EQ(button->ink(), QColor(0x9E, 0x9E, 0xA3));
  test::hover(button);
  QTest::qWait(250);
  EXPECT_EQ(button->background(), kCard);
  QTest::mouseClick(button, Qt::LeftButton);
  test::settle();
  EXPECT_EQ(button->background(), scaffold);  // values shown: no hover tint
  test::unhover(button);
  QTest::qWait(250);
  EXPECT_EQ(button->background(), scaffold);
  EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(GuidePanelFixture, ExamplePicturesFollowTheirTables) {
  layOut(1280);
  const auto bars = panel.findChildren<guide::GuideMiniBarChart*>();
  ASSERT_EQ(bars.size(), 2);
  EXPECT_EQ(bars[0]->height(), 96);
  EXPECT_DOUBLE_EQ(bars[0]->winsBar().height(), 70);
  EXPECT_DOUBLE_EQ(bars[0]->lossesBar().height(), 18);
  EXPECT_DOUBLE_EQ(bars[1]->winsBar().height(), 22);
  EXPECT_DOUBLE_EQ(bars[1]->lossesBar().height(), 70);
  // Bottom-aligned, 6 px apart, wins at the left.
  EXPECT_DOUBLE_EQ(bars[0]->winsBar().bottom(), bars[0]->lossesBar().bottom());
  EXPECT_DOUBLE_EQ(bars[0]->lossesBar().left() - bars[0]->winsBar().right(), 6);

  const auto plots = panel.findChildren<guide::GuideScatterPlot*>();
  ASSERT_EQ(plots.size(), 3);
  auto* ideal = plots[0];
  EXPECT_EQ(ideal->height(), 80);
  const QImage image = ideal->grab().toImage();
  // The first green dot of the ideal example, at (0.25, 0.2) of the box.
  const QPointF dot = ideal->dotCentre({0.25, 0.2});
  EXPECT_DOUBLE_EQ(dot.y(), 16);
  QColor green = kGuideGreen;
  green.setAlphaF(0.85f);
  EXPECT_TRUE(near(image.pixelColor(dot.toPoint()), over(green, QColor(0x0E, 0x10, 0x13)), 6));
  // The zero line across the box at 40 px.
  EXPECT_TRUE(near(image.pixelColor(ideal->width() - 10, 40), QColor(0x26, 0x2A, 0x32), 2));

  const auto rows = panel.findChildren<guide::GuideDemoRow*>();
  ASSERT_EQ(rows.size(), 3 + 3 + 5 + 5 + 4 + 4 + 4 + 4);
  for (auto* row : rows) {
    switch (row->row().tone) {
      case guide::DemoTone::positive:
        EXPECT_EQ(row->valueColor(), kGuideGreen);
        EXPECT_NEAR(row->background().alphaF(), 0.12, 0.01);
        break;
      case guide::DemoTone::negative:
        EXPECT_EQ(row->valueColor(), kGuideRed);
        EXPECT_NEAR(row->background().alphaF(), 0.12, 0.01);
        break;
      case guide::DemoTone::neutral:
        EXPECT_EQ(row->background().alpha(), 0);
        break;
    }
  }
}

TEST_F(GuidePanelFixture, ScreensAt1280And700AndANarrowWindow) {
  for (int width : {1280, 700, 240}) {
    layOut(width);
    // Every text gets the height its wrapped lines need.
    for (auto* t : panel.findChildren<guide::GuideText*>())
      EXPECT_GE(t->height(), t->heightForWidth(t->width())) << t->text().toStdString() << " at " << width;
    EXPECT_EQ(panel.height(), panel.heightForWidth(width));
    auto* lastRow = panel.cardRows().back();
    EXPECT_LE(lastRow->mapTo(&panel, QPoint(0, lastRow->height())).y(), panel.height());
    if (width >= 700)
      EXPECT_TRUE(panel.grab().save(test::screensDir() + QStringLiteral("/guide_panel_%1.png").arg(width)));
    else
      EXPECT_FALSE(panel.grab().isNull());
  }
}

TEST(GuidePanelHost, InAScrollViewThePanelGetsTheHeightOfItsWidth) {
  // The analytics hub's frame: a resizable scroll view around padding and the panel.
  state::ProviderContainer container;
  QScrollArea scroll;
  scroll.setWidgetResizable(true);
  scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* pad = new QWidget;
  auto* column = new QVBoxLayout(pad);
  column->setContentsMargins(24, 8, 24, 24);
  auto* panel = new GuidePanel(container);
  column->addWidget(panel);
  column->addStretch(1);
  scroll.setWidget(pad);
  scroll.resize(748, 600);
  scroll.show();
  (void)QTest::qWaitForWindowExposed(&scroll);
  test::settle();
  EXPECT_EQ(panel->width(), scroll.viewport()->width() - 48);
  EXPECT_GE(panel->height(), panel->heightForWidth(panel->width()));
  EXPECT_TRUE(scroll.verticalScrollBar()->maximum() > 0);
  auto* lastRow = panel->cardRows().back();
  EXPECT_LE(lastRow->mapTo(panel, QPoint(0, lastRow->height())).y(), panel->height());
}

}  // namespace
}  // namespace vp

/*
 * Checks the heatmap from its pure layout up to the live widget: which rows and columns a set of
 * cells yields, which cell a point falls on, and how the widget reacts to data, settings and the
 * pointer. The widget tests run on a provider container whose heatmap data is overridden by a
 * test-owned holder, so setting the holder is how new cells reach the widget. Geometry is rebuilt
 * from the canvas's own grid and width to find points to hover. The last test saves pictures and
 * checks only that saving worked.
 */
#include "presentation/screens/time_analysis/time_heatmap.h"

#include <gtest/gtest.h>

#include <QTest>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "state/providers/trades_table_currency.h"

namespace vp {
namespace {

using time_analysis::HeatmapMetric;

// The money average is the R average times 100, so both modes agree in sign and a cell needs only
// one figure.
HeatmapCell cell(int weekday, int start, int64_t count, double avgR, double winRate, int bucket = 60) {
  HeatmapCell c;
  c.weekday = weekday;
  c.bucketStartMinute = start;
  c.bucketMinutes = bucket;
  c.tradeCount = count;
  c.avgR = avgR;
  c.avgPnl = avgR * 100;
  c.winRate = winRate;
  return c;
}

// Stands in for the real data source. The fixture's override watches it, so each set() makes the
// heatmap provider deliver the new list.
inline const state::NotifierProvider<state::ValueNotifier<std::vector<HeatmapCell>>> cellsHolder(
    "testHeatmapCells", [](state::Ref&) { return std::make_shared<state::ValueNotifier<std::vector<HeatmapCell>>>(); });

struct HeatmapFixture : ::testing::Test {
  state::ProviderContainer container{{
      state::heatmapProvider.overrideWith([](state::Ref& ref) { return ref.watch(cellsHolder); }),
      state::activeCurrencySymbolProvider.overrideWithValue(std::optional<std::string>("USD")),
  }};
  void setCells(std::vector<HeatmapCell> cells) { container.notifier(cellsHolder).set(std::move(cells)); }
};

TEST(HeatmapGrid, ColumnsRowsAndWidths) {
  // Text widths depend on the installed font, so the checks below compare columns with each other
  // and with the minimum of 20 instead of fixing pixel values.
  const QFontMetricsF metrics(heatmapCellFont());
  struct Case {
    std::vector<int> weekdays;
    std::vector<int> columns;
  } cases[] = {
      {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
      {{2}, {1, 2, 3, 4, 5}},
      {{1, 7}, {1, 2, 3, 4, 5, 7}},  // Sunday without Saturday
      {{6, 7}, {1, 2, 3, 4, 5, 6, 7}},
      {{3, 9}, {1, 2, 3, 4, 5}},  // a weekday outside 1..7 gets no column
  };
  for (const auto& c : cases) {
    std::vector<HeatmapCell> cells;
    for (int d : c.weekdays) cells.push_back(cell(d, 540, 1, 0.5, 100));
    const auto grid = buildHeatmapGrid(cells, false, metrics);
    EXPECT_EQ(grid.columns, c.columns);
    // Has to hold before widths are indexed or compared further.
    ASSERT_EQ(grid.widths.size(), c.columns.size());
  }

  // Rows are the distinct starts, ascending, with no filling in between; a Tuesday-only
  // row keeps empty cells for the other days.
  const auto grid = buildHeatmapGrid(
      {cell(2, 840, 4, -1.25, 25), cell(1, 540, 2, 0.5, 50), cell(3, 540, 1, 12.345, 100)}, false, metrics);
  // at() takes row and column positions, not minutes and weekdays: row 1 is 840 and column 1 is
  // Tuesday, so at(1, 0) is the empty Monday slot.
  EXPECT_EQ(grid.rows, (std::vector<int>{540, 840}));
  EXPECT_EQ(grid.at(1, 0), nullptr);
  ASSERT_NE(grid.at(1, 1), nullptr);
  EXPECT_EQ(grid.at(1, 1)->tradeCount, 4);
  EXPECT_EQ(grid.maxCount, 4);
  // The largest magnitude over the three cells, from 0.5, |-1.25| and 12.345; unrounded, although
  // the cell text shows 12.35.
  EXPECT_DOUBLE_EQ(grid.maxAbsValue, 12.345);
  EXPECT_EQ(grid.widths[3], 20);  // Thursday has no cell
  EXPECT_GT(grid.widths[2], grid.widths[0]);  // "+12.35" is wider than "+0.5"
  for (double w : grid.widths) EXPECT_GE(w, 20);
  double sum = 0;
  for (double w : grid.widths) sum += w;
  EXPECT_DOUBLE_EQ(grid.panelWidth(), sum + 32 + 2 * 4);
  EXPECT_DOUBLE_EQ(grid.sideBySideWidth(), 3 * grid.panelWidth() + 32);
}

TEST(HeatmapGrid, HitTestFindsCellsAndSkipsGapsInBothLayouts) {
  const auto grid = buildHeatmapGrid({cell(1, 540, 1, 1, 100), cell(5, 600, 1, 1, 100)}, false,
                                     QFontMetricsF(heatmapCellFont()));
  const double wide = grid.sideBySideWidth();
  // The exact width needed still fits the panels side by side; one pixel less stacks them. The
  // same hits must be found in both layouts.
  for (double width : {wide, wide - 1}) {
    const HeatmapGeometry g(grid, width);
    EXPECT_EQ(g.sideBySide(), width >= wide);
    EXPECT_DOUBLE_EQ(g.height(), g.sideBySide() ? g.panelHeight() : 3 * g.panelHeight() + 32);
    for (int panel = 0; panel < 3; ++panel) {
      // Row 1 is the 600 start and column 4 is Friday. The panel index equals the numeric value of
      // the metric, so reordering that enum moves the panels too.
      const QRectF r = g.cellRect(panel, 1, 4);
      const auto hit = g.hitTest(r.center());
      ASSERT_TRUE(hit.has_value()) << panel;
      EXPECT_EQ(static_cast<int>(hit->metric), panel);
      EXPECT_EQ(hit->row, 1u);
      EXPECT_EQ(hit->column, 4u);
      EXPECT_FALSE(g.hitTest(QPointF(r.right() + 1, r.center().y())).has_value());   // gap between cells
      EXPECT_FALSE(g.hitTest(QPointF(r.center().x(), r.bottom() + 1)).has_value());  // gap between rows
    }
    EXPECT_FALSE(g.hitTest(QPointF(10, g.cellRect(0, 0, 0).center().y())).has_value());  // row label
  }
}

TEST_F(HeatmapFixture, PlaceholderThenPanelsThatFollowTheirInputs) {
  TimeHeatmap heatmap(container);
  EXPECT_TRUE(heatmap.showsPlaceholder());

  // The checks follow each change directly, with no event processing between, so the widget has to
  // update synchronously.
  setCells({cell(2, 540, 3, 0.5, 50), cell(1, 600, 1, -0.25, 0), cell(3, 600, 2, 0, 100)});
  EXPECT_FALSE(heatmap.showsPlaceholder());
  // The pointer is kept across the two setting changes below, which therefore must update this
  // canvas and not replace it.
  auto* canvas = heatmap.canvas();
  EXPECT_FALSE(canvas->showValues());
  container.notifier(state::heatmapShowValuesProvider).set(true);
  EXPECT_TRUE(canvas->showValues());
  container.notifier(state::timeAnalysisMetricModeProvider).set(MetricMode::pnl);
  EXPECT_TRUE(canvas->grid().money);

  setCells({});
  EXPECT_TRUE(heatmap.showsPlaceholder());
}

TEST_F(HeatmapFixture, HoverShowsTheTooltipOfEmptyAndFilledCells) {
  setCells({cell(2, 540, 2, 0, 50), cell(1, 600, 1, 1, 100)});
  TimeHeatmap heatmap(container);
  heatmap.resize(900, 400);
  heatmap.show();
  // The canvas has its real width only once the window is laid out, and the geometry below is
  // computed from that width.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&heatmap));
  auto* canvas = heatmap.canvas();
  const HeatmapGeometry g(canvas->grid(), canvas->width());

  canvas->hoverAt(g.cellRect(0, 0, 0).center());  // Monday 09:00 is empty
  // The tooltip opens after a delay, so it is still empty right after the move; the next line
  // polls for it.
  EXPECT_TRUE(canvas->tooltipText().isEmpty());
  QTRY_COMPARE(canvas->tooltipText(), QStringLiteral("Mon 09:00 \u2013 10:00\nNo trades"));
  canvas->hoverAt(g.cellRect(2, 0, 1).center());  // Tuesday 09:00, volume panel
  QTRY_COMPARE(canvas->tooltipText(), QStringLiteral("Tue 09:00 \u2013 10:00\n2 trades\nAvg R: +0R\nWin: 50%"));
  test::unhover(canvas);
  // Leaving clears the text at once, with no polling needed.
  EXPECT_TRUE(canvas->tooltipText().isEmpty());
}

TEST_F(HeatmapFixture, PicturesWithValuesOffAndOn) {
  std::vector<HeatmapCell> cells;
  const double avgs[] = {0.5, -0.25, 0, 1.8, -1.1, 2.4, 0.75};
  // Fixed arithmetic gives a varied but repeatable pattern with gaps. Monday 08:00 is skipped
  // since 1 + 8 = 9 divides by 3; Monday 09:00 gets count 9 % 9 + 1 = 1, average avgs[10 % 7] =
  // 1.8 and win rate 116 % 101 = 15. Day 6 is left out, so Sunday shows without Saturday.
  for (int d = 1; d <= 7; ++d)
    for (int h = 8; h <= 15; ++h)
      if ((d + h) % 3 != 0 && d != 6) cells.push_back(cell(d, h * 60, (d * h) % 9 + 1, avgs[(d + h) % 7], (d * 17 + h * 11) % 101));
  setCells(cells);
  TimeHeatmap heatmap(container);
  heatmap.setStyleSheet(QStringLiteral("background: #0C0C0E"));
  heatmap.setAutoFillBackground(true);
  for (bool values : {false, true}) {
    container.notifier(state::heatmapShowValuesProvider).set(values);
    heatmap.resize(900, 300);
    heatmap.show();
    test::settle();
    // Row 3, column 2 is Wednesday 11:00, a slot the pattern fills because 14 % 3 is 2.
    heatmap.canvas()->hoverAt(HeatmapGeometry(heatmap.canvas()->grid(), heatmap.canvas()->width()).cellRect(0, 3, 2).center());
    QTRY_VERIFY(!heatmap.canvas()->tooltipText().isEmpty());
    // The canvas height follows from its width and layout, so the widget is fitted to it only
    // after the first settle.
    heatmap.resize(heatmap.width(), heatmap.canvas()->height());
    test::settle();
    EXPECT_TRUE(heatmap.grab().save(test::screensDir() + (values ? "/time_heatmap_values.png" : "/time_heatmap.png")));
  }
  heatmap.resize(420, 300);  // narrow: the panels stack
  test::settle();
  EXPECT_FALSE(HeatmapGeometry(heatmap.canvas()->grid(), heatmap.canvas()->width()).sideBySide());
  heatmap.resize(heatmap.width(), heatmap.canvas()->height());
  test::settle();
  EXPECT_TRUE(heatmap.grab().save(test::screensDir() + "/time_heatmap_stacked.png"));
}

}  // namespace
}  // namespace vp

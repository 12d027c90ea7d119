/*
 * Builds trades and a column template in a test database, opens the full report page on them and
 * checks its model, widgets and layout. The fixture adds the page to a base that supplies the
 * container c() and the connection conn(); rows, columns and SQL changes go in first, then open()
 * builds the page from them. Expectations read either page->model() or the ReportText widgets, so
 * a figure can be followed from the stored amounts to the screen. The last two tests build single
 * widgets directly and never open a page.
 */
#include "presentation/screens/analytics_hub/widgets/full_report/full_report_content.h"

#include <gtest/gtest.h>

#include <QTest>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "presentation/screens/analytics_hub/widgets/full_report/breakdown_table.h"
#include "presentation/screens/analytics_hub/widgets/full_report/full_report_widgets.h"
#include "presentation/screens/time_analysis/widgets/hoverable_table_row.h"
#include "state/support/trade_stats_rows_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

class FullReportContentTest : public TradeStatsRowsTest {
 protected:
  void SetUp() override {
    TradeStatsRowsTest::SetUp();
    // The base has to be set up first, since it supplies the container. All time keeps the fixed
    // 2026 trades in the report whatever the day the tests run.
    c().notifier(selectedPeriodProvider).set(Period::allTime);
  }
  void TearDown() override {
    // The page was built on c(), so it goes before the base tears that down. In tests that never
    // call open() the pointer is still null and delete does nothing.
    delete page;
    test::settle();
    TradeStatsRowsTest::TearDown();
  }
  void open(int width = 1000) {
    page = new FullReportContent(c());
    page->resize(width, 900);
    page->show();
    test::settle();
  }
  void grab(const char* name) {
    test::settle();
    // A failed ASSERT leaves only this helper; the calling test goes on.
    auto* content = page->findChild<QWidget*>(QStringLiteral("fullReportPage"));
    ASSERT_NE(content, nullptr);
    EXPECT_TRUE(content->grab().save(test::screensDir() + "/" + name + ".png"));
  }
  // Three weeks of trades on three symbols, one or two a day.
  void addRealisticTrades() {
    const char* results[] = {"take", "stop", "take", "be", "take", "manual_sl", "take", "stop", "manual_tp"};
    const char* tickers[] = {"ES", "NQ", "ES", "CL", "NQ", "ES", "CL", "NQ", "ES"};
    conn().transaction([&] {
      for (int i = 0; i < 27; ++i) {
        const char* r = results[i % 9];
        const bool loss = r == std::string("stop") || r == std::string("manual_sl");
        // A loss is -1 R, break-even 0, a win 1.2 to 3.0 in steps of 0.6. Trade 2 is a take with
        // 1.2 + 2 * 0.6 = 2.4 R, so 600 net at 250 per R.
        const double rNet = loss ? -1.0 : r == std::string("be") ? 0.0 : 1.2 + (i % 4) * 0.6;
        // Trades pair up on a day, at 9:30 and 13:30, and i / 10 skips a day after every ten:
        // trades 8 and 9 fall on day 5, trade 10 on day 7, trade 26 on day 16.
        const int64_t entry = at(2026, 4, 1 + i / 2 + (i / 10), 9 + (i % 2) * 4, 30);
        add({"t" + std::to_string(100 + i), entry, r, rNet * 250, rNet, std::nullopt, tickers[i % 9], "live", false,
             entry + (20 + i * 7) * 60'000, 250.0});
      }
    });
    // SQL substr counts from 1, so this reads 100 out of t100. That trade is long, Breakout and
    // London; 102 divides by 3, so t102 is short. Setup and session use the same condition, so
    // Breakout always goes with London.
    conn().run("UPDATE trade_stats_data SET "
               "direction = CASE WHEN CAST(substr(trade_id, 2) AS INTEGER) % 3 = 0 THEN 'short' ELSE 'long' END, "
               "setup = CASE WHEN CAST(substr(trade_id, 2) AS INTEGER) % 2 = 0 THEN 'Breakout' ELSE 'Pullback' END, "
               "session = CASE WHEN CAST(substr(trade_id, 2) AS INTEGER) % 2 = 0 THEN 'London' ELSE 'New York' END");
    int order = 0;
    for (auto [id, type] : std::initializer_list<std::pair<const char*, const char*>>{
             {"res", "TRADE_RESULT"}, {"pnl", "PNL_NET"}, {"net", "NET_RISK_RESULT"}, {"risk", "RISK_DOLLARS"},
             {"tick", "TICKER"}, {"in", "ENTRY_DATETIME"}, {"out", "EXIT_DATETIME"}, {"dir", "DIRECTION"},
             {"setup", "SETUP"}, {"session", "SESSION"}})
      addColumn(id, type, "text", order++);
  }
  bool hasText(const QString& text) {
    // Exact match over the whole page; a hidden text would count too.
    for (auto* t : page->findChildren<ReportText*>())
      if (t->text() == text) return true;
    return false;
  }

  FullReportContent* page = nullptr;
};

TEST_F(FullReportContentTest, ARealisticSheetFillsEverySection) {
  addRealisticTrades();
  open();
  const auto sections = page->findChildren<ReportSection*>();
  EXPECT_EQ(sections.size(), 13);  // three symbols: the symbols section is shown
  EXPECT_EQ(page->model().tradeCounts.row("Total trades").cell.text, "27");
  EXPECT_TRUE(hasText(QStringLiteral("Where's my edge & my hole")));
  EXPECT_TRUE(hasText(page->model().overview.row("Net PnL").cell.text.c_str()));
  // Every row of a table is a hover row; the pointer over one lights it.
  auto rows = page->findChildren<HoverableTableRow*>();
  ASSERT_FALSE(rows.isEmpty());
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  // sendEvent delivers at once, so the hover state can be read without settling.
  QApplication::sendEvent(rows.front(), &enter);
  EXPECT_TRUE(rows.front()->hovered());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(rows.front(), &leave);
  EXPECT_FALSE(rows.front()->hovered());

  // The two columns keep equal widths, wide or narrow.
  for (int width : {1000, 640}) {
    page->resize(width, 900);
    test::settle();
    auto* overview = page->findChild<ReportSection*>(QStringLiteral("reportSection_Overview"));
    auto* counts = page->findChild<ReportSection*>(QStringLiteral("reportSection_Trade counts"));
    ASSERT_TRUE(overview && counts);
    // One pixel of slack, as an odd width cannot be halved evenly.
    EXPECT_NEAR(overview->width(), counts->width(), 1) << width;
  }
  // The loop ends at 640, so the picture needs the wide layout back.
  page->resize(1000, 900);
  grab("full_report_realistic");
}

// The report's money totals read the decimal sums of their amounts to the cent.
TEST_F(FullReportContentTest, MoneyTotalsReadTheirAmountsToTheCent) {
  // The small amounts cancel out: 0.80 - 0.80 + 1234.56 leaves 1234.56 net, with 1235.36 gross
  // profit and 0.80 gross loss. Neither 0.70 nor 0.10 is exact as a binary double, so a plain sum
  // can carry a remainder.
  const double pnl[] = {0.70, 0.10, -0.70, -0.10, 1234.56};
  conn().transaction([&] {
    for (int i = 0; i < 5; ++i) {
      const int64_t entry = at(2026, 5, 4, 10, i);
      add({"m" + std::to_string(i), entry, pnl[i] > 0 ? "take" : "stop", pnl[i], pnl[i] / 100, std::string("USD"),
           "ES", "live", false, entry + 60'000});
    }
  });
  addColumn("pnl", "PNL_NET", "number", 0);
  addColumn("res", "TRADE_RESULT", "text", 1);
  open();
  const auto& m = page->model();
  EXPECT_EQ(m.overview.row("Net PnL").cell.text, "+$1,234.56");
  EXPECT_EQ(m.pnlBreakdown.row("Gross profit").cell.text, "+$1,235.36");
  EXPECT_EQ(m.pnlBreakdown.row("Gross loss").cell.text, "-$0.80");
  for (const char* text : {"+$1,234.56", "+$1,235.36", "-$0.80"}) EXPECT_TRUE(hasText(QString::fromUtf8(text))) << text;
  grab("full_report_totals_to_the_cent");
}

TEST_F(FullReportContentTest, ATemplateMissingMostColumnsShowsPills) {
  addRealisticTrades();
  // Must follow addRealisticTrades(), which adds the columns. The trades keep their values; hiding
  // the columns alone makes the report call them missing.
  conn().run("UPDATE template_columns SET is_visible = 0 WHERE semantic_type <> 'TRADE_RESULT'");
  open();
  const auto pills = page->findChildren<MissingColumnsPills*>();
  ASSERT_FALSE(pills.isEmpty());
  bool direction = false;
  for (auto* p : pills) {
    EXPECT_LE(p->scale(), 1.0);
    if (p->names() == QStringList{QStringLiteral("Direction")}) direction = true;
  }
  EXPECT_TRUE(direction);
  EXPECT_EQ(page->findChildren<ReportSection*>().size(), 13);
  EXPECT_EQ(page->model().symbols->breakdownRow("By win rate").missingColumns, std::vector<std::string>{"Ticker"});
  grab("full_report_missing_columns");
}

TEST_F(FullReportContentTest, PillsShrinkToFitAndNeverGrow) {
  // Doubling the natural width leaves the scale at 1; half of it gives 0.5, with 0.01 of slack for
  // the integer halving.
  MissingColumnsPills pills({QStringLiteral("Result"), QStringLiteral("Net R")}, true);
  const int natural = pills.sizeHint().width();
  pills.resize(natural * 2, pills.sizeHint().height());
  EXPECT_DOUBLE_EQ(pills.scale(), 1.0);
  pills.resize(natural / 2, pills.sizeHint().height());
  EXPECT_NEAR(pills.scale(), 0.5, 0.01);
}

TEST_F(FullReportContentTest, BreakdownCellsShowDashesOrNamesWithTheValue) {
  // No names and no value give the em dash and no tip; otherwise the tip joins names and value
  // with two spaces.
  BreakdownCell empty("", "", std::nullopt);
  EXPECT_EQ(empty.findChild<ReportText*>()->text(), QStringLiteral("\u2014"));
  EXPECT_TRUE(empty.tip().isEmpty());
  BreakdownCell cell("A, B", "60%", std::nullopt);
  EXPECT_EQ(cell.tip(), QStringLiteral("A, B  60%"));
}

}  // namespace
}  // namespace vp::state_tests

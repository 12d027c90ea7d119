#include "state/providers/full_report_provider.h"

#include <gtest/gtest.h>

#include "state/providers/datetime_settings_provider.h"
#include "state/providers/trades_table_provider.h"
#include "state/support/trade_stats_rows_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

class FullReportState : public TradeStatsRowsTest {
 protected:
  void SetUp() override {
    TradeStatsRowsTest::SetUp();
    c().notifier(selectedPeriodProvider).set(Period::allTime);
    addColumn("res", "TRADE_RESULT", "text", 0);
    addColumn("trig", "TRIGGERS", "multiselect", 1);
    addColumn("net", "NET_RISK_RESULT", "number", 2);
    addColumn("sc", "SCENARIO_RESULT", "text", 3, "tpl", false);  // hidden: counts as missing
  }
  void addWith(const std::string& id, const char* result, Json cells, const std::string& source) {
    add({id, at(2026, 5, 11, 9), result, std::nullopt, result == std::string("take") ? 1.0 : -1.0});
    conn().run("UPDATE trades SET data = ?, source = ? WHERE id = ?", cells.dump(), source, id);
  }
  FullReportModelPtr model() {
    subs.push_back(c().listen(fullReportModelProvider, [](const auto&) {}));
    return c().read(fullReportModelProvider);
  }
  std::vector<Subscription> subs;
};

TEST_F(FullReportState, ColumnsGiveTypesAndTheLaterColumnOfAType) {
  db::TemplateColumn a, b, plain;
  a.id = "a", a.semanticType = "PNL_NET";
  b.id = "b", b.semanticType = "PNL_NET";
  plain.id = "p";
  EXPECT_EQ(fullReportColumnsOf({a, b, plain}),
            (FullReportColumns{{"PNL_NET"}, {{"PNL_NET", "b"}}}));
}

// The cells of "Where's my edge & my hole" come from every live trade of the sheet, so a
// source selection in the grid leaves that section in step with the others.
TEST_F(FullReportState, TradeCellsIgnoreTheGridsSourceSelection) {
  addWith("m", "take", Json{{"trig", Json::array({"Break"})}}, "manual");
  addWith("i", "stop", Json{{"trig", Json::array({"Retest"})}}, "csv_import");
  const auto all = model();
  ASSERT_EQ(all->tradeCounts.row("Total trades").cell.text, "2");
  EXPECT_EQ(all->edgeVsHole.breakdownRow("By trigger").bestGroups, "Break");
  EXPECT_EQ(all->edgeVsHole.breakdownRow("By trigger").worstGroups, "Retest");
  EXPECT_TRUE(all->overview.row("Total R").cell.missing.empty());
  EXPECT_EQ(all->overview.row("Net PnL").cell.missing, std::vector<std::string>{"Net PnL"});
  EXPECT_EQ(all->overview.row("WR by Scenario Result").cell.missing, std::vector<std::string>{"Scenario"});

  c().notifier(selectedSourceProvider).set(SourceSet{db::TradeSource::manual});
  EXPECT_EQ(StreamNotifier<state::TradeList>::liveValue(c().read(rawTradesProvider)).size(), 1u);
  const auto narrowed = c().read(fullReportModelProvider);
  EXPECT_EQ(narrowed->edgeVsHole.breakdownRow("By trigger"), all->edgeVsHole.breakdownRow("By trigger"));
}

TEST_F(FullReportState, HourBucketsFollowTheClockSetting) {
  prefs->setString(kTimeFormatKey, "twelveHour");
  add({"late", at(2026, 5, 11, 23, 15), "take", std::nullopt, 1.0});
  EXPECT_FALSE(c().read(fullReportUse24hProvider));
  EXPECT_EQ(model()->time.breakdownRow("Hour bucket").bestGroups, "11 PM\xE2\x80\x93" "12 AM");
}

TEST_F(FullReportState, SuppliedInputsReplaceOnlyThemselves) {
  addWith("m", "take", Json{{"trig", Json::array({"Break"})}}, "manual");
  TradeStats other;
  other.tradeId = "x";
  other.tradeResult = "stop";
  auto trades = std::make_shared<const TradeStatsList>(TradeStatsList{other});
  FullReportOverrides o;
  o.trades = trades;
  o.currency = std::optional<std::string>("EUR");
  const auto m = resolveFullReportModel(c(), o);
  EXPECT_EQ(m->tradeCounts.row("Losing trades").cell.text, "1");
  EXPECT_EQ(m->tradeCounts.row("Winning trades").cell.text, "\xE2\x80\x94");
  EXPECT_TRUE(m->tradeCounts.row("Losing trades").cell.missing.empty());  // the sheet's columns
}

}  // namespace
}  // namespace vp::state_tests

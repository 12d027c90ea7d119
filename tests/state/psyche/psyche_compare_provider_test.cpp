/*
 * Checks how a trade list is cut into blocks for comparison and how the providers feed that cut.
 * The slicing tests call computePsycheCompare directly on small trade lists and look at labels,
 * counts and skipped trades. The state tests replace the source providers in a ProviderContainer,
 * set the configuration through its notifier and read the result. A block's profile is then
 * compared with PsycheEngine::analyze over an input assembled by hand for the same trades, so the
 * slice bounds there have to match the configured chunk size and block limit.
 */
#include "state/providers/psyche_compare_provider.h"

#include <gtest/gtest.h>

#include "domain/utils/date_time_formatter.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/psyche_provider.h"
#include "state/providers/stream_notifier.h"
#include "state/providers/trades_table_provider.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

constexpr int64_t kDay = 86'400'000;
constexpr int64_t kMinute = 60'000;

// Noon as the default hour keeps a generated series inside one UTC date: run(250) starts at 12:00
// and its last trade enters at 16:09.
int64_t utcAt(int y, int mo, int d, int h = 12) {
  DateTimeFields f;
  f.year = y;
  f.month = mo;
  f.day = d;
  f.hour = h;
  return epochMsFromUtcFields(f);
}

TradeStats at(std::string id, std::optional<int64_t> entry, std::optional<int64_t> exit = std::nullopt) {
  TradeStats t;
  t.tradeId = std::move(id);
  t.entryTime = entry;
  // A given exit is taken as it is, an entry alone gets an exit five minutes later, and with
  // neither the trade has no time at all. An exit without an entry is possible too, which the
  // ordering test uses.
  t.exitTime = exit ? exit : (entry ? std::optional<int64_t>(*entry + 5 * kMinute) : std::nullopt);
  t.tradeResult = "take";
  t.rValueNet = 1;
  return t;
}

// n trades a minute apart, ids sorting in time order.
TradeStatsList run(int n, int64_t start = utcAt(2024, 3, 4)) {
  TradeStatsList out;
  for (int i = 0; i < n; ++i) {
    char id[16];
    // Zero padding keeps text order equal to time order: "t00009" sorts before "t00010", whereas
    // "t9" would sort after "t10".
    std::snprintf(id, sizeof id, "t%05d", i);
    out.push_back(at(id, start + i * kMinute));
  }
  return out;
}

PsycheInput utcLookups() {
  PsycheInput in;
  in.displayZone = utcZone();
  return in;
}

std::vector<std::string> labels(const PsycheCompareResult& r) {
  std::vector<std::string> out;
  for (const auto& b : r.blocks) out.push_back(b.label);
  return out;
}
std::vector<int> counts(const PsycheCompareResult& r) {
  std::vector<int> out;
  for (const auto& b : r.blocks) out.push_back(b.tradeCount);
  return out;
}

using Labels = std::vector<std::string>;
using Counts = std::vector<int>;

TEST(PsycheCompareSlicing, BlocksLabelsAndCounts) {
  // The defaults are chunks of 50 trades and at most 4 blocks, so 250 trades make five periods and
  // the oldest, 1–50, is dropped. An argument of std::nullopt in copyWith keeps the current value,
  // and the limit of 8 is more than the cases using it need.
  const PsycheCompareConfig defaults;
  const PsycheCompareConfig trades20 = defaults.copyWith(std::nullopt, 20, 8);
  const PsycheCompareConfig days2 = defaults.copyWith(PsycheSliceAxis::everyNDays, 2, 8);
  const PsycheCompareConfig days5 = defaults.copyWith(PsycheSliceAxis::everyNDays, 5, 8);
  const PsycheCompareConfig weeks = defaults.copyWith(PsycheSliceAxis::calendarWeek, std::nullopt, 8);
  const PsycheCompareConfig months = defaults.copyWith(PsycheSliceAxis::calendarMonth, std::nullopt, 8);

  TradeStatsList twelveDays;
  for (int d = 0; d < 12; ++d) twelveDays.push_back(at("d" + std::to_string(10 + d), utcAt(2024, 3, 4) + d * kDay));

  struct Case {
    const char* name;
    TradeStatsList trades;
    PsycheCompareConfig config;
    Labels labels;
    Counts counts;
  };
  // Labels run from the oldest kept block to the newest. A short last block is labelled in two
  // ways: for trades the end is the real last number, 41–53 with n 20, while for days it is the
  // full range, Days 11–15 although trading stops at day 12. Month labels carry no year, yet the
  // January trades of 2023 and 2024 stay in separate blocks.
  const Case cases[] = {
      {"250 trades at the default config", run(250), defaults,
       {"51–100", "101–150", "151–200", "201–250"}, {50, 50, 50, 50}},
      {"53 trades, n 20", run(53), trades20, {"1–20", "21–40", "41–53"}, {20, 20, 13}},
      {"chunkN 0 acts as 1", run(3), defaults.copyWith(std::nullopt, 0, 8), {"1–1", "2–2", "3–3"}, {1, 1, 1}},
      {"chunkN -3 acts as 1", {at("a", utcAt(2024, 3, 4)), at("b", utcAt(2024, 3, 5))}, defaults.copyWith(PsycheSliceAxis::everyNDays, -3, 8),
       {"Days 1–1", "Days 2–2"}, {1, 1}},
      {"more blocks than periods keep the newest", run(5), defaults.copyWith(std::nullopt, 1, 2), {"4–4", "5–5"},
       {1, 1}},
      {"Sunday joins the Monday six days before",
       {at("a", utcAt(2024, 3, 4)), at("b", utcAt(2024, 3, 10, 23)), at("c", utcAt(2024, 3, 11, 0))},
       weeks, {"Mar 4", "Mar 11"}, {2, 1}},
      {"a week across a month end", {at("a", utcAt(2024, 2, 28)), at("b", utcAt(2024, 3, 3))}, weeks, {"Feb 26"}, {2}},
      {"trading days count only dates with trades",
       {at("a", utcAt(2024, 3, 4)), at("b", utcAt(2024, 3, 5)), at("c", utcAt(2024, 3, 11))},
       days2, {"Days 1–2", "Days 3–4"}, {2, 1}},
      {"12 trading days, n 5", twelveDays, days5, {"Days 1–5", "Days 6–10", "Days 11–15"}, {5, 5, 2}},
      {"January of two years", {at("a", utcAt(2023, 1, 9)), at("b", utcAt(2024, 1, 9))}, months, {"Jan", "Jan"},
       {1, 1}},
      {"no trades", {}, defaults, {}, {}},
  };
  for (const auto& c : cases) {
    const PsycheCompareResult r = computePsycheCompare(c.trades, c.config, utcLookups());
    EXPECT_EQ(labels(r), c.labels) << c.name;
    EXPECT_EQ(counts(r), c.counts) << c.name;
    EXPECT_EQ(r.config, c.config) << c.name;
  }
}

TEST(PsycheCompareSlicing, CalendarFieldsFollowTheDisplayZone) {
  // 23:30 UTC on 31 January is 1 February in Berlin, 31 January in New York.
  const TradeStatsList trades = {at("a", utcAt(2024, 1, 31, 23) + 30 * kMinute)};
  const auto months = PsycheCompareConfig{}.copyWith(PsycheSliceAxis::calendarMonth);
  // Berlin is an hour ahead of UTC in January, giving 00:30 on the 1st, and New York five hours
  // behind, giving 18:30 on the 31st. The two inputs differ in nothing but the zone.
  PsycheInput berlin, newYork;
  berlin.displayZone = findZone("Europe/Berlin").zone;
  newYork.displayZone = findZone("America/New_York").zone;
  EXPECT_EQ(labels(computePsycheCompare(trades, months, berlin)), Labels{"Feb"});
  EXPECT_EQ(labels(computePsycheCompare(trades, months, newYork)), Labels{"Jan"});
}

TEST(PsycheCompareSlicing, OrderSkippedAndTimestamps) {
  const int64_t t0 = utcAt(2024, 3, 4);
  // The trades b, c and a share one time, so their ids decide the order. The trade with just an
  // exit is placed by that exit, a day earlier, and comes first; the two without a time are left
  // out of the order.
  const TradeStatsList trades = {at("b", t0), at("c", t0), at("a", t0), at("none-1", std::nullopt),
                                 at("exit-only", std::nullopt, t0 - kDay), at("none-2", std::nullopt)};
  std::vector<std::string> ids;
  for (const TradeStats* t : psycheCompareOrder(trades)) ids.push_back(t->tradeId);
  EXPECT_EQ(ids, (std::vector<std::string>{"exit-only", "a", "b", "c"}));

  // Four timed trades in chunks of 3 give 3 and 1; the two untimed ones are in no block and appear
  // in the skipped count instead.
  const auto r = computePsycheCompare(trades, PsycheCompareConfig{}.copyWith(std::nullopt, 3), utcLookups());
  EXPECT_EQ(r.skipped, 2);
  EXPECT_EQ(counts(r), (Counts{3, 1}));

  const TradeStatsList untimed = {at("x", std::nullopt), at("y", std::nullopt)};
  const auto empty = computePsycheCompare(untimed, PsycheCompareConfig{}, utcLookups());
  EXPECT_TRUE(empty.blocks.empty());
  EXPECT_EQ(empty.skipped, 2);
}

TEST(PsycheCompareSlicing, ChunkUnitCaptionsAndCopyWith) {
  struct Case {
    PsycheSliceAxis axis;
    int n;
    const char* text;
  };
  const Case cases[] = {{PsycheSliceAxis::everyNTrades, 50, "50 trades"},
                        {PsycheSliceAxis::everyNDays, 1, "1 trading day"},
                        {PsycheSliceAxis::everyNDays, 5, "5 trading days"},
                        {PsycheSliceAxis::calendarMonth, 1, "1 trades"}};
  for (const auto& c : cases) EXPECT_EQ(chunkUnit(c.axis, c.n), c.text);
  const PsycheCompareConfig d;
  // These comparisons pin the defaults and show that copyWith leaves the fields it isn't given:
  // choosing calendarWeek keeps 50 and 4.
  EXPECT_EQ(d, (PsycheCompareConfig{PsycheSliceAxis::everyNTrades, 50, 4}));
  EXPECT_EQ(d.copyWith(PsycheSliceAxis::calendarWeek), (PsycheCompareConfig{PsycheSliceAxis::calendarWeek, 50, 4}));
  EXPECT_EQ(d.copyWith(std::nullopt, std::nullopt, 7), (PsycheCompareConfig{PsycheSliceAxis::everyNTrades, 50, 7}));
}

db::TemplateColumn psycheCompareProviderColumn(std::string id, std::string type, std::optional<Json> categories = {}) {
  db::TemplateColumn c;
  c.id = std::move(id);
  c.semanticType = std::move(type);
  c.dropdownOptionCategories = std::move(categories);
  return c;
}

// 45 trades, winning in the morning and losing late, with exit reasons and stop-ATR cells.
TradeStatsList scoredTrades() {
  TradeStatsList out;
  for (int i = 0; i < 45; ++i) {
    // Nine days of five trades, entered hourly from 09:00 to 13:00: the first three of a day win
    // 1.5 R, the last two lose 1 R. The risk taken cycles through 100, 120, 140 and 160 dollars
    // against a plan of 100.
    TradeStats t = at("s" + std::to_string(100 + i), utcAt(2024, 3, 4 + i / 5, 9 + i % 5));
    t.tradeResult = i % 5 < 3 ? "take" : "stop";
    t.rValueNet = i % 5 < 3 ? 1.5 : -1.0;
    t.plannedRiskDollars = 100;
    t.riskDollars = 100 + (i % 4) * 20;
    out.push_back(t);
  }
  return out;
}

TEST(PsycheCompareState, OwnComparisonReadsNoStopAtrNoCategoriesAndA24HourClock) {
  const TradeStatsList trades = scoredTrades();
  // The sheet does hold a stop-ATR column and a category for "Fomo", and the rows have cells for
  // both, which gives the comparison something to leave out. In the same way the formatter below
  // is set to twelve hours while the expected input uses the 24-hour clock.
  const ColumnList columns = {psycheCompareProviderColumn("exit", "EXIT_REASON"), psycheCompareProviderColumn("atr", "STOP_ATR"),
                              psycheCompareProviderColumn("ctx", "TRADE_CONTEXT", Json{{"Fomo", "psychological"}})};
  state::TradeList rows;
  for (const auto& t : trades) {
    auto r = std::make_shared<db::Trade>();
    r->id = t.tradeId;
    r->data = {{"exit", t.tradeResult == "take" ? "Take profit" : "Manual stop"}, {"atr", "0.3"}, {"ctx", "Fomo"}};
    rows.push_back(r);
  }
  ProviderContainer c({
      dashboard::filteredTradeStatsProvider.overrideWithValue(std::make_shared<const TradeStatsList>(trades)),
      allColumnsProvider.overrideWith([columns](Ref&) { return StreamNotifier<ColumnList>::single(columns); }),
      rawTradesProvider.overrideWith([rows](Ref&) { return StreamNotifier<state::TradeList>::single(rows); }),
      userTimezoneProvider.overrideWithValue(utcZone()),
      dateTimeFormatterProvider.overrideWithValue(
          DateTimeFormatter(ResolvedDateFormat::mmddyyyy, ResolvedTimeFormat::twelveHour, utcZone())),
  });
  // 45 trades in chunks of 20 make three periods, and the limit of 2 drops 1–20. Block 0 is
  // therefore trades 21–40, which is the range from offset 20 up to 40 in the expected input.
  c.notifier(psycheCompareConfigProvider).set(PsycheCompareConfig{}.copyWith(std::nullopt, 20, 2));
  const PsycheCompareResult r = c.read(psycheCompareProvider);
  ASSERT_EQ(labels(r), (Labels{"21–40", "41–45"}));

  PsycheInput expected = ownPsycheInput(nullptr, columns, rows, true, utcZone());
  // Cleared after assembly because ownPsycheInput fills both from the sheet, and the own
  // comparison works without them.
  expected.stopAtrById.clear();
  expected.contextCategories.clear();
  expected.trades = std::make_shared<const TradeStatsList>(trades.begin() + 20, trades.begin() + 40);
  EXPECT_EQ(r.blocks[0].profile, PsycheEngine::analyze(expected));
  EXPECT_TRUE(r.blocks[0].profile.edgeScore);
  EXPECT_FALSE(r.blocks[1].profile.edgeScore);  // 5 trades: not scored

  // A tap writes a new configuration and the result follows.
  c.notifier(psycheCompareConfigProvider).set(PsycheCompareConfig{}.copyWith(PsycheSliceAxis::everyNDays, 3, 8));
  EXPECT_EQ(labels(c.read(psycheCompareProvider)), (Labels{"Days 1–3", "Days 4–6", "Days 7–9"}));
}

TEST(PsycheCompareState, MenteeComparisonReadsStopAtr) {
  const TradeStatsList trades = scoredTrades();
  const JsonMapList sheets = {Json{{"id", "s1"}, {"template_id", "tpl"}}};
  const JsonMapListById columns = {
      {"tpl", {Json{{"id", "atr"}, {"semantic_type", "STOP_ATR"}, {"deleted_at", nullptr}}}}};
  JsonMapList rows = {Json{{"data", {{"atr", "9"}}}}};  // no id: skipped
  for (const auto& t : trades) rows.push_back(Json{{"id", t.tradeId}, {"data", {{"atr", "0.3"}}}});
  const JsonMapListById bySheet = {{"s1", rows}};
  ProviderContainer c({
      menteeDomainTradeStatsProvider.overrideWith(
          [trades](Ref&, const std::string&) { return std::make_shared<const TradeStatsList>(trades); }),
      menteeSheetsProvider.overrideWith([sheets](Ref&, const std::string&) { return sheets; }),
      menteeTemplateColumnsProvider.overrideWith([columns](Ref&, const std::string&) { return columns; }),
      menteeTradesBySheetProvider.overrideWith([bySheet](Ref&, const std::string&) { return bySheet; }),
      userTimezoneProvider.overrideWithValue(utcZone()),
      dateTimeFormatterProvider.overrideWithValue(DateTimeFormatter()),
  });
  c.notifier(psycheCompareConfigProvider).set(PsycheCompareConfig{}.copyWith(std::nullopt, 40, 2));
  const PsycheCompareResult r = c.read(menteePsycheCompareProvider("m"));
  ASSERT_EQ(labels(r), (Labels{"1–40", "41–45"}));
  PsycheInput expected = menteePsycheInput(nullptr, sheets, std::nullopt, columns, bySheet, true, utcZone());
  // Makes sure stop-ATR entries are present for the 45 trades before the profiles are compared;
  // with an empty map the test would say nothing about reading them. The row without an id adds no
  // 46th entry.
  ASSERT_EQ(expected.stopAtrById.size(), trades.size());
  expected.contextCategories.clear();
  expected.trades = std::make_shared<const TradeStatsList>(trades.begin(), trades.begin() + 40);
  EXPECT_EQ(r.blocks[0].profile, PsycheEngine::analyze(expected));
  EXPECT_FALSE(c.read(menteePsycheCompareModeProvider("m")));
  EXPECT_FALSE(c.read(psycheCompareModeProvider));
}

}  // namespace
}  // namespace vp::state_tests

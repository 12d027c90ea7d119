// The own profile's cell cache against a fresh read after every kind of change a sheet
// goes through, and the positional inputs against the by-id inputs they replace.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "domain/utils/time_utils.h"
#include "state/providers/psyche_provider.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

constexpr int64_t kPsycheCellCacheBase = 1709769600000;  // 2024-03-07 00:00 UTC

db::TemplateColumn column(std::string id, std::string type) {
  db::TemplateColumn c;
  c.id = std::move(id);
  c.semanticType = std::move(type);
  return c;
}

// The position of "ctx" matters: the custom category goes onto index 7, so a column inserted ahead
// of it would attach "My tag" to a different type.
ColumnList allColumns() {
  ColumnList columns = {column("exit", "EXIT_REASON"),   column("entry", "ENTRY_PRICE"),
                        column("exitp", "EXIT_PRICE"),   column("stop", "STOP_LOSS_PRICE"),
                        column("target", "TAKE_PROFIT_PRICE"), column("atr", "STOP_ATR"),
                        column("emo", "EMOTION_AFTER"),  column("ctx", "TRADE_CONTEXT"),
                        column("mkt", "MARKET_CONDITION")};
  columns[7].dropdownOptionCategories = Json{{"My tag", "psychological"}};
  return columns;
}

// The number fixes the id and the cells other than the exit reason, so two calls with equal
// arguments give separate objects with equal content. The remainders mix cell shapes: row 0 gets
// stop "n/a", exit price 1097, a list as emotion and an empty context, while row 1 gets stop
// "1,095", exit price 1098 and plain texts.
TradePtr rowOf(int i, const std::string& exitReason) {
  auto t = std::make_shared<db::Trade>();
  t->id = "t" + std::to_string(i);
  t->data = {{"exit", exitReason},
             {"entry", "1,100.00"},
             {"exitp", 1100 + (i % 7) - 3},
             {"stop", i % 5 ? Json("1,095") : Json("n/a")},
             {"target", 1110},
             {"atr", 0.3 + (i % 4) / 10.0},
             {"emo", i % 3 ? Json("relief") : Json::array({"Euphoria", "calm"})},
             {"ctx", i % 4 ? Json("Revenge entry, My tag") : Json("")},
             {"mkt", i % 6 ? "calm" : "News day"}};
  return t;
}

// A skipped trade leaves a gap in the ids without renumbering the others; the default -1 matches
// no index. Entries lie 47 minutes apart and holding times run from 5 to 34 minutes, so
// neighbouring trades don't overlap. Trades 0, 3, 6 and so on lose 1 R, the rest win 1.5 R.
TradeStatsListPtr tradesOf(int count, int skip = -1) {
  auto list = std::make_shared<TradeStatsList>();
  for (int i = 0; i < count; ++i) {
    if (i == skip) continue;
    TradeStats t;
    t.tradeId = "t" + std::to_string(i);
    t.entryTime = kPsycheCellCacheBase + i * 47 * 60'000LL;
    t.exitTime = *t.entryTime + (5 + i % 30) * 60'000LL;
    t.tradeResult = i % 3 ? "take" : "stop";
    t.rValueNet = i % 3 ? 1.5 : -1.0;
    t.direction = i % 2 ? "Long" : "Short";
    list->push_back(std::move(t));
  }
  return list;
}

// The reference value: rows are read, indexed and laid out by trade position from scratch, with no
// cache taking part.
PsycheCells fresh(const TradeStatsList& trades, const PsycheColumnIds& ids, const state::TradeList& rows) {
  return *psychePositionalCells(trades, ids, psycheRowIndex(psycheCellRows(rows)));
}

TEST(PsycheCellCache, FollowsEveryChangeOfRowsTradesAndColumns) {
  const int n = 150;
  state::TradeList rows;
  for (int i = 0; i < n; ++i) rows.push_back(rowOf(i, i % 2 ? "Take profit" : "Stop loss"));
  TradeStatsListPtr trades = tradesOf(n);
  PsycheColumnIds ids = psycheColumnIds(allColumns());

  struct Step {
    const char* name;
    std::function<void()> change;
  };
  // Steps build on one another: the lambdas capture by reference and the changes add up, so moving
  // one alters the rows the later ones work on. After the deletion, for instance, trade t10 stays
  // in the list with no row behind it.
  const Step steps[] = {
      {"first read", [] {}},
      {"one cell edited", [&] { rows[3] = rowOf(3, "Manual stop"); }},
      {"the same edit again", [&] { rows[3] = rowOf(3, "Manual stop"); }},
      {"many rows edited", [&] {
         for (int i = 0; i < n; i += 2) rows[i] = rowOf(i, "EOD");
       }},
      {"a row deleted", [&] { rows.erase(rows.begin() + 10); }},
      {"rows reordered", [&] { std::reverse(rows.begin(), rows.end()); }},
      {"a later row with the same id", [&] { rows.push_back(rowOf(20, "Trailing")); }},
      {"an empty slot in the list", [&] { rows.insert(rows.begin() + 5, nullptr); }},
      {"a new trade list with the same ids", [&] { trades = tradesOf(n); }},
      {"a trade filtered out", [&] { trades = tradesOf(n, 7); }},
      {"a cell edited after that", [&] { rows[40] = rowOf(static_cast<int>(n - 1 - 40), "news"); }},
      {"stop-ATR column gone", [&] { ids = psycheColumnIds(allColumns(), /*withStopAtr=*/false); }},
      {"the exit reason read from another column", [&] { ids.exitReason = "mkt"; }},
      {"no rows", [&] { rows.clear(); }},
  };
  // One cache serves the whole sequence, because the move from the previous step's table to the
  // next is what is tested; a new cache per step would have no earlier table to start from.
  PsycheCellCache cache;
  for (const auto& step : steps) {
    step.change();
    // Nothing else holds the last table, so a small change patches it in place.
    EXPECT_EQ(*cache.cellsFor(trades, ids, rows), fresh(*trades, ids, rows)) << step.name;
  }
}

TEST(PsycheCellCache, ATableStillHeldIsNeverChanged) {
  state::TradeList rows;
  for (int i = 0; i < 30; ++i) rows.push_back(rowOf(i, "Take profit"));
  const TradeStatsListPtr trades = tradesOf(30);
  const PsycheColumnIds ids = psycheColumnIds(allColumns());
  PsycheCellCache cache;
  const auto held = cache.cellsFor(trades, ids, rows);
  // A copy by value is needed: comparing the held table with itself later could not show a change
  // made in place.
  const PsycheCells before = *held;
  rows[4] = rowOf(4, "Manual stop");
  const auto next = cache.cellsFor(trades, ids, rows);
  EXPECT_EQ(*held, before);
  EXPECT_EQ(*next, fresh(*trades, ids, rows));
  // Trade t4 sits at position 4 of the tables, so the edit has to show there in the new table and
  // not in the held one.
  EXPECT_NE(held->exitReason[4], next->exitReason[4]);
}

TEST(PsycheCellCache, PositionalInputsGiveTheProfilesOfTheByIdInputs) {
  state::TradeList rows;
  for (int i = 0; i < 120; ++i) rows.push_back(rowOf(i, i % 3 ? "Take profit" : "Manual stop"));
  rows.push_back(rowOf(8, "Stop loss"));  // the later row wins in both forms
  const TradeStatsListPtr trades = tradesOf(125);  // five trades without a row
  const ColumnList columns = allColumns();
  const auto* zone = findZone("Europe/Berlin").zone;
  PsycheCellCache cache;
  // The cache lives outside the loop, so the second pass meets a table filled by the first, with
  // just the clock setting changed.
  for (bool clock24 : {true, false}) {
    const PsycheProfile expected = PsycheEngine::analyze(ownPsycheInput(trades, columns, rows, clock24, zone));
    // Without this guard the comparisons could pass on two profiles that are both empty for lack
    // of data.
    ASSERT_FALSE(expected.insufficient);
    EXPECT_EQ(PsycheEngine::analyze(ownPsycheInputByPosition(trades, columns, rows, clock24, zone)), expected);
    EXPECT_EQ(PsycheEngine::analyze(ownPsycheInputByPosition(trades, columns, rows, clock24, zone, &cache)), expected);
  }

  // The mentee's sheet as maps: a deleted column first, a row without an id, a non-map row.
  const JsonMapList sheets = {Json{{"id", "s1"}, {"template_id", "tpl"}}};
  JsonMapList columnMaps = {Json{{"id", "gone"}, {"semantic_type", "EXIT_REASON"}, {"deleted_at", "2024-01-01"}}};
  for (const auto& c : columns)
    columnMaps.push_back(Json{{"id", c.id}, {"semantic_type", *c.semanticType}, {"deleted_at", nullptr}});
  // Neither of these two may add cells: the first has an exit reason but no id to tie it to a
  // trade, the second isn't an object. The real rows follow, including the second t8, so
  // duplicates are covered here too.
  JsonMapList rowMaps = {Json{{"data", {{"exit", "Manual stop"}}}}, Json("not a row")};
  for (const auto& r : rows) rowMaps.push_back(Json{{"id", r->id}, {"data", r->data.toJson()}});
  const JsonMapListById templates = {{"tpl", columnMaps}};
  const JsonMapListById bySheet = {{"s1", rowMaps}};
  EXPECT_EQ(PsycheEngine::analyze(
                menteePsycheInputByPosition(trades, sheets, std::nullopt, templates, bySheet, true, zone)),
            PsycheEngine::analyze(menteePsycheInput(trades, sheets, std::nullopt, templates, bySheet, true, zone)));
}

}  // namespace
}  // namespace vp::state_tests

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "state/providers/trades_display_pipeline.h"
#include "state/trades_table/pipeline_fixture.h"

namespace vp::state {
namespace {

using namespace pipeline_tests;

using Ids = std::vector<std::string>;

Ids run(const TradeList& raw, const std::vector<db::TemplateColumn>& columns, std::optional<SortState> sort,
        const FilterMap& filters = {}) {
  TextSet hidden;
  Ids out;
  for (const auto& t : computeDisplayTrades({raw, columns, std::move(sort), filters, hidden})) out.push_back(t->id);
  return out;
}

TEST(PipelineLastN, KeepsTheLatestByEntryTime) {
  std::vector<db::TemplateColumn> columns = {column("entry", "datetime", "ENTRY_DATETIME")};
  TradeList raw;
  // Query order (newest created first) differs from entry order on purpose.
  const char* entries[] = {"2024-01-03T10:00", "2024-01-09T10:00", "2024-01-01T10:00", "2024-01-07T10:00",
                           "",                 "2024-01-05T10:00", "bad",              "2024-01-10T10:00",
                           "2024-01-02T10:00", "2024-01-08T10:00"};
  for (int i = 0; i < 10; ++i) raw.push_back(trade("t" + std::to_string(i), {{"entry", entries[i]}}));

  EXPECT_EQ(run(raw, columns, std::nullopt, {{kLastNTradesKey, "5"}}), (Ids{"t7", "t1", "t9", "t3", "t5"}));
  // Trades without an entry time (empty or unreadable) come last, in query order.
  EXPECT_EQ(run(raw, columns, std::nullopt, {{kLastNTradesKey, "9"}}),
            (Ids{"t7", "t1", "t9", "t3", "t5", "t0", "t8", "t2", "t4"}));

  TradeList three(raw.begin(), raw.begin() + 3);
  for (const char* n : {"5", "3", "0", "-2", "abc", "2.5", ""}) {
    EXPECT_EQ(run(three, columns, std::nullopt, {{kLastNTradesKey, n}}), (Ids{"t0", "t1", "t2"})) << n;
  }
}

TEST(PipelineLastN, EntryTimeFromDateAndTimeColumnsAndTheLastColumnOfAType) {
  std::vector<db::TemplateColumn> columns = {column("old", "datetime", "ENTRY_DATETIME"),
                                             column("dt", "datetime", "ENTRY_DATETIME"),
                                             column("d", "date", "ENTRY_DATE"), column("tm", "time", "ENTRY_TIME")};
  TradeList raw = {
      trade("a", {{"old", "2030-01-01T00:00"}, {"dt", "2024-01-01T10:00"}}),  // the last ENTRY_DATETIME counts
      trade("b", {{"d", "2024-01-02"}, {"tm", "09:00"}}),                     // date and time joined
      trade("c", {{"dt", ""}, {"d", "2024-01-02"}, {"tm", "08:00"}}),         // empty date-time: date and time
      trade("d", {{"d", "2024-01-01"}}),                                      // date alone, midnight
      trade("e", {{"dt", "garbage"}, {"d", "2030-01-01"}}),                   // unreadable: no entry time
  };
  EXPECT_EQ(run(raw, columns, std::nullopt, {{kLastNTradesKey, "4"}}), (Ids{"b", "c", "a", "d"}));
}

TEST(PipelineSort, ColumnComparisons) {
  std::vector<db::TemplateColumn> columns = {column("pnl", "number"), column("name", "text"),
                                             column("day", "date")};
  TradeList raw = {trade("a", {{"pnl", "5"}, {"name", "beta"}, {"day", "2024-01-10"}}),
                   trade("b", {{"name", "Alpha"}, {"day", "2024-01-02"}}),
                   trade("c", {{"pnl", ""}, {"name", "alpha"}, {"day", "2024-1-5"}}),
                   trade("d", {{"pnl", "-2"}, {"day", "2024-01-03"}}),
                   trade("e", {{"pnl", "n/a"}, {"name", "Gamma"}}),
                   trade("f", {{"pnl", 12}, {"name", ""}})};

  // Missing first descending; empty text and unreadable text sort as 0 (stable among equals).
  EXPECT_EQ(run(raw, columns, SortState{"pnl", false}), (Ids{"b", "f", "a", "c", "e", "d"}));
  EXPECT_EQ(run(raw, columns, SortState{"pnl", true}), (Ids{"d", "c", "e", "a", "f", "b"}));
  // Texts compare lower-cased; the empty text is a value, a missing cell is not.
  EXPECT_EQ(run(raw, columns, SortState{"name", true}), (Ids{"f", "b", "c", "a", "e", "d"}));
  // Dates compare as written.
  EXPECT_EQ(run(raw, columns, SortState{"day", true}), (Ids{"b", "d", "a", "c", "e", "f"}));
}

TEST(PipelineSort, HoldingTimeFromTheCellOrFromEntryAndExit) {
  std::vector<db::TemplateColumn> columns = {column("entry", "datetime", "ENTRY_DATETIME"),
                                             column("exit", "datetime", "EXIT_DATETIME"),
                                             column("hold", "computed", "HOLDING_TIME")};
  TradeList raw = {
      trade("a", {{"hold", "2h"}}),
      trade("b", {{"hold", "1:30"}}),                                                      // 90 minutes
      trade("c", {{"entry", "2024-01-01T10:00"}, {"exit", "2024-01-01T13:00"}}),           // 3 h from the times
      trade("d", {{"hold", "soon"}, {"entry", "2024-01-01T10:00"}, {"exit", "2024-01-01T10:45:30"}}),
      trade("e", {{"entry", "2024-01-01T10:00"}, {"exit", "2024-01-01T09:00"}}),           // exit before: none
      trade("f", {{"hold", "45s"}}),
  };
  EXPECT_EQ(run(raw, columns, SortState{"hold", true}), (Ids{"f", "d", "b", "a", "c", "e"}));
  EXPECT_EQ(run(raw, columns, SortState{"hold", false}), (Ids{"e", "c", "a", "b", "d", "f"}));
}

TEST(PipelineSort, ASortOnAColumnNotShownLeavesTheOrder) {
  std::vector<db::TemplateColumn> columns = {column("pnl", "number")};
  TradeList raw = {trade("a", {{"pnl", "1"}, {"x", "3"}}), trade("b", {{"pnl", "2"}, {"x", "1"}}),
                   trade("c", {{"pnl", "3"}, {"x", "2"}})};
  EXPECT_EQ(run(raw, columns, SortState{"x", true}), (Ids{"a", "b", "c"}));
  EXPECT_EQ(run(raw, columns, std::nullopt), (Ids{"a", "b", "c"}));
  // The last-N order stays when the sort column is not shown.
  std::vector<db::TemplateColumn> withEntry = {column("pnl", "number"), column("e", "datetime", "ENTRY_DATETIME")};
  TradeList dated = {trade("a", {{"e", "2024-01-01"}}), trade("b", {{"e", "2024-01-03"}}),
                     trade("c", {{"e", "2024-01-02"}})};
  EXPECT_EQ(run(dated, withEntry, SortState{"x", true}, {{kLastNTradesKey, "2"}}), (Ids{"b", "c"}));
  EXPECT_EQ(run(dated, withEntry, SortState{"pnl", true}, {{kLastNTradesKey, "2"}}), (Ids{"b", "c"}));
}

TEST(PipelineSort, UnchangedTradesAreTheSameObjects) {
  std::vector<db::TemplateColumn> columns = {column("pnl", "number")};
  TradeList raw = {trade("a", {{"pnl", "2"}}), trade("b", {{"pnl", "1"}})};
  TextSet hidden;
  FilterMap filters;
  auto shown = computeDisplayTrades({raw, columns, SortState{"pnl", true}, filters, hidden});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].get(), raw[1].get());
  EXPECT_EQ(shown[1].get(), raw[0].get());
}

// A list long enough to be filtered and keyed on several threads, its cells stored in
// differing key orders (each thread's cell lookups start from their own guess): the same
// trades in the same order as taken one by one, ties in list order.
TEST(PipelineSort, ALongListFiltersAndSortsAsOneTakenTradeByTrade) {
  std::vector<db::TemplateColumn> columns = {column("dir", "dropdown"), column("pnl", "number"),
                                             column("note", "text")};
  TradeList raw;
  TextSet hidden;
  struct Row {
    std::string id;
    bool shown;
    double pnl;
  };
  std::vector<Row> rows;
  for (int i = 0; i < 6000; ++i) {
    const std::string id = "t" + std::to_string(i);
    const bool isLong = i % 3 != 0;
    const int pnl = (i * 7919) % 101 - 50;  // many ties
    Json cells = i % 2 ? Json{{"dir", isLong ? "Long" : "Short"}, {"pnl", std::to_string(pnl)}}
                       : Json{{"note", "n"}, {"pnl", pnl}, {"dir", isLong ? "Long" : "Short"}};
    raw.push_back(trade(id, std::move(cells)));
    if (i % 97 == 0) hidden.insert(id);
    rows.push_back({id, isLong && i % 97 != 0, double(pnl)});
  }
  for (bool ascending : {true, false}) {
    std::vector<Row> expected;
    for (const auto& r : rows)
      if (r.shown) expected.push_back(r);
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const Row& a, const Row& b) { return ascending ? a.pnl < b.pnl : a.pnl > b.pnl; });
    Ids want;
    for (const auto& r : expected) want.push_back(r.id);
    Ids got;
    FilterMap filters{{"dir", "Long"}};
    for (const auto& t : computeDisplayTrades({raw, columns, SortState{"pnl", ascending}, filters, hidden}))
      got.push_back(t->id);
    EXPECT_EQ(got, want) << (ascending ? "ascending" : "descending");
  }
}

// A sort that starts from the last one's result (a few trades changed, gone or joined)
// gives what a sort from scratch gives, under every kind of key and both directions, ties
// and missing values included; a change of many trades, the very list again, another
// column or direction, and a list that is not the last one's all come out alike too.
TEST(PipelineSort, ASortFromTheLastOnesResultEqualsAFullSort) {
  const std::vector<db::TemplateColumn> columns = {
      column("pnl", "number"), column("name", "text"), column("day", "date"),
      column("entry", "datetime", "ENTRY_DATETIME"), column("exit", "datetime", "EXIT_DATETIME"),
      column("hold", "computed", "HOLDING_TIME")};
  std::mt19937 rng(7);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  int made = 0;
  // Few distinct values, so that ties are many; some cells missing.
  auto makeTrade = [&](const std::string& id) {
    Json cells = Json::object();
    if (pick(6)) cells["pnl"] = pick(4) ? std::to_string(pick(9) - 4) : "x";
    if (pick(6)) cells["name"] = std::string(1, static_cast<char>(pick(2) ? 'a' + pick(4) : 'A' + pick(4)));
    if (pick(6)) cells["day"] = "2024-01-0" + std::to_string(1 + pick(5));
    if (pick(5)) cells["entry"] = "2024-01-01T1" + std::to_string(pick(4)) + ":00";
    if (pick(5)) cells["exit"] = "2024-01-01T1" + std::to_string(2 + pick(4)) + ":00";
    if (!pick(4)) cells["hold"] = std::to_string(1 + pick(3)) + "h";
    ++made;
    return trade(id, std::move(cells));
  };
  TextSet hidden;
  FilterMap filters;
  for (const char* key : {"pnl", "name", "day", "hold"}) {
    for (bool ascending : {true, false}) {
      const SortState sort{key, ascending};
      const std::string what = std::string(key) + (ascending ? " ascending" : " descending");
      TradeList raw;
      for (int i = 0; i < 300; ++i) raw.push_back(makeTrade("t" + std::to_string(made)));
      DisplaySortCache cache;
      auto expectFull = [&](const char* step) {
        const auto fromLast = computeDisplayTrades({raw, columns, sort, filters, hidden, nullptr, &cache});
        const auto full = computeDisplayTrades({raw, columns, sort, filters, hidden});
        ASSERT_EQ(fromLast, full) << what << ", " << step;
      };
      expectFull("first");
      expectFull("the same list");
      for (int round = 0; round < 40; ++round) {
        // One to a few changes at random places: edited, gone, joined.
        const int changes = 1 + pick(4);
        for (int c = 0; c < changes && !raw.empty(); ++c) {
          const auto at = static_cast<size_t>(pick(static_cast<int>(raw.size())));
          switch (pick(3)) {
            case 0: {
              auto edited = makeTrade(raw[at]->id);
              raw[at] = edited;
              break;
            }
            case 1:
              raw.erase(raw.begin() + static_cast<std::ptrdiff_t>(at));
              break;
            default:
              raw.insert(raw.begin() + static_cast<std::ptrdiff_t>(at), makeTrade("t" + std::to_string(made)));
          }
        }
        expectFull("after a few changes");
      }
      // Past what is followed: every trade edited.
      for (auto& t : raw) t = makeTrade(t->id);
      expectFull("after every trade changed");
      // The same trades in another order.
      std::shuffle(raw.begin(), raw.end(), rng);
      expectFull("after a shuffle");
    }
  }
  // One cache across columns and directions.
  TradeList raw;
  for (int i = 0; i < 200; ++i) raw.push_back(makeTrade("u" + std::to_string(i)));
  DisplaySortCache cache;
  for (const char* key : {"pnl", "pnl", "name", "hold", "day"})
    for (bool ascending : {true, false}) {
      const auto at = static_cast<size_t>(pick(200));
      raw[at] = makeTrade(raw[at]->id);
      EXPECT_EQ(computeDisplayTrades({raw, columns, SortState{key, ascending}, filters, hidden, nullptr, &cache}),
                computeDisplayTrades({raw, columns, SortState{key, ascending}, filters, hidden}))
          << key << ascending;
    }
  // No sort: the trades as they are, and nothing kept.
  EXPECT_EQ(computeDisplayTrades({raw, columns, std::nullopt, filters, hidden, nullptr, &cache}), raw);
  EXPECT_TRUE(cache.input.empty() && cache.output.empty());
}

}  // namespace
}  // namespace vp::state

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "state/providers/sheet_trades_cache.h"
#include "state/providers/trades_display_pipeline.h"
#include "state/trades_table/pipeline_fixture.h"

namespace vp::state {
namespace {

using namespace pipeline_tests;

using Ids = std::vector<std::string>;

TradeList abc() { return {trade("a", {}), trade("b", {}), trade("c", {})}; }

// A change made through a copy stays in that copy, whichever way it is made: the list it
// was copied from keeps its items, in their places.
TEST(TradeListSharing, AChangeMadeThroughACopyStaysInIt) {
  struct Case {
    const char* name;
    void (*change)(TradeList&);
    Ids changed;
  };
  const Case cases[] = {
      {"push_back", [](TradeList& l) { l.push_back(trade("d", {})); }, {"a", "b", "c", "d"}},
      {"an item set", [](TradeList& l) { l[1] = trade("x", {}); }, {"a", "x", "c"}},
      {"front", [](TradeList& l) { l.front() = trade("x", {}); }, {"x", "b", "c"}},
      {"insert at a place read before the copy",
       [](TradeList& l) {
         const TradeList& read = l;
         l.insert(read.begin() + 1, trade("x", {}));
       },
       {"a", "x", "b", "c"}},
      {"erase at a place read before the copy",
       [](TradeList& l) {
         const TradeList& read = l;
         l.erase(read.begin() + 2);
       },
       {"a", "b"}},
      {"erase a range", [](TradeList& l) { l.erase(l.cbegin(), l.cbegin() + 2); }, {"c"}},
      {"reverse through its iterators", [](TradeList& l) { std::reverse(l.begin(), l.end()); }, {"c", "b", "a"}},
      {"resize", [](TradeList& l) { l.resize(1); }, {"a"}},
      {"pop_back", [](TradeList& l) { l.pop_back(); }, {"a", "b"}},
      {"clear", [](TradeList& l) { l.clear(); }, {}},
  };
  for (const auto& c : cases) {
    const TradeList original = abc();
    TradeList copy = original;
    EXPECT_TRUE(copy.sharesItemsWith(original)) << c.name;
    c.change(copy);
    EXPECT_EQ(ids(copy), c.changed) << c.name;
    EXPECT_EQ(ids(original), (Ids{"a", "b", "c"})) << c.name;
    EXPECT_FALSE(copy.sharesItemsWith(original)) << c.name;
  }
}

TEST(TradeListSharing, EqualByItemsWhetherSharedOrNot) {
  const TradeList list = abc();
  TradeList same(list.begin(), list.end());
  EXPECT_FALSE(same.sharesItemsWith(list));
  EXPECT_EQ(same, list);
  same[0] = trade("a", {});  // another trade of the same id is another item
  EXPECT_NE(same, list);
  EXPECT_EQ(TradeList(), TradeList(std::vector<TradePtr>{}));
}

// The items of a large list let go of last are freed on another thread, and with them
// the trades nothing else holds.
TEST(TradeListSharing, ALargeListLetGoOfLastFreesItsTrades) {
  std::weak_ptr<const db::Trade> first;
  {
    TradeList large;
    for (int i = 0; i < 5000; ++i) large.push_back(trade("t" + std::to_string(i), {}));
    first = large[0];
    TradeList copy = large;
    large.clear();
    EXPECT_FALSE(first.expired());  // the copy holds them still
  }
  SheetTradesCache::awaitReleases();
  EXPECT_TRUE(first.expired());
}

// With nothing to leave out and no sort the grid's rows are the raw list itself; a sort
// makes a list of its own and leaves the raw one as it was.
TEST(TradeListSharing, TheDisplayedRowsShareTheRawListUntilSomethingNarrowsOrSortsThem) {
  const std::vector<db::TemplateColumn> columns = {column("pnl", "number")};
  const TradeList raw = {trade("a", {{"pnl", "3"}}), trade("b", {{"pnl", "1"}}), trade("c", {{"pnl", "2"}})};
  const TextSet noneHidden;
  const FilterMap noFilters;
  EXPECT_TRUE(computeDisplayTrades({raw, columns, std::nullopt, noFilters, noneHidden}).sharesItemsWith(raw));

  const TradeList sorted = computeDisplayTrades({raw, columns, SortState{"pnl", true}, noFilters, noneHidden});
  EXPECT_EQ(ids(sorted), (Ids{"b", "c", "a"}));
  EXPECT_EQ(ids(raw), (Ids{"a", "b", "c"}));

  const TextSet hidden = {"b"};
  const TradeList narrowed = computeDisplayTrades({raw, columns, std::nullopt, noFilters, hidden});
  EXPECT_EQ(ids(narrowed), (Ids{"a", "c"}));
  EXPECT_EQ(ids(raw), (Ids{"a", "b", "c"}));
}

}  // namespace
}  // namespace vp::state

#include <gtest/gtest.h>

#include "state/providers/sheet_trades_cache.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

using PipelineTradesCache = StateDbTest;

std::vector<std::string> ids(const state::TradeList& trades) {
  std::vector<std::string> out;
  for (const auto& t : trades) out.push_back(t->id);
  return out;
}

const state::TradePtr& byId(const state::TradeList& trades, const std::string& id) {
  for (const auto& t : trades)
    if (t->id == id) return t;
  static const state::TradePtr none;
  return none;
}

TEST_F(PipelineTradesCache, UnchangedTradesKeepTheirObjectChangedOnesAreReadAgain) {
  addTrade("a", Json{{"c1", "ES"}}, 10);
  addTrade("b", Json{{"c1", "NQ"}}, 30);
  addTrade("c", Json{{"c1", "CL"}}, 20);
  conn().run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
             "VALUES ('s2', ?, 'tpl', 'Sheet 2', 0, 0)",
             std::string(kUser));
  addTrade("other", Json{{"c1", "GC"}}, 40, "s2");
  state::SheetTradesCache cache;
  auto first = cache.read(*db, "s1", false);
  EXPECT_EQ(ids(first), (std::vector<std::string>{"b", "c", "a"}));

  auto again = cache.read(*db, "s1", false);
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(again[i].get(), first[i].get()) << first[i]->id;

  // A cell change (with its new updated_at) is read again; so is a change of another column
  // that left updated_at alone.
  conn().run("UPDATE trades SET data = ?, updated_at = 99 WHERE id = 'c'", std::string(R"({"c1":"RTY"})"));
  conn().run("UPDATE trades SET context = 'backtest' WHERE id = 'a'");
  auto changed = cache.read(*db, "s1", false);
  EXPECT_EQ(byId(changed, "b").get(), byId(first, "b").get());
  EXPECT_NE(byId(changed, "c").get(), byId(first, "c").get());
  EXPECT_EQ(byId(changed, "c")->data, (Json{{"c1", "RTY"}}));
  EXPECT_EQ(byId(changed, "c")->updatedAt, 99);
  EXPECT_NE(byId(changed, "a").get(), byId(first, "a").get());
  EXPECT_EQ(byId(changed, "a")->context, "backtest");
  EXPECT_EQ(*byId(changed, "b"), db->tradesDao().getTradesForSheet("s1")[0]);

  // Deleted trades leave the list and the cache.
  db->tradesDao().softDeleteTrade("b");
  EXPECT_EQ(ids(cache.read(*db, "s1", false)), (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_TRUE(cache.read(*db, "", false).empty());
}

TEST_F(PipelineTradesCache, MergeChildrenOnRequestAndUnreadableRowsSkipped) {
  addTrade("anchor", Json{{"c1", "ES"}}, 10);
  addTrade("child", Json{{"c1", "ES"}}, 5);
  addTrade("gone", Json{{"c1", "ES"}}, 7);
  addTrade("broken", Json::object(), 8);
  conn().run("UPDATE trades SET deleted_at = 50, linked_trade_ids = ? WHERE id = 'child'",
             std::string(R"({"mergedInto":"anchor"})"));
  conn().run("UPDATE trades SET deleted_at = 50 WHERE id = 'gone'");
  conn().run("UPDATE trades SET data = '[1,2]' WHERE id = 'broken'");

  state::SheetTradesCache cache;
  EXPECT_EQ(ids(cache.read(*db, "s1", false)), (std::vector<std::string>{"anchor"}));
  auto withChildren = cache.read(*db, "s1", true);
  EXPECT_EQ(ids(withChildren), (std::vector<std::string>{"anchor", "child"}));
  std::vector<std::string> daoIds;
  auto watch = db->tradesDao().watchTradesForSheetIncludingMergeChildren(
      "s1", [&](const std::vector<db::Trade>& rows) {
        daoIds.clear();
        for (const auto& r : rows) daoIds.push_back(r.id);
      },
      [](std::exception_ptr) {});
  EXPECT_EQ(daoIds, ids(withChildren));

  // Once repaired the row is read like any other.
  conn().run("UPDATE trades SET data = '{}' WHERE id = 'broken'");
  EXPECT_EQ(ids(cache.read(*db, "s1", false)), (std::vector<std::string>{"anchor", "broken"}));
}

}  // namespace
}  // namespace vp::state_tests

// The held trade-detail values follow a merge, a split and their undo once the operation
// hands its trade ids to invalidateTradeDetailFor, and only for those ids.
#include <gtest/gtest.h>

#include "data/database/daos/trade_fills_dao.h"
#include "data/database/daos/trades_dao.h"
#include "state/providers/trade_detail_provider.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

class TradeDetailInvalidationTest : public StateDbTest {
 protected:
  bool anchor(const std::string& id) {
    return c().read(state::isMergeAnchorProvider(state::VerifiedFillCountArgs{db, id})).value.value_or(false);
  }
  bool hasProvenance(const std::string& id) {
    const auto& v = c().read(state::tradeProvenanceProvider(state::TradeProvenanceArgs{db, id}));
    return v.value && v.value->has_value();
  }
  int64_t total(const std::string& id) {
    return c().read(state::verifiedFillCountProvider(state::VerifiedFillCountArgs{db, id})).value->total;
  }
  void pairOf(const std::string& tradeId) {
    addTrade(tradeId, Json::object(), 1, "s1", "api_sync");
    addFill(tradeId + "b", tradeId, 1, "BUY", "h");
    addFill(tradeId + "s", tradeId, 2, "SELL");
  }
};

TEST_F(TradeDetailInvalidationTest, HeldValuesFollowMergeAndUnmerge) {
  pairOf("a");
  pairOf("b");
  pairOf("c");
  ASSERT_FALSE(anchor("a"));
  ASSERT_FALSE(hasProvenance("a"));
  ASSERT_EQ(total("a"), 2);
  ASSERT_EQ(total("c"), 2);

  db->tradesDao().mergeTrades("a", {"b"});
  // Held for the run until told.
  EXPECT_FALSE(anchor("a"));
  EXPECT_EQ(total("a"), 2);
  state::invalidateTradeDetailFor(c(), db, {"a", "b"});
  EXPECT_TRUE(anchor("a"));
  EXPECT_TRUE(hasProvenance("a"));
  EXPECT_EQ(total("a"), 4);

  db->tradesDao().unmergeTrade("a");
  state::invalidateTradeDetailFor(c(), db, {"a", "b"});
  EXPECT_FALSE(anchor("a"));
  EXPECT_FALSE(hasProvenance("a"));
  EXPECT_EQ(total("a"), 2);
  EXPECT_EQ(total("b"), 2);

  // Other trades keep what they hold.
  addFill("c2", "c", 3, "BUY");
  state::invalidateTradeDetailFor(c(), db, {"a"});
  EXPECT_EQ(total("c"), 2);
}

}  // namespace
}  // namespace vp::state_tests

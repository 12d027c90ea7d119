/*
 * Checks how fills are stored, moved and counted, with most attention on fills pulled from the
 * cloud that meet local ones. An upsert may keep the local trade assignment, replace other copies
 * of the same execution, or fail and leave the table as it was. Local rows are seeded with the
 * fixture's raw inserts, the DAO method is run, and the result is read back through raw lookups
 * that also see deleted rows. The remaining tests cover batches that must succeed or fail as a
 * whole, deletion stamps, and id lists too long for one statement.
 */
#include "data/database/daos/trade_fills_dao.h"

#include "trade_store_fixture.h"

namespace vp::db::trade_store_tests {
namespace {

class TradeFillsDaoTest : public TradeStoreTest {
 protected:
  // A pulled fill with every column present, as the cloud deserialiser builds it.
  TradeFillsCompanion pulled(const std::string& id, const std::string& tradeId,
                             std::optional<std::string> externalId, const std::string& sheet = "s1") {
    // An empty optional assigned here means that the column is present and NULL, which differs
    // from calling reset() on the field, as later tests do to leave a column out. The values
    // differ from those addFill writes, so a test can tell which row a column came from.
    TradeFillsCompanion c;
    c.id = id;
    c.tradeId = tradeId;
    c.userId = std::string("u1");
    c.sheetId = std::optional<std::string>(sheet);
    c.externalId = externalId;
    c.fillTime = int64_t{50};
    c.side = std::string("SELL");
    c.price = 101.5;
    c.quantity = 2.0;
    c.commission = 0.5;
    c.rawData = std::optional<std::string>();
    c.source = std::string("api_sync");
    c.verifiedHash = std::optional<std::string>("h");
    c.verifiedAt = std::optional<int64_t>();
    c.verificationVersion = std::optional<int64_t>(2);
    c.createdAt = int64_t{40};
    c.updatedAt = int64_t{45};
    c.deletedAt = std::optional<int64_t>();
    c.lastSyncedAt = std::optional<int64_t>(46);
    return c;
  }
};

TEST_F(TradeFillsDaoTest, PulledFillKeepsItsLocalMergeOrSplitTrade) {
  // Fill f1 is local to trade A in each case. What varies is the source of A, or its absence, and
  // the trade named by the incoming row.
  struct Case {
    const char* name;
    const char* localTradeSource;  // nullptr: the local trade is missing
    const char* incomingTrade;
    const char* expectedTrade;
    int64_t expectedUpdatedAt;
  };
  // Only the case that keeps the local trade expects the fixture clock, 1'700'000'000, as its
  // update time, which makes the row newer than the pulled one. In the others the incoming 45 is
  // stored unchanged.
  static const Case cases[] = {
      {"user organized trade keeps it", "user_organized", "B", "A", 1'700'000'000},
      {"broker trade lets it move", "api_sync", "B", "B", 45},
      {"missing trade lets it move", nullptr, "B", "B", 45},
      {"same trade: plain upsert", "user_organized", "A", "A", 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case reuses the ids A, B and f1, so the rows of the case before must go first.
    conn().execute("DELETE FROM trade_fills; DELETE FROM trades;");
    if (c.localTradeSource) addTrade("A", Json::object(), TradeRow().withSource(c.localTradeSource));
    addTrade("B", Json::object());
    // In the missing-trade case this fill points to a trade that does not exist, and the insert
    // has to be accepted all the same.
    addFill("f1", "A", "BUY", 1, 100, 10);
    fills().upsertFromCloud(pulled("f1", c.incomingTrade, std::nullopt));
    TradeFill f = fill("f1");
    EXPECT_EQ(f.tradeId, c.expectedTrade);
    EXPECT_EQ(f.updatedAt, c.expectedUpdatedAt);
    EXPECT_EQ(f.side, "SELL");  // every other column is the incoming row's
    EXPECT_EQ(f.price, 101.5);
    EXPECT_EQ(f.verifiedHash, "h");
    EXPECT_EQ(f.lastSyncedAt, 46);
  }
}

TEST_F(TradeFillsDaoTest, PulledFillReplacesTheUsersOtherCopiesOfTheExecution) {
  addTrade("t", Json::object());
  // A live and a deleted copy share the execution id "E"; the upsert must drop both.
  addFill("live", "t", "BUY", 1, 1, 1, 0, "E");
  addFill("gone", "t", "BUY", 1, 1, 1, 0, "E", 5);
  addFill("noext", "t", "BUY", 1, 1, 1);
  // Written by hand because addFill always stores user u1. It shows that the same execution id
  // under another user is left alone.
  conn().run("INSERT INTO trade_fills (id, trade_id, user_id, external_id, fill_time, side, price, quantity, "
             "created_at, updated_at) VALUES ('other', 't', 'u2', 'E', 1, 'BUY', 1, 1, 0, 0)");
  fills().upsertFromCloud(pulled("new", "t", "E"));
  EXPECT_FALSE(fills().getFillRaw("live"));
  EXPECT_FALSE(fills().getFillRaw("gone"));
  EXPECT_TRUE(fills().getFillRaw("noext"));
  EXPECT_TRUE(fills().getFillRaw("other"));
  EXPECT_TRUE(fills().getFillRaw("new"));

  fills().upsertFromCloud(pulled("new2", "t", std::nullopt));  // no external id: nothing dropped
  // The four are noext, other, new and new2.
  EXPECT_EQ(fills().getFillIdsForTradesRaw({"t"}).size(), 4u);
}

TEST_F(TradeFillsDaoTest, FailedPulledFillKeepsTheLocalCopy) {
  // The pulled fill's sheet is not local yet: the write fails, and the local fill with
  // the same execution id must survive it.
  addTrade("t", Json::object());
  addFill("local", "t", "BUY", 1, 100, 10, 0, "E");
  // Comparing full dumps catches a change in any column, not just a lost row.
  const std::string before = dump({"trade_fills"});
  EXPECT_NE(errorOf([&] { fills().upsertFromCloud(pulled("new", "t", "E", "not-local")); }), "");
  EXPECT_EQ(dump({"trade_fills"}), before);

  TradeFillsCompanion noId = pulled("x", "t", std::nullopt);
  // An upsert without an id has no row to address and is refused.
  noId.id.reset();
  EXPECT_THROW(fills().upsertFromCloud(noId), InvalidDataError);
}

TEST_F(TradeFillsDaoTest, InsertFillsIsAllOrNothing) {
  addTrade("t", Json::object());
  addFill("existing", "t", "BUY", 1, 1, 1, 0, "E");
  TradeFillsCompanion a = pulled("a", "t", std::nullopt);
  TradeFillsCompanion collides = pulled("b", "t", "E");
  TradeFillsCompanion unknownSheet = pulled("c", "t", std::nullopt, "nope");
  TradeFillsCompanion missing = pulled("d", "t", std::nullopt);
  missing.side.reset();
  missing.price.reset();

  // The valid fill comes first in each batch, so a batch that is not rolled back would leave "a"
  // behind and the id check below would see it.
  EXPECT_THROW(fills().insertFills({a, collides}), SqlError);
  EXPECT_THROW(fills().insertFills({a, unknownSheet}), SqlError);
  // One error names both missing columns, so it does not stop at the first.
  const std::string error = errorOf([&] { fills().insertFills({a, missing}); });
  EXPECT_NE(error.find("side: This value was required"), std::string::npos) << error;
  EXPECT_NE(error.find("price: This value was required"), std::string::npos) << error;
  EXPECT_EQ(fills().getFillIdsForTradesRaw({"t"}), std::vector<std::string>{"existing"});

  // Defaults of the optional columns.
  TradeFillsCompanion bare;
  bare.id = std::string("bare");
  bare.tradeId = std::string("t");
  bare.userId = std::string("u1");
  bare.fillTime = int64_t{1};
  bare.side = std::string("Buy");
  bare.price = 1.0;
  bare.quantity = 1.0;
  bare.createdAt = int64_t{0};
  bare.updatedAt = int64_t{0};
  fills().insertFills({bare});
  TradeFill f = fill("bare");
  EXPECT_EQ(f.commission, 0.0);
  EXPECT_EQ(f.source, "api_sync");
  EXPECT_EQ(f.verificationVersion, 1);
  // An empty batch must pass without an error.
  fills().insertFills({});
}

TEST_F(TradeFillsDaoTest, SoftDeleteReparentAndCounts) {
  conn().run("INSERT INTO broker_connections (id, user_id, broker_type, display_name, credential_ref, "
             "created_at, updated_at) VALUES ('bc', 'u1', 'x', 'X', 'bc', 0, 0)");
  addTrade("t", Json::object(), TradeRow().withConnection("bc"));
  addTrade("other", Json::object());
  addFill("f2", "t", "SELL", 1, 1, 20);
  addFill("f1", "t", "BUY", 1, 1, 10);
  // This fill has the earliest time but is already deleted, so it would come first in the ordered
  // list if deleted rows were not left out.
  addFill("old", "t", "BUY", 1, 1, 5, 0, std::nullopt, 7);
  conn().run("UPDATE trade_fills SET verified_hash = '' WHERE id = 'f1'");
  // The hash sits on a deleted fill and must not raise the verified count.
  conn().run("UPDATE trade_fills SET verified_hash = 'h' WHERE id = 'old'");

  EXPECT_EQ(fillIdsOf("t"), (std::vector<std::string>{"f1", "f2"}));  // fill_time order
  EXPECT_EQ(fills().countVerifiedForTrade("t"), (VerifiedFillCount{2, 1}));
  EXPECT_EQ(fills().countVerifiedForTrade("other"), (VerifiedFillCount{0, 0}));
  // Only trade t is linked to the connection, so its two live fills are counted and the deleted
  // one is not.
  EXPECT_EQ(fills().countFillsForConnection("u1", "bc"), 2);
  EXPECT_EQ(fills().countAllUserFills("u1"), 2);

  // Moving the clock lets the new stamps be told apart from the earlier 7.
  setNow(1'800'000'000);
  auto deleted = fills().softDeleteFillsForTrade("t");
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ(deleted, (std::vector<std::string>{"f1", "f2"}));
  EXPECT_EQ(fill("f1").deletedAt, 1'800'000'000);
  EXPECT_EQ(fill("old").deletedAt, 7);  // earlier stamp kept
  // A second call finds nothing live, so it reports no ids.
  EXPECT_TRUE(fills().softDeleteFillsForTrade("t").empty());
  EXPECT_EQ(fills().getFillIdsForTradesRaw({"t"}).size(), 3u);

  // Moving works on a deleted fill too. It changes the trade and the update time, but the fill
  // stays deleted, so the live list of the new trade remains empty.
  fills().reparentFills({"old"}, "other");
  EXPECT_EQ(fill("old").tradeId, "other");
  EXPECT_EQ(fill("old").updatedAt, 1'800'000'000);
  EXPECT_EQ(fill("old").sheetId, "s1");
  EXPECT_TRUE(fills().getFillsForTrade("other").empty());
  EXPECT_TRUE(fills().getFillIdsForTradesRaw({}).empty());
}

TEST_F(TradeFillsDaoTest, IdListsBeyondTheBoundVariableLimit) {
  // More ids than SQLite binds in one statement (32766 on current builds).
  constexpr int kFills = 33'000;
  addTrade("t", Json::object());
  addTrade("u", Json::object());
  std::vector<std::string> ids;
  // One transaction around the inserts avoids a separate commit for each of the 33,000 rows.
  conn().transaction([&] {
    for (int i = 0; i < kFills; ++i) {
      ids.push_back("f" + std::to_string(i));
      addFill(ids.back(), "t", "BUY", 1, 1, i);
    }
  });
  fills().reparentFills(ids, "u");
  EXPECT_EQ(fills().getFillIdsForTradesRaw({"u"}).size(), static_cast<size_t>(kFills));
  // The only id that matches comes after 33,000 that do not, so a lookup that handled just its
  // first batch would return nothing.
  std::vector<std::string> tradeIds(kFills, "x");
  tradeIds.push_back("u");
  EXPECT_EQ(fills().getFillIdsForTradesRaw(tradeIds).size(), static_cast<size_t>(kFills));
}

}  // namespace
}  // namespace vp::db::trade_store_tests

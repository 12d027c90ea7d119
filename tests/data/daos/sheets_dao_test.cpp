/*
 * Exercises the sheet DAO against a real database: creation, filtered lists, the default flag,
 * single-field updates and the soft delete that cascades to trades. Rows come from the DAO, from
 * fixture helpers or from plain SQL where exact timestamps matter, and results are checked through
 * DAO getters and raw counts. Most expected stamps rest on setNow being called before the write
 * under test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "data/database/daos/sheets_dao.h"
#include "dao_test_fixture.h"

namespace vp::db::sheet_tests {
namespace {

class SheetsDaoTest : public SheetDaoTest {
 protected:
  // The base fixture has to be set up first, as the template is added through it. Every sheet here
  // names 'tpl', and creating a sheet with an unknown template throws.
  void SetUp() override {
    SheetDaoTest::SetUp();
    addTemplate("tpl");
  }
  SheetsDao& dao() { return db->sheetsDao(); }
  std::vector<std::string> ids(const std::vector<Sheet>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.id);
    return out;
  }
};

TEST_F(SheetsDaoTest, CreatorsWriteTheirFlagsAndDefaults) {
  setNow(10);
  const std::string a = dao().createNewSheet("u1", "A", "tpl", std::string("EUR"));
  const std::string b = dao().createBrokerSheet("u1", "B", "tpl", "conn", "ibkr");
  const std::string c = dao().createBrokerFileImportSheet("u1", "C", "tpl", "tasty");
  auto sa = *dao().getSheet(a);
  // Only the plain creator flags its sheet as default; the two broker creators leave the flag off.
  EXPECT_TRUE(sa.isDefault);
  EXPECT_EQ(sa.defaultCurrency, "EUR");
  EXPECT_EQ(sa.type, "journal");
  EXPECT_EQ(sa.icon, "book");
  EXPECT_EQ(sa.entryCount, 0);
  EXPECT_EQ(sa.createdAt, 10);
  EXPECT_EQ(sa.updatedAt, 10);
  auto sb = *dao().getSheet(b);
  EXPECT_FALSE(sb.isDefault);
  EXPECT_EQ(sb.brokerConnectionId, "conn");
  EXPECT_FALSE(sb.defaultCurrency);
  auto sc = *dao().getSheet(c);
  EXPECT_FALSE(sc.brokerConnectionId);
  EXPECT_EQ(sc.brokerType, "tasty");
  EXPECT_FALSE(dao().getSheet("nothing"));

  // The count is taken before the failing insert to show that a refused sheet leaves no row
  // behind.
  const int64_t before = countRows("SELECT COUNT(*) FROM sheets");
  EXPECT_ANY_THROW(dao().createNewSheet("u1", "Bad", "no-such-template"));
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM sheets"), before);
  // The companion copies the whole row including its id, so inserting it collides with the sheet
  // already stored.
  SheetsCompanion dup = sheetsTable().toCompanion(sa);
  EXPECT_ANY_THROW(dao().createSheet(dup));
}

TEST_F(SheetsDaoTest, ListsLeaveOutSoftDeletedSheets) {
  addSheet("live", "tpl");
  addSheet("gone", "tpl");
  // Both sheets get the same connection and default flag, so deleted_at is the only thing the list
  // queries can tell them apart by.
  conn().execute("UPDATE sheets SET broker_connection_id = 'c1', is_default = 1");
  conn().execute("UPDATE sheets SET deleted_at = 5 WHERE id = 'gone'");
  EXPECT_EQ(ids(dao().getSheetsForUser("u1")), std::vector<std::string>{"live"});
  EXPECT_EQ(ids(dao().getSheetsForTemplate("tpl")), std::vector<std::string>{"live"});
  EXPECT_EQ(ids(dao().getSheetsForBrokerConnection("c1")), std::vector<std::string>{"live"});
  EXPECT_EQ(ids(dao().getSheetsForConnection("c1")), std::vector<std::string>{"live"});
  // This list and the lookup by id still return deleted sheets, unlike the lists above.
  EXPECT_EQ(dao().getAllSheetsForUser("u1").size(), 2u);
  EXPECT_EQ(dao().getDefaultSheet("u1")->id, "live");
  EXPECT_TRUE(dao().getSheet("gone")->deletedAt);
  EXPECT_TRUE(dao().getSheetsForUser("nobody").empty());

  std::vector<std::vector<std::string>> seen;
  auto watch = dao().watchSheetsForUser("u1", [&](const std::vector<Sheet>& rows) {
    seen.push_back(ids(rows));
  });
  dao().renameSheet("live", "L");
  // One call comes from subscribing and at least one more from the rename.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front(), std::vector<std::string>{"live"});

  // Re-linking moves live sheets only.
  EXPECT_EQ(dao().relinkSheetsToConnection("c1", "c2"), 1);
  EXPECT_EQ(dao().getSheet("gone")->brokerConnectionId, "c1");
}

TEST_F(SheetsDaoTest, DefaultSheetIsTheNewestFlaggedAndSwitchClearsTheRest) {
  // Two rows are newer than 'new' yet must not win: 'dead' (3) is deleted and 'other' (4) belongs
  // to u2.
  conn().execute("INSERT INTO sheets (id, user_id, template_id, name, is_default, created_at, "
                 "updated_at, deleted_at) VALUES ('old', 'u1', 'tpl', 'O', 1, 1, 1, NULL), "
                 "('new', 'u1', 'tpl', 'N', 1, 2, 2, NULL), ('dead', 'u1', 'tpl', 'D', 1, 3, 3, 9), "
                 "('other', 'u2', 'tpl', 'X', 1, 4, 4, NULL)");
  EXPECT_EQ(dao().getDefaultSheet("u1")->id, "new");
  setNow(50);
  dao().setDefaultSheet("u1", "old");
  // The two flags left are on 'old' and on the sheet of u2, which a switch for u1 must not clear.
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM sheets WHERE is_default = 1"), 2);
  EXPECT_EQ(dao().getDefaultSheet("u1")->id, "old");
  EXPECT_EQ(dao().getSheet("old")->updatedAt, 50);
  // Clearing reaches deleted sheets too, but keeps their updated_at: 'dead' stays at 3 and 'new'
  // at 2, while the chosen sheet is stamped 50.
  EXPECT_FALSE(dao().getSheet("dead")->isDefault);
  EXPECT_EQ(dao().getSheet("dead")->updatedAt, 3);
  EXPECT_EQ(dao().getSheet("new")->updatedAt, 2);
  // Flags are cleared even when the id matches no sheet, which leaves the user without a default.
  dao().setDefaultSheet("u1", "no-such-sheet");
  EXPECT_FALSE(dao().getDefaultSheet("u1"));
}

TEST_F(SheetsDaoTest, UpdatesStampAndClear) {
  addSheet("s", "tpl");
  setNow(77);
  // The updates return the number of rows changed, so an unknown id gives 0 and does not throw.
  EXPECT_EQ(dao().updateSheetCurrency("s", std::string("GBP")), 1);
  EXPECT_EQ(dao().getSheet("s")->defaultCurrency, "GBP");
  EXPECT_EQ(dao().updateSheetCurrency("s", std::nullopt), 1);
  EXPECT_FALSE(dao().getSheet("s")->defaultCurrency);
  dao().updateImportSettings("s", std::string("{\"a\":1}"));
  EXPECT_EQ(dao().getSheet("s")->importSettings, "{\"a\":1}");
  dao().updateImportSettings("s", std::nullopt);
  EXPECT_FALSE(dao().getSheet("s")->importSettings);
  EXPECT_EQ(dao().renameSheet("s", "New"), 1);
  EXPECT_EQ(dao().getSheet("s")->updatedAt, 77);
  EXPECT_EQ(dao().renameSheet("missing", "x"), 0);
}

TEST_F(SheetsDaoTest, SoftDeleteSheetReturnsLiveTradesAndTakesTheirDependents) {
  addSheet("s", "tpl");
  for (const char* t : {"a", "b", "c"}) addTrade(t, "s", Json::object());
  // This trade already carries deleted_at 5, which the cascade must neither overwrite nor report.
  addTrade("old", "s", Json::object(), /*deleted=*/true);
  conn().execute("INSERT INTO trade_stats_data (trade_id, user_id, sheet_id) VALUES ('a', 'u1', 's')");
  conn().execute("INSERT INTO trade_fills (id, trade_id, user_id, sheet_id, side, price, quantity, "
                 "fill_time, created_at, updated_at) VALUES ('f', 'a', 'u1', 's', 'BUY', 1, 1, 0, 0, 0)");
  setNow(500);
  auto ids = dao().softDeleteSheet("s");
  // Sorted because the test does not depend on the order in which the ids come back.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM trades WHERE deleted_at = 500"), 3);
  EXPECT_EQ(countRows("SELECT deleted_at FROM trades WHERE id = 'old'"), 5);
  // The dependents are treated differently: the statistics row is really removed, while the fill
  // stays and gets the same deleted_at as its trade.
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM trade_stats_data"), 0);
  EXPECT_EQ(countRows("SELECT deleted_at FROM trade_fills WHERE id = 'f'"), 500);
  EXPECT_EQ(dao().getSheet("s")->deletedAt, 500);
  setNow(600);
  // No live trades remain, so nothing is returned, yet the sheet itself is stamped again with 600.
  EXPECT_TRUE(dao().softDeleteSheet("s").empty());
  EXPECT_EQ(dao().getSheet("s")->deletedAt, 600);
  EXPECT_EQ(dao().getSheet("s")->updatedAt, 600);
  EXPECT_TRUE(dao().softDeleteSheet("missing").empty());
}

TEST_F(SheetsDaoTest, SoftDeleteSheetRollsBackWholeWhenOneTradeFails) {
  addSheet("s", "tpl");
  for (const char* t : {"a", "b", "c"}) addTrade(t, "s", Json::object());
  // The trigger aborts only the update of 'c', so the delete fails partway through the sheet's
  // trades.
  conn().execute("CREATE TRIGGER boom BEFORE UPDATE OF deleted_at ON trades WHEN OLD.id = 'c' "
                 "BEGIN SELECT RAISE(ABORT, 'boom'); END");
  EXPECT_ANY_THROW(dao().softDeleteSheet("s"));
  // All three trades and the sheet must be live again, which holds only if the whole cascade runs
  // in one transaction.
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM trades WHERE deleted_at IS NULL"), 3);
  EXPECT_FALSE(dao().getSheet("s")->deletedAt);
}

}  // namespace
}  // namespace vp::db::sheet_tests

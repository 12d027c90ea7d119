/*
 * Checks how single trades are written, deleted, reset, purged, looked up and counted, using real
 * SQL tables. The tests place rows through fixture helpers or plain SQL, call the DAO, and then
 * read the rows back or compare a dump from before with one from after. Plain SQL also sets up
 * states such as broken JSON or a missing statistics row. The clock is set by hand where a
 * deletion stamp is compared. Marks that a merge leaves on a deleted child are written directly,
 * since the lookups depend on them.
 */
#include "data/database/daos/trades_dao.h"

#include "trade_store_fixture.h"

namespace vp::db::trade_store_tests {
namespace {

class TradesDaoTest : public TradeStoreTest {
 protected:
  void SetUp() override {
    TradeStoreTest::SetUp();
    addColumn("c_ticker", "TICKER", 0);
  }
  // The fixed stamps 1 and 2 make it visible whether the DAO writes a time of its own: after a
  // partial update, updated_at must still be 2.
  TradesCompanion companion(const std::string& id, const Json& cells, const std::string& sheet = "s1") {
    TradesCompanion c;
    c.id = id;
    c.userId = std::string("u1");
    c.sheetId = std::optional<std::string>(sheet);
    c.data = cells;
    c.createdAt = int64_t{1};
    c.updatedAt = int64_t{2};
    return c;
  }
  // Comments behave differently in the two kinds of removal: a soft delete leaves them in place,
  // while the purge deletes them.
  void addComment(const std::string& id, const std::string& tradeId) {
    conn().run("INSERT INTO trade_comments (id, trade_id, author_id, content, created_at, updated_at) "
               "VALUES (?, ?, 'm', 'hi', 0, 0)",
               id, tradeId);
  }
  // A table name can't be bound as a parameter, so it is joined into the statement; callers pass
  // fixed names. It counts soft-deleted rows too.
  int64_t rowsOf(const std::string& table) {
    return conn().queryInt("SELECT COUNT(*) FROM " + table).value_or(0);
  }
  // Keeps the order of the rows, so a test can check the sorting of a query; tests for which the
  // order doesn't matter sort the result first.
  static std::vector<std::string> idsOf(const std::vector<Trade>& rows) {
    std::vector<std::string> ids;
    for (const Trade& t : rows) ids.push_back(t.id);
    return ids;
  }
};

TEST_F(TradesDaoTest, InsertAndUpdateRebuildTheStatisticsRow) {
  trades().insertTrade(companion("t", {{"c_ticker", "ES"}}));
  EXPECT_TRUE(hasStats("t"));
  // Clears the row the first insert built. If the failing insert below still rebuilt the
  // statistics, a row would show up again.
  conn().run("DELETE FROM trade_stats_data");
  EXPECT_THROW(trades().insertTrade(companion("t", {{"c_ticker", "NQ"}})), SqlError);
  EXPECT_FALSE(hasStats("t"));  // a failed insert rebuilds nothing
  EXPECT_EQ(trade("t").data["c_ticker"], "ES");

  // Fields left unset in the companion aren't written, so an update changes just what it names.
  // Without an id there is no row to aim at, and the call throws.
  TradesCompanion onlyData;
  onlyData.id = std::string("t");
  onlyData.data = Json{{"c_ticker", "NQ"}};
  trades().updateTrade(onlyData);
  Trade t = trade("t");
  EXPECT_EQ(t.data["c_ticker"], "NQ");
  EXPECT_EQ(t.updatedAt, 2);  // not even updated_at
  EXPECT_TRUE(hasStats("t"));

  EXPECT_THROW(trades().updateTrade(TradesCompanion{}), InvalidDataError);
  // The database itself enforces the references: an unknown sheet or broker connection fails the
  // insert, and no trade remains.
  EXPECT_THROW(trades().insertTrade(companion("u", Json::object(), "no-sheet")), SqlError);
  TradesCompanion badConnection = companion("v", Json::object());
  badConnection.brokerConnectionId = std::optional<std::string>("no-connection");
  EXPECT_THROW(trades().insertTrade(badConnection), SqlError);
  EXPECT_FALSE(trades().getTradeById("u"));
  EXPECT_FALSE(trades().getTradeById("v"));
}

TEST_F(TradesDaoTest, SoftDeleteCascade) {
  addTrade("t", {{"c_ticker", "ES"}});
  // Writes the same cells again through the DAO, because that builds the statistics row which the
  // delete then has to remove.
  trades().updateTrade(companion("t", {{"c_ticker", "ES"}}));
  addFill("f1", "t", "BUY", 1, 1, 1);
  addFill("f2", "t", "SELL", 1, 1, 2);
  addImage("i", "t");
  addComment("c", "t");
  ASSERT_TRUE(hasStats("t"));
  setNow(1'800'000'000);
  trades().softDeleteTrade("t");
  EXPECT_EQ(trade("t").rare->deletedAt, 1'800'000'000);
  EXPECT_EQ(trade("t").updatedAt, 1'800'000'000);
  EXPECT_EQ(fill("f1").deletedAt, 1'800'000'000);
  EXPECT_EQ(fill("f2").deletedAt, 1'800'000'000);
  EXPECT_EQ(images().getImageByIdRaw("i")->deletedAt, 1'800'000'000);
  EXPECT_FALSE(hasStats("t"));
  EXPECT_EQ(rowsOf("trade_comments"), 1);
  // The raw read still finds the trade, whereas the lists and the count leave it out. Deleting is
  // a stamp on the row, not its removal.
  EXPECT_TRUE(trades().getTradeByIdRaw("t"));
  EXPECT_TRUE(trades().getTradesForSheet("s1").empty());
  EXPECT_TRUE(trades().getAllTradesForUser("u1").empty());
  EXPECT_EQ(trades().countAllUserTrades("u1"), 0);

  setNow(1'900'000'000);
  trades().softDeleteTrade("t");
  EXPECT_EQ(trade("t").rare->deletedAt, 1'900'000'000);  // re-stamped
}

// Disabled until softDeleteTrade goes through softDeleteImagesForTrade and
// softDeleteFillsForTrade, which leave the stamps of rows deleted earlier alone.
TEST_F(TradesDaoTest, SoftDeleteKeepsEarlierStampsOfFillsAndScreenshots) {
  addTrade("t", Json::object());
  addFill("old", "t", "BUY", 1, 1, 1, 0, std::nullopt, 7);
  addImage("oldImage", "t", "p.png", 0, 8);
  setNow(1'800'000'000);
  trades().softDeleteTrade("t");
  EXPECT_EQ(fill("old").deletedAt, 7);
  EXPECT_EQ(fill("old").updatedAt, 0);
  EXPECT_EQ(images().getImageByIdRaw("oldImage")->deletedAt, 8);
}

TEST_F(TradesDaoTest, ResetToOriginal) {
  addTrade("plain", {{"c_ticker", "ES"}});
  conn().run("UPDATE trades SET is_edited = 1 WHERE id = 'plain'");
  const std::string before = dump({"trades"});
  // This trade has no original data, so the reset does nothing at all: even the edited flag stays
  // at 1.
  trades().resetToOriginal("plain");
  EXPECT_EQ(dump({"trades"}), before);

  addTrade("t", {{"c_ticker", "ES"}, {"_auto", {{"x", true}}}, {"_provenance", {{"kind", "split_child"}}}});
  conn().run("UPDATE trades SET original_data = '{\"c_ticker\":\"NQ\"}', is_edited = 1, user_edited_at = 5 "
             "WHERE id = 't'");
  trades().resetToOriginal("t");
  Trade t = trade("t");
  // The original replaces all the cells instead of being merged into them, so the _auto and
  // _provenance entries go as well.
  EXPECT_EQ(t.data, (Json{{"c_ticker", "NQ"}}));
  EXPECT_FALSE(t.isEdited);
  EXPECT_EQ(t.rare->userEditedAt, std::nullopt);
  // The original is kept after the reset, so a later edit can be reset again.
  EXPECT_TRUE(t.rare->originalData);
  EXPECT_TRUE(hasStats("t"));

  // Valid JSON, but a list where an object of cells is needed. The reset has to fail before it
  // clears the edit marks.
  conn().run("UPDATE trades SET original_data = '[1]' WHERE id = 't'");
  const std::string broken = dump({"trades"});
  EXPECT_ANY_THROW(trades().resetToOriginal("t"));
  EXPECT_EQ(dump({"trades"}), broken);
}

TEST_F(TradesDaoTest, PurgeOfOrphanTrades) {
  addSheet("gone", true);
  addTrade("inDeletedSheet", {{"c_ticker", "ES"}}, TradeRow().withSheet("gone"));
  // Has no sheet and is already soft-deleted; the purge has to take such rows too, not just live
  // ones.
  addTrade("noSheet", Json::object(), TradeRow().withSheet(std::nullopt).deleted(3));
  addTrade("kept", {{"c_ticker", "ES"}});
  addTrade("otherUser", Json::object(), TradeRow().withUser("u2").withSheet(std::nullopt));
  for (const char* id : {"inDeletedSheet", "noSheet", "kept"}) {
    addComment(std::string("c") + id, id);
    addImage(std::string("i") + id, id);
    // The fill carries a deletion stamp of 4, so the purge must also remove dependent rows that
    // are hidden from normal reads.
    addFill(std::string("f") + id, id, "BUY", 1, 1, 1, 0, std::nullopt, 4);
    conn().run("INSERT INTO trade_privacy (trade_id, user_id, created_at) VALUES (?, 'u1', 0)", std::string(id));
    conn().run("INSERT INTO trade_stats_data (trade_id, user_id) VALUES (?, 'u1')", std::string(id));
  }
  // This count wants a live sheet, which leaves "kept". The wider count below adds
  // "inDeletedSheet" and gives 2; "noSheet" is deleted and falls out of both.
  EXPECT_EQ(trades().countTradesForUser("u1"), 1);
  EXPECT_EQ(trades().countAllUserTrades("u1"), 2);

  EXPECT_EQ(trades().purgeOrphanTradesForUser("u1"), 2);
  for (const char* table : {"trade_comments", "trade_images", "trade_stats_data", "trade_privacy", "trade_fills"}) {
    // Three trades had one row each in these tables, so the one that remains belongs to "kept".
    EXPECT_EQ(rowsOf(table), 1) << table;
  }
  EXPECT_TRUE(trades().getTradeById("kept"));
  EXPECT_TRUE(trades().getTradeById("otherUser"));
  EXPECT_FALSE(trades().getTradeById("noSheet"));
  const std::string after = dump();
  // A second run finds nothing and changes nothing, so the purge can be repeated.
  EXPECT_EQ(trades().purgeOrphanTradesForUser("u1"), 0);
  EXPECT_EQ(dump(), after);
}

TEST_F(TradesDaoTest, DuplicateLookupsAndMergeMarks) {
  const Json child = {{"_provenance", {{"kind", "merge_child"}, {"anchor", "A"}, {"fillIds", Json::array()}}}};
  addTrade("live", Json::object(), TradeRow().withFingerprint("fp").withExternalId("E"));
  // Although deleted, this row must still match, because its trade lives on inside A. The row
  // named "deleted" has the same fingerprint but no merge mark, and isn't returned.
  addTrade("mergedChild", child,
           TradeRow().withFingerprint("fp").withExternalId("E").deleted(5).withLinks("{\"mergedInto\":\"A\"}"));
  addTrade("deleted", Json::object(), TradeRow().withFingerprint("fp").deleted(5));
  addTrade("otherUser", Json::object(), TradeRow().withUser("u2").withFingerprint("fp"));
  addSheet("s2");
  addTrade("otherSheet", Json::object(), TradeRow().withSheet("s2").withFingerprint("fp"));
  conn().run("UPDATE trades SET data = 'not json' WHERE id = 'otherSheet'");

  // The lookups promise no particular order, so results are sorted before they are compared.
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(idsOf(trades().findByFingerprintInSheet("u1", "s1", "fp"))),
            (std::vector<std::string>{"live", "mergedChild"}));
  EXPECT_EQ(sorted(idsOf(trades().findByExternalIdInSheet("u1", "s1", "E"))),
            (std::vector<std::string>{"live", "mergedChild"}));
  EXPECT_TRUE(trades().findByFingerprintInSheet("u1", "s2", "fp").empty());  // the broken row is skipped

  Trade noProvenance, emptyAnchor, named;
  emptyAnchor.data = {{"_provenance", {{"kind", "merge_child"}, {"anchor", ""}}}};
  named.data = child;
  // Rows without provenance or with an empty anchor are passed over until one names an anchor,
  // here the third.
  EXPECT_EQ(TradesDao::extractMergedAnchor({noProvenance, emptyAnchor, named}), "A");
  EXPECT_EQ(TradesDao::extractMergedAnchor({}), std::nullopt);
  EXPECT_EQ(TradesDao::extractMergedAnchor({emptyAnchor}), std::nullopt);

  EXPECT_TRUE(trades().hasMergedChildrenFor("A"));
  addTrade("liveLinked", Json::object(), TradeRow().withLinks("{\"mergedInto\":\"B\"}"));
  EXPECT_FALSE(trades().hasMergedChildrenFor("B"));  // its only child is live
  EXPECT_EQ(idsOf(trades().getTradesForSheet("s1")).size(), 3u);  // live, liveLinked, otherUser
  std::vector<std::string> withChildren;
  // The callback has already run once when the call returns, so the result can be checked straight
  // away. Of the two deleted rows in the sheet, it includes just the merged child.
  auto watch = trades().watchTradesForSheetIncludingMergeChildren(
      "s1", [&](const std::vector<Trade>& rows) { withChildren = sorted(idsOf(rows)); });
  EXPECT_EQ(withChildren, (std::vector<std::string>{"live", "liveLinked", "mergedChild", "otherUser"}));
}

TEST_F(TradesDaoTest, MergedChildTestTreatsIdsLiterally) {
  // Ids holding LIKE wildcards must match only themselves.
  addTrade("c1", Json::object(), TradeRow().deleted(5).withLinks("{\"mergedInto\":\"AXB\"}"));
  addTrade("c2", Json::object(), TradeRow().deleted(5).withLinks("{\"mergedInto\":\"A%\"}"));
  struct Case {
    const char* anchor;
    bool expected;
  };
  // Taken as LIKE patterns, "A_B", "%" and "_XB" would all match the child of "AXB". "A" is a mere
  // prefix of a stored id and must not match either.
  static const Case cases[] = {{"AXB", true}, {"A_B", false}, {"A%", true}, {"%", false}, {"A", false}, {"_XB", false}};
  for (const Case& c : cases) EXPECT_EQ(trades().hasMergedChildrenFor(c.anchor), c.expected) << c.anchor;
}

TEST_F(TradesDaoTest, SheetHasMoreTradesThanCountsLiveTradesOfThatSheetOnly) {
  addSheet("s2");
  addTrade("a", Json::object());
  addTrade("b", Json::object());
  addTrade("gone", Json::object(), TradeRow().deleted(5));
  addTrade("other", Json::object(), TradeRow().withSheet("s2"));
  struct Case {
    const char* sheet;
    int64_t limit;
    bool expected;
  };
  // The comparison is strict: s1 has two live trades, so limit 1 gives true and limit 2 gives
  // false. Counting the deleted one would turn limit 2 into true. An unknown sheet counts as
  // empty.
  static const Case cases[] = {{"s1", 0, true},  {"s1", 1, true},  {"s1", 2, false}, {"s1", 3, false},
                               {"s2", 0, true},  {"s2", 1, false}, {"none", 0, false}};
  for (const Case& c : cases)
    EXPECT_EQ(trades().sheetHasMoreTradesThan(c.sheet, c.limit), c.expected) << c.sheet << " " << c.limit;
}

TEST_F(TradesDaoTest, ReadsByTemplateAndCounts) {
  conn().run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES ('tpl2', 'u1', 'T2', 0, 0)");
  EXPECT_TRUE(trades().getTradesForTemplate("tpl2", "u1").empty());
  addSheet("s2");
  addTrade("old", Json::object(), TradeRow().created(1));
  addTrade("new", Json::object(), TradeRow().withSheet("s2").created(3).withSource("user_organized"));
  addTrade("foreign", Json::object(), TradeRow().withUser("u2").created(2));
  addTrade("api", Json::object(), TradeRow().withSource("api_sync").withSheet(std::nullopt));
  // Newest first: "new" was created at 3 and "old" at 1. The template is reached through the
  // sheet, so "api", which has none, is absent.
  EXPECT_EQ(idsOf(trades().getTradesForTemplate("tpl", "u1")), (std::vector<std::string>{"new", "old"}));
  EXPECT_EQ(trades().countApiSyncTradesForUser("u1"), 1);
  EXPECT_EQ(trades().countBrokerTradesForUser("u1"), 0);  // its sheet is missing
  EXPECT_EQ(trades().countUserOrganizedForSheets({"s1", "s2"}), 1);
  EXPECT_EQ(trades().countUserOrganizedForSheets({}), 0);

  // Sheet lists longer than SQLite binds in one statement, with repeats.
  std::vector<std::string> many(33'000, "nope");
  // The repeats of s1 lie far apart, so if the list is cut into batches they land in different
  // ones. The right total is 2 in s1 plus 1 in s2; counting s1 twice would give 5.
  many.insert(many.begin() + 100, "s1");
  many.push_back("s1");
  many.push_back("s2");
  EXPECT_EQ(trades().getTradeCountForSheets(many), 3);
  EXPECT_EQ(trades().getTradeCountForSheets({}), 0);

  std::vector<int64_t> counts;
  // An empty list reports 0 once and then stays silent. The s2 watcher reports 1 at the start, 2
  // after the insert and 1 after the delete, which gives the sequence below.
  auto none = trades().watchTradeCountForSheets({}, [&](int64_t n) { counts.push_back(n); });
  auto s2 = trades().watchTradeCountForSheets({"s2"}, [&](int64_t n) { counts.push_back(n); });
  addTrade("more", Json::object(), TradeRow().withSheet("s2"));
  trades().softDeleteTrade("new");
  EXPECT_EQ(counts, (std::vector<int64_t>{0, 1, 2, 1}));
}

}  // namespace
}  // namespace vp::db::trade_store_tests

// Merge, unmerge, split and unsplit through TradesDao, against a real database.
#include <functional>
#include <set>

#include "data/database/daos/template_dao.h"
#include "data/database/helpers/trade_aggregation.h"
#include "trade_store_fixture.h"

namespace vp::db::trade_store_tests {
namespace {

// Runs the structural operations on a database that also has the trading columns, so computed
// cells such as c_qty, c_ep and c_gross have a column to be written to.
class StructuralTest : public TradeStoreTest {
 protected:
  void SetUp() override {
    // This override replaces the base set-up, so it has to call it explicitly, and does so before
    // it adds columns to what the base prepared.
    TradeStoreTest::SetUp();
    addTradingColumns();
  }
  // All cells are text, numbers included, as the store keeps them. The c_rr value is there so that
  // a merge can be seen to drop it, and c_risk so that the sums can be checked.
  static Json longCells(const std::string& ticker = "MES", const std::string& risk = "10") {
    return {{"c_ticker", ticker}, {"c_dir", "Long"}, {"c_setup", "ORB"}, {"c_risk", risk}, {"c_rr", "1.5"}};
  }
  // A round trip: BUY q at `in`, SELL q at `out`, one second apart from `t`.
  void addRoundTrip(const std::string& tradeId, const std::string& prefix, double q, double in, double out,
                    int64_t t) {
    // The ids are the prefix plus b or s, so prefix "a" gives "ab" and "as", the names the tests
    // later expect. Each fill carries a commission of 0.5, so one round trip costs 1 and three
    // cost 3.
    addFill(prefix + "b", tradeId, "BUY", q, in, t, 0.5);
    addFill(prefix + "s", tradeId, "SELL", q, out, t + 1, 0.5);
  }
  std::string mergeError(const std::string& anchor, const std::vector<std::string>& children) {
    return errorOf([&] { trades().mergeTrades(anchor, children); });
  }
};

// Follows three trades with fills through a merge and back. The merge pools all fills on the
// anchor and soft-deletes the children; the unmerge uses the marks left on the children to send
// the fills home.
TEST_F(StructuralTest, MergeThreeThenUnmerge) {
  addTrade("A", longCells("MES", "10"));
  // The padded ticker of B and the empty one of C both merge into "MES". The symbol check
  // therefore trims blanks and doesn't treat a missing ticker as a different symbol.
  addTrade("B", longCells(" MES ", "20"));
  addTrade("C", longCells("", "30"));
  addRoundTrip("A", "a", 1, 100, 110, 10);
  addRoundTrip("B", "b", 2, 100, 105, 30);
  addRoundTrip("C", "c", 1, 90, 95, 50);
  addImage("img", "B");
  // Taken before the merge writes its marks into the children, so the comparison after the unmerge
  // covers the whole cell object, not just a few keys.
  const Json bCells = trade("B").data.toJson(), cCells = trade("C").data.toJson();

  MergeTradesResult r = trades().mergeTrades("A", {"B", "C"});
  EXPECT_EQ(r.mergedChildIds, (std::vector<std::string>{"B", "C"}));
  // Quantity counts one side of the round trips: 1 + 2 + 1 = 4 bought, and the same 4 sold.
  EXPECT_EQ(r.combinedQuantity, 4);
  EXPECT_EQ(r.combinedNetPnl, 22);  // (103.75 - 97.5) x 4 - 6 x 0.5

  Trade a = trade("A");
  EXPECT_EQ(fillIdsOf("A"), (std::vector<std::string>{"ab", "as", "bb", "bs", "cb", "cs"}));
  EXPECT_EQ(a.data["c_qty"], "4");
  // Prices are averages weighted by quantity. Entry is (1 x 100 + 2 x 100 + 1 x 90) / 4 = 97.5,
  // and exit is (1 x 110 + 2 x 105 + 1 x 95) / 4 = 103.75.
  EXPECT_EQ(a.data["c_ep"], "97.5");
  EXPECT_EQ(a.data["c_xp"], "103.75");
  EXPECT_EQ(a.data["c_comm"], "3");
  EXPECT_EQ(a.data["c_gross"], "25.00");
  EXPECT_EQ(a.data["c_net"], "22.00");
  // Times span all pooled fills: the first is A's buy at second 10, the last is C's sell at second
  // 51.
  EXPECT_EQ(a.data["c_entry"], "1970-01-01T00:00:10.000Z");
  EXPECT_EQ(a.data["c_exit"], "1970-01-01T00:00:51.000Z");
  // Risk can't be derived from fills, so it is summed from the cells: 10 + 20 + 30 = 60. The old
  // c_rr is dropped rather than left beside a risk it no longer matches.
  EXPECT_EQ(a.data["c_risk"], "60");
  EXPECT_FALSE(a.data.contains("c_rr"));
  // An anchor with fills of its own gets no provenance entry, because its figures can be computed
  // again from those fills. An anchor without fills needs a saved copy instead, as the next test
  // shows.
  EXPECT_FALSE(a.data.contains("_provenance"));
  EXPECT_EQ(a.source, "user_organized");
  EXPECT_TRUE(a.isEdited);
  // The link field has two shapes. On an anchor it is a list of child ids in merge order; on a
  // merged child it is an object that names the anchor. Code that reads it must tell them apart.
  EXPECT_EQ(a.rare->linkedTradeIds, "[\"B\",\"C\"]");
  EXPECT_TRUE(hasStats("A"));

  Trade b = trade("B");
  EXPECT_TRUE(b.rare->deletedAt);
  EXPECT_EQ(b.rare->linkedTradeIds, "{\"mergedInto\":\"A\"}");
  // The marker lists the fills the child brought in, since after the merge the fills themselves
  // point at A. It is compared as text, so the key order counts as well.
  EXPECT_EQ(toCompactJson(b.data["_provenance"]), "{\"kind\":\"merge_child\",\"anchor\":\"A\",\"fillIds\":[\"bb\",\"bs\"]}");
  EXPECT_EQ(b.source, "manual");
  EXPECT_FALSE(hasStats("B"));
  EXPECT_TRUE(images().getImageByIdRaw("img")->deletedAt);
  EXPECT_TRUE(trades().hasMergedChildrenFor("A"));
  // The queue order is part of the contract: the anchor first, then each child followed by its
  // moved fills. A's own fills don't change owner and aren't queued.
  EXPECT_EQ(outbox(), (std::vector<std::string>{"trades|A|update", "trades|B|update", "trade_fills|bb|update",
                                                "trade_fills|bs|update", "trades|C|update", "trade_fills|cb|update",
                                                "trade_fills|cs|update"}));

  // Empties the queue so that the next check sees just the entries of the unmerge.
  conn().execute("DELETE FROM sync_queue");
  trades().unmergeTrade("A");
  EXPECT_EQ(fillIdsOf("A"), (std::vector<std::string>{"ab", "as"}));
  EXPECT_EQ(fillIdsOf("B"), (std::vector<std::string>{"bb", "bs"}));
  EXPECT_EQ(fillIdsOf("C"), (std::vector<std::string>{"cb", "cs"}));
  b = trade("B");
  // Equal to the cells from before the merge, so the provenance marker has to be removed too, not
  // merely ignored.
  EXPECT_EQ(b.data, bCells);
  EXPECT_EQ(trade("C").data, cCells);
  EXPECT_FALSE(b.rare->deletedAt);
  EXPECT_EQ(b.rare->linkedTradeIds, std::nullopt);
  a = trade("A");
  // The anchor is computed again from the two fills it keeps: 1 x (110 - 100) = 10.00 gross.
  EXPECT_EQ(a.data["c_qty"], "1");
  EXPECT_EQ(a.data["c_gross"], "10.00");
  EXPECT_EQ(a.data["c_risk"], "60");  // the merged risk sum stays
  EXPECT_EQ(a.rare->linkedTradeIds, std::nullopt);
  EXPECT_EQ(a.source, "user_organized");
  EXPECT_TRUE(hasStats("A") && hasStats("B") && hasStats("C"));
  EXPECT_TRUE(images().getImageByIdRaw("img")->deletedAt);  // screenshots stay deleted
  EXPECT_EQ(outbox(), (std::vector<std::string>{"trades|A|update", "trades|B|update", "trade_fills|bb|update",
                                                "trade_fills|bs|update", "trades|C|update", "trade_fills|cb|update",
                                                "trade_fills|cs|update"}));
}

// When no trade in the merge has fills, the totals come from the cells. They can't be worked
// backwards from there, so the anchor keeps a copy of its old cells for the unmerge.
TEST_F(StructuralTest, FillLessMergeRestoresTheAnchorExactly) {
  const Json aCells = {{"c_ticker", "MES"}, {"c_qty", "1"}, {"c_ep", "10"}, {"c_xp", "12"},
                       {"c_entry", "2024-01-02T10:00:00.000Z"}, {"c_exit", "2024-01-02T11:00:00.000Z"},
                       {"c_hold", "1h"}, {"c_gross", "2"}, {"c_net", "1.5"}, {"c_risk", "10"}};
  // No readable time on the child: the merged exit must not become "now".
  const Json bCells = {{"c_ticker", "MES"}, {"c_qty", "3"}, {"c_ep", "20"}, {"c_xp", "22"},
                       {"c_gross", "6"}, {"c_net", "5"}, {"c_risk", "x"}};
  addTrade("A", aCells);
  addTrade("B", bCells);
  // Puts the clock at a time far from the 2024 cells, so an exit time taken from the clock would
  // show up in the comparison below.
  setNow(1'900'000'000);
  MergeTradesResult r = trades().mergeTrades("A", {"B"});
  // Net adds up from the cells, 1.5 + 5 = 6.5, and gross likewise as 2 + 6 = 8. No commission is
  // subtracted again.
  EXPECT_EQ(r.combinedNetPnl, 6.5);
  Trade a = trade("A");
  EXPECT_EQ(a.data["c_gross"], "8.00");
  EXPECT_EQ(a.data["c_net"], "6.50");
  EXPECT_EQ(a.data["c_risk"], "10");  // "x" does not parse and is left out
  EXPECT_EQ(a.data["c_qty"], "4");
  EXPECT_EQ(a.data["c_exit"], "2024-01-02T11:00:00.000Z");
  EXPECT_EQ(a.data["c_hold"], "1h");
  EXPECT_EQ(a.data["_provenance"]["kind"], "merge_anchor_fillless");
  // The cell object keeps insertion order, and the kind is written first, ahead of the larger
  // saved copy.
  EXPECT_EQ(a.data["_provenance"].begin().key(), "kind");
  EXPECT_EQ(a.data["_provenance"]["preMergeAnchorData"], aCells);
  // No fills moved, so the queue holds nothing but the two trades.
  EXPECT_EQ(outbox(), (std::vector<std::string>{"trades|A|update", "trades|B|update"}));

  trades().unmergeTrade("A");
  // Here the risk and the times come back as well, because the saved copy replaces all the cells.
  // In a merge with fills the summed risk would stay.
  EXPECT_EQ(trade("A").data, aCells);
  EXPECT_EQ(trade("B").data, bCells);
  EXPECT_FALSE(trade("B").rare->deletedAt);

  // Without any readable time neither time nor the holding time is written.
  addTrade("C", {{"c_ticker", "MES"}, {"c_hold", "2h"}});
  // "soon" isn't a readable time and C has no times at all, so there is nothing to compute a span
  // from. The existing "2h" must survive instead of being cleared.
  addTrade("D", {{"c_ticker", "MES"}, {"c_exit", "soon"}});
  trades().mergeTrades("C", {"D"});
  Trade c = trade("C");
  EXPECT_FALSE(c.data.contains("c_entry"));
  EXPECT_FALSE(c.data.contains("c_exit"));
  EXPECT_EQ(c.data["c_hold"], "2h");
}

// Splits the second round trip off into a new trade and then puts it back. The parent has to end
// up with exactly the cells, links and fills it started with.
TEST_F(StructuralTest, SplitIntoTwoThenUnsplit) {
  // T names this connection, and the database refuses a trade whose connection doesn't exist, so
  // the row has to be there first.
  conn().run("INSERT INTO broker_connections (id, user_id, broker_type, display_name, credential_ref, "
             "created_at, updated_at) VALUES ('bc', 'u1', 'x', 'X', 'bc', 0, 0)");
  addTrade("T", longCells(), TradeRow().withConnection("bc").withExternalId("ext").withFingerprint("fp"));
  addRoundTrip("T", "1", 1, 100, 104, 10);
  addRoundTrip("T", "2", 1, 102, 101, 20);
  conn().run("UPDATE trades SET context = 'paper', entry_timezone = 'UTC' WHERE id = 'T'");
  // Cells as an aggregation of all four fills writes them, so an unsplit must give them back.
  {
    ColumnMap map = columnMapOf(db->templateDao().getColumnsForTemplate("tpl"));
    FillAggregate all = aggregateFills(fills().getFillsForTrade("T"), true);
    AggregatePnl pnl = pnlOf(all, true, 1);
    // The database row is overwritten directly, which leaves the outbox empty for the check after
    // the split.
    conn().run("UPDATE trades SET data = ? WHERE id = 'T'",
               toCompactJson(withAggregates(longCells(), all, pnl.gross, pnl.net, map, 1)));
  }
  const Json original = trade("T").data.toJson();

  // The parent keeps 104 - 100 = 4.00 gross and the child gets 101 - 102 = -1.00. Cells that don't
  // come from fills, such as c_setup and c_risk, are copied to the child.
  SplitTradeResult r = trades().splitTrade("T", {"2b", "2s"});
  EXPECT_EQ(r.extractedQuantity, 1);
  EXPECT_EQ(r.remainingQuantity, 1);
  Trade parent = trade("T");
  ASSERT_TRUE(parent.rare->linkedTradeIds);
  // The child's id is generated during the split, so the test has to read it from the parent's
  // link list, where it is the first and sole entry.
  const std::string childId = parseJson(*parent.rare->linkedTradeIds)->at(0).get<std::string>();
  EXPECT_EQ(childId.size(), 26u);
  EXPECT_EQ(parent.source, "user_organized");
  EXPECT_EQ(parent.data["c_gross"], "4.00");
  EXPECT_EQ(parent.data["c_setup"], "ORB");
  Trade child = trade(childId);
  EXPECT_EQ(child.data["c_gross"], "-1.00");
  EXPECT_EQ(child.data["c_setup"], "ORB");
  EXPECT_EQ(child.data["c_risk"], "10");
  EXPECT_EQ(toCompactJson(child.data["_provenance"]), "{\"kind\":\"split_child\",\"parent\":\"T\"}");
  // A split child links to its parent with a plain list, the same shape an anchor uses for its
  // children. The kind in the provenance tells the two apart.
  EXPECT_EQ(child.rare->linkedTradeIds, "[\"T\"]");
  EXPECT_EQ(child.source, "user_organized");
  EXPECT_EQ(child.context, "paper");
  EXPECT_EQ(child.rare->brokerConnectionId, "bc");
  EXPECT_EQ(child.rare->entryTimezone, "UTC");
  // Context, connection and time zone pass to the child, but the external id and the fingerprint
  // don't. If both parts carried them, one imported trade would match two rows in a duplicate
  // lookup.
  EXPECT_EQ(child.externalId, std::nullopt);
  EXPECT_EQ(child.fingerprint, std::nullopt);
  EXPECT_EQ(fillIdsOf(childId), (std::vector<std::string>{"2b", "2s"}));
  EXPECT_TRUE(hasStats("T") && hasStats(childId));
  // The child's creation is queued ahead of the fills that now point at it, so a consumer that
  // works in queue order meets the trade before its fills.
  EXPECT_EQ(outbox(), (std::vector<std::string>{"trades|T|update", "trades|" + childId + "|create",
                                                "trade_fills|2b|update", "trade_fills|2s|update"}));

  conn().execute("DELETE FROM sync_queue");
  trades().unsplitTrade(childId);
  parent = trade("T");
  EXPECT_EQ(parent.data, original);
  // With its last link gone the field returns to null, not to an empty list, which the unmerge
  // would report as a different error.
  EXPECT_EQ(parent.rare->linkedTradeIds, std::nullopt);
  EXPECT_EQ(fillIdsOf("T"), (std::vector<std::string>{"1b", "1s", "2b", "2s"}));
  // The child's row isn't removed: it stays readable with a deletion stamp, while its statistics
  // row is dropped.
  EXPECT_TRUE(trade(childId).rare->deletedAt);
  EXPECT_FALSE(hasStats(childId));
  EXPECT_EQ(outbox(), (std::vector<std::string>{"trades|T|update", "trades|" + childId + "|update",
                                                "trade_fills|2b|update", "trade_fills|2s|update"}));
}

// Merges and splits queue their rows under the trades' namespace, so a mode that pushes only
// broker or mentor data sends them too.
TEST_F(StructuralTest, MergeAndSplitQueueUnderTheTradesNamespace) {
  conn().run("INSERT INTO broker_connections (id, user_id, broker_type, display_name, credential_ref, "
             "created_at, updated_at) VALUES ('bc', 'u1', 'x', 'X', 'bc', 0, 0)");
  // Returns the distinct namespaces in the queue. Comparing with a set of one element proves that
  // trades and fills alike went under that name, since a single stray row would add a second
  // element.
  auto namespaces = [&] {
    std::set<std::string> out;
    // Held while the statement is prepared and stepped. The statement is declared after the lock
    // and so is destroyed before the lock is released.
    std::lock_guard lock(conn().mutex());
    Statement st = conn().prepare("SELECT DISTINCT namespace FROM sync_queue");
    while (st.step()) out.insert(st.columnText(0));
    return out;
  };
  // Broker trades: the merge, and a split of the merged trade.
  addTrade("A", longCells(), TradeRow().withSource("api_sync").withConnection("bc"));
  addTrade("B", longCells(), TradeRow().withSource("api_sync").withConnection("bc"));
  addRoundTrip("A", "a", 1, 100, 110, 10);
  addRoundTrip("B", "b", 1, 100, 105, 30);
  trades().mergeTrades("A", {"B"});
  EXPECT_EQ(namespaces(), (std::set<std::string>{"broker"}));
  conn().execute("DELETE FROM sync_queue");
  // The fills taken out are those that came from B, so this splits a trade that is already an
  // anchor.
  trades().splitTrade("A", {"bb", "bs"});
  EXPECT_EQ(namespaces(), (std::set<std::string>{"broker"}));

  // Manual trades of a sheet shared with a mentor.
  conn().execute("DELETE FROM sync_queue");
  // The sheet share further down refers to this relationship by its id, so it is inserted first.
  // Together, an active relationship and a shared sheet s1 make manual trades queue under
  // "mentor".
  conn().run("INSERT INTO mentor_relationships (id, mentor_id, student_id, invite_code, status, created_at, "
             "updated_at) VALUES ('rel', 'm1', 'u1', 'CODE', 'active', 0, 0)");
  conn().run("INSERT INTO shared_trade_sheets (id, connection_id, sheet_id, is_shared, created_at) "
             "VALUES ('sh', 'rel', 's1', 1, 0)");
  addTrade("M", longCells());
  addTrade("N", longCells());
  addRoundTrip("M", "m", 1, 100, 110, 50);
  addRoundTrip("N", "n", 1, 100, 105, 70);
  trades().mergeTrades("M", {"N"});
  EXPECT_EQ(namespaces(), (std::set<std::string>{"mentor"}));
}

// Checks that both parts of a split keep the short direction. The parent sold at 110 and bought at
// 100, which is +10; read as a long trade it would come out as -10.
TEST_F(StructuralTest, ShortTradeSplitsIntoShortParts) {
  addTrade("T", {{"c_dir", "short"}});
  addFill("s1", "T", "SELL", 1, 110, 10);
  addFill("b1", "T", "BUY", 1, 100, 20);
  addFill("b2", "T", "BUY", 1, 90, 30);
  addFill("s2", "T", "SELL", 1, 95, 40);
  trades().splitTrade("T", {"b2", "s2"});
  EXPECT_EQ(trade("T").data["c_gross"], "10.00");
  const std::string childId = parseJson(*trade("T").rare->linkedTradeIds)->at(0).get<std::string>();
  EXPECT_EQ(trade(childId).data["c_gross"], "5.00");  // short: sold 95, bought back 90
  // Lost provenance: the link list still names the parent.
  conn().run("UPDATE trades SET data = '{}' WHERE id = ?", childId);
  trades().unsplitTrade(childId);
  // All four fills are back on T, although the child's cells were emptied and the parent could be
  // found through the links alone.
  EXPECT_EQ(fillIdsOf("T").size(), 4u);
}

// One shared set of trades serves all the cases. That works because a refused call must leave the
// database untouched, so no case depends on those before it.
TEST_F(StructuralTest, RefusalsNameTheProblemAndChangeNothing) {
  addTrade("A", longCells("MES"));
  addTrade("mnq", longCells("MNQ"));
  addTrade("lowerMes", longCells("mes"));
  // The leading blank and the capital letter are deliberate: the error for this trade says "short
  // into long", so directions are trimmed and lower-cased before they are compared.
  addTrade("short", {{"c_ticker", "MES"}, {"c_dir", " Short"}});
  addTrade("upperLong", {{"c_ticker", "MES"}, {"c_dir", "LONG"}});
  addTrade("gone", longCells(), TradeRow().deleted(5));
  // Merging mnq into this trade is also a cross-symbol merge, yet the missing sheet is what gets
  // reported, so that check comes first.
  addTrade("noSheet", longCells(), TradeRow().withSheet(std::nullopt));
  addTrade("fillsOnly", longCells());
  addRoundTrip("A", "a", 1, 1, 2, 10);
  addRoundTrip("fillsOnly", "f", 1, 1, 2, 20);
  // A single buy without a sale. Merged into A it gives 1 + 1 = 2 bought against 1 sold, the
  // figures in the unbalanced message. "LONG" and "Long" have to count as equal to get that far.
  addFill("lone", "upperLong", "BUY", 1, 1, 30);
  // A deleted fill that still points at A. It must not count as A's: it can't be split off, it
  // doesn't add to the 2.0 bought, and it doesn't count as a remainder when ab and as are both
  // selected.
  addFill("old", "A", "BUY", 1, 1, 1, 0, std::nullopt, 3);
  addTrade("noLinks", Json::object());
  addTrade("objLinks", Json::object(), TradeRow().withLinks("{\"a\":1}"));
  addTrade("badLinks", Json::object(), TradeRow().withLinks("[oops"));
  addTrade("emptyLinks", Json::object(), TradeRow().withLinks("[]"));
  // Serves two cases. As an anchor it names A, which has no merge marker; as a split child it
  // takes A as its parent and then fails because it has no fills to give back.
  addTrade("linksToPlain", Json::object(), TradeRow().withLinks("[\"A\"]"));
  addTrade("orphan", {{"_provenance", {{"kind", "split_child"}, {"parent", "missing"}}}});
  // A link to itself must not count as a parent, or an unsplit would move the trade's fills onto
  // itself and then delete it.
  addTrade("self", Json::object(), TradeRow().withLinks("[\"self\"]"));

  struct Case {
    const char* name;
    std::function<void()> run;
    // Holds the message without the "Bad state: " prefix, which the loop adds for all the cases.
    std::string error;
  };
  TradesDao& t = trades();
  const std::vector<Case> cases = {
      {"no children", [&] { t.mergeTrades("A", {}); }, "mergeTrades: childIds is empty"},
      {"anchor among children", [&] { t.mergeTrades("A", {"mnq", "A"}); }, "mergeTrades: anchor cannot appear in childIds"},
      {"repeated child", [&] { t.mergeTrades("A", {"upperLong", "upperLong"}); }, "mergeTrades: childIds repeats an id"},
      {"unknown anchor", [&] { t.mergeTrades("X", {"A"}); }, "mergeTrades: anchor X not found"},
      {"unknown child", [&] { t.mergeTrades("A", {"X"}); }, "mergeTrades: child X not found"},
      {"deleted child", [&] { t.mergeTrades("A", {"gone"}); }, "mergeTrades: child gone is deleted"},
      {"deleted anchor", [&] { t.mergeTrades("gone", {"A"}); }, "mergeTrades: anchor gone is deleted"},
      {"unbalanced", [&] { t.mergeTrades("A", {"upperLong"}); },
       "splitTrade: combined group unbalanced \u2014 2.0 BUY vs 1.0 SELL"},
      {"no sheet", [&] { t.mergeTrades("noSheet", {"mnq"}); }, "mergeTrades: anchor noSheet has no sheetId"},
      {"cross symbol", [&] { t.mergeTrades("A", {"mnq"}); },
       "mergeTrades: refusing to merge MNQ into MES \u2014 cross-symbol merge is blocked"},
      {"ticker case counts", [&] { t.mergeTrades("A", {"lowerMes"}); },
       "mergeTrades: refusing to merge mes into MES \u2014 cross-symbol merge is blocked"},
      {"cross direction", [&] { t.mergeTrades("A", {"short"}); },
       "mergeTrades: refusing to merge short into long \u2014 cross-direction merge is blocked"},
      {"unknown anchor to unmerge", [&] { t.unmergeTrade("X"); }, "unmergeTrade: anchor X not found"},
      {"no links", [&] { t.unmergeTrade("noLinks"); }, "unmergeTrade: anchor noLinks has no linkedTradeIds"},
      {"links not a list", [&] { t.unmergeTrade("objLinks"); },
       "unmergeTrade: bad linkedTradeIds: Bad state: unmergeTrade: anchor linkedTradeIds is not an array"},
      {"links not JSON", [&] { t.unmergeTrade("badLinks"); },
       "unmergeTrade: bad linkedTradeIds: FormatException: not valid JSON"},
      {"links empty", [&] { t.unmergeTrade("emptyLinks"); }, "unmergeTrade: anchor linkedTradeIds is empty"},
      {"child without marker", [&] { t.unmergeTrade("linksToPlain"); },
       "unmergeTrade: child A has no FL-S provenance marker \u2014 merged before 1.5.0-beta.22, Unmerge unavailable"},
      {"unknown trade to split", [&] { t.splitTrade("X", {"ab"}); }, "splitTrade: trade X not found"},
      {"repeated fill", [&] { t.splitTrade("A", {"ab", "ab"}); }, "splitTrade: duplicate fill ids in extracted list"},
      {"foreign fill", [&] { t.splitTrade("A", {"fb"}); }, "splitTrade: some extracted fill ids do not belong to trade A"},
      {"deleted fill", [&] { t.splitTrade("A", {"old"}); }, "splitTrade: some extracted fill ids do not belong to trade A"},
      {"nothing selected", [&] { t.splitTrade("A", {}); }, "splitTrade: no fills selected for extraction"},
      {"everything selected", [&] { t.splitTrade("A", {"ab", "as"}); },
       "splitTrade: cannot extract every fill \u2014 original would be empty"},
      {"unbalanced part", [&] { t.splitTrade("A", {"ab"}); },
       "splitTrade: extracted group unbalanced \u2014 1.0 BUY vs 0.0 SELL"},
      {"unknown child to unsplit", [&] { t.unsplitTrade("X"); }, "unsplitTrade: child X not found"},
      {"no parent", [&] { t.unsplitTrade("A"); }, "unsplitTrade: no parent recorded for A"},
      {"itself as parent", [&] { t.unsplitTrade("self"); }, "unsplitTrade: no parent recorded for self"},
      {"missing parent", [&] { t.unsplitTrade("orphan"); }, "unsplitTrade: parent missing not found"},
      {"child without fills", [&] { t.unsplitTrade("linksToPlain"); }, "unsplitTrade: child linksToPlain has no live fills"},
  };
  const std::string before = dump();
  for (const Case& c : cases) {
    EXPECT_EQ(errorOf(c.run), "Bad state: " + c.error) << c.name;
    // Checked after each call, so a refusal that left something behind is reported under its own
    // case and not under a later one.
    EXPECT_EQ(dump(), before) << c.name;
  }
}

// Repeats operations on the same trades, where the marks of an earlier merge or split meet those
// of a later one.
TEST_F(StructuralTest, MergeHistoryAcrossSeveralOperations) {
  addTrade("A", longCells());
  addTrade("B", longCells());
  addTrade("C", longCells());
  addTrade("noFills", longCells("MES", "5"));
  addRoundTrip("A", "a", 1, 100, 101, 10);
  addRoundTrip("B", "b", 1, 100, 102, 20);
  addRoundTrip("C", "c", 1, 100, 103, 30);

  // Children without fills join a merge with fills: only the risk sums take them in.
  trades().mergeTrades("A", {"noFills"});
  EXPECT_EQ(trade("A").data["c_qty"], "1");
  EXPECT_EQ(trade("A").data["c_risk"], "15");
  // A child without fills still gets a marker, with an empty list. An absent marker would make the
  // unmerge refuse, while an empty list means there is nothing to move back.
  EXPECT_EQ(trade("noFills").data["_provenance"]["fillIds"], Json::array());
  trades().mergeTrades("A", {"B"});
  trades().mergeTrades("A", {"C"});
  // Later merges append to the link list instead of replacing it, so one unmerge undoes all three.
  EXPECT_EQ(trade("A").rare->linkedTradeIds, "[\"noFills\",\"B\",\"C\"]");

  // A recorded fill deleted after the merge still goes home, and stays deleted.
  conn().run("UPDATE trade_fills SET deleted_at = 9 WHERE id = 'cs'");
  conn().run("UPDATE trade_fills SET deleted_at = 9 WHERE id = 'cb'");
  trades().unmergeTrade("A");
  // The unmerge goes by the ids recorded on the child, not by the live fills of the anchor.
  // Otherwise a deleted fill would be left behind on A.
  EXPECT_EQ(fill("cs").tradeId, "C");
  EXPECT_EQ(fill("cs").deletedAt, 9);
  EXPECT_EQ(fillIdsOf("B"), (std::vector<std::string>{"bb", "bs"}));
  EXPECT_FALSE(trade("noFills").rare->deletedAt);

  // A split of the anchor joins its links; the unmerge then refuses, naming the split child.
  trades().mergeTrades("A", {"B"});
  trades().splitTrade("A", {"bb", "bs"});
  // Entry 0 is B from the merge and entry 1 is the new split child, because the split appends to
  // the same list.
  const std::string splitChild = parseJson(*trade("A").rare->linkedTradeIds)->at(1).get<std::string>();
  EXPECT_EQ(errorOf([&] { trades().unmergeTrade("A"); }),
            "Bad state: unmergeTrade: child " + splitChild +
                " has no FL-S provenance marker \u2014 merged before 1.5.0-beta.22, Unmerge unavailable");

  // A merged split child loses its split marks; after the unmerge it has no parent left.
  addTrade("D", longCells());
  addRoundTrip("D", "d", 1, 100, 100, 40);
  trades().mergeTrades("D", {splitChild});
  EXPECT_EQ(trade(splitChild).data["_provenance"]["kind"], "merge_child");
  EXPECT_EQ(trade(splitChild).rare->linkedTradeIds, "{\"mergedInto\":\"D\"}");
  trades().unmergeTrade("D");
  // The merge overwrote the split marker, and the unmerge removes its own marker without bringing
  // the old one back. The links are cleared too, so an unsplit finds no parent.
  EXPECT_FALSE(trade(splitChild).data.contains("_provenance"));
  EXPECT_EQ(errorOf([&] { trades().unsplitTrade(splitChild); }),
            "Bad state: unsplitTrade: no parent recorded for " + splitChild);

  // A marker of the wrong shape is refused, not half-applied.
  conn().run("UPDATE trades SET linked_trade_ids = '[\"B\"]' WHERE id = 'A'");
  // The kind is right but fillIds is a string instead of a list, so a check of the kind alone
  // would let it through.
  conn().run("UPDATE trades SET data = '{\"_provenance\":{\"kind\":\"merge_child\",\"fillIds\":\"bb\"}}' "
             "WHERE id = 'B'");
  const std::string before = dump();
  EXPECT_EQ(errorOf([&] { trades().unmergeTrade("A"); }), "Bad state: unmergeTrade: child B fillIds is not a list");
  EXPECT_EQ(dump(), before);
}

// A owns no fills, so after the merge it holds just the two recorded for B. Sending them home
// would leave it empty, and the unmerge refuses as a whole instead of undoing a part.
TEST_F(StructuralTest, UnmergeOfAnAnchorWithoutOwnFillsFails) {
  addTrade("A", longCells());
  addTrade("B", longCells());
  addRoundTrip("B", "b", 1, 1, 2, 10);
  trades().mergeTrades("A", {"B"});
  const std::string before = dump();
  EXPECT_EQ(errorOf([&] { trades().unmergeTrade("A"); }),
            "Bad state: unmergeTrade: anchor would be empty after unmerge \u2014 no anchor-owned fills survived");
  EXPECT_EQ(dump(), before);
}

TEST_F(StructuralTest, InjectedFailureRollsEverythingBack) {
  // Each operation is stopped part-way by a trigger, after it has already written trades
  // and moved fills; the touched tables must read exactly as before.
  struct Case {
    const char* name;
    const char* trigger;  // SQL of a BEFORE INSERT trigger body condition
    const char* table;
    // Brings the database into the state the operation starts from, for instance merged before an
    // unmerge. It is empty where the fresh trades are enough.
    std::function<void(TradesDao&)> prepare;
    std::function<void(TradesDao&)> run;
  };
  const std::vector<Case> cases = {
      {"merge, at a fill's outbox entry", "NEW.target_table = 'trade_fills'", "sync_queue", {},
       [](TradesDao& t) { t.mergeTrades("A", {"B", "C"}); }},
      {"merge, at the statistics rebuild", "1", "trade_stats_data", {},
       [](TradesDao& t) { t.mergeTrades("A", {"B", "C"}); }},
      {"unmerge, at the last child's entry", "NEW.record_id = 'C'", "sync_queue",
       [](TradesDao& t) { t.mergeTrades("A", {"B", "C"}); }, [](TradesDao& t) { t.unmergeTrade("A"); }},
      {"split, at the child's creation entry", "NEW.operation = 'create'", "sync_queue", {},
       [](TradesDao& t) { t.splitTrade("A", {"a2b", "a2s"}); }},
      {"split, at the child's statistics", "NEW.trade_id <> 'A'", "trade_stats_data", {},
       [](TradesDao& t) { t.splitTrade("A", {"a2b", "a2s"}); }},
      {"unsplit, at a moved fill's entry", "NEW.target_table = 'trade_fills'", "sync_queue",
       [](TradesDao& t) { t.splitTrade("A", {"a2b", "a2s"}); },
       [](TradesDao& t) {
         // The child's id is generated during the preparation, so it can't be written into the
         // case and is read from A's links when the operation runs.
         const std::string child = parseJson(*t.getTradeById("A")->rare->linkedTradeIds)->at(0).get<std::string>();
         t.unsplitTrade(child);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The trigger goes first, or the one from the previous case could stop the set-up. Rows that
    // refer to trades are deleted before the trades.
    conn().execute("DROP TRIGGER IF EXISTS fail_here; DELETE FROM sync_queue; DELETE FROM trade_stats_data; "
                   "DELETE FROM trade_images; DELETE FROM trade_fills; DELETE FROM trades;");
    addTrade("A", longCells());
    addTrade("B", longCells());
    addTrade("C", longCells());
    addRoundTrip("A", "a1", 1, 100, 101, 10);
    addRoundTrip("A", "a2", 1, 100, 102, 20);
    addRoundTrip("B", "b", 2, 100, 103, 30);
    addRoundTrip("C", "c", 1, 100, 104, 40);
    addImage("img", "B");
    // Runs before the snapshot and before the trigger exists. The merge that prepares the unmerge
    // queues an entry for C as well, so an earlier trigger would already stop it here.
    if (c.prepare) c.prepare(trades());
    const std::string before = dump();
    // ABORT undoes the failing statement but leaves the transaction open with its earlier writes.
    // They disappear only if the operation itself rolls back, which is what this test is about.
    conn().execute(std::string("CREATE TRIGGER fail_here BEFORE INSERT ON ") + c.table + " WHEN " + c.trigger +
                   " BEGIN SELECT RAISE(ABORT, 'injected'); END;");
    // Looks for the trigger's own text, so a refusal for some other reason, before anything was
    // written, can't pass as a rollback.
    EXPECT_NE(errorOf([&] { c.run(trades()); }).find("injected"), std::string::npos);
    EXPECT_EQ(dump(), before);
  }
}

}  // namespace
}  // namespace vp::db::trade_store_tests

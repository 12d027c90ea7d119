/*
 * Checks the insertion of duplicates that the user chose to import anyway, against a real
 * database. Each test builds candidates, passes them with a set of chosen keys to one insert call,
 * then compares the trades, their fills and the sync queue by SQL. Queue entries must match the
 * written rows one for one, and a listener on the queue's signal shows whether anything was
 * announced.
 */
#include "services/import/duplicates/forced_duplicates.h"

#include <atomic>

#include "../inserter/import_db_fixture.h"
#include "data/database/daos/sync_queue_dao.h"

namespace vp::import_tests {
namespace {

class ForcedDuplicatesTest : public ImportDbTest {
 protected:
  void SetUp() override {
    ImportDbTest::SetUp();
    addColumn("c_ticker", "TICKER", 0);
    // The counter is atomic so that it stays right whichever thread runs the listener.
    signalId = db::SyncQueueDao::onEnqueue().listen([this] { ++wakeUps; });
  }
  void TearDown() override {
    // The listener holds this fixture's address, so it must be removed before the fixture goes
    // away.
    db::SyncQueueDao::onEnqueue().unlisten(signalId);
    ImportDbTest::TearDown();
  }

  // Derives every text from the key, so a row can be traced back to its candidate: "a" gives
  // "ext-a", "fp-a" and "ES-a". A merged anchor id makes the candidate one that can't be forced.
  // Fills lie one second apart, the first a buy and the rest sells.
  static ImportDuplicateCandidate candidate(const std::string& key, bool merged = false, int fills = 0) {
    ImportDuplicateCandidate c;
    c.key = key;
    c.displayLine = key + " ES Long";
    c.data = Json{{"c_ticker", "ES-" + key}};
    c.externalId = "ext-" + key;
    c.fingerprint = "fp-" + key;
    if (merged) c.mergedAnchorId = "anchor";
    for (int i = 0; i < fills; ++i)
      c.fills.push_back({"f" + std::to_string(i), 1'700'000'000'000 + i * 1000, i == 0 ? "Buy" : "Sell", 100, 1, 0.5});
    return c;
  }
  int64_t insert(const std::vector<ImportDuplicateCandidate>& list, const std::set<std::string>& keys) {
    return insertForcedDuplicates(list, *db, keys, "s1", "Tradovate Orders", "u1");
  }

  int signalId = 0;
  std::atomic<int> wakeUps{0};
};

TEST_F(ForcedDuplicatesTest, WritesOnlyChosenForceableCandidatesInOrderWithOneTime) {
  // The clock moves on every read: one call must still stamp every row alike.
  std::atomic<int64_t> tick{kNow * 1000};
  setClockForTesting([&tick] { return tick += 7000; });
  const std::vector<ImportDuplicateCandidate> list = {candidate("a"), candidate("b", /*merged=*/true),
                                                      candidate("c"), candidate("d"), candidate("e")};
  // Of the five keys, b is merged and zzz matches no candidate, which leaves a, c and e. Candidate
  // d was not chosen.
  EXPECT_EQ(insert(list, {"e", "a", "b", "c", "zzz"}), 3);

  auto st = conn().prepare(
      "SELECT id, external_id, fingerprint, source, source_label, created_at, updated_at, imported_at, "
      "sheet_id, user_id, json_extract(data, '$.c_ticker') FROM trades ORDER BY rowid");
  std::vector<std::string> ids;
  std::vector<std::string> externalIds;
  std::set<int64_t> times;
  while (st.step()) {
    ids.push_back(st.columnText(0));
    externalIds.push_back(st.columnText(1));
    // substr(4) cuts off "ext-", leaving the key that the other columns must share.
    EXPECT_EQ(st.columnText(2), "fp-" + st.columnText(1).substr(4));
    EXPECT_EQ(st.columnText(3), "csv_import");
    EXPECT_EQ(st.columnText(4), "Tradovate Orders");
    times.insert(st.columnInt(5));
    times.insert(st.columnInt(6));
    times.insert(st.columnInt(7));
    EXPECT_EQ(st.columnText(8), "s1");
    EXPECT_EQ(st.columnText(9), "u1");
    EXPECT_EQ(st.columnText(10), "ES-" + st.columnText(1).substr(4));
  }
  EXPECT_EQ(externalIds, (std::vector<std::string>{"ext-a", "ext-c", "ext-e"}));
  // Three time columns of three rows collapse to one value only if the clock was read once for all
  // of them.
  EXPECT_EQ(times.size(), 1u);

  const auto entries = outbox();
  ASSERT_EQ(entries.size(), 3u);
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].targetTable, "trades");
    EXPECT_EQ(entries[i].recordId, ids[i]);
    EXPECT_EQ(entries[i].operation, "create");
    EXPECT_EQ(entries[i].payload, "{}");
    EXPECT_EQ(entries[i].createdAt, *times.begin());
  }
  // Only a lower bound: one signal may stand for several entries.
  EXPECT_GE(wakeUps.load(), 1);
}

TEST_F(ForcedDuplicatesTest, NothingChosenOrOnlyMergedWritesNothing) {
  const std::vector<ImportDuplicateCandidate> list = {candidate("a", true), candidate("b", true)};
  EXPECT_EQ(insert(list, {}), 0);
  EXPECT_EQ(insert(list, {"a", "b"}), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 0);
  EXPECT_EQ(wakeUps.load(), 0);
}

TEST_F(ForcedDuplicatesTest, CandidateFillsAreWrittenWithIt) {
  EXPECT_EQ(insert({candidate("a", false, 2)}, {"a"}), 1);
  // The inner SELECT can name the trade without a condition because the table holds just one.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills WHERE trade_id = (SELECT id FROM trades)"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'trade_fills'"), 2);
}

// The trigger lets two trades in and aborts the third insert. The first two must stay with their
// fills and queue entries, so each candidate is committed as a unit of its own, and the error
// still reaches the caller. Nothing of c or d may remain.
TEST_F(ForcedDuplicatesTest, FailureAtTheThirdKeepsTheFirstTwoWhole) {
  conn().execute(
      "CREATE TRIGGER fail_third BEFORE INSERT ON trades WHEN (SELECT COUNT(*) FROM trades) >= 2 "
      "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  const std::vector<ImportDuplicateCandidate> list = {candidate("a", false, 1), candidate("b", false, 1),
                                                      candidate("c", false, 1), candidate("d", false, 1)};
  EXPECT_ANY_THROW(insert(list, {"a", "b", "c", "d"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'trades'"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'trade_fills'"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE external_id IN ('ext-c', 'ext-d')"), 0);
  // Looks for queue entries whose record was rolled back or never written.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE record_id NOT IN (SELECT id FROM trades) "
                  "AND record_id NOT IN (SELECT id FROM trade_fills)"),
            0);
}

}  // namespace
}  // namespace vp::import_tests

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <stdexcept>
#include <chrono>
#include <thread>

#include "state/providers/sheet_trades_cache.h"
#include "state/support/state_db_fixture.h"
#include "support/stored_order_cases.h"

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

// The cache's list must equal what a fresh cache reads, trade for trade.
void expectSameAsFresh(db::AppDatabase& db, const state::TradeList& cached, bool withChildren, const std::string& name) {
  state::SheetTradesCache fresh;
  auto expected = fresh.read(db, "s1", withChildren);
  ASSERT_EQ(ids(cached), ids(expected)) << name;
  for (size_t i = 0; i < cached.size(); ++i) EXPECT_EQ(*cached[i], *expected[i]) << name << ": " << cached[i]->id;
}

void addTradeTo(db::AppDatabase& db, const std::string& id, int64_t createdAt) {
  db::TradesCompanion t;
  t.id = id;
  t.userId = std::string(StateDbTest::kUser);
  t.sheetId = std::optional<std::string>("s1");
  t.data = Json{{"c1", "ZN"}};
  t.createdAt = createdAt;
  t.updatedAt = createdAt;
  db.tradesDao().insertTrade(t);
}

// Starting from b(30), d(20, stored after c), c(20), a(10) on s1 and "other" on s2.
struct EditCase {
  const char* name;
  std::function<void(db::AppDatabase&)> edit;
  std::vector<std::string> ids;
  std::set<std::string> readAgain;  // the trades that must be new objects
  bool withChildren = false;
};

TEST_F(PipelineTradesCache, AfterACommitOnlyTheWrittenTradesAreNewAndTheListMatchesAFreshRead) {
  static const EditCase cases[] = {
      {"cell edit",
       [](db::AppDatabase& t) { t.connection().run("UPDATE trades SET data = ?, updated_at = 99 WHERE id = 'c'", std::string(R"({"c1":"RTY"})")); },
       {"b", "d", "c", "a"}, {"c"}},
      {"same bytes written again", [](db::AppDatabase& t) { t.connection().run("UPDATE trades SET data = data WHERE id = 'c'"); },
       {"b", "d", "c", "a"}, {}},
      {"moved to another sheet", [](db::AppDatabase& t) { t.connection().run("UPDATE trades SET sheet_id = 's2' WHERE id = 'd'"); },
       {"b", "c", "a"}, {}},
      {"soft-deleted", [](db::AppDatabase& t) { t.tradesDao().softDeleteTrade("b"); }, {"d", "c", "a"}, {}},
      {"inserted", [](db::AppDatabase& t) { addTradeTo(t, "e", 25); }, {"b", "e", "d", "c", "a"}, {"e"}},
      {"inserted at an equal time", [](db::AppDatabase& t) { addTradeTo(t, "f", 20); },
       {"b", "f", "d", "c", "a"}, {"f"}},
      {"created_at changed", [](db::AppDatabase& t) { t.connection().run("UPDATE trades SET created_at = 5 WHERE id = 'b'"); },
       {"d", "c", "a", "b"}, {"b"}},
      {"created_at changed to an equal time",
       [](db::AppDatabase& t) { t.connection().run("UPDATE trades SET created_at = 20 WHERE id = 'b'"); },
       {"d", "c", "b", "a"}, {"b"}},
      {"moved in from another sheet",
       [](db::AppDatabase& t) { t.connection().run("UPDATE trades SET sheet_id = 's1' WHERE id = 'other'"); },
       {"other", "b", "d", "c", "a"}, {"other"}},
      {"another sheet's trade edited",
       [](db::AppDatabase& t) { t.connection().run("UPDATE trades SET data = '{\"c1\":\"SI\"}' WHERE id = 'other'"); },
       {"b", "d", "c", "a"}, {}},
      {"made unreadable", [](db::AppDatabase& t) { t.connection().run("UPDATE trades SET data = '[1]' WHERE id = 'c'"); },
       {"b", "d", "a"}, {}},
      {"hard delete (read in full)", [](db::AppDatabase& t) { t.connection().run("DELETE FROM trades WHERE id = 'c'"); },
       {"b", "d", "a"}, {}},
      {"rolled-back savepoint inside a commit",
       [](db::AppDatabase& t) {
         t.connection().transaction([&] {
           t.connection().run("UPDATE trades SET data = '{\"c1\":\"6E\"}' WHERE id = 'a'");
           try {
             t.connection().transaction([&] {
               t.connection().run("UPDATE trades SET data = '{}' WHERE id = 'b'");
               throw std::runtime_error("undo");
             });
           } catch (const std::runtime_error&) {
           }
         });
       },
       {"b", "d", "c", "a"}, {"a"}},
      {"merged into another, children shown",
       [](db::AppDatabase& t) {
         t.connection().run("UPDATE trades SET deleted_at = 50, linked_trade_ids = ? WHERE id = 'a'",
                      std::string(R"({"mergedInto":"b"})"));
       },
       {"b", "d", "c", "a"}, {"a"}, true},
      {"merged into another, children hidden",
       [](db::AppDatabase& t) {
         t.connection().run("UPDATE trades SET deleted_at = 50, linked_trade_ids = ? WHERE id = 'a'",
                      std::string(R"({"mergedInto":"b"})"));
       },
       {"b", "d", "c"}, {}},
  };
  for (const auto& tc : cases) {
    TearDown();
    SetUp();
    conn().run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
               "VALUES ('s2', ?, 'tpl', 'Sheet 2', 0, 0)",
               std::string(kUser));
    addTrade("a", Json{{"c1", "ES"}}, 10);
    addTrade("b", Json{{"c1", "NQ"}}, 30);
    addTrade("c", Json{{"c1", "CL"}}, 20);
    addTrade("d", Json{{"c1", "GC"}}, 20);
    addTrade("other", Json{{"c1", "HG"}}, 40, "s2");
    state::SheetTradesCache cache;
    auto before = cache.read(*db, "s1", tc.withChildren);
    ASSERT_EQ(ids(before), (std::vector<std::string>{"b", "d", "c", "a"})) << tc.name;
    // A list made ahead (a worker's first read) is not handed over once a write came after it.
    state::SheetTradesCache ahead;
    ahead.readAhead(*db, "s1", tc.withChildren);

    tc.edit(*db);
    auto after = cache.read(*db, "s1", tc.withChildren);
    EXPECT_EQ(ids(after), tc.ids) << tc.name;
    expectSameAsFresh(*db, ahead.read(*db, "s1", tc.withChildren), tc.withChildren, tc.name + std::string(", ahead"));
    EXPECT_EQ(cache.size(), after.size()) << tc.name;
    for (const auto& t : after) {
      const auto& old = byId(before, t->id);
      if (tc.readAgain.count(t->id) || !old) {
        EXPECT_NE(t.get(), old.get()) << tc.name << ": " << t->id << " should be read again";
      } else {
        EXPECT_EQ(t.get(), old.get()) << tc.name << ": " << t->id << " should be kept";
      }
    }
    expectSameAsFresh(*db, after, tc.withChildren, tc.name);
    // And the next commit is followed from there.
    conn().run("UPDATE trades SET data = '{\"c1\":\"ZB\"}' WHERE id = 'b'");
    auto next = cache.read(*db, "s1", tc.withChildren);
    EXPECT_EQ(byId(next, "c").get(), byId(after, "c").get()) << tc.name;
    expectSameAsFresh(*db, next, tc.withChildren, std::string(tc.name) + ", then b edited");
  }
}

// Rows that leave the sheet and come back (the undo of a row deletion), or come back under
// another rowid, take their place again among rows that are kept as they were.
TEST_F(PipelineTradesCache, RowsThatComeBackTakeTheirPlaceAgain) {
  struct Case {
    const char* name;
    std::vector<std::string> gone;  // soft-deleted, then read, before the change below
    std::function<void(db::AppDatabase&)> back;
    std::set<std::string> readAgain;
  };
  const auto restore = [](std::vector<std::string> trades) {
    return [trades](db::AppDatabase& t) {
      for (const auto& id : trades) t.connection().run("UPDATE trades SET deleted_at = NULL WHERE id = ?", id);
    };
  };
  std::vector<std::string> twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back("t" + std::to_string(7 + 13 * i));
  const Case cases[] = {
      {"the newest restored", {"t299"}, restore({"t299"}), {"t299"}},
      {"one in the middle restored", {"t150"}, restore({"t150"}), {"t150"}},
      {"the oldest restored", {"t0"}, restore({"t0"}), {"t0"}},
      {"one of an equal pair restored", {"e1"}, restore({"e1"}), {"e1"}},
      {"two restored in one commit", {"t10", "t200"}, restore({"t10", "t200"}), {"t10", "t200"}},
      // More than a few rows: merged into a new list rather than moved within the held one.
      {"twenty restored in one commit", twenty, restore(twenty), {twenty.begin(), twenty.end()}},
      {"stored again under a new rowid",
       {},
       [](db::AppDatabase& t) { t.connection().run("INSERT OR REPLACE INTO trades SELECT * FROM trades WHERE id = 't120'"); },
       {"t120"}},
  };
  for (const auto& tc : cases) {
    TearDown();
    SetUp();
    conn().transaction([&] {
      for (int i = 0; i < 300; ++i) addTrade("t" + std::to_string(i), Json{{"v", i}}, 10 * i);
      addTrade("e1", Json{{"v", "e1"}}, 1505);
      addTrade("e2", Json{{"v", "e2"}}, 1505);
    });
    state::SheetTradesCache cache;
    const auto full = cache.read(*db, "s1", false);
    for (const auto& id : tc.gone) db->tradesDao().softDeleteTrade(id);
    const auto before = cache.read(*db, "s1", false);
    ASSERT_EQ(before.size(), full.size() - tc.gone.size()) << tc.name;
    tc.back(*db);
    const auto after = cache.read(*db, "s1", false);
    EXPECT_EQ(ids(after), ids(full)) << tc.name;
    EXPECT_EQ(cache.size(), after.size()) << tc.name;
    for (const auto& t : after) {
      if (tc.readAgain.count(t->id)) continue;
      EXPECT_EQ(t.get(), byId(before, t->id).get()) << tc.name << ": " << t->id << " should be kept";
    }
    expectSameAsFresh(*db, after, false, tc.name);
  }
}

TEST_F(PipelineTradesCache, RowsSeenInsideARolledBackTransactionAreNotKept) {
  addTrade("a", Json{{"c1", "ES"}}, 10);
  addTrade("b", Json{{"c1", "NQ"}}, 30);
  state::SheetTradesCache cache;
  cache.read(*db, "s1", false);
  EXPECT_THROW(conn().transaction([&] {
    conn().run("UPDATE trades SET data = '{\"c1\":\"RTY\"}' WHERE id = 'a'");
    addTrade("c", Json{{"c1", "CL"}}, 20);
    EXPECT_EQ(ids(cache.read(*db, "s1", false)), (std::vector<std::string>{"b", "c", "a"}));
    throw std::runtime_error("rolled back");
  }),
               std::runtime_error);
  auto after = cache.read(*db, "s1", false);
  expectSameAsFresh(*db, after, false, "after the rollback");
  EXPECT_EQ(byId(after, "a")->data, (Json{{"c1", "ES"}}));

  // Another sheet or the other switch reads that sheet's rows, not the last ones.
  conn().run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
             "VALUES ('s2', ?, 'tpl', 'Sheet 2', 0, 0)",
             std::string(kUser));
  addTrade("x", Json{{"c1", "GC"}}, 5, "s2");
  EXPECT_EQ(ids(cache.read(*db, "s2", false)), (std::vector<std::string>{"x"}));
  EXPECT_EQ(ids(cache.read(*db, "s1", false)), (std::vector<std::string>{"b", "a"}));
}

// A full read of a large sheet lets other threads use the connection between batches of
// rows; whatever they commit meanwhile, the list is one committed state, never a mix.
// A read of many batches, with many equal creation times and unreadable rows at the edges
// of a batch: SQL's order with ties the later stored first, the unreadable rows left out, and a
// second read hands back the very same objects.
// Rows of many lengths, so that a row copy reused for a shorter row shows if it keeps
// bytes of the longer one.
Json largeReadCells(int i) { return Json{{"v", i}, {"note", std::string(static_cast<size_t>((i * 37) % 300), 'n')}}; }

TEST_F(PipelineTradesCache, ALargeReadKeepsTheOrderOfSqlAcrossBatches) {
  conn().transaction([&] {
    for (int i = 0; i < 1500; ++i) addTrade("t" + std::to_string(i), largeReadCells(i), (i * 5) % 11);
    for (int i : {0, 127, 128, 255, 1499})
      conn().run("UPDATE trades SET data = '\"x\"' WHERE id = ?", "t" + std::to_string(i));
  });
  std::vector<std::string> expected;
  {
    std::lock_guard lock(conn().mutex());
    db::Statement st = conn().prepare(
        "SELECT id FROM trades WHERE sheet_id = 's1' AND json_type(data) = 'object' ORDER BY created_at DESC, rowid DESC");
    while (st.step()) expected.push_back(st.columnText(0));
  }
  ASSERT_EQ(expected.size(), 1495u);
  state::SheetTradesCache cache;
  const auto first = cache.read(*db, "s1", false);
  EXPECT_EQ(ids(first), expected);
  for (const auto& t : first) {
    ASSERT_EQ(t->data, largeReadCells(std::stoi(t->id.substr(1)))) << t->id;
    ASSERT_EQ(*t, db->tradesDao().getTradeById(t->id)) << t->id;
  }
  conn().run("UPDATE sheets SET name = 'renamed' WHERE id = 's1'");  // no trade row written
  const auto again = cache.read(*db, "s1", false);
  ASSERT_EQ(again.size(), first.size());
  for (size_t i = 0; i < again.size(); ++i) ASSERT_EQ(again[i], first[i]) << i;
}

// A full read's trades are freed on another thread: never while a holder is left, and
// the wait for the freeing ends once the last one lets go.
TEST_F(PipelineTradesCache, AFullReadsTradeLivesAsLongAsItsLastHolder) {
  conn().transaction([&] {
    for (int i = 0; i < 1500; ++i) addTrade("t" + std::to_string(i), largeReadCells(i), i);
  });
  state::TradePtr kept;
  {
    state::SheetTradesCache cache;
    const auto list = cache.read(*db, "s1", false);
    ASSERT_EQ(list.size(), 1500u);
    kept = byId(list, "t700");
  }
  state::SheetTradesCache::awaitReleases();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->data, largeReadCells(700));
  EXPECT_EQ(*kept, db->tradesDao().getTradeById("t700"));
  std::weak_ptr<const db::Trade> watched = kept;
  kept.reset();
  EXPECT_TRUE(watched.expired());
  state::SheetTradesCache::awaitReleases();
}

// The list a worker made ahead is what the hand-over read gives when nothing was written
// since, and the cache follows commits from there; a list made inside a transaction, whose
// writes may yet be rolled back, is never handed over.
TEST_F(PipelineTradesCache, AListMadeAheadIsHandedOverUntilAWriteComes) {
  addTrade("a", Json{{"c1", "ES"}}, 10);
  addTrade("b", Json{{"c1", "NQ"}}, 30);
  state::SheetTradesCache cache;
  cache.readAhead(*db, "s1", false);
  const auto handed = cache.read(*db, "s1", false);
  EXPECT_EQ(ids(handed), (std::vector<std::string>{"b", "a"}));
  expectSameAsFresh(*db, handed, false, "handed over");
  const auto again = cache.read(*db, "s1", false);
  ASSERT_EQ(again.size(), handed.size());
  for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i].get(), handed[i].get()) << handed[i]->id;
  conn().run("UPDATE trades SET data = ?, updated_at = 99 WHERE id = 'a'", std::string(R"({"c1":"RTY"})"));
  const auto edited = cache.read(*db, "s1", false);
  EXPECT_EQ(byId(edited, "a")->data, (Json{{"c1", "RTY"}}));
  EXPECT_EQ(byId(edited, "b").get(), byId(handed, "b").get());

  // Made ahead inside a transaction that is then rolled back.
  try {
    conn().transaction([&] {
      conn().run("UPDATE trades SET data = ? WHERE id = 'b'", std::string(R"({"c1":"6E"})"));
      cache.readAhead(*db, "s1", false);
      throw std::runtime_error("undo");
    });
  } catch (const std::runtime_error&) {
  }
  const auto afterRollback = cache.read(*db, "s1", false);
  EXPECT_EQ(byId(afterRollback, "b")->data, (Json{{"c1", "NQ"}}));
  expectSameAsFresh(*db, afterRollback, false, "after the rollback");
}

// Rows stored oldest first, newest first, or oldest first but for one equal pair.
TEST_F(PipelineTradesCache, RowsStoredInOrderListNewestFirst) {
  for (const auto& [name, createdAt] : test::storedOrderCases()) {
    conn().execute("DELETE FROM trades");
    conn().transaction([&] {
      for (int i = 0; i < 300; ++i) addTrade("t" + std::to_string(i), Json{{"v", i}}, createdAt(i));
    });
    std::vector<std::string> expected;
    {
      std::lock_guard lock(conn().mutex());
      db::Statement st = conn().prepare("SELECT id FROM trades ORDER BY created_at DESC, rowid DESC");
      while (st.step()) expected.push_back(st.columnText(0));
    }
    state::SheetTradesCache cache;
    EXPECT_EQ(ids(cache.read(*db, "s1", false)), expected) << name;
  }
}

TEST_F(PipelineTradesCache, AFullReadDuringCommitsOnAnotherThreadSeesOneCommittedState) {
  constexpr int kRows = 3000;
  conn().transaction([&] {
    for (int i = 0; i < kRows; ++i) addTrade("t" + std::to_string(i), Json{{"v", 0}}, i);
  });
  std::atomic<bool> stop{false};
  std::atomic<int> commits{0};
  std::thread writer([&] {
    for (int v = 1; !stop; ++v) {
      // Every row gets the same version in one transaction.
      conn().run("UPDATE trades SET data = json_object('v', ?)", v);
      ++commits;
      // A breath between commits: the lock is not fair, and a writer back at once on an idle
      // machine kept the reader from ever taking it.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  for (int round = 0; round < 20; ++round) {
    state::SheetTradesCache cache;
    auto rows = cache.read(*db, "s1", false);
    ASSERT_EQ(rows.size(), size_t(kRows)) << round;
    std::set<Json::number_integer_t> versions;
    for (const auto& t : rows) versions.insert(t->data.at("v").get<Json::number_integer_t>());
    EXPECT_EQ(versions.size(), 1u) << "round " << round;
  }
  stop = true;
  writer.join();
  EXPECT_GT(commits.load(), 0);
}

}  // namespace
}  // namespace vp::state_tests

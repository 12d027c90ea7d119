// The statistics stream and the domain list following commits: rows replaced or dropped in
// place, the whole list read again where a place can change, a failed commit changing
// nothing, and quick commits from another thread all arriving, the last one winning.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <chrono>
#include <thread>

#include "services/platform/worker_pool.h"
#include "state/support/core_app.h"

#include "data/database/daos/stats_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/mappers/trade_stats_mapper.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/first_read_on_worker.h"
#include "state/providers/trade_stats_stream.h"
#include "state/providers/trades_table_currency.h"
#include "state/providers/trades_table_selection.h"
#include "state/support/trade_stats_rows_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

// Turns the event loop until `done` holds, for up to about ten seconds.
bool turnUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 10000 && !done(); ++i) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

class TradeStatsStreamTest : public TradeStatsRowsTest {
 protected:
  void SetUp() override {
    TradeStatsRowsTest::SetUp();
    for (int i = 0; i < 6; ++i)
      add({"t" + std::to_string(i), at(2026, 5, 1 + i, 9), i % 2 ? "take" : "stop", 10.0 * i, 0.5 * i, "USD", "ES"});
    subs.push_back(c().listen(domainTradeStatsProvider, [this](const auto&) { ++domainMade; }));
  }

  TradeStatsStream& stream() {
    auto* s = dynamic_cast<TradeStatsStream*>(&c().notifier(tradeStatsStreamProvider));
    EXPECT_NE(s, nullptr);
    return *s;
  }
  // The rows the stream's records stand for, in the order they are read.
  TradeStatsRows rows() { return c().read(tradeStatsStreamProvider).value->rows(); }
  // The rows and the list as a fresh read of the sheet gives them.
  void expectAsStored(const char* what) {
    const auto stored = db->statsDao().getStatsForSheetNewestFirst("s1");
    EXPECT_EQ(rows(), stored) << what;
    EXPECT_EQ(*c().read(domainTradeStatsProvider), buildDomainTradeStats(stored, {}, std::nullopt)) << what;
  }
  void setPnl(const std::string& id, double pnl) {
    conn().run("UPDATE trade_stats_data SET pnl_net = ? WHERE trade_id = ?", pnl, id);
  }

  std::vector<Subscription> subs;
  int domainMade = 0;
};

TEST_F(TradeStatsStreamTest, CommitsThatKeepEveryPlaceChangeTheRowsInPlace) {
  struct Case {
    const char* what;
    std::function<void()> commit;
    std::vector<std::string> changed;
  };
  const Case cases[] = {
      {"one row's value", [&] { setPnl("t2", 99); }, {"t2"}},
      {"two rows in one transaction",
       [&] { conn().transaction([&] { setPnl("t1", -7); setPnl("t4", 3); }); }, {"t1", "t4"}},
      {"a trade soft-deleted", [&] { conn().run("UPDATE trades SET deleted_at = 5 WHERE id = 't3'"); }, {"t3"}},
      {"a trade moved to another sheet",
       [&] {
         conn().run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
                    "VALUES ('s2', ?, 'tpl', 'Other', 0, 0)",
                    std::string(kUser));
         conn().run("UPDATE trades SET sheet_id = 's2' WHERE id = 't0'");
       },
       {"t0"}},
      // The row keeps its place in the stream, but the list orders by the entry time.
      {"an entry time moved within the row's date",
       [&] { conn().run("UPDATE trade_stats_data SET entry_time = ? WHERE trade_id = 't2'", at(2026, 5, 1, 8) / 1000); },
       {"t2"}},
      // Kept beside the record, not in it: still a change of the trade's row.
      {"fields only the row holds",
       [&] { conn().run("UPDATE trade_stats_data SET use_planned_risk = 1, entry_at = 1234 WHERE trade_id = 't5'"); },
       {"t5"}},
      {"a write that changes no statistic", [&] { conn().run("UPDATE trades SET updated_at = 77 WHERE id = 't5'"); }, {}},
  };
  for (const auto& k : cases) {
    const uint64_t before = stream().revision();
    const auto* list = c().read(domainTradeStatsProvider).get();
    k.commit();
    auto changed = stream().changedSince(before);
    ASSERT_TRUE(changed.has_value()) << k.what;
    EXPECT_EQ(*changed, k.changed) << k.what;
    if (k.changed.empty()) { EXPECT_EQ(c().read(domainTradeStatsProvider).get(), list) << k.what; }
    expectAsStored(k.what);
  }
}

// The whole list is read again, and what it changed is still named trade by trade, so that
// the domain list changes only those records.
TEST_F(TradeStatsStreamTest, CommitsThatMayMoveARowReadTheWholeListAgainAndNameWhatChanged) {
  struct Case {
    const char* what;
    std::function<void()> commit;
    std::vector<std::string> changed;
  };
  const Case cases[] = {
      {"an entry date moved", [&] { conn().run("UPDATE trade_stats_data SET entry_date = 1 WHERE trade_id = 't2'"); },
       {"t2"}},
      {"a trade joins", [&] { add({"new", at(2026, 5, 3, 10), "take", 5, 1, "USD", "NQ"}); }, {"new"}},
      {"a row deleted", [&] { conn().run("DELETE FROM trade_stats_data WHERE trade_id = 't4'"); }, {"t4"}},
      {"two joins and a drop",
       [&] {
         conn().transaction([&] {
           add({"j1", at(2026, 5, 2, 10), "take", 1, 1, "USD", "NQ"});
           add({"j2", at(2026, 5, 9, 10), "stop", -1, -1, "USD", "NQ"});
           conn().run("DELETE FROM trade_stats_data WHERE trade_id = 't1'");
         });
       },
       {"j1", "j2", "t1"}},
  };
  for (const auto& k : cases) {
    const uint64_t before = stream().revision();
    k.commit();
    auto changed = stream().changedSince(before);
    ASSERT_TRUE(changed.has_value()) << k.what;
    EXPECT_EQ(*changed, k.changed) << k.what;
    expectAsStored(k.what);
  }
}

// A trade deleted (its row deleted by name), one that joins among rows of its entry date,
// and an entry date that moves: each put in place where a whole read puts it, without one.
TEST_F(TradeStatsStreamTest, DeletesJoinsAndMovesAreFollowedInPlaceInTheReadsOrder) {
  const auto dateOf = [&](const std::string& id) {
    return *conn().queryInt("SELECT entry_date FROM trade_stats_data WHERE trade_id = ?", id);
  };
  // Plain INSERTs, whose rows the log names (the DAO's insert would rebuild the row).
  const auto insertTrade = [&](const std::string& id) {
    conn().run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at, source, context) "
               "VALUES (?, ?, 's1', '{}', 1, 1, 'manual', 'live')",
               id, std::string(kUser));
  };
  const auto join = [&](const std::string& id, int64_t entryDate) {
    conn().transaction([&] {
      insertTrade(id);
      conn().run("INSERT INTO trade_stats_data (trade_id, user_id, sheet_id, entry_date, trade_result, pnl_net, asset) "
                 "VALUES (?, ?, 's1', ?, 'take', 4, 'USD')",
                 id, std::string(kUser), entryDate);
    });
  };
  struct Case {
    const char* what;
    std::function<void()> commit;
    std::vector<std::string> changed;
  };
  const Case cases[] = {
      {"a trade soft-deleted with its row", [&] { db->tradesDao().softDeleteTrade("t3"); }, {"t3"}},
      {"a row deleted by name", [&] { conn().transaction([&] { db->statsDao().deleteStatsForTrade("t1"); }); }, {"t1"}},
      // t2's date: "t2a" goes after t2, "a2" before it.
      {"a trade joins after a row of its date", [&] { join("t2a", dateOf("t2")); }, {"t2a"}},
      {"a trade joins before a row of its date", [&] { join("a2", dateOf("t2")); }, {"a2"}},
      {"a trade joins without an entry date",
       [&] {
         conn().transaction([&] {
           insertTrade("n1");
           conn().run("INSERT INTO trade_stats_data (trade_id, user_id, sheet_id) VALUES ('n1', ?, 's1')",
                      std::string(kUser));
         });
       },
       {"n1"}},
      {"an entry date moved onto another row's",
       [&] { conn().run("UPDATE trade_stats_data SET entry_date = ? WHERE trade_id = 't5'", dateOf("t0")); }, {"t5"}},
      {"an entry date taken away",
       [&] { conn().run("UPDATE trade_stats_data SET entry_date = NULL WHERE trade_id = 't0'"); }, {"t0"}},
  };
  for (const auto& k : cases) {
    const uint64_t before = stream().revision();
    const uint64_t wholeReads = stream().wholeReads();
    k.commit();
    EXPECT_EQ(stream().wholeReads(), wholeReads) << k.what;
    auto changed = stream().changedSince(before);
    ASSERT_TRUE(changed.has_value()) << k.what;
    EXPECT_EQ(*changed, k.changed) << k.what;
    expectAsStored(k.what);
  }
}

TEST_F(TradeStatsStreamTest, AFailedCommitLeavesTheHeldListAsItWas) {
  const auto list = c().read(domainTradeStatsProvider);
  const uint64_t revision = stream().revision();
  const int made = domainMade;
  EXPECT_ANY_THROW(conn().transaction([&] {
    setPnl("t2", 12345);
    throw std::runtime_error("refused");
  }));
  EXPECT_EQ(stream().revision(), revision);
  EXPECT_EQ(domainMade, made);
  EXPECT_EQ(c().read(domainTradeStatsProvider).get(), list.get());
  expectAsStored("after the rollback");
}

TEST_F(TradeStatsStreamTest, QuickCommitsFromAnotherThreadAllArriveAndTheLastWins) {
  ScopedCoreApplication app;
  // Made on this thread with the application running, so the worker's news is queued here.
  container.reset();
  subs.clear();
  subs.push_back(c().listen(domainTradeStatsProvider, [this](const auto&) { ++domainMade; }));
  std::thread writer([&] {
    for (int round = 1; round <= 20; ++round) {
      setPnl("t1", round);
      setPnl("t" + std::to_string(2 + round % 4), 100 + round);
    }
  });
  writer.join();
  QCoreApplication::processEvents();
  EXPECT_EQ(rows(), db->statsDao().getStatsForSheetNewestFirst("s1"));
  const auto& list = *c().read(domainTradeStatsProvider);
  auto t1 = std::find_if(list.begin(), list.end(), [](const TradeStats& t) { return t.tradeId == "t1"; });
  ASSERT_NE(t1, list.end());
  EXPECT_EQ(t1->pnlNet, 20.0);
  expectAsStored("after the worker's commits");
  subs.clear();
  container.reset();
}

// A stream that reads its first list on a worker reads a whole list there again too: the
// held rows stay as they were until it is in, commits made meanwhile are read after it,
// the last one winning, and what changed is named trade by trade.
TEST_F(TradeStatsStreamTest, WholeReadsOnAWorkerKeepTheHeldRowsAndCatchUpWithCommitsMeanwhile) {
  ScopedCoreApplication app;
  auto s = TradeStatsStream::follow(db, "s1", std::nullopt, /*readOnWorker=*/true);
  auto stored = [&] { return db->statsDao().getStatsForSheetNewestFirst("s1"); };
  ASSERT_TRUE(turnUntil([&] { return s->state().value.has_value() && !s->state().isLoading(); }));
  const TradeStatsRows first = s->state().value->rows();
  const uint64_t before = s->revision();
  // Cannot be followed in place.
  conn().run("DELETE FROM trade_stats_data WHERE trade_id = 't4'");
  for (int round = 1; round <= 5; ++round) setPnl("t1", round);
  EXPECT_EQ(s->state().value->rows(), first) << "nothing read on this thread";
  ASSERT_TRUE(turnUntil([&] { return s->state().value->rows() == stored(); }));
  auto t1 = std::find_if(s->state().value->begin(), s->state().value->end(),
                         [](const auto& r) { return r.tradeId == "t1"; });
  ASSERT_NE(t1, s->state().value->end());
  EXPECT_EQ(t1->pnlNet, 5.0);
  auto changed = s->changedSince(before);
  ASSERT_TRUE(changed.has_value());
  EXPECT_EQ(*changed, (std::vector<std::string>{"t1", "t4"}));
  s.reset();
  vp::workerPool().waitForDone();
  QCoreApplication::processEvents();
}

// On a stream that reads its whole lists on a worker, a commit made on the application's
// thread is applied once the event loop has turned after it; commits from another thread
// meanwhile are applied after it, in the order they were read, and the last one wins. A
// row that leaves and comes back (a deletion and its undo) is back at its place.
TEST_F(TradeStatsStreamTest, CommitsOnTheAppThreadWaitATurnAndKeepTheirOrderWithOtherThreads) {
  ScopedCoreApplication app;
  auto s = TradeStatsStream::follow(db, "s1", std::nullopt, /*readOnWorker=*/true);
  auto stored = [&] { return db->statsDao().getStatsForSheetNewestFirst("s1"); };
  ASSERT_TRUE(turnUntil([&] { return s->state().value.has_value() && !s->state().isLoading(); }));
  const TradeStatsRows first = s->state().value->rows();
  auto settled = [&] { return !s->updatesQueued() && !s->readingWhole(); };

  setPnl("t1", 1);
  EXPECT_TRUE(s->updatesQueued());
  EXPECT_EQ(s->state().value->rows(), first) << "applied after a turn, not in the commit";
  std::thread writer([&] {
    for (int round = 2; round <= 6; ++round) setPnl("t1", round);
  });
  writer.join();
  ASSERT_TRUE(turnUntil(settled));
  EXPECT_EQ(s->state().value->rows(), stored());
  auto t1 = std::find_if(s->state().value->begin(), s->state().value->end(),
                         [](const auto& r) { return r.tradeId == "t1"; });
  ASSERT_NE(t1, s->state().value->end());
  EXPECT_EQ(t1->pnlNet, 6.0);

  const TradeStatsRows before = s->state().value->rows();
  conn().execute("CREATE TEMP TABLE kept_row AS SELECT * FROM trade_stats_data WHERE trade_id = 't3'");
  db->tradesDao().softDeleteTrade("t3");
  ASSERT_TRUE(turnUntil(settled));
  EXPECT_EQ(s->state().value->size(), before.size() - 1);
  EXPECT_EQ(s->state().value->rows(), stored());
  // Brought back as the undo of a deletion does: the trade live again with its row.
  conn().transaction([&] {
    conn().run("UPDATE trades SET deleted_at = NULL WHERE id = 't3'");
    conn().execute("INSERT INTO trade_stats_data SELECT * FROM kept_row");
  });
  ASSERT_TRUE(turnUntil(settled));
  EXPECT_EQ(s->state().value->rows(), stored());
  EXPECT_EQ(s->state().value->rows(), before);
  s.reset();
  vp::workerPool().waitForDone();
  QCoreApplication::processEvents();
}

// A stream that began on a small sheet, read where it started, and then took a first
// import of thousands of trades: its commits on the application's thread wait a turn, and
// a commit it cannot follow is read whole on a worker, as on a sheet that started large.
TEST_F(TradeStatsStreamTest, ASheetThatGrowsLargeIsFollowedAsOneThatStartedLarge) {
  ScopedCoreApplication app;
  auto s = TradeStatsStream::follow(db, "s1", std::nullopt, /*readOnWorker=*/false);
  auto stored = [&] { return db->statsDao().getStatsForSheetNewestFirst("s1"); };
  ASSERT_EQ(s->state().value->size(), 6u) << "read where it started";
  auto settled = [&] { return !s->updatesQueued() && !s->readingWhole(); };
  conn().transaction([&] {
    for (int i = 0; i < kMaxTradesReadInPlace + 100; ++i)
      add({"imp" + std::to_string(i), at(2025, 1 + i % 12, 1 + i % 28, 10), "take", 1.0, 0.1, "USD", "NQ"});
  });
  ASSERT_TRUE(turnUntil(settled));
  ASSERT_EQ(s->state().value->rows(), stored());
  const TradeStatsRows imported = s->state().value->rows();

  setPnl("t1", 42);
  EXPECT_TRUE(s->updatesQueued());
  EXPECT_EQ(s->state().value->rows(), imported) << "applied after a turn, not in the commit";
  ASSERT_TRUE(turnUntil(settled));
  EXPECT_EQ(s->state().value->rows(), stored());

  const TradeStatsRows held = s->state().value->rows();
  conn().run("DELETE FROM trade_stats_data WHERE trade_id = 'imp7'");
  EXPECT_EQ(s->state().value->rows(), held) << "nothing read on this thread";
  ASSERT_TRUE(turnUntil(settled));
  EXPECT_EQ(s->state().value->rows(), stored());
  EXPECT_EQ(s->state().value->size(), held.size() - 1);
  s.reset();
  vp::workerPool().waitForDone();
  QCoreApplication::processEvents();
}

// A whole list read again on a worker (an import into a large sheet) comes with the domain
// list made there under the filter in force, so the application's thread takes it as it
// is: the very list made from the rows here, and one made here again once the filter
// changes.
TEST_F(TradeStatsStreamTest, AWholeReadOnAWorkerBringsTheDomainListOfTheFilterInForce) {
  ScopedCoreApplication app;
  // Made on this thread with the application running, so a worker's news is queued here.
  container.reset();
  subs.clear();
  subs.push_back(c().listen(domainTradeStatsProvider, [this](const auto&) { ++domainMade; }));
  c().notifier(hiddenTradeIdsProvider).set({"t1", "imp3"});
  c().notifier(selectedCurrencyProvider).set({"USD"});
  auto stored = [&] { return db->statsDao().getStatsForSheetNewestFirst("s1"); };
  auto settled = [&] { return !stream().updatesQueued() && !stream().readingWhole(); };
  auto import = [&](const std::string& prefix, int count) {
    conn().transaction([&] {
      for (int i = 0; i < count; ++i)
        add({prefix + std::to_string(i), at(2025, 1 + i % 12, 1 + i % 28, 10), i % 3 ? "take" : "stop", 1.0 + i,
             0.1 * i, i % 4 ? "USD" : "EUR", "NQ"});
    });
  };
  // The first import makes the sheet large; the next is read whole on a worker.
  import("imp", kMaxTradesReadInPlace + 100);
  ASSERT_TRUE(turnUntil(settled));
  const uint64_t taken = stream().domainListsTaken();
  import("more", 300);
  ASSERT_TRUE(turnUntil(settled));
  ASSERT_EQ(rows(), stored());
  EXPECT_EQ(stream().domainListsTaken(), taken + 1);
  EXPECT_EQ(*c().read(domainTradeStatsProvider), buildDomainTradeStats(stored(), {"t1", "imp3"}, std::string("USD")));

  // Another filter: made here, then brought by the next whole read.
  c().notifier(hiddenTradeIdsProvider).set({"more5"});
  EXPECT_EQ(*c().read(domainTradeStatsProvider), buildDomainTradeStats(stored(), {"more5"}, std::string("USD")));
  import("last", 300);
  ASSERT_TRUE(turnUntil(settled));
  EXPECT_EQ(stream().domainListsTaken(), taken + 2);
  EXPECT_EQ(*c().read(domainTradeStatsProvider), buildDomainTradeStats(stored(), {"more5"}, std::string("USD")));

  // An import's commit on a thread of its own is read whole there, with its domain list.
  std::thread([&] { import("away", 300); }).join();
  ASSERT_TRUE(turnUntil(settled));
  ASSERT_EQ(rows(), stored());
  EXPECT_EQ(stream().domainListsTaken(), taken + 3);
  EXPECT_EQ(*c().read(domainTradeStatsProvider), buildDomainTradeStats(stored(), {"more5"}, std::string("USD")));
  subs.clear();
  vp::workerPool().waitForDone();
  QCoreApplication::processEvents();
}

// Records shift by their bytes: after takes and joins each place holds what the list's
// order says, the kept-beside values follow their records, and a copy held elsewhere keeps
// its texts (a text released twice or never taken would show here).
TEST(TradeStatsPlaces, TakesAndJoinsLeaveEachRecordInItsPlaceAndHeldCopiesIntact) {
  struct Case {
    const char* name;
    std::vector<size_t> gone;
    std::vector<size_t> coming;  // places, as the list was
  };
  const Case cases[] = {
      {"the first goes", {0}, {}},
      {"one in the middle goes", {4}, {}},
      {"the last goes", {9}, {}},
      {"three go", {0, 5, 9}, {}},
      {"one joins at the front", {}, {0}},
      {"one joins at the end", {}, {10}},
      {"two go and three join", {2, 7}, {0, 5, 5}},
      {"one moves down the list", {1}, {8}},
  };
  constexpr size_t kItems = 10;
  const SharedText shared("shared setup");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<TradeStats> items;
    std::vector<uint64_t> beside;
    for (size_t i = 0; i < kItems; ++i) {
      TradeStats t;
      t.ticker = SharedText("T" + std::to_string(i));
      t.setup = shared;
      items.push_back(t);
      beside.push_back(i);
    }
    const std::vector<TradeStats> held = items;
    std::vector<std::tuple<size_t, TradeStats, uint64_t>> coming;
    std::vector<std::string> expected;
    for (size_t i = 0, c = 0; i <= kItems; ++i) {
      for (; c < k.coming.size() && k.coming[c] == i; ++c) {
        TradeStats t;
        t.ticker = SharedText("N" + std::to_string(c));
        t.setup = shared;
        coming.emplace_back(i, std::move(t), 100 + c);
        expected.push_back("N" + std::to_string(c));
      }
      if (i < kItems && std::find(k.gone.begin(), k.gone.end(), i) == k.gone.end())
        expected.push_back("T" + std::to_string(i));
    }
    detail::movePlaces(items, beside, k.gone, coming);
    ASSERT_EQ(items.size(), expected.size());
    ASSERT_EQ(beside.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(*items[i].ticker, expected[i]) << i;
      const std::string number = expected[i].substr(1);
      EXPECT_EQ(beside[i], (expected[i][0] == 'N' ? 100 : 0) + std::stoul(number)) << i;
      EXPECT_EQ(*items[i].setup, "shared setup") << i;
    }
    for (size_t i = 0; i < kItems; ++i) EXPECT_EQ(*held[i].ticker, "T" + std::to_string(i));
  }
  EXPECT_EQ(*shared, "shared setup");
}

// The domain list comes in entry order (keyed records first, ties and key-less ones by id)
// whatever order the rows come in, each record made from its own row, in a list large
// enough to be made in slices side by side.
TEST(DomainTradeStats, AnyOrderOfRowsGivesTheRecordsInEntryOrder) {
  constexpr int kRows = 20000;
  std::vector<db::TradeStatsDataData> newestFirst;
  for (int i = kRows; i-- > 0;) {
    db::TradeStatsDataData r;
    r.tradeId = "t" + std::to_string(100000 + (i * 7919) % kRows);
    if (i % 50 != 0) r.entryTime = int64_t(1700000000) + i / 3;  // some share an entry second
    r.pnlNet = i * 0.25;
    r.asset = std::string("USD");
    newestFirst.push_back(r);
  }
  auto oldestFirst = newestFirst;
  std::reverse(oldestFirst.begin(), oldestFirst.end());
  auto shuffled = newestFirst;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
  const std::pair<const char*, const std::vector<db::TradeStatsDataData>*> orders[] = {
      {"newest first", &newestFirst}, {"oldest first", &oldestFirst}, {"shuffled", &shuffled}};
  for (const auto& [what, rows] : orders) {
    SCOPED_TRACE(what);
    const TradeStatsList list = buildDomainTradeStats(*rows, {}, std::nullopt);
    ASSERT_EQ(list.size(), rows->size());
    std::map<std::string, const db::TradeStatsDataData*> rowOf;
    for (const auto& r : *rows) rowOf[r.tradeId] = &r;
    for (size_t i = 0; i < list.size(); ++i) {
      ASSERT_EQ(list[i], db::TradeStatsMapper::toDomain(*rowOf.at(list[i].tradeId))) << i;
      if (i == 0) continue;
      const auto& a = list[i - 1];
      const auto& b = list[i];
      const bool inOrder = a.entryTime && b.entryTime && *a.entryTime != *b.entryTime
                               ? *a.entryTime < *b.entryTime
                               : a.entryTime.has_value() != b.entryTime.has_value() ? a.entryTime.has_value()
                                                                                     : a.tradeId < b.tradeId;
      ASSERT_TRUE(inOrder) << i << ": " << a.tradeId.str() << " before " << b.tradeId.str();
    }
  }
}

// Edits, moves of entry dates, deletions and their undo, joins and currency changes in
// random turns, one or a few in a transaction, under a hidden trade and a currency: after
// each, the rows, the domain list and the currencies are those a fresh read makes. The
// records changed are found by hashed ids and moved among the others in place, so a place
// or a hash out of step shows as a list unlike the fresh one.
TEST_F(TradeStatsStreamTest, RandomCommitsLeaveTheDomainListAndCurrenciesAsAFreshRead) {
  const char* const assets[] = {"USD", "EUR", "", nullptr};
  std::mt19937 rng(11);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto asset = [&]() -> std::optional<std::string> {
    const char* a = assets[pick(4)];
    return a ? std::optional<std::string>(a) : std::nullopt;
  };
  std::vector<std::string> live;
  for (int i = 0; i < 6; ++i) live.push_back("t" + std::to_string(i));
  for (int i = 0; i < 40; ++i) {
    const std::string id = "r" + std::to_string(i);
    add({id, at(2026, 4, 1 + pick(6), 9 + pick(3)), pick(2) ? "take" : "stop", double(pick(50)), 0.1, asset(), "ES"});
    live.push_back(id);
  }
  conn().execute("CREATE TEMP TABLE kept_rows AS SELECT * FROM trade_stats_data WHERE 0");
  std::vector<std::string> deleted;
  int joined = 0;

  auto oneChange = [&] {
    const std::string id = live[static_cast<size_t>(pick(static_cast<int>(live.size())))];
    switch (pick(6)) {
      case 0:
        setPnl(id, pick(200) - 100);
        break;
      case 1: {  // a new entry: another day (the row moves) or another hour of its day
        const int day = 1 + pick(6), hour = 8 + pick(5);
        conn().run("UPDATE trade_stats_data SET entry_date = ?, entry_time = ? WHERE trade_id = ?",
                   at(2026, 4, day) / 1000, at(2026, 4, day, hour) / 1000, id);
        break;
      }
      case 2:
        conn().run("UPDATE trade_stats_data SET asset = ? WHERE trade_id = ?", asset(), id);
        break;
      case 3:  // deleted with its row, kept for its undo
        conn().run("INSERT INTO kept_rows SELECT * FROM trade_stats_data WHERE trade_id = ?", id);
        db->tradesDao().softDeleteTrade(id);
        live.erase(std::find(live.begin(), live.end(), id));
        deleted.push_back(id);
        break;
      case 4:
        if (!deleted.empty()) {  // a deletion undone: the trade live again with its row
          const std::string back = deleted[static_cast<size_t>(pick(static_cast<int>(deleted.size())))];
          conn().run("UPDATE trades SET deleted_at = NULL WHERE id = ?", back);
          conn().run("INSERT INTO trade_stats_data SELECT * FROM kept_rows WHERE trade_id = ?", back);
          conn().run("DELETE FROM kept_rows WHERE trade_id = ?", back);
          deleted.erase(std::find(deleted.begin(), deleted.end(), back));
          live.push_back(back);
        }
        break;
      default: {
        const std::string fresh = "j" + std::to_string(joined++);
        add({fresh, at(2026, 4, 1 + pick(6), 9 + pick(3)), "take", double(pick(50)), 0.2, asset(), "NQ"});
        live.push_back(fresh);
      }
    }
  };
  // Under the usual filter the domain list is the stream's own; under another, a copy.
  struct Filter {
    const char* what;
    TextSet hidden;
    CurrencyCodes currencies;
    std::optional<std::string> currency;
  };
  const Filter filters[] = {{"the usual filter", {}, {}, std::nullopt},
                            {"a hidden trade and a currency", {"r3", "t1"}, {"USD"}, std::string("USD")}};
  for (const auto& filter : filters) {
  SCOPED_TRACE(filter.what);
  c().notifier(hiddenTradeIdsProvider).set(filter.hidden);
  c().notifier(selectedCurrencyProvider).set(filter.currencies);
  for (int round = 0; round < 80; ++round) {
    const int changes = pick(4) ? 1 : 2 + pick(3);
    if (changes == 1) {
      oneChange();
    } else {
      conn().transaction([&] {
        for (int k = 0; k < changes && live.size() > 1; ++k) oneChange();
      });
    }
    const auto stored = db->statsDao().getStatsForSheetNewestFirst("s1");
    ASSERT_EQ(rows(), stored) << "round " << round;
    ASSERT_EQ(*c().read(domainTradeStatsProvider), buildDomainTradeStats(stored, filter.hidden, filter.currency))
        << "round " << round;
    std::set<std::string> codes;
    for (const auto& row : stored)
      if (row.asset && !row.asset->empty()) codes.insert(*row.asset);
    ASSERT_EQ(c().read(availableCurrenciesProvider), CurrencyCodes(codes.begin(), codes.end())) << "round " << round;
  }
  }
}

// The domain list under the usual filter is the stream's list itself, changed where it is
// while nothing else holds it. One held elsewhere (a worker making figures from it) stays
// as it was through edits, moves, joins and deletions: those go into a copy, which becomes
// the domain list.
TEST_F(TradeStatsStreamTest, AListHeldElsewhereKeepsWhatItHeldWhileTheStreamMovesOn) {
  auto streamList = [&] { return c().read(tradeStatsStreamProvider).value->shared().get(); };
  ASSERT_EQ(c().read(domainTradeStatsProvider).get(), streamList());
  const auto* unheld = streamList();
  setPnl("t2", 99);
  EXPECT_EQ(streamList(), unheld) << "changed where it is";
  EXPECT_EQ(c().read(domainTradeStatsProvider).get(), unheld);
  expectAsStored("an edit of a list held nowhere else");

  struct Case {
    const char* what;
    std::function<void()> commit;
  };
  const Case cases[] = {
      {"an edit", [&] { setPnl("t1", -3); }},
      {"an entry moved", [&] { conn().run("UPDATE trade_stats_data SET entry_time = 5, entry_date = 1 WHERE trade_id = 't4'"); }},
      {"a trade joins", [&] { add({"n1", at(2026, 5, 3, 12), "take", 8, 1, "EUR", "NQ"}); }},
      {"a trade deleted", [&] { db->tradesDao().softDeleteTrade("t0"); }},
  };
  for (const auto& k : cases) {
    const TradeStatsListPtr held = c().read(domainTradeStatsProvider);
    const TradeStatsList copy = *held;
    k.commit();
    EXPECT_EQ(*held, copy) << k.what;
    EXPECT_NE(c().read(domainTradeStatsProvider).get(), held.get()) << k.what;
    EXPECT_EQ(c().read(domainTradeStatsProvider).get(), streamList()) << k.what;
    expectAsStored(k.what);
  }
}

// A hidden trade or a single currency makes the domain list a filtered copy: the stream's
// records keep every trade, and the usual filter again gives the stream's list itself.
TEST_F(TradeStatsStreamTest, AHiddenTradeOrOneCurrencyGivesAFilteredCopy) {
  add({"e1", at(2026, 5, 8, 9), "take", 3, 1, "EUR", "NQ"});
  struct Case {
    const char* what;
    TextSet hidden;
    CurrencyCodes currencies;
    std::optional<std::string> currency;
  };
  const Case cases[] = {
      {"a hidden trade", {"t3"}, {}, std::nullopt},
      {"one currency", {}, {"EUR"}, std::string("EUR")},
      {"both", {"t0"}, {"USD"}, std::string("USD")},
  };
  for (const auto& k : cases) {
    c().notifier(hiddenTradeIdsProvider).set(k.hidden);
    c().notifier(selectedCurrencyProvider).set(k.currencies);
    const auto stored = db->statsDao().getStatsForSheetNewestFirst("s1");
    const auto& records = *c().read(tradeStatsStreamProvider).value;
    EXPECT_EQ(records.size(), stored.size()) << k.what;
    const TradeStatsListPtr domain = c().read(domainTradeStatsProvider);
    EXPECT_NE(domain.get(), records.shared().get()) << k.what;
    EXPECT_EQ(*domain, buildDomainTradeStats(stored, k.hidden, k.currency)) << k.what;
    // Followed in place as the shared one is.
    setPnl("t2", 40);
    EXPECT_EQ(*c().read(domainTradeStatsProvider),
              buildDomainTradeStats(db->statsDao().getStatsForSheetNewestFirst("s1"), k.hidden, k.currency))
        << k.what;
    c().notifier(hiddenTradeIdsProvider).set({});
    c().notifier(selectedCurrencyProvider).set({});
    EXPECT_EQ(c().read(domainTradeStatsProvider).get(), c().read(tradeStatsStreamProvider).value->shared().get())
        << k.what;
  }
}

// While a read of the sheet's trades for a commit is under way elsewhere, the stream counts
// an update as still to come (what waits for both waits for it); another sheet's does not.
TEST_F(TradeStatsStreamTest, ATradesReadUnderWayCountsAsAnUpdateToCome) {
  EXPECT_FALSE(stream().updatesQueued());
  {
    PendingTradesRead other(db.get(), "s2");
    EXPECT_FALSE(stream().updatesQueued());
    PendingTradesRead reading(db.get(), "s1");
    PendingTradesRead again(db.get(), "s1");
    EXPECT_TRUE(stream().updatesQueued());
  }
  EXPECT_FALSE(stream().updatesQueued());
}

}  // namespace
}  // namespace vp::state_tests

// A mapped import into a sheet on a system template that fails, is cancelled, is killed or
// keeps nothing leaves the database as it found it (no template copy, no column, no
// rewritten trade, no outbox entry, the sheet untouched) and the wizard's state as it was;
// one that keeps its rows moves the sheet onto the copy.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "data/database/daos/template_dao.h"
#include "data/database/daos/trades_dao.h"
#include "state/providers/import_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trades_table_columns.h"
#include "state/providers/trades_table_view_state.h"
#include "state/support/core_app.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

struct Cancelled {};

// Rows of distinct trades under the headers Symbol, Side, Entry, Notes, Mood (the last
// has no column anywhere: the run creates one).
std::string tradesFile(int rows) {
  std::string text = "Symbol,Side,Entry,Notes,Mood\n";
  text.reserve(static_cast<size_t>(rows) * 48 + text.size());
  for (int i = 0; i < rows; ++i)
    text += "T" + std::to_string(i) + ",Long,2024-03-07 14:30,n" + std::to_string(i) + ",calm\n";
  return text;
}

class ImportRollbackTest : public StateDbTest {
 protected:
  static constexpr int kOldTrades = 3;

  void SetUp() override {
    StateDbTest::SetUp();
    conn().run("INSERT INTO table_templates (id, user_id, name, is_system, created_at, updated_at) "
               "VALUES ('sys', 'system', 'Starter', 1, 0, 0)");
    conn().run("UPDATE sheets SET template_id = 'sys' WHERE id = 's1'");
    addColumn("Symbol", "TICKER", "text", 0, "sys");
    addColumn("Side", "DIRECTION", "text", 1, "sys");
    addColumn("Entry", "ENTRY_DATETIME", "datetime", 2, "sys");
    addColumn("Notes", "", "text", 3, "sys");
    // Stored under the system template's ids: a copy rewrites every one of them.
    for (int i = 0; i < kOldTrades; ++i)
      addTrade("old" + std::to_string(i),
               Json{{"Symbol", "OLD" + std::to_string(i)}, {"Side", "Long"}, {"Notes", "kept"}}, i + 1);
  }

  state::ImportNotifier& importer() { return c().notifier(state::importNotifierProvider); }
  const std::vector<ColumnMapping>& mappings() { return c().read(state::importMappingsProvider); }
  std::string sheetTemplate() { return conn().queryText("SELECT template_id FROM sheets WHERE id = 's1'").value(); }

  void prepare(int rows) {
    ASSERT_TRUE(importer().parseFileContent(tradesFile(rows)));
    c().notifier(state::importFallbackCurrencyProvider).set(std::string("eur"));
  }

  // Every row of the tables an import writes, in row order, as text: two dumps are equal
  // when the run left nothing behind.
  std::string databaseDump() { return databaseDump(conn()); }
  static std::string databaseDump(db::Connection& conn) {
    std::string out;
    for (const char* table : {"sheets", "table_templates", "template_columns", "trades", "trade_fills",
                              "trade_stats_data", "sync_queue"}) {
      std::lock_guard lock(conn.mutex());
      auto st = conn.prepare(std::string("SELECT * FROM ") + table + " ORDER BY rowid");
      out += std::string("== ") + table + "\n";
      while (st.step()) {
        for (int i = 0; i < st.columnCount(); ++i) out += (i ? "|" : "") + st.columnOptText(i).value_or("NULL");
        out += "\n";
      }
    }
    return out;
  }

  // The state the wizard and the trades screen read of the sheet's template.
  void expectStateUntouched(const std::vector<ColumnMapping>& mappingsBefore) {
    EXPECT_FALSE(c().read(state::selectedTemplateIdProvider));
    const auto& tpl = c().read(state::currentTemplateProvider);
    ASSERT_TRUE(tpl.value && *tpl.value);
    EXPECT_EQ((*tpl.value)->id, "sys");
    EXPECT_EQ(mappings(), mappingsBefore) << "mappings carried over to a copy that is not there";
  }

  // After a run that kept its rows: the sheet, its old trades and the wizard are on the copy.
  void expectOnTheCopy(int imported) {
    const std::string copy = sheetTemplate();
    EXPECT_NE(copy, "sys");
    EXPECT_EQ(c().read(state::selectedTemplateIdProvider), copy);
    const auto notes = conn().queryText(
        "SELECT id FROM template_columns WHERE template_id = ? AND display_name = 'Notes'", copy);
    ASSERT_TRUE(notes);
    bool mapped = false;
    for (const auto& m : mappings())
      if (m.sourceHeader == "Notes") mapped = m.targetColumnId == notes;
    EXPECT_TRUE(mapped) << "the Notes mapping is not carried over to the copy";
    // The grid's state follows the copy's column ids.
    const auto& widths = c().read(state::columnWidthOverrideProvider);
    EXPECT_EQ(widths.count(*notes) ? widths.at(*notes) : 0.0, 200.0);
    EXPECT_TRUE(conn().queryText(
        "SELECT id FROM template_columns WHERE template_id = ? AND display_name = 'Mood'", copy));
    EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE sheet_id = 's1'"), kOldTrades + imported);
    for (const auto& t : db->tradesDao().getTradesForSheet("s1")) {
      if (t.id.rfind("old", 0) == 0) {
        EXPECT_EQ(t.data.toJson().value(*notes, std::string()), "kept") << t.id;
      }
    }
    EXPECT_EQ(conn().queryText("SELECT default_currency FROM sheets WHERE id = 's1'"), "EUR");
  }
};

struct FailureCase {
  const char* name;
  int rows;
  // Sets the failure up; the returned subscription (if any) is held for the run.
  std::function<state::Subscription()> arrange;
  const char* thrown;  // the error's text when the run ends with one rather than a result
};

TEST_F(ImportRollbackTest, AFailedCancelledOrEmptyRunLeavesTheSheetAndItsTemplateAsTheyWere) {
  const FailureCase cases[] = {
      {"every trade fails to store", 3,
       [this] {
         conn().execute("CREATE TEMP TRIGGER fail_trades BEFORE INSERT ON main.trades "
                          "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
         return state::Subscription();
       },
       nullptr},
      // The template step's last write: the copy and its columns are made by then.
      {"the sheet's currency cannot be stored", 3,
       [this] {
         conn().execute("CREATE TEMP TRIGGER fail_currency BEFORE UPDATE OF default_currency ON main.sheets "
                        "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
         return state::Subscription();
       },
       "disk full: nothing was imported."},
      {"no column is mapped", 3,
       [this] {
         for (const auto& m : std::vector<ColumnMapping>(mappings())) importer().updateMapping(m.sourceIndex, {}, {});
         return state::Subscription();
       },
       nullptr},
      // A cancel is a throw out of the progress report, half-way through a large file.
      {"cancelled half-way through 200,000 rows", 200000,
       [this] {
         return c().listen(state::importNotifierProvider, [](const std::optional<ImportProgress>& p) {
           if (p && p->done == 100000 && p->label.rfind("Importing row", 0) == 0) throw Cancelled{};
         });
       },
       "cancelled"},
  };
  for (const FailureCase& k : cases) {
    SCOPED_TRACE(k.name);
    prepare(k.rows);
    state::Subscription hold = k.arrange();
    const std::vector<ColumnMapping> mappingsBefore = mappings();
    const std::string before = databaseDump();
    std::optional<ImportResult> r;
    std::string thrown;
    try {
      r = importer().executeImport();
    } catch (const Cancelled&) {
      thrown = "cancelled";
    } catch (const std::exception& e) {
      thrown = e.what();
    }
    if (k.thrown) {
      EXPECT_EQ(thrown, k.thrown);
    } else {
      ASSERT_TRUE(r) << thrown;
      EXPECT_EQ(r->imported, 0);
      EXPECT_GT(r->failed, 0);
    }
    hold = {};
    conn().execute("DROP TRIGGER IF EXISTS temp.fail_trades");
    conn().execute("DROP TRIGGER IF EXISTS temp.fail_currency");
    EXPECT_EQ(databaseDump(), before);
    EXPECT_EQ(sheetTemplate(), "sys");
    expectStateUntouched(mappingsBefore);
  }

  // The same file then imports, through the worker: the failures were the runs', and a run
  // that keeps its rows still moves the sheet, its trades and the wizard onto the copy.
  ScopedCoreApplication app;
  prepare(3);
  c().notifier(state::columnWidthOverrideProvider).set({{"Notes", 200.0}});
  std::optional<ImportResult> done;
  std::optional<std::string> error;
  importer().executeImportAsync([&](ImportResult r) { done = std::move(r); }, [&](std::string e) { error = e; });
  for (int i = 0; i < 500 && !done && !error; ++i) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(error) << *error;
  ASSERT_TRUE(done);
  EXPECT_EQ(done->imported, 3);
  expectOnTheCopy(3);
}

// Killed at any point of the run, the journal holds all of it or none of it.
TEST_F(ImportRollbackTest, AnImportKilledAtAnyPointLeavesAllOrNothing) {
  constexpr int kRows = 2000;
  struct KillPoint {
    const char* label;  // the progress label the run is killed at (a prefix)
    int done;
    bool all;  // the run had committed
  };
  const KillPoint points[] = {
      {"Creating ", 0, false},         // the template copied, its columns being made
      {"Starting import...", 0, false},  // the template step done, no row yet
      {"Importing row ", kRows / 2, false},
      {"Complete", kRows, true},
  };
  const std::string before = databaseDump();
  // No connection crosses the fork: each process opens the file for itself.
  db->close();
  for (const KillPoint& k : points) {
    SCOPED_TRACE(k.label);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A process of its own on the same file, as the program would be.
      auto own = std::make_shared<db::AppDatabase>([this] { return root; });
      state::ProviderContainer container({state::databaseProvider.overrideWithValue(own),
                                          state::preferencesStoreProvider.overrideWithValue(prefs)});
      auto& notifier = container.notifier(state::importNotifierProvider);
      if (!notifier.parseFileContent(tradesFile(kRows))) _exit(2);
      container.notifier(state::importFallbackCurrencyProvider).set(std::string("eur"));
      auto kill = container.listen(state::importNotifierProvider, [&](const std::optional<ImportProgress>& p) {
        if (p && p->done == k.done && p->label.rfind(k.label, 0) == 0) ::kill(::getpid(), SIGKILL);
      });
      try {
        notifier.executeImport();
      } catch (...) {
        _exit(3);
      }
      _exit(4);  // never reached the point
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    // Opened again, as the next start would.
    db::AppDatabase reopened([this] { return root; });
    db::Connection& after = reopened.connection();
    EXPECT_EQ(after.queryText("PRAGMA integrity_check"), "ok");
    if (!k.all) {
      EXPECT_EQ(databaseDump(after), before);
      continue;
    }
    EXPECT_NE(after.queryText("SELECT template_id FROM sheets WHERE id = 's1'"), "sys");
    EXPECT_EQ(after.queryInt("SELECT COUNT(*) FROM trades WHERE sheet_id = 's1'"), kOldTrades + kRows);
    EXPECT_EQ(after.queryInt("SELECT COUNT(*) FROM trades t WHERE NOT EXISTS "
                             "(SELECT 1 FROM trade_stats_data s WHERE s.trade_id = t.id)"),
              0);
    EXPECT_EQ(after.queryInt("SELECT COUNT(*) FROM template_columns WHERE display_name = 'Mood'"), 1);
  }
}


// The journal closed under a running import (the program quitting: its exit closes the
// database while the run's worker holds the transaction) at any point of the run: the
// run ends, and the reopened journal holds all of it or none of it, whole.
TEST_F(ImportRollbackTest, AJournalClosedUnderTheRunKeepsAllOrNothing) {
  constexpr int kRows = 1000;  // groups of rows go in under savepoints of 64
  struct ClosePoint {
    const char* label;  // the progress label the journal is closed at (a prefix)
    int done;
  };
  const ClosePoint points[] = {
      {"Creating ", 0},                 // the template copied, its columns being made
      {"Importing row ", kRows / 2},    // half-way
      {"Importing row ", kRows - 10},   // in the last group of rows
  };
  const std::string before = databaseDump();
  for (const ClosePoint& k : points) {
    SCOPED_TRACE(std::string(k.label) + std::to_string(k.done));
    // A journal and a state of their own per point, on the same file.
    db->close();
    db = std::make_shared<db::AppDatabase>([this] { return root; });
    container.reset();
    prepare(kRows);
    std::thread closing;
    auto close = c().listen(state::importNotifierProvider, [&](const std::optional<ImportProgress>& p) {
      if (closing.joinable() || !p || p->done != k.done || p->label.rfind(k.label, 0) != 0) return;
      // As the exit handler does, on another thread: closing waits for the run's lock.
      db->announceClose();
      closing = std::thread([database = db] { database->close(); });
      while (db->isOpen() || !closing.joinable()) std::this_thread::yield();
    });
    try {
      importer().executeImport();
    } catch (const std::exception&) {
      // The run ends either way; what it left is what counts.
    }
    ASSERT_TRUE(closing.joinable()) << "never reached the point";
    closing.join();
    close = {};
    db::AppDatabase reopened([this] { return root; });
    db::Connection& after = reopened.connection();
    EXPECT_EQ(after.queryText("PRAGMA integrity_check"), "ok");
    const int64_t trades = after.queryInt("SELECT COUNT(*) FROM trades WHERE sheet_id = 's1'").value_or(-1);
    EXPECT_TRUE(trades == kOldTrades || trades == kOldTrades + kRows) << trades - kOldTrades << " rows stored";
    if (trades == kOldTrades) {
      EXPECT_EQ(databaseDump(after), before);
    } else {
      EXPECT_EQ(after.queryInt("SELECT COUNT(*) FROM trades t WHERE NOT EXISTS "
                               "(SELECT 1 FROM trade_stats_data s WHERE s.trade_id = t.id)"),
                0);
    }
  }
}

}  // namespace
}  // namespace vp::state_tests

/*
 * Follows a file import through the screens a user sees: the progress dialog, the question about
 * duplicates, then the results or an error. The flow tests parse generated CSV text into the
 * import notifier, open the progress dialog, and let it run against a real database, so what the
 * dialogs claim can be compared with the stored rows. Parsing has to come first, because the
 * dialog runs whatever the notifier holds. SQL triggers are used to make chosen writes fail or run
 * slowly. Rules that need no database, such as duration texts and outcomes, are checked on
 * hand-made results.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <sstream>

#include "../trades/sheet_dialogs_fixture.h"
#include "app/exit_handler.h"
#include "presentation/screens/import/broker_import_dialogs.h"
#include "presentation/screens/import/import_duplicates_dialog.h"
#include "presentation/screens/import/import_progress_dialog.h"
#include "presentation/screens/import/import_results_dialog.h"
#include "presentation/widgets/primary_button.h"
#include "services/import/wizard/import_wizard_state.h"
#include "services/platform/worker_pool.h"
#include "state/providers/import_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trades_table_provider.h"

namespace vp::state_tests {
namespace {

using namespace std::chrono_literals;

// The number of error entries is separate from the failed count, so a test that wants both to
// agree passes both. Entries are numbered from row 2 upwards.
ImportResult resultOf(int64_t imported, int64_t failed, int64_t skipped, int64_t duplicates, int errors = 0) {
  ImportResult r;
  r.imported = imported;
  r.failed = failed;
  r.skipped = skipped;
  r.duplicates = duplicates;
  for (int i = 0; i < errors; ++i) r.errors.push_back(ImportError{i + 2, "bad value " + std::to_string(i), {}});
  r.duration = 450ms;
  return r;
}

TEST(ImportResultsRulesTest, DurationAndOutcome) {
  static const struct {
    std::chrono::microseconds in;
    const char* text;
  } durations[] = {{0us, "0ms"}, {450ms, "450ms"}, {999999us, "999ms"}, {1s, "1s"},
                   {59900ms, "59s"}, {60s, "1m 0s"}, {125s, "2m 5s"}, {3725s, "62m 5s"}};
  for (const auto& d : durations) EXPECT_EQ(formatImportDuration(d.in).toStdString(), d.text) << d.text;

  static const struct {
    int64_t imported, failed;
    ImportOutcome outcome;
  } outcomes[] = {{3, 0, ImportOutcome::success},
                  {0, 0, ImportOutcome::failed},
                  {0, 2, ImportOutcome::withErrors},
                  {5, 1, ImportOutcome::withErrors}};
  // A failed row decides first, even with nothing imported or with duplicates present. Without
  // failures, imported rows mean success, and zero imported means failed unless duplicates explain
  // it.
  for (const auto& o : outcomes)
    EXPECT_EQ(importOutcome(resultOf(o.imported, o.failed, 0, 0)), o.outcome) << o.imported << "/" << o.failed;
  // A file imported before: only duplicates, nothing failed.
  EXPECT_EQ(importOutcome(resultOf(0, 0, 0, 5)), ImportOutcome::nothingNew);
  EXPECT_EQ(importOutcome(resultOf(0, 0, 2, 5)), ImportOutcome::nothingNew);
  EXPECT_EQ(importOutcome(resultOf(0, 1, 0, 5)), ImportOutcome::withErrors);
}

class ImportFlowTest : public SheetDialogsTest {
 protected:
  // The column names are the ones in the header written by rows(), so the generated file fits this
  // sheet.
  void SetUp() override {
    SheetDialogsTest::SetUp();
    addColumn("Symbol", "TICKER", "text", 0);
    addColumn("Side", "DIRECTION", "text", 1);
    addColumn("Qty", "QUANTITY", "number", 2);
    addColumn("Entry Price", "ENTRY_PRICE", "number", 3);
    addColumn("Exit Price", "EXIT_PRICE", "number", 4);
    addColumn("Entry", "ENTRY_DATETIME", "datetime", 5);
  }
  state::ImportNotifier& importer() { return c().notifier(state::importNotifierProvider); }
  // The ASSERT leaves this helper, not the calling test.
  void parse(const std::string& csv) { ASSERT_TRUE(importer().parseFileContent(csv)); }
  // The symbol T0, T1 and so on makes each row of a file distinct, while equal counts give equal
  // text, so importing rows(n) twice yields nothing but duplicates. Hours run from 10 to 17 and
  // minutes from 10 to 59, so no padding is needed.
  static std::string rows(int n) {
    std::ostringstream out;
    out << "Symbol,Side,Qty,Entry Price,Exit Price,Entry\n";
    for (int i = 0; i < n; ++i) out << "T" << i << ",Long," << (i % 7 + 1) << ",100," << (100 + i % 13) << ",2024-03-07 " << 10 + i % 8 << ":" << 10 + i % 50 << "\n";
    return out.str();
  }
  template <class T>
  T* waitFor(int ms = 60000) {
    // Looks every 10 ms and runs the event loop in between, which the import needs to deliver its
    // progress and open dialogs. Gives null once the time is used up.
    for (int waited = 0; waited < ms; waited += 10) {
      if (auto* w = window.findChild<T*>()) return w;
      QTest::qWait(10);
    }
    return nullptr;
  }
  ImportResultsDialog* results() { return window.findChild<ImportResultsDialog*>(); }
  QString errorMessage() {
    auto* label = window.findChild<QLabel*>(QStringLiteral("vpErrorMessage"));
    return label ? label->text() : QString();
  }
  // Takes the forced count apart from the result, because the result still lists those trades as
  // duplicates.
  void openResults(const ImportResult& r, int64_t forced) {
    showImportResultsDialog(&window, forced, r, c());
    test::settle();
  }
};

TEST_F(ImportFlowTest, ResultsTitlesAndTiles) {
  using Tiles = QList<QPair<QString, QString>>;
  static const struct {
    ImportResult result;
    int64_t forced;
    const char* title;
    Tiles tiles;
  } cases[] = {
      {resultOf(0, 0, 4, 0), 0, "Import Failed",
       {{"Imported", "0"}, {"Skipped", "4"}, {"Errors", "0"}}},
      {resultOf(0, 0, 0, 5), 3, "Import Complete!",
       {{"Imported", "3"}, {"Skipped", "0"}, {"Duplicates", "2"}, {"Errors", "0"}}},
      {resultOf(0, 0, 0, 5), 0, "Import Complete!",
       {{"Imported", "0"}, {"Skipped", "0"}, {"Duplicates", "5"}, {"Errors", "0"}}},
      {resultOf(7, 0, 1, 0), 0, "Import Complete!",
       {{"Imported", "7"}, {"Skipped", "1"}, {"Errors", "0"}}},
      {resultOf(7, 2, 0, 1), 0, "Import Completed with Errors",
       {{"Imported", "7"}, {"Skipped", "0"}, {"Duplicates", "1"}, {"Errors", "2"}}},
  };
  for (const auto& k : cases) {
    // Built directly and never shown: titles, tiles and note are ready after construction.
    ImportResultsDialog d(k.result, k.forced, {});
    EXPECT_EQ(d.titleLabel()->text().toStdString(), k.title);
    EXPECT_EQ(d.tiles(), k.tiles) << k.title;
    // Only a run that brought nothing new says so; loaded duplicates are new trades.
    const bool nothingNew = k.result.imported == 0 && k.result.duplicates > 0 && k.forced == 0;
    ASSERT_EQ(d.noteLabel() != nullptr, nothingNew) << k.title;
    if (nothingNew) {
      EXPECT_EQ(d.noteLabel()->text(), "Nothing new was imported: every trade is already in the sheet.");
    }
  }
  openResults(resultOf(0, 0, 0, 5), 0);
  grab("import_results_nothing_new");
}

TEST_F(ImportFlowTest, ResultsListTheFirstTenErrors) {
  // Twelve errors show ten lines and "2 more"; exactly ten, below, must not add a line about
  // further errors.
  ImportResultsDialog twelve(resultOf(3, 12, 0, 0, 12), 0, {});
  ASSERT_EQ(twelve.errorLines().size(), 10);
  EXPECT_EQ(twelve.errorLines().front(), "Row 2: bad value 0");
  EXPECT_EQ(twelve.moreErrorsText(), "... and 2 more errors");
  ImportResultsDialog ten(resultOf(3, 10, 0, 0, 10), 0, {});
  EXPECT_EQ(ten.errorLines().size(), 10);
  EXPECT_TRUE(ten.moreErrorsText().isEmpty());

  ImportResult r = resultOf(3, 12, 1, 2, 12);
  r.duration = 125s;
  openResults(r, 1);
  grab("import_results_errors");
  ASSERT_TRUE(results());
}

TEST_F(ImportFlowTest, DoneClearsTheImportStateABarrierClickLeavesIt) {
  parse(rows(2));
  openResults(resultOf(2, 0, 0, 0), 0);
  grab("import_results_success");
  // Closing by the barrier keeps the parsed preview, so the import can be taken up again; the Done
  // button further down is what clears it.
  QTest::mouseClick(barrier(), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::qWait(300);
  EXPECT_FALSE(results());
  EXPECT_TRUE(c().read(state::importPreviewProvider));

  openResults(resultOf(2, 0, 0, 0), 0);
  ASSERT_TRUE(results());
  QTest::mouseClick(results()->doneButton(), Qt::LeftButton);
  QTest::qWait(300);
  EXPECT_FALSE(results());
  EXPECT_FALSE(c().read(state::importPreviewProvider));
}

TEST_F(ImportFlowTest, ProgressBeforeTheFirstReport) {
  // Constructing the dialog fills in the starting texts. The import itself waits for the dialog to
  // be shown.
  ImportProgressDialog d(c(), &window, [](std::optional<QVariant>) {}, {});
  EXPECT_EQ(d.stepText()->text(), "0 / 1");
  EXPECT_EQ(d.percentText()->text(), "0%");
  EXPECT_EQ(d.labelText()->text(), "Starting...");
  EXPECT_EQ(d.startCount(), 0);  // not shown yet: nothing started
}

TEST_F(ImportFlowTest, ALargeImportMovesTheBarThenShowsTheResults) {
  parse(rows(10000));
  showImportProgressDialog(&window, c());
  QTest::qWait(1);
  auto* dialog = window.findChild<ImportProgressDialog*>();
  ASSERT_TRUE(dialog);
  std::set<int> percents;
  bool grabbed = false;
  // Samples the dialog while the import runs, until the results replace it. The dialog is looked
  // up anew on each pass because it goes away at the end of the run, and the pointer taken above
  // would then dangle.
  while (!results()) {
    if (auto* d = window.findChild<ImportProgressDialog*>()) {
      // Cuts the percent sign off, so "37%" is stored as 37.
      percents.insert(d->percentText()->text().chopped(1).toInt());
      EXPECT_FALSE(d->startImport());  // rebuilt or poked again: still one run
      EXPECT_EQ(d->startCount(), 1);
      // The screenshot is taken once, and in the middle range, so that it shows a partly filled
      // bar.
      if (!grabbed && d->bar()->fraction() > 0.2 && d->bar()->fraction() < 0.8) {
        EXPECT_TRUE(window.grab().save(test::screensDir() + "/import_progress_running.png"));
        grabbed = true;
      }
    }
    QTest::qWait(5);
  }
  // The set holds distinct values, so two of them strictly between 0 and 100 prove that the bar
  // moved and did not jump from start to end.
  EXPECT_GE(std::count_if(percents.begin(), percents.end(), [](int p) { return p > 0 && p < 100; }), 2);
  EXPECT_FALSE(window.findChild<ImportProgressDialog*>());
  EXPECT_EQ(results()->tiles().front(), (QPair<QString, QString>{"Imported", "10000"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 10000);
  grab("import_results_large");
}

TEST_F(ImportFlowTest, DuplicatesComeBeforeTheResultsAndForcedOnesCount) {
  parse(rows(3));
  // The first import runs straight through the notifier, without dialogs. Parsing the same rows
  // again makes all three come back as duplicates.
  ASSERT_EQ(importer().executeImport().imported, 3);
  parse(rows(3));
  showImportProgressDialog(&window, c());
  auto* dup = waitFor<ImportDuplicatesDialog>();
  ASSERT_TRUE(dup);
  EXPECT_FALSE(results());
  // Ticks one of three: the results then show 1 imported and 3 - 1 = 2 duplicates, and the table
  // holds 3 + 1 = 4 trades.
  dup->toggle(0);
  QTest::mouseClick(dup->primaryButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor<ImportResultsDialog>());
  EXPECT_EQ(results()->tiles()[0].second, "1");  // imported 0 + forced 1
  EXPECT_EQ(results()->tiles()[2], (QPair<QString, QString>{"Duplicates", "2"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 4);
}

TEST_F(ImportFlowTest, WithoutACurrentSheetNoDuplicateIsForced) {
  parse(rows(2));
  ASSERT_EQ(importer().executeImport().imported, 2);
  parse(rows(2));
  showImportProgressDialog(&window, c());
  auto* dup = waitFor<ImportDuplicatesDialog>();
  ASSERT_TRUE(dup);
  // Marks every sheet as deleted while the question is open, and the invalidate makes the provider
  // read that again. With no sheet to insert into, the ticked row must be counted as a duplicate
  // still, not as imported.
  conn().run("UPDATE sheets SET deleted_at = 5");
  c().invalidate(state::currentSheetProvider);
  dup->toggle(0);
  QTest::mouseClick(dup->primaryButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor<ImportResultsDialog>());
  EXPECT_EQ(results()->tiles()[0], (QPair<QString, QString>{"Imported", "0"}));
  EXPECT_EQ(results()->tiles()[2], (QPair<QString, QString>{"Duplicates", "2"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 2);
}

TEST_F(ImportFlowTest, AFailingForcedInsertShowsTheErrorInsteadOfTheResults) {
  parse(rows(2));
  ASSERT_EQ(importer().executeImport().imported, 2);
  parse(rows(2));
  // Created after the first import and aimed at inserts. The second run holds both rows back as
  // duplicates, so the write it stops is the forced one.
  conn().run("CREATE TRIGGER no_more BEFORE INSERT ON trades BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
  showImportProgressDialog(&window, c());
  auto* dup = waitFor<ImportDuplicatesDialog>();
  ASSERT_TRUE(dup);
  dup->toggle(0);
  QTest::mouseClick(dup->primaryButton(), Qt::LeftButton);
  // Long enough for a results dialog to have come up if the failure had been passed over.
  QTest::qWait(300);
  EXPECT_FALSE(results());
  EXPECT_TRUE(errorMessage().startsWith("Import failed: ")) << errorMessage().toStdString();
  EXPECT_TRUE(errorMessage().contains("disk says no"));
}

TEST_F(ImportFlowTest, AThrowingImportClosesTheDialogAndShowsTheError) {
  parse(rows(2));
  c().notifier(state::importFallbackCurrencyProvider).set(std::string("eur"));
  // Aborts an update of the sheet instead of a trade, so the whole run throws; it must end in the
  // error dialog and not in results with failed rows.
  conn().run("CREATE TRIGGER locked BEFORE UPDATE ON sheets BEGIN SELECT RAISE(ABORT, 'sheet is locked'); END");
  showImportProgressDialog(&window, c());
  // Polls for at most a second, 100 passes of 10 ms, and stops as soon as a message shows.
  for (int i = 0; i < 100 && errorMessage().isEmpty(); ++i) QTest::qWait(10);
  EXPECT_FALSE(window.findChild<ImportProgressDialog*>());
  EXPECT_FALSE(results());
  EXPECT_TRUE(errorMessage().startsWith("Import failed: ")) << errorMessage().toStdString();
  EXPECT_TRUE(errorMessage().contains("sheet is locked"));
  grab("import_progress_error");
}

// The trades stored in the journal, each with its statistics row, as text.
std::string tradesWithStats(db::Connection& conn, const std::string& where) {
  std::string out;
  // Held for the whole query, so no other user of the connection that takes this mutex can step in
  // between two rows.
  std::lock_guard lock(conn.mutex());
  // The left join keeps a trade whose statistics are absent, with NULL in those columns, and the
  // order by id makes two dumps comparable as text. The condition is pasted in as SQL, so pass
  // fixed text.
  auto st = conn.prepare("SELECT t.id, t.data, t.updated_at, s.* FROM trades t LEFT JOIN trade_stats_data s "
                         "ON s.trade_id = t.id WHERE " + where + " ORDER BY t.id");
  while (st.step()) {
    for (int i = 0; i < st.columnCount(); ++i) out += (i ? "|" : "") + st.columnOptText(i).value_or("NULL");
    out += "\n";
  }
  return out;
}

// The progress dialog has no way to cancel: quitting is the way out of a large import.
// Quit half-way (the exit handler, which closing the window and Ctrl+Q both run), then
// the program's end takes the window, the state and the workers: nothing crashes, the
// trades stored before stay as they were, the sheet holds the whole import or none of it,
// and the next start opens a whole journal.
TEST_F(ImportFlowTest, QuittingHalfWayKeepsTheJournalWholeAndTheImportAllOrNothing) {
  constexpr int kRows = 3000;
  for (int i = 0; i < 3; ++i)
    addTrade("old" + std::to_string(i),
             Json{{"Symbol", "OLD"}, {"Side", "Long"}, {"Qty", "1"}, {"Entry Price", "10"}, {"Exit Price", "12"}},
             i + 1);
  const std::string old = tradesWithStats(conn(), "t.id LIKE 'old%'");
  // Makes sure the old trades have statistics to begin with; without them the later comparison
  // would prove less.
  ASSERT_EQ(count("SELECT COUNT(*) FROM trade_stats_data"), 3);
  parse(rows(kRows));
  // Each stored row made a little slower, so the quit comes while
  // the run is still going, as it does in a trader's file of 200,000 rows.
  conn().execute("CREATE TEMP TRIGGER slow_rows AFTER INSERT ON main.trades BEGIN SELECT COUNT(*) FROM "
                 "(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) SELECT i FROM n); "
                 "END");

  app::ExitHandler exit(c(), &window);
  std::optional<bool> answer;
  int quitAt = 0;
  auto halfWay = c().listen(state::importNotifierProvider, [&](const std::optional<ImportProgress>& p) {
    // Asks to quit once, from 1500 rows on. The label test, a check for the prefix, keeps out
    // other phases whose counts could also pass the half-way mark.
    if (quitAt || !p || p->done < kRows / 2 || p->label.rfind("Importing row", 0) != 0) return;
    // Set before the request, so a report that arrives during requestExit cannot ask a second
    // time.
    quitAt = p->done;
    exit.requestExit([&](bool yes) { answer = yes; });
  });
  showImportProgressDialog(&window, c());
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 60000)) << "the exit never answered";
  EXPECT_TRUE(*answer);
  // Proves that the quit really came in the middle of the run; without it a run that was never
  // interrupted could pass.
  ASSERT_GT(quitAt, 0);
  // Ends the listening before the container goes away.
  halfWay = {};
  window.close();
  // Widgets go first, then the state they use, and last comes the wait for the workers, so that
  // none is still writing when the journal is opened again.
  for (auto* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
  container.reset();
  vp::workerPool().waitForDone();

  // The next start: the journal opens whole, and the sheet's screen reads it.
  auto reopened = std::make_shared<db::AppDatabase>([this] { return root; });
  // The trigger that slowed the inserts was temporary and belonged to the old connection, so it
  // plays no part here.
  db::Connection& after = reopened->connection();
  EXPECT_EQ(after.queryText("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(tradesWithStats(after, "t.id LIKE 'old%'"), old);
  // A query without a result gives -1, which is neither 0 nor 3000 and so fails the check below.
  const int64_t imported = after.queryInt("SELECT COUNT(*) FROM trades WHERE id NOT LIKE 'old%'").value_or(-1);
  EXPECT_TRUE(imported == 0 || imported == kRows) << imported << " of " << kRows << " rows stored";
  EXPECT_EQ(after.queryInt("SELECT COUNT(*) FROM trades t WHERE NOT EXISTS "
                           "(SELECT 1 FROM trade_stats_data s WHERE s.trade_id = t.id)"),
            0)
      << "a trade without its statistics";
  {
    // A second container on the reopened database with the same preferences, in a block of its own
    // so that it is gone before the last wait.
    state::ProviderContainer next({state::databaseProvider.overrideWithValue(reopened),
                                   state::preferencesStoreProvider.overrideWithValue(prefs)});
    // Keeps a listener on the live trades while the test waits for the first full list, which must
    // hold 3 or 3003 trades.
    auto shown = next.listen(state::sheetLiveTradesProvider, [](const auto&) {});
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          return state::StreamNotifier<state::TradeList>::liveValue(next.read(state::sheetLiveTradesProvider)).size() ==
                 static_cast<size_t>(3 + imported);
        },
        20000));
  }
  // Lets the workers finish before the reopened database goes out of scope.
  vp::workerPool().waitForDone();
}

}  // namespace
}  // namespace vp::state_tests

// The first hour of a new user, offscreen on an empty home: the first start gives the
// journal a template and "My Trades", an import through the wizard with the destination it
// offers lands there, and the grid, the sheet selector and the dashboard show it; the
// add-trade dialog of a fresh journal adds to "My Trades" as well.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <fstream>

#include "app/startup.h"
#include "app_test_support.h"
#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/trades_dao.h"
#include "presentation/screens/dashboard/dashboard_screen.h"
#include "presentation/screens/import/import_preview_dialog.h"
#include "presentation/screens/import/import_results_dialog.h"
#include "presentation/screens/import/import_target_dialog.h"
#include "presentation/screens/import/mapping_row.h"
#include "presentation/screens/trades/dialogs/add_trade_dialog.h"
#include "presentation/screens/trades/widgets/sheet_selector.h"
#include "presentation/screens/trades/widgets/trades_table.h"
#include "presentation/screens/trades/widgets/trades_table_body.h"
#include "presentation/screens/trades/widgets/trades_toolbar.h"
#include "presentation/widgets/app_menu.h"
#include "presentation/widgets/primary_button.h"
#include "services/import/wizard/import_wizard_state.h"
#include "services/platform/open_file_dialog.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/image_service_provider.h"
#include "support/screens_dir.h"

namespace vp {
namespace {

using testing::TempHome;
using testing::waitFor;

// Runs the app offscreen from an empty home, works it by mouse clicks and checks the outcome both
// in the database and in the widgets. Each test makes the QApplication, then a TempHome, then a
// FirstStart: start-up must find the fresh home already set, and the app must be gone before the
// folder is removed. Both tests wait for the first frame and for the single sheet before they open
// the trades page. From there one goes through the import dialogs with these three rows, while the
// other adds a trade by dialog.
const char* kFirstFile =
    "Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price,Fees\n"
    "2024-03-13 14:30:00,2024-03-13 15:10:00,AAPL,Long,10,187.50,189.00,1.20\n"
    "2024-03-14 09:45:00,2024-03-14 11:00:00,MSFT,Short,5,410.20,405.10,0.80\n"
    "2024-03-15 10:00:00,2024-03-15 10:30:00,NVDA,Long,2,880,884,0.50\n";

// The app over an empty home, with a file dialog that answers `path`.
struct FirstStart {
  // The order of the members matters here: the scope needs the container from `started` and the
  // picker, and the window is built on the scope. An empty path becomes nullopt, so the scripted
  // dialog then holds no file at all instead of an empty name.
  explicit FirstStart(const std::string& path = {})
      : started(app::prepareStartup({})),
        picker(std::make_shared<ScriptedOpenFileDialog>(path.empty() ? std::nullopt : std::optional<std::string>(path))),
        scope(*started.container, {state::openFileDialogProvider.overrideWithValue(std::shared_ptr<OpenFileDialog>(picker))}),
        window(std::make_unique<VornPlixApp>(scope)) {}
  // The window goes first, while the scope it was built on and the container below that are still
  // alive.
  ~FirstStart() { window.reset(); }

  std::shared_ptr<db::AppDatabase> db() { return scope.read(state::databaseProvider); }
  // Asks for the user and the sheets anew on each call, so a test can poll it with waitFor until
  // start-up has made the sheet.
  std::vector<db::Sheet> sheets() { return db()->sheetsDao().getSheetsForUser(scope.read(state::currentUserIdProvider)); }
  template <class T>
  T* find() {
    T* found = nullptr;
    // The lookup is repeated on each poll because a page or dialog may be built only after the
    // click or route change before the call. A widget can exist before it is shown, hence the
    // question about visibility. The result is null if no such child exists by the end of the 20
    // seconds.
    waitFor([&] { return (found = window->findChild<T*>()) != nullptr && found->isVisible(); }, 20000);
    return found;
  }
  void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    // In Qt, processEvents alone may leave deleteLater objects waiting, so their deletion is sent
    // explicitly. Closed dialogs and menus then do not turn up in a later lookup, and the last
    // pass handles events that the deletions posted.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
  void grab(const QString& name) {
    QTest::qWait(250);
    const QImage shot = window->grab().toImage();
    // The size is the one showUntilFirstFrame gives the window. The grabbed image is measured in
    // device pixels, so the comparison also needs a pixel ratio of 1.
    EXPECT_EQ(shot.size(), QSize(1280, 800));
    EXPECT_TRUE(shot.save(test::screensDir() + "/" + name + ".png"));
  }
  TradesTable* openTrades() {
    // The route change comes first and find waits for the table, so callers need no wait of their
    // own but must check for null.
    window->router()->go("/trades");
    TradesTable* table = find<TradesTable>();
    settle();
    return table;
  }

  app::StartupResult started;
  std::shared_ptr<ScriptedOpenFileDialog> picker;
  state::ProviderContainer scope;
  std::unique_ptr<VornPlixApp> window;
};

TEST(FirstStart, AnImportOnAnEmptyHomeLandsInMyTradesAndEveryScreenShowsIt) {
  testing::testApp();
  TempHome home;
  const auto file = home.path / "first.csv";
  // Binary mode keeps the line ends as written in the constant. The file lies inside the home, so
  // TempHome removes it too.
  std::ofstream(file, std::ios::binary) << kFirstFile;
  FirstStart app(file.string());
  ASSERT_TRUE(testing::showUntilFirstFrame(*app.window));
  // The first frame does not prove that the sheet has been stored, so this polls. It also makes
  // the front() below valid.
  ASSERT_TRUE(waitFor([&] { return app.sheets().size() == 1; }));
  const db::Sheet mine = app.sheets().front();
  EXPECT_EQ(mine.name, "My Trades");

  TradesTable* table = app.openTrades();
  ASSERT_TRUE(table);
  auto* selector = app.find<SheetSelector>();
  ASSERT_TRUE(selector);
  EXPECT_EQ(selector->trigger()->label(), "My Trades");

  // Import Trades CSV, with the destination the dialog chooses.
  table->toolbar()->openImportMenu();
  app.settle();
  ASSERT_TRUE(openAppMenuPanel());
  const auto rows = openAppMenuPanel()->findChildren<QWidget*>(QStringLiteral("vpAppMenuRow"));
  ASSERT_FALSE(rows.isEmpty());
  QTest::mouseClick(rows.front(), Qt::LeftButton);  // "Import Trades CSV"
  auto* target = app.find<ImportTargetDialog>();
  ASSERT_TRUE(target);
  // The destination is only read, never clicked: Continue must work with what the dialog chose by
  // itself.
  EXPECT_EQ(target->selectedTarget(), ImportTarget::currentSheet);
  ASSERT_TRUE(target->optionBox(ImportTarget::currentSheet));
  app.grab("first_start_destination");
  QTest::mouseClick(target->continueButton(), Qt::LeftButton);

  auto* preview = app.find<ImportPreviewDialog>();
  ASSERT_TRUE(preview);
  app.settle();
  EXPECT_TRUE(preview->isReady()) << preview->missingRequired().size();
  EXPECT_EQ(preview->dateFormatShown(), "YYYY-MM-DD");
  // One row per file column, in file order: the date-times and the fee reach the
  // template's own columns.
  const auto mapped = preview->mappingRows();
  // The header line has eight columns, from Entry Time to Fees. The assert stops the test before
  // index 7 could reach past the end.
  ASSERT_EQ(mapped.size(), 8u);
  EXPECT_EQ(mapped[0]->targetLabel(), "Entry Date, Time");
  EXPECT_EQ(mapped[1]->targetLabel(), "Exit Date, Time");
  EXPECT_EQ(mapped[2]->targetLabel(), "Ticker");
  EXPECT_EQ(mapped[7]->targetLabel(), "Total Fee");
  app.grab("first_start_mapping");
  QTest::mouseClick(preview->primaryButton(), Qt::LeftButton);

  auto* results = app.find<ImportResultsDialog>();
  ASSERT_TRUE(results);
  EXPECT_EQ(results->titleLabel()->text(), "Import Complete!");
  // Three data rows follow the header, so the first tile must count 3.
  EXPECT_EQ(results->tiles().front(), (QPair<QString, QString>{"Imported", "3"}));
  QTest::mouseClick(results->doneButton(), Qt::LeftButton);
  app.settle();

  // Every trade is in "My Trades", and the screens show them.
  EXPECT_EQ(app.db()->tradesDao().getTradesForSheet(mine.id).size(), 3u);
  // A trade stored without a sheet would not show up in a query by sheet, so such rows are counted
  // separately.
  EXPECT_EQ(app.db()->connection().queryInt("SELECT COUNT(*) FROM trades WHERE sheet_id IS NULL"), 0);
  ASSERT_TRUE(waitFor([&] { return table->body()->trades().size() == 3; }));
  EXPECT_EQ(selector->trigger()->label(), "My Trades");
  ASSERT_EQ(selector->sheets().size(), 1u);
  app.grab("first_start_grid");

  app.window->router()->go("/dashboard");
  ASSERT_TRUE(app.find<DashboardScreen>());
  // The trades are from March 2024; a period reckoned from today could leave them out, while all
  // time keeps the three.
  app.scope.notifier(state::selectedPeriodProvider).set(Period::allTime);
  ASSERT_TRUE(waitFor([&] {
    // The provider may have no value yet, so the list is tested before its size is read.
    const auto& list = app.scope.read(state::dashboard::filteredTradeStatsProvider);
    return list && list->size() == 3;
  }));
}

TEST(FirstStart, TheAddTradeDialogOfAFreshJournalAddsItsTradeToMyTrades) {
  testing::testApp();
  TempHome home;
  FirstStart app;
  ASSERT_TRUE(testing::showUntilFirstFrame(*app.window));
  ASSERT_TRUE(waitFor([&] { return app.sheets().size() == 1; }));
  const db::Sheet mine = app.sheets().front();
  TradesTable* table = app.openTrades();
  ASSERT_TRUE(table);
  QTest::mouseClick(table->toolbar()->addTradeButton(), Qt::LeftButton);
  // QPointer turns null when the dialog is destroyed, which is what the wait below looks for. A
  // plain pointer would go on holding the old address.
  QPointer<AddTradeDialog> dialog = app.find<AddTradeDialog>();
  ASSERT_TRUE(dialog);
  // No field is filled in first, so the trade is made from what the dialog starts with.
  QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !dialog; }, 10000));
  const auto trades = app.db()->tradesDao().getTradesForSheet(mine.id);
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_EQ(trades[0].source, "manual");
  ASSERT_TRUE(waitFor([&] { return table->body()->trades().size() == 1; }));
}

}  // namespace
}  // namespace vp

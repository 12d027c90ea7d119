// The trades toolbar: its controls, quick add, the import menu and the CSV export.
#include "presentation/screens/trades/widgets/trades_toolbar.h"

#include <QFile>
#include <QLabel>

#include <filesystem>
#include <fstream>

#include "presentation/screens/trades/widgets/current_sheet_broker_import.h"
#include "presentation/screens/trades/widgets/toolbar_icon_button.h"
#include "presentation/screens/trades/widgets/trades_filter_menu.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/qt_save_file_dialog.h"
#include "state/providers/broker_connections_provider.h"
#include "state/providers/sheets_provider.h"
#include "trades_grid_fixture.h"

namespace vp::ui_tests {
namespace {

// Shows the toolbar alone on a bare window, on top of the seeded database and helpers of the grid
// fixture. A test seeds what it needs, calls showToolbar(), then clicks or calls the toolbar and
// checks rows, providers or widgets. Data changed by raw SQL after that has to be followed by an
// invalidate and a settle.
class ToolbarTest : public TradesGridTest {
 protected:
  // The window is the toolbar's parent and so its owner. No layout is involved, so a test that
  // resizes the window has to set the toolbar's geometry again itself.
  void showToolbar(int width = 1000) {
    window = std::make_unique<QWidget>();
    window->resize(width, 200);
    toolbar = new TradesToolbar(c(), window.get());
    toolbar->setGeometry(0, 0, width, 42);
    window->show();
    test::settle();
  }
  // Only the pointer is cleared: the toolbar belongs to the window, and deleting it here as well
  // would risk a double delete.
  void TearDown() override {
    toolbar = nullptr;
    TradesGridTest::TearDown();
  }
  // The condition is pasted into the SQL as it stands. The default "1" is true for every row, so
  // soft-deleted trades are counted too; pass "deleted_at IS NULL" for the live ones.
  int64_t rows(const std::string& where = "1") { return count("SELECT COUNT(*) FROM trades WHERE " + where); }
  // Dividers become "--", so comparing the list checks where the separators stand as well as the
  // labels and their order.
  QStringList menuLabels(const std::optional<std::string>& type) {
    QStringList out;
    for (const auto& item : importMenuItems(type)) out << (item.isDivider ? QStringLiteral("--") : item.label);
    return out;
  }
  void addConnection(const std::string& id, const std::string& type) {
    conn().run("INSERT INTO broker_connections (id, user_id, broker_type, display_name, status, credential_ref, "
               "created_at, updated_at) VALUES (?, ?, ?, 'Acct', 'connected', 'ref', 0, 0)",
               id, std::string(kUser), type);
  }
  // Takes the last bar in child order. With no bar the result is a null string, so a startsWith
  // check fails instead of reading past an empty list.
  QString lastSnack() const {
    const auto bars = window->findChildren<QLabel*>(QStringLiteral("vpSnackBar"));
    return bars.isEmpty() ? QString() : bars.back()->text();
  }

  TradesToolbar* toolbar = nullptr;
};

// A label exists exactly where a shortcut does. "mt4" and "ibkr_flex" sit close to the accepted
// "mt5" and "ib_flex" and must still be refused, as must an empty type and no type at all.
TEST(BrokerImportShortcut, LabelsAndShortcutsFollowTheBrokerTables) {
  const struct {
    std::optional<std::string> type;
    std::optional<std::string> label;
    bool shortcut;
  } cases[] = {
      {"ib_flex", "IBKR", true},        {"etrade_power", "E*TRADE", true}, {"tradovate", "Tradovate", true},
      {"thinkorswim", "thinkorswim", true}, {"ctrader", "cTrader", true},  {"mt5", "MT5", true},
      {"mt4", std::nullopt, false},     {"ibkr_flex", std::nullopt, false}, {"unknown_broker", std::nullopt, false},
      {"", std::nullopt, false},         {std::nullopt, std::nullopt, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.type.value_or("<none>"));
    EXPECT_EQ(brokerImportShortcutLabel(k.type), k.label);
    EXPECT_EQ(brokerHasFileImportShortcut(k.type), k.shortcut);
  }
}

TEST_F(ToolbarTest, ImportMenuOffersTheBrokerEntryOnlyWithAShortcut) {
  const QStringList plain = {"Import Trades CSV", "Import Orders CSV", "--", "My Templates…"};
  EXPECT_EQ(menuLabels(std::nullopt), plain);
  EXPECT_EQ(menuLabels(std::string()), plain);
  EXPECT_EQ(menuLabels(std::string("mt4")), plain);
  EXPECT_EQ(menuLabels(std::string("ib_flex")), QStringList({"Import IBKR file", "--"}) + plain);
  // With a broker the list has six items: broker file, divider, trades, orders, divider,
  // templates. Indexes 1 and 4 are the dividers, which is why they are skipped below.
  const auto items = importMenuItems(std::string("ib_flex"));
  const QStringList values = {items[0].value.toString(), items[2].value.toString(), items[3].value.toString(),
                              items[5].value.toString()};
  EXPECT_EQ(values, QStringList({"broker_file", "file", "orders", "my_templates"}));
}

// The dialog a menu choice opens blurs the window as it is once the menu has closed: the
// menu's panel is not in its backdrop.
TEST_F(ToolbarTest, TheImportDestinationsBackdropHoldsNoMenu) {
  showToolbar();
  // The taller window leaves room for the dialog and for the sample point 120 pixels under the
  // menu panel.
  window->resize(1280, 800);
  toolbar->setGeometry(0, 0, 1280, 42);
  test::settle();
  QTest::mouseClick(toolbar->importButton(), Qt::LeftButton);
  test::settle();
  ASSERT_NE(openAppMenuPanel(), nullptr);
  // The panel's place has to be recorded while it is open, as the click below closes it. mapTo
  // gives window coordinates, which the backdrop samples are taken in.
  const QRect panel(openAppMenuPanel()->mapTo(window.get(), QPoint(0, 0)), openAppMenuPanel()->size());
  const auto rows = openAppMenuPanel()->findChildren<QWidget*>("vpAppMenuRow");
  // The sheet has no broker type here, so there are three choices; the divider is not a row.
  ASSERT_EQ(rows.size(), 3);
  QTest::mouseClick(rows[0], Qt::LeftButton);  // "Import Trades CSV": asks for the destination
  test::settle();
  QTest::qWait(250);
  OverlayLayer* dialogLayer = nullptr;
  // Both the name and the visibility must match, so that another overlay layer under the window is
  // not taken for the dialog's.
  for (auto* layer : window->findChildren<OverlayLayer*>())
    if (layer->isVisible() && layer->objectName() == QLatin1String("vpBlurredDialogLayer")) dialogLayer = layer;
  ASSERT_NE(dialogLayer, nullptr);
  const QImage backdrop = dialogLayer->backdrop().toImage();
  ASSERT_FALSE(backdrop.isNull());
  // Where the panel was, the backdrop is the toolbar's window below it, as everywhere beside.
  const QPoint inside = panel.center() * backdrop.devicePixelRatio();
  // Image pixels are device pixels, so logical points are scaled first: at a ratio of 2, (100, 50)
  // is read at (200, 100). Both points share the same x and differ only in height.
  const QPoint beside = QPoint(panel.center().x(), panel.bottom() + 120) * backdrop.devicePixelRatio();
  EXPECT_EQ(backdrop.pixelColor(inside).name(), backdrop.pixelColor(beside).name());
  window->grab().save(test::screensDir() + "/import_destination_backdrop.png");
}

TEST_F(ToolbarTest, TheSheetsBrokerTypeComesFromItsConnectionWhileThatIsLoaded) {
  // The subscription is held until the test ends, since a type is found through a connection only
  // while the connections are loaded.
  auto sub = c().listen(state::brokerConnectionsProvider, [](const auto&) {});
  const struct {
    const char* what;
    // A null pointer is stored as NULL and "" as empty text, and the two differ: with "" and c1
    // the answer is "", while NULL and c1 falls through to c1's "ib_flex".
    const char* brokerType;  // null: NULL
    const char* connection;  // null: NULL
    std::optional<std::string> expected;
  } cases[] = {
      {"no broker at all", nullptr, nullptr, std::nullopt},
      {"its own type", "ib_flex", nullptr, "ib_flex"},
      {"an empty type of its own wins", "", "c1", ""},
      {"through its loaded connection", nullptr, "c1", "ib_flex"},
      {"a connection not loaded", nullptr, "gone", std::nullopt},
  };
  addConnection("c1", "ib_flex");
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    conn().run("UPDATE sheets SET broker_type = ?, broker_connection_id = ? WHERE id = 's1'",
               k.brokerType ? std::optional<std::string>(k.brokerType) : std::nullopt,
               k.connection ? std::optional<std::string>(k.connection) : std::nullopt);
    // The sheet was changed behind the provider's back. Without this the lookup could still see
    // the previous case's sheet.
    c().invalidate(state::currentSheetProvider);
    test::settle();
    EXPECT_EQ(currentSheetImportBrokerType(c()), k.expected);
  }
}

TEST_F(ToolbarTest, ImportChoicesReachTheirEntryPoints) {
  // The type is set before the toolbar is shown, so the menu has the broker entry and four rows.
  conn().run("UPDATE sheets SET broker_type = 'ib_flex' WHERE id = 's1'");
  showToolbar();
  QStringList calls;
  // Recording callbacks stand in for the real import flows, so no dialog opens. The broker one
  // also records its label, type and sheet id, which shows that the toolbar passes on all three.
  ToolbarImportActions actions;
  actions.brokerFile = [&](const std::string& label, const std::string& type, QWidget*, const std::string& sheet,
                           state::ProviderContainer&) {
    calls << QString::fromStdString(label + "|" + type + "|" + sheet);
  };
  actions.tradesCsv = [&](QWidget*, state::ProviderContainer&) { calls << "file"; };
  actions.ordersCsv = [&](QWidget*, state::ProviderContainer&) { calls << "orders"; };
  actions.templates = [&](QWidget*, state::ProviderContainer&) { calls << "templates"; };
  toolbar->setImportActions(actions);
  // Choosing a row closes the menu, so each round opens it again and looks up fresh row widgets;
  // those of the previous round must not be reused.
  for (int row = 0; row < 4; ++row) {
    QTest::mouseClick(toolbar->importButton(), Qt::LeftButton);
    test::settle();
    ASSERT_NE(openAppMenuPanel(), nullptr);
    const auto rows = openAppMenuPanel()->findChildren<QWidget*>("vpAppMenuRow");
    ASSERT_EQ(rows.size(), 4);
    QTest::mouseClick(rows[row], Qt::LeftButton);
    test::settle();
  }
  EXPECT_EQ(calls, QStringList({"IBKR|ib_flex|s1", "file", "orders", "templates"}));
  // A dismissed menu does nothing.
  QTest::mouseClick(toolbar->importButton(), Qt::LeftButton);
  test::settle();
  dismissAppMenu();
  test::settle();
  // Still the four calls from the loop: opening and dismissing added none.
  EXPECT_EQ(calls.size(), 4);
}

TEST_F(ToolbarTest, ControlsComeInOrderWithTheirTooltipsAndUndoIsDimmedWhileEmpty) {
  addTextColumns(2);
  addTrade("t1", Json::object(), 1);
  showToolbar();
  const auto controls = toolbar->controls();
  ASSERT_EQ(controls.size(), 9);
  QStringList tips;
  for (auto* w : controls) tips << w->toolTip();
  // Add Trade, Filter and Import show their shortcuts as Undo and Redo do.
  EXPECT_EQ(tips, QStringList({"Add Trade (Ctrl+N)", "Quick Add (empty row)", "Add Column", "Column Visibility",
                               "Filter (Ctrl+F)", "Undo (Ctrl+Z)", "Redo (Ctrl+Shift+Z)", "Import CSV (Ctrl+I)",
                               "Export CSV"}));
  // The tooltips gave the order of the list; rising x positions show that the screen has the same
  // order.
  for (int i = 1; i < controls.size(); ++i) EXPECT_LT(controls[i - 1]->x(), controls[i]->x());
  EXPECT_EQ(toolbar->height(), 42);
  EXPECT_GT(toolbar->filterPopupButton()->x(), controls.back()->x());

  auto* undo = toolbar->undoButton();
  auto* redo = toolbar->redoButton();
  // Both stacks are empty at the start. A disabled button ignores hovering, yet keeps its tooltip
  // so that it can still be identified.
  for (auto* b : {undo, redo}) {
    EXPECT_FALSE(b->buttonEnabled());
    EXPECT_FALSE(b->interactive());
    EXPECT_DOUBLE_EQ(b->iconOpacity(), 0.4);
    test::hover(b);
    EXPECT_EQ(b->hoverSquareColor(), QColor(Qt::transparent));
    EXPECT_FALSE(b->toolTip().isEmpty());
  }
  // The trade is read before the edit and handed over as its earlier state. Committing through the
  // state layer puts one entry on the undo list without needing a grid.
  auto trade = db->tradesDao().getTradeById("t1");
  state::commitCellEdit("c0", *db, Json("x"), *trade, c().notifier(state::undoRedoProvider));
  test::settle();
  EXPECT_TRUE(undo->buttonEnabled());
  EXPECT_FALSE(redo->buttonEnabled());
  test::hover(undo);
  // The hover colour is compared exactly, so it gets time to reach its final value.
  QTest::qWait(200);
  EXPECT_EQ(undo->hoverSquareColor(), colors::withOpacity(colors::accent, 0.18));
  // Undoing the only entry moves it across: the undo list is empty again and redo has something to
  // offer.
  QTest::mouseClick(undo, Qt::LeftButton);
  test::settle();
  EXPECT_FALSE(undo->buttonEnabled());
  EXPECT_TRUE(redo->buttonEnabled());
  window->grab().copy(0, 0, 1000, 42).save(test::screensDir() + "/trades_toolbar.png");
}

TEST_F(ToolbarTest, QuickAddWritesOneRowAndOneCreateEntryInTheSheetsNamespace) {
  addTextColumns(2);
  showToolbar();
  // The order of the cases matters. The share row is never removed, so the plain sheet has to come
  // first.
  const struct {
    const char* what;
    bool sharedWithMentor;
    const char* ns;
  } cases[] = {{"a plain sheet", false, "general"}, {"a sheet shared with a mentor", true, "mentor"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Both tables are emptied so that the counts of one below belong to this case alone.
    conn().run("DELETE FROM trades");
    conn().run("DELETE FROM sync_queue");
    if (k.sharedWithMentor) {
      conn().run("PRAGMA foreign_keys = OFF");
      conn().run("INSERT INTO shared_trade_sheets (id, connection_id, sheet_id, is_shared, created_at) "
                 "VALUES ('sh', 'rel', 's1', 1, 0)");
      conn().run("PRAGMA foreign_keys = ON");
    }
    QTest::mouseClick(toolbar->quickAddButton(), Qt::LeftButton);
    test::settle();
    ASSERT_EQ(rows(), 1);
    auto trades = db->tradesDao().getTradesForSheet("s1");
    ASSERT_EQ(trades.size(), 1u);
    const auto& t = trades.front();
    EXPECT_EQ(t.data, Json::object());
    EXPECT_EQ(t.source, "manual");
    EXPECT_EQ(t.context, "live");
    EXPECT_EQ(t.userId, kUser);
    EXPECT_FALSE(t.sortOrder.has_value());
    EXPECT_EQ(t.createdAt, t.updatedAt);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 1);
    // The total above is one and so is this narrower count, so the single queue entry is the
    // create for this very trade, in the expected namespace.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'trades' AND operation = 'create' "
                    "AND payload = '{}' AND record_id = '" + t.id + "' AND namespace = '" + k.ns + "'"),
              1);
    EXPECT_EQ(focused(), (state::CellAddress{t.id, "c0"}));
    // Quick add is not on the undo list.
    EXPECT_FALSE(c().read(state::undoRedoProvider).canUndo());
    // Undo with an empty list must do nothing. Live rows are counted because a soft delete would
    // leave the plain count at one.
    c().notifier(state::undoRedoProvider).undo();
    EXPECT_EQ(rows("deleted_at IS NULL"), 1);
  }
}

TEST_F(ToolbarTest, QuickAddWithoutColumnsFocusesNothingAndWithoutASheetSaysSo) {
  showToolbar();
  toolbar->quickAdd();
  test::settle();
  // A sheet without columns still gets its row; only the focus has no cell to go to.
  EXPECT_EQ(rows(), 1);
  EXPECT_FALSE(focused().has_value());
  conn().run("DELETE FROM trades");
  conn().run("DELETE FROM sync_queue");
  conn().run("DELETE FROM sheets");
  c().invalidate(state::currentSheetProvider);
  test::settle();
  toolbar->quickAdd();
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE operation = 'create'"), 0);
  bool said = false;
  // Every bar is searched, not just the last, so the message is found wherever it stands among the
  // children.
  for (auto* bar : window->findChildren<QLabel*>(QStringLiteral("vpSnackBar")))
    said = said || bar->text() == QString::fromUtf8(state::kNoSheetForTradeMessage);
  EXPECT_TRUE(said);
}

TEST_F(ToolbarTest, AFailingOutboxWriteLeavesNoRowAndSaysSo) {
  addTextColumns(1);
  showToolbar();
  // Each insert into the queue now aborts with 'outbox full'. The trade and its stats row must
  // disappear with it, or a trade would exist locally that is never queued for syncing.
  conn().run("CREATE TRIGGER refuse_outbox BEFORE INSERT ON sync_queue BEGIN SELECT RAISE(ABORT, 'outbox full'); END");
  QTest::mouseClick(toolbar->quickAddButton(), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_stats_data"), 0);
  EXPECT_FALSE(focused().has_value());
  EXPECT_TRUE(lastSnack().startsWith("Failed to add trade: ")) << lastSnack().toStdString();
  // The database's own error text reaches the user after the fixed prefix.
  EXPECT_TRUE(lastSnack().contains("outbox full"));
}

TEST_F(ToolbarTest, ExportTakesEveryLiveTradeWhateverTheGridShows) {
  addTextColumns(1);
  addTrade("t1", Json{{"c0", "alpha"}}, 1);
  addTrade("t2", Json{{"c0", "beta"}}, 2);
  addTrade("t3", Json{{"c0", "gamma"}}, 3);
  addTrade("gone", Json{{"c0", "deleted"}}, 4);
  db->tradesDao().softDeleteTrade("gone");
  showToolbar();
  // The filter, the last-one limit and the hidden id would together leave at most t1 in the grid.
  // The export still has to hold t1, t2 and t3, and only the soft-deleted trade stays out.
  c().notifier(state::filterStateProvider).set({{"c0", "alpha"}, {state::kLastNTradesKey, "1"}});
  c().notifier(state::hiddenTradeIdsProvider).set({"t2"});
  test::settle();

  // A random name keeps runs that overlap out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("vp_export_" + newHexId32());
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "out.csv").string();
  // The scripted dialog answers with this path and keeps each request. Sharing the pointer lets
  // the test read those requests after the toolbar has used it.
  auto dialog = std::make_shared<ScriptedSaveFileDialog>(path);
  toolbar->setSaveFileDialog(dialog);
  QTest::mouseClick(toolbar->exportButton(), Qt::LeftButton);
  test::settle();
  ASSERT_TRUE(toolbar->lastExportOutcome().has_value());
  EXPECT_EQ(toolbar->lastExportOutcome()->kind, ExportOutcome::Kind::exported);
  ASSERT_EQ(dialog->requests.size(), 1u);
  EXPECT_EQ(dialog->requests[0].title, "Export CSV");
  // rfind with position 0 is a starts-with test; the rest of the suggested name is left open.
  EXPECT_TRUE(dialog->requests[0].suggestedFileName.rfind("Sheet_1_trades_", 0) == 0);
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* v : {"alpha", "beta", "gamma"}) EXPECT_NE(text.find(v), std::string::npos) << v;
  EXPECT_EQ(text.find("deleted"), std::string::npos);
  EXPECT_LT(text.find("gamma"), text.find("alpha"));  // newest first

  // A scripted dialog built without a path acts as a cancel. The other path lies in a directory
  // that is never created, so opening the file fails. An empty prefix matches any message, so the
  // cancelled case checks only the kind.
  const struct {
    const char* what;
    std::shared_ptr<ScriptedSaveFileDialog> dialog;
    ExportOutcome::Kind kind;
    const char* prefix;
  } cases[] = {
      {"cancelled", std::make_shared<ScriptedSaveFileDialog>(), ExportOutcome::Kind::cancelled, ""},
      {"unwritable", std::make_shared<ScriptedSaveFileDialog>((dir / "missing" / "x.csv").string()),
       ExportOutcome::Kind::failed, "Export failed: "},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    toolbar->setSaveFileDialog(k.dialog);
    toolbar->exportCsv();
    EXPECT_EQ(toolbar->lastExportOutcome()->kind, k.kind);
    EXPECT_TRUE(toolbar->lastExportOutcome()->message.rfind(k.prefix, 0) == 0);
  }
  std::filesystem::remove_all(dir);

  // Without a sheet nothing is asked.
  conn().run("DELETE FROM trades");
  conn().run("DELETE FROM sheets");
  c().invalidate(state::currentSheetProvider);
  // The path's directory is already gone, which does not matter: the export must stop before it
  // asks for a file name.
  auto untouched = std::make_shared<ScriptedSaveFileDialog>(path);
  toolbar->setSaveFileDialog(untouched);
  toolbar->exportCsv();
  EXPECT_TRUE(untouched->requests.empty());
}

TEST(QtSaveFileDialog, FilterAndExtension) {
  const SaveFileRequest csv{"Export CSV", "a.csv", {"csv"}};
  EXPECT_EQ(QtSaveFileDialog::filterFor(csv), QStringLiteral("CSV (*.csv)"));
  // With no extensions there is nothing to filter by, so the filter is empty.
  EXPECT_EQ(QtSaveFileDialog::filterFor({"x", "a", {}}), QString());
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"/tmp/a.csv", "/tmp/a.csv"}, {"/tmp/a.CSV", "/tmp/a.CSV"}, {"/tmp/a", "/tmp/a.csv"},
               {"/tmp/a.txt", "/tmp/a.txt.csv"}};
  // The extension is compared without regard to case, so "a.CSV" is kept. A different one is added
  // to, not replaced: "a.txt" becomes "a.txt.csv".
  for (const auto& k : cases) EXPECT_EQ(QtSaveFileDialog::withExtension(k.in, csv), QString(k.out)) << k.in;
}

}  // namespace
}  // namespace vp::ui_tests

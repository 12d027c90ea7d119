// The connections screen: file-import connections of the catalogue's brokers, their imports
// through the real handlers and importers, the generic wizard for brokers without one,
// removal, a deleted sheet, and review pictures.
#include "presentation/screens/connections/connections_screen.h"

#include <QLineEdit>

#include "../import/broker_import_test_support.h"
#include "../pickers/screens_dir.h"
#include "data/database/daos/broker_connections_dao.h"
#include "data/database/daos/sheets_dao.h"
#include "presentation/screens/connections/broker_file_import_dispatch.h"
#include "presentation/screens/connections/broker_mark.h"
#include "presentation/screens/connections/widgets/add_file_import_dialog.h"
#include "presentation/screens/connections/widgets/broker_file_import_dialog.h"
#include "presentation/screens/import/import_preview_dialog.h"
#include "presentation/screens/import/import_target_dialog.h"
#include "presentation/screens/trades/dialogs/create_sheet_dialog.h"
#include "presentation/screens/trades/widgets/trades_toolbar.h"
#include "presentation/widgets/elided_label.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/import/handlers/broker_import_members.h"
#include "services/platform/open_file_dialog.h"
#include "services/platform/worker_pool.h"
#include "state/providers/broker_catalog_provider.h"
#include "state/providers/image_service_provider.h"
#include "state/providers/import_provider.h"
#include "state/providers/sheets_provider.h"

namespace vp::state_tests {
namespace {

const BrokerCatalogEntry& entryOf(const std::string& id) {
  for (const auto& e : builtInBrokerCatalog())
    if (e.id == id) return e;
  // The function returns a reference and has nothing to refer to for an unknown id. The exception
  // ends the test as failed with the id in its message.
  throw std::runtime_error("no catalogue entry " + id);
}

TEST(ConnectionsCatalogTest, EveryBrokerOfTheListHasItsPresetAndTheRestTakeTheGenericWizard) {
  const auto brokers = fileImportBrokers(builtInBrokerCatalog());
  // The list for file imports leaves out no entry of the catalogue; the number after it has to be
  // raised when a broker is added.
  EXPECT_EQ(brokers.size(), builtInBrokerCatalog().size());
  EXPECT_EQ(brokers.size(), 37u);
  QStringList names, generic;
  for (const auto& e : brokers) {
    names << QString::fromStdString(e.name);
    ASSERT_TRUE(e.csvPresetId) << e.id;
    // Comparing the key shows that the id leads to its own preset and not just to some preset.
    EXPECT_EQ(getImportPreset(*e.csvPresetId).key, *e.csvPresetId) << e.id;
    if (!brokerFileImportHandlerFor(*e.csvPresetId)) generic << QString::fromStdString(e.id);
  }
  QStringList sorted = names;
  // Upper and lower case count as equal in this order; a plain comparison would put names starting
  // in lower case behind all others.
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  EXPECT_EQ(names, sorted);
  // The complete list of brokers without an import handler. A new handler for one of them, or a
  // new broker without one, changes it.
  EXPECT_EQ(generic, QStringList({"alpha_ticks", "coinbase", "das_trader", "tradestation"}));
  // IBKR's connections carry the broker type the trades toolbar knows; its preset differs.
  EXPECT_EQ(brokerTypeOf(entryOf("ib_flex")), "ib_flex");
  EXPECT_EQ(importPresetForBrokerType(builtInBrokerCatalog(), "ib_flex").key, "ibkr_flex");
  // A type the catalogue lacks gives the preset with the key "unknown" and not an error. With an
  // empty catalogue the type is still found as a preset key, as "mt4" shows.
  EXPECT_EQ(importPresetForBrokerType(builtInBrokerCatalog(), "no_such_broker").key, "unknown");
  EXPECT_EQ(importPresetForBrokerType({}, "mt4").key, "mt4");

  // The query is trimmed and compared without regard to case, and an empty one matches. It is
  // looked up in more than the name: "flex query" finds IBKR by the title of its preset.
  const struct {
    const char* id;
    const char* query;
    bool match;
  } queries[] = {
      {"tradovate", "", true},         {"tradovate", "  TRADO ", true}, {"tradovate", "ninja", false},
      {"ib_flex", "flex query", true},  // the preset's title
      {"mt4", "metatrader", true},      {"mt4", "statement", true},     {"etrade_power", "e*trade", true},
  };
  for (const auto& q : queries)
    EXPECT_EQ(brokerMatchesQuery(entryOf(q.id), QString::fromUtf8(q.query)), q.match) << q.id << " " << q.query;

  // Two words give the first character of each, one word its first two letters in capitals:
  // "MetaTrader 4" is "M4" and "Tradovate" is "TR". An empty name gets a question mark.
  const struct {
    const char* name;
    const char* initials;
  } marks[] = {{"MetaTrader 4", "M4"}, {"Tradovate", "TR"}, {"Power E*TRADE", "PE"}, {"IBKR", "IB"}, {"", "?"}};
  for (const auto& m : marks) EXPECT_EQ(BrokerMark::initialsOf(QString::fromUtf8(m.name)), m.initials) << m.name;
}

// Runs the screen against the test database with the real importers; only the file picker is
// scripted. The helpers act through clicks and key presses, then wait, because dialogs and imports
// finish later than the click that starts them. An ASSERT in a void helper leaves that helper
// only, so the test itself goes on and must check what it needs.
class ConnectionsScreenTest : public BrokerImportFixture {
 protected:
  ConnectionsScreenTest() { useFakeImporters = false; }
  void SetUp() override {
    picker = std::make_shared<ScriptedOpenFileDialog>();
    // Added before the base SetUp runs, so that the scripted picker is in place of a real file
    // dialog from the start.
    extraOverrides.push_back(state::openFileDialogProvider.overrideWithValue(std::shared_ptr<OpenFileDialog>(picker)));
    BrokerImportFixture::SetUp();
    // The screen paints its own background; a sheet on the window would reach every child.
    window->setStyleSheet(QString());
    window->resize(1280, 800);
    test::settle();
  }
  // Imports run on the worker pool. Waiting for it before the base TearDown keeps a late task from
  // reaching the window or the database while they are being taken apart.
  void TearDown() override {
    screen = nullptr;
    vp::workerPool().waitForDone();
    BrokerImportFixture::TearDown();
  }

  // Kept out of SetUp so that a test can write its connections and sheets first and open the
  // screen on them.
  void show() {
    screen = new ConnectionsScreen(c(), window.get());
    screen->setGeometry(0, 0, 1280, 800);
    screen->show();
    test::settle();
  }
  std::string fixture(const std::string& name) { return std::string(VP_TEST_FIXTURES) + "/import/" + name; }
  // Gives null when no such dialog exists, which the tests use as the sign that it has closed.
  BrokerFileImportDialog* importDialog() { return window->findChild<BrokerFileImportDialog*>(); }
  CreateSheetDialog* createDialog() { return waitFor<CreateSheetDialog>(5000); }

  // Names the sheet in the open create-sheet dialog and creates it.
  void createSheetNamed(const QString& name) {
    CreateSheetDialog* d = createDialog();
    ASSERT_NE(d, nullptr);
    QTest::keyClicks(d->nameField(), name);
    QTest::mouseClick(d->createButton(), Qt::LeftButton);
    // Waits until the dialog object is gone, not merely hidden; creating the sheet may take longer
    // than the click.
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->findChild<CreateSheetDialog*>() == nullptr; }, 10000));
    test::settle();
  }
  // "Add file import", the broker found by searching, its sheet; the broker file import
  // dialog is open afterwards. Returns the new connection's id.
  std::string addFileImport(const std::string& entryId, const QString& query, const QString& sheetName) {
    // This helper returns a value, where ASSERT cannot be used, so failures are recorded with
    // ADD_FAILURE and an empty id is returned for the caller to check.
    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    test::settle();
    auto* list = window->findChild<AddFileImportDialog*>();
    if (!list) {
      ADD_FAILURE() << "no broker list";
      return {};
    }
    QTest::keyClicks(list->searchField(), query);
    BrokerPickRow* row = list->rowFor(entryId);
    // rowFor can find a row that the search has filtered out, so the visible rows are checked as
    // well before the click.
    if (!row || !list->visibleRows().contains(row)) {
      ADD_FAILURE() << entryId << " not offered for " << query.toStdString();
      return {};
    }
    QTest::mouseClick(row, Qt::LeftButton);
    test::settle();
    createSheetNamed(sheetName);
    if (!QTest::qWaitFor([this] { return importDialog() != nullptr; }, 5000)) ADD_FAILURE() << "no import dialog";
    // The new connection is the latest row. Two added within the same clock tick have equal
    // created_at values, and rowid then decides.
    return conn().queryText("SELECT id FROM broker_connections ORDER BY created_at DESC, rowid DESC LIMIT 1").value_or("");
  }
  void closeImportDialog() {
    if (auto* d = importDialog()) QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return importDialog() == nullptr; }, 3000));
    test::settle();
  }
  // Looks the row up after pending updates are done. Ask again after each change instead of
  // keeping the pointer, since the list may have been built anew.
  ConnectionRowWidget* row(const std::string& id) {
    test::settle();
    return screen->rowFor(id);
  }
  // "Import file" on the row, the file picked; waits for the result, an error or the
  // generic preview.
  void importFromRow(const std::string& id, const std::string& path) {
    ConnectionRowWidget* r = row(id);
    ASSERT_NE(r, nullptr);
    QTest::mouseClick(r->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return importDialog() != nullptr; }, 3000));
    test::settle();
    // The answer has to be set before the click, because the click is what asks the picker for a
    // file.
    picker->setAnswer(path);
    QTest::mouseClick(importDialog()->chooseButton(), Qt::LeftButton);
    // An import can end in three ways: a result, an error message or the preview of the generic
    // wizard. Waiting for whichever comes first avoids running into the full 30 seconds when the
    // outcome is not the expected one.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
          return !resultTotal().isEmpty() || !errorMessage().isEmpty() ||
                 window->findChild<ImportPreviewDialog*>() != nullptr;
        },
        30000));
    QTest::qWait(100);
  }
  // Clicks the first visible primary button outside the screen, so the screen's own buttons are
  // left alone. If there is none, nothing is clicked, and only the checks that follow will notice.
  void pressOk() {
    for (auto* b : window->findChildren<PrimaryButton*>())
      if (b->isVisible() && b->window() == window.get() && !screen->isAncestorOf(b)) {
        QTest::mouseClick(b, Qt::LeftButton);
        break;
      }
    test::settle();
  }
  // The link is stored on the sheet, not on the connection. Deleted sheets are left out, so the
  // result is empty once the bound sheet has been deleted.
  std::optional<std::string> sheetOf(const std::string& connectionId) {
    return conn().queryText("SELECT id FROM sheets WHERE broker_connection_id = ? AND deleted_at IS NULL",
                            connectionId);
  }
  // −1 stands for a query without a value, so that it cannot pass for an empty sheet.
  int64_t tradesIn(const std::optional<std::string>& sheet) {
    return conn().queryInt("SELECT COUNT(*) FROM trades WHERE sheet_id = ? AND deleted_at IS NULL", sheet).value_or(-1);
  }
  // Writes straight to the table, past the dialogs. The status "manual" marks a file import;
  // another one, such as "connected", keeps the connection off the screen.
  void addConnectionRow(const std::string& id, const std::string& type, const std::string& name,
                        const std::string& status = "manual", int64_t createdAt = 10) {
    conn().run("INSERT INTO broker_connections (id, user_id, broker_type, display_name, status, credential_ref, "
               "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
               id, std::string(kUser), type, name, status, id, createdAt, createdAt);
  }
  // The sheet is not the default one, so a test can tell whether an import has made it so.
  void bindSheet(const std::string& sheetId, const std::string& name, const std::string& connectionId,
                 const std::string& type) {
    conn().run("INSERT INTO sheets (id, user_id, template_id, name, is_default, broker_type, broker_connection_id, "
               "created_at, updated_at) VALUES (?, ?, 'tpl', ?, 0, ?, ?, 0, 0)",
               sheetId, std::string(kUser), name, type, connectionId);
  }
  // Closes every dialog, leaving the screen.
  void closeDialogs() {
    // Only direct children are listed, because deleting a dialog deletes what is inside it; a list
    // with nested widgets would hold pointers already freed. The list is a copy, so deleting
    // during the loop does not disturb it.
    for (auto* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (child != screen) delete child;
    test::settle();
  }
  void grab(const QString& name) {
    QTest::qWait(250);
    EXPECT_TRUE(window->grab().save(test::screensDir() + "/" + name + ".png"));
  }

  std::shared_ptr<ScriptedOpenFileDialog> picker;
  ConnectionsScreen* screen = nullptr;
};

TEST_F(ConnectionsScreenTest, EmptyStateOffersTheBrokerListAndTheManualTile) {
  show();
  EXPECT_EQ(screen->face(), ConnectionsScreen::Face::empty);
  EXPECT_TRUE(screen->rows().isEmpty());
  EXPECT_TRUE(screen->liveNote()->isVisible());
  EXPECT_TRUE(screen->liveNote()->text().startsWith("Live broker connections are not available"));
  grab("connections_empty");

  // Connections of other kinds, other users and removed ones are not file imports here.
  addConnectionRow("c1", "tradovate", "Live", "connected");
  addConnectionRow("c2", "tradovate", "Gone");
  conn().run("UPDATE broker_connections SET is_deleted = 1 WHERE id = 'c2'");
  conn().run("INSERT INTO broker_connections (id, user_id, broker_type, display_name, status, credential_ref, "
             "created_at, updated_at) VALUES ('c3', 'someone', 'mt4', 'Theirs', 'manual', 'c3', 0, 0)");
  // The rows were written while the screen was open, so this also covers its response to changes
  // in the database.
  test::settle();
  EXPECT_EQ(screen->face(), ConnectionsScreen::Face::empty);

  // The manual tile goes straight to a new sheet of the generic wizard (no currency there).
  QTest::mouseClick(screen->manualTile(), Qt::LeftButton);
  CreateSheetDialog* d = createDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(window->findChild<ImportTargetDialog*>(), nullptr);
  EXPECT_EQ(d->currencyField(), nullptr);
  closeDialogs();

  // The broker tile opens the broker list; cancelling the sheet writes nothing.
  QTest::mouseClick(screen->brokerTile(), Qt::LeftButton);
  test::settle();
  auto* list = window->findChild<AddFileImportDialog*>();
  ASSERT_NE(list, nullptr);
  // With an empty search field the whole catalogue is on offer.
  EXPECT_EQ(list->visibleRows().size(), 37);
  grab("connections_add_file_import");
  QTest::keyClicks(list->searchField(), "zzz");
  EXPECT_TRUE(list->visibleRows().isEmpty());
  EXPECT_TRUE(list->noMatchLabel()->isVisible());
  EXPECT_EQ(list->noMatchLabel()->text(), QString::fromUtf8("No broker matches \u201Czzz\u201D."));
  // Clearing the search brings the rows back, so the Tradovate row can be clicked again.
  list->searchField()->clear();
  QTest::mouseClick(list->rowFor("tradovate"), Qt::LeftButton);
  test::settle();
  ASSERT_NE(createDialog(), nullptr);
  closeDialogs();
  // The rows inserted above do not match: one is "connected", one is removed and one belongs to
  // another user. Any hit would come from the dialog that was closed without creating a sheet.
  EXPECT_EQ(count("SELECT COUNT(*) FROM broker_connections WHERE status = 'manual' AND user_id = 'dev-local-user' "
                  "AND is_deleted = 0"),
            0);
  // The one sheet is the fixture's own, which was there before.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sheets"), 1);
  EXPECT_EQ(importDialog(), nullptr);
}

// Tradovate, MetaTrader 4 (only reachable here) and IBKR Flex: added from the list, each
// statement imported from its row into its own sheet, the toolbar's shortcut on the
// sheets whose broker has one.
TEST_F(ConnectionsScreenTest, AddedBrokersImportTheirStatementsFromTheRowIntoTheirSheets) {
  show();
  const struct {
    const char* entry;
    const char* query;
    const char* sheet;
    const char* fixture;
    int64_t trades;  // 0: some
    std::optional<QString> shortcut;
  } cases[] = {
      {"tradovate", "trado", "Tradovate Futures", "statement/tradovate_orders.csv", 0, QString("Import Tradovate file")},
      {"mt4", "MetaTrader 4", "Forex MT4", "forex/mt4_detailed_statement.htm", 3, std::nullopt},
      {"ib_flex", "ibkr", "IBKR Stocks", "statement/ibkr_flex_trade_confirms.xml", 5, QString("Import IBKR file")},
  };
  std::vector<std::string> ids;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.entry);
    // Each round adds to the same database, so later brokers are imported with the earlier
    // connections and sheets in place.
    const std::string id = addFileImport(k.entry, QString::fromUtf8(k.query), QString::fromUtf8(k.sheet));
    ASSERT_FALSE(id.empty());
    ids.push_back(id);
    // The dialog of the new connection names its broker and filters by its preset.
    const BrokerCatalogEntry& entry = entryOf(k.entry);
    EXPECT_EQ(importDialog()->nameLabel()->text().toStdString(), entry.name);
    // The dialog that opens after adding is closed unused, so that the import below goes through
    // the button on the row.
    closeImportDialog();

    const auto connection = db->brokerConnectionsDao().getConnection(id);
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->status, "manual");
    EXPECT_EQ(connection->brokerType, k.entry);
    EXPECT_EQ(connection->displayName, entry.name);
    // The connection has no stored credentials to point to; the reference is simply its own id.
    EXPECT_EQ(connection->credentialRef, id);
    EXPECT_EQ(connection->importSettings, std::optional<std::string>("{\"mode\":\"manual\",\"accountId\":null}"));
    const auto sheetId = sheetOf(id);
    ASSERT_TRUE(sheetId);
    const auto sheet = db->sheetsDao().getSheet(*sheetId);
    EXPECT_EQ(sheet->name, k.sheet);
    EXPECT_EQ(sheet->brokerType, std::optional<std::string>(k.entry));
    EXPECT_TRUE(sheet->isDefault);

    // The toolbar's import menu of the sheet, which the new sheet now is.
    const auto type = currentSheetImportBrokerType(c());
    EXPECT_EQ(type, std::optional<std::string>(k.entry));
    const auto items = importMenuItems(type);
    ASSERT_FALSE(items.isEmpty());
    // MetaTrader 4 has no shortcut in the toolbar, so its menu starts with the general CSV entry.
    EXPECT_EQ(items.front().label, k.shortcut.value_or(QStringLiteral("Import Trades CSV")));

    importFromRow(id, fixture(k.fixture));
    ASSERT_FALSE(resultTotal().isEmpty()) << errorMessage().toStdString();
    // Looks at the latest request to the picker: the file types on offer come from the broker's
    // preset.
    ASSERT_EQ(picker->requests.back().allowedExtensions, getImportPreset(*entry.csvPresetId).extensions);
    const int64_t n = tradesIn(sheetId);
    // For the Tradovate file no exact number is fixed, only that some trades arrive. For all
    // three, the count in the result, in the database and on the row must agree.
    if (k.trades > 0) {
      EXPECT_EQ(n, k.trades);
    }
    EXPECT_GT(n, 0);
    EXPECT_EQ(resultRows().front().second, n);
    pressOk();
    ASSERT_NE(row(id), nullptr);
    EXPECT_EQ(row(id)->tradesLabel()->text(), QString::number(n));
    EXPECT_EQ(row(id)->sheetLabel()->fullText(), k.sheet);
  }
  // Nothing reached the sheet that was there before.
  EXPECT_EQ(tradesIn(std::string("s1")), 0);
  ASSERT_EQ(screen->rows().size(), 3);
  // The connection added last is listed first.
  EXPECT_EQ(screen->rows().front()->connectionId(), ids.back());  // newest first
  EXPECT_EQ(screen->face(), ConnectionsScreen::Face::list);
  grab("connections_three");
}

TEST_F(ConnectionsScreenTest, TwoConnectionsOfOneBrokerFeedTheirOwnSheets) {
  show();
  const std::string first = addFileImport("tradovate", "tradovate", "Apex 1");
  closeImportDialog();
  // The import dialog of the second connection is left open on purpose and used next.
  const std::string second = addFileImport("tradovate", "tradovate", "Apex 2");
  // The dialog the add opens imports straight into the new connection's sheet.
  picker->setAnswer(fixture("statement/tradovate_orders.csv"));
  QTest::mouseClick(importDialog()->chooseButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([this] { return !resultTotal().isEmpty() || !errorMessage().isEmpty(); }, 30000));
  ASSERT_FALSE(resultTotal().isEmpty()) << errorMessage().toStdString();
  pressOk();
  ASSERT_NE(first, second);
  EXPECT_NE(sheetOf(first), sheetOf(second));
  EXPECT_EQ(tradesIn(sheetOf(first)), 0);
  EXPECT_GT(tradesIn(sheetOf(second)), 0);
  ASSERT_EQ(screen->rows().size(), 2);
  // Both rows carry the same broker name, so the sheet is what tells them apart; the first must
  // still be empty after the import into the second.
  EXPECT_EQ(row(first)->nameLabel()->fullText(), "Tradovate");
  EXPECT_EQ(row(second)->nameLabel()->fullText(), "Tradovate");
  EXPECT_EQ(row(first)->tradesLabel()->text(), "0");
}

TEST_F(ConnectionsScreenTest, AFileTheBrokersImporterRefusesShowsItsHelpAndWritesNothing) {
  addConnectionRow("c1", "tradovate", "Tradovate");
  bindSheet("t1", "Futures", "c1", "tradovate");
  show();
  // An HTML statement from MetaTrader is given to the Tradovate importer. The message must be the
  // help text of the importer that was asked, and no trade may be written.
  importFromRow("c1", fixture("forex/mt4_detailed_statement.htm"));
  EXPECT_EQ(errorMessage().toStdString(), brokerImportMemberForKey("tradovate")->helpText);
  EXPECT_TRUE(hasText("Import Error"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
}

// A broker of the catalogue without a handler, and a broker type the catalogue lacks: the
// file goes to the generic wizard with the connection's sheet made current.
TEST_F(ConnectionsScreenTest, BrokersWithoutAHandlerOpenTheGenericWizardOnTheirSheet) {
  const std::string csv = file("trades.csv",
                               "Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price\n"
                               "2024-03-13 14:30:00,2024-03-13 15:10:00,AAPL,Long,10,187.50,189.00\n");
  addConnectionRow("c1", "tradestation", "TradeStation", "manual", 10);
  bindSheet("ts", "TS", "c1", "tradestation");
  addConnectionRow("c2", "acme_broker", "Acme", "manual", 20);
  bindSheet("ac", "Acme", "c2", "acme_broker");
  show();
  const struct {
    const char* connection;
    const char* sheet;
    const char* name;
    std::vector<std::string> extensions;
  } cases[] = {{"c1", "ts", "TradeStation", {"csv"}}, {"c2", "ac", "Acme", {"csv", "tsv", "txt"}}};
  // The second round starts with the first sheet current, so it shows that the sheet really
  // changes with the connection. TradeStation's preset allows only csv, while the unknown broker
  // gets the wider set of the fallback preset.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.connection);
    QTest::mouseClick(row(k.connection)->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return importDialog() != nullptr; }, 3000));
    EXPECT_EQ(importDialog()->nameLabel()->text(), k.name);
    picker->setAnswer(csv);
    QTest::mouseClick(importDialog()->chooseButton(), Qt::LeftButton);
    ASSERT_NE(waitFor<ImportPreviewDialog>(20000), nullptr) << errorMessage().toStdString();
    EXPECT_EQ(picker->requests.back().allowedExtensions, k.extensions);
    // The sheet must be both the selected one and the stored default; both sheets were created as
    // non-default.
    EXPECT_EQ(c().read(state::selectedSheetIdProvider), std::optional<std::string>(k.sheet));
    EXPECT_EQ(db->sheetsDao().getDefaultSheet(kUser)->id, k.sheet);
    closeDialogs();
    // The import state lives in the container, and closeDialogs deletes widgets only. Without
    // this, the first file would still be loaded when the second round starts.
    c().notifier(state::importNotifierProvider).clear();
  }
  // Opening the preview writes no trades.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
}

TEST_F(ConnectionsScreenTest, RemoveShowsTheCountsAndKeepsTheSheetAndItsTrades) {
  addConnectionRow("c1", "tradovate", "Tradovate");
  bindSheet("t1", "Futures", "c1", "tradovate");
  // Twelve trades, the first three of them with the source "user_organized"; these are the ones
  // the message counts as merged or split. The extra trade in s1 must not be counted, so the row
  // says 12 and not 13.
  for (int i = 0; i < 12; ++i)
    addTrade("tr" + std::to_string(i), Json::object(), i, "t1", i < 3 ? "user_organized" : "csv_import");
  addTrade("other", Json::object(), 1, "s1");
  show();
  ASSERT_EQ(row("c1")->tradesLabel()->text(), "12");

  // "Cancel" keeps the connection.
  QTest::mouseClick(row("c1")->removeButton(), Qt::LeftButton);
  test::settle();
  auto* message = window->findChild<QLabel*>(QStringLiteral("removeConnectionMessage"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text(), QString::fromUtf8("\u201CTradovate\u201D feeds \u201CFutures\u201D, which holds 12 trades, "
                                               "3 of them merged or split by you. Removing the connection keeps the "
                                               "sheet and all its trades; to delete them too, delete the sheet from "
                                               "the sheet menu."));
  grab("connections_remove");
  // The dialog's cancel button is found as the visible secondary button that does not belong to
  // the screen.
  for (auto* b : window->findChildren<SecondaryButton*>())
    if (b->isVisible() && !screen->isAncestorOf(b)) QTest::mouseClick(b, Qt::LeftButton);
  test::settle();
  EXPECT_EQ(count("SELECT COUNT(*) FROM broker_connections WHERE is_deleted = 0"), 1);

  QTest::mouseClick(row("c1")->removeButton(), Qt::LeftButton);
  test::settle();
  auto* confirm = window->findChild<PrimaryButton*>(QStringLiteral("removeConnectionConfirm"));
  ASSERT_NE(confirm, nullptr);
  QTest::mouseClick(confirm, Qt::LeftButton);
  test::settle();
  // Removal only sets a flag and the row stays in the table. The sheet also keeps its connection
  // id and broker type.
  EXPECT_EQ(count("SELECT is_deleted FROM broker_connections WHERE id = 'c1'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sheets WHERE id = 't1' AND deleted_at IS NULL AND "
                  "broker_connection_id = 'c1' AND broker_type = 'tradovate'"),
            1);
  EXPECT_EQ(tradesIn(std::string("t1")), 12);
  // The twelve trades of the sheet and the one in s1, none of them marked as deleted.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE deleted_at IS NULL"), 13);
  EXPECT_EQ(screen->face(), ConnectionsScreen::Face::empty);
  EXPECT_TRUE(hasText("Connection removed"));

  // The other texts of the dialog.
  const QString name = QStringLiteral("IBKR");
  db::Sheet a, b;
  a.name = "A";
  b.name = "B";
  // The last argument holds the number of trades and, second, how many of them are merged or
  // split. The cases cover no sheet, singular and plural, "no trades" in place of 0, a thousands
  // separator, and the part about merged trades, which is left out when that number is 0.
  EXPECT_EQ(connectionRemovalMessage(name, {}, {}),
            QString::fromUtf8("\u201CIBKR\u201D no longer feeds a sheet. Removing it deletes nothing else."));
  EXPECT_EQ(connectionRemovalMessage(name, {a}, {1, 0}),
            QString::fromUtf8("\u201CIBKR\u201D feeds \u201C" "A\u201D, which holds 1 trade. Removing the connection "
                              "keeps the sheet and all its trades; to delete them too, delete the sheet from the "
                              "sheet menu."));
  EXPECT_EQ(connectionRemovalMessage(name, {a, b}, {0, 0}),
            QString::fromUtf8("\u201CIBKR\u201D feeds 2 sheets, which hold no trades. Removing the connection keeps "
                              "the sheets and all their trades; to delete them too, delete the sheets from the "
                              "sheet menu."));
  EXPECT_EQ(connectionRemovalMessage(name, {a}, {12500, 1}),
            QString::fromUtf8("\u201CIBKR\u201D feeds \u201C" "A\u201D, which holds 12,500 trades, 1 of them merged or "
                              "split by you. Removing the connection keeps the sheet and all its trades; to delete them "
                              "too, delete the sheet from the sheet menu."));
}

TEST_F(ConnectionsScreenTest, ARowWhoseSheetWasDeletedSaysSoAndMakesANewSheet) {
  addConnectionRow("c1", "mt4", "MetaTrader 4");
  bindSheet("m1", "MT4", "c1", "mt4");
  addTrade("x", Json::object(), 1, "m1");
  show();
  // The sheet is deleted while the screen is open, so the row has to pick up the change by itself.
  db->sheetsDao().softDeleteSheet("m1");
  ConnectionRowWidget* r = row("c1");
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(r->sheetMissing());
  EXPECT_EQ(r->sheetLabel()->fullText(), "Its sheet was deleted");
  // A dash and not 0: with the sheet gone there is no count to show, although the trade was never
  // deleted by itself.
  EXPECT_EQ(r->tradesLabel()->text(), QString::fromUtf8("\u2014"));
  grab("connections_sheet_deleted");

  // On a row without a sheet the main button asks for a new sheet first instead of opening the
  // import.
  QTest::mouseClick(r->primaryButton(), Qt::LeftButton);
  createSheetNamed(QStringLiteral("MT4 again"));
  // The new sheet is tied to the existing connection, with the broker type taken over from it.
  // sheetOf skips the deleted sheet, so this can only be the new one.
  const auto sheetId = sheetOf("c1");
  ASSERT_TRUE(sheetId);
  const auto sheet = db->sheetsDao().getSheet(*sheetId);
  EXPECT_EQ(sheet->name, "MT4 again");
  EXPECT_EQ(sheet->brokerType, std::optional<std::string>("mt4"));
  r = row("c1");
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(r->sheetMissing());
  // The trade of the deleted sheet is not carried over.
  EXPECT_EQ(r->tradesLabel()->text(), "0");
  // Unlike adding a connection, making a replacement sheet does not go on to the import dialog.
  EXPECT_EQ(importDialog(), nullptr);
}

}  // namespace
}  // namespace vp::state_tests

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QThreadPool>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "../accessibility_walk.h"
#include "../trades/sheet_dialogs_fixture.h"
#include "data/database/daos/sheets_dao.h"
#include "presentation/screens/import/broker_import_dialogs.h"
#include "presentation/screens/import/broker_import_timezone_row.h"
#include "presentation/screens/import/import_preview_dialog.h"
#include "presentation/screens/import/import_progress_dialog.h"
#include "presentation/screens/import/import_results_dialog.h"
#include "presentation/screens/import/import_target_dialog.h"
#include "presentation/screens/import/import_wizard_flow.h"
#include "presentation/screens/import/mapping_row.h"
#include "presentation/screens/import/order_reconstruction_preview_dialog.h"
#include "domain/utils/timezone_labels.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/platform/open_file_dialog.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/image_service_provider.h"
#include "state/providers/import_provider.h"
#include "state/providers/sheets_provider.h"
#include "services/platform/worker_pool.h"

namespace vp::state_tests {
namespace {

using import_wizard::ParseSettings;

// Answers with a path and notes which sheet was the default when it was asked.
class RecordingFileDialog : public ScriptedOpenFileDialog {
 public:
  std::function<void()> onAsk;
  std::optional<std::string> chooseOpenPath(const OpenFileRequest& request) override {
    if (onAsk) onAsk();
    return ScriptedOpenFileDialog::chooseOpenPath(request);
  }
};

const char* kTradesCsv =
    "Entry Time,Exit Time,Symbol,Side,Qty,Entry Price,Exit Price\n"
    "2024-03-13 14:30:00,2024-03-13 15:10:00,AAPL,Long,10,187.50,189.00\n"
    "2024-03-14 09:45:00,2024-03-14 11:00:00,MSFT,Short,5,410.20,405.10\n"
    "2024-03-15 10:00:00,2024-03-15 10:30:00,NVDA,Long,2,880,884\n";

class ImportWizardTest : public SheetDialogsTest {
 protected:
  void SetUp() override {
    SheetDialogsTest::SetUp();
    extraOverrides.push_back(state::openFileDialogProvider.overrideWithValue(picker));
    addColumn("Entry", "ENTRY_DATETIME", "datetime", 0);
    addColumn("Exit", "EXIT_DATETIME", "datetime", 1);
    addColumn("Symbol", "TICKER", "text", 2);
    addColumn("Side", "DIRECTION", "text", 3);
    addColumn("Qty", "QUANTITY", "number", 4);
    addColumn("Entry Price", "ENTRY_PRICE", "number", 5);
    addColumn("Exit Price", "EXIT_PRICE", "number", 6);
    starter = new QWidget(&window);
    starter->setObjectName(QStringLiteral("starter"));
  }
  void TearDown() override {
    import_wizard::setParseSettingsForTesting(std::nullopt);
    vp::workerPool().waitForDone();
    test::settle();
    SheetDialogsTest::TearDown();
  }

  std::string write(const std::string& name, const std::string& bytes) {
    const auto path = root / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  template <class T>
  T* waitFor(int ms = 20000) {
    for (int waited = 0; waited < ms; waited += 10) {
      if (auto* w = window.findChild<T*>()) return w;
      QTest::qWait(10);
    }
    return nullptr;
  }
  // Waits for the preview or the error dialog; the error's text, empty for a preview.
  QString outcome() {
    for (int waited = 0; waited < 20000; waited += 10) {
      if (window.findChild<ImportPreviewDialog*>()) {
        test::settle();
        return {};
      }
      if (auto* l = window.findChild<QLabel*>(QStringLiteral("vpErrorMessage"))) return l->text();
      QTest::qWait(10);
    }
    return QStringLiteral("<nothing>");
  }
  ImportPreviewDialog* preview() {
    auto* d = window.findChild<ImportPreviewDialog*>();
    test::settle();
    return d;
  }
  // The create-sheet dialog, found by its class name: its header and the import state's
  // header each declare the sheet creation modes.
  QWidget* createSheetDialog(int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 10) {
      for (auto* w : window.findChildren<QWidget*>())
        if (QLatin1String(w->metaObject()->className()) == QLatin1String("vp::CreateSheetDialog")) return w;
      QTest::qWait(10);
    }
    return nullptr;
  }
  bool loadingShown() { return window.findChild<BrokerImportLoadingDialog*>() != nullptr; }
  bool eventually(const std::function<bool()>& done, int ms = 5000) {
    for (int waited = 0; waited < ms && !done(); waited += 10) QTest::qWait(10);
    return done();
  }
  void closeAll() {
    for (auto* child : window.findChildren<QWidget*>(QStringLiteral("vpBlurredDialogLayer"), Qt::FindDirectChildrenOnly))
      delete child;
    c().notifier(state::importNotifierProvider).clear();
    test::settle();
  }
  void runGeneric(const std::string& path) {
    import_wizard::runGenericImportFromPickedFile(starter, path, c());
  }
  void runOrders(const std::string& path) {
    picker->setAnswer(path);
    import_wizard::showManualOrderImportDialog(starter, c());
    auto* target = waitFor<ImportTargetDialog>();
    ASSERT_TRUE(target);
    QTest::mouseClick(target->continueButton(), Qt::LeftButton);
  }
  // Runs the shown preview's import and waits for the results.
  ImportResultsDialog* importShown() {
    auto* d = preview();
    if (!d || !d->isReady()) return nullptr;
    QTest::mouseClick(d->primaryButton(), Qt::LeftButton);
    return waitFor<ImportResultsDialog>(60000);
  }

  std::shared_ptr<RecordingFileDialog> picker = std::make_shared<RecordingFileDialog>();
  QWidget* starter = nullptr;
};

// Destination, file, preview, import, results, as a user goes through them.
TEST_F(ImportWizardTest, TradesWizardEndToEnd) {
  picker->setAnswer(write("trades.csv", kTradesCsv));
  import_wizard::importFromFile(starter, false, c());
  auto* target = waitFor<ImportTargetDialog>();
  ASSERT_TRUE(target);
  EXPECT_FALSE(target->optionBox(ImportTarget::existingSheet));  // one sheet only
  grab("import_wizard_1_destination");
  QTest::mouseClick(target->continueButton(), Qt::LeftButton);
  ASSERT_EQ(outcome(), QString());
  ASSERT_EQ(picker->requests.size(), 1u);
  EXPECT_EQ(picker->requests[0].allowedExtensions, (std::vector<std::string>{"csv", "tsv"}));
  auto* d = preview();
  EXPECT_FALSE(loadingShown());
  EXPECT_EQ(d->titleText(), "Import Trades CSV");
  EXPECT_EQ(d->countsText(), "3 rows • 7 columns");
  EXPECT_EQ(d->primaryLabel(), "Import 3 trades");
  EXPECT_EQ(d->mappingRows().size(), 7u);
  grab("import_wizard_2_preview");
  auto* results = importShown();
  ASSERT_TRUE(results);
  grab("import_wizard_3_results");
  EXPECT_EQ(results->tiles().front(), (QPair<QString, QString>{"Imported", "3"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE sheet_id = 's1'"), 3);
}

TEST_F(ImportWizardTest, PickingAnExistingSheetMakesItDefaultBeforeTheFileDialog) {
  enableSync();
  addSheet("s2", "Swing", "tpl");
  addSheet("s3", "Options", "tpl");
  std::optional<std::string> defaultWhenAsked;
  picker->onAsk = [&] {
    defaultWhenAsked = conn().queryText("SELECT id FROM sheets WHERE is_default = 1");
  };
  picker->setAnswer(std::nullopt);  // the user then closes the file dialog
  import_wizard::importFromFile(starter, false, c());
  auto* target = waitFor<ImportTargetDialog>();
  ASSERT_TRUE(target);
  QTest::mouseClick(target->optionBox(ImportTarget::existingSheet), Qt::LeftButton);
  test::settle();
  EXPECT_FALSE(target->isReady());
  grab("import_wizard_existing_sheet");
  ASSERT_TRUE(target->sheetLine("s3"));
  EXPECT_FALSE(target->sheetLine("s1"));  // the current sheet is not offered
  QTest::mouseClick(target->sheetLine("s3"), Qt::LeftButton);
  test::settle();
  ASSERT_TRUE(target->isReady());
  QTest::mouseClick(target->continueButton(), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(defaultWhenAsked, std::optional<std::string>("s3"));
  EXPECT_EQ(c().read(state::selectedSheetIdProvider), std::optional<std::string>("s3"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'sheets' AND record_id = 's1'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'sheets' AND record_id = 's3'"), 1);
  EXPECT_FALSE(window.findChild<ImportPreviewDialog*>());
}

TEST_F(ImportWizardTest, ChoosingAndThenLeavingExistingSheetWritesNothing) {
  addSheet("s2", "Swing", "tpl");
  picker->setAnswer(std::nullopt);
  import_wizard::importFromFile(starter, false, c());
  auto* target = waitFor<ImportTargetDialog>();
  ASSERT_TRUE(target);
  target->select(ImportTarget::existingSheet);
  target->pickSheet("s2");
  target->select(ImportTarget::currentSheet);
  QTest::mouseClick(target->continueButton(), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(count("SELECT COUNT(*) FROM sheets WHERE id = 's1' AND is_default = 1"), 1);
  EXPECT_EQ(picker->requests.size(), 1u);
}

TEST_F(ImportWizardTest, CancellingAnyStepStopsWithNothingWritten) {
  picker->setAnswer(write("t.csv", kTradesCsv));
  // The destination dialog's "Cancel".
  import_wizard::importFromFile(starter, false, c());
  auto* target = waitFor<ImportTargetDialog>();
  ASSERT_TRUE(target);
  QTest::mouseClick(target->cancelButton(), Qt::LeftButton);
  test::settle();
  EXPECT_TRUE(picker->requests.empty());

  // The empty-state flag goes straight to the create-sheet dialog; cancelling it stops.
  import_wizard::importFromFile(starter, true, c());
  auto* create = createSheetDialog();
  ASSERT_TRUE(create);
  EXPECT_FALSE(window.findChild<ImportTargetDialog*>());
  grab("import_wizard_create_sheet");
  closeAll();
  EXPECT_TRUE(picker->requests.empty());

  // "Create new sheet" on the orders road, then cancel.
  import_wizard::showManualOrderImportDialog(starter, c());
  target = waitFor<ImportTargetDialog>();
  ASSERT_TRUE(target);
  target->select(ImportTarget::newSheet);
  QTest::mouseClick(target->continueButton(), Qt::LeftButton);
  ASSERT_TRUE(createSheetDialog());
  closeAll();
  EXPECT_TRUE(picker->requests.empty());

  // The file dialog closed without a file, then the preview's "Cancel".
  picker->setAnswer(std::nullopt);
  import_wizard::importFromFile(starter, false, c());
  QTest::mouseClick(waitFor<ImportTargetDialog>()->continueButton(), Qt::LeftButton);
  test::settle();
  EXPECT_FALSE(loadingShown());
  EXPECT_FALSE(window.findChild<ImportPreviewDialog*>());
  runGeneric(write("t2.csv", kTradesCsv));
  ASSERT_EQ(outcome(), QString());
  QTest::mouseClick(preview()->cancelButton(), Qt::LeftButton);
  test::settle();
  EXPECT_FALSE(c().read(state::importPreviewProvider));
  EXPECT_EQ(count("SELECT COUNT(*) FROM sheets"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
}

// The mapping step holds the keyboard from the start, and Escape leaves it as its "Cancel".
TEST_F(ImportWizardTest, EscapeLeavesTheMappingStepAsCancelDoes) {
  runGeneric(write("t.csv", kTradesCsv));
  ASSERT_EQ(outcome(), QString());
  ImportPreviewDialog* shown = preview();
  ASSERT_TRUE(shown->isAncestorOf(QApplication::focusWidget())) << "the mapping step holds the keyboard";
  EXPECT_TRUE(test::namelessControls(shown).isEmpty()) << test::namelessControls(shown).join("\n").toStdString();
  test::press(Qt::Key_Escape);
  test::settle();
  EXPECT_FALSE(window.findChild<ImportPreviewDialog*>());
  EXPECT_FALSE(c().read(state::importPreviewProvider));
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
}

// What each road shows for a file's bytes: the first header and first cell, or the error.
TEST_F(ImportWizardTest, ReadingAndDecodingOnBothRoads) {
  auto utf16 = [](const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (char ch : ascii) out += std::string{ch, '\0'};
    return out;
  };
  static const std::string kHead = "Symbol,Side\n";
  std::string wide = "Symbol";  // 150 columns
  for (int i = 1; i < 150; ++i) wide += ",c" + std::to_string(i);
  wide += "\n";
  for (int i = 0; i < 150; ++i) wide += (i ? ",c" : "c") + std::to_string(i) + "v";
  wide += "\n";
  const struct {
    const char* name;
    std::string bytes;
    const char* generic;  // first cell of the first row, or the error
    const char* orders;
  } cases[] = {
      {"latin1", kHead + "Caf\xE9,Long\n", "Café", "Café"},
      {"cp1252", kHead + "\x80 Fund,Long\n", "€ Fund", "€ Fund"},
      {"utf16", utf16(kHead + "AAPL,Long\n"), "AAPL", "AAPL"},
      {"utf8_bom", "\xEF\xBB\xBF" + kHead + "AAPL,Long\n", "AAPL", "AAPL"},
      {"empty", "", "Could not read file", "Could not read file"},
      {"bom_only", "\xEF\xBB\xBF", "Could not read file", "File appears to be empty"},
      {"utf16_bom_only", "\xFF\xFE", "Could not read file", "File appears to be empty"},
      {"blank_rows", ",,\n,,\n", "No valid columns found in file", "No valid columns found in file"},
      {"short_and_long_rows", kHead + "AAPL\nMSFT,Short,extra\n", "AAPL", "AAPL"},
      {"cut_mid_quote", kHead + "\"AAPL,Long\n", "\"AAPL", "\"AAPL"},
      {"odd_utf16", utf16(kHead + "AAPL,Long\n") + "\x41", "AAPL", "AAPL"},
      {"binary", std::string("\x00\x01\x02\xFF\x00\x10", 6), "No valid columns found in file",
       "No valid columns found in file"},
      {"header_only", kHead, "", ""},
      {"wide", wide, "c0v", "c0v"},
  };
  for (const auto& k : cases) {
    for (bool orders : {false, true}) {
      SCOPED_TRACE(std::string(k.name) + (orders ? " orders" : " trades"));
      const auto path = write(std::string(k.name) + ".csv", k.bytes);
      if (orders) {
        runOrders(path);
      } else {
        runGeneric(path);
      }
      const QString error = outcome();
      const std::string expected = orders ? k.orders : k.generic;
      if (error.isEmpty()) {
        auto p = c().read(state::importPreviewProvider);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->headers.front(), "Symbol");
        if (expected.empty()) {
          EXPECT_TRUE(p->rows.empty());
        } else {
          ASSERT_FALSE(p->rows.empty());
          EXPECT_EQ(p->rows.front().front(), expected);
        }
        if (std::string(k.name) == "wide" && !orders) {
          EXPECT_EQ(preview()->mappingRows().size(), 150u);
          grab("import_preview_150_columns");
        }
      } else {
        EXPECT_EQ(error.toStdString(), expected);
      }
      EXPECT_FALSE(loadingShown());
      closeAll();
    }
  }
  // A file gone between pick and read; a file dialog that throws.
  runGeneric((root / "gone.csv").string());
  EXPECT_EQ(outcome(), "Could not read file");
  closeAll();
  picker->failWith("no display");
  import_wizard::showManualOrderImportDialog(starter, c());
  QTest::mouseClick(waitFor<ImportTargetDialog>()->continueButton(), Qt::LeftButton);
  EXPECT_EQ(outcome(), "File picker error: no display");
  grab("import_wizard_error");
}

TEST_F(ImportWizardTest, ASlowParseTimesOutAndItsLatePreviewIsDropped) {
  import_wizard::setParseSettingsForTesting(ParseSettings{
      [](std::string_view text) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return parseContent(text);
      },
      50});
  runGeneric(write("slow.csv", kTradesCsv));
  const QString error = outcome();
  EXPECT_TRUE(error.startsWith("Import failed: ")) << error.toStdString();
  EXPECT_TRUE(error.contains("did not finish")) << error.toStdString();
  EXPECT_FALSE(loadingShown());
  vp::workerPool().waitForDone();
  test::settle();
  EXPECT_FALSE(c().read(state::importPreviewProvider));
  EXPECT_FALSE(window.findChild<ImportPreviewDialog*>());
}

TEST_F(ImportWizardTest, TheStartingElementClosingMidFlowClosesTheLoadingDialog) {
  import_wizard::setParseSettingsForTesting(ParseSettings{
      [](std::string_view text) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return parseContent(text);
      },
      10000});
  runGeneric(write("t.csv", kTradesCsv));
  test::settle();
  EXPECT_TRUE(loadingShown());
  delete starter;
  vp::workerPool().waitForDone();
  QTest::qWait(300);
  EXPECT_FALSE(loadingShown());
  EXPECT_FALSE(window.findChild<ImportPreviewDialog*>());
  EXPECT_FALSE(window.findChild<QLabel*>(QStringLiteral("vpErrorMessage")));

  // Gone while the destination dialog was open: the dialog still closes, nothing follows.
  starter = new QWidget(&window);
  picker->setAnswer(write("t2.csv", kTradesCsv));
  import_wizard::importFromFile(starter, false, c());
  auto* target = waitFor<ImportTargetDialog>();
  ASSERT_TRUE(target);
  delete starter;
  QTest::mouseClick(target->continueButton(), Qt::LeftButton);
  test::settle();
  EXPECT_TRUE(picker->requests.empty());
  EXPECT_FALSE(window.findChild<ImportTargetDialog*>());
}

// Third-party CSV writers' dialects reach the same trades.
TEST_F(ImportWizardTest, CsvModuleFixturesImportToTheSameTotals) {
  const char* files[] = {"excel.csv", "excel_tab.csv", "quote_all.csv", "semicolon_european.csv",
                         "spreadsheet_bom.csv", "spreadsheet_utf16.csv", "unix_lf.csv"};
  std::optional<std::string> first;
  int n = 0;
  for (const char* f : files) {
    SCOPED_TRACE(f);
    // Each file into a sheet of its own, so that none is held back as a duplicate.
    const std::string sheet = "f" + std::to_string(++n);
    addSheet(sheet, sheet, "tpl");
    c().notifier(state::selectedSheetIdProvider).set(sheet);
    c().invalidate(state::currentSheetProvider);
    runGeneric(std::string(VP_TEST_FIXTURES) + "/import/mapped/" + f);
    ASSERT_EQ(outcome(), QString());
    if (std::string(f) == "spreadsheet_utf16.csv") grab("import_wizard_utf16_preview");
    ASSERT_TRUE(importShown());
    const std::string totals =
        std::to_string(count("SELECT COUNT(*) FROM trades WHERE sheet_id = '" + sheet + "'")) + " " +
        conn().queryText("SELECT group_concat(ticker, ',') FROM (SELECT json_extract(data, '$.Symbol') || ' ' || "
                         "json_extract(data, '$.\"Exit Price\"') AS ticker FROM trades WHERE sheet_id = ? ORDER BY ticker)",
                         sheet)
            .value_or("");
    if (!first) first = totals;
    EXPECT_EQ(totals, *first);
    closeAll();
  }
  EXPECT_EQ(first->substr(0, 2), "5 ");
}

TEST_F(ImportWizardTest, RequiredChipsAndTheEmptyExitColumn) {
  runGeneric(write("noexit.csv",
                   "Entry Time,Symbol,Side,Qty\n2024-03-13 14:30:00,AAPL,Long,10\n2024-03-14 09:45:00,MSFT,Short,5\n"));
  ASSERT_EQ(outcome(), QString());
  auto* d = preview();
  EXPECT_FALSE(d->isReady());
  EXPECT_EQ(d->primaryLabel(), "Map required fields");
  EXPECT_EQ(d->primaryTooltip(), "Map all required fields to import");
  ASSERT_TRUE(d->chipAddButton("EXIT_DATETIME"));
  EXPECT_FALSE(d->chipAddButton("TICKER"));
  grab("import_preview_missing_exit");
  // The chip's add button opens the field's mapping; this file has no exit column.
  QTest::mouseClick(d->chipAddButton("EXIT_DATETIME"), Qt::LeftButton);
  test::settle();
  ASSERT_TRUE(d->fieldMappingPanel());
  EXPECT_TRUE(d->fieldMappingPanel()->findChild<QWidget*>(QStringLiteral("vpFieldSource_3")));
  EXPECT_EQ(c().read(state::importMappingsProvider).size(), 4u);  // nothing made by opening it
  QTest::mouseClick(d->fieldMappingPanel()->findChild<QWidget*>(QStringLiteral("vpFieldEmpty")), Qt::LeftButton);
  d = preview();
  EXPECT_TRUE(d->isReady());
  EXPECT_EQ(d->primaryLabel(), "Import 2 trades");
  EXPECT_FALSE(d->chipAddButton("EXIT_DATETIME"));
  ASSERT_TRUE(d->chipRemoveButton("EXIT_DATETIME"));
  EXPECT_EQ(d->mappingRows().size(), 4u);  // no row for the empty column
  QTest::mouseClick(d->chipRemoveButton("EXIT_DATETIME"), Qt::LeftButton);
  d = preview();
  EXPECT_FALSE(d->isReady());
  EXPECT_TRUE(d->chipAddButton("EXIT_DATETIME"));
}

TEST_F(ImportWizardTest, PreviewSettingsWarningAndRawTable) {
  const std::string longHeader = "A very long header name indeed";
  runGeneric(write("long.csv", kTradesCsv + std::string()));
  ASSERT_EQ(outcome(), QString());
  closeAll();
  runGeneric(write("long2.csv", "Entry Time,Exit Time,Symbol,Side," + longHeader +
                                    "\n2024-03-13 14:30:00,2024-03-13 15:10:00,AAPL,Long,"
                                    "abcdefghijklmnopqrstuvwxyz\n2024-03-14 09:45:00\n"));
  ASSERT_EQ(outcome(), QString());
  auto* d = preview();
  EXPECT_EQ(d->previewHeaders().last().toStdString(), longHeader);
  EXPECT_EQ(d->previewRow(0).last(), "abcdefghijklmnopqrst...");
  EXPECT_EQ(d->previewRow(1).size(), 5);  // a short row padded to the headers
  // The hint follows the file's ISO dates; the engine still detects them by itself.
  EXPECT_EQ(d->dateFormatShown(), "YYYY-MM-DD");
  EXPECT_FALSE(c().read(state::importDateFormatProvider));
  EXPECT_EQ(d->zoneRowText().toStdString(), formatTimezoneLabel("UTC"));
  EXPECT_FALSE(d->mixedWarningShown());
  d->setAssetClass(OrderAssetClass::mixed);
  d = preview();
  EXPECT_TRUE(d->mixedWarningShown());
  grab("import_preview_mixed");
  c().notifier(state::importNotifierProvider).updateMapping(4, std::nullopt, std::string("MULTIPLIER"), true);
  d = preview();
  EXPECT_FALSE(d->mixedWarningShown());

  // Cancel forgets the currency picked in this run; Close keeps it.
  EXPECT_EQ(c().read(state::importFallbackCurrencyProvider), std::optional<std::string>("USD"));
  d->setCurrency(std::string("EUR"));
  QTest::mouseClick(preview()->closeButton(), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(c().read(state::importFallbackCurrencyProvider), std::optional<std::string>("EUR"));
  runGeneric(write("again.csv", kTradesCsv));
  ASSERT_EQ(outcome(), QString());
  EXPECT_EQ(preview()->currencyShown(), "EUR");
  QTest::mouseClick(preview()->cancelButton(), Qt::LeftButton);
  test::settle();
  EXPECT_FALSE(c().read(state::importFallbackCurrencyProvider));
}

std::string ordersCsv(int n) {
  std::ostringstream out;
  out << "Order ID,Symbol,Side,Qty,Price,Fill Time,Strike\n";
  for (int i = 0; i < n; ++i)
    out << "o" << i << ",ES," << (i % 2 ? "Sell" : "Buy") << ",1," << (5000 + i % 7) << ",2024-03-0" << (1 + i % 8)
        << " 10:" << (10 + i % 40) << ":00,\n";
  return out.str();
}

TEST_F(ImportWizardTest, OrdersPreviewSuggestsMapsAndHandsOverEveryRow) {
  runOrders(write("orders.csv", ordersCsv(500)));
  ASSERT_EQ(outcome(), QString());
  auto* d = preview();
  ASSERT_EQ(d->mode(), ImportMode::orders);
  EXPECT_EQ(d->titleText(), "Import Orders CSV");
  const auto& mappings = c().read(state::importMappingsProvider);
  const std::pair<int, const char*> suggested[] = {{1, "TICKER"}, {2, "ORDER_SIDE"}, {3, "QUANTITY"}, {5, "FILL_TIME"}};
  for (const auto& [index, type] : suggested) {
    EXPECT_EQ(mappings[static_cast<size_t>(index)].targetSemanticType, std::optional<std::string>(type)) << type;
    EXPECT_TRUE(mappings[static_cast<size_t>(index)].isAutoSuggested) << type;
  }
  EXPECT_FALSE(d->chipAddButton("EXTERNAL_ID"));  // orders mode has no empty columns
  EXPECT_EQ(d->zoneRowText().toStdString(),
            formatTimezoneLabel(c().read(state::userTimezoneNameProvider)));
  grab("import_preview_orders");

  d->setAssetClass(OrderAssetClass::futures);
  d = preview();
  for (const auto& spec : d->offeredSpecs()) EXPECT_NE(spec.field, OrderField::strikePrice);
  d->setAssetClass(OrderAssetClass::mixed);
  d = preview();
  EXPECT_EQ(d->offeredSpecs().size(), 17u);
  EXPECT_TRUE(d->mixedWarningShown());  // no order field can silence it

  auto& importer = c().notifier(state::importNotifierProvider);
  importer.updateMapping(0, std::nullopt, std::string("EXTERNAL_ID"));
  importer.updateMapping(4, std::nullopt, std::string("AVG_PRICE"));  // the average counts as the price
  d = preview();
  ASSERT_TRUE(d->isReady()) << d->missingRequired().size();
  EXPECT_EQ(d->primaryLabel(), "Reconstruct 500 orders");
  QTest::mouseClick(d->primaryButton(), Qt::LeftButton);
  auto* rebuild = waitFor<OrderReconstructionPreviewDialog>();
  ASSERT_TRUE(rebuild);
  for (int i = 0; i < 500 && rebuild->rerunPending(); ++i) QTest::qWait(10);
  test::settle();
  const auto& r = rebuild->result();
  EXPECT_EQ(r.totalRows, 500);
  EXPECT_EQ(r.skippedInvalid, 0);  // zone-less fill times read in the display zone
  grab("import_orders_reconstruction");
}

TEST_F(ImportWizardTest, TheOrdersPreviewOpensForTheChosenSheet) {
  addSheet("s2", "Futures", "tpl");
  picker->setAnswer(write("o.csv", ordersCsv(4)));
  import_wizard::showManualOrderImportDialog(starter, c());
  auto* target = waitFor<ImportTargetDialog>();
  ASSERT_TRUE(target);
  target->select(ImportTarget::existingSheet);
  target->pickSheet("s2");
  QTest::mouseClick(target->continueButton(), Qt::LeftButton);
  ASSERT_EQ(outcome(), QString());
  EXPECT_EQ(preview()->mode(), ImportMode::orders);
  EXPECT_EQ(preview()->sheetId(), std::optional<std::string>("s2"));

  // The trades road never carries a sheet.
  closeAll();
  runGeneric(write("t.csv", kTradesCsv));
  ASSERT_EQ(outcome(), QString());
  EXPECT_FALSE(preview()->sheetId());
}

TEST_F(ImportWizardTest, ZonelessFillTimesAreReadInTheDisplayZone) {
  extraOverrides.push_back(state::userTimezoneNameProvider.overrideWithValue(std::string("America/New_York")));
  runOrders(write("ny.csv", "Order ID,Symbol,Side,Qty,Price,Fill Time\n"
                            "a1,AAPL,Buy,10,100,2024-03-01 10:00:00\n"
                            "a2,AAPL,Sell,10,101,2024-03-01 11:00:00\n"));
  ASSERT_EQ(outcome(), QString());
  auto* d = preview();
  EXPECT_EQ(d->zoneRowText().toStdString(), formatTimezoneLabel("America/New_York"));
  ASSERT_TRUE(d->isReady());
  QTest::mouseClick(d->primaryButton(), Qt::LeftButton);
  auto* rebuild = waitFor<OrderReconstructionPreviewDialog>();
  ASSERT_TRUE(rebuild);
  for (int i = 0; i < 500 && rebuild->rerunPending(); ++i) QTest::qWait(10);
  ASSERT_EQ(rebuild->result().trades.size(), 1u);
  EXPECT_EQ(rebuild->result().trades.front().trade.entryTime, 1709305200000);  // 15:00 UTC
}

TEST(ImportPreviewRulesTest, OrderColumnsZonesAndCells) {
  std::vector<ColumnMapping> mappings(3);
  mappings[0].sourceIndex = 0;
  mappings[0].targetSemanticType = "TICKER";
  mappings[1].sourceIndex = 4;
  mappings[1].targetSemanticType = "TICKER";  // the later column wins
  mappings[2].sourceIndex = -1;
  mappings[2].targetSemanticType = "QUANTITY";  // empty columns are left out
  EXPECT_EQ(orderFieldColumns(mappings), (std::map<OrderField, int>{{OrderField::ticker, 4}}));

  const struct {
    ImportMode mode;
    std::optional<std::string> picked;
    const char* zone;
  } zones[] = {{ImportMode::trades, std::nullopt, "UTC"},
               {ImportMode::orders, std::nullopt, "Europe/Berlin"},
               {ImportMode::trades, std::string("auto"), "UTC"},
               {ImportMode::trades, std::string("Asia/Tokyo"), "Asia/Tokyo"},
               {ImportMode::orders, std::string("Asia/Tokyo"), "Asia/Tokyo"}};
  for (const auto& z : zones) EXPECT_EQ(effectiveImportZone(z.mode, z.picked, "Europe/Berlin"), z.zone);

  EXPECT_EQ(previewCellText("12345678901234567890"), "12345678901234567890");
  EXPECT_EQ(previewCellText("ééééééééééééééééééééé"), "éééééééééééééééééééé...");
  EXPECT_EQ(fitPreviewRow({"a"}, 3), (std::vector<std::string>{"a", "", ""}));
  EXPECT_EQ(fitPreviewRow({"a", "b", "c"}, 2), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(offeredOrderFieldSpecs(OrderAssetClass::mixed).size(), 17u);
}

// Only choices that exist: no "Current sheet" without a live sheet, and a sheet deleted
// while the dialog is open goes from it (the journal's only one, or the picked one).
TEST_F(ImportWizardTest, TheDestinationOffersOnlySheetsThatExist) {
  picker->setAnswer(std::nullopt);
  addSheet("s2", "Swing", "tpl");
  import_wizard::importFromFile(starter, false, c());
  auto* target = waitFor<ImportTargetDialog>();
  ASSERT_TRUE(target);
  EXPECT_EQ(target->selectedTarget(), ImportTarget::currentSheet);
  target->select(ImportTarget::existingSheet);
  target->pickSheet("s2");
  db->sheetsDao().softDeleteSheet("s2");
  ASSERT_TRUE(eventually([&] { return !target->optionBox(ImportTarget::existingSheet); }));
  EXPECT_EQ(target->selectedTarget(), ImportTarget::newSheet);
  EXPECT_FALSE(target->pickedSheetId());
  EXPECT_TRUE(target->optionBox(ImportTarget::currentSheet));

  target->select(ImportTarget::currentSheet);
  db->sheetsDao().softDeleteSheet("s1");
  ASSERT_TRUE(eventually([&] { return !target->optionBox(ImportTarget::currentSheet); }));
  EXPECT_EQ(target->selectedTarget(), ImportTarget::newSheet);
  ASSERT_TRUE(target->optionBox(ImportTarget::newSheet));
  grab("import_destination_no_sheet");
  QTest::mouseClick(target->continueButton(), Qt::LeftButton);
  ASSERT_TRUE(createSheetDialog());  // the only way on is a new sheet
  EXPECT_TRUE(picker->requests.empty());
  closeAll();

  // Opened on a journal without a sheet: "Create new sheet" alone, chosen.
  import_wizard::importFromFile(starter, false, c());
  target = waitFor<ImportTargetDialog>();
  ASSERT_TRUE(target);
  EXPECT_FALSE(target->optionBox(ImportTarget::currentSheet));
  EXPECT_FALSE(target->optionBox(ImportTarget::existingSheet));
  EXPECT_EQ(target->selectedTarget(), ImportTarget::newSheet);
  closeAll();
}

// The sheet deleted while the preview is open: the import says why and stores nothing.
TEST_F(ImportWizardTest, ASheetDeletedWhileThePreviewIsOpenTakesNoTrades) {
  runGeneric(write("t.csv", kTradesCsv));
  ASSERT_EQ(outcome(), QString());
  db->sheetsDao().softDeleteSheet("s1");
  auto* results = importShown();
  ASSERT_TRUE(results);
  EXPECT_EQ(results->errorLines(), QStringList{QStringLiteral("Row 0: ") + QString::fromUtf8(kNoImportSheetMessage)});
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns WHERE template_id = 'tpl'"), 7);
}

// A red chip's add button opens the field's mapping: a file column picked there feeds it.
TEST_F(ImportWizardTest, TheChipMapsAFileColumnOntoItsField) {
  runGeneric(write("odd.csv", "Opened,Shut,Symbol,Side\n2024-03-13 14:30:00,2024-03-13 15:10:00,AAPL,Long\n"));
  ASSERT_EQ(outcome(), QString());
  auto* d = preview();
  ASSERT_FALSE(d->chipSatisfied("ENTRY_DATETIME"));
  QTest::mouseClick(d->chipAddButton("ENTRY_DATETIME"), Qt::LeftButton);
  test::settle();
  ASSERT_TRUE(d->fieldMappingPanel());
  grab("import_preview_field_mapping");
  QTest::mouseClick(d->fieldMappingPanel()->findChild<QWidget*>(QStringLiteral("vpFieldSource_0")), Qt::LeftButton);
  d = preview();
  EXPECT_FALSE(d->fieldMappingPanel());
  EXPECT_TRUE(d->chipSatisfied("ENTRY_DATETIME"));
  EXPECT_EQ(c().read(state::importMappingsProvider)[0].targetColumnId, std::optional<std::string>("Entry"));
  EXPECT_EQ(c().read(state::importMappingsProvider).size(), 4u);  // no empty column made
}

TEST_F(ImportWizardTest, TheDateHintFollowsTheFilesDates) {
  const std::pair<const char*, const char*> files[] = {
      {"2024-03-13 14:30:00", "YYYY-MM-DD"}, {"03/13/2024 14:30", "MM/DD/YYYY"}, {"13/03/2024 14:30", "DD/MM/YYYY"}};
  for (const auto& [date, shown] : files) {
    SCOPED_TRACE(date);
    runGeneric(write("d.csv", std::string("Entry,Symbol,Side\n") + date + ",AAPL,Long\n"));
    ASSERT_EQ(outcome(), QString());
    EXPECT_EQ(preview()->dateFormatShown(), shown);
    EXPECT_FALSE(c().read(state::importDateFormatProvider));
    closeAll();
  }
  // A picked format stays, whatever the next file holds.
  runGeneric(write("d.csv", "Entry,Symbol,Side\n2024-03-13 14:30:00,AAPL,Long\n"));
  ASSERT_EQ(outcome(), QString());
  preview()->setDateFormat("day-first");
  EXPECT_EQ(preview()->dateFormatShown(), "DD/MM/YYYY");
  closeAll();
}

}  // namespace
}  // namespace vp::state_tests

/*
 * Drives the broker file import dialog from its entry functions to a closed dialog or to rows in
 * the database. A scripted picker takes the place of the platform file dialog, so a test sets the
 * answer or failure of the next pick and later reads which requests were made. The first group of
 * tests uses fake importers or a callback of its own and looks at labels, pick outcomes and the
 * ways to close. The end-to-end fixture derives from the same class, turns the fakes off and
 * counts rows after an import. Dialogs are looked up among the window's children, so the event
 * loop has to settle before a lookup.
 */
#include "presentation/screens/connections/widgets/broker_file_import_dialog.h"

#include <QScrollArea>

#include "../pickers/screens_dir.h"
#include "broker_import_test_support.h"
#include "presentation/screens/trades/widgets/current_sheet_broker_import.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/platform/open_file_dialog.h"
#include "state/providers/image_service_provider.h"
#include "support/test_paths.h"

namespace vp::state_tests {
namespace {

using K = BrokerImporterKind;

TEST(CurrentSheetBrokerImportTest, ShortcutAndLabelTables) {
  const struct {
    std::optional<std::string> type;
    bool shortcut;
    std::optional<std::string> label;
  } cases[] = {
      {std::nullopt, false, std::nullopt},
      {"", false, std::nullopt},
      {"mt4", false, std::nullopt},
      {"nobroker", false, std::nullopt},
      {"ibkr_flex", false, std::nullopt},  // the preset key is not a broker key
      {"ib_flex", true, "IBKR"},
      {"tradovate", true, "Tradovate"},
      {"etrade_power", true, "E*TRADE"},
      {"thinkorswim", true, "thinkorswim"},
      {"ctrader", true, "cTrader"},
  };
  for (const auto& c : cases) {
    // Names the failing row. A missing type is traced as "none" and the empty string as a blank,
    // so those two rows stay distinguishable.
    SCOPED_TRACE(c.type.value_or("none"));
    EXPECT_EQ(brokerHasFileImportShortcut(c.type), c.shortcut);
    EXPECT_EQ(brokerImportShortcutLabel(c.type), c.label);
  }
}

class BrokerFileImportDialogTest : public BrokerImportFixture {
 protected:
  // The override goes into the list before the base set-up runs, so a container built there or
  // later already hands out the scripted picker.
  void SetUp() override {
    picker = std::make_shared<ScriptedOpenFileDialog>();
    // The cast passes the picker on as the interface type, while the fixture keeps a pointer to
    // the scripted class for setting answers and reading requests. Both share one object.
    extraOverrides.push_back(state::openFileDialogProvider.overrideWithValue(std::shared_ptr<OpenFileDialog>(picker)));
    BrokerImportFixture::SetUp();
  }
  // Searches afresh on each call, so null means that the window holds no such dialog now. A
  // pointer kept from an earlier call is no proof that the dialog still exists.
  BrokerFileImportDialog* dialog() { return window->findChild<BrokerFileImportDialog*>(); }
  // Resets the flag first, so a true value afterwards stems from this call. The target is sheet
  // s1. The wait after settling keeps the event loop running, so timers due within 250 ms have
  // fired before the caller clicks or grabs the window.
  void open(const std::string& label, const std::string& type) {
    closed = false;
    importBrokerFileToCurrentSheet(label, type, window.get(), "s1", c(), [this] { closed = true; });
    test::settle();
    QTest::qWait(250);
  }
  std::shared_ptr<ScriptedOpenFileDialog> picker;
  // Set by the callback handed to the import entry. The lambdas capture the fixture itself, so it
  // has to outlive the dialog they are given to.
  bool closed = false;
};

// Follows one file through the whole chain: the key "ib_flex" selects the preset, the pick
// supplies the path, and the importer run must receive the sheet id and the file's text unchanged.
TEST_F(BrokerFileImportDialogTest, ToolbarEntryOpensThePresetAndRunsTheHandlerIntoTheSheet) {
  fake->valid = {K::ibkrFlex};
  // Adds a sheet other than the s1 used elsewhere, so "s2" in the recorded run proves that the
  // caller's argument was passed through and no default took its place.
  conn().run("INSERT INTO sheets (id, user_id, template_id, name, is_default, created_at, updated_at) "
             "VALUES ('s2', ?, 'tpl', 'Flex', 0, 0, 0)",
             std::string(kUser));
  closed = false;
  importBrokerFileToCurrentSheet("IBKR", "ib_flex", window.get(), "s2", c(), [this] { closed = true; });
  test::settle();
  BrokerFileImportDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->titleLabel()->text(), "Import File");
  EXPECT_EQ(d->headerChip(), nullptr);  // no logo from the toolbar: the label alone
  EXPECT_EQ(d->nameLabel()->text(), "IBKR");
  EXPECT_EQ(d->closeButton()->toolTip(), "Close");
  EXPECT_EQ(d->extrasPanel(), nullptr);
  EXPECT_EQ(d->rithmicStrip(), nullptr);
  EXPECT_FALSE(d->errorBanner()->isVisible());

  picker->setAnswer(file("flex.xml", "<FlexQueryResponse/>"));
  QTest::mouseClick(d->chooseButton(), Qt::LeftButton);
  // The close callback and the importer run are separate events and get separate waits. Reading
  // the first run right after the close could meet an empty list.
  EXPECT_TRUE(QTest::qWaitFor([this] { return closed; }, 5000));
  ASSERT_EQ(picker->requests.size(), 1u);
  EXPECT_EQ(picker->requests[0].allowedExtensions, std::vector<std::string>{"xml"});
  ASSERT_TRUE(QTest::qWaitFor([this] { return !fake->runs().empty(); }, 10000));
  EXPECT_EQ(fake->runs()[0].sheetId, "s2");
  EXPECT_EQ(fake->runs()[0].content, "<FlexQueryResponse/>");
}

// The close callback runs even though no dialog appears, so a caller that waits for it is not left
// hanging. The layer is checked as well, because one left behind would still cover the window.
TEST_F(BrokerFileImportDialogTest, KeysWithoutHandlerOrPresetShowNothing) {
  for (const char* type : {"mt4", "nobroker", "", "ibkr_flex"}) {
    open("X", type);
    EXPECT_TRUE(closed) << type;
    EXPECT_EQ(dialog(), nullptr) << type;
    EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("vpBlurredDialogLayer")), nullptr) << type;
  }
}

// This overload takes no container. Without a binding it runs the end callback and shows nothing.
// Once a container is bound to the window, a child widget is enough to find it.
TEST_F(BrokerFileImportDialogTest, WidgetOnlyEntryFindsTheContainerBoundToTheWindow) {
  bool ended = false;
  importBrokerFileToCurrentSheet("Tradovate", "tradovate", window.get(), "s1", [&ended] { ended = true; });
  test::settle();
  EXPECT_TRUE(ended);
  EXPECT_EQ(dialog(), nullptr);

  bindBrokerImportContainer(window.get(), c());
  // The window owns this child through Qt parenting and deletes it, so the test does not.
  auto* child = new QWidget(window.get());
  importBrokerFileToCurrentSheet("Tradovate", "tradovate", child, "s1");
  test::settle();
  ASSERT_NE(dialog(), nullptr);
  EXPECT_NE(dialog()->extrasPanel(), nullptr);
}

TEST_F(BrokerFileImportDialogTest, FallbackTextWithoutInstructionsOrName) {
  // The preset is copied, so the edits below do not reach what getImportPreset returns to other
  // tests.
  ImportPresetInfo preset = getImportPreset("tradovate");
  // Instructions made of blanks and line breaks count as missing and give way to the italic
  // fallback text.
  preset.instructions = "  \n ";
  preset.extras.reset();
  showBrokerFileImportDialog(std::nullopt, std::nullopt, window.get(), {}, preset, c());
  test::settle();
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(dialog()->instructionsLabel()->text().toStdString(), brokerFileImportFallbackText(std::nullopt));
  EXPECT_TRUE(dialog()->instructionsLabel()->font().italic());
  EXPECT_EQ(dialog()->nameLabel()->text(), "Tradovate CSV");  // the preset's label
  QTest::qWait(250);
  EXPECT_TRUE(window->grab().save(test::screensDir() + "/broker_file_import_fallback.png"));
  // The first dialog has to go before the second opens, since dialog() returns whichever match it
  // finds first.
  clearDialogs();

  // Trimming applies to the two ends of the text only: the line break between the steps must
  // survive.
  preset.instructions = "\n  1. Open it.\n2. Export.  \n";
  showBrokerFileImportDialog(std::nullopt, QStringLiteral("Acme"), window.get(), {}, preset, c());
  test::settle();
  EXPECT_EQ(dialog()->instructionsLabel()->text(), "1. Open it.\n2. Export.");
  EXPECT_FALSE(dialog()->instructionsLabel()->font().italic());
}

// Tries three picks without a usable path on one dialog: no answer, an empty path and a failure.
// The same dialog object must stay open throughout and the callback must not run once.
TEST_F(BrokerFileImportDialogTest, CancelledPickAndPickerErrorKeepTheDialogOpen) {
  int calls = 0;
  showBrokerFileImportDialog(std::nullopt, QStringLiteral("Match-Trader"), window.get(),
                             [&calls](QWidget*, state::ProviderContainer&, const std::string&) { ++calls; },
                             getImportPreset("match_trader"), c());
  test::settle();
  BrokerFileImportDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  const QString idle = QString::fromStdString(importPresetPickerButtonText(getImportPreset("match_trader")));
  EXPECT_EQ(idle, "Choose File (.HTML / .HTM)");

  // A cancelled pick is no error, but it must undo the busy state, since the button is needed for
  // the next try.
  picker->setAnswer(std::nullopt);
  d->pickFile();
  EXPECT_FALSE(d->picking());
  EXPECT_FALSE(d->error());
  EXPECT_FALSE(d->chooseButton()->isLoading());
  EXPECT_EQ(dialog(), d);

  // An empty path is handled like a cancelled pick and is not handed to the callback.
  picker->setAnswer(std::string());
  d->pickFile();
  EXPECT_EQ(dialog(), d);

  picker->failWith("no portal");
  d->pickFile();
  EXPECT_FALSE(d->picking());
  EXPECT_EQ(d->error(), QString("File picker error: no portal"));
  EXPECT_TRUE(d->errorBanner()->isVisible());
  EXPECT_EQ(d->errorLabel()->text(), "File picker error: no portal");
  EXPECT_EQ(dialog(), d);
  EXPECT_EQ(calls, 0);
  QTest::qWait(250);
  EXPECT_TRUE(window->grab().save(test::screensDir() + "/broker_file_import_error_banner.png"));
}

TEST_F(BrokerFileImportDialogTest, ACallbackThrowingAfterCloseShowsNothing) {
  picker->setAnswer(file("x.csv", "x"));
  bool closedDialog = false;
  showBrokerFileImportDialog(
      std::nullopt, QStringLiteral("Rithmic"), window.get(),
      [](QWidget* context, state::ProviderContainer&, const std::string&) {
        EXPECT_NE(context, nullptr);
        // The exception must be caught on the way out, as Qt does not support exceptions that
        // leave an event handler. With the dialog gone there is no banner to fill, so the log is
        // where the failure shows.
        throw std::runtime_error("late");
      },
      getImportPreset("rithmic"), c(), [&closedDialog] { closedDialog = true; });
  test::settle();
  ASSERT_NE(dialog(), nullptr);
  EXPECT_NE(dialog()->rithmicStrip(), nullptr);
  dialog()->pickFile();
  test::settle();
  QTest::qWait(300);
  EXPECT_TRUE(closedDialog);
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("vpBlurredDialogLayer")), nullptr);
  const auto lines = logs();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "BrokerFileImportDialog handler failed: late\n");
}

TEST_F(BrokerFileImportDialogTest, CancelCloseAndBarrierCloseIt) {
  // Way 0 is the cancel button, 1 the close button and 2 the barrier. Each has to run the close
  // callback without asking the picker for a file.
  for (int way = 0; way < 3; ++way) {
    open("Tradovate", "tradovate");
    ASSERT_NE(dialog(), nullptr);
    if (way == 0) QTest::mouseClick(dialog()->cancelButton(), Qt::LeftButton);
    if (way == 1) QTest::mouseClick(dialog()->closeButton(), Qt::LeftButton);
    // The point (3, 3) lies in the corner of the layer, outside the dialog's panel, so the click
    // counts as one on the barrier.
    if (way == 2)
      QTest::mouseClick(window->findChild<QWidget*>(QStringLiteral("vpBlurredDialogLayer")), Qt::LeftButton, {},
                        QPoint(3, 3));
    test::settle();
    EXPECT_TRUE(QTest::qWaitFor([this] { return closed; }, 3000)) << way;
    EXPECT_TRUE(picker->requests.empty());
  }
}

// ---- end to end: the real importers on a real database ----

class BrokerFileImportEndToEndTest : public BrokerFileImportDialogTest {
 protected:
  // Set in the constructor because gtest calls SetUp only after construction, so the flag is in
  // place before any set-up code reads it.
  BrokerFileImportEndToEndTest() { useFakeImporters = false; }
  std::string fixture(const std::string& name) {
    return std::string(VP_TEST_FIXTURES) + "/import/" + name;
  }
  // Dialog, pick, import; returns once the result or an error shows.
  void importThroughDialog(const std::string& label, const std::string& type, const std::string& path,
                           const QString& screenshot = {}) {
    open(label, type);
    // A failed ASSERT leaves only this helper, not the test that called it, so callers check the
    // outcome again themselves.
    ASSERT_NE(dialog(), nullptr);
    if (!screenshot.isEmpty()) { EXPECT_TRUE(window->grab().save(test::screensDir() + "/" + screenshot)); }
    picker->setAnswer(path);
    QTest::mouseClick(dialog()->chooseButton(), Qt::LeftButton);
    // The duplicates dialog ends the wait too, since the import then stands still until it is
    // answered. The caller has to check which of the three endings it got.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
          return !resultTotal().isEmpty() || !errorMessage().isEmpty() ||
                 window->findChild<ImportDuplicatesDialog*>() != nullptr;
        },
        20000));
    QTest::qWait(250);
  }
  // Clicks the first visible primary button and then leaves the loop, because closing a dialog can
  // delete other buttons in the list. With none visible it does nothing and reports no failure.
  void pressOk() {
    for (auto* b : window->findChildren<PrimaryButton*>())
      if (b->isVisible()) {
        QTest::mouseClick(b, Qt::LeftButton);
        break;
      }
    test::settle();
  }
};

TEST_F(BrokerFileImportEndToEndTest, TradovateOrdersThroughImportDuplicatesAndResult) {
  const std::string path = fixture("statement/tradovate_orders.csv");
  importThroughDialog("Tradovate", "tradovate", path, "broker_file_import_tradovate.png");
  ASSERT_FALSE(resultTotal().isEmpty()) << errorMessage().toStdString();
  const int64_t firstImport = count("SELECT COUNT(*) FROM trades WHERE sheet_id = 's1'");
  EXPECT_GT(firstImport, 0);
  // The label tells which importer wrote the trades. Equal counts mean that the orders importer
  // wrote all of the sheet's trades.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE source_label = 'Tradovate Orders'"), firstImport);
  EXPECT_TRUE(hasText("Tradovate Import"));
  EXPECT_EQ(resultRows().front().first, "Imported");
  EXPECT_EQ(resultRows().front().second, firstImport);
  EXPECT_TRUE(window->grab().save(test::screensDir() + "/broker_file_import_tradovate_result.png"));
  pressOk();

  // The same file again: every trade is a duplicate; force one in.
  importThroughDialog("Tradovate", "tradovate", path);
  auto* dups = window->findChild<ImportDuplicatesDialog*>();
  ASSERT_NE(dups, nullptr);
  // Ticks the first candidate only, so of all the repeated trades exactly one may be added to the
  // sheet.
  dups->toggle(0);
  QTest::mouseClick(dups->primaryButton(), Qt::LeftButton);
  // The helper returned at the duplicates dialog, so the result needs a wait of its own.
  ASSERT_TRUE(QTest::qWaitFor([this] { return !resultTotal().isEmpty(); }, 10000));
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE sheet_id = 's1'"), firstImport + 1);
  EXPECT_EQ(resultRows().at(1).first, "  · loaded as forced duplicates");
  pressOk();
}

// The file holds one filled buy and no sell, so no position is ever closed. The failed import must
// leave no trace: no trades, no columns added to the template and nothing queued for sync.
TEST_F(BrokerFileImportEndToEndTest, TradovateFileWithoutAClosedTradeLeavesTheTemplateEmpty) {
  const std::string header =
      "orderId,Account,Order ID,B/S,Contract,Product,Product Description,avgPrice,filledQty,Fill Time,"
      "lastCommandId,Status,_priceFormat,_priceFormatType,_tickSize,spreadDefinitionId,Version ID,Timestamp,Date,"
      "Quantity,Text,Type,Limit Price,Stop Price,decimalLimit,decimalStop,Filled Qty,Avg Fill Price,decimalFillAvg\n";
  const std::string row =
      "1001,DEMO123,1001, Buy,ESZ4,ESZ4,E-Mini S&P 500,4512.25,2,1/5/2024 9:30:00,2001, Filled,-2,0,0.25,,1001,"
      "01/05/2024 09:30:00,1/5/24,2,,Market,,,,,2,4512.25,4512.25\n";
  importThroughDialog("Tradovate", "tradovate", file("open_only.csv", header + row));
  EXPECT_TRUE(errorMessage().startsWith("Import failed: Bad state: No closed Filled orders")) << errorMessage().toStdString();
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns WHERE template_id = 'tpl'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 0);
}

TEST_F(BrokerFileImportEndToEndTest, StockAndForexImportersTakeTheSameRoad) {
  const struct {
    const char* label;
    const char* type;
    const char* fixture;
    const char* sourceLabel;
    const char* title;
  } cases[] = {
      {"tastytrade", "tastytrade", "statement/tastytrade_transactions.csv", "Tastytrade Transactions",
       "Tastytrade Import"},
      {"OANDA", "oanda", "forex/oanda_transactions.csv", "OANDA Transactions", "OANDA Import"},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.type);
    importThroughDialog(cs.label, cs.type, fixture(cs.fixture));
    ASSERT_FALSE(resultTotal().isEmpty()) << errorMessage().toStdString();
    EXPECT_TRUE(hasText(cs.title));
    // The two cases have different source labels, so trades left in the sheet by the first cannot
    // satisfy the count of the second.
    EXPECT_GT(count(std::string("SELECT COUNT(*) FROM trades WHERE source_label = '") + cs.sourceLabel + "'"), 0);
    pressOk();
    clearDialogs();
  }
}

}  // namespace
}  // namespace vp::state_tests

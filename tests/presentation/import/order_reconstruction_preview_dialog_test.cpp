/*
 * Drives the order reconstruction preview dialog from raw order rows to what it shows and what an
 * import leaves in the database. Helper functions build rows of text cells, and a column index
 * tells the dialog which cell holds which order field. The fixture opens the dialog on a window,
 * waits for its reruns and its import, and reads back templates, trades and messages. A test opens
 * the dialog first, checks tiles, banners and the primary button, then clicks that button and
 * queries the tables once the dialog has gone. The first test needs no window and checks the text,
 * number and colour helpers alone.
 */
#include "presentation/screens/import/order_reconstruction_preview_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "../trades/sheet_dialogs_fixture.h"
#include "data/database/daos/template_dao.h"
#include "data/database/daos/trades_dao.h"
#include "presentation/widgets/primary_button.h"
#include "services/import/parsing/value_parser.h"
#include "state/providers/sheets_provider.h"

namespace vp::state_tests {
namespace {

using PreviewRows = std::vector<std::vector<std::string>>;
using Index = std::map<OrderField, int>;

// symbol, side, qty, price, time, status, commission
const Index kWithFee{{OrderField::ticker, 0},   {OrderField::side, 1},     {OrderField::quantity, 2},
                     {OrderField::price, 3},    {OrderField::fillTime, 4}, {OrderField::status, 5},
                     {OrderField::commission, 6}};
// The same rows work with either index. This one leaves cell 6 unmapped, so the "1" that roundTrip
// puts there is never read as a commission.
const Index kNoFee{{OrderField::ticker, 0}, {OrderField::side, 1},     {OrderField::quantity, 2},
                   {OrderField::price, 3},  {OrderField::fillTime, 4}, {OrderField::status, 5}};

// Turns a minute offset into a UTC timestamp counted from 10:00, carrying into the hour: 75 gives
// 11:15. Offsets must stay below 840, since 840 would print hour 24. The largest one used here is
// 599, which is 19:59.
std::string previewAt(int minute) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "2024-01-02T%02d:%02d:00Z", 10 + minute / 60, minute % 60);
  return buf;
}

// One closed long trade: a filled buy, then a filled sell one minute later, each with a commission
// of 1. Callers that chain several trips space them at least two minutes apart, so that the fills
// of one symbol stay in time order.
PreviewRows roundTrip(const std::string& symbol, int minute, const std::string& entry = "100", const std::string& exit = "101",
               const std::string& qty = "1") {
  return {{symbol, "Buy", qty, entry, previewAt(minute), "Filled", "1"}, {symbol, "Sell", qty, exit, previewAt(minute + 1), "Filled", "1"}};
}

// Takes the left side by value, so the rows are appended to a copy and neither operand changes.
PreviewRows operator+(PreviewRows a, const PreviewRows& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Pins the exact wording, the cut-off points of the lists and the accepted range of the multiplier
// input.
TEST(ReconstructionTextTest, BannersAndMultipliers) {
  // Nine symbols are one over the limit of eight: the count still says 9, while the list stops at
  // H and ends in an ellipsis.
  EXPECT_EQ(openPositionsText(9, {"A", "B", "C", "D", "E", "F", "G", "H", "I"}).toStdString(),
            "9 open position(s) will NOT be imported: A, B, C, D, E, F, G, H…");
  // Exactly eight names fit, so no ellipsis may appear.
  EXPECT_EQ(openPositionsText(8, {"A", "B", "C", "D", "E", "F", "G", "H"}).toStdString(),
            "8 open position(s) will NOT be imported: A, B, C, D, E, F, G, H");
  // The limit here is six, and the names appear sorted. G1 comes first in the input but last in
  // order, so it is the one cut off; cutting before sorting would have kept it.
  EXPECT_EQ(unknownMultiplierText({"G1", "A1", "B1", "C1", "D1", "E1", "F1"}).toStdString(),
            "Unknown multiplier for 7 ticker(s): A1, B1, C1, D1, E1, F1…");
  const std::string tail =
      ". Those rows were skipped — re-export your file with Buy/Sell, Long/Short, BTO/STO, or Bid/Ask in the Side "
      "column and the importer will pick them up.";
  // One value takes the singular "value"; two take the plural and come out sorted, whatever order
  // they were given in.
  EXPECT_EQ(unknownSidesText({"X"}).toStdString(), "Unrecognized Side value: 'X'" + tail);
  EXPECT_EQ(unknownSidesText({"Y", "X"}).toStdString(), "Unrecognized Side values: 'X', 'Y'" + tail);
  EXPECT_EQ(parseErrorsText(3).toStdString(),
            "3 row(s) skipped — bad date / non-numeric quantity / missing required fields.");

  static const struct {
    const char* text;
    std::optional<double> value;
  } multipliers[] = {{"50", 50.0}, {" 2.5 ", 2.5}, {"", std::nullopt}, {"abc", std::nullopt},
                     {"-5", std::nullopt}, {"0", std::nullopt}, {"1e309", std::nullopt}, {"nan", std::nullopt}};
  // Surrounding spaces are accepted, but the number must be finite and above zero. "1e309"
  // overflows a double and "nan" compares with nothing, so both count as no default, just like
  // empty text.
  for (const auto& m : multipliers) EXPECT_EQ(parseDefaultMultiplier(QString::fromUtf8(m.text)), m.value) << m.text;

  // Zero has a grey of its own; losses are red and even a gain of 0.01 is green.
  EXPECT_EQ(reconstructedPnlColor(0), QColor(0xD4, 0xD4, 0xD4));
  EXPECT_EQ(reconstructedPnlColor(-3), QColor(0xF0, 0x66, 0x66));
  EXPECT_EQ(reconstructedPnlColor(0.01), QColor(0x6F, 0xB9, 0x96));
}

class ReconstructionDialogTest : public SheetDialogsTest {
 protected:
  // Returns the dialog found in the window, or null if none opened, which is why the tests assert
  // on it before use. The pointer is good only while the dialog exists; after an import or a
  // close, call open() or dialog() again.
  OrderReconstructionPreviewDialog* open(PreviewRows rows, const Index& index = kWithFee,
                                         OrderAssetClass assetClass = OrderAssetClass::stocksForexCrypto,
                                         const std::string& sheetId = "s1") {
    (void)c().read(state::currentSheetProvider);
    test::settle();
    showOrderReconstructionPreviewDialog(&window, c(), sheetId, std::make_shared<const PreviewRows>(std::move(rows)), index,
                                         assetClass, makeFillTimeParser(makeDateTimeOptions(std::nullopt, "UTC")),
                                         [this] { ++closed; });
    test::settle();
    return dialog();
  }
  // Searches the window afresh on each call, so a null result is how the polling loops learn that
  // the dialog has closed.
  OrderReconstructionPreviewDialog* dialog() { return window.findChild<OrderReconstructionPreviewDialog*>(); }
  OrderReconstructionPreviewDialog::Tile tile(const QString& label) {
    for (const auto& t : dialog()->tiles())
      if (t.label == label) return t;
    // A fatal assertion can't be used in a function that returns a value, so a missing label
    // records a failure and yields an empty tile, and the caller's comparison then fails as well.
    ADD_FAILURE() << "no tile " << label.toStdString();
    return {};
  }
  // Polls for at least 2.5 seconds while events keep running. It returns at once when nothing is
  // pending, so the dialog has to mark a rerun as pending as soon as the input changes. The
  // assertion leaves only this helper; the calling test goes on.
  void waitForRerun() {
    for (int i = 0; i < 500 && dialog()->rerunPending(); ++i) QTest::qWait(5);
    ASSERT_FALSE(dialog()->rerunPending());
  }
  // Clicks the import button and waits for the dialog to close; the most errors the footer showed.
  QString commit() {
    QString errors;
    QTest::mouseClick(dialog()->primaryButton(), Qt::LeftButton);
    // The footer vanishes with the dialog, so its text has to be sampled while the import runs. If
    // the dialog never closes, the loop just runs out without failing, and callers that care check
    // dialog() themselves.
    for (int i = 0; i < 2000 && dialog(); ++i) {
      if (dialog() && !dialog()->footerErrorText().isEmpty()) errors = dialog()->footerErrorText();
      QTest::qWait(2);
    }
    QTest::qWait(250);
    return errors;
  }
  // Columns without a semantic type are left out. As a set, it tells whether a type is present,
  // not how many columns carry it; tests that care about duplicates count rows in SQL.
  std::set<std::string> typesOn(const std::string& templateId) {
    std::set<std::string> out;
    for (const auto& col : db->templateDao().getColumnsForTemplate(templateId))
      if (col.semanticType) out.insert(*col.semanticType);
    return out;
  }
  // Read from the sheets table, so it reveals whether an import has moved the sheet to another
  // template.
  std::string sheetTemplate(const std::string& sheet = "s1") {
    return conn().queryText("SELECT template_id FROM sheets WHERE id = ?", sheet).value();
  }
  // Looks in the window rather than in the dialog, because the message is read after the dialog
  // has closed.
  QString errorMessage() {
    auto* label = window.findChild<QLabel*>(QStringLiteral("vpErrorMessage"));
    return label ? label->text() : QString();
  }
  // A counter rather than a flag, so that a close callback running twice would show up.
  int closed = 0;
};

// Skipped orders still count as parsed: four rows give "4" with "4 skipped (status)", no trades,
// no trade list and a disabled button.
TEST_F(ReconstructionDialogTest, AllCancelledLeavesNothingToImport) {
  PreviewRows rows = roundTrip("AAPL", 0) + roundTrip("MSFT", 5);
  // Cell 5 is the status. Both spellings and both letter cases have to be recognised as cancelled.
  for (auto& r : rows) r[5] = r[0] == "AAPL" ? "Cancelled" : "CANCELED";
  auto* d = open(rows);
  ASSERT_TRUE(d);
  EXPECT_EQ(tile("Orders parsed").value, "4");
  EXPECT_EQ(tile("Orders parsed").subLine, "4 skipped (status)");
  EXPECT_EQ(tile("Trades reconstructed").value, "0");
  EXPECT_EQ(d->primaryLabel(), "Nothing to import");
  EXPECT_FALSE(d->primaryButton()->isEnabled());
  EXPECT_FALSE(d->tradesList());
}

// Nine buys without a sell leave nothing to import, yet the button stays usable and merely closes
// the dialog. The blank commission cell must not count as a parse error, or a second banner would
// appear.
TEST_F(ReconstructionDialogTest, OnlyOpenPositionsOfferClose) {
  PreviewRows rows;
  for (int i = 0; i < 9; ++i) rows.push_back({"T" + std::to_string(i), "Buy", "1", "10", previewAt(i), "Filled", ""});
  auto* d = open(rows);
  ASSERT_TRUE(d);
  EXPECT_EQ(tile("Trades reconstructed").subLine, "9 open positions");
  ASSERT_EQ(d->banners().size(), 1);
  EXPECT_TRUE(d->banners()[0].startsWith("info: 9 open position(s) will NOT be imported: T0, T1")) << d->banners()[0].toStdString();
  EXPECT_TRUE(d->banners()[0].endsWith(QStringLiteral("…")));
  EXPECT_EQ(d->primaryLabel(), "Close");
  QTest::mouseClick(d->primaryButton(), Qt::LeftButton);
  QTest::qWait(250);
  EXPECT_FALSE(dialog());
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
}

// Seven invented symbols, ZZAZ4 to ZZGZ4, have no known multiplier and exceed the banner's limit
// of six names.
TEST_F(ReconstructionDialogTest, UnknownMultipliersFollowTheInputOnAWorker) {
  PreviewRows rows;
  for (int i = 0; i < 7; ++i) rows = rows + roundTrip("ZZ" + std::string(1, char('A' + i)) + "Z4", i * 3, "100", "102");
  auto* d = open(rows, kNoFee, OrderAssetClass::futures);
  ASSERT_TRUE(d);
  ASSERT_EQ(d->result().trades.size(), 7u);
  // Without a default the multiplier is 1: (102 - 100) * 1 * 1 = 2. With 50 typed in, the same
  // trade gives 100.
  EXPECT_EQ(d->result().trades[0].grossPnl, 2);
  ASSERT_FALSE(d->banners().isEmpty());
  EXPECT_TRUE(d->banners()[0].startsWith("warning: Unknown multiplier for 7 ticker(s): ")) << d->banners()[0].toStdString();
  EXPECT_TRUE(d->banners()[0].endsWith(QStringLiteral("…")));
  grab("order_reconstruction_unknown_multiplier");

  d->multiplierInput()->setFocus();
  // Each key press changes the text, so "5" and then "50" both ask for a rerun; the checks below
  // hold only once the last one has landed.
  QTest::keyClicks(d->multiplierInput(), "50");
  waitForRerun();
  EXPECT_EQ(d->defaultMultiplier(), 50.0);
  for (const auto& t : d->result().trades) EXPECT_EQ(t.grossPnl, 100) << t.trade.symbol;
  EXPECT_TRUE(d->banners()[0].startsWith("warning: Unknown multiplier"));  // stays while a default is set
  // A rerun refreshes the results but must leave the typed text and the focus alone, or the user
  // would be interrupted in the middle of a number.
  EXPECT_EQ(d->multiplierInput()->text(), "50");
  EXPECT_TRUE(d->multiplierInput()->hasFocus());

  d->multiplierInput()->clear();
  // Text that is no number removes the default instead of keeping the last good one, so gross
  // falls back from 100 to 2.
  QTest::keyClicks(d->multiplierInput(), "abc");
  waitForRerun();
  EXPECT_FALSE(d->defaultMultiplier());
  EXPECT_EQ(d->result().trades[0].grossPnl, 2);
}

// The 300 trades give each run some work, and the four changes come with no event processing
// between them, so runs can overlap. Only the result for 7 may remain: (101 - 100) * 7 = 7.
TEST_F(ReconstructionDialogTest, TheNewestRerunWins) {
  PreviewRows rows;
  for (int i = 0; i < 300; ++i) rows = rows + roundTrip("QQZ4", i * 2, "100", "101");
  auto* d = open(rows, kNoFee, OrderAssetClass::futures);
  ASSERT_TRUE(d);
  for (const char* v : {"2", "3", "4", "7"}) d->onMultiplierChanged(QString::fromUtf8(v));
  waitForRerun();
  EXPECT_EQ(d->result().trades[0].grossPnl, 7);
  QTest::qWait(100);  // stale runs landing late change nothing
  EXPECT_EQ(d->result().trades[0].grossPnl, 7);
}

// The rows with sides X and Y appear in the side warning and are also part of the skipped count,
// which together with the quantity "abc" makes 3. The warning comes before the error.
TEST_F(ReconstructionDialogTest, UnknownSidesAndParseErrors) {
  PreviewRows rows = roundTrip("AAPL", 0);
  rows.push_back({"AAPL", "X", "1", "100", previewAt(9), "Filled", ""});
  rows.push_back({"AAPL", "Y", "1", "100", previewAt(9), "Filled", ""});
  rows.push_back({"AAPL", "Buy", "abc", "100", previewAt(9), "Filled", ""});
  auto* d = open(rows);
  ASSERT_TRUE(d);
  const QStringList b = d->banners();
  ASSERT_EQ(b.size(), 2);
  EXPECT_TRUE(b[0].startsWith("warning: Unrecognized Side values: 'X', 'Y'. ")) << b[0].toStdString();
  EXPECT_TRUE(b[1].startsWith("error: 3 row(s) skipped")) << b[1].toStdString();
}

// A run that fails still opens the dialog, with the error as its one banner, no tiles and nothing
// to import.
TEST_F(ReconstructionDialogTest, AMissingMappingShowsTheRunError) {
  Index index = kWithFee;
  index.erase(OrderField::side);
  auto* d = open(roundTrip("AAPL", 0), index);
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->runError());
  EXPECT_EQ(*d->runError(),
            "ManualOrderImporter requires ticker, side, quantity, price (or avg price), and fillTime mappings; mapping "
            "dialog must enforce this.");
  ASSERT_EQ(d->banners().size(), 1);
  EXPECT_TRUE(d->banners()[0].startsWith("error: Could not reconstruct trades"));
  EXPECT_EQ(d->primaryLabel(), "Nothing to import");
  EXPECT_TRUE(d->tiles().isEmpty());
  grab("order_reconstruction_run_error");
}

TEST_F(ReconstructionDialogTest, WithoutFeesNetIsADashAndNoFeeColumnsAreMade) {
  addColumn("Ticker", "TICKER", "text", 0);
  // AAPL is flat and MSFT loses (97 - 100) * 1 = -3. A zero result is shown as plain "0", without
  // decimals or sign.
  auto* d = open(roundTrip("AAPL", 0, "100", "100") + roundTrip("MSFT", 5, "100", "97"), kNoFee);
  ASSERT_TRUE(d);
  EXPECT_EQ(tile("Total Net").value, QStringLiteral("—"));
  EXPECT_EQ(tile("Total Net").subLine, "Map commission/fee columns");
  EXPECT_EQ(tile("Total Gross").value, "-3.00");
  EXPECT_EQ(tile("Total Gross").valueColor, QColor(0xF0, 0x66, 0x66));
  EXPECT_EQ(d->tradeRow(0), (QStringList{"AAPL", "Long", "1", QStringLiteral("100 → 100"), "0"}));
  EXPECT_EQ(d->tradeRow(1)[4], "-3.00");
  EXPECT_EQ(d->primaryLabel(), "Import 2 Trades");
  grab("order_reconstruction_no_fees");
  EXPECT_TRUE(commit().isEmpty());
  EXPECT_FALSE(dialog());
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE source = 'csv_import' AND source_label = 'Manual Order Import'"), 2);
  // The import adds the columns it needs to the sheet's template. Fee and net columns stay out
  // when no fee is mapped, and the Ticker column added above is used instead of a second one.
  const auto types = typesOn("tpl");
  EXPECT_FALSE(types.count("COMMISSIONS"));
  EXPECT_FALSE(types.count("PNL_NET"));
  EXPECT_TRUE(types.count("PNL_GROSS"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns WHERE semantic_type = 'TICKER'"), 1);  // reused
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills"), 4);
}

TEST_F(ReconstructionDialogTest, FuturesGetAMultiplierColumnAndOptionsTheirFour) {
  auto* d = open(roundTrip("ESZ4", 0, "5000", "5001"), kWithFee, OrderAssetClass::futures);
  ASSERT_TRUE(d);
  // One point on ES is worth 50, so gross is (5001 - 5000) * 50 = 50, and the two commissions of 1
  // bring net to 48.
  EXPECT_EQ(tile("Total Net").value, "+48.00");
  commit();
  const auto types = typesOn("tpl");
  EXPECT_TRUE(types.count("MULTIPLIER"));
  EXPECT_TRUE(types.count("COMMISSIONS") && types.count("PNL_NET"));
  const auto multiplierId = conn().queryText("SELECT id FROM template_columns WHERE semantic_type = 'MULTIPLIER'").value();
  const auto trades = db->tradesDao().getTradesForSheet("s1");
  ASSERT_EQ(trades.size(), 1u);
  // Trade data is keyed by column id, not by semantic type, hence the lookup above. The multiplier
  // is stored as text.
  EXPECT_EQ(trades[0].data[multiplierId], "50");

  // Strike and put/call are read from cells 7 and 8, appended to each row below. No expiry column
  // is mapped; the only expiry in these rows is the 240119 inside the symbol.
  Index index = kWithFee;
  index[OrderField::strikePrice] = 7;
  index[OrderField::putCall] = 8;
  PreviewRows rows = roundTrip("AAPL240119C00190000", 10, "1.5", "2");
  for (auto& r : rows) {
    r.push_back("190");
    r.push_back("Call");
  }
  d = open(rows, index, OrderAssetClass::options);
  ASSERT_TRUE(d);
  commit();
  const auto after = typesOn("tpl");
  for (const char* t : {"UNDERLYING_SYMBOL", "STRIKE_PRICE", "EXPIRY_DATE", "PUT_CALL"}) EXPECT_TRUE(after.count(t)) << t;
}

TEST_F(ReconstructionDialogTest, OneFailingTradeIsCountedAndTheRestAreWritten) {
  // Makes the database refuse exactly one insert, that of trade 100, since none of the other
  // symbols, A0 to A199, contains MSFT.
  conn().run("CREATE TRIGGER no_msft BEFORE INSERT ON trades WHEN NEW.data LIKE '%MSFT%' "
             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  PreviewRows rows;
  for (int i = 0; i < 200; ++i) rows = rows + roundTrip(i == 100 ? "MSFT" : "A" + std::to_string(i), i * 2);
  auto* d = open(rows);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->result().trades.size(), 200u);
  QTest::qWait(220);  // the opening fade, for the picture below
  QTest::mouseClick(d->primaryButton(), Qt::LeftButton);
  bool sawImporting = false;
  QString errors;
  int64_t lastErrors = -1;
  // Polls here instead of calling commit(), because the state during the import matters: no cancel
  // button, and an error count that must be read before the dialog goes away.
  for (int i = 0; i < 2000 && dialog(); ++i) {
    lastErrors = dialog()->errorCount();
    if (dialog()->importing()) {
      sawImporting = true;
      EXPECT_FALSE(dialog()->cancelButton());
      if (!dialog()->footerErrorText().isEmpty()) errors = dialog()->footerErrorText();
      if (i == 0) { EXPECT_TRUE(window.grab().save(test::screensDir() + "/order_reconstruction_importing.png")); }
    }
    QTest::qWait(1);
  }
  EXPECT_TRUE(sawImporting);
  EXPECT_FALSE(dialog());
  EXPECT_EQ(lastErrors, 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE data LIKE '%MSFT%'"), 0);
  EXPECT_EQ(errors, "1 error(s)");
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 199);
  // 199 stored trades with two fills each. A trade and its fills must stand or fall together, and
  // the sync queue likewise gets no entry for the refused trade.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_fills"), 398);  // the failed trade left no fills behind
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'trades'"), 199);
}

// A system template is shared between sheets, so an import must not add columns to it. The sheet
// is moved to a copy of its own, and the new trades have to use the column ids of that copy.
TEST_F(ReconstructionDialogTest, ASystemTemplateSheetGetsItsOwnCopyAndSeesEveryCell) {
  conn().run("INSERT INTO table_templates (id, user_id, name, is_system, created_at, updated_at) "
             "VALUES ('sys', 'system', 'Starter', 1, 0, 0)");
  addColumn("Sym", "TICKER", "text", 0, "sys");
  addColumn("Side", "DIRECTION", "text", 1, "sys");
  conn().run("UPDATE sheets SET template_id = 'sys' WHERE id = 's1'");
  // Another sheet on the same system template, not the current one.
  addSheet("s2", "Other", "sys");
  const int64_t systemColumns = count("SELECT COUNT(*) FROM template_columns WHERE template_id = 'sys'");

  auto* d = open(roundTrip("AAPL", 0) + roundTrip("MSFT", 4), kWithFee, OrderAssetClass::stocksForexCrypto, "s2");
  ASSERT_TRUE(d);
  commit();
  // The system template keeps its columns, and s1, which also uses it, stays on it until its own
  // import further down.
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns WHERE template_id = 'sys'"), systemColumns);
  const std::string own = sheetTemplate("s2");
  EXPECT_NE(own, "sys");
  EXPECT_EQ(sheetTemplate("s1"), "sys");
  std::set<std::string> shown;
  for (const auto& col : db->templateDao().getColumnsForTemplate(own)) shown.insert(col.id);
  const auto trades = db->tradesDao().getTradesForSheet("s2");
  ASSERT_EQ(trades.size(), 2u);
  // A cell stored under an id of the system template would be in the database but belong to no
  // column of the sheet, so every key is checked against the copy.
  for (const auto& t : trades)
    for (const auto& [id, value] : t.data.items()) EXPECT_TRUE(shown.count(id)) << id << " is not a column of the sheet";

  // The current sheet takes the same road through the screen's own step.
  d = open(roundTrip("NVDA", 20), kWithFee);
  ASSERT_TRUE(d);
  commit();
  EXPECT_NE(sheetTemplate("s1"), "sys");
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns WHERE template_id = 'sys'"), systemColumns);
  EXPECT_EQ(db->tradesDao().getTradesForSheet("s1").size(), 1u);
}

// The preview doesn't need the sheet and opens as usual; the missing id matters only on import.
// The dialog then closes, no trade is written, and the reason is shown in the window behind it.
TEST_F(ReconstructionDialogTest, AMissingSheetWritesNothingAndSaysSo) {
  auto* d = open(roundTrip("AAPL", 0), kWithFee, OrderAssetClass::stocksForexCrypto, "gone");
  ASSERT_TRUE(d);
  QTest::mouseClick(d->primaryButton(), Qt::LeftButton);
  QTest::qWait(300);
  EXPECT_FALSE(dialog());
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
  EXPECT_TRUE(errorMessage().startsWith("Import failed: ")) << errorMessage().toStdString();
  EXPECT_TRUE(errorMessage().contains("no longer exists"));
}

}  // namespace
}  // namespace vp::state_tests

/*
 * Drives the auto-calc dialogs of the trade table through real mouse clicks and checks the widgets
 * and, for the settings dialog, the database rows and providers behind them. The settings tests
 * open the dialog for a stored column, act on its source and fee rows, then read back the excluded
 * fee set, the column bindings and the recomputed trade. The info tests need no columns, because
 * those dialogs take their state as plain flags. Both fixtures find dialogs by type in the shared
 * window, so a dialog has to be closed before the next one of its type is looked up.
 */
#include <gtest/gtest.h>

#include <QLineEdit>

#include <set>
#include <string>
#include <vector>

#include "data/database/daos/template_dao.h"
#include "presentation/screens/trades/dialogs/auto_compute_info_dialogs.h"
#include "presentation/screens/trades/dialogs/auto_compute_settings_dialog.h"
#include "presentation/screens/trades/dialogs/column_dialog_parts.h"
#include "presentation/screens/trades/dialogs/trade_column_dialogs.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/round_checkbox.h"
#include "presentation/widgets/secondary_button.h"
#include "sheet_dialogs_fixture.h"
#include "state/providers/auto_compute_overrides_provider.h"

namespace vp::state_tests {
namespace {

using Types = std::vector<std::string>;

// Opens the settings dialog on a small template and offers lookups by semantic type, so the tests
// don't depend on row positions.
class AutoComputeSettingsTest : public SheetDialogsTest {
 protected:
  // The columns cover the cases the tests need: two computed outputs, one source price, one fee
  // column and one text column. EXIT_PRICE, QUANTITY, MULTIPLIER and most fee types have no column
  // on purpose, so their rows show the unbound state.
  void SetUp() override {
    SheetDialogsTest::SetUp();
    addColumn("gross", "PNL_GROSS", "number", 0);
    addColumn("net", "PNL_NET", "number", 1);
    addColumn("in", "ENTRY_PRICE", "number", 2);
    addColumn("swap", "SWAP", "number", 3);
    addColumn("hold", "HOLDING_TIME", "text", 4);
    // The new name shares no letters run with "swap", so a search hit on "swap" can come from the
    // code alone and a hit on "overnight" from the name alone.
    conn().run("UPDATE template_columns SET display_name = 'Overnight' WHERE id = 'swap'");
  }
  // Reads the column afresh on each call, so a reopened dialog sees what an earlier step stored.
  // The column must exist, since value() throws on an empty optional. The result is null when no
  // dialog came up.
  AutoComputeSettingsDialog* open(const std::string& columnId) {
    showAutoComputeSettingsDialog(db->templateDao().getColumnRaw(columnId).value(), &window, c());
    test::settle();
    return window.findChild<AutoComputeSettingsDialog*>();
  }
  // A failed ASSERT returns from this helper alone; the calling test goes on with its next line.
  void tap(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton);
    test::settle();
  }
  // Returns the types in row order, so a comparison checks the order of the list as well as its
  // content, also while a search is narrowing it.
  Types feeTypes(AutoComputeSettingsDialog* d) {
    Types out;
    for (auto* r : d->commissionRows()) out.push_back(r->type());
    return out;
  }
  // Gives null for a type that isn't listed at the moment, for example one hidden by the search.
  // The tests look the row up again after an action instead of keeping the pointer.
  CommissionRow* feeRow(AutoComputeSettingsDialog* d, const std::string& type) {
    for (auto* r : d->commissionRows())
      if (r->type() == type) return r;
    return nullptr;
  }
  SourceRow* sourceRow(AutoComputeSettingsDialog* d, const std::string& type) {
    for (auto* r : d->sourceRows())
      if (r->type() == type) return r;
    return nullptr;
  }
  // The stored set, as opposed to excluded() on the dialog, which holds the edit in progress.
  // Comparing the two shows whether a change has been saved.
  std::set<std::string> savedExcluded() { return c().read(state::excludedCommissionSemsProvider); }
};

TEST_F(AutoComputeSettingsTest, ContentFollowsTheColumnsType) {
  struct Case {
    const char* column;
    const char* title;
    Types sources;
    bool feeList;
  };
  // Net lists the gross result ahead of the five inputs that gross itself uses, and it alone has
  // the fee list. The column "in" holds an input, not a computed result, so it gets the bare title
  // and no sources.
  const Case cases[] = {
      {"gross", "PnL Gross — Auto-calc", {"ENTRY_PRICE", "EXIT_PRICE", "QUANTITY", "DIRECTION", "MULTIPLIER"}, false},
      {"net",
       "PnL Net — Auto-calc",
       {"PNL_GROSS", "ENTRY_PRICE", "EXIT_PRICE", "QUANTITY", "DIRECTION", "MULTIPLIER"},
       true},
      {"hold", "Holding Time — Auto-calc", {"ENTRY_DATETIME", "EXIT_DATETIME"}, false},
      {"in", "Auto-calc", {}, false},
  };
  for (const auto& k : cases) {
    auto* d = open(k.column);
    ASSERT_NE(d, nullptr) << k.column;
    EXPECT_EQ(d->titleText(), QString::fromUtf8(k.title));
    Types sources;
    for (auto* r : d->sourceRows()) sources.push_back(r->type());
    EXPECT_EQ(sources, k.sources) << k.column;
    // The search field and the fee rows come and go together: a column without a fee list has
    // neither.
    EXPECT_EQ(d->searchField() != nullptr, k.feeList) << k.column;
    EXPECT_EQ(d->commissionRows().isEmpty(), !k.feeList) << k.column;
    if (std::string(k.column) == "gross") {
      // No column carries MULTIPLIER, so its row reads "missing", while the ENTRY_PRICE row shows
      // the name of the column that holds it.
      EXPECT_EQ(sourceRow(d, "MULTIPLIER")->valueText(), "missing");
      EXPECT_EQ(sourceRow(d, "ENTRY_PRICE")->valueText(), "in");
      grab("auto_compute_settings_gross");
    }
    tap(d->saveButton());  // stores the set unchanged
    EXPECT_EQ(window.findChild<AutoComputeSettingsDialog*>(), nullptr);
  }
  // Four saves without an edit must leave the set empty. An entry here would mean that saving
  // excludes fees the user didn't touch, such as those without a column.
  EXPECT_EQ(savedExcluded(), std::set<std::string>());
}

// The first half checks the search, the second that a toggle stays in the dialog until it is
// saved.
TEST_F(AutoComputeSettingsTest, FeeListSearchesNameLabelAndCodeAndSavesOnlyOnSave) {
  auto* d = open("net");
  EXPECT_EQ(feeTypes(d), (Types{"COMMISSIONS", "COMMISSION", "FEE", "FEES", "SWAP", "FUNDING_FEE"}));
  // SWAP is the one fee type with a column here, so it starts bound and ticked; the others offer
  // "Set column".
  CommissionRow* swap = feeRow(d, "SWAP");
  EXPECT_TRUE(swap->hasColumn());
  EXPECT_TRUE(swap->checked());
  EXPECT_EQ(swap->valueText(), "Overnight");
  EXPECT_FALSE(feeRow(d, "FEE")->hasColumn());
  EXPECT_EQ(feeRow(d, "FEE")->valueText(), "Set column");
  grab("auto_compute_settings_net");

  struct Case {
    const char* query;
    Types kept;
  };
  // The query "_fee" keeps FUNDING_FEE but neither FEE nor FEES, as those have no underscore
  // before the word. The last query is empty and must bring back the full list in its first order,
  // which the steps after the loop rely on to find SWAP.
  const Case cases[] = {{"_fee", {"FUNDING_FEE"}},
                        {" OVERNIGHT ", {"SWAP"}},  // the column's name, trimmed, any case
                        {"swap", {"SWAP"}},         // the code: the name no longer says it
                        {"commission", {"COMMISSIONS", "COMMISSION"}},
                        {"", {"COMMISSIONS", "COMMISSION", "FEE", "FEES", "SWAP", "FUNDING_FEE"}}};
  for (const auto& k : cases) {
    d->searchField()->setText(QString::fromUtf8(k.query));
    test::settle();
    EXPECT_EQ(feeTypes(d), k.kept) << k.query;
  }

  // SWAP has a column, so a click on its row toggles the tick. On a row without a column the same
  // click starts the binding instead, as the next test shows.
  tap(feeRow(d, "SWAP"));
  EXPECT_FALSE(feeRow(d, "SWAP")->checked());
  EXPECT_EQ(d->excluded(), std::set<std::string>{"SWAP"});
  tap(window.findChild<AutoComputeSettingsDialog*>()->findChild<SecondaryButton*>());  // "Cancel"
  EXPECT_EQ(window.findChild<AutoComputeSettingsDialog*>(), nullptr);
  EXPECT_EQ(savedExcluded(), std::set<std::string>());

  // The reopened dialog starts from the stored set, which the cancel left empty, so one click on
  // the checkbox itself excludes SWAP again.
  d = open("net");
  tap(feeRow(d, "SWAP")->checkbox());
  tap(d->saveButton());
  EXPECT_EQ(savedExcluded(), std::set<std::string>{"SWAP"});
}

// Binding takes the column away from its old role: "in" stops being the entry price and becomes
// the commission. The trade's net is then 100 - 3 = 97, stored as the text "97.0".
TEST_F(AutoComputeSettingsTest, SetColumnBindsAPickedNumberColumnAndRecomputesNetPnl) {
  addTrade("t1", Json{{"gross", "100"}, {"in", "3"}}, 1);
  auto* d = open("net");
  tap(feeRow(d, "COMMISSIONS"));
  auto* picker = window.findChild<ColumnPickerPanel*>();
  ASSERT_NE(picker, nullptr);
  auto* title = picker->findChild<QLabel*>(QString(), Qt::FindChildrenRecursively);
  ASSERT_NE(title, nullptr);
  QStringList labels;
  for (auto* l : picker->findChildren<QLabel*>()) labels << l->text();
  EXPECT_TRUE(labels.contains("Which column holds \"Commissions\"?")) << labels.join("|").toStdString();
  // Number columns without a fee type, in list order: the gross and net outputs too.
  ASSERT_EQ(picker->rows().size(), 3);
  grab("auto_compute_settings_picker");
  // The rows are gross, net and in. The swap column is a number too but already holds a fee, and
  // hold is text, so neither is offered.
  tap(picker->rows()[2]);  // "in", bound to ENTRY_PRICE
  // The binding finishes after the click returns, so the test polls. The row is looked up again on
  // each pass and checked for null, because the list may lack it for a moment.
  ASSERT_TRUE(QTest::qWaitFor([&] { return feeRow(d, "COMMISSIONS") && feeRow(d, "COMMISSIONS")->hasColumn(); }, 5000));
  EXPECT_EQ(db->templateDao().getColumnRaw("in")->semanticType, "COMMISSIONS");
  EXPECT_EQ(db->tradesDao().getTradeById("t1")->data["net"], "97.0");
  // One binding queues exactly one change of the template column for sync.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'template_columns'"), 1);
}

TEST_F(AutoComputeSettingsTest, ARefusedBindSaysSoInRed) {
  auto* d = open("net");
  // The trigger aborts every later UPDATE of template_columns. It has to come after SetUp, whose
  // own rename of the swap column is such an UPDATE.
  conn().run("CREATE TRIGGER refuse_bind BEFORE UPDATE ON template_columns BEGIN "
             "SELECT RAISE(ABORT, 'disk is full'); END");
  tap(feeRow(d, "COMMISSIONS"));
  auto* picker = window.findChild<ColumnPickerPanel*>();
  ASSERT_NE(picker, nullptr);
  tap(picker->rows()[2]);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return snackTexts().filter("Failed to bind column: ").join("|").contains("disk is full"); }, 5000))
      << snackTexts().join("|").toStdString();
  // Neither the open dialog nor the stored column may show the binding that failed.
  EXPECT_FALSE(feeRow(d, "COMMISSIONS")->hasColumn());
  EXPECT_NE(db->templateDao().getColumnRaw("in")->semanticType, "COMMISSIONS");
}

TEST_F(AutoComputeSettingsTest, WithoutASpareNumberColumnASnackBarSaysSo) {
  // This leaves swap as the only number column, and it already holds a fee, so the picker would
  // have nothing to list.
  conn().run("UPDATE template_columns SET data_type = 'text' WHERE id IN ('gross', 'net', 'in')");
  auto* d = open("net");
  tap(feeRow(d, "FEE"));
  EXPECT_EQ(window.findChild<ColumnPickerPanel*>(), nullptr);
  EXPECT_EQ(snackTexts(),
            QStringList{"No spare number column to use. Add a number column for this cost first, then bind it here."});
}

// Needs no columns or trades: the dialogs under test get their state as arguments.
class AutoComputeInfoTest : public SheetDialogsTest {
 protected:
  std::vector<bool> met(const QList<CheckRow*>& rows) {
    std::vector<bool> out;
    for (auto* r : rows) out.push_back(r->met());
    return out;
  }
  // Clicks the first primary button found in the window, so just one dialog with such a button may
  // be open.
  void close() {
    auto* button = window.findChild<PrimaryButton*>();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    test::settle();
  }
};

TEST_F(AutoComputeInfoTest, FuturesRequirementsShowWhichAreMet) {
  int closed = 0;
  // A stock ticker: the ticker column exists but the line is not met.
  showAutoComputeInfoDialog(&window, true, true, true, true, false, [&] { ++closed; });
  test::settle();
  auto* d = window.findChild<AutoComputeInfoDialog*>();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->checkRows().size(), 3);
  EXPECT_EQ(d->checkRows()[0]->text(), "Ticker column with a US futures symbol");
  EXPECT_EQ(met(d->checkRows()), (std::vector<bool>{false, true, true}));
  grab("auto_compute_info");
  close();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(window.findChild<AutoComputeInfoDialog*>(), nullptr);

  showAutoComputeInfoDialog(&window, false, true, false, true, true);
  test::settle();
  EXPECT_EQ(met(window.findChild<AutoComputeInfoDialog*>()->checkRows()), (std::vector<bool>{true, false, false}));
}

TEST_F(AutoComputeInfoTest, NetRiskFallbackNoteTurnsGreenWithItsInputs) {
  struct Case {
    bool stopInputs, pnlColumn, pnl, riskColumn, risk;
    std::vector<bool> met;
  };
  // Each requirement has a flag for its column and one for its value. In the second case the risk
  // column exists but its value flag is false, so that line stays unmet, while the profit line
  // with both flags true is met.
  const Case cases[] = {
      {true, false, false, false, false, {false, false}},
      {false, true, true, true, false, {true, false}},  // risk 0
      {true, true, true, true, true, {true, true}},
  };
  for (const auto& k : cases) {
    showNetRiskResultInfoDialog(&window, k.stopInputs, k.pnlColumn, k.pnl, k.riskColumn, k.risk);
    test::settle();
    auto* d = window.findChild<NetRiskResultInfoDialog*>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(met(d->checkRows()), k.met);
    // The fallback note follows the stop inputs alone; the second case has a met line and still no
    // highlight.
    EXPECT_EQ(d->fallbackHighlighted(), k.stopInputs);
    EXPECT_EQ(d->fallbackNote()->styleSheet().contains("77, 156, 118"), k.stopInputs);
    // True for the first case only, so the image is written once.
    if (k.stopInputs && !k.pnl) grab("net_risk_result_info");
    // Without this the next pass could find the old dialog and compare it with the new case.
    close();
  }
}

}  // namespace
}  // namespace vp::state_tests

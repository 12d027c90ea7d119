/*
 * Covers the dialog that lists trades held back as duplicates and asks which of them to import
 * anyway. Candidates are generated, the dialog is driven by mouse on a shown window, and each
 * answer is appended to the fixture's list, so its length tells how often the dialog has answered.
 * An answer without a value means cancelled, while an empty set means go on without duplicates,
 * and callers depend on that difference. Candidates already merged into another row are listed but
 * cannot be chosen. The last test checks the list model by itself, for the zone of the entry
 * times.
 */
#include "presentation/screens/import/import_duplicates_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QTest>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "presentation/screens/trades/widgets/filters/filter_popup_parts.h"
#include "domain/utils/time_utils.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"

namespace vp {
namespace {

// The remainders keep day and minute to one digit, so the line stays well formed for large
// numbers: 31 gives 2024-03-05 09:31. The key uses the whole number and stays unique. A set
// mergedAnchorId is what marks a row as merged.
ImportDuplicateCandidate candidate(int i, bool merged = false) {
  ImportDuplicateCandidate c;
  c.key = "row_" + std::to_string(i);
  c.displayLine = "2024-03-0" + std::to_string(i % 9 + 1) + " 09:3" + std::to_string(i % 10) +
                  "  ES  Long  2 @ 5,120.25 → 5,131.50  +$1,125.00";
  if (merged) c.mergedAnchorId = "anchor";
  return c;
}

// Forceable rows come first and the merged ones carry on the numbering, so a row's index equals
// the number in its key: list(3, 2) gives row_0 to row_2 forceable, row_3 and row_4 merged.
DuplicateCandidateList list(int forceable, int merged) {
  auto out = std::make_shared<std::vector<ImportDuplicateCandidate>>();
  for (int i = 0; i < forceable; ++i) out->push_back(candidate(i));
  for (int i = 0; i < merged; ++i) out->push_back(candidate(forceable + i, true));
  return out;
}

class ImportDuplicatesDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(900, 700);
    window.setStyleSheet(QStringLiteral("background: #0C0C0E;"));
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    test::settle();
  }
  void TearDown() override {
    for (auto* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    test::settle();
  }
  // The summary's total is imported plus all the candidates, so 7 imported with 3 forceable and 2
  // merged reads as 12 trades. Returns null if no dialog came up.
  ImportDuplicatesDialog* open(DuplicateCandidateList candidates, int64_t imported) {
    showImportDuplicatesDialog(&window, std::move(candidates), imported, [this](std::optional<ChosenDuplicateKeys> keys) {
      answers.push_back(std::move(keys));
    });
    test::settle();
    QTest::qWait(200);  // the fade-in
    return window.findChild<ImportDuplicatesDialog*>();
  }
  void grab(const char* name) { EXPECT_TRUE(window.grab().save(test::screensDir() + "/" + name)); }
  void clickRow(ImportDuplicatesDialog* d, int row) {
    // rowRect is in the dialog's coordinates while the click goes to the viewport, hence the
    // mapping. Nothing is scrolled here, so the row must already be visible.
    const QRect r = d->rowRect(row);
    QTest::mouseClick(d->listView()->viewport(), Qt::LeftButton, {},
                      d->listView()->viewport()->mapFrom(d, r.center() + QPoint(60, 0)));
    test::settle();
  }
  QWidget window;
  // Filled by the dialog's callback, one entry for each dialog answered; it keeps growing when a
  // test opens several.
  std::vector<std::optional<ChosenDuplicateKeys>> answers;
};

TEST(ImportDuplicatesTextTest, SummaryNoteAndButton) {
  static const struct {
    int64_t total, existing, merged;
    const char* summary;
  } summaries[] = {
      {1, 1, 0, "Found 1 trades. 1 already exist in this sheet (matched by trade ID or full trade fingerprint)."},
      {15, 3, 2,
       "Found 15 trades. 3 already exist (matched by trade ID or fingerprint); 2 were previously merged into another "
       "row."},
      {12, 0, 2, "Found 12 trades. 2 were previously merged into another row and can't be re-imported."},
  };
  for (const auto& s : summaries)
    EXPECT_EQ(ImportDuplicatesDialog::summaryLine(s.total, s.existing, s.merged).toStdString(), s.summary);
  EXPECT_EQ(ImportDuplicatesDialog::mergedNote(1), "1 trade already merged into another row — auto-skipped.");
  EXPECT_EQ(ImportDuplicatesDialog::mergedNote(3), "3 trades already merged into another row — auto-skipped.");
  // Without ticks the label gives the new trades alone; with 2 ticked it gives the sum, 10 + 2 =
  // 12.
  EXPECT_EQ(ImportDuplicatesDialog::primaryLabel(10, 0), "Skip duplicates · Import 10");
  EXPECT_EQ(ImportDuplicatesDialog::primaryLabel(10, 2), "Import 12 (incl. 2 dup)");
}

TEST_F(ImportDuplicatesDialogTest, TickingRowsChangesTheButtonAndThePrimaryButtonReturnsTheSet) {
  ImportDuplicatesDialog* d = open(list(5, 0), 10);
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->noteLabel()->isVisible());
  clickRow(d, 1);
  clickRow(d, 3);
  EXPECT_EQ(d->chosen(), (ChosenDuplicateKeys{"row_1", "row_3"}));
  // The tick is read back through the model, which shows that the list and the dialog's chosen set
  // agree.
  EXPECT_EQ(d->listView()->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  test::settle();
  grab("import_duplicates_ticked.png");
  EXPECT_EQ(ImportDuplicatesDialog::primaryLabel(10, 2), "Import 12 (incl. 2 dup)");
  // A second click on the same rows has to take them out again; row 4 is then ticked alone, so the
  // answer cannot contain leftovers.
  clickRow(d, 1);
  clickRow(d, 3);
  EXPECT_TRUE(d->chosen().empty());
  clickRow(d, 4);
  QTest::mouseClick(d->primaryButton(), Qt::LeftButton);
  test::settle();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], (ChosenDuplicateKeys{"row_4"}));
  EXPECT_EQ(window.findChild<ImportDuplicatesDialog*>(), nullptr);
}

TEST_F(ImportDuplicatesDialogTest, CancelGivesNoneAndNothingTickedGivesAnEmptySet) {
  ImportDuplicatesDialog* d = open(list(1, 0), 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->summaryLabel()->text(),
            "Found 1 trades. 1 already exist in this sheet (matched by trade ID or full trade fingerprint).");
  grab("import_duplicates_single.png");
  // A ticked row must not leak into the answer when the dialog is cancelled.
  clickRow(d, 0);
  QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
  test::settle();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], std::nullopt);

  // The first dialog has been answered, so its pointer is replaced before any further use.
  d = open(list(2, 0), 3);
  ASSERT_NE(d, nullptr);
  QTest::mouseClick(d->primaryButton(), Qt::LeftButton);
  test::settle();
  ASSERT_EQ(answers.size(), 2u);
  ASSERT_TRUE(answers[1].has_value());
  EXPECT_TRUE(answers[1]->empty());

  // A barrier tap does not close it.
  d = open(list(2, 0), 3);
  QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("vpBlurredDialogLayer")), Qt::LeftButton, {}, QPoint(5, 5));
  test::settle();
  // Still the two earlier answers: the tap outside neither closed the dialog nor counted as a
  // cancel. TearDown removes the open dialog.
  EXPECT_EQ(answers.size(), 2u);
  EXPECT_NE(window.findChild<ImportDuplicatesDialog*>(), nullptr);
}

TEST_F(ImportDuplicatesDialogTest, MergedRowsAreDisabledAndNeverChosen) {
  ImportDuplicatesDialog* d = open(list(3, 2), 7);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->summaryLabel()->text(),
            "Found 12 trades. 3 already exist (matched by trade ID or fingerprint); 2 were previously merged into "
            "another row.");
  EXPECT_TRUE(d->noteLabel()->isVisible());
  EXPECT_EQ(d->noteLabel()->text(), "2 trades already merged into another row — auto-skipped.");
  // Row 3 is the first merged one, after the forceable rows 0 to 2.
  const QModelIndex merged = d->listView()->model()->index(3, 0);
  EXPECT_EQ(merged.flags() & Qt::ItemIsEnabled, Qt::NoItemFlags);
  EXPECT_EQ(merged.data(Qt::ToolTipRole).toString(),
            "This trade was already merged into another row. Re-importing would create a ghost copy — skipping.");
  // Tries both ways in: a click on one merged row and a direct toggle of the other. The refusal
  // has to sit in toggle too, as the disabled flag only stops the view.
  clickRow(d, 3);
  d->toggle(4);
  EXPECT_TRUE(d->chosen().empty());
  grab("import_duplicates_merged.png");
}

TEST_F(ImportDuplicatesDialogTest, AllMergedUsesTheCantReimportFormAndTheSingularNote) {
  // No forceable rows and one merged, so the total is 4 + 1 = 5 and the summary leaves out the
  // part about existing trades.
  ImportDuplicatesDialog* d = open(list(0, 1), 4);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->summaryLabel()->text(),
            "Found 5 trades. 1 were previously merged into another row and can't be re-imported.");
  EXPECT_EQ(d->noteLabel()->text(), "1 trade already merged into another row — auto-skipped.");
  grab("import_duplicates_all_merged.png");
  clickRow(d, 0);
  QTest::mouseClick(d->primaryButton(), Qt::LeftButton);
  test::settle();
  ASSERT_EQ(answers.size(), 1u);
  // An empty set, not a missing value: the user went on with the import and had nothing to add.
  EXPECT_EQ(answers[0], ChosenDuplicateKeys{});
}

// A grid of 525 trades of which 31 were held back: one tap ticks them all, one unticks them.
TEST_F(ImportDuplicatesDialogTest, SelectAllTicksEveryForceableRowAndClearUnticksThem) {
  ImportDuplicatesDialog* d = open(list(31, 2), 494);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->selectAllLink(), nullptr);
  ASSERT_NE(d->clearLink(), nullptr);
  EXPECT_TRUE(d->selectAllLink()->isVisible());
  EXPECT_EQ(d->selectAllLink()->label(), "Select all");
  EXPECT_EQ(d->clearLink()->label(), "Clear");
  // One row is ticked beforehand so that Select all must set rows instead of flipping them;
  // flipping would leave 30 chosen, not 31.
  clickRow(d, 4);
  QTest::mouseClick(d->selectAllLink(), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(d->chosen().size(), 31u);
  // Rows 0 to 30 are forceable and must be ticked; 31 and 32 are merged and must stay clear.
  for (int row = 0; row < 33; ++row)
    EXPECT_EQ(d->listView()->model()->index(row, 0).data(Qt::CheckStateRole).toInt(),
              row < 31 ? Qt::Checked : Qt::Unchecked)
        << row;
  grab("import_duplicates_select_all.png");
  QTest::mouseClick(d->clearLink(), Qt::LeftButton);
  test::settle();
  EXPECT_TRUE(d->chosen().empty());
  EXPECT_EQ(d->listView()->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  QTest::mouseClick(d->selectAllLink(), Qt::LeftButton);
  QTest::mouseClick(d->primaryButton(), Qt::LeftButton);
  test::settle();
  ASSERT_EQ(answers.size(), 1u);
  ASSERT_TRUE(answers[0].has_value());
  EXPECT_EQ(answers[0]->size(), 31u);
  EXPECT_FALSE(answers[0]->contains("row_31"));

  // Nothing to tick, nothing to select.
  d = open(list(0, 2), 4);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->selectAllLink(), nullptr);
  // No link of any kind is left, so Clear is gone along with Select all.
  EXPECT_EQ(d->findChild<TextLink*>(), nullptr);
}

TEST_F(ImportDuplicatesDialogTest, SkippedWhenTheWindowHasGone) {
  QPointer<QWidget> gone;
  showImportDuplicatesDialog(gone, list(2, 0), 1, [this](std::optional<ChosenDuplicateKeys> k) { answers.push_back(k); });
  // Checked without a settle: the callback has to run inside the call itself. It gets the same
  // answer as a cancel, so no duplicate is forced when the user could not be asked.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], std::nullopt);
}

}  // namespace
}  // namespace vp

namespace vp {
namespace {

// The importer writes a line's entry on the computer's clock; the list shows it in the
// display zone and leaves the rest, and any line that does not begin so, as written.
TEST(ImportDuplicatesModelZone, EntryTimesInTheDisplayZone) {
  const auto* utc = utcZone();
  const auto tokyo = findZone("Asia/Tokyo");
  ASSERT_TRUE(tokyo.zone);
  // The computer's zone is pinned to UTC so that the text 14:05 matches entryTimeMs whatever
  // machine runs the test. This is global state, and the call with nullptr at the end puts it
  // back.
  setLocalZoneForTesting(utc);
  auto candidates = std::make_shared<std::vector<ImportDuplicateCandidate>>();
  ImportDuplicateCandidate entry;
  entry.key = "a";
  entry.displayLine = "03/07 14:05 \u00B7 AAPL \u00B7 Long";
  entry.entryTimeMs = 1709820300000;  // 2024-03-07T14:05:00Z
  ImportDuplicateCandidate other = entry;
  other.key = "b";
  // Same entry time but different text: 09:05 is not what the instant reads in the computer's
  // zone, so the model must not rewrite it.
  other.displayLine = "03/07 09:05 \u00B7 AAPL \u00B7 Long";  // another zone's wall clock
  ImportDuplicateCandidate none;
  none.key = "c";
  none.displayLine = "AAPL \u00B7 Long";
  candidates->push_back(entry);
  candidates->push_back(other);
  candidates->push_back(none);
  // The model gets a pointer to this set, so the set is declared first and outlives it.
  const ChosenDuplicateKeys chosen;
  ImportDuplicatesModel model(candidates, &chosen, nullptr, tokyo.zone);
  // 14:05 UTC is 23:05 in Tokyo, nine hours ahead and still on the same day; what follows the time
  // is unchanged.
  EXPECT_EQ(model.data(model.index(0), Qt::DisplayRole).toString().toStdString(), "03/07 23:05 \u00B7 AAPL \u00B7 Long");
  EXPECT_EQ(model.data(model.index(1), Qt::DisplayRole).toString().toStdString(), other.displayLine);
  EXPECT_EQ(model.data(model.index(2), Qt::DisplayRole).toString().toStdString(), none.displayLine);
  // Built without a zone, the model leaves even a matching line as it was written.
  ImportDuplicatesModel asWritten(candidates, &chosen);
  EXPECT_EQ(asWritten.data(asWritten.index(0), Qt::DisplayRole).toString().toStdString(), entry.displayLine);
  setLocalZoneForTesting(nullptr);
}

}  // namespace
}  // namespace vp

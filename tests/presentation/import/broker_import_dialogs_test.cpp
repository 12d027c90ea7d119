/*
 * Opens the result, error and loading dialogs of a broker import on a shown window and checks what
 * they display and what closes them. Dialogs are reached from outside, by object name or widget
 * type, because the result and error calls used here hand back nothing to hold. The fixture's
 * window is the one piece of shared state, so a test has to close a dialog before opening the next
 * or a lookup may find the old one. Clicks and opens are followed by a settle before anything is
 * checked.
 */
#include "presentation/screens/import/broker_import_dialogs.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "presentation/widgets/primary_button.h"

namespace vp {
namespace {

class BrokerImportDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(700, 520);
    window.setStyleSheet(QStringLiteral("background: #0C0C0E;"));
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    test::settle();
  }
  // Takes direct children only: deleting a child destroys its descendants too, so a recursive list
  // would hold dangling pointers by the second pass.
  void TearDown() override {
    for (auto* child : window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    test::settle();
  }
  // Reads the rows from the dynamic properties rowLabel and rowValue, not from painted text; a row
  // without them would come back as an empty label and 0.
  QList<QPair<QString, qlonglong>> rows() {
    QList<QPair<QString, qlonglong>> out;
    for (QWidget* row : window.findChildren<QWidget*>(QStringLiteral("vpResultRow")))
      out << qMakePair(row->property("rowLabel").toString(), row->property("rowValue").toLongLong());
    return out;
  }
  QWidget* layer() { return window.findChild<QWidget*>(QStringLiteral("vpBlurredDialogLayer")); }
  // Needs an open layer, since the click goes straight to its widget. The point (4, 4) is the
  // layer's top left corner, clear of the dialog in the middle.
  void tapBarrier() {
    QTest::mouseClick(layer(), Qt::LeftButton, {}, QPoint(4, 4));
    test::settle();
  }
  QWidget window;
};

TEST_F(BrokerImportDialogsTest, ResultRowsAndTotalLine) {
  ImportResult result;
  result.total = 15;
  result.imported = 10;
  result.duplicates = 4;
  // 1,234,900 microseconds are 1234.9 ms; the total line below expects 1234ms, so the fraction is
  // cut, not rounded.
  result.duration = std::chrono::microseconds(1'234'900);
  int closed = 0;
  // The leading 1 is the number of duplicates loaded by force. It moves from one count to the
  // other: 10 + 1 = 11 imported, 4 - 1 = 3 skipped, with a line of its own in between.
  showBrokerImportResultDialog(1, &window, result, {QStringLiteral("Tradovate Import")}, [&closed] { ++closed; });
  test::settle();
  QTest::qWait(200);
  using Rows = QList<QPair<QString, qlonglong>>;
  EXPECT_EQ(rows(), (Rows{{"Imported", 11}, {"  · loaded as forced duplicates", 1}, {"Duplicates skipped", 3}}));
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("vpResultTotal"))->text(), "Total trades: 15 · 1234ms");
  EXPECT_TRUE(window.grab().save(test::screensDir() + "/broker_import_result.png"));
  QTest::mouseClick(window.findChild<PrimaryButton*>(), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(layer(), nullptr);

  // Skipped and errors only above zero; the barrier closes it.
  result.skipped = 2;
  result.failed = 3;
  // With 0 forced the extra line is absent and the counts stay as they are in the result, 10 and
  // 4.
  showBrokerImportResultDialog(0, &window, result, topStepImportResultCopy(), [&closed] { ++closed; });
  test::settle();
  QTest::qWait(200);
  EXPECT_EQ(rows(), (Rows{{"Imported", 10}, {"Duplicates skipped", 4}, {"Skipped (empty rows)", 2}, {"Errors", 3}}));
  EXPECT_TRUE(window.grab().save(test::screensDir() + "/broker_import_result_topstep.png"));
  tapBarrier();
  EXPECT_EQ(closed, 2);
}

TEST_F(BrokerImportDialogsTest, VariantsTitlesAndTotalLines) {
  ImportResult result;
  result.total = 3;
  const struct {
    BrokerImportResultCopy copy;
    const char* title;
    const char* total;
  } cases[] = {
      {ctraderImportResultCopy(), "cTrader Import", "Total trades: 3 · 0ms"},
      {topStepImportResultCopy(), "TopStep Import", "Total rows: 3 · 0ms"},
      {mt5ImportResultCopy(), "MT5 Import", "Total positions: 3 · 0ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    showBrokerImportResultDialog(0, &window, result, c.copy);
    test::settle();
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("vpDialogTitle"))->text(), c.title);
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("vpResultTotal"))->text(), c.total);
    // Closing inside the loop matters: the title and total are looked up by name, and a dialog
    // left open could answer for the next case.
    tapBarrier();
    EXPECT_EQ(layer(), nullptr);
  }
}

TEST_F(BrokerImportDialogsTest, ErrorClosesOnTapAndProgressDoesNot) {
  showBrokerImportError(&window, QStringLiteral("Could not read file."));
  test::settle();
  QTest::qWait(200);
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("vpDialogTitle"))->text(), "Import Error");
  EXPECT_TRUE(window.grab().save(test::screensDir() + "/broker_import_error.png"));
  tapBarrier();
  EXPECT_EQ(layer(), nullptr);

  BrokerImportLoadingHandle loading = showBrokerImportLoadingDialog(&window, QStringLiteral("Reading file…"));
  ASSERT_NE(loading.dialog, nullptr);
  loading.dialog->setProgressText(QStringLiteral("Importing 120 trades…"));
  test::settle();
  QTest::qWait(200);
  EXPECT_TRUE(window.grab().save(test::screensDir() + "/broker_import_progress.png"));
  tapBarrier();
  // The same barrier tap that closed the error must leave the progress dialog and its text alone;
  // the handle's close is what ends it.
  ASSERT_NE(loading.dialog, nullptr);
  EXPECT_EQ(loading.dialog->progressText(), "Importing 120 trades…");
  loading.close(std::nullopt);
  test::settle();
  EXPECT_EQ(layer(), nullptr);
}

TEST_F(BrokerImportDialogsTest, SkippedWhenTheWindowHasGone) {
  // A null QPointer acts as a window destroyed before the dialog was due. The result call still
  // runs its closed callback, so a caller waiting for it goes on, and the loading call gives a
  // handle with no dialog that callers must test for.
  QPointer<QWidget> gone;
  int closed = 0;
  showBrokerImportResultDialog(0, gone, ImportResult{}, {QStringLiteral("X")}, [&closed] { ++closed; });
  showBrokerImportError(gone, QStringLiteral("x"));
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(showBrokerImportLoadingDialog(gone, QStringLiteral("x")).dialog, nullptr);
}

}  // namespace
}  // namespace vp

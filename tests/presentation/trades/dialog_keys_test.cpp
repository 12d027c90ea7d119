// Dialogs of the overlay driven by keys: each starts with the keyboard inside, Tab goes
// round its own controls and never to the page behind, and Escape closes it as "Cancel".
#include <gtest/gtest.h>

#include <QLineEdit>

#include "../accessibility_walk.h"
#include "presentation/screens/import/import_results_dialog.h"
#include "presentation/screens/import/import_target_dialog.h"
#include "presentation/screens/trades/dialogs/create_sheet_dialog.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "sheet_dialogs_fixture.h"

namespace vp::state_tests {
namespace {

class DialogKeysTest : public SheetDialogsTest {
 protected:
  void SetUp() override {
    SheetDialogsTest::SetUp();
    page = new QLineEdit(&window);  // the page behind, holding the keyboard before
    page->setObjectName(QStringLiteral("page"));
    page->show();
    page->setFocus(Qt::OtherFocusReason);
    test::settle();
  }
  QWidget* layer() const {
    QWidget* top = nullptr;
    for (auto* l : window.findChildren<QWidget*>(QStringLiteral("vpBlurredDialogLayer"), Qt::FindDirectChildrenOnly))
      if (l->isVisible()) top = l;
    return top;
  }
  // Tab held down: the keyboard never leaves the dialog. Then Escape closes it and the
  // keyboard is back on the page.
  void checkKeyboardStaysAndEscapeCloses(const char* what) {
    SCOPED_TRACE(what);
    QWidget* open = layer();
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(open->isAncestorOf(QApplication::focusWidget())) << "starts inside";
    EXPECT_TRUE(test::namelessControls(open).isEmpty()) << test::namelessControls(open).join("\n").toStdString();
    for (int i = 0; i < 40; ++i) {
      test::press(i % 3 ? Qt::Key_Tab : Qt::Key_Backtab, i % 3 ? Qt::NoModifier : Qt::ShiftModifier);
      ASSERT_TRUE(open->isAncestorOf(QApplication::focusWidget())) << "after " << i << " presses";
    }
    test::press(Qt::Key_Escape);
    EXPECT_EQ(layer(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), page);
  }
  QLineEdit* page = nullptr;
};

TEST_F(DialogKeysTest, NewSheetStartsOnItsNameAndEscapeCancels) {
  std::optional<std::optional<std::string>> result;
  showCreateSheetDialog(&window, c(), {}, [&](std::optional<std::string> id) { result = id; });
  test::settle();
  EXPECT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr) << "the name field";
  checkKeyboardStaysAndEscapeCloses("new sheet");
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->has_value());
  EXPECT_EQ(count("SELECT COUNT(*) FROM sheets"), 1);
}

TEST_F(DialogKeysTest, ImportDestinationCancelsOnEscapeThoughItsBarrierIgnoresClicks) {
  bool answered = false;
  std::optional<ImportTarget> target;
  showImportTargetDialog(&window, c(), [&](std::optional<ImportTarget> t) {
    answered = true;
    target = t;
  });
  test::settle();
  checkKeyboardStaysAndEscapeCloses("import destination");
  EXPECT_TRUE(answered);
  EXPECT_FALSE(target.has_value());
}

TEST_F(DialogKeysTest, ImportCompleteClosesOnEscapeAndOnReturnAsDone) {
  ImportResult result;
  result.total = result.imported = 3;
  int closed = 0;
  showImportResultsDialog(&window, 0, result, c(), [&] { ++closed; });
  test::settle();
  checkKeyboardStaysAndEscapeCloses("import complete");
  EXPECT_EQ(closed, 1);
  showImportResultsDialog(&window, 0, result, c(), [&] { ++closed; });
  test::settle();
  ASSERT_NE(layer(), nullptr);
  test::press(Qt::Key_Return);
  EXPECT_EQ(layer(), nullptr);
  EXPECT_EQ(closed, 2);
}

// A dialog opened over another keeps the keyboard until it goes; the one below then has
// it again, and only then the page.
TEST_F(DialogKeysTest, ADialogOverADialogHandsTheKeyboardBackInTurn) {
  auto build = [](const QString& name) {
    return [name](const DialogClose& close) -> QWidget* {
      auto* box = new QWidget;
      box->setObjectName(name);
      box->resize(300, 120);
      auto* field = new QLineEdit(box);
      field->setAccessibleName(name);
      auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [close] { close(std::nullopt); }, box);
      cancel->move(0, 40);
      auto* ok = new PrimaryButton(QStringLiteral("OK"), [close] { close(QVariant(true)); }, box);
      ok->move(100, 40);
      return box;
    };
  };
  std::vector<std::string> answers;
  showBlurredDialog(&window, build("lower"), [&](std::optional<QVariant> v) { answers.push_back(v ? "lower ok" : "lower cancel"); });
  test::settle();
  QWidget* lower = window.findChild<QWidget*>(QStringLiteral("lower"));
  ASSERT_TRUE(lower->isAncestorOf(QApplication::focusWidget()));
  showBlurredDialog(&window, build("upper"), [&](std::optional<QVariant> v) { answers.push_back(v ? "upper ok" : "upper cancel"); });
  test::settle();
  QWidget* upper = window.findChild<QWidget*>(QStringLiteral("upper"));
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(upper->isAncestorOf(QApplication::focusWidget())) << i;
    test::press(Qt::Key_Tab);
  }
  ASSERT_TRUE(test::tabUntil([] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }));
  test::press(Qt::Key_Return);  // from its field: the upper dialog's one primary action
  EXPECT_EQ(answers, std::vector<std::string>{"upper ok"});
  ASSERT_TRUE(lower->isAncestorOf(QApplication::focusWidget()));
  test::press(Qt::Key_Escape);
  EXPECT_EQ(answers, (std::vector<std::string>{"upper ok", "lower cancel"}));
  EXPECT_EQ(QApplication::focusWidget(), page);
}

}  // namespace
}  // namespace vp::state_tests

// The trades screen driven by keys alone: Tab out of the grid to the toolbar and its
// shortcuts, a cell edited and undone, the row menu, Add Trade; and what a screen reader
// hears of the screen and its grid.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "../accessibility_walk.h"
#include "presentation/screens/trades/dialogs/add_trade_dialog.h"
#include "presentation/screens/trades/widgets/toolbar_icon_button.h"
#include "presentation/screens/trades/widgets/trades_toolbar.h"
#include "presentation/widgets/primary_button.h"
#include "trades_grid_fixture.h"

namespace vp::ui_tests {
namespace {

using state::CellAddress;
using test::press;

class TradesKeyboardTest : public TradesGridTest {
 protected:
  void SetUp() override {
    TradesGridTest::SetUp();
    addTextColumns(2);
    addTrade("t1", Json{{"c0", "a1"}}, 3);
    addTrade("t2", Json{{"c0", "a2"}}, 2);
  }
  // A fresh screen in an active window: the grid holds the keyboard, nothing is current.
  void open() {
    show();
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.get());
    test::settle();
    ASSERT_EQ(QApplication::focusWidget(), table()->focusScope());
    ASSERT_FALSE(focused());
  }
  TradesToolbar* toolbar() { return table()->toolbar(); }
  QWidget* focus() { return QApplication::focusWidget(); }
  std::string stored(const std::string& id, const std::string& column) {
    const auto trade = db->tradesDao().getTradeById(id);
    return trade && trade->data.contains(column) ? trade->data[column].get<std::string>() : std::string();
  }
  QWidget* dialogLayer() { return window->findChild<QWidget*>(QStringLiteral("vpBlurredDialogLayer")); }
};

TEST_F(TradesKeyboardTest, TabLeavesTheGridForTheToolbarAndCtrlIOpensTheImportFlow) {
  open();
  QStringList imports;
  ToolbarImportActions actions = defaultToolbarImportActions();
  actions.tradesCsv = [&](QWidget*, state::ProviderContainer&) { imports << "trades csv"; };
  toolbar()->setImportActions(actions);

  ASSERT_TRUE(test::tabUntil([&] { return focus() == toolbar()->importButton(); }));
  window->grab().toImage().save(test::screensDir() + "/focus_ring_toolbar_import.png");
  // Tab reaches the grid again and leaves it once more: no trap.
  ASSERT_TRUE(test::tabUntil([&] { return focus() == table()->focusScope(); }));
  EXPECT_TRUE(focused().has_value()) << "reached by Tab, the grid has a current cell";
  press(Qt::Key_Tab);
  EXPECT_NE(focus(), table()->focusScope());

  EXPECT_TRUE(toolbar()->importButton()->toolTip().contains(QKeySequence(Qt::CTRL | Qt::Key_I).toString(QKeySequence::NativeText)));
  press(Qt::Key_I, Qt::ControlModifier);
  ASSERT_NE(openAppMenuPanel(), nullptr) << "Ctrl+I opens the import menu";
  ASSERT_TRUE(openAppMenuPanel()->isAncestorOf(focus())) << "the menu takes the keyboard";
  press(Qt::Key_Return);  // its first row: "Import Trades CSV"
  EXPECT_EQ(openAppMenuPanel(), nullptr);
  EXPECT_EQ(imports, QStringList{"trades csv"});
}

TEST_F(TradesKeyboardTest, CtrlTabAndF6LeaveTheGridBothWays) {
  open();
  // Where Tab and Shift+Tab take the keyboard from the grid.
  press(Qt::Key_Tab);
  QWidget* const after = focus();
  table()->focusScope()->setFocus(Qt::OtherFocusReason);
  press(Qt::Key_Backtab, Qt::ShiftModifier);
  QWidget* const before = focus();
  ASSERT_NE(after, table()->focusScope());
  ASSERT_NE(before, table()->focusScope());
  struct Case {
    const char* keys;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    QWidget* lands;
  };
  const Case cases[] = {
      {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, after},
      {"F6", Qt::Key_F6, Qt::NoModifier, after},
      {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, before},
      {"Shift+F6", Qt::Key_F6, Qt::ShiftModifier, before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    table()->focusScope()->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(focus(), table()->focusScope());
    press(c.key, c.mods);
    EXPECT_EQ(focus(), c.lands);
  }
  // An open cell editor keeps them.
  table()->focusScope()->setFocus(Qt::OtherFocusReason);
  focusCell(CellAddress{"t1", "c0"});
  press(Qt::Key_Return);
  ASSERT_NE(body()->editor(), nullptr);
  QWidget* const field = focus();
  press(Qt::Key_F6);
  press(Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(focus(), field);
}

TEST_F(TradesKeyboardTest, ACellIsEditedAndUndoneByKeysAndShortcutsLeaveTheEditorItsKeys) {
  open();
  press(Qt::Key_Down);  // nothing was current: the first cell in view becomes it
  EXPECT_EQ(focused(), std::optional<CellAddress>({"t1", "c0"}));
  press(Qt::Key_Return);
  ASSERT_NE(body()->editor(), nullptr);
  auto* field = qobject_cast<QLineEdit*>(focus());
  ASSERT_NE(field, nullptr);
  field->selectAll();
  QTest::keyClicks(field, "new");
  // A toolbar shortcut pressed meanwhile does not take the editor's keys.
  press(Qt::Key_F, Qt::ControlModifier);
  press(Qt::Key_N, Qt::ControlModifier);
  EXPECT_FALSE(c().read(state::filterPanelOpenProvider));
  EXPECT_EQ(window->findChild<AddTradeDialog*>(), nullptr);
  ASSERT_EQ(focus(), field);
  press(Qt::Key_Return);
  EXPECT_EQ(stored("t1", "c0"), "new");
  press(Qt::Key_Escape);  // leaves the editor opened on the next row
  ASSERT_EQ(body()->editor(), nullptr);
  ASSERT_EQ(focus(), table()->focusScope());
  press(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(stored("t1", "c0"), "a1");
}

TEST_F(TradesKeyboardTest, ShiftF10AndTheMenuKeyOpenTheRowMenuAndEscapeGivesTheKeyboardBack) {
  open();
  for (const auto& [key, mods] : {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
    SCOPED_TRACE(key);
    focusCell(CellAddress{"t2", "c1"});
    press(key, mods);
    ASSERT_NE(openAppMenuPanel(), nullptr);
    EXPECT_EQ(selected(), std::optional<std::string>("t2"));
    EXPECT_TRUE(openAppMenuPanel()->isAncestorOf(focus()));
    press(Qt::Key_Down);
    EXPECT_TRUE(openAppMenuPanel()->isAncestorOf(focus()));
    press(Qt::Key_Escape);
    EXPECT_EQ(openAppMenuPanel(), nullptr);
    EXPECT_EQ(focus(), table()->focusScope());
    select(std::nullopt);
  }
}

TEST_F(TradesKeyboardTest, AddTradeIsOpenedFilledAndSubmittedByKeys) {
  addColumn("d", "", "date", 2);
  addColumn("asset", "ASSET", "text", 3);
  addColumn("dir", "", "dropdown", 4);
  conn().run(R"(UPDATE template_columns SET dropdown_options = '["Long","Short"]', display_name = 'Direction'
                WHERE id = 'dir')");
  open();
  const int64_t before = count("SELECT COUNT(*) FROM trades");
  press(Qt::Key_N, Qt::ControlModifier);
  auto* dialog = window->findChild<AddTradeDialog*>();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->isAncestorOf(focus())) << "the dialog starts on its first text field";

  // Tab goes round every control of the dialog and never reaches the page behind.
  QList<QWidget*> visited;
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(dialog->isAncestorOf(focus())) << i;
    if (!visited.contains(focus())) visited << focus();
    press(Qt::Key_Tab);
  }
  QStringList kinds;
  for (QWidget* w : visited) kinds << QString::fromLatin1(w->metaObject()->className());
  EXPECT_TRUE(visited.contains(dialog->trigger("d"))) << kinds.join(", ").toStdString();
  EXPECT_TRUE(visited.contains(dialog->dropdown("asset")));
  EXPECT_TRUE(visited.contains(dialog->dropdown("dir")));
  EXPECT_TRUE(kinds.contains("vp::AddTradeChip")) << "the session chips";
  PrimaryButton* add = nullptr;
  for (auto* b : dialog->findChildren<PrimaryButton*>())
    if (b->accessibleLabel() == "Add") add = b;
  ASSERT_NE(add, nullptr);
  EXPECT_TRUE(visited.contains(add));
  EXPECT_TRUE(test::namelessControls(dialog).isEmpty()) << test::namelessControls(dialog).join("\n").toStdString();

  // A direction chosen from its list by keys, a text typed, and Return adds the trade.
  ASSERT_TRUE(test::tabUntil([&] { return focus() == dialog->dropdown("dir"); }));
  press(Qt::Key_Space);
  ASSERT_TRUE(dialog->dropdown("dir")->isOpen());
  press(Qt::Key_Down);
  press(Qt::Key_Return);
  EXPECT_EQ(dialog->dropdown("dir")->shownText(), "Short");
  EXPECT_EQ(focus(), dialog->dropdown("dir"));
  ASSERT_TRUE(test::tabUntil([&] { return focus() == dialog->textField("c0"); }));
  QTest::keyClicks(focus(), "typed");
  ASSERT_TRUE(test::tabUntil([&] { return focus() == add; }));
  window->grab().toImage().save(test::screensDir() + "/focus_ring_dialog_add_button.png");
  ASSERT_TRUE(test::tabUntil([&] { return focus() == dialog->textField("c0"); }));
  press(Qt::Key_Return);
  // The trade is written on a worker and the dialog closes when the write lands: a busy
  // machine takes more than a few passes of the event loop for it.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return window->findChild<AddTradeDialog*>() == nullptr;
  }, 10000));
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), before + 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE json_extract(data, '$.c0') = 'typed' AND "
                  "json_extract(data, '$.dir') = 'Short'"),
            1);
}

TEST_F(TradesKeyboardTest, EscapeClosesAddTradeAndTheKeyboardGoesBack) {
  open();
  ASSERT_TRUE(test::tabUntil([&] { return focus() == toolbar()->addTradeButton(); }));
  press(Qt::Key_Space);
  ASSERT_NE(window->findChild<AddTradeDialog*>(), nullptr);
  // A shortcut of the page waits while the dialog holds the keyboard.
  press(Qt::Key_I, Qt::ControlModifier);
  EXPECT_EQ(openAppMenuPanel(), nullptr);
  press(Qt::Key_Escape);
  EXPECT_EQ(window->findChild<AddTradeDialog*>(), nullptr);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 2);
  EXPECT_EQ(focus(), toolbar()->addTradeButton());
}

TEST_F(TradesKeyboardTest, EveryFocusableControlOfTheScreenHasANameAndARole) {
  open();
  EXPECT_TRUE(test::namelessControls(window.get()).isEmpty())
      << test::namelessControls(window.get()).join("\n").toStdString();
  QAccessibleInterface* import = QAccessible::queryAccessibleInterface(toolbar()->importButton());
  ASSERT_NE(import, nullptr);
  EXPECT_EQ(import->role(), QAccessible::Button);
  EXPECT_TRUE(import->text(QAccessible::Name).startsWith("Import CSV"));
}

TEST_F(TradesKeyboardTest, TheGridIsATableWhoseCellsAreMadeWhenAsked) {
  open();
  ASSERT_TRUE(table()->focusScope()->property("vpTradesGridTable").isValid());
  QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(table()->focusScope());
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->role(), QAccessible::Table);
  EXPECT_EQ(grid->text(QAccessible::Name), "Trades");
  QAccessibleTableInterface* t = grid->tableInterface();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->rowCount(), 2);
  EXPECT_EQ(t->columnCount(), 2);
  EXPECT_EQ(t->columnDescription(1), "Col 1");
  QAccessibleInterface* cell = t->cellAt(1, 0);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->role(), QAccessible::Cell);
  EXPECT_EQ(cell->text(QAccessible::Name), "a2");
  EXPECT_EQ(cell->parent(), grid);
  EXPECT_EQ(t->cellAt(1, 0), cell) << "asked again, the same cell";
  EXPECT_EQ(t->cellAt(2, 0), nullptr);
  EXPECT_EQ(t->cellAt(0, 2), nullptr);
  EXPECT_EQ(grid->focusChild(), nullptr);
  press(Qt::Key_Down);
  ASSERT_NE(grid->focusChild(), nullptr);
  EXPECT_EQ(grid->focusChild()->tableCellInterface()->rowIndex(), 0);
  EXPECT_TRUE(grid->focusChild()->state().focused);
  EXPECT_EQ(t->selectedCells().size(), 1);
}

// A reader may ask for any row of a long sheet: it gets that row alone, and the cells made
// for it do not pile up.
TEST_F(TradesKeyboardTest, TheLastOfManyRowsIsAnsweredOnItsOwn) {
  conn().run("BEGIN");
  for (int i = 0; i < 20000; ++i)
    conn().run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at) VALUES (?, ?, 's1', ?, ?, 0)",
               "m" + std::to_string(i), std::string(kUser), "{\"c0\":\"v" + std::to_string(i) + "\"}",
               int64_t(-i));
  conn().run("COMMIT");
  open();
  for (int i = 0; i < 500 && body()->trades().size() < 20002; ++i) QTest::qWait(10);  // read on a worker
  QAccessibleTableInterface* t = QAccessible::queryAccessibleInterface(table()->focusScope())->tableInterface();
  ASSERT_EQ(t->rowCount(), 20002);
  EXPECT_EQ(t->cellAt(20001, 0)->text(QAccessible::Name), "v19999");
  for (int i = 0; i < 10000; ++i) ASSERT_NE(t->cellAt(i, i % 2), nullptr);
  EXPECT_EQ(t->cellAt(20001, 0)->text(QAccessible::Name), "v19999");
}

}  // namespace
}  // namespace vp::ui_tests

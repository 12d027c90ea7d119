#pragma once
// A trades screen over a real database: the fixture's template with text columns c0..cN,
// trades added by the test, shown in a window 1000 x 600.
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <memory>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "presentation/screens/trades/trades_screen.h"
#include "presentation/screens/trades/widgets/trades_table.h"
#include "presentation/screens/trades/widgets/trades_table_body.h"
#include "presentation/screens/trades/widgets/trades_table_header.h"
#include "presentation/widgets/app_menu.h"
#include "state/providers/trade_detail_provider.h"
#include "state/providers/trades_table_prefs.h"
#include "state/providers/trades_table_provider.h"
#include "state/providers/trades_table_undo.h"
#include "state/providers/trades_table_view_state.h"
#include "state/support/state_db_fixture.h"

namespace vp::ui_tests {

using state_tests::StateDbTest;

class TradesGridTest : public StateDbTest {
 protected:
  void TearDown() override {
    dismissAppMenu();
    screen.reset();
    window.reset();
    test::settle();
    StateDbTest::TearDown();
  }
  // Text columns c0..c(n-1), 120 px wide.
  void addTextColumns(int n, int width = 120) {
    for (int i = 0; i < n; ++i) {
      const std::string id = "c" + std::to_string(i);
      addColumn(id, "", "text", i);
      conn().run("UPDATE template_columns SET width = ?, display_name = ? WHERE id = ?", int64_t(width),
                 "Col " + std::to_string(i), id);
    }
  }
  void show(int width = 1000, int height = 600) {
    window = std::make_unique<QWidget>();
    window->resize(width, height);
    screen = std::make_unique<TradesScreen>(c(), window.get());
    screen->resize(width, height);
    window->show();
    test::settle();
  }
  TradesTable* table() const { return screen->table(); }
  TradesTableBody* body() const { return table()->body(); }
  void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(table()->focusScope(), static_cast<Qt::Key>(k), mods);
    test::settle();
  }
  std::vector<std::string> shownIds() {
    std::vector<std::string> out;
    for (const auto& t : c().read(state::displayTradesProvider)) out.push_back(t->id);
    return out;
  }
  void select(std::optional<std::string> id) { c().notifier(state::selectedRowProvider).set(std::move(id)); }
  void focusCell(std::optional<state::CellAddress> cell) { c().notifier(state::focusedCellProvider).set(std::move(cell)); }
  std::optional<std::string> selected() { return c().read(state::selectedRowProvider); }
  std::optional<state::CellAddress> focused() { return c().read(state::focusedCellProvider); }
  QPoint rowNumberCenter(int row) const { return QPoint(25, body()->rowRect(row).center().y()); }

  std::unique_ptr<QWidget> window;
  std::unique_ptr<TradesScreen> screen;
};

}  // namespace vp::ui_tests

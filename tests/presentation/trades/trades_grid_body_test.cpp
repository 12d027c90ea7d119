// Rows, the row menu, merge mode, horizontal scrolling and a picture of the grid.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QWheelEvent>

#include "data/database/daos/trade_fills_dao.h"
#include "data/database/daos/template_dao.h"
#include "presentation/screens/trades/widgets/row_context_menu.h"
#include "presentation/screens/trades/widgets/merge_bottom_bar.h"
#include "presentation/widgets/primary_button.h"
#include "trades_grid_fixture.h"

namespace vp::ui_tests {
namespace {

using grid::MergeSlot;
using state::CellAddress;

class TradesGridBodyTest : public TradesGridTest {
 protected:
  // The distance goes in as a pixel delta, with the angle delta left empty. A negative dx scrolls
  // to the right. sendEvent delivers straight to the target, wherever the real pointer is.
  void wheel(QWidget* target, int dx) {
    const QPointF pos(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent e(pos, target->mapToGlobal(pos), QPoint(dx, 0), QPoint(), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
    test::settle();
  }
};

// Turns a menu into plain texts so that a whole menu compares in one step: a dash for a divider, "
// (off)" for a disabled item, then " (red)" for a destructive one.
QStringList labelsOf(const QList<AppMenuItem>& items) {
  QStringList out;
  for (const auto& i : items) out << (i.isDivider ? QStringLiteral("—") : i.label + (i.enabled ? "" : " (off)") + (i.destructive ? " (red)" : ""));
  return out;
}

// Sets nothing but the side of each fill, which is what the split cases below vary.
std::vector<db::TradeFill> fills(std::initializer_list<const char*> sides) {
  std::vector<db::TradeFill> out;
  for (const char* s : sides) {
    db::TradeFill f;
    f.side = s;
    out.push_back(f);
  }
  return out;
}

TEST(RowMenuItems, ItemsTable) {
  db::Trade manual;
  manual.source = "manual";
  db::Trade edited = manual;
  edited.isEdited = true;
  // An empty object is enough to count as original data. The edited trade without it gets no reset
  // item, so the edited flag alone does not offer one.
  edited.rare.toWrite().originalData = Json::object();
  db::Trade editedNoOriginal = manual;
  editedNoOriginal.isEdited = true;
  db::Trade synced = manual;
  synced.source = "api_sync";
  db::Trade organized = manual;
  organized.source = "user_organized";
  const QStringList base = {"Fills", "Split trade\u2026 (off)", "Merge into this trade\u2026", "—", "Share Trade", "—",
                            "Hide Row"};
  static const struct {
    const char* name;
    const db::Trade* trade;
    std::vector<db::TradeFill> fills;
    bool reset, split, del;
  } cases[] = {
      {"manual", &manual, fills({"BUY", "SELL"}), false, false, true},
      {"edited with original", &edited, fills({}), true, false, true},
      {"edited without original", &editedNoOriginal, fills({}), false, false, true},
      {"2 buys 1 sell", &manual, fills({"BUY", "buy", "SELL"}), false, true, true},
      {"buys only", &manual, fills({"BUY", "BUY", "BUY"}), false, false, true},
      {"synced", &synced, fills({}), false, false, false},
      {"organised", &organized, fills({}), false, false, true},
  };
  // The split cases show that sides compare without regard to case: BUY, buy and SELL can be
  // split, while one BUY with one SELL cannot. If "buy" were not taken as a buy, those two cases
  // would look alike. Three buys with no sell cannot be split either.
  for (const auto& k : cases) {
    QStringList expected;
    if (k.reset) expected << "Reset to Original" << "—";
    expected << base;
    // The reset item and its divider push the base list down by two, so the split item moves from
    // index 1 to index 3.
    if (k.split) expected[k.reset ? 3 : 1] = QStringLiteral("Split trade\u2026");
    // A trade from "api_sync" has no delete item at all, not a disabled one; manual and
    // user-organised trades have it as the last item.
    if (k.del) expected << "Delete Row (red)";
    EXPECT_EQ(labelsOf(buildRowMenuItems(*k.trade, k.fills)), expected) << k.name;
  }
}

TEST_F(TradesGridBodyTest, RowNumbersFollowTheShownOrderAndTheFillerClears) {
  addTextColumns(2);
  addTrade("old", Json{{"c0", "x"}}, 1);
  addTrade("new", Json{{"c0", "y"}}, 2);
  show();
  ASSERT_EQ(body()->trades().size(), 2u);
  EXPECT_EQ(body()->trades()[0]->id, "new");  // newest first: row number 1
  // Hiding the newer trade moves "old" up to row 0, so a row index must not be kept across a
  // change of the hidden set.
  c().notifier(state::hiddenTradeIdsProvider).set({"new"});
  test::settle();
  ASSERT_EQ(body()->trades().size(), 1u);
  EXPECT_EQ(body()->trades()[0]->id, "old");

  // A selected row, a focused cell and a cell in editing are all set first, so that the one click
  // has to clear each of them.
  select(std::string("old"));
  focusCell(CellAddress{"old", "c0"});
  c().notifier(state::editingCellProvider).set(CellAddress{"old", "c0"});
  // With a single row left, a point 10 pixels above the body's bottom edge lies in the filler, not
  // on a row.
  QTest::mouseClick(body(), Qt::LeftButton, {}, QPoint(300, body()->height() - 10));
  test::settle();
  EXPECT_EQ(selected(), std::nullopt);
  EXPECT_EQ(focused(), std::nullopt);
  EXPECT_EQ(c().read(state::editingCellProvider), std::nullopt);
}

TEST_F(TradesGridBodyTest, AClickOnACellFocusesIt) {
  addTextColumns(3);
  addTrade("t1", Json{{"c0", "x"}}, 1);
  show();
  // The row is selected beforehand to show that focusing a cell drops the row selection; the row
  // number click in RowMenuActions does the reverse.
  select(std::string("t1"));
  const QRect cell = body()->cellRect(0, 1);
  ASSERT_FALSE(cell.isEmpty());
  QTest::mouseClick(body(), Qt::LeftButton, {}, cell.center());
  test::settle();
  EXPECT_EQ(focused(), std::optional<CellAddress>({"t1", "c1"}));
  EXPECT_EQ(selected(), std::nullopt);
}

// The body replaces only the rows between the ends the old and new lists share: whatever
// changed, it ends holding the list given, trade for trade.
TEST_F(TradesGridBodyTest, ANewListOfRowsIsHeldAsGivenWhateverChanged) {
  addTextColumns(2);
  show();
  // Each call makes a new object, so c2 has the same id as the third row but is a different trade.
  // A body that matched rows by id would keep the old object and fail "one row changed".
  auto trade = [](const std::string& id) {
    auto t = std::make_shared<db::Trade>();
    t->id = id;
    return state::TradePtr(std::move(t));
  };
  const state::TradeList start = {trade("a"), trade("b"), trade("c"), trade("d"), trade("e")};
  const state::TradePtr &a = start[0], &b = start[1], &cc = start[2], &d = start[3], &e = start[4];
  const state::TradePtr c2 = trade("c"), x = trade("x"), y = trade("y");
  const struct {
    const char* name;
    state::TradeList next;
  } cases[] = {
      {"the same rows", start},
      {"one row changed", {a, b, c2, d, e}},
      {"the first row gone", {b, cc, d, e}},
      {"the last row gone", {a, b, cc, d}},
      {"a middle row gone", {a, b, d, e}},
      {"a row joins first", {x, a, b, cc, d, e}},
      {"a row joins in the middle", {a, b, x, cc, d, e}},
      {"a row joins last", {a, b, cc, d, e, x}},
      {"two rows replace one", {a, x, y, cc, d, e}},
      {"the order turned round", {e, d, cc, b, a}},
      {"all new rows", {x, y}},
      {"a repeated row", {a, a, b, cc, d, e}},
      {"no rows", {}},
  };
  for (const auto& k : cases) {
    // Going back to the same five rows keeps the cases independent. The repeated row is the hard
    // one: a b c d e against a a b c d e shares 1 row at the front and 5 at the end, 6 in all with
    // just 5 old rows, so the shared end must stop where the shared front does.
    body()->setTrades(start);
    ASSERT_EQ(body()->trades(), start) << k.name;
    body()->setTrades(k.next);
    EXPECT_EQ(body()->trades(), k.next) << k.name;
  }
}

TEST_F(TradesGridBodyTest, AnEmptyListShowsTheHint) {
  addTextColumns(2);
  show();
  EXPECT_TRUE(body()->trades().empty());
  // With no rows, a point inside the body maps to -1, which callers must check before using the
  // result as an index.
  EXPECT_EQ(body()->rowAt(5), -1);
  // Grabbing runs the painting code with an empty list, and the picture is kept for looking at.
  const QImage picture = body()->grab().toImage();
  EXPECT_FALSE(picture.isNull());
  picture.save(test::screensDir() + "/trades_grid_empty.png");
}

TEST_F(TradesGridBodyTest, RowMenuActions) {
  addTextColumns(2);
  addTrade("t1", Json{{"c0", "x"}}, 2);
  addTrade("t2", Json{{"c0", "y"}}, 1);
  addFill("f1", "t1", 1, "BUY");
  addFill("f2", "t1", 2, "BUY");
  addFill("f3", "t1", 3, "SELL");
  show();
  // The focus starts on the other trade, so the click on the first row number has to both select
  // t1 and clear that focus.
  focusCell(CellAddress{"t2", "c0"});
  QTest::mouseClick(body(), Qt::LeftButton, {}, rowNumberCenter(0));
  test::settle();
  ASSERT_NE(openAppMenuPanel(), nullptr);
  EXPECT_EQ(selected(), std::optional<std::string>("t1"));
  EXPECT_EQ(focused(), std::nullopt);
  // Dismissing keeps the selection.
  dismissAppMenu();
  test::settle();
  EXPECT_EQ(selected(), std::optional<std::string>("t1"));
  EXPECT_EQ(focused(), std::nullopt);

  // Rows without the dividers: Fills, Split, Merge, Share, Hide, Delete.
  enum { kFills, kSplit, kMerge, kShare, kHide, kDelete };
  // Opens the menu from the row number and clicks an item by its place among the items. The check
  // for six guards the enum: an edited trade with original data has "Reset to Original" in front,
  // which would shift each index by one.
  auto choose = [&](int row, int item) {
    QTest::mouseClick(body(), Qt::LeftButton, {}, rowNumberCenter(row));
    test::settle();
    ASSERT_NE(openAppMenuPanel(), nullptr);
    auto rows = openAppMenuPanel()->findChildren<QWidget*>("vpAppMenuRow");
    ASSERT_EQ(rows.size(), 6);
    QTest::mouseClick(rows[item], Qt::LeftButton);
    test::settle();
  };
  choose(0, kMerge);
  EXPECT_EQ(c().read(state::mergeAnchorIdProvider), std::optional<std::string>("t1"));
  // The merge bar is pinned across the grid's bottom edge while merge mode lasts.
  ASSERT_NE(table()->mergeBar(), nullptr);
  EXPECT_TRUE(table()->mergeBar()->isVisible());
  // QRect::bottom() is top + height - 1, so a bar flush with the edge of a scope 600 high has its
  // bottom at 599.
  EXPECT_EQ(table()->mergeBar()->geometry().bottom(), table()->focusScope()->height() - 1);
  EXPECT_EQ(table()->mergeBar()->width(), table()->focusScope()->width());
  window->grab().toImage().save(test::screensDir() + "/trades_grid_merge_mode.png");
  // Clearing the anchor is what ends merge mode, and the bar is then removed, not just hidden.
  c().notifier(state::mergeAnchorIdProvider).set(std::nullopt);
  test::settle();
  EXPECT_EQ(table()->mergeBar(), nullptr);

  // Hiding changes the view alone: both trades stay undeleted in the database and nothing goes on
  // the undo stack.
  choose(1, kHide);
  EXPECT_EQ(shownIds(), std::vector<std::string>{"t1"});
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE deleted_at IS NULL"), 2);  // nothing stored
  EXPECT_TRUE(c().read(state::undoRedoProvider).undoStack.empty());

  // t2 is hidden by now, so t1 is the one row left. Unlike hiding, deleting can be undone, and
  // Ctrl+Z leaves the stored row with no deletion time again.
  choose(0, kDelete);
  EXPECT_TRUE(shownIds().empty());
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE id = 't1' AND deleted_at IS NULL"), 1);
}

// A right click on any part of a row opens the row menu, as the row number does; the
// filler below the rows opens nothing.
TEST_F(TradesGridBodyTest, ARightClickOnARowOpensItsMenu) {
  addTextColumns(2);
  addTrade("t1", Json{{"c0", "x"}}, 2);
  addTrade("t2", Json{{"c0", "y"}}, 1);
  show();
  // Both points are on row 1, which is t2: one on the row number, the other in the middle of the
  // body's width.
  const QPoint places[] = {rowNumberCenter(1), QPoint(body()->width() / 2, body()->rowRect(1).center().y())};
  for (const QPoint& at : places) {
    SCOPED_TRACE(at.x());
    QTest::mouseClick(body(), Qt::RightButton, {}, at);
    test::settle();
    ASSERT_NE(openAppMenuPanel(), nullptr);
    EXPECT_EQ(openAppMenuPanel()->findChildren<QWidget*>("vpAppMenuRow").size(), 6);
    EXPECT_EQ(selected(), std::optional<std::string>("t2"));
    // The menu has to be closed before the next place is tried, or the panel found there could be
    // the one from this round.
    dismissAppMenu();
    test::settle();
  }
  // A point 40 pixels below the last row is in the filler.
  QTest::mouseClick(body(), Qt::RightButton, {}, QPoint(100, body()->rowRect(1).bottom() + 40));
  test::settle();
  EXPECT_EQ(openAppMenuPanel(), nullptr);
}

TEST_F(TradesGridBodyTest, ResetToOriginalAsksFirst) {
  addTextColumns(2);
  addTrade("t1", Json{{"c0", "edited"}}, 1);
  // The edited state is written straight into the table before show(), so the grid loads the trade
  // as already edited.
  conn().run("UPDATE trades SET is_edited = 1, original_data = '{\"c0\":\"orig\"}' WHERE id = 't1'");
  show();
  QTest::mouseClick(body(), Qt::LeftButton, {}, rowNumberCenter(0));
  test::settle();
  ASSERT_NE(openAppMenuPanel(), nullptr);
  auto rows = openAppMenuPanel()->findChildren<QWidget*>("vpAppMenuRow");
  // Six items as for a plain trade, plus the reset item.
  ASSERT_EQ(rows.size(), 7);  // "Reset to Original" first
  // Choosing the item opens a dialog; the trade is put back after its primary button is clicked.
  QTest::mouseClick(rows[0], Qt::LeftButton);
  test::settle();
  auto* dialog = window->findChild<QWidget*>("vpTradesDialog");
  ASSERT_NE(dialog, nullptr);
  QTest::qWait(300);  // the fade-in
  window->grab().toImage().save(test::screensDir() + "/trades_reset_dialog.png");
  auto* confirm = dialog->findChild<PrimaryButton*>();
  ASSERT_NE(confirm, nullptr);
  QTest::mouseClick(confirm, Qt::LeftButton);
  test::settle();
  // The trade is read back from the database, not from the grid. The reset restores the original
  // data, clears the edited flag and queues one update for sync, but adds no undo step.
  const auto t = db->tradesDao().getTradeById("t1");
  EXPECT_EQ(t->data["c0"], "orig");
  EXPECT_FALSE(t->isEdited);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE record_id = 't1' AND operation = 'update'"), 1);
  EXPECT_TRUE(c().read(state::undoRedoProvider).undoStack.empty());
}

TEST_F(TradesGridBodyTest, MergeModeChecksAndMergedChildren) {
  addColumn("tick", "TICKER", "autocomplete", 0);
  addColumn("dir", "DIRECTION", "dropdown", 1);
  // The times fall from 5 to 1, which fixes the rows' order and lets the table below name each
  // trade by its row number. Each trade after the anchor differs from it in one way that matters
  // for merging.
  addTrade("anchor", Json{{"tick", "ES"}, {"dir", "Long"}}, 5);
  addTrade("nq", Json{{"tick", "NQ"}, {"dir", "Long"}}, 4);
  addTrade("blank", Json{{"tick", ""}, {"dir", "long"}}, 3);
  addTrade("short", Json{{"tick", "ES"}, {"dir", " SHORT"}}, 2);
  addTrade("child", Json{{"tick", "ES"}}, 1);
  // A merged child is a soft-deleted trade whose link data names the trade it went into. It is
  // listed here because showMergedChildrenProvider is set.
  conn().run("UPDATE trades SET linked_trade_ids = '{\"mergedInto\":\"anchor\"}', deleted_at = 5 WHERE id = 'child'");
  c().notifier(state::showMergedChildrenProvider).set(true);
  show();
  ASSERT_EQ(shownIds(), (std::vector<std::string>{"anchor", "nq", "blank", "short", "child"}));
  // Just the x of this point is used; tipOf and tap take the y from the row they are given.
  const QPoint slot(50 + 12, 0);
  auto tipOf = [&](int row) { return body()->tooltipAt(QPoint(slot.x(), body()->rowRect(row).center().y())); };

  // Outside merge mode only the merged child has a slot, with its tooltip.
  EXPECT_EQ(body()->slotFor(*body()->trades()[1]), MergeSlot::none);
  EXPECT_EQ(body()->slotFor(*body()->trades()[4]), MergeSlot::mergedChild);
  EXPECT_EQ(tipOf(4), QStringLiteral("Merged into anchor \u00B7 read-only"));

  // Naming an anchor starts merge mode, and from then on each row has a slot.
  c().notifier(state::mergeAnchorIdProvider).set(std::string("anchor"));
  test::settle();
  static const struct {
    int row;
    MergeSlot slot;
    const char* tooltip;
  } cases[] = {
      {0, MergeSlot::anchor, ""},
      {1, MergeSlot::checkbox, "Different symbol (NQ) \u2014 only ES rows can merge"},
      {2, MergeSlot::checkbox, ""},
      {3, MergeSlot::checkbox, "Different direction (short) \u2014 only long trades can merge"},
      {4, MergeSlot::checkbox, ""},
  };
  // A blank ticker does not conflict with ES, and "long" matches "Long". " SHORT" is trimmed and
  // lowered before it is compared, as its tooltip shows. The merged child now gets a checkbox slot
  // and loses its "Merged into" tooltip.
  for (const auto& k : cases) {
    EXPECT_EQ(body()->slotFor(*body()->trades()[k.row]), k.slot) << k.row;
    EXPECT_EQ(tipOf(k.row), QString::fromUtf8(k.tooltip)) << k.row;
  }
  // Only an unblocked, live row toggles.
  auto tap = [&](int row) {
    QTest::mouseClick(body(), Qt::LeftButton, {}, QPoint(slot.x(), body()->rowRect(row).center().y()));
    test::settle();
  };
  // Row 1 is blocked by its symbol and row 4 is already merged, so of the three taps just the one
  // on "blank" counts.
  tap(1);
  tap(2);
  tap(4);
  EXPECT_EQ(c().read(state::mergeSelectedChildrenIdsProvider), std::vector<std::string>{"blank"});
  // A second tap on the same row takes it out again.
  tap(2);
  EXPECT_TRUE(c().read(state::mergeSelectedChildrenIdsProvider).empty());

  // The merged child takes no pointer input: no menu, no focus.
  QTest::mouseClick(body(), Qt::LeftButton, {}, rowNumberCenter(4));
  test::settle();
  EXPECT_EQ(openAppMenuPanel(), nullptr);
  EXPECT_EQ(selected(), std::nullopt);

  // The picture shows a checked row and a selected row together.
  tap(2);
  select(std::string("nq"));
  QImage shot = window->grab().toImage();
  shot.save(test::screensDir() + "/trades_grid_merge_mode.png");
}

TEST_F(TradesGridBodyTest, HorizontalWheelMovesEverythingTogetherAndStopsAtTheEnds) {
  addTextColumns(12, 150);
  addTrade("t1", Json{{"c0", "x"}}, 1);
  show();
  auto* group = table()->horizontalGroup();
  auto* bar = table()->horizontalScrollbar();
  // The content is 130 pixels ahead of the first column plus twelve columns of 150, 1930 in all.
  EXPECT_EQ(table()->scrollbarContentWidth(), 130 + 12 * 150);
  // Without room to scroll, the offset checks below would have nothing to measure.
  ASSERT_GT(group->maximum(), 0);
  wheel(table()->header(), -90);  // a wheel to the right
  EXPECT_EQ(group->offset(), 90);
  // The scroll bar must follow the group's offset even when the wheel, not the bar, caused the
  // move.
  EXPECT_EQ(bar->value(), 90);
  // Column 3 is outside the frozen ones, so its rectangle has to move with the offset.
  const QRect before = body()->cellRect(0, 3);
  // A distance far beyond the content stops at the maximum, and the opposite one stops at 0, not
  // below it.
  wheel(table()->header(), -100000);
  EXPECT_EQ(group->offset(), group->maximum());
  EXPECT_EQ(bar->value(), group->maximum());
  EXPECT_NE(body()->cellRect(0, 3), before);
  // This time the wheel turns over the body instead of the header; both drive the same group.
  wheel(body(), 100000);
  EXPECT_EQ(group->offset(), 0);
  EXPECT_EQ(bar->value(), 0);
  // Frozen columns stay put.
  EXPECT_EQ(body()->cellRect(0, 0).left(), 130);
}

TEST_F(TradesGridBodyTest, TwoFrozenOfTwoShownColumnsHaveNothingToScroll) {
  addTextColumns(2, 200);
  addTrade("t1", Json{{"c0", "x"}}, 1);
  show();
  EXPECT_EQ(c().read(state::frozenColumnProvider("s1")), 2);
  // 130 plus two columns of 200 makes 530. Both columns are frozen, so the scrolling range is
  // empty and the wheel leaves the offset at 0.
  EXPECT_EQ(table()->scrollbarContentWidth(), 130 + 400);
  EXPECT_EQ(table()->horizontalGroup()->maximum(), 0);
  wheel(table()->header(), -200);
  EXPECT_EQ(table()->horizontalGroup()->offset(), 0);
}

TEST_F(TradesGridBodyTest, PreviewModeTakesSixtyPercentAndTheFocus) {
  addTextColumns(2);
  addTrade("t1", Json{{"c0", "x"}}, 1);
  show();
  // QApplication::focusWidget() returns null while no window of the application is active, so the
  // focus check below depends on this call.
  window->activateWindow();
  c().notifier(state::screenshotPreviewModeProvider).set(true);
  test::settle();
  auto* preview = table()->previewArea();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->objectName(), "vpScreenshotPreviewHint");
  EXPECT_EQ(QApplication::focusWidget(), table()->focusScope());
  // Preview and body share this height. If it is 500, the preview should take 300, give or take 2
  // pixels for rounding and edges.
  const int free = preview->height() + body()->height();
  EXPECT_NEAR(preview->height(), free * 0.6, 2);
  select(std::string("t1"));
  test::settle();
  // The area is fetched again because selecting a trade turns the hint into the preview, which may
  // be another widget.
  EXPECT_EQ(table()->previewArea()->objectName(), "vpScreenshotPreview");
}

TEST_F(TradesGridBodyTest, SeededGridPicture) {
  addTextColumns(8, 130);
  // The columns are changed in the table before show(), so the grid starts with the number type
  // and the new names.
  conn().run("UPDATE template_columns SET data_type = 'number', display_name = 'Net PnL' WHERE id = 'c2'");
  conn().run("UPDATE template_columns SET display_name = 'Ticker' WHERE id = 'c0'");
  conn().run("UPDATE template_columns SET display_name = 'Setup' WHERE id = 'c1'");
  for (int i = 0; i < 30; ++i) {
    const std::string id = "t" + std::to_string(i);
    // The amounts run from "-400.5" for t0 through "-30.5" for t10 to "673.5" for t29, so the
    // picture has both signs. The falling time puts t0 on top, and the sources take turns in
    // threes.
    addTrade(id, Json{{"c0", i % 2 ? "ES" : "NQ"}, {"c1", "Breakout pullback with a long name"},
                      {"c2", std::to_string(i * 37 - 400) + ".5"}, {"c3", "note"}, {"c7", "far right"}},
             100 - i, "s1", i % 3 == 0 ? "csv_import" : i % 3 == 1 ? "api_sync" : "manual");
  }
  conn().run("INSERT INTO trade_images (id, trade_id, user_id, storage_path, file_name, created_at) "
             "VALUES ('img1', 't1', ?, '', 'a.png', 0)", std::string(kUser));
  // No read mark is stored for this comment, and t2 is expected to show it as unread.
  conn().run("INSERT INTO trade_comments (id, trade_id, author_id, content, created_at, updated_at) "
             "VALUES ('cm1', 't2', 'mentor', 'look', 0, 0)");
  show(1280, 720);
  select(std::string("t3"));
  focusCell(std::nullopt);
  test::settle();
  // Brings the image and comment marks up to date at once, so the two checks do not depend on
  // timing.
  body()->syncIndicatorsNow();
  EXPECT_EQ(body()->indicatorsFor("t1").imageCount, 1);
  EXPECT_TRUE(body()->indicatorsFor("t2").unreadComments);
  QImage shot = window->grab().toImage();
  shot.save(test::screensDir() + "/trades_grid_seeded.png");
  // Painting must be limited to the rows in view: a body 480 high allows 22 rows, fewer than the
  // 30 seeded. The extra 2 leave room for rows cut off at the top and bottom.
  EXPECT_LE(body()->lastPaintedRows(), body()->height() / 24 + 2);
  focusCell(CellAddress{"t5", "c1"});
  // The second picture adds merge mode on t0 to a focused cell in another row.
  c().notifier(state::mergeAnchorIdProvider).set(std::string("t0"));
  test::settle();
  window->grab().toImage().save(test::screensDir() + "/trades_grid_seeded_merge.png");
}

}  // namespace
}  // namespace vp::ui_tests

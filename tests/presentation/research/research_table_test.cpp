// The research table driven offscreen: its box and overlay sizes, sorting, the keyboard,
// column reorder and resize, the header menus and the screenshot of a chart row, with
// pictures under build/tests/screens.
#include "presentation/screens/research/table/research_table.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <fstream>

#include "data/database/daos/sync_queue_dao.h"
#include "data/preferences/preferences_store.h"
#include "presentation/screens/research/table/research_sort_state.h"
#include "presentation/screens/trades/widgets/cell_editors/dropdown_cell_editor.h"
#include "research_table_fixture.h"
#include "services/platform/open_file_dialog.h"
#include "state/providers/image_service_provider.h"
#include "state/providers/research_provider.h"

namespace vp::state_tests {
namespace {

using research::ResearchTable;

// Drives one table widget with real mouse and key events as well as direct calls, then compares
// what the widget reports with what reached the database, the sync queue and the preferences. A
// test creates the study, its questions and its entries first and opens the table after that;
// where columns are then changed by raw SQL, reload() follows so that the widget sees them. Column
// indices count the meta columns first, so in a chart study 0 is the screenshot cell and 1 the
// first question. This helper settles after each key so that the next assertion reads the finished
// state.
void researchTablePressKey(QWidget* w, int key) {
  QTest::keyClick(w, static_cast<Qt::Key>(key));
  test::settle();
}

// Six questions of 120 px make 720, and the fixed part of a chart row adds 80, which gives the
// 800. The box does not shrink to that: it stays 1000 wide and is centred, (1400 - 1000) / 2 = 200
// from the left.
TEST_F(ResearchTableTest, BoxWidthFollowsTheRowWidth) {
  makeStudy("charts");
  for (int i = 0; i < 6; ++i) addQuestion("q" + std::to_string(i), "Q" + std::to_string(i), "text", i, 120);
  auto* t = open(1400, 400);
  EXPECT_EQ(t->totalRowWidth(), 800);
  EXPECT_EQ(t->tableBoxWidth(), 1000);
  EXPECT_EQ(t->tableBoxLeft(), 200);
  EXPECT_FALSE(t->scrollStripShown());
  conn().run("UPDATE template_columns SET width = 430");
  for (int i = 6; i < 10; ++i) conn().run("DELETE FROM template_columns WHERE id = ?", "q" + std::to_string(i));
  // Four questions of 430 px remain: 4 * 430 + 80 = 1800, wider than the 1400 px window, so the
  // box fills the window and the scroll strip appears.
  conn().run("DELETE FROM template_columns WHERE id IN ('q4', 'q5')");
  reload();
  EXPECT_EQ(t->totalRowWidth(), 1800);
  EXPECT_EQ(t->tableBoxWidth(), 1400);
  EXPECT_EQ(t->tableBoxLeft(), 0);
  EXPECT_TRUE(t->scrollStripShown());
  // The offset is clamped to what overflows, 1800 - 1400 = 400.
  t->setHorizontalOffset(10000);
  EXPECT_EQ(t->horizontalOffset(), 400);
}

// The overlay is as wide as everything it pins. A count of 1 reaches through the date column
// (210), a count of 2 adds the ticker's 60 px (270), and a count of 0 shows no overlay at all, not
// even the row numbers.
TEST_F(ResearchTableTest, FrozenOverlayWidths) {
  makeStudy("trades");
  addQuestion("q1", "Q1", "text", 0);
  addEntry({{"q1", "x"}}, 1700000000, "ES");
  auto* t = open();
  auto& frozen = c().notifier(state::frozenColumnProviderResearch(studyId));
  EXPECT_EQ(t->overlayWidth(), 0);
  frozen.setCount(1);
  EXPECT_EQ(t->overlayWidth(), 210);
  frozen.setCount(2);
  EXPECT_EQ(t->overlayWidth(), 270);
  // With its column hidden a frozen count keeps the row numbers alone.
  t->setStudy(studyId, "trades", std::nullopt, {"_ticker"});
  // The date column is still shown here, yet a count of 2 whose second column is hidden does not
  // fall back to freezing the date alone: the overlay drops from 270 to 40.
  EXPECT_EQ(t->overlayWidth(), 40);
  frozen.setCount(1);
  t->setStudy(studyId, "trades", std::nullopt, {"_date"});
  EXPECT_EQ(t->overlayWidth(), 40);
  EXPECT_EQ(t->frozenMetaCells(), 0);
}

TEST_F(ResearchTableTest, FreezeAndUnfreezeFromTheMetaMenu) {
  makeStudy("trades");
  auto* t = open();
  auto labels = [](const QList<AppMenuItem>& items) {
    QStringList out;
    for (const auto& i : items) out << (i.isDivider ? QStringLiteral("-") : i.label);
    return out;
  };
  // The first argument is the column's index, the second the frozen count. Column 2 with nothing
  // frozen can be frozen; column 1 lies within a count of 2 and can only be unfrozen.
  EXPECT_EQ(labels(ResearchTable::metaColumnMenuItems(2, 0)),
            (QStringList{"Rename", "Freeze Column", "-", "Hide Column"}));
  EXPECT_EQ(labels(ResearchTable::metaColumnMenuItems(1, 2)),
            (QStringList{"Rename", "Unfreeze Column", "-", "Hide Column"}));
  // The ticker is meta column 2, so freezing it stores the count 2 and takes the date before it
  // along. Unfreezing the date further down brings the count to 0, which releases the ticker as
  // well.
  t->applyMetaMenuChoice("_ticker", "freeze");
  EXPECT_EQ(t->frozenCount(), 2);
  EXPECT_EQ(prefs->getInt("frozen_col_study_" + studyId), 2);
  t->applyMetaMenuChoice("_date", "unfreeze");
  EXPECT_EQ(t->frozenCount(), 0);
  std::vector<std::string> hidden;
  // The table only reports a hide through this callback; the owner of the hidden set has to act on
  // it.
  t->onHideMetaColumn = [&](const std::string& k) { hidden.push_back(k); };
  t->applyMetaMenuChoice("_date", "hide");
  EXPECT_EQ(hidden, std::vector<std::string>{"_date"});
}

TEST_F(ResearchTableTest, QuestionMenuOffersOptionsOnlyForChoiceColumns) {
  db::TemplateColumn c;
  // Each type goes through the same column object, and the message names the type that failed. The
  // menu is built from the column alone, so no study or open table is needed.
  for (const char* type : {"dropdown", "multiselect", "text", "number", "boolean"}) {
    c.dataType = type;
    bool offered = false;
    for (const auto& i : ResearchTable::columnHeaderMenuItems(c)) offered = offered || i.label == "Edit options";
    EXPECT_EQ(offered, c.dataType == "dropdown" || c.dataType == "multiselect") << type;
  }
}

TEST_F(ResearchTableTest, SortIsStoredPerStudyAndSurvivesAHiddenColumn) {
  makeStudy("charts");
  addQuestion("n", "N", "number", 0);
  addQuestion("s", "S", "text", 1);
  // The three entries cover a number column's awkward values: text that is no number, a number
  // kept as text, and no answer at all.
  const auto e1 = addEntry({{"n", "abc"}, {"s", "b"}});
  const auto e2 = addEntry({{"n", "2"}, {"s", "a"}});
  const auto e3 = addEntry({{"s", "c"}});
  auto* t = open();
  auto order = [&] {
    std::vector<std::string> ids;
    for (int r = 0; r < 3; ++r) ids.push_back(t->entryAt(r)->id);
    return ids;
  };
  EXPECT_EQ(order(), (std::vector<std::string>{e1, e2, e3}));
  // A click on the arrow of the hovered header sorts.
  const QRect arrow = t->sortArrowRect(1);
  QTest::mouseMove(t, arrow.center());
  QTest::mouseClick(t, Qt::LeftButton, {}, arrow.center());
  test::settle();
  // Ascending gives the same order as before the click, so this line alone would also pass if
  // nothing had been sorted. The two stored preferences below prove that the click took effect.
  EXPECT_EQ(order(), (std::vector<std::string>{e1, e2, e3}));
  EXPECT_EQ(prefs->getString("sort_column_id_study_" + studyId), std::string("n"));
  EXPECT_EQ(prefs->getBool("sort_ascending_study_" + studyId), true);
  t->toggleSort("n");
  // Descending is the full reverse of ascending, so the entry without an answer comes first
  // instead of staying at the end.
  EXPECT_EQ(order(), (std::vector<std::string>{e3, e2, e1}));
  EXPECT_EQ(prefs->getBool("sort_ascending_study_" + studyId), false);
  // Hiding the sort column leaves the stored order and the stored sort.
  conn().run("UPDATE template_columns SET is_visible = 0 WHERE id = 'n'");
  reload();
  EXPECT_EQ(order(), (std::vector<std::string>{e1, e2, e3}));
  EXPECT_EQ(prefs->getString("sort_column_id_study_" + studyId), std::string("n"));
  // A column's toggle runs ascending, descending, unsorted. This third step removes both
  // preferences rather than storing an empty column or false, hence the checks for a missing
  // value.
  t->toggleSort("n");
  EXPECT_FALSE(prefs->getString("sort_column_id_study_" + studyId).has_value());
  EXPECT_FALSE(prefs->getBool("sort_ascending_study_" + studyId).has_value());
}

// With an empty id the preference key would be the bare prefix, tied to no study. The provider
// therefore drops the sort: its state is loaded (the outer value) but holds no sort (the inner
// optional).
TEST_F(ResearchTableTest, AStudyWithoutIdStoresNoSort) {
  auto& n = c().notifier(research::researchSortStateProvider(std::string()));
  n.setSort(state::SortState{"x", true});
  const auto& value = c().read(research::researchSortStateProvider(std::string()));
  ASSERT_TRUE(value.hasValue());
  EXPECT_FALSE(value.value->has_value());
  EXPECT_FALSE(prefs->getString("sort_column_id_study_").has_value());
}

TEST_F(ResearchTableTest, KeyboardMovesInDisplayedOrder) {
  makeStudy("charts");
  addQuestion("n", "N", "number", 0);
  addQuestion("s", "S", "text", 1);
  std::vector<std::string> ids;
  // The entries are created holding 3, 1 and 2, so ids[0] is displayed last and ids[2] in the
  // middle. Creation order and displayed order differ at each of the rows checked below, which
  // tells the two apart.
  for (int i : {3, 1, 2}) ids.push_back(addEntry({{"n", i}, {"s", "x"}}));
  auto* t = open();
  t->toggleSort("n");  // displayed: 1, 2, 3
  t->setFocus();
  test::settle();
  researchTablePressKey(t, Qt::Key_Up);
  EXPECT_EQ(t->selectedRow(), 0);
  // The first Up lands on row 0 without reporting a selected entry; the reports start with the
  // Down after it.
  EXPECT_TRUE(selected.empty());
  researchTablePressKey(t, Qt::Key_Down);
  EXPECT_EQ(t->selectedRow(), 1);
  EXPECT_EQ(selected.back(), ids[2]);  // the entry holding 2
  researchTablePressKey(t, Qt::Key_Down);
  // One Down more than there are rows: the selection stops at row 2 instead of wrapping round or
  // leaving the table.
  researchTablePressKey(t, Qt::Key_Down);
  EXPECT_EQ(t->selectedRow(), 2);
  EXPECT_EQ(selected.back(), ids[0]);
  // Tab: along the row, then to the first question column of the next row, then stays.
  t->selectCell(0, 1, false);
  t->setFocus();
  test::settle();
  researchTablePressKey(t, Qt::Key_Tab);
  EXPECT_EQ(std::pair(t->selectedRow(), t->selectedColumn()), std::pair(0, 2));
  researchTablePressKey(t, Qt::Key_Tab);
  // Columns 1 and 2 are the questions. Tab from the last one goes to column 1 of the next row and
  // passes over the screenshot cell in column 0.
  EXPECT_EQ(std::pair(t->selectedRow(), t->selectedColumn()), std::pair(1, 1));
  t->selectCell(2, 2, false);
  t->setFocus();
  test::settle();
  researchTablePressKey(t, Qt::Key_Tab);
  EXPECT_EQ(std::pair(t->selectedRow(), t->selectedColumn()), std::pair(2, 2));
  // Enter opens the selected cell's editor; keys while editing move nothing.
  researchTablePressKey(t, Qt::Key_Return);
  EXPECT_TRUE(t->editing());
  ASSERT_NE(t->editor(), nullptr);
  // The event is sent straight to the table, past the focused editor. If the table did not check
  // for an open editor, Up would move the selection from row 2 to row 1 and the editor would no
  // longer belong to the selected cell.
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QApplication::sendEvent(t, &up);
  EXPECT_EQ(t->selectedRow(), 2);
}

TEST_F(ResearchTableTest, SelectingRowThirtyScrollsTo504) {
  makeStudy("charts");
  addQuestion("s", "S", "text", 0);
  for (int i = 0; i < 40; ++i) addEntry({{"s", std::to_string(i)}});
  // 28 px of header and 240 px of rows, which is ten rows of 24 px.
  auto* t = open(1100, 28 + 240);
  EXPECT_EQ(t->viewportHeight(), 240);
  t->setVerticalOffset(0);
  t->ensureRowVisible(30);
  // Scrolling down goes just far enough to show the row's bottom edge: 31 * 24 - 240 = 504.
  EXPECT_EQ(t->verticalOffset(), 504);
  t->ensureRowVisible(2);
  // Scrolling up aligns the row's top edge instead: 2 * 24 = 48.
  EXPECT_EQ(t->verticalOffset(), 48);
  t->ensureRowVisible(5);
  // Row 5 spans 120 to 144, inside the visible 48 to 288, so the offset must not move.
  EXPECT_EQ(t->verticalOffset(), 48);
}

TEST_F(ResearchTableTest, DroppingAColumnInsertsItBeforeTheTarget) {
  enableSync();
  makeStudy("charts");
  addQuestion("A", "A", "text", 0);
  addQuestion("B", "B", "text", 1);
  addQuestion("C", "C", "text", 2);
  auto* t = open();
  // Reads the order back from the stored columns, not from the widget, so a drop that only changed
  // the display would fail.
  auto stored = [&] {
    std::vector<std::string> ids;
    for (const auto& col : visibleColumns()) ids.push_back(col.id);
    return ids;
  };
  // A long press on C's header, moved onto A's, dropped.
  const QPoint from = t->headerRect(3).center() - QPoint(20, 0);
  QTest::mousePress(t, Qt::LeftButton, {}, from);
  // Holds the button until the long press has fired. The assertion after it stops the test if no
  // drag began, since the move and release would then mean something else.
  QTest::qWait(600);
  ASSERT_EQ(t->draggedColumnId(), std::string("C"));
  QTest::mouseMove(t, t->headerRect(1).center());
  EXPECT_EQ(t->dropTargetId(), std::string("A"));
  grabTable(QStringLiteral("research_table_drag"));
  QTest::mouseRelease(t, Qt::LeftButton, {}, t->headerRect(1).center());
  test::settle();
  EXPECT_EQ(stored(), (std::vector<std::string>{"C", "A", "B"}));
  // A moved from position 0 to 1 although C was the one dragged, so its row has to be queued too.
  EXPECT_EQ(queued("template_columns", "A"), 1);
  reload();
  t->handleReorder("C", "B");  // back to A, C, B via the call itself
  reload();
  // Writes A, B, C directly so that the next call starts from a known order.
  conn().run("UPDATE template_columns SET sort_order = CASE id WHEN 'A' THEN 0 WHEN 'B' THEN 1 ELSE 2 END");
  reload();
  // The rightward case, where removing the column shifts its target. Without A, C sits at index 1,
  // and inserting there gives B, A, C; using C's old index 2 would give B, C, A.
  t->handleReorder("A", "C");
  EXPECT_EQ(stored(), (std::vector<std::string>{"B", "A", "C"}));
}

// Widths are kept within 60 to 500 when shown and when a resize is committed. Opening the table
// does not rewrite a stored width outside that range; only a finished resize does.
TEST_F(ResearchTableTest, ResizeIsClampedAndStoredWidthsShowClamped) {
  enableSync();
  makeStudy("charts");
  addQuestion("narrow", "Narrow", "text", 0, 20);
  addQuestion("wide", "Wide", "text", 1, 900);
  auto* t = open(1400, 400);
  EXPECT_EQ(t->questionColWidth(0), 60);
  EXPECT_EQ(t->questionColWidth(1), 500);
  EXPECT_EQ(visibleColumns()[0].width, 20);  // shown clamped, stored as it was
  // Dragged 1000 px right with the handle.
  const QPoint handle = t->resizeHandleRect(0).center();
  QTest::mousePress(t, Qt::LeftButton, {}, handle);
  QTest::mouseMove(t, handle + QPoint(1000, 0));
  // Read before the button is released: the clamp already applies during the drag, while the width
  // is written on release.
  EXPECT_EQ(t->questionColWidth(0), 500);
  QTest::mouseRelease(t, Qt::LeftButton, {}, handle + QPoint(1000, 0));
  test::settle();
  EXPECT_EQ(visibleColumns()[0].width, 500);
  EXPECT_EQ(queued("template_columns", "narrow"), 1);
  t->beginResize("wide");
  // The second argument is a distance, not a width. It goes far below the lower limit, so the
  // result is 60 whatever width the resize started from.
  t->updateResize("wide", -5000);
  EXPECT_EQ(t->questionColWidth(1), 60);
  t->cancelResize("wide");
  EXPECT_EQ(t->questionColWidth(1), 500);
  // Cancelling writes nothing, not even the clamped 500 that is on display, so the stored 900
  // survives.
  EXPECT_EQ(visibleColumns()[1].width, 900);
  t->updateResize("wide", -5000);
  t->commitColumnResize("wide");
  EXPECT_EQ(visibleColumns()[1].width, 60);
}

TEST_F(ResearchTableTest, AutoFitWithoutValuesTakesTheHeader) {
  makeStudy("charts");
  addQuestion("q", "Q", "text", 0, 300);
  addQuestion("long", "Long", "text", 1, 60);
  // Only the second question gets a value, one far wider than its header, so the two columns
  // exercise the header and the content side of the fit.
  addEntry({{"long", std::string(60, 'W')}});
  auto* t = open();
  t->autoFitColumn("q");
  t->autoFitColumn("long");
  const auto cols = visibleColumns();
  // Bounds instead of exact widths, because measured text depends on the fonts of the machine. The
  // first column must shrink from 300 to about its header; the second must grow from 60 but stop
  // at the upper limit of 500.
  EXPECT_GE(cols[0].width, 60);
  EXPECT_LT(cols[0].width, 120);
  EXPECT_GT(cols[1].width, 300);
  EXPECT_LE(cols[1].width, 500);
}

TEST_F(ResearchTableTest, HideAndRenameQueueTheirColumnOnceSilently) {
  enableSync();
  makeStudy("charts");
  addQuestion("q", "Q", "text", 0);
  addQuestion("r", "R", "text", 1);
  auto* t = open();
  int wakes = 0;
  // Counts the queue's wake-up signals. The rows must be in the queue while this stays at 0.
  const int listener = db::SyncQueueDao::onEnqueue().listen([&] { ++wakes; });
  // The column is read again for each call, so the second call compares against the name just
  // stored and finds no change.
  t->renameColumn(visibleColumns()[0], "Renamed");
  t->renameColumn(visibleColumns()[0], "Renamed");  // unchanged: nothing
  // An empty name is ignored, so the three calls leave one queued row and the name from the first.
  t->renameColumn(visibleColumns()[0], "");
  EXPECT_EQ(visibleColumns()[0].displayName, "Renamed");
  EXPECT_EQ(queued("template_columns", "q"), 1);
  t->hideColumn(visibleColumns()[1]);
  EXPECT_EQ(visibleColumns().size(), 1u);
  EXPECT_EQ(queued("template_columns", "r"), 1);
  // The listener captures a local counter by reference, so it has to go before the test returns.
  db::SyncQueueDao::onEnqueue().unlisten(listener);
  EXPECT_EQ(wakes, 0);
}

// Custom labels live in the study's trade filter JSON, under their own key beside the real filter
// conditions. Each write must therefore keep the conditions, and a rename queues the study rather
// than a column.
TEST_F(ResearchTableTest, MetaLabelRenameAndRestore) {
  enableSync();
  makeStudy("trades", R"({"direction":"long"})");
  auto* t = open();
  t->renameMetaColumn("_date", std::string("When"));
  auto filter = Json::parse(*db::ResearchDao(*db).getStudy(studyId)->tradeFilter);
  EXPECT_EQ(filter["_metaLabels"]["_date"], "When");
  EXPECT_EQ(t->metaCols()[1].label, QStringLiteral("When"));
  EXPECT_EQ(queued("research_studies", studyId), 1);
  // No value means the dialog was dismissed and nothing is written, so the queue count stays at 1.
  // An empty text, as in the next call, is a real answer that brings the default label back.
  t->renameMetaColumn("_date", std::nullopt);  // dismissed
  EXPECT_EQ(queued("research_studies", studyId), 1);
  t->renameMetaColumn("_date", std::string());
  filter = Json::parse(*db::ResearchDao(*db).getStudy(studyId)->tradeFilter);
  // Removing the last custom label also removes the object that held it, so no empty one is left
  // in the filter.
  EXPECT_FALSE(filter.contains("_metaLabels"));
  EXPECT_EQ(filter["direction"], "long");
  EXPECT_EQ(t->metaCols()[1].label, QStringLiteral("Date / Time"));
}

TEST_F(ResearchTableTest, CellTapEditsAndCommitsTheStoredForm) {
  makeStudy("charts");
  addQuestion("n", "N", "number", 0);
  // The second key belongs to no question. It is there to show that committing one cell merges
  // into the entry's data instead of replacing it.
  const auto id = addEntry({{"n", 12.0}, {"_keep", "k"}});
  auto* t = open();
  QTest::mouseClick(t, Qt::LeftButton, {}, t->cellRect(0, 1).center());
  test::settle();
  ASSERT_TRUE(t->editing());
  auto* field = t->editor()->findChild<QLineEdit*>();
  ASSERT_NE(field, nullptr);
  // The stored 12.0 is offered for editing without its decimal part.
  EXPECT_EQ(field->text(), QStringLiteral("12"));
  // Selects the old text so that typing replaces it; otherwise the new digits would be added to
  // the 12.
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("1,250.5"));
  QTest::keyClick(field, Qt::Key_Return);
  test::settle();
  EXPECT_FALSE(t->editing());
  const auto e = db::ResearchDao(*db).getEntryRaw(id);
  // The grouping comma is dropped and the value is stored as a JSON number, not as the typed text.
  EXPECT_EQ(e->data["n"], Json(1250.5));
  EXPECT_EQ(e->data["_keep"], "k");
  // Clearing the text stores none under the key.
  QTest::mouseClick(t, Qt::LeftButton, {}, t->cellRect(0, 1).center());
  test::settle();
  field = t->editor()->findChild<QLineEdit*>();
  field->clear();
  QTest::keyClick(field, Qt::Key_Return);
  test::settle();
  const auto cleared = db::ResearchDao(*db).getEntryRaw(id);
  // The key must stay with a null value; an entry whose key had been removed would fail here.
  ASSERT_TRUE(cleared->data.contains("n"));
  EXPECT_TRUE(cleared->data["n"].is_null());
}

// Cells are prepared once and kept per entry across new lists: whatever the new list keeps,
// changes, reorders, adds or drops, every row must show its own entry.
TEST_F(ResearchTableTest, NewEntryListsShowEachEntrysOwnCells) {
  makeStudy("trades");
  addQuestion("q", "Q", "text", 0);
  addEntry({{"q", "a"}}, 1'709'000'000, "ES");
  addEntry({{"q", "b"}}, 1'709'000'600, "NQ");
  addEntry({{"q", "c"}}, 1'709'001'200, "CL");
  auto* t = open();
  ASSERT_EQ(t->metaCols().size(), 3u);  // images, date, ticker
  QImage frame(t->size(), QImage::Format_ARGB32_Premultiplied);
  // Paints the table before reading it, so the texts come from cells that went through a real
  // paint. Each row yields its first question's text and its ticker, meta column 2.
  const auto shown = [&] {
    QPainter p(&frame);
    t->render(&p);
    p.end();
    std::vector<std::pair<QString, QString>> rows;
    for (int r = 0; r < static_cast<int>(t->entries().size()); ++r)
      rows.emplace_back(t->cellDisplayAt(r, 0).text, t->metaTextAt(r, 2));
    return rows;
  };
  using Rows = std::vector<std::pair<QString, QString>>;
  // A copy: the edits below do not reach the table until setEntries is called. The expected rows
  // are derived from it, so the test assumes nothing about the order in which the entries were
  // loaded.
  std::vector<db::ResearchEntry> list = t->entries();
  ASSERT_EQ(list.size(), 3u);
  const auto textOf = [&](const db::ResearchEntry& e) { return QString::fromStdString(e.data["q"].get<std::string>()); };
  Rows expected;
  for (const auto& e : list) expected.emplace_back(textOf(e), QString::fromStdString(*e.ticker));
  EXPECT_EQ(shown(), expected);

  // Same ids, one entry changed in its answer and its ticker.
  list[1].data["q"] = "b2";
  list[1].ticker = "YM";
  t->setEntries(list);
  expected[1] = {"b2", "YM"};
  EXPECT_EQ(shown(), expected);

  // Reordered, one dropped, one changed, one new.
  db::ResearchEntry added = list[0];
  // The copy needs its own id, or it would share prepared cells with the entry it was copied from.
  // It is taken before that entry's answer changes to a3.
  added.id = "added";
  added.data["q"] = "d";
  added.ticker = "RTY";
  list[0].data["q"] = "a3";
  // Each kept entry now sits in another row: the old third comes first and the old first second.
  // Cells kept by row number would show the wrong entry.
  std::vector<db::ResearchEntry> next{list[2], list[0], added};
  t->setEntries(next);
  EXPECT_EQ(shown(), (Rows{{textOf(list[2]), QString::fromStdString(*list[2].ticker)}, {"a3", QString::fromStdString(*list[0].ticker)}, {"d", "RTY"}}));

  // A column change prepares everything again from the current entries.
  t->setColumns(visibleColumns());
  EXPECT_EQ(shown(), (Rows{{textOf(list[2]), QString::fromStdString(*list[2].ticker)}, {"a3", QString::fromStdString(*list[0].ticker)}, {"d", "RTY"}}));
}

TEST_F(ResearchTableTest, ChartRowScreenshotIsStoredUnderTheImagesFolder) {
  // Stands in for the system's file dialog. Until it is given an answer it behaves as if the user
  // had cancelled.
  auto picker = std::make_shared<ScriptedOpenFileDialog>();
  extraOverrides.push_back(state::openFileDialogProvider.overrideWithValue(std::shared_ptr<OpenFileDialog>(picker)));
  makeStudy("charts");
  addQuestion("s", "S", "text", 0);
  const auto id = addEntry({{"s", "x"}});
  const auto source = root / "pick.png";
  QImage(40, 30, QImage::Format_RGB32).save(QString::fromStdString(source.string()));
  auto* t = open();
  std::vector<std::pair<std::string, std::string>> picked;
  t->onScreenshotPicked = [&](const std::string& e, const std::string& p) { picked.emplace_back(e, p); };
  // Cancelled: nothing.
  QTest::mouseClick(t, Qt::LeftButton, {}, t->cellRect(0, 0).center());
  test::settle();
  EXPECT_TRUE(picked.empty());
  picker->setAnswer(source.string());
  QTest::mouseClick(t, Qt::LeftButton, {}, t->cellRect(0, 0).center());
  // The picture is stored after the click has returned, so this polls for up to two seconds (200 *
  // 10 ms) and ends as soon as the callback arrives.
  for (int i = 0; i < 200 && picked.empty(); ++i) QTest::qWait(10);
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0].first, id);
  // The copy's path is made from the entry id and a fixed name; the name of the picked file plays
  // no part.
  EXPECT_EQ(std::filesystem::path(picked[0].second), root / "images" / "research" / id / "screenshot.png");
  EXPECT_TRUE(std::filesystem::exists(picked[0].second));
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'research_entries' AND operation = 'update' "
                  "AND payload = '{}'"),
            1);
  // A file that is not a picture is stored as it is; a missing one stores nothing.
  picker->setAnswer((root / "missing.png").string());
  QTest::mouseClick(t, Qt::LeftButton, {}, t->cellRect(0, 0).center());
  // There is no signal to wait for when nothing should happen, so a fixed pause gives a late
  // callback the chance to show up.
  QTest::qWait(200);
  EXPECT_EQ(picked.size(), 1u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'research_entries'"), 1);
}

TEST_F(ResearchTableTest, PictureOfATradeStudyWithAnOpenDropdown) {
  makeStudy("trades", R"({"direction":"long","tradeResult":"win"})");
  addQuestion("ok", "Entry valid", "boolean", 0, 110);
  addQuestion("grade", "Setup grade", "dropdown", 1, 120, R"(["A+","A","B"])", R"({"A+":"#6AA84F"})");
  addQuestion("tags", "Confluences", "multiselect", 2, 180, R"(["FVG","OB","Liquidity"])");
  addQuestion("rr", "R multiple", "number", 3, 100);
  addQuestion("at", "Entry time", "time", 4, 150);
  addQuestion("note", "Notes", "text", 5, 200);
  const char* tickers[] = {"ES", "NQ", "CL", "GC", "ES", "NQ"};
  // The indices are mixed so that the picture covers all the states: yes, no and unanswered for
  // the boolean, both options of the grade, wins and losses, and one long note among empty ones.
  for (int i = 0; i < 6; ++i)
    addEntry({{"ok", i % 3 == 0 ? Json(true) : (i % 3 == 1 ? Json(false) : Json())},
              {"grade", i % 2 ? "A" : "A+"},
              {"tags", Json::array({"FVG", i % 2 ? "OB" : "Liquidity"})},
              {"rr", 1.25 * i},
              {"at", "2024-03-0" + std::to_string(4 + i % 3) + "T14:30:00Z"},
              {"note", i == 2 ? "Clean retest of the opening range high" : ""},
              {"_direction", i % 2 ? "short" : "long"},
              {"_result", i % 2 ? "loss" : "win"}},
             1709650000 + i * 3600, std::string(tickers[i]));
  auto* t = open(1100, 400);
  c().notifier(state::frozenColumnProviderResearch(studyId)).setCount(2);
  // Scrolls while two columns are frozen, so the picture shows questions passing under the
  // overlay.
  t->setHorizontalOffset(200);
  // The number of meta columns plus 1 is the second question, the grade. Computing it keeps the
  // test on the dropdown whatever meta columns the study shows, and the last argument opens the
  // editor.
  t->selectCell(1, static_cast<int>(t->metaCols().size()) + 1, true);
  test::settle();
  QTest::qWait(100);
  ASSERT_NE(qobject_cast<DropdownCellEditor*>(t->editor()), nullptr);
  grabTable(QStringLiteral("research_table_trade_study"));
}

TEST_F(ResearchTableTest, PictureOfAChartStudy) {
  makeStudy("charts");
  addQuestion("fvg", "FVG filled", "boolean", 0, 110);
  addQuestion("kind", "Pattern", "dropdown", 1, 140, R"(["Continuation","Reversal"])");
  for (int i = 0; i < 4; ++i) addEntry({{"fvg", i % 2 == 0}, {"kind", i % 2 ? "Reversal" : "Continuation"}});
  auto* chart = open(1100, 400);
  // An empty callback is enough: the add row gets its area once a handler is set.
  chart->setOnAddRow([] {});
  test::settle();
  EXPECT_EQ(chart->metaCols().size(), 1u);
  EXPECT_FALSE(chart->addRowRect().isEmpty());
  grabTable(QStringLiteral("research_table_chart_study"));
}

}  // namespace
}  // namespace vp::state_tests

// The mentor's full-screen trade viewer without a network: paging through the handed-in
// list, its keys and toolbar, the data panel's texts and colours; and the rows of the
// mentor's table driven with the mouse, with the comment cell's bell.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include "../trades/sheet_dialogs_fixture.h"
#include "domain/utils/number_formatters.h"
#include "presentation/screens/mentoring/widgets/mentor_image_views.h"
#include "presentation/screens/mentoring/widgets/mentor_table_header_ops.h"
#include "presentation/screens/mentoring/widgets/mentor_table_view.h"
#include "presentation/screens/mentoring/widgets/mentor_trades_fullscreen.h"
#include "presentation/screens/trades/widgets/trade_comments_panel.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/app_menu.h"
#include "presentation/widgets/annotation/annotation_side_toolbar.h"
#include "data/database/daos/mentoring_dao.h"
#include "services/mentor_service.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/trade_comments_provider.h"

namespace vp::state_tests {
namespace {

// Builds one column description as the viewer and the table receive it. Without a semantic
// argument the "semantic_type" key is left out altogether instead of being stored as null, so
// plain columns exercise the missing-key path.
Json mtvCol(const char* id, const char* name, const char* type, const char* semantic = nullptr) {
  Json c = {{"id", id}, {"display_name", name}, {"data_type", type}};
  if (semantic) c["semantic_type"] = semantic;
  return c;
}

// ---- the panel's texts and colours, as pure cases ---------------------------------------------

TEST(MentorViewerCells, TextsAndColoursByDataType) {
  // The same formatter is passed to the code under test and used to build the expected texts, so
  // both sides share one zone and one set of formats.
  const DateTimeFormatter formatter;
  const QColor neutral(0xD4, 0xD4, 0xD4), green(0x4D, 0x9C, 0x76), red(0xF0, 0x66, 0x66);
  // Three number columns that differ only in meaning: the result column alone may turn green or
  // red, the price column takes price formatting, and the quantity column has no semantic type at
  // all.
  const Json pnl = mtvCol("p", "NET P&L", "number", "PNL_NET");
  const Json price = mtvCol("e", "Entry", "number", "ENTRY_PRICE");
  const Json qty = mtvCol("q", "Qty", "number");
  const Json flag = mtvCol("b", "Flag", "boolean");
  const Json time = mtvCol("t", "Time", "time");
  const Json date = mtvCol("d", "Date", "date");
  const Json when = mtvCol("w", "When", "datetime");
  const Json text = mtvCol("x", "Note", "text");
  struct Case {
    const char* name;
    // A reference, not a copy: the column objects above have to outlive the table of cases.
    const Json& column;
    Json value;  // null: no cell
    QString text;
    QColor color;
  } const cases[] = {
      {"a result with separators", pnl, "1,250.5", QString::fromStdString(formatNumberSmart(1250.5)), green},
      {"a negative result", pnl, -80, QString::fromStdString(formatNumberSmart(-80)), red},
      {"minus zero is neutral", pnl, "-0.00", QStringLiteral("0"), neutral},
      {"zero is neutral", pnl, 0, QStringLiteral("0"), neutral},
      {"a result that is not a number", pnl, "n/a", QStringLiteral("n/a"), neutral},
      {"a price", price, 4512.256, QString::fromStdString(formatPriceSmart(4512.256)), neutral},
      {"a plain number is never coloured", qty, -3, QStringLiteral("-3"), neutral},
      {"TRUE in any case", flag, "TRUE", QStringLiteral("\u2713"), neutral},
      {"false", flag, false, QStringLiteral("\u2717"), neutral},
      {"another boolean text", flag, "yes", QStringLiteral("yes"), neutral},
      {"a time without a date", time, "14:05:30.123",
       QString::fromStdString(formatter.formatTimeStringSmart("14:05:30.123")), neutral},
      {"a date that does not parse", date, "someday", QStringLiteral("someday"), neutral},
      {"a date-time that does not parse", when, "2026-13-45T99:00", QStringLiteral("2026-13-45T99:00"), neutral},
      {"no value", text, nullptr, QStringLiteral("\u2014"), neutral},
      {"an empty text", text, "", QStringLiteral("\u2014"), neutral},
      {"an empty list", text, Json::array(), QStringLiteral("\u2014"), neutral},
      {"a list", text, Json::array({"FOMO", "Calm"}), QStringLiteral("FOMO, Calm"), neutral},
  };
  for (const Case& c : cases) {
    // A JSON null in the table becomes a null pointer, so "no value" tests a cell that is missing
    // from the trade, not a cell that holds null.
    const Json* value = c.value.is_null() ? nullptr : &c.value;
    EXPECT_EQ(stringifyMentorCellValue(c.column, value, formatter), c.text) << c.name;
    EXPECT_EQ(resolveMentorValueColor(c.column, value), c.color) << c.name;
  }
  // A date-time reads its wall clock in the display zone.
  const Json at = "2026-03-09T14:05:00";
  // The text carries no offset, so it is parsed in the formatter's own zone. The expected strings
  // are then built from that instant, and the check holds whatever zone the formatter uses.
  const auto ms = parseIso8601Ms("2026-03-09T14:05:00", formatter.location());
  ASSERT_TRUE(ms);
  EXPECT_EQ(stringifyMentorCellValue(when, &at, formatter),
            QString::fromStdString(formatter.dateNamedCompact(*ms) + " " + formatter.timeSmart(*ms)));
  // The same date-time value in a date column drops its time part: the column's type decides the
  // format, not the value.
  EXPECT_EQ(stringifyMentorCellValue(date, &at, formatter), QString::fromStdString(formatter.date(*ms)));
}

// ---- the viewer ---------------------------------------------------------------------------

class MentorViewerTest : public SheetDialogsTest {
 protected:
  // The first two names are in capitals on purpose: the panel test checks how they are recased for
  // its labels.
  const state::JsonMapList columns{mtvCol("tic", "TICKER", "text"), mtvCol("pnl", "NET P&L", "number", "PNL_NET"),
                                   mtvCol("win", "Winner", "boolean")};
  // A, C and D carry screenshots; B has none; D has no "data" at all.
  const state::JsonMapList trades{Json{{"id", "A"}, {"data", {{"tic", "ES"}, {"pnl", "1,250.5"}, {"win", "TRUE"}}}},
                                  Json{{"id", "B"}, {"data", {{"tic", "NQ"}, {"pnl", -80}, {"win", "yes"}}}},
                                  Json{{"id", "C"}, {"data", {{"tic", "CL"}, {"pnl", "-0.00"}}}},
                                  Json{{"id", "D"}}};
  // Gives A, C and D one screenshot each, with ids A1, C1 and D1. B gets no entry in the map, not
  // an empty list, which is the case the viewer has to handle as "nothing to show".
  std::shared_ptr<MentorScreenshotsByTrade> shots() const {
    auto s = std::make_shared<MentorScreenshotsByTrade>();
    for (const char* id : {"A", "C", "D"})
      (*s)[id] = std::make_shared<const std::vector<Json>>(
          std::vector<Json>{Json{{"id", std::string(id) + "1"}, {"trade_id", id}, {"storage_path", "p/1.png"}}});
    return s;
  }
  // Opens the viewer on the trade with id start, which need not be in the list. The closed flag is
  // captured by pointer and written when the viewer asks to be closed, so it must outlive the
  // viewer. The callback deletes nothing, so each test deletes its viewer itself.
  MentorTradesFullscreenViewer* open(const std::string& start, bool* closed = nullptr) {
    auto* v = new MentorTradesFullscreenViewer(c(), columns, shots(), start, "mentee", trades, [closed] {
      if (closed) *closed = true;
    }, &window);
    v->setGeometry(0, 0, 1100, 820);
    v->show();
    test::settle();
    return v;
  }
  // Finds a toolbar part by name; null means the toolbar does not offer it in its current state,
  // which several tests check for.
  static QWidget* part(MentorTradesFullscreenViewer* v, const char* name) { return v->toolbar()->part(name); }
  // The toolbar's buttons dim rather than disable themselves.
  static bool enabled(QWidget* w) {
    // A null widget or one of another type also counts as not enabled. A test that expects false
    // should therefore first assert that the part exists, or a missing button would pass.
    auto* b = qobject_cast<AppIconButton*>(w);
    return b && b->iconOpacity() == 1.0;
  }
  static void key(QWidget* w, Qt::Key k) { QTest::keyClick(w, k); }
};

// Left and Up step back, Right and Down step forward, in the order A, B, C, D. From A, Right and
// Down pass through B to C: a trade without screenshots is a stop like the others. At either end a
// further step stays put, and keys such as Space change nothing.
TEST_F(MentorViewerTest, TheArrowsFollowTheHandedInListAndStopAtItsEnds) {
  struct Case {
    const char* start;
    std::vector<Qt::Key> keys;
    const char* after;
    bool up, down;  // the arrows' state at the end
  } const cases[] = {
      {"A", {Qt::Key_Left, Qt::Key_Up}, "A", false, true},
      {"A", {Qt::Key_Right, Qt::Key_Down}, "C", true, true},
      {"D", {Qt::Key_Right, Qt::Key_Down}, "D", true, false},
      {"D", {Qt::Key_Up}, "C", true, true},
      {"B", {Qt::Key_Space, Qt::Key_A}, "B", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    // A fresh viewer for each case, so that no position carries over from the one before.
    auto* v = open(c.start);
    for (Qt::Key k : c.keys) key(v, k);
    EXPECT_EQ(v->currentTradeId(), c.after);
    auto* pill = qobject_cast<annotation::PrevNextPill*>(part(v, "prevNext"));
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(enabled(pill->upButton()), c.up);
    EXPECT_EQ(enabled(pill->downButton()), c.down);
    // The position counts from zero and the pill from one: on C the position is 2 and the pill
    // reads "3".
    EXPECT_EQ(pill->numberText(), QString::number(v->position() + 1));
    delete v;
  }
  // A held key repeats nothing.
  auto* v = open("A");
  // The last argument marks the event as an auto-repeat. The event is built by hand because the
  // key helper sends ordinary presses, and an ordinary Down would move from A to B.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(v, &repeat);
  EXPECT_EQ(v->currentTradeId(), "A");
  delete v;
}

// An unknown start trade gives position -1. The toolbar then swaps the combined pill for separate
// "prev" and "next" parts and leaves out the parts that need a current trade.
TEST_F(MentorViewerTest, AStartTradeOutsideTheListShowsTwoDisabledArrowsAndNoPanel) {
  bool closed = false;
  auto* v = open("Z", &closed);
  EXPECT_EQ(v->position(), -1);
  EXPECT_EQ(part(v, "prevNext"), nullptr);
  ASSERT_NE(part(v, "prev"), nullptr);
  ASSERT_NE(part(v, "next"), nullptr);
  EXPECT_FALSE(enabled(part(v, "prev")));
  EXPECT_FALSE(enabled(part(v, "next")));
  EXPECT_EQ(part(v, "dataPanel"), nullptr);
  EXPECT_EQ(part(v, "notes"), nullptr);
  EXPECT_EQ(part(v, "delete"), nullptr);
  for (Qt::Key k : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) key(v, k);
  EXPECT_EQ(v->currentTradeId(), "Z");
  // Called directly, because the toolbar has no panel button to click in this state.
  v->toggleDataPanel();
  EXPECT_EQ(v->dataPanel(), nullptr) << "no trade, no panel";
  key(v, Qt::Key_Escape);
  EXPECT_TRUE(closed);
  delete v;
}

TEST_F(MentorViewerTest, TheDataPanelCountsTheWholeListAndShowsEachColumn) {
  auto* v = open("B");
  EXPECT_EQ(v->shown(), MentorTradesFullscreenViewer::Shown::none);
  EXPECT_EQ(part(v, "draw"), nullptr) << "nothing to draw on";
  ASSERT_NE(part(v, "dataPanel"), nullptr);
  // The picture's width before the panel opens, kept as the base for the comparison below.
  const int narrow = v->contentRect().width();
  QTest::mouseClick(part(v, "dataPanel"), Qt::LeftButton);
  test::settle();
  ASSERT_NE(v->dataPanel(), nullptr);
  // Of the 330 pixels given up, the panel itself takes 320, which leaves 10 beside it.
  EXPECT_EQ(v->contentRect().width(), narrow - 330) << "the picture leaves room for the panel";
  EXPECT_EQ(v->dataPanel()->geometry().width(), 320);
  // B is second of four. The total counts the trades handed in, not the three that have
  // screenshots.
  EXPECT_EQ(v->dataPanel()->headerText(), QStringLiteral("Trade 2 of 4"));
  const auto& rows = v->dataPanel()->rows();
  ASSERT_EQ(rows.size(), 3u);
  // Labels keep the first letter and lower the rest: "TICKER" becomes "Ticker" and "NET P&L"
  // becomes "Net p&l".
  EXPECT_EQ(rows[0].label, QStringLiteral("Ticker"));
  EXPECT_EQ(rows[1].label, QStringLiteral("Net p&l"));
  EXPECT_EQ(rows[1].color, QColor(0xF0, 0x66, 0x66));
  EXPECT_EQ(rows[2].value, QStringLiteral("yes"));
  window.grab().save(test::screensDir() + "/mentor_viewer_data_panel.png");

  // A trade without "data" shows a dash on every line.
  key(v, Qt::Key_Down);
  // Two steps, from B over C to D. The panel stays open across them and follows the current trade.
  key(v, Qt::Key_Down);
  ASSERT_EQ(v->currentTradeId(), "D");
  ASSERT_NE(v->dataPanel(), nullptr);
  EXPECT_EQ(v->dataPanel()->headerText(), QStringLiteral("Trade 4 of 4"));
  for (const auto& row : v->dataPanel()->rows()) EXPECT_EQ(row.value, QStringLiteral("\u2014"));
  // Signed out: the screenshot's URL cannot be asked for.
  EXPECT_EQ(v->shown(), MentorTradesFullscreenViewer::Shown::error);
  EXPECT_EQ(v->errorText(), QStringLiteral("Not signed in"));
  EXPECT_EQ(v->errorView()->message(), QStringLiteral("Not signed in"));
  QTest::mouseClick(part(v, "dataPanel"), Qt::LeftButton);
  EXPECT_EQ(v->dataPanel(), nullptr);
  delete v;

  // No columns: the panel says so.
  auto* bare = new MentorTradesFullscreenViewer(c(), {}, shots(), "A", "mentee", trades, nullptr, &window);
  // Toggled without showing the viewer first: the panel's content does not depend on the window
  // being visible.
  bare->toggleDataPanel();
  ASSERT_NE(bare->dataPanel(), nullptr);
  EXPECT_TRUE(bare->dataPanel()->showsNoColumns());
  delete bare;
}

// ---- the rows of the mentor's table -----------------------------------------------------------

struct MentorRowsQuietService : MentorService {
  // None of these overrides does any work or throws, so whatever the comment cell asks of this
  // service succeeds at once.
  void deleteCommentNotificationsForTrade(const std::string&) override {}
  std::string postComment(const std::string&, const std::string&) override { return {}; }
  void editComment(const std::string&, const std::string&) override {}
  void deleteComment(const std::string&) override {}
};

// Drives the table through real mouse events on its body. Viewers and comment dialogs are opened
// by the table, not by the test, so they are looked up among the window's children.
class MentorRowsTest : public SheetDialogsTest {
 protected:
  void SetUp() override {
    SheetDialogsTest::SetUp();
    extraOverrides.push_back(
        state::mentorServiceProvider.overrideWithValue(std::shared_ptr<MentorService>(std::make_shared<MentorRowsQuietService>())));
  }
  void comment(const std::string& id, const std::string& tradeId, const std::string& author) {
    // The mentee's trades are not in this journal.
    db->mentoringDao().withForeignKeysOff([&] {
      // Written straight to the database, past the providers. Text and times are the same for each
      // row, so only id, trade and author tell comments apart; the id has to be new on each call.
      conn().run("INSERT INTO trade_comments (id, trade_id, author_id, content, created_at, updated_at) "
                 "VALUES (?, ?, ?, 'Look at the entry', 1700000000, 1700000000)",
                 id, tradeId, author);
    });
  }
  MentorTableView* open() {
    auto* t = new MentorTableView(c(), "mentee", &window);
    MentorTableInputs in;
    in.columns = state::JsonMapList{mtvCol("tic", "Ticker", "text"), mtvCol("pnl", "Net P&L", "number", "PNL_NET")};
    std::vector<Json> rows;
    // Even rows are ES and odd rows NQ; every third row, starting with the first, is a loss. Row 0
    // gives -40.5, row 1 gives 50.5 and row 3 gives -70.5.
    for (int i = 0; i < 8; ++i)
      rows.push_back(Json{{"id", "T" + std::to_string(i)},
                          {"data", {{"tic", i % 2 ? "NQ" : "ES"}, {"pnl", (i % 3 ? 1 : -1) * (40.5 + 10 * i)}}}});
    in.trades = state::JsonMapList(std::move(rows));
    t->setInputs(std::move(in));
    t->setGeometry(0, 0, 900, 400);
    t->show();
    test::settle();
    return t;
  }
  // A point in the body's coordinates, at the middle of the row's height. The default x lands on
  // an ordinary cell, where a click acts on the trade itself.
  static QPoint cellPoint(MentorTableView* t, int row, int x = 300) {
    return QPoint(x, t->body()->rowRect(row).center().y());
  }
  // Skips the row number and the first indicator column, then goes half a column further: the
  // centre of the second indicator, which is the comment cell.
  static QPoint commentPoint(MentorTableView* t, int row) {
    return cellPoint(t, row, kMentorRowNumberWidth + kMentorIndicatorWidth + kMentorIndicatorWidth / 2);
  }
  // Null when no viewer is open. With several open it returns just one, so a test that counts them
  // must use findChildren.
  MentorTradesFullscreenViewer* viewer() { return window.findChild<MentorTradesFullscreenViewer*>(); }
};

TEST_F(MentorRowsTest, HoverClickDoubleClickAndTheMenu) {
  MentorTableView* t = open();
  MentorTableBody* body = t->body();
  QTest::mouseMove(body, cellPoint(t, 2));
  EXPECT_EQ(body->hoverRow(), 2);
  QTest::mouseMove(body, cellPoint(t, 3));
  EXPECT_EQ(body->hoverRow(), 3);
  // Joining two rectangles gives their bounding box. Rows 2 and 3 are neighbours, so here the box
  // covers exactly those two; rows further apart would include the ones between.
  EXPECT_EQ(body->lastHoverDirty(), body->rowRect(2) | body->rowRect(3)) << "only the two rows repaint";
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(body, &leave);
  EXPECT_EQ(body->hoverRow(), -1);
  EXPECT_EQ(body->cursor().shape(), Qt::PointingHandCursor);

  // With the preview open a click selects and opens nothing.
  c().notifier(state::mentorScreenshotPreviewProvider("mentee")).set(true);
  test::settle();
  QTest::mouseClick(body, Qt::LeftButton, {}, cellPoint(t, 4));
  test::settle();
  EXPECT_EQ(c().read(state::mentorSelectedTradeProvider("mentee")), std::optional<std::string>("T4"));
  EXPECT_EQ(viewer(), nullptr);
  // The preview has to be off again, because the following steps rely on a click opening the
  // viewer.
  c().notifier(state::mentorScreenshotPreviewProvider("mentee")).set(false);
  test::settle();

  // Closed: a click opens the viewer on the clicked trade; the second click of a double
  // click opens no second one.
  QTest::mouseClick(body, Qt::LeftButton, {}, cellPoint(t, 5));
  // No settling between the two clicks, so they arrive back to back as in a real double click.
  QTest::mouseClick(body, Qt::LeftButton, {}, cellPoint(t, 5));
  test::settle();
  ASSERT_EQ(window.findChildren<MentorTradesFullscreenViewer*>().size(), 1u);
  EXPECT_EQ(viewer()->currentTradeId(), "T5");
  // Here the table supplied the close callback, so Escape must also remove the viewer from the
  // window, not just report the wish to close.
  QTest::keyClick(viewer(), Qt::Key_Escape);
  test::settle();
  EXPECT_EQ(viewer(), nullptr);

  // A right click anywhere, and a click on the row number, open the row menu.
  QTest::mouseClick(body, Qt::RightButton, {}, cellPoint(t, 1));
  test::settle();
  EXPECT_NE(openAppMenuPanel(), nullptr);
  // The first menu must be gone before the next click, or the second check could find it still
  // open and pass for the wrong reason.
  dismissAppMenu();
  test::settle();
  // An x of 10 falls in the row number column, where a left click opens the menu instead of the
  // viewer.
  QTest::mouseClick(body, Qt::LeftButton, {}, cellPoint(t, 1, 10));
  test::settle();
  EXPECT_NE(openAppMenuPanel(), nullptr);
  dismissAppMenu();
  test::settle();
  EXPECT_EQ(viewer(), nullptr);
  delete t;
}

TEST_F(MentorRowsTest, TheBellTurnsIntoTheBubbleOnceTheCommentsAreRead) {
  // Inserted before the table opens, so its first read already sees them. T2 is left without a
  // comment to cover the empty mark.
  comment("c1", "T0", "mentee");
  comment("c2", "T1", kUser);  // the mentor's own comment is never unread
  comment("c3", "T3", "mentee");
  MentorTableView* t = open();
  MentorTableBody* body = t->body();
  using Mark = MentorTableBody::CommentMark;
  EXPECT_EQ(body->commentMark("T0"), Mark::unread);
  EXPECT_EQ(body->commentMark("T1"), Mark::comments);
  EXPECT_EQ(body->commentMark("T2"), Mark::none);
  EXPECT_EQ(body->commentMark("T3"), Mark::unread);
  window.grab().save(test::screensDir() + "/mentor_table_unread_bells.png");

  // Clicking the bell marks only this trade's comments as read: T0 changes to the bubble while T3
  // keeps its bell.
  QTest::mouseClick(body, Qt::LeftButton, {}, commentPoint(t, 0));
  test::settle();
  EXPECT_EQ(body->commentMark("T0"), Mark::comments);
  EXPECT_EQ(body->commentMark("T3"), Mark::unread);
  ASSERT_NE(window.findChild<TradeCommentsDialog*>(), nullptr) << "the thread opens after the mark";
  // The comment cell handles the click itself; it does not also open the viewer as an ordinary
  // cell would.
  EXPECT_EQ(viewer(), nullptr);

  // A comment arriving later turns the cell once its stream re-reads.
  comment("c4", "T2", "mentee");
  // Nothing tells the table about the new row directly. T2 can go from no mark to unread only if
  // the change in the database reaches it while it is open.
  test::settle();
  EXPECT_EQ(body->commentMark("T2"), Mark::unread);
}

}  // namespace
}  // namespace vp::state_tests

// The mentor's read-only table of a mentee's study: which meta columns a source and trade
// filter give, widths, what each answer shows, and the row, keyboard and resize handling.
// The machine's zone is pinned: entry dates carry a wall time without a zone.
#include "presentation/screens/mentoring/widgets/mentor_research_table_view.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include "../kit_test_support.h"
#include "domain/utils/time_utils.h"
#include "state/providers/datetime_settings_provider.h"
#include "support/screens_dir.h"

namespace vp::ui_tests {
namespace {

// Checks the mentor's research table from the inside out: first the free functions that pick
// columns, widths, cell contents and chip colours, then a real view driven by synthetic keys and
// mouse events. This guard pins the local zone for as long as it lives, because the dates in the
// fixtures carry no zone of their own. The view tests share one MentorResearchTableInputs: show()
// fills it, a test changes a field and hands it over again with setInputs. The view reports
// through two callbacks that append to a list of calls, and the select callback also feeds the new
// selection back into the view.
class ResearchViewZone {
 public:
  explicit ResearchViewZone(const char* name) { setLocalZoneForTesting(findZone(name).zone); }
  // Runs as well when an ASSERT leaves the test body early, so the pinned zone does not leak into
  // the next test.
  ~ResearchViewZone() { setLocalZoneForTesting(nullptr); }
};

// Uses the same zone that the tests pin, so a wall time of 09:30 is formatted as 09:30 with no
// shift between the two.
DateTimeFormatter researchViewFormatter() {
  return DateTimeFormatter(ResolvedDateFormat::mmddyyyy, ResolvedTimeFormat::twentyFourHour,
                           findZone("Europe/Berlin").zone);
}

QStringList metaLabels(const std::vector<MentorMetaColDef>& cols) {
  QStringList out;
  for (const auto& c : cols) out << c.label;
  return out;
}

TEST(MentorResearchTableRules, MetaColumnsFollowSourceAndFilter) {
  struct Case {
    const char* source;
    // Empty stands for a study without a filter; text that is not a JSON object is expected to
    // give the same columns as that.
    std::optional<std::string> filter;
    QStringList labels;
  } cases[] = {
      {"charts", R"({"direction":"Long"})", {"_images"}},
      {"prerequisites", std::nullopt, {"_images"}},
      {"trades", std::nullopt, {"_images", "Date / Time", "Ticker"}},
      {"trades", R"({"tradeResult":"Win","result":"Win"})", {"_images", "Date / Time", "Ticker", "Result", "Trade Result"}},
      {"trades", R"({"direction":null})", {"_images", "Date / Time", "Ticker", "Dir"}},
      {"trades", R"({"oneToOne":true,"session":"NY","setup":"A","style":1,"stopType":"x","scenarioResult":"y","_hiddenMeta":["_date"]})",
       {"_images", "Date / Time", "Ticker", "Scenario", "Session", "Setup", "Style", "Stop Type", "1:1"}},
      {"trades", "not json", {"_images", "Date / Time", "Ticker"}},
      {"trades", R"(["direction"])", {"_images", "Date / Time", "Ticker"}},
  };
  // A filter adds a column by having the key, whatever its value: a null direction still gives
  // "Dir". The columns come in a fixed order, not the filter's, so "result" written after
  // "tradeResult" still comes first. A "_date" listed under "_hiddenMeta" does not remove "Date /
  // Time".
  for (const auto& c : cases)
    EXPECT_EQ(metaLabels(buildMentorMetaCols(c.source, c.filter)), c.labels) << c.source << " " << c.filter.value_or("-");
  // The three standing columns take places 0 to 2, so the two result columns are 3 and 4. Both
  // carry the key "_result", so a key does not identify a meta column by itself.
  const auto both = buildMentorMetaCols("trades", R"({"tradeResult":1,"result":2})");
  EXPECT_EQ(both[3].key, "_result");
  EXPECT_EQ(both[4].key, "_result");
  EXPECT_EQ(both[4].width, 85);
}

TEST(MentorResearchTableRules, VisibleColumnsAndWidths) {
  // A column without is_visible counts as visible: "a" is dropped for its explicit false, while
  // "b" and "c" stay in their order.
  const state::JsonMapList columns{{{"id", "a"}, {"is_visible", false}}, {{"id", "b"}}, {{"id", "c"}, {"is_visible", true}}};
  const auto visible = mentorResearchVisibleColumns(columns);
  ASSERT_EQ(visible.size(), 2u);
  EXPECT_EQ(visible[0]["id"], "b");
  const std::map<std::string, double> none;
  // Template widths are clamped to 60 to 500, so 20 becomes 60 and 900 becomes 500. A missing
  // width or one that is not a number falls back to 120.
  EXPECT_EQ(mentorResearchColumnWidth({{"id", "q"}, {"width", 20}}, none), 60);
  EXPECT_EQ(mentorResearchColumnWidth({{"id", "q"}, {"width", 900}}, none), 500);
  EXPECT_EQ(mentorResearchColumnWidth({{"id", "q"}}, none), 120);
  EXPECT_EQ(mentorResearchColumnWidth({{"id", "q"}, {"width", "wide"}}, none), 120);
  // An override for the column's id comes before the template's width: 77 is taken although 900 is
  // stored.
  EXPECT_EQ(mentorResearchColumnWidth({{"id", "q"}, {"width", 900}}, {{"q", 77}}), 77);
  EXPECT_EQ(mentorResearchColumnWidth({{"width", 150}}, {{"", 90}}), 90);  // no id counts as ""
}

TEST(MentorResearchTableRules, CellsByDataType) {
  ResearchViewZone zone("Europe/Berlin");
  const auto f = researchViewFormatter();
  using K = MentorCell::Kind;
  struct Case {
    const char* type;
    Json value;  // a missing value is written as a discarded JSON
    K kind;
    QString text;
    // Left at 0 the number of chips is not compared; the rows that expect chips give their count.
    int chips = 0;
  } cases[] = {
      {"boolean", true, K::check, ""},
      {"boolean", "true", K::check, ""},
      {"boolean", "yes", K::cancel, ""},
      {"boolean", "TRUE", K::cancel, ""},
      {"boolean", false, K::cancel, ""},
      {"multiselect", "A, ,B", K::chips, "", 2},
      {"multiselect", R"(["A","B","C"])", K::chips, "", 3},
      {"multiselect", Json{{"a", 1}}, K::empty, ""},
      {"multiselect", R"({"a":1})", K::empty, ""},
      {"multiselect", "", K::empty, ""},
      {"multiselect", Json::array({Json::array({"x"}), 2}), K::chips, "", 2},
      {"dropdown", "Long", K::chip, "", 1},
      {"dropdown", "", K::empty, ""},
      {"longtext", std::string(30, 'a'), K::notes, QString(30, 'a')},
      {"longtext", std::string(31, 'a'), K::notes, QString(30, 'a') + "..."},
      {"number", "1234.5678", K::text, "1,234.56"},
      {"number", 2.0, K::text, "2"},
      {"number", "abc", K::text, "abc"},
      {"date", "2024-03-05T09:30:00", K::text, "03.05.2024"},
      {"date", "soon", K::text, "soon"},
      {"datetime", "2024-03-05T09:30:00", K::text, "Mar 5 09:30"},
      {"time", "2024-03-05T09:30:00", K::text, "Mar 5 09:30"},
      {"datetime", "later", K::text, "later"},
      {"text", Json{{"k", Json::array({1, 2})}}, K::text, "{k: [1, 2]}"},
      {"text", nullptr, K::empty, ""},
  };
  for (const auto& c : cases) {
    const Json column = {{"id", "q"}, {"data_type", c.type}};
    // The value is passed by pointer because an entry may lack the answer altogether; the null
    // pointer after the loop stands for that and gives an empty cell, as a JSON null does.
    const MentorCell cell = buildMentorResearchCell(&c.value, c.type, column, f);
    EXPECT_EQ(cell.kind, c.kind) << c.type << " " << c.value.dump();
    // Numbers are cut to two decimals, not rounded: 1234.5678 shows as 1,234.56. Long text keeps
    // 30 characters, so 30 stay whole and 31 become 30 plus "...". A date that cannot be read is
    // shown as it was written.
    if (c.kind == K::text || c.kind == K::notes) { EXPECT_EQ(cell.text, c.text) << c.type << " " << c.value.dump(); }
    // Blank parts of a comma list make no chip, so "A, ,B" gives 2. A map, or the JSON text of
    // one, gives an empty cell instead.
    if (c.chips) { EXPECT_EQ(static_cast<int>(cell.chips.size()), c.chips) << c.type << " " << c.value.dump(); }
  }
  EXPECT_EQ(buildMentorResearchCell(nullptr, "text", Json::object(), f).kind, K::empty);
  const Json entry = {{"entry_date", "2024-03-05T09:30:00"}, {"ticker", 42}, {"data", {{"_direction", "Long"}}}};
  EXPECT_EQ(mentorResearchMetaText(entry, "_date", f), "Mar 5 09:30");  // the mentee's 09:30 stays 09:30
  EXPECT_EQ(mentorResearchMetaText(entry, "_ticker", f), "42");
  EXPECT_EQ(mentorResearchMetaText(entry, "_direction", f), "Long");
  EXPECT_EQ(mentorResearchMetaText({{"data", "[1,2]"}}, "_direction", f), "");
  EXPECT_EQ(mentorResearchMetaText({{"data", R"({"_setup":"A"})"}}, "_setup", f), "A");
  // The meta date differs from a date answer here: an unreadable entry date gives an empty text,
  // not the raw one.
  EXPECT_EQ(mentorResearchMetaText({{"entry_date", "garbage"}}, "_date", f), "");
}

TEST(MentorResearchTableRules, ChipColoursAndImages) {
  const Json column = {{"dropdown_options", {"Alpha", "Beta", "Gamma"}},
                       {"dropdown_option_colors", {{"Alpha", "#123456"}, {"Win", "#12345"}}}};
  // QColor built from a plain RGB number is opaque, so this compares the full colour given in the
  // template.
  EXPECT_EQ(resolveResearchChipColor("Alpha", column), QColor(0x123456));
  EXPECT_EQ(resolveResearchChipColor("Win", column), QColor(0x93C47D));  // five digits are ignored
  // The name is matched without regard to case or surrounding spaces, so " LONG " finds the colour
  // of "long".
  EXPECT_EQ(resolveResearchChipColor(" LONG ", column), QColor(0x6FA8DC));
  EXPECT_EQ(resolveResearchChipColor("Gamma", column), QColor(0xE06666));  // palette entry 2
  // A name that is neither an option nor a known word has no colour fixed by the test; it must
  // merely get the same one each time.
  EXPECT_EQ(resolveResearchChipColor("Other", column), resolveResearchChipColor("Other", column));

  // "t2" is present with an empty list, which has to count as no image just like the absent "t9".
  const state::JsonMapListById images{{"t1", state::JsonMapList{{{"trade_id", "t1"}}}}, {"t2", state::JsonMapList{}}};
  EXPECT_TRUE(mentorResearchEntryHasImage({{"screenshot_storage_path", "u/a.png"}}, images));
  EXPECT_TRUE(mentorResearchEntryHasImage({{"trade_id", "t1"}}, images));
  EXPECT_FALSE(mentorResearchEntryHasImage({{"trade_id", "t2"}, {"screenshot_storage_path", ""}}, images));
  EXPECT_FALSE(mentorResearchEntryHasImage({{"trade_id", "t9"}}, images));
}

class MentorResearchTableTest : public ::testing::Test {
 protected:
  MentorResearchTableTest()
      : container({state::dateTimeFormatterProvider.overrideWithValue(researchViewFormatter())}) {}

  void SetUp() override {
    window.resize(700, 300);
    // The window is the parent and deletes the view, so the fixture keeps a plain pointer.
    view = new MentorResearchTableView(container, &window);
    view->setGeometry(0, 0, 700, 300);
    // Plays the part of the view's owner: the chosen id is stored and handed back through
    // setInputs, from inside the callback. Without that round trip the next setInputs would bring
    // back the old selection.
    view->onEntrySelected = [this](const std::optional<std::string>& id) {
      calls.push_back("select " + id.value_or("-"));
      in.selectedEntryId = id;
      view->setInputs(in);
    };
    view->onScreenshotOpen = [this](const std::string& id) { calls.push_back("open " + id); };
    window.show();
  }

  void show(int entryCount) {
    state::JsonMapList::Rows entries;
    // The index decides what each row has: every third one (0, 3, 6) belongs to trade "t1" and so
    // has an image, which the click tests use with row 3 against row 4.
    for (int i = 0; i < entryCount; ++i)
      entries.push_back({{"id", "e" + std::to_string(i)},
                         {"trade_id", i % 3 == 0 ? "t1" : ""},
                         {"entry_date", "2024-03-05T09:30:00"},
                         {"ticker", i % 2 ? "ES" : "NQ"},
                         {"data",
                          {{"q1", i % 2 ? "Win" : "Loss"},
                           {"q2", i % 4 == 0 ? R"(["Breakout","Trend"])" : "Range"},
                           {"q3", i % 5 != 0},
                           {"q4", 1.5 * i},
                           {"_direction", i % 2 ? "Long" : "Short"},
                           {"_result", "Win"}}}});
    in.entries = state::JsonMapList(std::move(entries));
    in.columns = state::JsonMapList{
        {{"id", "q1"}, {"display_name", "Outcome"}, {"data_type", "dropdown"}, {"width", 100}},
        {{"id", "q2"}, {"display_name", "Setup tags"}, {"data_type", "multiselect"}, {"width", 180}},
        {{"id", "q3"}, {"display_name", "Followed plan"}, {"data_type", "boolean"}},
        {{"id", "q4"}, {"display_name", "R"}, {"data_type", "number"}, {"width", 20}},
        {{"id", "qh"}, {"display_name", "Hidden"}, {"is_visible", false}},
    };
    in.source = "trades";
    // The null direction and the result add "Dir" and "Result" to the three columns that trades
    // get without a filter.
    in.tradeFilter = R"({"direction":null,"result":"Win"})";
    in.tradeImagesByTradeId = {{"t1", state::JsonMapList{{{"trade_id", "t1"}, {"storage_path", "p"}}}}};
    in.menteeId = "m1";
    view->setInputs(in);
    test::settle();
  }

  // The event goes straight to the view and is handled before sendEvent returns, so the caller can
  // check the outcome at once and needs no keyboard focus.
  void key(Qt::Key k) {
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(view, &e);
  }
  // The buttons argument is the state after the event: left during press and move, none on
  // release.
  void mouse(QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(pos), view->mapToGlobal(QPointF(pos)), Qt::LeftButton, buttons, {});
    QApplication::sendEvent(view, &e);
  }

  // First among the members, so the zone is pinned before the container and the view exist and is
  // released after they are gone.
  ResearchViewZone zone{"Europe/Berlin"};
  state::ProviderContainer container;
  QWidget window;
  MentorResearchTableView* view = nullptr;
  MentorResearchTableInputs in;
  std::vector<std::string> calls;
};

TEST_F(MentorResearchTableTest, ShowsMetaColumnsChipsAndReportsItsWidth) {
  show(12);
  EXPECT_EQ(metaLabels(view->metaCols()), (QStringList{"_images", "Date / Time", "Ticker", "Dir", "Result"}));
  EXPECT_EQ(view->visibleColumns().size(), 4u);
  // The meta part is 380 and the questions 460, where "q3" has no width and takes 120 and "q4" is
  // raised from 20 to 60. The total of 840 exceeds the view's 700, which is why the strip shows.
  EXPECT_EQ(view->totalRowWidth(), 40 + 40 + 130 + 60 + 50 + 60 + 100 + 180 + 120 + 60);
  EXPECT_EQ(view->questionCells(0)[1].kind, MentorCell::Kind::chips);
  EXPECT_EQ(container.read(state::menteeStudiesContentWidthProvider("m1")), view->totalRowWidth());
  // Narrower than its rows: the strip under it scrolls header and rows together.
  EXPECT_TRUE(view->horizontalStrip()->isVisible());
  view->horizontalStrip()->setValue(30);
  // The images header starts at 40 when unscrolled, so an offset of 30 leaves it at 10.
  EXPECT_EQ(view->imagesHeaderRect().left(), 40 - 30);
  view->horizontalStrip()->setValue(0);
  view->grab().save(test::screensDir() + "/mentor_research_table.png");
  // The question columns, the plain figures among them.
  view->horizontalStrip()->setValue(view->horizontalStrip()->maximum());
  view->grab().save(test::screensDir() + "/mentor_research_table_questions.png");
}

TEST_F(MentorResearchTableTest, PaintsTheSnapshotsRowsWithoutCopyingThem) {
  show(12);
  auto entries = std::make_shared<const state::JsonMapList::Rows>(in.entries.rows());
  // The first two columns are both visible, so the list of visible columns has nothing to leave
  // out and can be the shared list itself.
  auto columns = std::make_shared<const state::JsonMapList::Rows>(
      state::JsonMapList::Rows(in.columns.rows().begin(), in.columns.rows().begin() + 2));
  in.entries = state::JsonMapList::sharing(entries);
  in.columns = state::JsonMapList::sharing(columns);
  in.selectedEntryId = "e3";
  view->setInputs(in);
  EXPECT_EQ(view->questionCells(0).size(), 2u);
  view->grab();
  // Ours, the fixture's and the view's (its visible columns are the same list).
  EXPECT_EQ(entries.use_count(), 3);
  EXPECT_EQ(columns.use_count(), 4);
  EXPECT_EQ(view->keyboardCursor(), 3);
}

TEST_F(MentorResearchTableTest, ClicksAndArrowKeysMoveTheSelection) {
  show(40);
  // Nothing selected yet: the cursor is on the first row, so Down selects the second.
  key(Qt::Key_Down);
  // A key press both selects the row and opens its screenshot, while the click on a row below
  // selects and nothing more.
  EXPECT_EQ(calls, (std::vector<std::string>{"select e1", "open e1"}));
  calls.clear();
  QTest::mouseClick(view, Qt::LeftButton, {}, view->rowRect(5).center() + QPoint(100, 0));
  EXPECT_EQ(calls, (std::vector<std::string>{"select e5"}));
  EXPECT_EQ(view->keyboardCursor(), 5);
  EXPECT_TRUE(view->hasFocus());
  calls.clear();
  // The image icon opens the screenshot without selecting through the row.
  QTest::mouseClick(view, Qt::LeftButton, {}, view->imagesCellRect(3).center());
  EXPECT_EQ(calls, (std::vector<std::string>{"open e3"}));
  calls.clear();
  // Without an image the cell is inert: the click is the row's.
  QTest::mouseClick(view, Qt::LeftButton, {}, view->imagesCellRect(4).center());
  EXPECT_EQ(calls, (std::vector<std::string>{"select e4"}));
  calls.clear();
  // The header's icon acts on the selected entry, here "e4" from the click just before, so the
  // order of these clicks matters.
  QTest::mouseClick(view, Qt::LeftButton, {}, view->imagesHeaderRect().center());
  EXPECT_EQ(calls, (std::vector<std::string>{"open e4"}));
  calls.clear();

  // Down through the list keeps the row in view; at the ends nothing happens.
  for (int i = 0; i < 60; ++i) {
    key(Qt::Key_Down);
    const QRect row = view->rowRect(view->keyboardCursor());
    ASSERT_GE(row.top(), MentorResearchTableView::kHeaderHeight) << i;
    ASSERT_LE(row.bottom(), MentorResearchTableView::kHeaderHeight + view->viewportHeight()) << i;
  }
  EXPECT_EQ(view->keyboardCursor(), 39);
  calls.clear();
  key(Qt::Key_Down);
  EXPECT_TRUE(calls.empty());
  for (int i = 0; i < 45; ++i) key(Qt::Key_Up);
  EXPECT_EQ(view->keyboardCursor(), 0);
  EXPECT_EQ(view->verticalOffset(), 0);
  calls.clear();
  key(Qt::Key_Up);
  EXPECT_TRUE(calls.empty());
  // A selection from outside moves the cursor.
  in.selectedEntryId = "e20";
  view->setInputs(in);
  EXPECT_EQ(view->keyboardCursor(), 20);
}

TEST_F(MentorResearchTableTest, ResizingClampsAndACancelReturnsToTheTemplateWidth) {
  show(3);
  // Grips are numbered by question column, without the meta columns, so 0 is "q1" with its
  // template width of 100; the drag of 50 makes it 150.
  const QPoint grip = view->gripRect(0).center();
  mouse(QEvent::MouseButtonPress, grip, Qt::LeftButton);
  mouse(QEvent::MouseMove, grip + QPoint(50, 0), Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, grip + QPoint(50, 0), Qt::NoButton);
  EXPECT_EQ(view->questionColumnWidth(0), 150);
  // A second drag, cancelled: the template's 100, not the first drag's 150.
  const QPoint grip2 = view->gripRect(0).center();
  mouse(QEvent::MouseButtonPress, grip2, Qt::LeftButton);
  mouse(QEvent::MouseMove, grip2 + QPoint(1000, 0), Qt::LeftButton);
  // 150 plus 1000 is held at the upper limit of 500 while the drag is still going on.
  EXPECT_EQ(view->questionColumnWidth(0), 500);
  key(Qt::Key_Escape);
  EXPECT_FALSE(view->isDragging());
  EXPECT_EQ(view->questionColumnWidth(0), 100);
  view->horizontalStrip()->setValue(view->horizontalStrip()->maximum());  // the last column in view
  const QPoint grip3 = view->gripRect(3).center();
  // The events are sent directly and would arrive even at a point out of sight, so the test first
  // makes sure the grip really is in view.
  ASSERT_TRUE(view->rect().contains(grip3));
  mouse(QEvent::MouseButtonPress, grip3, Qt::LeftButton);
  mouse(QEvent::MouseMove, grip3 - QPoint(300, 0), Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, grip3 - QPoint(300, 0), Qt::NoButton);
  EXPECT_EQ(view->questionColumnWidth(3), 60);
  // Auto-fit measures the answers and the name.
  QTest::mouseDClick(view, Qt::LeftButton, {}, view->gripRect(1).center());
  EXPECT_GE(view->questionColumnWidth(1), 60);
  // The answers and the header's name need less than the template's 180, so fitting makes this
  // column narrower.
  EXPECT_LT(view->questionColumnWidth(1), 180);
  // Overrides outlive a change of study.
  in.entries = state::JsonMapList{{{"id", "x"}}};
  view->setInputs(in);
  EXPECT_EQ(view->questionColumnWidth(3), 60);
  // The presses on the grips, the double click and Escape must not reach the rows as a selection
  // or an opened screenshot.
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace vp::ui_tests

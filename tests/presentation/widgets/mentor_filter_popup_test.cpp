// The mentor's filter popups and panel: the exact text each editor writes and reads back,
// the offered values, the Last N limit, placement, and the panel's rows.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "../kit_test_support.h"
#include "domain/mentoring/mentor_filter.h"
#include "presentation/screens/mentoring/widgets/mentor_column_visibility_panel.h"
#include "presentation/screens/mentoring/widgets/mentor_filter_editor.h"
#include "presentation/screens/mentoring/widgets/mentor_filter_panel.h"
#include "presentation/screens/mentoring/widgets/mentor_filter_popup.h"
#include "presentation/widgets/filter_pill.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/selectable_row.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/mentor_provider.h"
#include "support/screens_dir.h"

namespace vp::ui_tests {
namespace {

using EK = MentorFilterEditorKind;

// The extra keys go in last, so a test can add options or visibility, or replace one of the three
// defaults.
Json mentorPopupColumn(const char* id, const char* name, const char* type, Json extra = Json::object()) {
  Json c = {{"id", id}, {"display_name", name}, {"data_type", type}};
  for (auto it = extra.begin(); it != extra.end(); ++it) c[it.key()] = it.value();
  return c;
}

// Builds one trade for each value, with the ids t0, t1 and so on, since the size is read before
// the new trade is added.
std::vector<Json> mentorPopupTrades(const char* columnId, std::vector<Json> values) {
  std::vector<Json> out;
  for (auto& v : values) out.push_back({{"id", "t" + std::to_string(out.size())}, {"data", {{columnId, v}}}});
  return out;
}

TEST(MentorFilterEditor, KindsOfColumns) {
  // The holding time semantic type wins over the data type number. Types without an editor of
  // their own, and a column with no type at all, get the contains editor.
  const std::pair<Json, EK> cases[] = {
      {{{"data_type", "number"}, {"semantic_type", "HOLDING_TIME"}}, EK::holdingTime},
      {{{"data_type", "dropdown"}}, EK::options},       {{{"data_type", "multiselect"}}, EK::options},
      {{{"data_type", "autocomplete"}}, EK::autocomplete}, {{{"data_type", "text"}}, EK::contains},
      {{{"data_type", "longtext"}}, EK::contains},      {{{"data_type", "time"}}, EK::contains},
      {{{"data_type", "conditions"}}, EK::contains},    {{{"id", "x"}}, EK::contains},
      {{{"data_type", "number"}}, EK::number},          {{{"data_type", "boolean"}}, EK::boolean},
      {{{"data_type", "date"}}, EK::date},              {{{"data_type", "datetime"}}, EK::date},
  };
  for (const auto& [column, kind] : cases) EXPECT_EQ(mentorFilterEditorKind(column), kind) << column.dump();
}

TEST(MentorFilterEditor, EachEntryIsWrittenAndReadBack) {
  // Starts from a default state and lets a case set just the fields it is about.
  auto edit = [](auto fill) {
    FilterEditorState s;
    fill(s);
    return s;
  };
  // A fixed day keeps the expected texts stable. The 7 day preset goes back to March 7 and
  // includes both ends.
  const auto today = datePresetRange(FilterDate{2026, 3, 14}, 0);
  const auto week = datePresetRange(FilterDate{2026, 3, 14}, 7);
  // Number and holding time are written as "min,max". A date has five parts split by "|": from
  // date, from time, to date, to time and weekdays. An untouched editor still writes its
  // separators, "," or "||||", while options, boolean and contains write an empty text. Holding
  // times are trimmed, whereas numbers and contains keep their spaces.
  struct Case {
    EK kind;
    FilterEditorState state;
    std::string written;
  } cases[] = {
      {EK::number, edit([](auto& s) { s.minimum = "10"; }), "10,"},
      {EK::number, {}, ","},
      {EK::number, edit([](auto& s) { s.minimum = " 1 "; s.maximum = "x"; }), " 1 ,x"},  // as typed
      {EK::holdingTime, edit([](auto& s) { s.minimum = " 5m "; s.maximum = "1h 30m"; }), "5m,1h 30m"},
      {EK::holdingTime, {}, ","},
      {EK::date, edit([&](auto& s) { applyDatePreset(s, today, true); }), "2026-03-14||2026-03-14||"},
      {EK::date, edit([&](auto& s) { applyDatePreset(s, week, true); }), "2026-03-07||2026-03-14||"},
      {EK::date, edit([](auto& s) {
         // Times without dates leave the first and third parts empty, which gives "|09:30||16:00|"
         // before the weekdays.
         s.fromTime = FilterTime{9, 30};
         s.toTime = FilterTime{16, 0};
         // Weekdays count from 1 to 7 with Sunday as 7: in the popup test further down, taking Sun
         // out of all seven leaves 1 to 6.
         s.weekdays = {1, 2, 3, 4, 5};
       }),
       "|09:30||16:00|1,2,3,4,5"},
      {EK::date, edit([](auto& s) { s.weekdays = {1, 2, 3, 4, 5, 6, 7}; }), "||||1,2,3,4,5,6,7"},
      {EK::date, {}, "||||"},
      {EK::options, edit([](auto& s) { s.selection = {"Short", "Long"}; }), "Short,Long"},  // in the order ticked
      {EK::options, {}, ""},
      {EK::autocomplete, edit([](auto& s) { s.selection = {"ES"}; }), "ES"},
      {EK::boolean, edit([](auto& s) { s.boolChoice = "false"; }), "false"},
      {EK::boolean, {}, ""},
      {EK::contains, edit([](auto& s) { s.text = " ORB "; }), " ORB "},
      {EK::contains, {}, ""},
  };
  for (const auto& c : cases) {
    const std::string written = writeMentorFilterEntry(c.kind, c.state);
    EXPECT_EQ(written, c.written) << int(c.kind);
    // What was written reopens as it was, and is written again unchanged.
    const auto reopened = readMentorFilterEntry(c.kind, written);
    EXPECT_EQ(writeMentorFilterEntry(c.kind, reopened), written) << written;
  }
}

TEST(MentorFilterEditor, OddStoredEntriesOpenAsMuchAsFits) {
  // Reading drops what it can't use and keeps the rest. In the fifth case February 30, 24:00 and
  // 12:60 are lost, and of the weekdays 0, 8, x and 3 only the 3 survives. A wrong number of parts
  // empties the whole entry. In a list of options the second A is dropped, but the empty item
  // between the commas stays.
  struct Case {
    EK kind;
    std::string stored;
    std::string rewritten;
  } cases[] = {
      {EK::number, "10", ","},  // one part: both fields empty
      {EK::number, "1,2,3", ","},
      {EK::date, "2026-01-01,2026-01-31", "2026-01-01||2026-01-31||"},  // the older form
      {EK::date, "a|b|c", "||||"},                                      // three parts
      {EK::date, "2026-02-30|24:00|2026-03-01|12:60|0,8,x, 3 ", "||2026-03-01||3"},
      {EK::date, "2026-01-01|09:00|||||", "||||"},  // extra "|"
      {EK::date, "|12:30:00|||", "||||"},
      {EK::options, "A,,B,A", "A,,B"},
      {EK::boolean, "maybe", "maybe"},
      {EK::holdingTime, "5m", "5m,"},
      {EK::contains, std::string(10'000, '|'), std::string(10'000, '|')},
      {EK::date, std::string(10'000, ','), "||||"},
      {EK::date, std::string(5'000, '|'), "||||"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(writeMentorFilterEntry(c.kind, readMentorFilterEntry(c.kind, c.stored)), c.rewritten)
        << c.stored.substr(0, 40);
  // The rewritten text alone doesn't show which field a date landed in, so the parsed fields of
  // the older form are checked too.
  const auto old = readMentorFilterEntry(EK::date, "2026-01-01,2026-01-31");
  EXPECT_EQ(old.fromDate, (FilterDate{2026, 1, 1}));
  EXPECT_EQ(old.toDate, (FilterDate{2026, 1, 31}));
}

TEST(MentorFilterEditor, ClockTextsAndLastN) {
  // Single digits are accepted on both sides of the colon: 9:5 is 9 x 60 + 5 = 545 minutes.
  EXPECT_EQ(mentoring::parseHHmm("9:5"), 9 * 60 + 5);
  for (const char* bad : {"24:00", "12:60", "12:30:00", "", "ab:cd", "-1:00"})
    EXPECT_EQ(mentoring::parseHHmm(bad), std::nullopt) << bad;
  // The number has to be above zero and is stored in its plain form, so "007" becomes "7" and
  // outer spaces go. A number too large to hold counts as no entry.
  const std::pair<const char*, std::optional<std::string>> lastN[] = {
      {"0", std::nullopt}, {"-3", std::nullopt}, {"x", std::nullopt}, {"", std::nullopt},
      {" 25 ", "25"},      {"007", "7"},         {"99999999999999999999", std::nullopt}};
  for (const auto& [typed, stored] : lastN) EXPECT_EQ(normaliseLastN(typed), stored) << typed;
}

TEST(MentorFilterEditor, OfferedValues) {
  // "A", " A " and the A inside the list are offered once. A list stored as JSON text is opened,
  // numbers and booleans become text, and empty, blank and null values offer nothing. The result
  // is sorted with digits first, then capitals, then small letters.
  const auto trades = mentorPopupTrades(
      "c", {"A", " A ", Json::array({"A", "B"}), R"(["C"])", 5, true, "", nullptr, Json::array({" ", 5.5}), "b"});
  std::vector<Json> more = trades;
  // Trades whose data is missing or is not an object are passed over without an error.
  more.push_back({{"id", "x"}});  // no data
  more.push_back({{"id", "y"}, {"data", "oops"}});
  EXPECT_EQ(mentorUniqueValues(more, "c"), (std::vector<std::string>{"5", "5.5", "A", "B", "C", "b", "true"}));

  // An empty option list is an answer of its own and offers nothing. Only a column without the key
  // falls back to the values found in the trades, seven of them here.
  const Json none = mentorPopupColumn("c", "C", "dropdown", {{"dropdown_options", Json::array()}});
  EXPECT_TRUE(mentorListedValues(none, trades).empty());
  const Json given = mentorPopupColumn("c", "C", "dropdown", {{"dropdown_options", {"Long", "Short"}}});
  EXPECT_EQ(mentorListedValues(given, trades), (std::vector<std::string>{"Long", "Short"}));
  EXPECT_EQ(mentorListedValues(mentorPopupColumn("c", "C", "dropdown"), trades).size(), 7u);
}

TEST(MentorFilterPopupPlacement, FromTheHeaderMenuKeepsInsideTheWindow) {
  // The right edge keeps 268 free, so x = 900 in a window of 1000 moves to 732. Downwards it is
  // 408, so y = 700 in 800 moves to 392. The lower limit of 8 wins over both: in a window 200
  // wide, 200 - 268 is negative, and x becomes 8.
  struct Case {
    QPoint at;
    QSize window;
    QPoint placed;
  } cases[] = {
      {{100, 50}, {1000, 800}, {100, 50}},  {{900, 50}, {1000, 800}, {732, 50}},
      {{2, 700}, {1000, 800}, {8, 392}},    {{100, 50}, {200, 300}, {8, 8}},  // narrower than the popup
      {{-40, -40}, {1000, 800}, {8, 8}},
  };
  for (const auto& c : cases) EXPECT_EQ(placeMentorColumnPopup(c.at, c.window), c.placed) << c.at.x();
}

// Shows real popups in a window and reads the stored filters back from the provider container. The
// filters, the hidden columns and the panel's open flag are kept for one mentor id, "m1", which
// the helpers and tests share.
class MentorFilterPopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The width matters: the last test works out its expected position from 1000.
    window.resize(1000, 700);
    window.show();
    test::settle();
  }
  // Returns a copy of the stored map, so it has to be called again after each change.
  mentoring::MentorFilterState filters() { return container.read(state::mentorFilterStateProvider("m1")); }
  // Replaces the whole map; filters that are not in the argument are gone.
  void setFilters(mentoring::MentorFilterState map) {
    container.notifier(state::mentorFilterStateProvider("m1")).set(std::move(map));
  }
  // The popup can be gone after Apply or a click outside, which is why callers tend to hold the
  // result in a QPointer.
  MentorFilterPopup* open(const Json& column, std::vector<Json> trades = {}, QPoint at = {220, 40}) {
    auto* popup = showMentorFilterPopupAt(&window, container, at, column, "m1", trades);
    test::settle();
    return popup;
  }
  template <class W>
  static W* named(QWidget* root, const char* name) {
    // Returns the first match that isn't hidden, or null. The check is relative to root, so a
    // widget hidden inside the popup is passed over.
    for (W* w : root->findChildren<W*>(QString::fromLatin1(name)))
      if (w->isVisibleTo(root)) return w;
    return nullptr;
  }
  template <class W>
  static W* labelled(QWidget* root, const char* name, const QString& label) {
    // Chips of one group share an object name, so the label is what tells 7d from Today.
    for (W* w : root->findChildren<W*>(QString::fromLatin1(name)))
      if (w->isVisibleTo(root) && w->label() == label) return w;
    return nullptr;
  }
  // The click may delete the widget, so w is not touched after it. A null widget ends only this
  // helper.
  static void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    test::settle();
  }
  // Hidden labels are left out, so a message such as "No matches" counts only while it is shown.
  static QStringList texts(QWidget* root) {
    QStringList out;
    for (auto* l : root->findChildren<QLabel*>())
      if (l->isVisibleTo(root)) out << l->text();
    return out;
  }
  void clickOutside() {
    auto layers = window.findChildren<QWidget*>(QStringLiteral("vpBlurredDialogLayer"));
    ASSERT_FALSE(layers.isEmpty());
    // Three pixels in from the bottom left corner of the layer, away from where these tests place
    // a popup.
    QTest::mouseClick(layers.last(), Qt::LeftButton, {}, QPoint(3, layers.last()->height() - 3));
    test::settle();
  }
  void save(const char* name) {
    QTest::qWait(200);
    window.grab().toImage().save(test::screensDir() + "/" + name);
  }
  // Declared before the window, so it is destroyed after it. Widgets that use the container are
  // gone by the time it goes.
  state::ProviderContainer container;
  QWidget window;
};

TEST_F(MentorFilterPopupTest, NumberAppliesReopensAndAClickOutsideWritesNothing) {
  setFilters({{"other", "x"}});
  const Json pnl = mentorPopupColumn("pnl", "P&L", "number");
  // The QPointer turns null when the popup is deleted, which is how the tests see that it closed.
  QPointer<MentorFilterPopup> popup = open(pnl);
  QTest::keyClicks(named<QLineEdit>(popup, "vpMentorFilterMin"), "10");
  save("mentor_filter_popup_number.png");
  setFilters({{"other", "y"}});  // changed elsewhere while open: kept
  click(named<PrimaryButton>(popup, "vpMentorFilterApply"));
  EXPECT_TRUE(popup.isNull());
  // Apply sets its own key in the map as it is now, not as it was when the popup opened, so the
  // newer "y" survives. A minimum alone is stored as "10,".
  EXPECT_EQ(filters(), (mentoring::MentorFilterState{{"other", "y"}, {"pnl", "10,"}}));

  popup = open(pnl);
  EXPECT_EQ(named<QLineEdit>(popup, "vpMentorFilterMin")->text(), "10");
  EXPECT_EQ(named<QLineEdit>(popup, "vpMentorFilterMax")->text(), "");
  // Typed but never applied: after the click outside, the stored entry must still be "10,".
  QTest::keyClicks(named<QLineEdit>(popup, "vpMentorFilterMax"), "99");
  clickOutside();
  EXPECT_TRUE(popup.isNull());
  EXPECT_EQ(filters(), (mentoring::MentorFilterState{{"other", "y"}, {"pnl", "10,"}}));

  popup = open(pnl);
  // Clear removes the key itself and doesn't store an empty range, so only the other filter is
  // left.
  click(named<FilterTextLinkButton>(popup, "vpMentorFilterClear"));
  EXPECT_EQ(filters(), (mentoring::MentorFilterState{{"other", "y"}}));
}

TEST_F(MentorFilterPopupTest, DateEditorPresetsAndWeekdays) {
  const Json day = mentorPopupColumn("day", "Entry Date", "datetime");
  // The stored entry has the older form with a comma. Applying it unchanged writes it back in five
  // parts.
  setFilters({{"day", "2026-01-01,2026-01-31"}});
  QPointer<MentorFilterPopup> popup = open(day);
  EXPECT_EQ(popup->editorState().fromDate, (FilterDate{2026, 1, 1}));
  click(named<PrimaryButton>(popup, "vpMentorFilterApply"));
  EXPECT_EQ(filters().at("day"), "2026-01-01||2026-01-31||");

  popup = open(day);
  click(labelled<MentorDatePresetChip>(popup, "vpMentorFilterPreset", "7d"));
  EXPECT_TRUE(labelled<MentorDatePresetChip>(popup, "vpMentorFilterPreset", "7d")->isSelected());
  EXPECT_FALSE(labelled<MentorDatePresetChip>(popup, "vpMentorFilterPreset", "Today")->isSelected());
  // All seven days are switched on first, so the click on Sun switches one off and leaves 1 to 6.
  click(named<QWidget>(popup, "vpMentorFilterWeekdaysAll"));
  click(labelled<MentorDatePresetChip>(popup, "vpMentorFilterWeekday", "Sun"));
  save("mentor_filter_popup_date.png");
  click(named<PrimaryButton>(popup, "vpMentorFilterApply"));
  // The preset counts back from the current day, so the expected text has to be worked out from it
  // as well.
  const auto week = datePresetRange(localToday(), 7);
  EXPECT_EQ(filters().at("day"), formatFilterDate(week.start) + "||" + formatFilterDate(week.end) + "||1,2,3,4,5,6");

  popup = open(day);
  // With the weekdays and the From date cleared, only the third part still holds a value: "||" +
  // end date + "||".
  click(named<QWidget>(popup, "vpMentorFilterWeekdaysNone"));
  click(named<QWidget>(popup, "vpMentorFilterRowClear"));  // the From row's date goes
  click(named<PrimaryButton>(popup, "vpMentorFilterApply"));
  EXPECT_EQ(filters().at("day"), "||" + formatFilterDate(week.end) + "||");
}

TEST_F(MentorFilterPopupTest, ValueListsAndTheirEmptyForms) {
  // Flat occurs in a trade but is not an option of the column, so the first popup must not offer
  // it.
  const auto trades = mentorPopupTrades("dir", {"Long", "Short", "Flat"});
  QPointer<MentorFilterPopup> popup =
      open(mentorPopupColumn("dir", "Direction", "dropdown", {{"dropdown_options", {"Long", "Short"}}}), trades);
  EXPECT_EQ(popup->listedValues(), (std::vector<std::string>{"Long", "Short"}));
  // The rows follow the order of the options, which makes the second one Short.
  auto rows = popup->findChildren<FilterRow*>(QStringLiteral("vpMentorFilterValue"));
  ASSERT_EQ(rows.size(), 2);
  click(rows[1]);
  save("mentor_filter_popup_dropdown.png");
  click(named<PrimaryButton>(popup, "vpMentorFilterApply"));
  EXPECT_EQ(filters().at("dir"), "Short");

  // Emptied so that the next popup doesn't open with Short already ticked.
  setFilters({});
  popup = open(mentorPopupColumn("dir", "Direction", "dropdown", {{"dropdown_options", Json::array()}}), trades);
  EXPECT_TRUE(texts(popup).contains("No options"));
  click(named<PrimaryButton>(popup, "vpMentorFilterApply"));
  // Applying with nothing ticked stores the key with an empty text, which the panel does not count
  // as an active filter.
  EXPECT_EQ(filters().at("dir"), "");

  // Autocomplete: the search hides rows but not what is selected.
  popup = open(mentorPopupColumn("sym", "Ticker", "autocomplete"), mentorPopupTrades("sym", {"ES", "NQ", "CL"}));
  auto values = popup->findChildren<FilterRow*>(QStringLiteral("vpMentorFilterValue"));
  ASSERT_EQ(values.size(), 3);
  click(values[1]);  // "ES" (sorted: CL, ES, NQ)
  QTest::keyClicks(named<QLineEdit>(popup, "vpMentorFilterSearch"), "zz");
  test::settle();
  EXPECT_TRUE(texts(popup).contains("No matches"));
  EXPECT_TRUE(texts(popup).contains("1 selected"));
  click(named<PrimaryButton>(popup, "vpMentorFilterApply"));
  EXPECT_EQ(filters().at("sym"), "ES");
}

TEST_F(MentorFilterPopupTest, DurationAndContainsEditors) {
  // The semantic type brings up the duration editor although the column is a number, and the
  // spaces around 5m are trimmed when it is stored.
  QPointer<MentorFilterPopup> popup =
      open(mentorPopupColumn("hold", "Holding Time", "number", {{"semantic_type", "HOLDING_TIME"}}));
  QTest::keyClicks(named<QLineEdit>(popup, "vpMentorFilterFrom"), " 5m ");
  QTest::keyClicks(named<QLineEdit>(popup, "vpMentorFilterTo"), "1h 30m");
  EXPECT_TRUE(texts(popup).contains("Use w/d/h/m/s — leave a side empty for an open bound."));
  save("mentor_filter_popup_duration.png");
  click(named<PrimaryButton>(popup, "vpMentorFilterApply"));
  EXPECT_EQ(filters().at("hold"), "5m,1h 30m");

  // A time column gets the plain text search, and there the trailing space is part of what is
  // searched for and stays.
  popup = open(mentorPopupColumn("at", "Entry Time", "time"));
  QTest::keyClicks(named<QLineEdit>(popup, "vpMentorFilterContains"), "09:30 ");
  click(named<PrimaryButton>(popup, "vpMentorFilterApply"));
  EXPECT_EQ(filters().at("at"), "09:30 ");
}

TEST_F(MentorFilterPopupTest, LastNStoresAWholeNumberOrNothing) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"0", std::nullopt}, {"-3", std::nullopt}, {"x", std::nullopt}, {"", std::nullopt}, {" 25 ", "25"}};
  for (const auto& [typed, stored] : cases) {
    // Each round starts with a stored 50, so an entry that can't be used has to remove the key and
    // not just leave the old value. The filter on c must come through untouched.
    setFilters({{mentoring::kLastNTradesKey, "50"}, {"c", "1,"}});
    QPointer<MentorLastNTradesPopup> popup = showMentorLastNTradesPopup(&window, container, {220, 40}, "m1");
    test::settle();
    EXPECT_EQ(popup->field()->text(), "50");
    popup->field()->clear();
    QTest::keyClicks(popup->field(), typed);
    if (std::string(typed) == " 25 ") save("mentor_last_n_popup.png");
    QTest::keyClick(popup->field(), Qt::Key_Return);  // Enter applies
    test::settle();
    EXPECT_TRUE(popup.isNull()) << typed;
    mentoring::MentorFilterState expected{{"c", "1,"}};
    if (stored) expected[mentoring::kLastNTradesKey] = *stored;
    EXPECT_EQ(filters(), expected) << typed;
  }
}

TEST_F(MentorFilterPopupTest, PanelRowsOpenTheirPopupsBesideThem) {
  // The panel is a local with the window as its parent. It is destroyed before the fixture's
  // window and takes itself off the parent, so it isn't deleted twice.
  MentorFilterPanel panel(container, "m1", &window);
  // Placed at the left edge, so there is room to the right of a row for its popup.
  panel.setGeometry(0, 0, MentorFilterPanel::kWidth, 500);
  panel.setColumns({mentorPopupColumn("pnl", "P&L", "number"), mentorPopupColumn("dir", "Direction", "dropdown"),
                    mentorPopupColumn("gone", "Hidden", "text", {{"is_visible", false}}),
                    mentorPopupColumn("ok", "Reviewed", "boolean")});
  panel.setTrades(mentorPopupTrades("dir", {"Long"}));
  panel.show();
  test::settle();
  EXPECT_TRUE(texts(&panel).contains("No filters"));
  auto rows = panel.rows();
  // One row for Last N and one for each of the three visible columns; the column marked as not
  // visible gets none.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0]->label(), "Last N trades");
  EXPECT_EQ(rows[1]->label(), "P&L");
  EXPECT_EQ(rows[3]->label(), "Reviewed");

  // A number filter of "," has no bounds but still counts as active, and an empty text does not.
  // With Last N that makes two.
  setFilters({{"pnl", ","}, {"dir", ""}, {mentoring::kLastNTradesKey, "50"}});
  test::settle();
  // The rows are fetched again after the change, so the checks don't rest on pointers from before
  // it.
  rows = panel.rows();
  EXPECT_TRUE(texts(&panel).contains("2 active"));
  EXPECT_EQ(rows[0]->label(), "Last 50 trades");
  EXPECT_TRUE(rows[0]->isActive());
  EXPECT_TRUE(rows[1]->isActive());
  EXPECT_FALSE(rows[2]->isActive());  // the empty text is no filter

  click(rows[3]);
  // The popup belongs to the window and not to the panel, so it is searched for there.
  auto* popup = window.findChild<MentorFilterPopup*>();
  ASSERT_NE(popup, nullptr);
  // Beside the row, not moved.
  EXPECT_EQ(popup->mapTo(&window, QPoint(0, 0)), rows[3]->mapTo(&window, QPoint(rows[3]->width() + 4, 0)));
  click(popup->findChildren<QWidget*>(QStringLiteral("vpMentorFilterBoolean"))[1]);  // True
  save("mentor_filter_panel_boolean.png");
  click(named<PrimaryButton>(popup, "vpMentorFilterApply"));
  EXPECT_EQ(filters().at("ok"), "true");
  EXPECT_TRUE(texts(&panel).contains("3 active"));

  // This removes the Last N entry along with the column filters.
  click(named<QWidget>(&panel, "vpMentorFilterClearAll"));
  EXPECT_TRUE(filters().empty());
  EXPECT_TRUE(texts(&panel).contains("No filters"));
  // The panel was shown directly, so its open flag is set by hand. The close button then only has
  // to clear the flag.
  container.notifier(state::mentorFilterPanelOpenProvider("m1")).set(true);
  click(named<QWidget>(&panel, "vpMentorFilterPanelClose"));
  EXPECT_FALSE(container.read(state::mentorFilterPanelOpenProvider("m1")));
}

TEST_F(MentorFilterPopupTest, AColumnRemovedWhileOpenClosesThePopupUnwritten) {
  // The column "keep" is in both snapshots, so the second one takes away pnl and doesn't just
  // empty the list.
  auto snapshot = [](bool withPnl) {
    Json columns = Json::array({{{"id", "keep"}, {"template_id", "tpl"}}});
    if (withPnl) columns.push_back({{"id", "pnl"}, {"template_id", "tpl"}});
    return mentoring::normalizeMenteeSnapshot({{"template_columns", columns}});
  };
  // The columns are reached in two steps, from the mentor to the selected connection and from
  // there to its data, so both are set before the popup opens.
  container.notifier(state::selectedConnectionIdProvider("m1")).set("conn");
  container.notifier(state::menteeDataProvider("conn")).set(snapshot(true));
  QPointer<MentorFilterPopup> popup = open(mentorPopupColumn("pnl", "P&L", "number"));
  QTest::keyClicks(named<QLineEdit>(popup, "vpMentorFilterMin"), "5");
  // A new snapshot alone must not close the popup; what counts is whether its column is still in
  // it.
  container.notifier(state::menteeDataProvider("conn")).set(snapshot(true));  // still there: stays open
  test::settle();
  EXPECT_FALSE(popup.isNull());
  container.notifier(state::menteeDataProvider("conn")).set(snapshot(false));
  test::settle();
  EXPECT_TRUE(popup.isNull());
  // The typed 5 was never applied and is dropped together with the popup.
  EXPECT_TRUE(filters().empty());
}

TEST_F(MentorFilterPopupTest, ColumnsPanelHidesAndShowsColumnsWithAnId) {
  MentorColumnVisibilityPanel panel(container, "m1",
                                    {mentorPopupColumn("a", "Ticker", "text"),
                                     mentorPopupColumn("b", "Off", "text", {{"is_visible", false}}),
                                     {{"display_name", "No id"}, {"data_type", "text"}}},
                                    std::nullopt, &window);
  panel.show();
  test::settle();
  auto rows = panel.findChildren<SelectableRow*>(QStringLiteral("vpMentorColumnToggle"));
  // The column marked as not visible has no row, but the one without an id does, which makes two.
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0]->accessibleName(), "Ticker");
  auto hidden = [&] { return container.read(state::mentorHiddenColumnsProvider("m1")); };
  click(rows[0]);
  // The set holds the ids of hidden columns, so the first click adds "a" and a second click takes
  // it out again.
  EXPECT_EQ(hidden(), (std::set<std::string>{"a"}));
  rows = panel.findChildren<SelectableRow*>(QStringLiteral("vpMentorColumnToggle"));
  // The row is looked up anew and not taken from the old list, since the panel may have built its
  // rows again.
  click(named<SelectableRow>(&panel, "vpMentorColumnToggle"));
  EXPECT_TRUE(hidden().empty());
  // A column without an id has nothing to store it under, so a click on its row must leave the set
  // empty.
  for (auto* row : panel.findChildren<SelectableRow*>(QStringLiteral("vpMentorColumnToggle")))
    if (row->isVisibleTo(&panel) && row->accessibleName() == "No id") click(row);
  EXPECT_TRUE(hidden().empty());
}

TEST_F(MentorFilterPopupTest, FromTheHeaderMenuNearTheRightEdgeStaysInside) {
  QPointer<MentorFilterPopup> popup =
      showMentorColumnFilterPopup(&window, container, {980, 60}, mentorPopupColumn("pnl", "P&L", "number"), "m1", {});
  test::settle();
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->mapTo(&window, QPoint(0, 0)), QPoint(1000 - 268, 60));
}

}  // namespace
}  // namespace vp::ui_tests

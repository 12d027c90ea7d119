// The column filter popups: both looks read the stored text once, write it on "Apply",
// remove it on "Clear" and write nothing when closed from outside.
#include <gtest/gtest.h>

#include "domain/utils/time_utils.h"
#include "filters_fixture.h"

namespace vp::ui_tests {
namespace {

// Opens popups in two looks, openColumn for the dialog and openTwin for its twin, over one column
// of each kind. Tests compare the stored filter map with what the popup shows.
class ColumnFilterPopupTest : public FiltersTest {
 protected:
  void SetUp() override {
    FiltersTest::SetUp();
    addKindColumns();
  }
  // The clock and zone overrides are global, so they are reset after each test, also after one
  // that stopped early at a failed ASSERT. Resetting them when nothing was pinned does no harm.
  void TearDown() override {
    setClockForTesting({});
    setLocalZoneForTesting(nullptr);
    FiltersTest::TearDown();
  }
  // 2024-03-12 14:00 in New York, two days after the clocks went forward.
  void pinNewYorkClock() {
    // The instant is 18:00 UTC, which is 14:00 at the summer offset of four hours. Looking back 30
    // days from here crosses the clock change, so counting in fixed 24-hour steps could show up as
    // a wrong date or hour.
    setLocalZoneForTesting(findZone("America/New_York").zone);
    setClockForTesting([] { return int64_t(1710266400000); });
  }
};

// Apply has to merge its one entry into the filters as they are at that moment, not write back the
// map that was read on opening.
TEST_F(ColumnFilterPopupTest, ApplyWritesItsColumnOnlyAndCloses) {
  show();
  setFilters({{"num", "1,2"}});
  // A QPointer turns null once the popup is destroyed, which is how the tests see that it closed.
  // A plain pointer would dangle after the click.
  QPointer<ColumnFilterPopup> popup = openColumn("txt");
  ASSERT_TRUE(popup);
  EXPECT_TRUE(visibleTexts(popup).contains("Filter: Setup"));
  auto* field = named<QLineEdit>(popup, "vpFilterContains");
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->hasFocus());
  // The leading space belongs to the test: a text filter is stored and shown again exactly as
  // typed, without trimming.
  QTest::keyClicks(field, " ORB");
  save(popup, "column_filter_popup_text.png");
  // Another writer changes another column while the popup is open: it survives.
  setFilters({{"num", "5,"}, {"sym", "ES"}});
  click(named<PrimaryButton>(popup, "vpFilterApply"));
  EXPECT_TRUE(popup.isNull());
  EXPECT_EQ(filters(), (state::FilterMap{{"num", "5,"}, {"sym", "ES"}, {"txt", " ORB"}}));

  popup = openColumn("txt");
  EXPECT_EQ(named<QLineEdit>(popup, "vpFilterContains")->text(), " ORB");
  // Clear removes the key itself, leaving no entry with an empty text, and keeps the other
  // columns' filters.
  click(named<FilterTextLinkButton>(popup, "vpFilterClear"));
  EXPECT_TRUE(popup.isNull());
  EXPECT_EQ(filters(), (state::FilterMap{{"num", "5,"}, {"sym", "ES"}}));
}

TEST_F(ColumnFilterPopupTest, AClickOutsideWritesNothing) {
  show();
  setFilters({{"num", "1,2"}});
  for (bool twin : {false, true}) {
    QPointer<ColumnFilterPopup> popup = twin ? openTwin("num") : openColumn("num");
    auto* min = named<QLineEdit>(popup, "vpFilterMin");
    ASSERT_NE(min, nullptr);
    EXPECT_EQ(min->text(), "1");
    // Leaves an unsaved edit in the field, so a popup that wrote on closing would change the
    // stored "1,2".
    QTest::keyClicks(min, "00");
    save(popup, twin ? "trades_filter_popup_number.png" : "column_filter_popup_number.png");
    clickOutside();
    EXPECT_TRUE(popup.isNull()) << twin;
    EXPECT_EQ(filters(), (state::FilterMap{{"num", "1,2"}})) << twin;
  }
}

TEST_F(ColumnFilterPopupTest, EmptyEditorsStoreTheirEmptyFormsAndUnfilteredKindsNothing) {
  show();
  // Ranges keep their separator when both ends are empty. The date form has five slots, from date,
  // from time, to date, to time and weekdays, so four bars remain. The other kinds store an empty
  // text, but the key is present in each case.
  const std::pair<const char*, const char*> cases[] = {
      {"num", ","}, {"day", "||||"}, {"hold", ","}, {"txt", ""}, {"dir", ""}, {"ok", ""}, {"note", ""}};
  for (auto [id, stored] : cases) {
    // Starting from an empty map lets the comparison prove that Apply added this one key and
    // nothing else.
    setFilters({});
    click(named<PrimaryButton>(openColumn(id), "vpFilterApply"));
    EXPECT_EQ(filters(), (state::FilterMap{{id, stored}})) << id;
  }
  // A time column shows the field but has no rule: "Apply" only closes.
  setFilters({{"at", "10:00"}});
  // The stored "10:00" isn't loaded into the field, and the typed "11" isn't saved either; the old
  // entry must come through untouched.
  QPointer<ColumnFilterPopup> popup = openColumn("at");
  EXPECT_EQ(named<QLineEdit>(popup, "vpFilterContains")->text(), "");
  QTest::keyClicks(named<QLineEdit>(popup, "vpFilterContains"), "11");
  click(named<PrimaryButton>(popup, "vpFilterApply"));
  EXPECT_TRUE(popup.isNull());
  EXPECT_EQ(filters(), (state::FilterMap{{"at", "10:00"}}));
}

TEST_F(ColumnFilterPopupTest, HoldingTimeAndBooleanOpenAsStored) {
  show();
  // Both texts differ from the form the popup writes: a range without its comma, and a boolean in
  // capitals.
  setFilters({{"hold", "5m"}, {"ok", "TRUE"}});
  auto* popup = openColumn("hold");
  EXPECT_EQ(named<QLineEdit>(popup, "vpFilterFrom")->text(), "5m");
  EXPECT_EQ(named<QLineEdit>(popup, "vpFilterTo")->text(), "");
  QTest::keyClicks(named<QLineEdit>(popup, "vpFilterFrom"), "  ");
  save(popup, "column_filter_popup_holding_time.png");
  click(named<PrimaryButton>(popup, "vpFilterApply"));
  // The lone "5m" was read as the lower end. On Apply the two typed spaces are trimmed and the
  // separator is added, giving "5m,".
  EXPECT_EQ(filters().at("hold"), "5m,");

  popup = openColumn("ok");
  auto marks = popup->findChildren<RadioMark*>();
  ASSERT_EQ(marks.size(), 3);
  // "TRUE" matches none of the three choices, so no mark is on. Applying without a pick must then
  // keep the stored text instead of replacing it with a default.
  EXPECT_TRUE(std::none_of(marks.begin(), marks.end(), [](RadioMark* m) { return m->isOn(); }));
  click(named<PrimaryButton>(popup, "vpFilterApply"));
  EXPECT_EQ(filters().at("ok"), "TRUE");

  // The twin's plain rows; a tap picks a row.
  popup = openTwin("ok");
  QWidget* falseRow = nullptr;
  // The rows share one object name, so the accessible name tells them apart.
  for (auto* row : allNamed<QWidget>(popup, "vpFilterBoolean"))
    if (row->accessibleName() == "False") falseRow = row;
  click(falseRow);
  save(popup, "trades_filter_popup_boolean.png");
  click(named<PrimaryButton>(popup, "vpFilterApply"));
  EXPECT_EQ(filters().at("ok"), "false");
  popup = openTwin("hold");
  save(popup, "trades_filter_popup_holding_time.png");
  clickOutside();
}

TEST_F(ColumnFilterPopupTest, ValueListKeepsTheTickingOrder) {
  show();
  // The clicks tick Long, tick Short, untick Long and tick it again. Long therefore moves to the
  // end, and the stored text follows this order, not the order of the options.
  auto* popup = openColumn("dir");
  click(valueRow(popup, "Long"));
  click(valueRow(popup, "Short"));
  click(valueRow(popup, "Long"));
  click(valueRow(popup, "Long"));
  EXPECT_EQ(popup->editorState().selection, (std::vector<std::string>{"Short", "Long"}));
  click(named<PrimaryButton>(popup, "vpFilterApply"));
  EXPECT_EQ(filters().at("dir"), "Short,Long");

  // Without options the dialog lists nothing and the twin says so.
  conn().run("UPDATE template_columns SET dropdown_options = NULL WHERE id = 'dir'");
  popup = openColumn("dir");
  EXPECT_EQ(valueRow(popup, "Long"), nullptr);
  EXPECT_FALSE(visibleTexts(popup).contains("No options"));
  clickOutside();
  popup = openTwin("dir");
  EXPECT_TRUE(visibleTexts(popup).contains("No options"));
  clickOutside();
}

TEST_F(ColumnFilterPopupTest, DatePresetsUnderNewYorkInBothLooks) {
  // Pinned before the window is shown, so that "today" is 12 March 2024 from the start.
  pinNewYorkClock();
  show();
  QPointer<ColumnFilterPopup> popup = openColumn("day");
  QStringList labels;
  for (auto* c : allNamed<DatePresetChip>(popup, "vpFilterPreset")) labels << c->label();
  EXPECT_EQ(labels, (QStringList{"Today", "3d", "7d", "14d", "30d", "90d"}));
  click(chip(popup, "vpFilterPreset", "7d"));
  // A preset counts back from today: 12 - 7 gives 5 March, and the end is today itself.
  EXPECT_EQ(popup->editorState().fromDate, (FilterDate{2024, 3, 5}));
  EXPECT_EQ(popup->editorState().toDate, (FilterDate{2024, 3, 12}));

  // A from time picked afterwards: the picker opens on 00:00 and "7d" stays selected.
  click(named<FilterPill>(named<QWidget>(popup, "vpFilterFromRow"), "vpFilterTimeChip"));
  auto* picker = window->findChild<HourMinutePickerDialog*>();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->heldTime(), (TimeOfDay{0, 0}));
  picker->submit();
  test::settle();
  EXPECT_EQ(popup->editorState().fromTime, (FilterTime{0, 0}));
  EXPECT_TRUE(chip(popup, "vpFilterPreset", "7d")->isSelected());
  click(chip(popup, "vpFilterPreset", "30d"));
  // Thirty days back from 12 March: 12 days reach 29 February in this leap year, and 18 more reach
  // the 11th. The time picked before stays, as this look's presets change the dates alone.
  EXPECT_EQ(popup->editorState().fromDate, (FilterDate{2024, 2, 11}));
  EXPECT_EQ(popup->editorState().fromTime, (FilterTime{0, 0}));
  // Wednesday is clicked before Monday, yet the stored list reads "1,3". Weekdays are saved in
  // week order, unlike the value list with its ticking order.
  click(chip(popup, "vpFilterWeekday", "Wed"));
  click(chip(popup, "vpFilterWeekday", "Mon"));
  save(popup, "column_filter_popup_date.png");
  saveWindow("column_filter_popup_date_window.png");
  click(named<PrimaryButton>(popup, "vpFilterApply"));
  // The slots read: from date, from time 00:00, to date, no to time, weekdays. A time of 00:00 is
  // a set value and differs from the empty slot.
  EXPECT_EQ(filters().at("day"), "2024-02-11|00:00|2024-03-12||1,3");

  // The twin: no "3d", a preset clears both times and shows selected only without times.
  popup = openTwin("day");
  labels.clear();
  for (auto* c : allNamed<DatePresetChip>(popup, "vpFilterPreset")) labels << c->label();
  EXPECT_EQ(labels, (QStringList{"Today", "7d", "14d", "30d", "90d"}));
  // The stored dates do match 30 days, but the from time of 00:00 keeps the twin from marking the
  // preset.
  EXPECT_FALSE(chip(popup, "vpFilterPreset", "30d")->isSelected());
  EXPECT_TRUE(chip(popup, "vpFilterWeekday", "Mon")->isSelected());
  save(popup, "trades_filter_popup_date.png");
  saveWindow("trades_filter_popup_date_window.png");
  click(chip(popup, "vpFilterPreset", "7d"));
  EXPECT_FALSE(popup->editorState().fromTime.has_value());
  EXPECT_TRUE(chip(popup, "vpFilterPreset", "7d")->isSelected());
  click(named<PrimaryButton>(popup, "vpFilterApply"));
  // The preset dropped the from time, while the weekdays stayed.
  EXPECT_EQ(filters().at("day"), "2024-03-05||2024-03-12||1,3");
}

TEST_F(ColumnFilterPopupTest, PickersOpenOnTheRowsValuesAndACancelChangesNothing) {
  pinNewYorkClock();
  show();
  // An older-looking short form, two dates with a comma and no times or weekdays, must still be
  // read.
  setFilters({{"day", "2024-03-01,2024-03-09"}});
  auto* popup = openColumn("day");
  EXPECT_EQ(popup->editorState().fromDate, (FilterDate{2024, 3, 1}));
  EXPECT_EQ(popup->editorState().toDate, (FilterDate{2024, 3, 9}));
  // A copy of the whole state, so the later comparison covers every field and not just the two the
  // pickers could set.
  const FilterEditorState before = popup->editorState();

  click(named<FilterPill>(named<QWidget>(popup, "vpFilterToRow"), "vpFilterDateChip"));
  auto* datePicker = window->findChild<CalendarDatePickerDialog*>();
  ASSERT_NE(datePicker, nullptr);
  EXPECT_EQ(datePicker->selectedDate(), (CalendarDate{2024, 3, 9}));
  datePicker->cancel();
  test::settle();
  click(named<FilterPill>(named<QWidget>(popup, "vpFilterToRow"), "vpFilterTimeChip"));
  auto* timePicker = window->findChild<HourMinutePickerDialog*>();
  ASSERT_NE(timePicker, nullptr);
  // With no to time stored, the picker starts at the end of the day, where the From row's picker
  // starts at 00:00. This is a starting value only; after the cancel the time is still unset.
  EXPECT_EQ(timePicker->heldTime(), (TimeOfDay{23, 59}));
  timePicker->cancel();
  test::settle();
  EXPECT_EQ(popup->editorState(), before);

  // The row's clear mark unsets its date and time.
  click(named<QWidget>(named<QWidget>(popup, "vpFilterFromRow"), "vpFilterRowClear"));
  EXPECT_FALSE(popup->editorState().fromDate.has_value());
  // With nothing left to clear in the row, its mark is gone as well.
  EXPECT_EQ(named<QWidget>(named<QWidget>(popup, "vpFilterFromRow"), "vpFilterRowClear"), nullptr);
  click(named<PrimaryButton>(popup, "vpFilterApply"));
  // Apply writes the five-slot form even though the text was read in the comma form: two empty
  // from slots, the to date, an empty to time and no weekdays.
  EXPECT_EQ(filters().at("day"), "||2024-03-09||");
}

// Picking or unpicking a value moves nothing, in either look: the next click lands on the
// row under the pointer.
TEST_F(ColumnFilterPopupTest, APickLeavesEveryRowWhereItWas) {
  int created = 1;
  // Each trade gets its own symbol and creation number, which gives six rows in the list.
  for (const char* sym : {"CL", "ES", "GC", "NQ", "RTY", "YM"}) addTrade(std::string("t") + sym, Json{{"sym", sym}}, created++);
  show(1280, 800);
  for (bool twin : {false, true}) {
    QPointer<ColumnFilterPopup> popup = twin ? openTwin("sym") : openColumn("sym");
    QTest::qWait(200);  // the opening fade
    // Looks the row up on each call and maps it to the screen, so a moved popup counts as a shift
    // just like a moved row.
    auto rowTop = [&](const char* label) { return valueRow(popup, label)->mapToGlobal(QPoint(0, 0)).y(); };
    const int before = rowTop("GC");
    click(valueRow(popup, "CL"));
    EXPECT_EQ(rowTop("GC"), before) << twin << ": after the first pick";
    if (!twin) saveWindow("column_filter_popup_after_pick.png");
    // GC is picked while CL still is, then both are unpicked, so the position is checked with one,
    // two and no values selected.
    click(valueRow(popup, "GC"));
    EXPECT_EQ(rowTop("GC"), before) << twin;
    click(valueRow(popup, "CL"));
    click(valueRow(popup, "GC"));
    EXPECT_EQ(rowTop("GC"), before) << twin << ": after the last unpick";
    clickOutside();
  }
}

TEST_F(ColumnFilterPopupTest, AutocompleteKeepsHiddenSelectionsAndFollowsTheTrades) {
  addTrade("t1", Json{{"sym", "ES"}}, 1);
  // The value carries a trailing space; the list has to show and store it as plain "NQ".
  addTrade("t2", Json{{"sym", "NQ "}}, 2);
  show();
  QPointer<ColumnFilterPopup> popup = openColumn("sym");
  auto* search = named<QLineEdit>(popup, "vpFilterSearch");
  ASSERT_NE(search, nullptr);
  EXPECT_TRUE(search->hasFocus());
  EXPECT_EQ(search->placeholderText(), "Search values...");
  click(valueRow(popup, "ES"));
  // Hides ES, which was picked a moment ago. The count must still say one, and ES must still be
  // part of the saved text.
  QTest::keyClicks(search, "n");
  EXPECT_EQ(valueRow(popup, "ES"), nullptr);
  ASSERT_NE(valueRow(popup, "NQ"), nullptr);
  EXPECT_EQ(named<QLabel>(popup, "vpFilterSelectedCount")->text(), "1 selected");
  click(valueRow(popup, "NQ"));
  EXPECT_EQ(named<QLabel>(popup, "vpFilterSelectedCount")->text(), "2 selected");
  save(popup, "column_filter_popup_autocomplete.png");

  // Adds to the "n" already in the field, which makes the "nzz" of the message.
  QTest::keyClicks(search, "zz");
  EXPECT_TRUE(visibleTexts(popup).contains("No matches for \"nzz\""));
  // The search has to be emptied first, or the new CL row would be filtered out of the list.
  search->clear();
  test::settle();
  // A trade written while the popup is open joins the list.
  addTrade("t3", Json{{"sym", "CL"}}, 3);
  test::settle();
  EXPECT_NE(valueRow(popup, "CL"), nullptr);
  click(named<PrimaryButton>(popup, "vpFilterApply"));
  EXPECT_EQ(filters().at("sym"), "ES,NQ");

  // The twin's own texts, and an empty column.
  popup = openTwin("sym");
  EXPECT_EQ(named<QLineEdit>(popup, "vpFilterSearch")->placeholderText(), "Search...");
  QTest::keyClicks(named<QLineEdit>(popup, "vpFilterSearch"), "zz");
  EXPECT_TRUE(visibleTexts(popup).contains("No matches"));
  save(popup, "trades_filter_popup_autocomplete_no_match.png");
  clickOutside();
  // With the trades gone the list is empty for lack of values, not because of a search, and each
  // look has its own text for that.
  conn().run("DELETE FROM trades");
  test::settle();
  popup = openColumn("sym");
  EXPECT_TRUE(visibleTexts(popup).contains("No values in this column"));
  clickOutside();
  popup = openTwin("sym");
  EXPECT_TRUE(visibleTexts(popup).contains("No values"));
  clickOutside();
}

// The match ignores case and looks inside the text: "BREAKOUT" finds "Chased the breakout", and
// the grid then shows trade a alone.
TEST_F(ColumnFilterPopupTest, ALongTextFilterNarrowsTheGrid) {
  addTrade("a", Json{{"note", "Chased the breakout"}}, 1);
  addTrade("b", Json{{"note", "Waited for the pullback"}}, 2);
  show();
  auto* popup = openTwin("note");
  EXPECT_EQ(popup->kind(), FilterEditorKind::text);
  QTest::keyClicks(named<QLineEdit>(popup, "vpFilterContains"), "BREAKOUT");
  click(named<PrimaryButton>(popup, "vpFilterApply"));
  EXPECT_EQ(filters().at("note"), "BREAKOUT");
  EXPECT_EQ(shownIds(), (std::vector<std::string>{"a"}));
}

TEST_F(ColumnFilterPopupTest, AColumnDeletedWhileOpenClosesThePopupUnwritten) {
  show();
  QPointer<ColumnFilterPopup> popup = openColumn("txt");
  // Gives the popup an edit to lose, so the empty map at the end proves that closing didn't save
  // it.
  QTest::keyClicks(named<QLineEdit>(popup, "vpFilterContains"), "x");
  conn().run("UPDATE template_columns SET deleted_at = 5 WHERE id = 'txt'");
  test::settle();
  EXPECT_TRUE(popup.isNull());
  EXPECT_TRUE(filters().empty());
}

}  // namespace
}  // namespace vp::ui_tests

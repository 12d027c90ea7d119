/*
 * Drives the dropdown, multiselect and autocomplete cell editors with simulated keys and clicks in
 * a real window, then compares what they reported with an expected string. A fixture builds an
 * editor whose callbacks write to its CallLog, and EditorWindow::place() gives it a parent and
 * shows it, so the popup has had its chance to open before a test acts. Keys go to the editor's
 * text field, while outside clicks go to the popup's overlay layer. Joining the log checks the
 * order and number of reports as well as their content. Separate tests cover the rule for opening
 * upward and the removal of an editor whose popup is open.
 */
#include <gtest/gtest.h>

#include <QCursor>
#include <QScrollArea>
#include <cmath>
#include <QSignalSpy>

#include "editor_test_support.h"
#include "presentation/screens/trades/widgets/cell_editors/autocomplete_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/cell_editor_support.h"
#include "presentation/screens/trades/widgets/cell_editors/dropdown_cell_editor.h"
#include "presentation/screens/trades/widgets/cell_editors/multiselect_cell_editor.h"
#include "presentation/widgets/round_checkbox.h"

namespace vp {
namespace {

using test::CallLog;
using test::EditorWindow;
using Texts = std::vector<std::string>;

// Joins with a bare comma, so {"Long", "Short"} gives "Long,Short". An empty list gives an empty
// string, which is how an empty selection comes out as "commit:" in the log.
std::string joinedTexts(const Texts& texts) {
  std::string out;
  for (const auto& t : texts) out += (out.empty() ? "" : ",") + t;
  return out;
}

// Records the keys that leave the editor unhandled.
class KeyRecorder : public QWidget {
 public:
  using QWidget::QWidget;
  // Qt key codes in the order they arrived.
  std::vector<int> keys;

 protected:
  // The base handler is not called, so the event stays accepted and goes no further up than this
  // widget.
  void keyPressEvent(QKeyEvent* e) override { keys.push_back(e->key()); }
};

// ---- dropdown ------------------------------------------------------------------------------

struct DropdownFixture {
  // The callbacks capture this, so a fixture has to stay at the address where it was built.
  // Without edit options an empty std::function is passed in place of the callback.
  DropdownFixture(std::optional<std::string> initial, Texts options, bool withEditOptions = true) {
    editor = w.place(new DropdownCellEditor(
        initial, options, std::map<std::string, std::string>{{"Long", "#4D9C76"}, {"Short", "F06666"}},
        [this](std::string v) { log.add("commit:" + v); }, [this] { log.add("cancel"); },
        withEditOptions ? std::function<void()>([this] { log.add("editOptions"); }) : std::function<void()>()));
  }
  // Settles after the key, so that the editor's reaction is finished before the caller reads the
  // log or the highlight. Tests that call QTest::keyClick directly skip that step.
  void key(Qt::Key k, Qt::KeyboardModifiers m = {}) {
    QTest::keyClick(editor->queryField(), k, m);
    test::settle();
  }
  EditorWindow w;
  CallLog log;
  // Belongs to the window once place() has set its parent, so the fixture does not delete it.
  DropdownCellEditor* editor;
};

// The order matters, because tests name rows by index: Short is 1, Below is 2 and Flat is 3. The
// filter text "lo" is found in Long and Below and in neither of the others.
const Texts kSides{"Long", "Short", "Below", "Flat"};

// A value that is not among the options is treated like no value: the highlight starts on row 0
// and Enter commits Long. "Below" is found at index 2 and is committed unchanged.
TEST(DropdownCellEditor, HighlightStartsOnTheCellsValueOrTheFirstRow) {
  static const struct {
    std::optional<std::string> initial;
    int highlight;
    const char* enter;
  } cases[] = {{std::string("Below"), 2, "commit:Below"},
               {std::string("Nope"), 0, "commit:Long"},
               {std::nullopt, 0, "commit:Long"}};
  for (const auto& c : cases) {
    DropdownFixture f(c.initial, kSides);
    ASSERT_NE(f.editor->popup(), nullptr);
    EXPECT_TRUE(f.editor->popup()->isShowing());
    EXPECT_TRUE(f.editor->queryField()->hasFocus());
    EXPECT_EQ(f.editor->highlight(), c.highlight);
    f.key(Qt::Key_Enter, Qt::KeypadModifier);  // the keypad's Enter acts as Enter
    EXPECT_EQ(f.log.joined(), c.enter);
    // Committing closes the popup, after which the editor hands out null for it, although the
    // editor itself is still alive here.
    EXPECT_EQ(f.editor->popup(), nullptr);
  }
}

// A popup that opens under a pointer left resting there keeps the cell's value highlighted
// until the pointer moves, so Enter still commits that value.
TEST(DropdownCellEditor, APopupOpeningUnderARestingPointerKeepsTheValueHighlighted) {
  // The first fixture serves just to find where row 0 lands on the screen. The second uses the
  // same window size and cell, so its popup is expected to open with that row under the waiting
  // pointer.
  QPoint overFirstRow;
  {
    DropdownFixture f(std::string("Below"), kSides);
    overFirstRow = f.editor->list()->rowWidget(0)->mapToGlobal(QPoint(5, 5));
  }
  QCursor::setPos(overFirstRow);
  test::settle();
  DropdownFixture f(std::string("Below"), kSides);
  ASSERT_NE(f.editor->popup(), nullptr);
  test::settle();
  // Row 0 is under the pointer, so an editor that took the opening of the popup for a hover would
  // give 0 here and commit Long below.
  EXPECT_EQ(f.editor->highlight(), 2);
  f.key(Qt::Key_Return);
  EXPECT_EQ(f.log.joined(), "commit:Below");
}

// The filter looks for the text anywhere in an option and ignores case, so "lO" keeps Long and
// Below. The highlight then counts within the filtered rows: index 1 is now Below, where in the
// full list it was Short.
TEST(DropdownCellEditor, FilterMovesAndCommits) {
  DropdownFixture f(std::string("Short"), kSides);
  QTest::keyClick(f.editor->queryField(), Qt::Key_Down);
  test::saveScreen(f.w.window, "dropdown_popup.png");
  // Undoes the Down that was pressed for the picture, so the highlight is back on Short before the
  // filter is typed.
  QTest::keyClick(f.editor->queryField(), Qt::Key_Up);
  // The cell's own value does not filter the list: the cell holds Short, yet four rows are there
  // until something is typed.
  EXPECT_EQ(f.editor->list()->rowCount(), 4);
  QTest::keyClicks(f.editor->queryField(), QStringLiteral("lO"));
  EXPECT_EQ(joinedTexts(f.editor->filtered()), "Long,Below");
  // Filtering moves the highlight to the first match, although it stood on Short, which the filter
  // has removed.
  EXPECT_EQ(f.editor->highlight(), 0);
  f.key(Qt::Key_Down);
  f.key(Qt::Key_Down);  // clamped at the last row
  EXPECT_EQ(f.editor->highlight(), 1);
  f.key(Qt::Key_Up);
  EXPECT_EQ(f.editor->highlight(), 0);
  f.key(Qt::Key_Down);
  f.key(Qt::Key_Return);
  EXPECT_EQ(f.log.joined(), "commit:Below");
}

// With no row left to commit, Enter neither commits nor cancels and the edit goes on. The Escape
// that follows shows that the editor is still listening.
TEST(DropdownCellEditor, NothingMatchingMakesEnterDoNothing) {
  DropdownFixture f(std::nullopt, kSides);
  QTest::keyClicks(f.editor->queryField(), QStringLiteral("zz"));
  EXPECT_TRUE(f.editor->filtered().empty());
  f.key(Qt::Key_Return);
  f.key(Qt::Key_Down);
  EXPECT_EQ(f.log.joined(), "");
  f.key(Qt::Key_Escape);
  EXPECT_EQ(f.log.joined(), "cancel");
}

// Each case gets a new fixture with no initial value, so an action in one cannot affect the next.
// An ASSERT inside a lambda leaves just that lambda; the loop then still compares the log.
TEST(DropdownCellEditor, PointerPaths) {
  static const struct {
    const char* name;
    std::function<void(DropdownFixture&)> act;
    const char* calls;
  } cases[] = {
      {"click outside cancels",
       [](DropdownFixture& f) { test::clickLayer(f.editor->popup()->layer(), QPoint(700, 500)); }, "cancel"},
      {"click on the query field counts as outside",
       [](DropdownFixture& f) {
         const QPoint onField = f.editor->mapTo(&f.w.window, QPoint(10, 10));
         // The layer lies over the query field too, so a click there reaches the layer and not the
         // field. Keyboard input is unaffected, since it follows the focus.
         EXPECT_EQ(f.w.window.childAt(onField), f.editor->popup()->layer());
         test::clickLayer(f.editor->popup()->layer(), onField);
       },
       "cancel"},
      {"edit options cancels first",
       [](DropdownFixture& f) {
         // The row is looked up by type under the panel. The expected log puts cancel before
         // editOptions, so the cell's edit has ended by the time the options are opened.
         auto* row = f.editor->popup()->panel()->findChild<EditOptionsRow*>();
         ASSERT_NE(row, nullptr);
         QTest::mouseClick(row, Qt::LeftButton);
       },
       "cancel | editOptions"},
      {"click on a row commits it",
       [](DropdownFixture& f) {
         auto* row = f.editor->list()->rowWidget(1);
         ASSERT_NE(row, nullptr);
         QTest::mouseClick(row, Qt::LeftButton);
       },
       "commit:Short"},
      {"hover highlights without committing",
       [](DropdownFixture& f) {
         // Moving onto row 3 changes the highlight at once, but the empty expected log shows that
         // hovering reports nothing.
         QTest::mouseMove(f.editor->list()->rowWidget(3), QPoint(5, 5));
         EXPECT_EQ(f.editor->highlight(), 3);
       },
       ""},
  };
  for (const auto& c : cases) {
    DropdownFixture f(std::nullopt, kSides);
    ASSERT_NE(f.editor->popup(), nullptr) << c.name;
    c.act(f);
    test::settle();
    EXPECT_EQ(f.log.joined(), c.calls) << c.name;
  }
}

// With no options the popup still opens, because it has the edit-options row to show. Return has
// no option to commit and leaves the popup open, so the outside click below can still cancel.
TEST(DropdownCellEditor, EmptyListStillOffersEditOptions) {
  DropdownFixture f(std::nullopt, {});
  ASSERT_NE(f.editor->popup(), nullptr);
  EXPECT_TRUE(f.editor->popup()->isShowing());
  EXPECT_NE(f.editor->popup()->panel()->findChild<EditOptionsRow*>(), nullptr);
  f.key(Qt::Key_Return);
  EXPECT_EQ(f.log.joined(), "");
  test::clickLayer(f.editor->popup()->layer(), QPoint(700, 500));
  EXPECT_EQ(f.log.joined(), "cancel");
}

TEST(DropdownCellEditor, ManyOptionsScrollToTheHighlight) {
  Texts many;
  for (int i = 0; i < 500; ++i) many.push_back("Option " + std::to_string(i));
  // Leaves out the edit-options row, so the panel height below is the 224 of the list plus 8.
  DropdownFixture f(std::nullopt, many, false);
  LazyRowList* list = f.editor->list();
  EXPECT_EQ(f.editor->popup()->panel()->height(), 232);
  EXPECT_EQ(list->height(), 224);
  EXPECT_LT(list->findChildren<CellOptionRow*>().size(), 20);  // only the visible rows exist
  for (int i = 0; i < 10; ++i) f.key(Qt::Key_Down);
  // Ten presses from row 0 reach row 10, whose lower edge is at 11 * 28 = 308. The list scrolls
  // just far enough to bring that edge to the bottom of the visible part; with 224 visible that is
  // an offset of 84.
  EXPECT_EQ(list->scrollOffset(), 11 * 28 - list->visibleHeight());
  // Ten presses back reach row 0, and the list has to follow the highlight upward as well.
  for (int i = 0; i < 10; ++i) f.key(Qt::Key_Up);
  EXPECT_EQ(list->scrollOffset(), 0);
}

// ---- multiselect -----------------------------------------------------------------------------

struct MultiselectFixture {
  // The commit callback receives the whole selection and logs it as one joined string, so a single
  // "commit:Short,Long" is one report, not two.
  MultiselectFixture(Texts initial, Texts options, bool allowCustom, bool withEditOptions = true) {
    editor = w.place(new MultiselectCellEditor(
        initial, options, std::nullopt, [this](Texts v) { log.add("commit:" + joinedTexts(v)); },
        [this] { log.add("cancel"); },
        withEditOptions ? std::function<void()>([this] { log.add("editOptions"); }) : std::function<void()>(),
        allowCustom));
  }
  void key(Qt::Key k) {
    QTest::keyClick(editor->queryField(), k);
    test::settle();
  }
  // Sends the characters one key at a time, as UTF-8 text, and settles once after the last one.
  void type(const char* text) {
    QTest::keyClicks(editor->queryField(), QString::fromUtf8(text));
    test::settle();
  }
  // The row counts within the rows now listed, and its widget must exist, since it is used without
  // a check. A row that has no check box gives false, just as an unticked one does.
  bool ticked(int row) const {
    auto* box = editor->list()->rowWidget(row)->findChild<RoundCheckbox*>();
    return box && box->value();
  }
  EditorWindow w;
  CallLog log;
  MultiselectCellEditor* editor;
};

// The options keep their own order and the unknown value goes after them, although the selection
// names it first. That makes Long row 0, Short row 1 and Breakout row 2, with rows 0 and 2 ticked.
TEST(MultiselectCellEditor, AValueOutsideTheOptionsIsAChipAndATickedRowAfterThem) {
  MultiselectFixture f({"Breakout", "Long"}, {"Long", "Short"}, false);
  EXPECT_EQ(joinedTexts(f.editor->allOptions()), "Long,Short,Breakout");
  EXPECT_NE(f.editor->chip("Breakout"), nullptr);
  EXPECT_NE(f.editor->chip("Long"), nullptr);
  EXPECT_TRUE(f.ticked(0));
  EXPECT_FALSE(f.ticked(1));
  EXPECT_TRUE(f.ticked(2));
  test::saveScreen(f.w.window, "multiselect_popup.png");
}

// Short is selected at the start of each case. "long" equals an option apart from case, so Enter
// selects it with the option's spelling. "ho" is merely part of Short: with allowCustom it is
// added as a value of its own, and without it Enter toggles the one row the filter left, which
// takes Short out.
TEST(MultiselectCellEditor, EnterAddsOrToggles) {
  static const struct {
    const char* name;
    bool allowCustom;
    const char* typed;
    bool addRow;
    const char* afterEnter;  // the selection
  } cases[] = {
      {"typed option toggles (any case)", true, "long", false, "Short,Long"},
      {"new value is added trimmed", true, "  Scalp ", true, "Short,Scalp"},
      {"without allowCustom nothing matches", false, "Scalp", false, "Short"},
      {"a partial match is a new value", true, "ho", true, "Short,ho"},
      {"without allowCustom toggles the filtered row", false, "ho", false, ""},
  };
  for (const auto& c : cases) {
    MultiselectFixture f({"Short"}, {"Long", "Short"}, c.allowCustom);
    f.type(c.typed);
    EXPECT_EQ(f.editor->showsAddRow(), c.addRow) << c.name;
    EXPECT_EQ(f.editor->addRow() != nullptr, c.addRow) << c.name;
    f.key(Qt::Key_Return);
    EXPECT_EQ(joinedTexts(f.editor->selectedTags()), c.afterEnter) << c.name;
    // Enter changes the selection but keeps the edit open, so nothing has been reported yet.
    EXPECT_EQ(f.log.joined(), "") << c.name;
  }
}

TEST(MultiselectCellEditor, AnAddedValueIsCommittedNotMadeAnOption) {
  const Texts options{"Long", "Short"};
  MultiselectFixture f({}, options, true);
  EXPECT_EQ(f.editor->chip("x"), nullptr);
  f.type("Scalp");
  ASSERT_NE(f.editor->addRow(), nullptr);
  // Clicking the add row does the same as Enter on new text. It also empties the query field, so
  // the filter goes and the new value is listed after the two options.
  QTest::mouseClick(f.editor->addRow(), Qt::LeftButton);
  test::settle();
  EXPECT_TRUE(f.editor->queryField()->text().isEmpty());
  EXPECT_EQ(joinedTexts(f.editor->filtered()), "Long,Short,Scalp");
  EXPECT_EQ(f.editor->highlight(), 0);
  // Tab ends the edit and commits the selection. Return would have toggled the highlighted row
  // instead.
  f.key(Qt::Key_Tab);
  EXPECT_EQ(f.log.joined(), "commit:Scalp");
  EXPECT_EQ(options, (Texts{"Long", "Short"}));
}

// Ending by Tab or by a click outside keeps the changes, unlike the dropdown, where an outside
// click cancels. Escape and edit options report a cancel without the selection, so the toggled
// Long is lost.
TEST(MultiselectCellEditor, HowTheEditEnds) {
  static const struct {
    const char* name;
    std::function<void(MultiselectFixture&)> act;
    const char* calls;
  } cases[] = {
      {"tab commits", [](MultiselectFixture& f) { f.key(Qt::Key_Tab); }, "commit:Short,Long"},
      {"click outside commits",
       [](MultiselectFixture& f) { test::clickLayer(f.editor->popup()->layer(), QPoint(700, 500)); },
       "commit:Short,Long"},
      {"click on the query field commits",
       [](MultiselectFixture& f) {
         test::clickLayer(f.editor->popup()->layer(), f.editor->mapTo(&f.w.window, QPoint(5, 5)));
       },
       "commit:Short,Long"},
      {"escape drops the changes", [](MultiselectFixture& f) { f.key(Qt::Key_Escape); }, "cancel"},
      {"edit options drops the changes",
       [](MultiselectFixture& f) {
         QTest::mouseClick(f.editor->popup()->panel()->findChild<EditOptionsRow*>(), Qt::LeftButton);
       },
       "cancel | editOptions"},
  };
  for (const auto& c : cases) {
    MultiselectFixture f({"Short"}, {"Long", "Short"}, false);
    f.key(Qt::Key_Return);  // toggles Long, the first row
    c.act(f);
    test::settle();
    EXPECT_EQ(f.log.joined(), c.calls) << c.name;
    EXPECT_EQ(f.editor->popup(), nullptr) << c.name;
  }
}

TEST(MultiselectCellEditor, ChipsRowsAndCheckBoxesToggle) {
  MultiselectFixture f({"Short"}, {"Long", "Short"}, false);
  auto* chip = f.editor->chip("Short");
  ASSERT_NE(chip, nullptr);
  // Hits the chip 8 pixels in from its right edge and halfway down, which takes Short out of the
  // selection and removes the chip.
  QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(chip->width() - 8, chip->height() / 2));
  test::settle();
  EXPECT_TRUE(f.editor->selectedTags().empty());
  EXPECT_EQ(f.editor->chip("Short"), nullptr);
  QTest::mouseClick(f.editor->list()->rowWidget(1), Qt::LeftButton, {}, QPoint(100, 14));
  test::settle();
  // Clicks the box itself and not the row around it. Long ends up selected, so box and row do not
  // both toggle it, which would cancel out.
  QTest::mouseClick(f.editor->list()->rowWidget(0)->findChild<RoundCheckbox*>(), Qt::LeftButton);
  test::settle();
  // Values stand in the order they were picked, not in option order: Short was added again first,
  // then Long.
  EXPECT_EQ(joinedTexts(f.editor->selectedTags()), "Short,Long");
  // An empty list can still commit an empty selection.
  MultiselectFixture g({}, {}, false, false);
  // There is no row to toggle and no custom value to add, so Return leaves the selection empty.
  g.key(Qt::Key_Return);
  g.key(Qt::Key_Tab);
  EXPECT_EQ(g.log.joined(), "commit:");
}

// ---- bound keys -----------------------------------------------------------------------------

TEST(OptionEditors, BoundKeysAreConsumedOnlyByTheListEditors) {
  // Dropdown and multiselect consume Return and Escape; the field never sees Return.
  for (int kind = 0; kind < 2; ++kind) {
    EditorWindow w;
    // Qt offers an unaccepted key to the parent widget next, so the recorder has to be the
    // editor's parent to see what slips through. For that reason place() is not used here: it
    // would move the editor directly under the window.
    auto* recorder = new KeyRecorder(&w.window);
    recorder->setGeometry(0, 0, 400, 300);
    recorder->show();
    CallLog log;
    QWidget* editor =
        kind == 0 ? static_cast<QWidget*>(new DropdownCellEditor(std::nullopt, {}, std::nullopt,
                                                                 [&](std::string v) { log.add("commit:" + v); },
                                                                 [&] { log.add("cancel"); }, {}, recorder))
                  : new MultiselectCellEditor({}, {}, std::nullopt, [&](Texts) { log.add("commit"); },
                                              [&] { log.add("cancel"); }, {}, false, recorder);
    editor->setGeometry(50, 100, 160, 24);
    editor->show();
    test::settle();
    test::settle();
    // The editor is held as a plain QWidget, so its field is found by type.
    auto* field = editor->findChild<QLineEdit*>();
    QSignalSpy returned(field, &QLineEdit::returnPressed);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Escape);
    test::settle();
    // No returnPressed signal means that the editor took the key before the line edit could act on
    // it.
    EXPECT_EQ(returned.count(), 0) << kind;
    EXPECT_TRUE(recorder->keys.empty()) << kind;
    // Return and Down report nothing on an empty list, so the single cancel comes from Escape.
    EXPECT_EQ(log.joined(), "cancel") << kind;
  }
}

// ---- autocomplete ---------------------------------------------------------------------------

struct AutocompleteFixture {
  // Besides commit and cancel this editor gets a moveDown callback, which the log shows as a
  // separate entry after a commit by Return.
  AutocompleteFixture(std::optional<std::string> initial, Texts suggestions) {
    editor = w.place(new AutocompleteCellEditor(
        initial, suggestions, [this](std::string v) { log.add("commit:" + v); }, [this] { log.add("cancel"); },
        [this] { log.add("moveDown"); }));
  }
  void key(Qt::Key k) {
    QTest::keyClick(editor->field(), k);
    test::settle();
  }
  EditorWindow w;
  CallLog log;
  AutocompleteCellEditor* editor;
};

// The text "a" is found in AAPL, AMD and NVDA but not in MSFT, so in the filtered list NVDA is
// index 2.
const Texts kTickers{"AAPL", "AMD", "MSFT", "NVDA"};

// The old text is fully selected, so typing replaces it. A highlight of -1 stands for no
// suggestion, which lets Return commit the text as typed.
TEST(AutocompleteCellEditor, OpensFilteredByTheCellsTextWithNothingHighlighted) {
  AutocompleteFixture f(std::string("a"), kTickers);
  EXPECT_EQ(f.editor->field()->selectedText(), QStringLiteral("a"));
  EXPECT_EQ(joinedTexts(f.editor->filtered()), "AAPL,AMD,NVDA");
  EXPECT_EQ(f.editor->highlight(), -1);
  EXPECT_TRUE(f.editor->popup()->isShowing());
}

// The field starts with "a" in each case, which lists AAPL, AMD and NVDA. Two Downs therefore
// reach AMD at index 1. Return adds moveDown to the commit, while a click or the loss of focus
// commits without moving.
TEST(AutocompleteCellEditor, KeysAndClicks) {
  static const struct {
    const char* name;
    std::function<void(AutocompleteFixture&)> act;
    const char* calls;
    const char* fieldText;
  } cases[] = {
      {"up from the first row clears the highlight",
       [](AutocompleteFixture& f) {
         f.key(Qt::Key_Down);
         EXPECT_EQ(f.editor->highlight(), 0);
         f.key(Qt::Key_Up);
         EXPECT_EQ(f.editor->highlight(), -1);
         // A second Up stays at -1 and does not wrap round to the last suggestion.
         f.key(Qt::Key_Up);
         EXPECT_EQ(f.editor->highlight(), -1);
         f.key(Qt::Key_Return);
       },
       "commit:a | moveDown", "a"},
      {"enter on a highlighted suggestion",
       [](AutocompleteFixture& f) {
         f.key(Qt::Key_Down);
         f.key(Qt::Key_Down);
         f.key(Qt::Key_Return);
       },
       "commit:AMD | moveDown", "AMD"},
      {"a click on a suggestion stays in place",
       [](AutocompleteFixture& f) {
         QWidget* row = f.editor->list()->rowWidget(2);
         ASSERT_NE(row, nullptr);
         QTest::mouseClick(row, Qt::LeftButton);
       },
       "commit:NVDA", "NVDA"},
      {"focus loss commits the typed text",
       [](AutocompleteFixture& f) {
         // Typing replaces the selected "a". The trailing space is kept in the commit, so this
         // editor does not trim, unlike the multiselect's add row.
         QTest::keyClicks(f.editor->field(), QStringLiteral("zz "));
         f.w.other->setFocus();
       },
       "commit:zz ", "zz "},
      {"escape cancels", [](AutocompleteFixture& f) { f.key(Qt::Key_Escape); }, "cancel", "a"},
  };
  for (const auto& c : cases) {
    AutocompleteFixture f(std::string("a"), kTickers);
    c.act(f);
    test::settle();
    // Read before the delete below, which destroys the field together with the editor.
    const QString text = f.editor->field()->text();
    delete f.editor;  // removal after the report commits nothing more
    test::settle();
    EXPECT_EQ(f.log.joined(), c.calls) << c.name;
    EXPECT_EQ(text.toStdString(), c.fieldText) << c.name;
  }
}

TEST(AutocompleteCellEditor, KeysReachTheFieldAndClicksBesideThePopupReachTheWindow) {
  AutocompleteFixture f(std::nullopt, kTickers);
  QSignalSpy returned(f.editor->field(), &QLineEdit::returnPressed);
  const QPoint beside(700, 500);
  // The layer lets the pointer through beside the popup, so the first click outside can go
  // straight to another cell. The dropdown's layer would catch it.
  EXPECT_NE(f.w.window.childAt(beside), f.editor->popup()->layer());
  const QPoint onPopup = f.editor->popup()->panel()->mapTo(&f.w.window, QPoint(20, 10));
  // A widget does not count as its own ancestor, so the point must hit a child of the panel.
  EXPECT_TRUE(f.editor->popup()->panel()->isAncestorOf(f.w.window.childAt(onPopup)));
  test::saveScreen(f.w.window, "autocomplete_popup.png");
  f.key(Qt::Key_Return);
  // The field does get Return here, in contrast to the two list editors. With an empty field and
  // no highlight the commit carries an empty string.
  EXPECT_EQ(returned.count(), 1);
  EXPECT_EQ(f.log.joined(), "commit: | moveDown");
}

TEST(AutocompleteCellEditor, NoSuggestionsNoPopup) {
  AutocompleteFixture f(std::string("x"), {});
  // The popup object exists even when there is nothing to suggest; it is just not showing. Callers
  // have to ask isShowing() and not test for null.
  ASSERT_NE(f.editor->popup(), nullptr);
  EXPECT_FALSE(f.editor->popup()->isShowing());
  AutocompleteFixture g(std::string("q"), kTickers);
  EXPECT_FALSE(g.editor->popup()->isShowing());  // nothing matches q
  // The "q" is selected, so Backspace empties the field. Empty text matches the whole list, and
  // the popup appears.
  QTest::keyClick(g.editor->field(), Qt::Key_Backspace);
  test::settle();
  EXPECT_TRUE(g.editor->popup()->isShowing());
}

// ---- direction ------------------------------------------------------------------------------

TEST(CellEditorPopup, DirectionRule) {
  // The space below is windowHeight - top - rowHeight, and the space above is top. The popup goes
  // up when the space below is less than needed and there is more above. At top 420 with rows of
  // 36 there is 144 below and 420 above, so it goes up. A NaN top opens downward.
  static const struct {
    double top, windowHeight, rowHeight, needed;
    bool upward;
  } cases[] = {
      {500, 600, 24, 72, false},  // 76 below is enough
      {520, 600, 24, 72, true},   // 56 below, more above
      {40, 100, 24, 72, true},    // 36 below, 40 above
      {30, 100, 36, 200, false},  // 34 below, only 30 above
      {100, 600, 36, 200, false},
      {420, 600, 36, 200, true},
      {0, 600, 36, 200, false},  // the first row
      {std::nan(""), 600, 36, 200, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(popupOpensUpward(c.top, c.windowHeight, c.rowHeight, c.needed), c.upward) << c.top << " in " << c.windowHeight;
}

}  // namespace
}  // namespace vp

namespace vp {
namespace {

TEST(PopupEditors, RemovalWhileThePopupIsOpenReportsNothing) {
  using Make = std::function<QWidget*(CallLog&)>;
  // The callbacks keep a reference to the log of their round, so the editor has to be gone before
  // that log is. The delete in the loop sees to that.
  const std::vector<std::pair<const char*, Make>> editors = {
      {"dropdown",
       [](CallLog& log) {
         return new DropdownCellEditor(std::nullopt, {"A"}, std::nullopt, [&log](std::string) { log.add("commit"); },
                                       [&log] { log.add("cancel"); }, [&log] { log.add("editOptions"); });
       }},
      {"multiselect",
       [](CallLog& log) {
         return new MultiselectCellEditor({"A"}, {"A"}, std::nullopt, [&log](Texts) { log.add("commit"); },
                                          [&log] { log.add("cancel"); }, {}, true);
       }},
      {"autocomplete",
       [](CallLog& log) {
         return new AutocompleteCellEditor(std::string("A"), {"A", "AB"}, [&log](std::string) { log.add("commit"); },
                                           [&log] { log.add("cancel"); }, [&log] { log.add("moveDown"); });
       }},
  };
  for (const auto& [name, make] : editors) {
    EditorWindow w;
    CallLog log;
    QWidget* editor = w.place(make(log));
    // Looked up by object name, since the editors share no type here that gives access to the
    // popup.
    auto* layer = w.window.findChild<OverlayLayer*>(QStringLiteral("cellEditorLayer"));
    ASSERT_NE(layer, nullptr) << name;
    // A QPointer turns null when its object is destroyed, so the check below proves that the layer
    // is deleted and not merely hidden.
    QPointer<OverlayLayer> guard(layer);
    delete editor;
    test::settle();
    EXPECT_TRUE(guard.isNull()) << name;
    // Deleting the editor also takes the focus from its field, and even that must not turn into a
    // commit.
    EXPECT_EQ(log.joined(), "") << name;
  }
}

}  // namespace
}  // namespace vp

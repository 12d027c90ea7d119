// The create-study wizard and its column picker driven as a user drives them, offscreen,
// with pictures of the three steps and of the picker under build/tests/screens.
#include "presentation/screens/research/create_study_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "../trades/sheet_dialogs_fixture.h"
#include "data/database/daos/template_dao.h"
#include "presentation/screens/research/widgets/research_parts.h"
#include "presentation/screens/research/wizard_column_picker_dialog.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/app_menu.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "state/providers/user_custom_columns_provider.h"

namespace vp::state_tests {
namespace {

// Drives the wizard through its widgets on top of the base fixture, which supplies the window, the
// container c() and the database. Places the wizard navigates to are recorded in `locations` and
// not followed.
class CreateStudyDialogTest : public SheetDialogsTest {
 protected:
  // Always passes group "g1", whether or not addGroup() has made that row. The returned dialog
  // belongs to the window, and the result is null when none is open.
  CreateStudyDialog* open() {
    showCreateStudyDialog(&window, c(), std::string("g1"), [this](const std::string& l) { locations.push_back(l); });
    test::settle();
    return window.findChild<CreateStudyDialog*>();
  }
  // Returns the first visible match. Several rows can share an object name, and hidden widgets can
  // carry it too, so a plain findChild could return the wrong one. isVisibleTo(root) asks only
  // about the widgets between the two, not whether the root itself is on screen.
  template <class W = QWidget>
  W* find(QWidget* root, const QString& name) {
    for (W* w : root->findChildren<W*>(name))
      if (w->isVisibleTo(root)) return w;
    return nullptr;
  }
  template <class W = QWidget>
  int countVisible(QWidget* root, const QString& name) {
    int n = 0;
    for (W* w : root->findChildren<W*>(name)) n += w->isVisibleTo(root) ? 1 : 0;
    return n;
  }
  // ASSERT macros need a function returning void, and a failure leaves only this helper, not the
  // calling test. Settling afterwards lets the click's effects arrive before the next check.
  void tap(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton);
    test::settle();
  }
  void type(QLineEdit* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    // Keys are added to what a field already holds, so it is cleared first and the text replaces
    // the old content.
    field->clear();
    QTest::keyClicks(field, text);
    test::settle();
  }
  // Steps count from 0, so toStep(2) means the page labelled 3. The source is chosen even when the
  // wizard stays on the first page.
  CreateStudyDialog* toStep(int step, const std::string& source = "charts") {
    auto* d = open();
    type(d->nameField(), QStringLiteral("FVG Study"));
    // Next refuses to leave the first page without a name, which is why the name is typed for each
    // target step.
    if (step >= 1) tap(d->nextButton());
    d->chooseSource(source);
    // This source needs at least one prerequisite, or the next press of Next would be refused.
    if (source == "prerequisites") d->addPrerequisite(QStringLiteral("FVG present"));
    test::settle();
    if (step >= 2) tap(d->nextButton());
    return d;
  }
  // Creates the group that open() names, so a study written by the wizard points at an existing
  // row.
  void addGroup() {
    conn().run("INSERT INTO research_groups (id, user_id, name, created_at, updated_at) VALUES ('g1', ?, 'G', 0, 0)",
               std::string(kUser));
  }
  std::vector<std::string> locations;
};

TEST_F(CreateStudyDialogTest, StepOneNeedsANameAndCancelCloses) {
  auto* d = open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->stepLabel()->text(), QStringLiteral("Step 1 of 3"));
  EXPECT_TRUE(d->nameField()->hasFocus());
  EXPECT_EQ(d->nameField()->placeholderText(), QStringLiteral("e.g., \"FVG Continuation Study\""));
  // Spaces alone count as no name.
  type(d->nameField(), QStringLiteral("   "));
  tap(d->nextButton());
  EXPECT_EQ(d->step(), 0);
  EXPECT_TRUE(d->nameError()->isVisibleTo(d));
  EXPECT_EQ(d->nameError()->text(), QStringLiteral("Please enter a name"));
  // The step grows with the message: the description box stays whole.
  const auto wholeDescription = [d] {
    // visibleRegion() leaves out whatever the parents clip, so it equals the full rectangle only
    // while no part of the box is cut off.
    return d->descriptionField()->visibleRegion().boundingRect() == d->descriptionField()->rect();
  };
  EXPECT_TRUE(wholeDescription());
  type(d->nameField(), QStringLiteral("FVG Study"));
  EXPECT_TRUE(wholeDescription());
  EXPECT_FALSE(d->nameError()->isVisibleTo(d));  // the refusal went with the text it refused
  d->descriptionField()->setPlainText(QStringLiteral("What fills, what fails"));
  grab(QStringLiteral("create_study_step1"));
  tap(d->nextButton());
  EXPECT_EQ(d->step(), 1);
  EXPECT_EQ(d->backButton()->labelColor().isValid(), true);
  tap(d->backButton());
  EXPECT_EQ(d->step(), 0);
  // Going back keeps what was typed.
  EXPECT_EQ(d->nameField()->text(), QStringLiteral("FVG Study"));
  // A QPointer turns null when its object is destroyed, so it can be checked after the dialog is
  // gone, when `d` itself must not be used.
  QPointer<CreateStudyDialog> alive(d);
  // On the first page the same button closes the wizard, where on later pages it goes one step
  // back.
  tap(d->backButton());
  EXPECT_TRUE(alive.isNull());
}

TEST_F(CreateStudyDialogTest, PrerequisitesAndTradeSettings) {
  addSheet("s2", "Futures", "tpl", 5);
  auto* d = toStep(1, "charts");
  d->chooseSource("prerequisites");
  // Without a prerequisite, Next shows a message and the step stays at 1.
  tap(d->nextButton());
  EXPECT_EQ(d->step(), 1);
  EXPECT_TRUE(snackTexts().contains(QStringLiteral("Add at least one prerequisite")));
  auto* field = find<QLineEdit>(d, QStringLiteral("prerequisiteField"));
  type(field, QStringLiteral("   "));
  tap(find(d, QStringLiteral("addPrerequisite")));
  EXPECT_TRUE(d->prerequisites().empty());
  // A refused entry stays in the field as typed.
  EXPECT_EQ(find<QLineEdit>(d, QStringLiteral("prerequisiteField"))->text(), QStringLiteral("   "));
  // Prerequisites are trimmed but not made unique: entering " FVG present " twice stores "FVG
  // present" twice. Return adds just as the button does.
  for (int i = 0; i < 2; ++i) {
    type(find<QLineEdit>(d, QStringLiteral("prerequisiteField")), QStringLiteral(" FVG present "));
    QTest::keyClick(find<QLineEdit>(d, QStringLiteral("prerequisiteField")), Qt::Key_Return);
    test::settle();
  }
  EXPECT_EQ(d->prerequisites(), (std::vector<std::string>{"FVG present", "FVG present"}));
  EXPECT_EQ(countVisible(d, QStringLiteral("prerequisiteChip")), 2);

  d->chooseSource("trades");
  test::settle();
  EXPECT_EQ(listLabels(find<FormDropdownField>(d, QStringLiteral("sheetDropdown"))),
            (QStringList{"All tables", "Futures", "Sheet 1"}));
  EXPECT_EQ(listLabels(find<FormDropdownField>(d, QStringLiteral("periodDropdown"))),
            (QStringList{"Last 7 days", "Last 30 days", "Last 90 days", "Last N sessions", "Last N trades", "All time"}));
  choose(find<FormDropdownField>(d, QStringLiteral("periodDropdown")), QStringLiteral("Last N sessions"));
  // Zero, a negative number and text are not taken as a count, and the setting still reads 10.
  for (const char* bad : {"0", "-3", "abc"}) {
    type(find<QLineEdit>(d, QStringLiteral("sessionCount")), QString::fromLatin1(bad));
    EXPECT_EQ(d->filterSettings().sessionCount, 10) << bad;
  }
  type(find<QLineEdit>(d, QStringLiteral("sessionCount")), QStringLiteral("12"));
  EXPECT_EQ(d->filterSettings().sessionCount, 12);
  // The ticker is trimmed and put in upper case, so "  nq " is stored as "NQ".
  type(find<QLineEdit>(d, QStringLiteral("tickerField")), QStringLiteral("  nq "));
  EXPECT_EQ(d->filterSettings().ticker, "NQ");
  choose(find<FormDropdownField>(d, QStringLiteral("sheetDropdown")), QStringLiteral("Futures"));
  // The list shows names, but the setting stores the sheet's id.
  EXPECT_EQ(d->filterSettings().sheetId, std::optional<std::string>("s2"));

  // The menu offers the inactive filters in their order.
  tap(d->addFilterButton());
  // The menu is only opened and dismissed here; the filters below are added through the dialog's
  // own methods.
  ASSERT_NE(openAppMenuPanel(), nullptr);
  dismissAppMenu();
  test::settle();
  d->addFilter("direction");
  d->setFilterValue("direction", "Long");
  // The loop offers direction a second time. It stays at the front, so adding a filter that is
  // already active does not move it.
  for (const auto& f : studyOptionalFilters()) d->addFilter(f.key);
  test::settle();
  // With each optional filter active there is nothing left to add, and the button is gone until
  // one is removed.
  EXPECT_EQ(d->addFilterButton(), nullptr);
  EXPECT_EQ(d->filterSettings().activeFilters.front(), "direction");
  tap(find(d, QStringLiteral("removeFilter:direction")));
  EXPECT_EQ(d->addableFilters(), (std::vector<std::string>{"direction"}));
  ASSERT_NE(d->addFilterButton(), nullptr);
  d->addFilter("direction");
  test::settle();
  auto* directionRow = find(d, QStringLiteral("filterRow:direction"));
  ASSERT_NE(directionRow, nullptr);
  // The value "Long" outlives the removal: adding the filter again brings it back with its old
  // choice.
  EXPECT_EQ(directionRow->findChild<FormDropdownField*>()->shownText(), QStringLiteral("Long"));
  // Six filters go so that the picture shows a shorter page, but enough rows must remain for the
  // page to scroll, as the check below requires.
  d->removeFilter("setup");
  d->removeFilter("session");
  d->removeFilter("style");
  d->removeFilter("stopType");
  d->removeFilter("scenarioResult");
  d->removeFilter("oneToOne");
  test::settle();
  {
    // The settings scroll here; the scroll bar must not cover their right edge.
    QScrollArea* scroll = nullptr;
    // Other visible scroll areas may exist in the dialog, so the right one is known by the name of
    // its content widget.
    for (auto* area : d->findChildren<QScrollArea*>())
      if (area->isVisibleTo(d) && area->widget() && area->widget()->objectName() == QStringLiteral("sourceBody")) scroll = area;
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(scroll->verticalScrollBar()->isVisible());
    // Content and bar must fit side by side: if the content took the full width, the bar would lie
    // over its right edge.
    EXPECT_LE(scroll->widget()->width() + scroll->verticalScrollBar()->width(), scroll->width());
  }
  grab(QStringLiteral("create_study_step2"));
  tap(d->nextButton());
  EXPECT_EQ(d->step(), 2);
  // What was entered for the prerequisites stays while trades is current.
  EXPECT_EQ(d->prerequisites().size(), 2u);
}

TEST_F(CreateStudyDialogTest, SetupFilterFollowsTheSetupsLoadedOnce) {
  // This setup has to be in the database before the wizard opens. The second one, inserted while
  // the wizard is open, stays out of the list.
  conn().run("INSERT INTO setups (id, user_id, identifier, name, sort_order, created_at, updated_at) "
             "VALUES ('st1', ?, 'orb', 'Opening Range', 0, 0, 0)",
             std::string(kUser));
  auto* d = toStep(1, "trades");
  d->addFilter("setup");
  test::settle();
  auto* row = find(d, QStringLiteral("filterRow:setup"));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(listLabels(row->findChild<FormDropdownField*>()), (QStringList{"All setups", "Opening Range"}));
  // Setups made later in the run are not in the list.
  conn().run("INSERT INTO setups (id, user_id, identifier, name, sort_order, created_at, updated_at) "
             "VALUES ('st2', ?, 'late', 'Late', 1, 0, 0)",
             std::string(kUser));
  // Removing and adding the filter makes its row anew, which shows that a fresh row still uses the
  // list loaded earlier.
  d->removeFilter("setup");
  d->addFilter("setup");
  test::settle();
  EXPECT_EQ(listLabels(find(d, QStringLiteral("filterRow:setup"))->findChild<FormDropdownField*>()),
            (QStringList{"All setups", "Opening Range"}));
}

TEST_F(CreateStudyDialogTest, QuestionRowsChipsAndOptions) {
  auto* d = toStep(2, "charts");
  EXPECT_NE(find(d, QStringLiteral("noQuestionHint")), nullptr);
  tap(find(d, QStringLiteral("addQuestion")));
  ASSERT_EQ(d->questions().size(), 1u);
  // A new question starts as a boolean.
  EXPECT_EQ(d->questions()[0].type, "boolean");
  EXPECT_EQ(find<research::ChoiceChip>(d, QStringLiteral("typeChip:boolean"))->selected(), true);
  type(find<QLineEdit>(d, QStringLiteral("questionLabel")), QStringLiteral("Clean entry?"));
  tap(find(d, QStringLiteral("typeChip:dropdown")));
  // Changing to dropdown starts the question with one blank option, so there is a field to type
  // in.
  EXPECT_EQ(d->questions()[0].options, (std::vector<std::string>{""}));
  // The last option cannot be removed: the remove buttons appear only once there are two.
  EXPECT_EQ(countVisible(d, QStringLiteral("removeOption")), 0);
  tap(find(d, QStringLiteral("addOption")));
  EXPECT_EQ(countVisible(d, QStringLiteral("removeOption")), 2);
  // find() returns the first option field, so "A+" becomes option 0 and the blank one stays at 1.
  type(find<QLineEdit>(d, QStringLiteral("optionField")), QStringLiteral("A+"));
  // Options stay with the question through other types.
  tap(find(d, QStringLiteral("typeChip:number")));
  tap(find(d, QStringLiteral("typeChip:dropdown")));
  EXPECT_EQ(d->questions()[0].options, (std::vector<std::string>{"A+", ""}));
  EXPECT_EQ(d->questions()[0].label, "Clean entry?");

  // A picked column brings its own type along. "datetime" has no chip, so this question shows none
  // as selected.
  WizardPick pick{"Entry Time", "datetime", std::string("ENTRY_DATETIME"), std::nullopt, std::nullopt};
  d->addPickedColumn(pick);
  test::settle();
  auto rows = d->findChildren<QWidget*>(QStringLiteral("questionRow"));
  ASSERT_EQ(d->questions().size(), 2u);
  int selected = 0;
  for (auto* chip : d->findChildren<research::ChoiceChip*>())
    if (chip->isVisibleTo(d) && chip->selected()) ++selected;
  // The one selected chip belongs to the dropdown question added first.
  EXPECT_EQ(selected, 1);  // the picked column's type is none of the six
  // Two more make four questions: the dropdown, the picked column and these two.
  d->addQuestion();
  d->addQuestion();
  test::settle();
  QTest::qWait(400);
  grab(QStringLiteral("create_study_step3"));

  // Back, prerequisites, forward: no chips and no "Add Column", questions kept.
  tap(d->backButton());
  d->chooseSource("prerequisites");
  d->addPrerequisite(QStringLiteral("FVG present"));
  tap(d->nextButton());
  EXPECT_EQ(d->step(), 2);
  // With prerequisites as the source, the questions are kept but their types can no longer be
  // chosen.
  EXPECT_EQ(countVisible(d, QStringLiteral("typeChips")), 0);
  EXPECT_EQ(find(d, QStringLiteral("addColumn")), nullptr);
  EXPECT_NE(find(d, QStringLiteral("presentNote")), nullptr);
  EXPECT_EQ(d->questions().size(), 4u);
  // The first remove button belongs to "Clean entry?", so the picked column moves up to index 0.
  tap(find(d, QStringLiteral("removeQuestion")));
  EXPECT_EQ(d->questions().size(), 3u);
  EXPECT_EQ(d->questions()[0].label, "Entry Time");
}

TEST_F(CreateStudyDialogTest, CreateWritesNavigatesAndAFailureKeepsTheWizard) {
  addGroup();
  auto* d = toStep(2, "charts");
  tap(find(d, QStringLiteral("addQuestion")));
  type(find<QLineEdit>(d, QStringLiteral("questionLabel")), QStringLiteral("Clean?"));
  // The trigger makes each insert of a study fail with a message that can be recognised in the
  // snack bar.
  conn().execute("CREATE TRIGGER fail BEFORE INSERT ON research_studies BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  tap(d->nextButton());
  // The write finishes after the tap has returned, so the test waits up to 10 seconds for the
  // submitting state to end.
  QTRY_VERIFY_WITH_TIMEOUT(!d->submitting(), 10000);
  test::settle();
  const QStringList snacks = snackTexts();
  ASSERT_EQ(snacks.size(), 1);
  EXPECT_TRUE(snacks[0].startsWith(QStringLiteral("Error creating study: ")));
  EXPECT_TRUE(snacks[0].contains(QStringLiteral("disk full")));
  EXPECT_EQ(d->step(), 2);
  // The wizard keeps its step and its questions after a failure, and the same button can be
  // pressed again.
  EXPECT_EQ(d->questions().size(), 1u);
  EXPECT_TRUE(d->backButton()->isEnabled());
  // A template left behind by the failed attempt would raise this count.
  EXPECT_EQ(count("SELECT COUNT(*) FROM table_templates"), 1);
  // Navigation happens only after a successful write.
  EXPECT_TRUE(locations.empty());

  // With the trigger gone, pressing the same button again must succeed without entering anything
  // anew.
  conn().execute("DROP TRIGGER fail");
  QPointer<CreateStudyDialog> alive(d);
  tap(d->nextButton());
  // Success closes the wizard, so the wait is for the dialog's destruction.
  QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 10000);
  ASSERT_EQ(locations.size(), 1u);
  const auto studyId = conn().queryText("SELECT id FROM research_studies");
  ASSERT_TRUE(studyId);
  EXPECT_EQ(locations[0], "/research/" + *studyId);
  EXPECT_EQ(conn().queryText("SELECT group_id FROM research_studies"), std::optional<std::string>("g1"));
  // One row after two attempts: the failed one left no study.
  EXPECT_EQ(count("SELECT COUNT(*) FROM research_studies"), 1);
}

// ---- the picker

class WizardColumnPickerTest : public SheetDialogsTest {
 protected:
  // The base fixture sets up first because the rows below go into its database. The columns cover
  // the picker's cases: a computed and a file column, which it never offers, columns with and
  // without a semantic type, dropdowns with three and four options, and NOVEL_THING, whose
  // registry category the picker does not know.
  void SetUp() override {
    SheetDialogsTest::SetUp();
    addTemplate("dflt", "Default", false, true);
    column("c1", "Ticker", "TICKER", "text", 0);
    column("c2", "Entry Price", "ENTRY_PRICE", "number", 1);
    column("c3", "Holding", "HOLDING_TIME", "computed", 2);
    column("c4", "Shot", "SCREENSHOT", "file", 3);
    column("c5", "Notes", std::nullopt, "longtext", 4);
    column("c6", "Grade", std::nullopt, "dropdown", 5, R"(["A","B","C"])");
    column("c7", "Mood", std::nullopt, "dropdown", 6, R"(["Calm","Angry","Tired","Bored"])");
    column("c8", "Novel", "NOVEL_THING", "text", 7);
    column("c9", "Direction", "DIRECTION", "dropdown", 8, R"(["Long","Short"])", R"({"Long":"#4D9C76"})");
    conn().run("INSERT INTO field_registry (semantic_type, data_type, default_display_name, category) "
               "VALUES ('NOVEL_THING', 'text', 'Novel', 'brand_new')");
  }
  // Adds one column to the "dflt" template. Options and colours are JSON text, and an empty
  // optional is stored as NULL.
  void column(const std::string& id, const std::string& name, std::optional<std::string> semantic, const std::string& type,
              int64_t sort, std::optional<std::string> options = std::nullopt,
              std::optional<std::string> colors = std::nullopt) {
    conn().run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, sort_order, "
               "dropdown_options, dropdown_option_colors, created_at, updated_at) VALUES (?, 'dflt', ?, ?, ?, ?, ?, ?, 0, 0)",
               id, name, semantic, type, sort, options, colors);
  }
  WizardColumnPickerDialog* open(std::set<std::string> types, std::set<std::string> labels) {
    // Each opening starts with no recorded picks, so a size of 1 later means exactly one answer
    // from this dialog.
    picks.clear();
    showWizardColumnPicker(&window, c(), types, labels, [this](std::optional<WizardPick> p) { picks.push_back(p); });
    test::settle();
    auto* d = window.findChild<WizardColumnPickerDialog*>();
    // Loading runs in the background, so this waits in 10 ms turns for at most 10 seconds. The
    // check on d ends the loop at once if no dialog was found.
    for (int i = 0; d && d->loading() && i < 1000; ++i) QTest::qWait(10);
    test::settle();
    return d;
  }
  QStringList tiles(WizardColumnPickerDialog* d) {
    QStringList names;
    for (auto* w : d->findChildren<QWidget*>())
      if (w->objectName().startsWith(QStringLiteral("systemTile:")) && w->isVisibleTo(d))
        names << w->objectName().mid(11);
    return names;
  }
  // One entry for each answer of the picker; an empty optional means it was closed without a
  // choice.
  std::vector<std::optional<WizardPick>> picks;
};

TEST_F(WizardColumnPickerTest, OffersTheDefaultTemplateByCategoryWithoutExcludedColumns) {
  // Shares the excluded label "notes" with c5 but has a semantic type, so only c5 is dropped. The
  // label "notes" also matches c5's "Notes", as case does not count.
  column("c10", "notes", std::string("TRADE_NOTES"), "longtext", 9);
  auto* d = open({"TICKER"}, {"notes"});
  ASSERT_NE(d, nullptr);
  const QStringList shown = d->shownCategories();
  // Known categories first in their order; "other" and the unknown key after them.
  ASSERT_GE(shown.size(), 3);
  EXPECT_EQ(shown.mid(shown.size() - 2), (QStringList{"other", "brand_new"}));  // in the order first met
  // The picker starts with the first two categories open.
  EXPECT_EQ(d->openCategories().size(), 2u);
  for (const auto& key : d->openCategories()) EXPECT_TRUE(shown.mid(0, 2).contains(QString::fromStdString(key)));
  for (const auto& key : shown) {
    // Only closed categories are toggled, because toggling an open one would close it and hide its
    // tiles from tiles().
    if (!d->openCategories().count(key.toStdString())) d->toggleCategory(key.toStdString());
  }
  test::settle();
  const QStringList all = tiles(d);
  EXPECT_FALSE(all.contains("c1"));   // excluded semantic type
  EXPECT_FALSE(all.contains("c3"));   // computed
  EXPECT_FALSE(all.contains("c4"));   // file
  EXPECT_FALSE(all.contains("c5"));   // free column named like a question
  EXPECT_TRUE(all.contains("c10"));   // a semantic column keeps its place whatever its name
  EXPECT_TRUE(all.contains("c2"));
  auto detail = [&](const char* id) {
    auto* tile = d->findChild<QWidget*>(QStringLiteral("systemTile:") + QString::fromLatin1(id));
    // Reads the fullText property and not the label's text, so the check does not depend on how
    // much of it the tile shows.
    return tile->findChild<QLabel*>(QStringLiteral("tileDetail"))->property("fullText").toString();
  };
  EXPECT_EQ(detail("c6"), QStringLiteral("Dropdown \u00B7 A, B, C"));
  // At most three options are listed: c6 with three shows them all, c7 with four ends in an
  // ellipsis.
  EXPECT_EQ(detail("c7"), QStringLiteral("Dropdown \u00B7 Calm, Angry, Tired\u2026"));
  EXPECT_EQ(detail("c2"), QStringLiteral("Number"));
  grab(QStringLiteral("wizard_column_picker"));

  // The search trims its text and ignores case. With the underscore it matches the semantic type
  // ENTRY_PRICE, since the display name has a space there.
  QTest::keyClicks(d->searchField(), QStringLiteral("  ENTRY_price "));
  test::settle();
  EXPECT_EQ(tiles(d), QStringList{"c2"});
  EXPECT_EQ(d->shownCategories().size(), 1);
  // Cleared first, because keyClicks would otherwise add to the previous search.
  d->searchField()->clear();
  QTest::keyClicks(d->searchField(), QStringLiteral("entry"));
  test::settle();
  EXPECT_EQ(tiles(d), QStringList{"c2"});

  // Closing every open category opens the first two again.
  d->searchField()->clear();
  test::settle();
  // (the search opened the categories it matched; they stay open after it is cleared)
  for (const auto& key : std::set<std::string>(d->openCategories())) d->toggleCategory(key);
  // The loop above walks a copy, since toggleCategory changes the open set while it runs.
  EXPECT_EQ(d->openCategories(), (std::set<std::string>{"core", "prices"}));

  // c9 has a colour for "Long" only, so the pick carries both options but a single colour entry.
  d->pickSystem(*db->templateDao().getColumnRaw("c9"));
  test::settle();
  ASSERT_EQ(picks.size(), 1u);
  ASSERT_TRUE(picks[0]);
  EXPECT_EQ(picks[0]->displayName, "Direction");
  EXPECT_EQ(picks[0]->options, (std::optional<std::vector<std::string>>{{"Long", "Short"}}));
  EXPECT_EQ(picks[0]->optionColors, (std::optional<std::map<std::string, std::string>>{{{"Long", "#4D9C76"}}}));
}

TEST_F(WizardColumnPickerTest, CustomColumnsStayUnfilteredAndBrokenJsonGivesNoOptions) {
  // Both JSON texts are cut short, the options and the colours, so neither can be parsed.
  state::saveUserCustomColumn(c(), "dropdown", std::nullopt, "Broken", std::string("{not json"),
                              std::string("[\"x\""), std::nullopt);
  auto* d = open({}, {});
  // A search that matches nothing empties the system categories but leaves the custom tile in
  // place.
  QTest::keyClicks(d->searchField(), QStringLiteral("zzz"));
  test::settle();
  int customTiles = 0;
  for (auto* w : d->findChildren<QWidget*>())
    if (w->objectName().startsWith(QStringLiteral("customTile:")) && w->isVisibleTo(d)) ++customTiles;
  EXPECT_EQ(customTiles, 1);
  EXPECT_TRUE(d->shownCategories().isEmpty());
  const auto custom = state::StreamNotifier<state::UserCustomColumnList>::liveValue(c().read(state::userCustomColumnsProvider));
  ASSERT_EQ(custom.size(), 1u);
  d->pickCustom(custom[0]);
  test::settle();
  ASSERT_TRUE(picks.at(0));
  // Text that cannot be parsed gives no options at all, not an empty list, and the column can
  // still be picked.
  EXPECT_EQ(picks[0]->options, std::nullopt);
  EXPECT_EQ(picks[0]->optionColors, std::nullopt);
}

TEST_F(WizardColumnPickerTest, MissingOrDoubledDefaultTemplateShowsTheMessage) {
  // The order matters: the first pass adds a second default, and the second pass clears the flag
  // on both. The other way round, the added template would be the only default and its columns
  // would be looked up normally.
  for (bool doubled : {true, false}) {
    SCOPED_TRACE(doubled);
    if (doubled) addTemplate("dflt2", "Second", false, true);
    else conn().run("UPDATE table_templates SET is_default = 0");
    auto* d = open({}, {});
    ASSERT_NE(d, nullptr);
    // Either no payload or one without columns is accepted; what counts is that the message is
    // shown.
    EXPECT_FALSE(d->payload() && !d->payload()->columnsByCategory.empty());
    auto* message = d->findChild<QLabel*>(QStringLiteral("noSystemColumns"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QString::fromUtf8(WizardColumnPickerDialog::kNoColumnsText));
    // Closing answers with an empty pick. It also clears the way for the next pass, where open()
    // takes the first picker it finds under the window.
    QTest::mouseClick(d->findChild<QWidget*>(QStringLiteral("pickerCloseButton")), Qt::LeftButton);
    test::settle();
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_FALSE(picks[0]);
  }
}

}  // namespace
}  // namespace vp::state_tests

/*
 * Drives the add-column dialog through real mouse and key events against a database and checks
 * what lands in it. A tap on a registry field, on a saved custom definition or on the form's add
 * button starts an add that a worker finishes later, so tests wait before looking at columns,
 * messages, the undo stack and whether the dialog closed. The fixture holds the open dialog in a
 * guarded pointer and records the close callback. Failures are forced by altering the database,
 * with a trigger or a renamed table. Besides the normal path, the tests cover restoring deleted
 * columns and copying a system template.
 */
#include "presentation/screens/trades/dialogs/add_column_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>

#include "data/database/daos/template_dao.h"
#include "presentation/screens/trades/dialogs/trade_column_dialogs.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "sheet_dialogs_fixture.h"
#include "state/providers/trades_table_undo.h"
#include "state/providers/user_custom_columns_provider.h"

namespace vp::state_tests {
namespace {

using Texts = std::vector<std::string>;

class AddColumnDialogTest : public SheetDialogsTest {
 protected:
  // Can be called again in one test once the earlier dialog has closed: it resets the flag and
  // finds the new dialog as a child of the window. Returns null if none was created.
  AddColumnDialog* open(std::optional<int64_t> insertAt = std::nullopt) {
    closed = false;
    showAddColumnDialog(&window, c(), insertAt, [this] { closed = true; });
    test::settle();
    dialog = window.findChild<AddColumnDialog*>();
    return dialog;
  }
  // Taps and waits for the add's worker to answer.
  void tap(QWidget* w) {
    // A failed ASSERT returns from this helper only, and needs it to return void; the calling test
    // goes on.
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton);
    // Either outcome ends the wait: the dialog has been deleted after a successful add, or it is
    // still there and no longer busy.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog || !dialog->adding(), 10000);
    test::settle();
  }
  // Types key by key, as a user would. An empty text just clears the field.
  void search(const QString& text) {
    dialog->searchField()->clear();
    QTest::keyClicks(dialog->searchField(), text);
    test::settle();
  }
  // A tile can carry several badges under the same object name, so each label is compared.
  bool badgeShown(QWidget* tile, const QString& text) {
    for (auto* label : tile->findChildren<QLabel*>(QStringLiteral("fieldBadge")))
      if (label->text() == text) return true;
    return false;
  }
  // Gives the first column of the type, or nothing, which lets tests check for absence as well.
  std::optional<db::TemplateColumn> columnOfType(const std::string& templateId, const std::string& type) {
    for (const auto& col : db->templateDao().getColumnsForTemplate(templateId))
      if (col.semanticType == type) return col;
    return std::nullopt;
  }
  // Column id to position in the "tpl" template. Taken before and after an action, two such maps
  // show whether anything moved.
  std::map<std::string, int64_t> sortOrders() {
    std::map<std::string, int64_t> orders;
    for (const auto& col : db->templateDao().getColumnsForTemplate("tpl")) orders[col.id] = col.sortOrder;
    return orders;
  }
  size_t undoEntries() { return c().read(state::undoRedoProvider).undoStack.size(); }
  // The toggle works in both directions, so it is clicked only while the browser shows; a blind
  // click would leave the form.
  void showForm() {
    if (!dialog->showsCustomForm()) QTest::mouseClick(dialog->modeToggle(), Qt::LeftButton);
    test::settle();
  }

  // Becomes null when Qt deletes the dialog, so it can be tested safely after an add that may have
  // closed it.
  QPointer<AddColumnDialog> dialog;
  // Set only by the close callback, hence a sign that the dialog reported its end and not merely
  // that it vanished.
  bool closed = false;
};

TEST_F(AddColumnDialogTest, TheBrowserGroupsTheSeededRegistryAndOpensWhatMatters) {
  addColumn("dir", "DIRECTION", "dropdown", 0, "tpl", /*visible=*/false);
  addColumn("tick", "TICKER", "text", 1);
  // Sets the deletion mark directly, so the row stays in the table but no longer counts as
  // present.
  conn().run("UPDATE template_columns SET deleted_at = 5 WHERE id = 'tick'");
  auto* d = open();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->shownCategories(), (QStringList{"core", "prices", "tags", "psychology", "plan", "context", "analysis",
                                               "risk", "execution", "account", "review", "computed", "meta"}));
  // Five of the thirteen categories start closed: context, analysis, review, computed and meta.
  // Tests that need a tile from one of these must open it first.
  EXPECT_EQ(d->expandedCategories(), (std::set<std::string>{"core", "prices", "tags", "psychology", "plan", "risk",
                                                            "execution", "account"}));
  // A tile exists only while its category is open, so null here means collapsed, not unknown.
  EXPECT_NE(d->fieldTile("ENTRY_PRICE"), nullptr);
  EXPECT_EQ(d->fieldTile("MARKET_CONDITION"), nullptr);  // "Market Context" starts closed
  EXPECT_EQ(d->fieldTile("NOTE"), nullptr);

  // A hidden column counts as added; a deleted one is offered again.
  KitControl* direction = d->fieldTile("DIRECTION");
  ASSERT_NE(direction, nullptr);
  EXPECT_FALSE(direction->interactive());
  EXPECT_TRUE(badgeShown(direction, "Added"));
  EXPECT_NE(direction->graphicsEffect(), nullptr);
  EXPECT_TRUE(d->fieldTile("TICKER")->interactive());
  EXPECT_TRUE(badgeShown(d->fieldTile("TICKER"), "Required"));
  EXPECT_TRUE(badgeShown(d->fieldTile("NET_RISK_RESULT"), "Needs PnL Net + Risk $ (or Planned Risk $)"));
  EXPECT_TRUE(badgeShown(d->fieldTile("RISK_LOAD"), "US futures only"));
  EXPECT_TRUE(badgeShown(d->fieldTile("SESSION"), "Recommended"));
  grab("add_column_browser");

  // A tap on a header closes an open category and opens a closed one.
  QTest::mouseClick(d->categoryHeader("core"), Qt::LeftButton);
  QTest::mouseClick(d->categoryHeader("context"), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(d->fieldTile("TICKER"), nullptr);
  EXPECT_NE(d->fieldTile("MARKET_CONDITION"), nullptr);
}

TEST_F(AddColumnDialogTest, SearchAndFiltersNarrowTheListAndRequiredHidesMyCustomFields) {
  // Both definitions are saved before the dialog opens, one plain and one with options.
  state::saveUserCustomColumn(c(), "text", std::nullopt, "Broker Notes", std::nullopt, std::nullopt, std::nullopt);
  state::saveUserCustomColumn(c(), "dropdown", std::nullopt, "Grade", std::nullopt, std::string(R"(["A","B"])"),
                              std::nullopt);
  auto* d = open();
  for (const auto& definition : *c().read(state::userCustomColumnsProvider).value)
    EXPECT_NE(d->customFieldTile(definition.id), nullptr) << definition.displayName;
  // The help text shows above its icon once the pointer rests on it.
  auto* info = d->fieldTile("TICKER")->findChild<QWidget*>(QStringLiteral("fieldInfo"));
  ASSERT_NE(info, nullptr);
  test::hover(info);
  QTRY_VERIFY_WITH_TIMEOUT(window.findChild<QWidget*>(QStringLiteral("vpFieldInfoTip")) != nullptr, 5000);
  auto* tip = window.findChild<QWidget*>(QStringLiteral("vpFieldInfoTip"));
  EXPECT_EQ(tip->property("tipText").toString(), "Symbol traded (AAPL, BTCUSDT, ES, etc.).");
  // Tip and icon are both mapped to the window to share one coordinate system: the tip's bottom
  // edge must lie above the icon's top edge.
  EXPECT_LT(tip->mapTo(&window, QPoint(0, tip->height())).y(), info->mapTo(&window, QPoint(0, 0)).y());
  grab("add_column_my_custom_fields");
  test::unhover(info);
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("vpFieldInfoTip")), nullptr);

  search(QStringLiteral("MARKET"));
  EXPECT_EQ(d->shownCategories(), QStringList{"context"});
  // Mixed case on purpose: matching ignores case.
  search(QStringLiteral("rIsK"));
  EXPECT_TRUE(d->shownCategories().contains("risk"));
  EXPECT_TRUE(d->shownCategories().contains("core"));  // NET_RISK_RESULT by its code
  EXPECT_NE(d->findChild<QWidget*>(QStringLiteral("myCustomFields")), nullptr);  // the search leaves it alone

  // Empties the search first, so that the filter alone decides what remains.
  search(QString());
  QTest::mouseClick(d->filterSegment(FieldFilter::required), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(d->filter(), FieldFilter::required);
  EXPECT_EQ(d->shownCategories(), (QStringList{"core", "risk", "execution"}));
  EXPECT_NE(d->fieldTile("RISK_DOLLARS"), nullptr);  // every shown category open
  // SESSION carries the "Recommended" badge, not "Required", so this filter drops it.
  EXPECT_EQ(d->fieldTile("SESSION"), nullptr);
  EXPECT_EQ(d->findChild<QWidget*>(QStringLiteral("myCustomFields")), nullptr);
  EXPECT_EQ(d->filterSegment(FieldFilter::required)->objectName(), "field-filter-required");
  grab("add_column_browser_required");
}

TEST_F(AddColumnDialogTest, AddingOnTheSystemTemplateCopiesItOnceAndClosesWithTheMessage) {
  // Points the sheet at a system template with one column. Such a template must stay unchanged, so
  // the add has to create a copy and move the sheet to it.
  addTemplate("sys", "Starter", /*isSystem=*/true);
  addColumn("sys_tick", "TICKER", "text", 0, "sys");
  conn().run("UPDATE sheets SET template_id = 'sys' WHERE id = 's1'");
  auto* d = open();
  tap(d->fieldTile("SETUP"));
  EXPECT_TRUE(closed);
  EXPECT_EQ(count("SELECT COUNT(*) FROM table_templates WHERE copied_from_id = 'sys'"), 1);
  // The copy's id is not known beforehand, so it is read from the sheet, which must now refer to
  // the copy.
  const auto copyId = conn().queryText("SELECT template_id FROM sheets WHERE id = 's1'").value();
  EXPECT_NE(copyId, "sys");
  const auto setup = columnOfType(copyId, "SETUP");
  ASSERT_TRUE(setup);
  // Appended behind the copied ticker column, which holds position 0.
  EXPECT_EQ(setup->sortOrder, 1);
  EXPECT_FALSE(columnOfType("sys", "SETUP"));
  // Two messages in this order: the copy is announced before the column.
  EXPECT_EQ(snackTexts(), (QStringList{"Created custom copy of template", "Added \"Setup\" column"}));

  // Undo takes the new column out again.
  EXPECT_EQ(undoEntries(), 1u);
  c().notifier(state::undoRedoProvider).undo();
  EXPECT_FALSE(columnOfType(copyId, "SETUP"));
}

TEST_F(AddColumnDialogTest, ARestoreKeepsTheColumnTakesThePlaceAndLeavesTheDialogOpen) {
  for (int i = 0; i < 4; ++i) addColumn("c" + std::to_string(i), "", "text", i);
  addColumn("old", "DIRECTION", "dropdown", 9);
  // The custom name and width make it visible whether the old row comes back or a fresh one is
  // made with defaults.
  conn().run("UPDATE template_columns SET deleted_at = 5, display_name = 'Side', width = 77 WHERE id = 'old'");
  auto* d = open(/*insertAt=*/2);
  tap(d->fieldTile("DIRECTION"));
  // d is a raw pointer, so the dialog must be known to be alive before d is used again below.
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(closed);
  // The message uses the field's own label, "Direction", while the column keeps its custom name,
  // "Side".
  EXPECT_EQ(snackTexts(), QStringList{"Restored \"Direction\" column"});
  const auto restored = db->templateDao().getColumnRaw("old").value();
  EXPECT_EQ(restored.deletedAt, std::nullopt);
  EXPECT_EQ(restored.displayName, "Side");
  EXPECT_EQ(restored.width, 77);
  // The column takes position 2 instead of its old 9, and those from 2 on move up by one: c2 to 3
  // and c3 to 4.
  EXPECT_EQ(sortOrders(), (std::map<std::string, int64_t>{{"c0", 0}, {"c1", 1}, {"old", 2}, {"c2", 3}, {"c3", 4}}));
  // A restore leaves nothing on the undo stack, unlike a new column.
  EXPECT_EQ(undoEntries(), 0u);
  // The field now shows as added.
  EXPECT_FALSE(d->fieldTile("DIRECTION")->interactive());
  EXPECT_TRUE(badgeShown(d->fieldTile("DIRECTION"), "Added"));
}

TEST_F(AddColumnDialogTest, TheBackfillCountEndsTheMessage) {
  addColumn("t0", "ENTRY_DATETIME", "datetime", 0);
  addColumn("t1", "EXIT_DATETIME", "datetime", 1);
  // Each of the twelve trades has both times, so each can get a holding time and the message must
  // count 12.
  for (int i = 0; i < 12; ++i)
    addTrade("h" + std::to_string(i), Json{{"t0", "2025-01-15T10:00:00Z"}, {"t1", "2025-01-15T12:05:00Z"}}, i);
  auto* d = open();
  // The computed category starts closed, and its tiles do not exist until the header is clicked.
  QTest::mouseClick(d->categoryHeader("computed"), Qt::LeftButton);
  test::settle();
  tap(d->fieldTile("HOLDING_TIME"));
  EXPECT_TRUE(closed);
  EXPECT_EQ(snackTexts(), QStringList{QString::fromUtf8("Added \"Holding Time\" column \u2022 backfilled 12 rows")});
}

TEST_F(AddColumnDialogTest, AFailedInsertShowsTheErrorKeepsTheDialogAndShiftsNothing) {
  for (int i = 0; i < 3; ++i) addColumn("c" + std::to_string(i), "", "text", i);
  const auto before = sortOrders();
  // Created after the setup columns, whose own inserts it would otherwise reject. Only inserts
  // fail, so moving the existing columns could still succeed by itself.
  conn().execute("CREATE TRIGGER fail_insert BEFORE INSERT ON template_columns BEGIN "
                 "SELECT RAISE(ABORT, 'forced failure'); END");
  auto* d = open(/*insertAt=*/0);
  tap(d->fieldTile("SETUP"));
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(closed);
  // Stops the test before front() would be called on an empty list.
  ASSERT_EQ(snackTexts().size(), 1);
  EXPECT_TRUE(snackTexts().front().startsWith("Failed to add column: ")) << snackTexts().front().toStdString();
  EXPECT_TRUE(snackTexts().front().contains("forced failure")) << snackTexts().front().toStdString();
  // Inserting at 0 would move the three columns; none may have moved, so the shift must not
  // outlive the failed insert.
  EXPECT_EQ(sortOrders(), before);
  EXPECT_EQ(undoEntries(), 0u);
  // The busy state has to end after a failure too, or later taps would be ignored.
  EXPECT_FALSE(d->adding());
}

TEST_F(AddColumnDialogTest, AQuickSecondTapIsIgnoredWhileTheAddRuns) {
  // Guarded pointers, because the dialog closes during this test and the first click may already
  // rebuild the tiles.
  QPointer<AddColumnDialog> d = open();
  QPointer<KitControl> tile = d->fieldTile("SETUP");
  // Clicks directly and not through tap(), which would wait for the add to finish and leave no
  // moment for a second click.
  QTest::mouseClick(tile, Qt::LeftButton);
  ASSERT_TRUE(d);
  // The busy state is set within the click itself, before the worker answers; that is what blocks
  // the second one.
  EXPECT_TRUE(d->adding());
  if (tile) QTest::mouseClick(tile, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(closed, 10000);
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns WHERE semantic_type = 'SETUP'"), 1);
}

TEST_F(AddColumnDialogTest, TheCustomFormLinksFillsAndAddsItsColumn) {
  addColumn("c0", "", "text", 0);
  auto* d = open();
  showForm();
  EXPECT_TRUE(d->showsCustomForm());
  EXPECT_TRUE(d->nameField()->hasFocus());
  EXPECT_TRUE(d->addButton()->isVisibleTo(d));
  EXPECT_FALSE(d->closeButton()->isVisibleTo(d));
  // The list has no "Date & time" entry; that type is reached only through a link, as shown below.
  EXPECT_EQ(listLabels(d->dataTypeField()), (QStringList{"Text", "Number", "Date", "Time", "Dropdown", "Yes / no",
                                                         "Autocomplete", "Multi-select", "Longtext"}));
  EXPECT_FALSE(d->optionsSection()->isVisibleTo(d));

  // Picks a different type first, so the change to "datetime" can only come from the link.
  choose(d->dataTypeField(), QStringLiteral("Number"));
  choose(d->linkField(), QStringLiteral("Entry Date, Time"));
  EXPECT_EQ(d->selectedDataType(), "datetime");
  EXPECT_EQ(d->dataTypeField()->shownText(), QStringLiteral("Date & time"));
  // The name was still empty, so the link fills it.
  EXPECT_EQ(d->nameField()->text(), "Entry Date, Time");

  // A typed name stays; the options follow the linked row.
  d->nameField()->setText(QStringLiteral("Side"));
  choose(d->linkField(), QStringLiteral("Direction"));
  EXPECT_EQ(d->nameField()->text(), "Side");
  EXPECT_EQ(d->selectedDataType(), "dropdown");
  EXPECT_EQ(d->optionsField()->text(), "Long, Short");
  EXPECT_TRUE(d->optionsSection()->isVisibleTo(d));
  EXPECT_EQ(d->linkField()->shownText(), "Direction");
  grab("add_column_custom_form");
  QTest::mouseClick(d->linkField(), Qt::LeftButton);
  test::settle();
  ASSERT_TRUE(d->linkField()->isOpen());
  // The open list must lie above the dialog's other widgets, or it could not be clicked.
  EXPECT_TRUE(onTop(d->linkField()->listPanel()));
  grab("add_column_link_list");
  d->linkField()->closeList();
  test::settle();

  // "Browse Fields" and back clears only the link.
  QTest::mouseClick(d->modeToggle(), Qt::LeftButton);
  QTest::mouseClick(d->modeToggle(), Qt::LeftButton);
  test::settle();
  // The link is gone but the type and options it brought stay, so the column added at the end is a
  // dropdown without a semantic type.
  EXPECT_EQ(d->linkedSemanticType(), std::nullopt);
  EXPECT_EQ(d->linkField()->shownText(), "None");
  EXPECT_EQ(d->nameField()->text(), "Side");
  EXPECT_EQ(d->optionsField()->text(), "Long, Short");
  EXPECT_EQ(d->selectedDataType(), "dropdown");

  // A blank name is ignored.
  d->nameField()->setText(QStringLiteral("   "));
  tap(d->addButton());
  EXPECT_FALSE(closed);
  // Still only the column from the setup.
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns"), 1);

  d->nameField()->setText(QStringLiteral("  Grade "));
  // Options are split at commas, trimmed, and blanks dropped: " a , ,b, " leaves a and b. The name
  // is trimmed in the same way.
  d->optionsField()->setText(QStringLiteral(" a , ,b, "));
  tap(d->addButton());
  EXPECT_TRUE(closed);
  // A column from the form is added without a message, unlike one from the registry or a saved
  // definition.
  EXPECT_TRUE(snackTexts().isEmpty());
  const auto made = db->templateDao().getColumnsForTemplate("tpl").back();
  EXPECT_EQ(made.displayName, "Grade");
  EXPECT_EQ(made.dataType, "dropdown");
  EXPECT_EQ(made.semanticType, std::nullopt);
  EXPECT_EQ(made.sortOrder, 1);
  EXPECT_EQ(made.dropdownOptions, Json::parse(R"(["a","b"])"));
  EXPECT_EQ(undoEntries(), 1u);
}

TEST_F(AddColumnDialogTest, EmptyOptionsGiveAnEmptyListAndALinkToAHeldTypeIsRefused) {
  addColumn("dir", "DIRECTION", "dropdown", 0);
  auto* d = open();
  showForm();
  d->nameField()->setText(QStringLiteral("Bias"));
  choose(d->dataTypeField(), QStringLiteral("Multi-select"));
  tap(d->addButton());
  ASSERT_TRUE(closed);
  // An option type left without options stores an empty list, not a missing value.
  EXPECT_EQ(db->templateDao().getColumnsForTemplate("tpl").back().dropdownOptions, Json::array());

  // Starts the second dialog with no messages, so the count below belongs to the refused add
  // alone.
  clearSnacks();
  d = open();
  showForm();
  choose(d->linkField(), QStringLiteral("Direction"));
  // Choosing the link is allowed although the template already holds a DIRECTION column; the
  // refusal comes only when adding.
  EXPECT_EQ(d->nameField()->text(), "Direction");
  const auto before = sortOrders();
  tap(d->addButton());
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(closed);
  ASSERT_EQ(snackTexts().size(), 1);
  EXPECT_EQ(snackTexts().front(), "Failed to add column: this template already has a DIRECTION column");
  EXPECT_EQ(sortOrders(), before);
  EXPECT_EQ(undoEntries(), 1u);  // the first add's only
}

TEST_F(AddColumnDialogTest, SavedDefinitionsAddLenientlyAndDeleteWithoutTouchingTheirColumns) {
  // An untidy definition: "A" is listed twice and there is one colour for three options.
  const auto grade = state::saveUserCustomColumn(c(), "dropdown", std::string("A"), "Grade",
                                                 std::string(R"(["#F06666"])"), std::string(R"(["A","B","A"])"),
                                                 std::nullopt);
  auto* d = open();
  tap(d->customFieldTile(grade));
  EXPECT_TRUE(closed);
  EXPECT_EQ(snackTexts(), QStringList{"Added \"Grade\" column"});
  const auto made = db->templateDao().getColumnsForTemplate("tpl").back();
  EXPECT_EQ(made.displayName, "Grade");
  // The repeated option is dropped, and the column is made without colours instead of the add
  // being refused.
  EXPECT_EQ(made.dropdownOptions, Json::parse(R"(["A","B"])"));
  EXPECT_EQ(made.dropdownOptionColors, std::nullopt);
  EXPECT_EQ(made.defaultValue, "A");

  clearSnacks();
  d = open();
  QTest::mouseClick(d->customFieldDelete(grade), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(snackTexts(), QStringList{"Removed \"Grade\" from My Custom Fields"});
  // It was the only definition, so the whole section goes; its removal may come later, hence the
  // polling.
  QTRY_VERIFY_WITH_TIMEOUT(d->findChild<QWidget*>(QStringLiteral("myCustomFields")) == nullptr, 5000);
  EXPECT_FALSE(closed);
  // The column made earlier from this definition is still there and not marked deleted.
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns WHERE display_name = 'Grade' AND deleted_at IS NULL"), 1);
}

TEST_F(AddColumnDialogTest, WithoutATemplateEveryAddStopsSilently) {
  // Leaves neither sheet nor template, so an add has no target.
  conn().execute("DELETE FROM sheets; DELETE FROM table_templates;");
  auto* d = open();
  EXPECT_TRUE(d->existingSemanticTypes().empty());
  // Both ways of adding are tried, from the browser and from the form. Each must leave the dialog
  // open with no message, no column and no undo entry.
  tap(d->fieldTile("SETUP"));
  showForm();
  d->nameField()->setText(QStringLiteral("Grade"));
  tap(d->addButton());
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(closed);
  EXPECT_TRUE(snackTexts().isEmpty());
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns"), 0);
  EXPECT_EQ(undoEntries(), 0u);
}

TEST_F(AddColumnDialogTest, AFailedRegistryReadLeavesAnEmptyBrowser) {
  // Makes reading the registry fail with an error, which is not the same as finding it empty.
  conn().execute("ALTER TABLE field_registry RENAME TO field_registry_gone");
  auto* d = open();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->shownCategories().isEmpty());
  EXPECT_TRUE(d->allFields().empty());
  showForm();
  // With no fields there is nothing to link to, so that part of the form is hidden while the rest
  // can still be opened and cancelled.
  EXPECT_FALSE(d->linkSection()->isVisibleTo(d));
  QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
  test::settle();
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace vp::state_tests

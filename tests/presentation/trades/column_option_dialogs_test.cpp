/*
 * Tests the editor for the options of a dropdown or multiselect column, from opening it on a
 * stored column to what a save leaves in the template and in the trades. Edits live in the dialog
 * until the save, which runs on a worker, so the tests wait for the editor to close or for the
 * data to change before they read the database. Renaming an option also rewrites the trades that
 * use it, while removing one leaves them alone. Further tests cover refused and interrupted saves
 * and the grouped form used for trade context tags.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>

#include <string>
#include <vector>

#include "data/database/daos/template_dao.h"
#include "domain/psyche/trade_context_defaults.h"
#include "presentation/screens/trades/dialogs/column_dialog_parts.h"
#include "presentation/screens/trades/dialogs/dropdown_options_dialog.h"
#include "presentation/screens/trades/dialogs/trade_column_dialogs.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "sheet_dialogs_fixture.h"

namespace vp::state_tests {
namespace {

// Opens the editor on the column "mood" by default and counts how often its close callback runs.
class DropdownOptionsDialogTest : public SheetDialogsTest {
 protected:
  void SetUp() override {
    SheetDialogsTest::SetUp();
    addColumn("mood", "EMOTION", "dropdown", 0);
    // The three options cover the three colour states: a valid one, an unreadable one, and none at
    // all for Bored.
    conn().run("UPDATE template_columns SET display_name = 'Emotion', dropdown_options = '[\"FOMO\",\"Calm\",\"Bored\"]', "
               "dropdown_option_colors = '{\"FOMO\":\"#E06666\",\"Calm\":\"zz\"}' WHERE id = 'mood'");
    addTrade("t1", Json{{"mood", "FOMO"}}, 1);
    addTrade("t2", Json{{"mood", "Calm"}}, 2);
  }
  // Reads from the database on each call, so it returns what was saved and not what the editor
  // holds. A missing column makes value() throw.
  db::TemplateColumn column(const std::string& id = "mood") { return db->templateDao().getColumnRaw(id).value(); }
  // Sets the counter back to zero, so that it counts the closings of this editor only.
  DropdownOptionsDialog* open(const std::string& id = "mood") {
    closed = 0;
    showDropdownOptionsDialog(column(id), &window, c(), [this] { ++closed; });
    test::settle();
    return window.findChild<DropdownOptionsDialog*>();
  }
  void tap(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton);
    test::settle();
  }
  // Types with real key events, as a user would. QLineEdit::setText doesn't emit textEdited, so it
  // could bypass an editor that listens for that signal.
  void retype(QLineEdit* field, const QString& text) {
    field->selectAll();
    field->del();
    QTest::keyClicks(field, text);
    test::settle();
  }
  // The save runs on a worker; the editor closes when it is done.
  bool waitClosed() {
    return QTest::qWaitFor([this] { return window.findChild<DropdownOptionsDialog*>() == nullptr; }, 10000);
  }
  // Null when no picker is open, which the tests use to check that it closed or didn't come up.
  ColorPickerPanel* picker() { return window.findChild<ColorPickerPanel*>(); }

  // Counts instead of holding a flag, so a callback that runs twice is noticed.
  int closed = 0;
};

TEST_F(DropdownOptionsDialogTest, FlatEditorRenamesAnOptionWithItsColourIntoTheTrades) {
  auto* d = open();
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->categorized());
  ASSERT_EQ(d->rows().size(), 3u);
  EXPECT_EQ(d->field(0)->text(), "FOMO");
  EXPECT_EQ(d->swatch(0)->color(), QColor(0xE0, 0x66, 0x66));
  EXPECT_EQ(d->swatch(1)->color(), std::nullopt);  // "zz" is no colour
  EXPECT_EQ(d->removeButton(0)->toolTip(), "Remove option");
  grab("dropdown_options_flat");

  retype(d->field(0), "Chased");
  EXPECT_EQ(d->swatch(0)->color(), std::nullopt);  // the colour is keyed by text until saved
  tap(d->addButton());
  ASSERT_EQ(d->rows().size(), 4u);
  tap(d->swatch(3));  // an empty row cannot get a colour
  EXPECT_EQ(picker(), nullptr);
  tap(d->saveButton());
  // The row numbers and the pointer d are of no use from here on, as the editor is gone.
  ASSERT_TRUE(waitClosed());
  EXPECT_EQ(closed, 1);

  const auto col = column();
  // The fourth row was left empty and isn't saved as an option.
  EXPECT_EQ(col.dropdownOptions, (Json{"Chased", "Calm", "Bored"}));
  // The colour of FOMO now belongs to Chased, so the save follows the row and not the old text.
  // The unreadable "zz" is kept as it was, not dropped or repaired.
  EXPECT_EQ(toCompactJson(col.dropdownOptionColors.value()), R"({"Chased":"#E06666","Calm":"zz"})");
  EXPECT_EQ(db->tradesDao().getTradeById("t1")->data["mood"], "Chased");
  EXPECT_EQ(db->tradesDao().getTradeById("t2")->data["mood"], "Calm");
  // The renamed trade must reach sync as one update, not one for each step of the save.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'trades' AND record_id = 't1' AND "
                  "operation = 'update'"),
            1);
}

TEST_F(DropdownOptionsDialogTest, ColourPickerSetsAndClearsAColour) {
  auto* d = open();
  tap(d->swatch(0));
  ColorPickerPanel* p = picker();
  ASSERT_NE(p, nullptr);
  // Twelve colours and, at index 0, the entry for no colour.
  ASSERT_EQ(p->swatches().size(), 13);
  EXPECT_EQ(p->swatches()[0]->color(), std::nullopt);
  EXPECT_TRUE(p->swatches()[7]->selected());  // #E06666, the row's colour
  EXPECT_EQ(p->swatches()[1]->color(), QColor(0x4A, 0x86, 0xC8));
  grab("dropdown_options_color_picker");
  tap(p->swatches()[3]);
  test::settle();
  EXPECT_EQ(picker(), nullptr);
  // The edit shows in colors() at once, before anything is saved.
  EXPECT_EQ(d->colors().at("FOMO"), "#93C47D");
  EXPECT_EQ(d->swatch(0)->color(), QColor(0x93, 0xC4, 0x7D));

  tap(d->swatch(0));
  tap(picker()->swatches()[0]);  // no colour
  // Clearing removes the key itself; it doesn't store an empty text under it.
  EXPECT_EQ(d->colors().count("FOMO"), 0u);
  // The last colour went ("Calm" keeps its unreadable one): removing "Calm" leaves none.
  tap(d->removeButton(1));
  tap(d->saveButton());
  ASSERT_TRUE(waitClosed());
  EXPECT_EQ(column().dropdownOptions, (Json{"FOMO", "Bored"}));
  // With no entry left the column stores no value at all instead of an empty object.
  EXPECT_EQ(column().dropdownOptionColors, std::nullopt);
  EXPECT_EQ(db->tradesDao().getTradeById("t2")->data["mood"], "Calm");  // removing touches no trade
}

// Cancel closes the editor but doesn't call back the running save, so the rename must still arrive
// in the column and the trade.
TEST_F(DropdownOptionsDialogTest, ClosingTheEditorWhileItSavesLetsTheSaveFinish) {
  auto* d = open();
  retype(d->field(0), "Chased");
  // Guarded because the editor, and the button with it, may be destroyed before the second click.
  QPointer<SecondaryButton> cancel = d->findChild<SecondaryButton*>();
  ASSERT_NE(cancel, nullptr);
  // Clicked directly and not through tap, which would process events in between and give the save
  // time to finish.
  QTest::mouseClick(d->saveButton(), Qt::LeftButton);
  // Normally still running; should it have finished already, the editor is gone anyway.
  if (cancel) QTest::mouseClick(cancel, Qt::LeftButton);
  test::settle();
  EXPECT_EQ(closed, 1);
  ASSERT_TRUE(QTest::qWaitFor([this] { return db->tradesDao().getTradeById("t1")->data["mood"] == "Chased"; }, 10000));
  EXPECT_EQ(column().dropdownOptions, (Json{"Chased", "Calm", "Bored"}));
  test::settle();
  // Checked again once the save is done: its end must not run the close callback a second time.
  EXPECT_EQ(closed, 1);
}

TEST_F(DropdownOptionsDialogTest, ARefusedSaveSaysSoInRedAndKeepsTheEdits) {
  // Set before the editor opens but after SetUp, whose own UPDATE of the column it would refuse.
  conn().run("CREATE TRIGGER refuse_options BEFORE UPDATE ON template_columns BEGIN "
             "SELECT RAISE(ABORT, 'disk is full'); END");
  auto* d = open();
  retype(d->field(0), "Chased");
  tap(d->saveButton());
  ASSERT_TRUE(QTest::qWaitFor([this] { return snackTexts().filter("Failed to save options: ").join("|").contains("disk is full"); }, 10000))
      << snackTexts().join("|").toStdString();
  // The same editor must still be there, not a new one, with its typed text and a save button that
  // can be used again.
  ASSERT_EQ(window.findChild<DropdownOptionsDialog*>(), d);
  EXPECT_EQ(closed, 0);
  EXPECT_EQ(d->field(0)->text(), "Chased");
  EXPECT_FALSE(d->saveButton()->isLoading());
  EXPECT_EQ(column().dropdownOptions, (Json{"FOMO", "Calm", "Bored"}));
  // The rename must not reach the trades when the column itself couldn't be changed.
  EXPECT_EQ(db->tradesDao().getTradeById("t1")->data["mood"], "FOMO");
  grab("dropdown_options_save_failed");
}

TEST_F(DropdownOptionsDialogTest, ValueMappingClosesWithoutSaving) {
  auto* d = open();
  // The unsaved edit shows that this button drops changes.
  retype(d->field(0), "Changed");
  tap(d->valueMappingButton());
  EXPECT_EQ(window.findChild<DropdownOptionsDialog*>(), nullptr);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(column().dropdownOptions, (Json{"FOMO", "Calm", "Bored"}));
}

TEST_F(DropdownOptionsDialogTest, WithoutACounterpartOnTheCopyTheEditorStaysOpen) {
  addTemplate("sys", "Base", /*isSystem=*/true);
  addColumn("sys_mood", "EMOTION", "dropdown", 0, "sys");
  addTemplate("mine", "Base (Custom)");
  // Makes "mine" the copy of the system template, with no EMOTION column in it, and the sheet uses
  // the system template. The save therefore finds no column on the copy to write to.
  conn().run("UPDATE table_templates SET copied_from_id = 'sys' WHERE id = 'mine'");
  conn().run("UPDATE sheets SET template_id = 'sys' WHERE id = 's1'");
  auto* d = open("sys_mood");
  ASSERT_NE(d, nullptr);
  tap(d->addButton());
  // The column was added without options, so the new row is the first one, at index 0.
  retype(d->field(0), "New");
  tap(d->saveButton());
  EXPECT_EQ(window.findChild<DropdownOptionsDialog*>(), d);
  // The editor has to leave its saving state again, and the system column stays without options.
  EXPECT_FALSE(d->saving());
  EXPECT_EQ(column("sys_mood").dropdownOptions, std::nullopt);
}

TEST_F(DropdownOptionsDialogTest, TradeContextEditorGroupsTagsAndGivesEveryOneACategoryAndColour) {
  addColumn("ctx", "TRADE_CONTEXT", "multiselect", 1);
  conn().run("UPDATE template_columns SET display_name = 'Trade Context', "
             "dropdown_options = '[\"Slippage\",\"FOMO / chased\",\"My tag\"]' WHERE id = 'ctx'");
  addTrade("t3", Json{{"ctx", Json{"Slippage", "My tag"}}}, 3);
  auto* d = open("ctx");
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->categorized());
  ASSERT_EQ(d->rows().size(), 3u);
  // The column has no stored categories, so the buckets are worked out from the tags: known
  // default tags get their own, others fall back to technical.
  EXPECT_EQ(d->rows()[0].bucket, "technical");
  EXPECT_EQ(d->rows()[1].bucket, "psychological");
  EXPECT_EQ(d->rows()[2].bucket, "technical");  // not a default tag
  EXPECT_EQ(d->swatch(1)->color(), QColor(0xF6, 0xB2, 0x6B));  // the bucket's default colour
  tap(d->addButton("psychological"));
  // The new row sits at index 3 although it belongs to the psychological group: rows() appends,
  // and the grouping shows up in the saved order.
  ASSERT_EQ(d->rows().size(), 4u);
  QTest::keyClicks(d->field(3), "Tilted");
  retype(d->field(2), "Own tag");
  test::settle();
  grab("dropdown_options_categorized");
  tap(d->saveButton());
  ASSERT_TRUE(waitClosed());
  const auto col = column("ctx");
  // Saved by group, psychological first, and within a group in row order: rows 1 and 3, then rows
  // 0 and 2.
  EXPECT_EQ(col.dropdownOptions, (Json{"FOMO / chased", "Tilted", "Slippage", "Own tag"}));
  EXPECT_EQ(toCompactJson(col.dropdownOptionCategories.value()),
            R"({"FOMO / chased":"psychological","Tilted":"psychological","Slippage":"technical","Own tag":"technical"})");
  // No colour was picked here, so each tag is saved with the default of its bucket.
  EXPECT_EQ(toCompactJson(col.dropdownOptionColors.value()),
            R"({"FOMO / chased":"#F6B26B","Tilted":"#F6B26B","Slippage":"#76A5AF","Own tag":"#76A5AF"})");
  // In a multiselect cell just the renamed tag changes; Slippage and the order stay. The cell
  // holds the list as JSON text.
  EXPECT_EQ(db->tradesDao().getTradeById("t3")->data["ctx"], R"(["Slippage","Own tag"])");
}

TEST_F(DropdownOptionsDialogTest, TheEighteenDefaultTagsScrollInsideTheEditor) {
  addColumn("ctx", "TRADE_CONTEXT", "multiselect", 1);
  Json options = Json::array();
  for (const auto& [option, color] : kTradeContextDefaultColors) options.push_back(std::string(option));
  // Stores categories along with colours, so here the buckets can come from the column itself.
  conn().run("UPDATE template_columns SET display_name = 'Trade Context', dropdown_options = ?, "
             "dropdown_option_colors = ?, dropdown_option_categories = ? WHERE id = 'ctx'",
             toCompactJson(options), toCompactJson(tradeContextDefaultsJson(kTradeContextDefaultColors)),
             toCompactJson(tradeContextDefaultsJson(kTradeContextDefaultCategories)));
  auto* d = open("ctx");
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->rows().size(), 18u);
  int psychological = 0;
  // The comparison adds 1 for a match and 0 otherwise. Five of the 18 are psychological, which
  // leaves 13 in the other bucket.
  for (const auto& r : d->rows()) psychological += r.bucket == "psychological";
  EXPECT_EQ(psychological, 5);
  EXPECT_LT(d->height(), window.height());  // the list scrolls; the actions stay on screen
  // Being inside the window isn't enough; the button must not be covered by the scrolling list.
  EXPECT_TRUE(onTop(d->saveButton()));
  grab("dropdown_options_categorized_defaults");
}

}  // namespace
}  // namespace vp::state_tests

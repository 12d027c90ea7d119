// The option editor of a research question: renames in the entries and the column's new
// options in one transaction, colours by pick or by the next free palette colour.
#include "presentation/screens/research/table/research_option_editor.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include "data/database/daos/sync_queue_dao.h"
#include "research_table_fixture.h"

namespace vp::state_tests {
namespace {

using research::EditOptionsDialog;

class ResearchOptionEditorTest : public ResearchTableTest {
 protected:
  void SetUp() override {
    ResearchTableTest::SetUp();
  }
  // Opens the table and then the dialog for the visible column with this id. If no column matches,
  // no dialog is created and the search returns null.
  EditOptionsDialog* openEditor(const std::string& columnId = "d") {
    auto* t = open();
    for (const auto& col : visibleColumns())
      if (col.id == columnId) t->showEditOptionsDialog(col);
    test::settle();
    return window.findChild<EditOptionsDialog*>();
  }
  // Reads the row from the database rather than from the table widget, so the checks see what was
  // really written. The entry must exist, since the result is dereferenced directly.
  Json stored(const std::string& id, const std::string& key) {
    return db::ResearchDao(*db).getEntryRaw(id)->data[key];
  }
  // Works on column "d" only. A NULL field becomes the text "null" and so parses to a null Json
  // instead of throwing.
  Json column(const char* field) {
    return Json::parse(conn().queryText(std::string("SELECT ") + field + " FROM template_columns WHERE id = 'd'").value_or("null"));
  }
};

TEST_F(ResearchOptionEditorTest, RenamingAnOptionRewritesEntriesAndQueuesThem) {
  enableSync();
  makeStudy("charts");
  addQuestion("d", "Grade", "dropdown", 0, 120, R"(["A","X"])", R"({"A":"#4A86C8","X":"#6FA8DC"})");
  addQuestion("m", "Tags", "multiselect", 1, 120, R"(["A","X"])");
  const auto one = addEntry({{"d", "A"}});
  const auto two = addEntry({{"d", "X"}, {"m", Json::array({"A", "X"})}});
  auto* dialog = openEditor();
  ASSERT_NE(dialog, nullptr);
  grabTable(QStringLiteral("research_option_editor"));
  dialog->fields()[0]->setText(QStringLiteral("B"));
  // The swatch follows the text: "B" has no colour yet.
  int wakes = 0;
  // The listener captures a local by reference, so it is removed right after the save, before that
  // local goes out of scope.
  const int listener = db::SyncQueueDao::onEnqueue().listen([&] { ++wakes; });
  ASSERT_TRUE(dialog->save());
  db::SyncQueueDao::onEnqueue().unlisten(listener);
  test::settle();
  EXPECT_EQ(stored(one, "d"), "B");
  EXPECT_EQ(stored(two, "d"), "X");
  EXPECT_EQ(stored(two, "m"), Json::array({"A", "X"}));  // another column keeps its answers
  // Only the renamed place in the list changes; the order of the options stays.
  EXPECT_EQ(column("dropdown_options"), Json::array({"B", "X"}));
  // "B" takes the first palette colour not yet given to an option before it.
  EXPECT_EQ(column("dropdown_option_colors").dump(), R"({"B":"#4A86C8","X":"#6FA8DC"})");
  EXPECT_EQ(queued("research_entries", one), 1);
  // The second entry is expected in the queue too, although neither of its answers changed.
  EXPECT_EQ(queued("research_entries", two), 1);
  EXPECT_EQ(queued("template_columns", "d"), 1);
  EXPECT_GE(wakes, 1);  // the entries are queued aloud, the column silently
  EXPECT_EQ(window.findChild<EditOptionsDialog*>(), nullptr);
}

// Renames A to B and B to C in one save. Applied one after the other, ["B","A"] would become
// ["B","B"] and then ["C","C"]. Each answer must be looked up once by its original name, which
// gives ["C","B"].
TEST_F(ResearchOptionEditorTest, ChainedRenamesMapFromTheOriginals) {
  makeStudy("charts");
  addQuestion("d", "Grade", "multiselect", 0, 120, R"(["A","B"])");
  const auto a = addEntry({{"d", Json::array({"A"})}});
  const auto b = addEntry({{"d", Json::array({"B", "A"})}});
  auto* dialog = openEditor();
  dialog->fields()[0]->setText(QStringLiteral("B"));
  dialog->fields()[1]->setText(QStringLiteral("C"));
  ASSERT_TRUE(dialog->save());
  EXPECT_EQ(stored(a, "d"), Json::array({"B"}));
  EXPECT_EQ(stored(b, "d"), Json::array({"C", "B"}));
}

TEST_F(ResearchOptionEditorTest, AFailedColumnWriteLeavesEverythingAsItWas) {
  makeStudy("charts");
  addQuestion("d", "Grade", "dropdown", 0, 120, R"(["A","B"])");
  const auto a = addEntry({{"d", "A"}});
  // Makes any update of the column row abort. It is installed after the question is added and
  // before the save. The rewrite of the answer from A to Z shares the transaction, so it has to be
  // rolled back with it.
  conn().run("CREATE TRIGGER fail_column_write BEFORE UPDATE ON template_columns BEGIN SELECT RAISE(ABORT, 'x'); END");
  auto* dialog = openEditor();
  dialog->fields()[0]->setText(QStringLiteral("Z"));
  EXPECT_FALSE(dialog->save());
  test::settle();
  EXPECT_EQ(stored(a, "d"), "A");
  EXPECT_EQ(column("dropdown_options"), Json::array({"A", "B"}));
  EXPECT_NE(window.findChild<EditOptionsDialog*>(), nullptr);  // stays open
}

TEST_F(ResearchOptionEditorTest, RemovingAndClearingRenameNothing) {
  makeStudy("charts");
  addQuestion("d", "Grade", "dropdown", 0, 120, R"(["A","B","C"])", R"({"A":"#E06666","B":"#93C47D","C":"#FFD966"})");
  const auto a = addEntry({{"d", "A"}});
  auto* dialog = openEditor();
  dialog->removeOption(0);
  // The original names must shrink together with the fields. If A stayed in front, the rows would
  // pair A with B and B with C, and the save would take a removal for two renames.
  EXPECT_EQ(dialog->originalOptions(), (std::vector<std::string>{"B", "C"}));
  ASSERT_TRUE(dialog->save());
  // The entry keeps its answer even though A is no longer an option. Removing an option never
  // rewrites entries.
  EXPECT_EQ(stored(a, "d"), "A");
  EXPECT_EQ(column("dropdown_options"), Json::array({"B", "C"}));
  EXPECT_EQ(column("dropdown_option_colors").dump(), R"({"B":"#93C47D","C":"#FFD966"})");

  auto* again = openEditor();
  // Emptying a field drops the option on save, so no blank option is stored.
  again->fields()[0]->clear();
  ASSERT_TRUE(again->save());
  EXPECT_EQ(column("dropdown_options"), Json::array({"C"}));
}

TEST_F(ResearchOptionEditorTest, PickingColours) {
  makeStudy("charts");
  addQuestion("d", "Grade", "dropdown", 0, 120, R"(["A","B"])", R"({"A":"#4A86C8"})");
  auto* dialog = openEditor();
  dialog->showColorPicker(1);
  test::settle();
  auto* swatch = window.findChild<QWidget*>(QStringLiteral("vpPickColor_E06666"));
  ASSERT_NE(swatch, nullptr);
  grabTable(QStringLiteral("research_option_color_picker"));
  QTest::mouseClick(swatch, Qt::LeftButton);
  test::settle();
  EXPECT_EQ(dialog->colors().at("B"), "#E06666");
  dialog->showColorPicker(0);
  test::settle();
  QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("vpPickColorNone")), Qt::LeftButton);
  test::settle();
  // Choosing no colour erases the key instead of storing an empty value.
  EXPECT_FALSE(dialog->colors().count("A"));
  // A blank row opens no picker.
  dialog->addOption();
  dialog->showColorPicker(2);
  test::settle();
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("vpPickColorNone")), nullptr);
  ASSERT_TRUE(dialog->save());
  // A had its colour cleared, so the save hands it the first palette colour that is still free. B
  // holds #E06666, which leaves #4A86C8 free, and A ends up with the colour it had before. The
  // blank third row gets no entry.
  EXPECT_EQ(column("dropdown_option_colors").dump(), R"({"A":"#4A86C8","B":"#E06666"})");
}

}  // namespace
}  // namespace vp::state_tests

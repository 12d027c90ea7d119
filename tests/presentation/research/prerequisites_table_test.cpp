// The checklist table of a prerequisites study: its empty text, visible columns only,
// percentage chips and dashes, the tick-and-cross pairs and the header's rename dialog.
#include "presentation/screens/research/detail/prerequisites_table.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include "research_table_fixture.h"

namespace vp::state_tests {
namespace {

using research::PrerequisitesTable;
using research::PrerequisitesTableInputs;
using research::SplitButton;

// Builds a yes/no question. Only id, name and visibility vary between tests, and the id matters
// most because answers are stored under keys that start with it.
db::TemplateColumn prereqColumn(const std::string& id, const std::string& name, bool visible = true) {
  db::TemplateColumn c;
  c.id = id;
  c.displayName = name;
  c.dataType = "boolean";
  c.isVisible = visible;
  return c;
}

// Wraps an answer map as an entry. A key is the column id, a colon and the zero-based prerequisite
// index, so "c3:1" answers column c3 for the second prerequisite.
db::ResearchEntry prereqEntry(const Json& data) {
  db::ResearchEntry e;
  e.data = data;
  return e;
}

class PrerequisitesTableTest : public ResearchTableTest {
 protected:
  // The table is parented to the window, so Qt frees it with the window. A test that shows a
  // second table deletes the first one itself. The settle lets layout finish before heights and
  // widths are read.
  PrerequisitesTable* show(PrerequisitesTableInputs in, int width = 700) {
    auto* t = new PrerequisitesTable(std::move(in), &window);
    t->setGeometry(0, 0, width, 300);
    t->show();
    test::settle();
    return t;
  }
};

TEST_F(PrerequisitesTableTest, EmptyListAndVisibleColumnsOnly) {
  PrerequisitesTableInputs none;
  none.columns = {prereqColumn("c1", "Entry")};
  auto* empty = show(none);
  ASSERT_NE(empty->emptyLabel(), nullptr);
  EXPECT_EQ(empty->emptyLabel()->text(), "No prerequisites defined.");
  delete empty;

  PrerequisitesTableInputs in;
  in.prerequisites = {"Trend", "Level"};
  in.columns = {prereqColumn("c1", "Entry"), prereqColumn("c2", "Hidden", false), prereqColumn("c3", "Exit")};
  // The values cover the three cases of a cell: real booleans, no answer, and the string "true".
  // The c2 answer belongs to a hidden column and must not surface anywhere.
  in.entries = {prereqEntry({{"c1:0", true}, {"c2:0", true}, {"c3:1", "true"}}), prereqEntry({{"c1:0", false}})};
  auto* t = show(in);
  EXPECT_EQ(t->headerTexts(), (QStringList{"#", "PREREQUISITE", "ENTRY", "EXIT"}));
  // Cell columns count visible questions only, so (0, 0) is c1 and (0, 1) is c3. For c1 one entry
  // says true and one says false: 1 of 2 answers gives 50%.
  EXPECT_EQ(t->cellText(0, 0), "50%");
  EXPECT_EQ(t->cellText(0, 1), "—");
  EXPECT_EQ(t->cellText(1, 1), "—") << "a text answer counts for neither";
  EXPECT_EQ(t->cell(0, 0)->property("bandColor").toString(), "#f87171");
  EXPECT_EQ(t->rowWidget(1)->height(), 28);
  delete t;

  // No visible question: the numbered prerequisites on 200 pixels at least.
  in.columns = {prereqColumn("c2", "Hidden", false)};
  auto* bare = show(in, 120);
  EXPECT_EQ(bare->headerTexts(), (QStringList{"#", "PREREQUISITE"}));
  EXPECT_GE(bare->content()->width(), 200);
  ASSERT_NE(bare->rowWidget(1), nullptr);
}

TEST_F(PrerequisitesTableTest, AnsweringCellsAndHover) {
  PrerequisitesTableInputs in;
  in.prerequisites = {"Trend"};
  in.columns = {prereqColumn("c1", "Entry"), prereqColumn("c2", "Exit")};
  in.adding = true;
  // Starts the second question as already answered "no" while the first has no pending answer, so
  // both starting states meet a click below.
  in.pending = {{"c2:0", false}};
  std::vector<std::pair<std::string, std::optional<bool>>> answers;
  in.onAnswer = [&](const std::string& key, std::optional<bool> v) { answers.emplace_back(key, v); };
  auto* t = show(in);
  auto* first = qobject_cast<SplitButton*>(t->cell(0, 0));
  auto* second = qobject_cast<SplitButton*>(t->cell(0, 1));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(t->rowWidget(0)->height(), 34);
  EXPECT_EQ(first->value(), std::nullopt);
  EXPECT_EQ(second->value(), std::optional(false));
  // Clicks aim at the rectangles the button itself reports, so the test holds when the button's
  // size changes.
  QTest::mouseClick(first, Qt::LeftButton, {}, first->tickRect().center());
  QTest::mouseClick(second, Qt::LeftButton, {}, second->crossRect().center());
  QTest::mouseClick(second, Qt::LeftButton, {}, second->tickRect().center());
  using A = std::pair<std::string, std::optional<bool>>;
  // A tick on the unanswered button reports true. A cross on a button already at false takes the
  // answer back and reports nullopt, not false again. The last tick then reports true.
  EXPECT_EQ(answers, (std::vector<A>{{"c1:0", true}, {"c2:0", std::nullopt}, {"c2:0", true}}));

  t->setHoveredRow(0);
  EXPECT_EQ(t->hoveredRow(), std::optional(0));
  t->setHoveredRow(std::nullopt);
  EXPECT_EQ(t->hoveredRow(), std::nullopt);
}

TEST_F(PrerequisitesTableTest, RenameFromTheHeader) {
  PrerequisitesTableInputs in;
  in.prerequisites = {"Trend"};
  in.columns = {prereqColumn("c1", "Entry")};
  std::vector<std::string> renames;
  // Only records the call and leaves the column as it is, which is why the field opens with
  // "Entry" on each pass, even after a rename was reported.
  in.onRename = [&](const db::TemplateColumn& c, const std::string& name) { renames.push_back(c.id + "=" + name); };
  auto* t = show(in);
  struct Case {
    const char* typed;
    bool enter;
  };
  // Blank input is tried through both ways of confirming and must rename nothing, yet still close
  // the dialog. Padded input must arrive trimmed. So four passes leave two renames.
  const Case cases[] = {{"  ", false}, {"", true}, {"  Entry checks  ", true}, {"Exit", false}};
  for (const auto& cs : cases) {
    QTest::mouseClick(t->headerCell(0), Qt::RightButton);
    test::settle();
    auto* field = window.findChild<QLineEdit*>(QStringLiteral("prereqRenameField"));
    ASSERT_NE(field, nullptr) << cs.typed;
    EXPECT_EQ(field->text(), "Entry");
    field->setText(QString::fromUtf8(cs.typed));
    if (cs.enter) QTest::keyClick(field, Qt::Key_Return);
    else QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("prereqRenameConfirm")), Qt::LeftButton);
    test::settle();
    // The dialog needs time to go away after it is confirmed. The next pass finds the field by
    // name, so a leftover one could be picked up in place of the new one.
    QTest::qWait(250);
    EXPECT_EQ(window.findChild<QLineEdit*>(QStringLiteral("prereqRenameField")), nullptr) << "closed: " << cs.typed;
  }
  EXPECT_EQ(renames, (std::vector<std::string>{"c1=Entry checks", "c1=Exit"}));
}

}  // namespace
}  // namespace vp::state_tests

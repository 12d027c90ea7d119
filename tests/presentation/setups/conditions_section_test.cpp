// The conditions section: its three states, what each commit occasion sends, the caller's
// reloads around the focus scope, and the read-only form that only shows.
#include "presentation/screens/setups/widgets/conditions_section.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "presentation/kit_test_support.h"
#include "presentation/screens/setups/widgets/setup_widget_parts.h"
#include "support/screens_dir.h"

namespace vp::ui_tests {
namespace {

using setups::ConditionsSection;
using setups::ConditionsSectionInputs;
using G = ConditionGroup;
using Names = std::vector<std::string>;

// Takes the names in the order must have, good, avoid and sets them as given, with no trimming and
// no removal of duplicates.
SetupConditions conditionsOf(Names must, Names good, Names avoid) {
  SetupConditions c;
  c.mustHave = std::move(must);
  c.good = std::move(good);
  c.avoid = std::move(avoid);
  return c;
}

// Plays the page around the section: a commit is recorded and stored as JSON, and reload() hands
// the stored value back. The two steps are separate, so a test can look at the section in between
// or change the stored value behind its back.
class ConditionsSectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(520, 560);
    window.setStyleSheet(QStringLiteral("background: #0C0C0E;"));
    column = new QVBoxLayout(&window);
    column->setContentsMargins(16, 16, 16, 16);
    // A focus target outside the section; leave() uses it to end the editing as a user clicking
    // elsewhere would.
    elsewhere = new QLineEdit(&window);
    column->addWidget(elsewhere);
    window.show();
    // Focus changes take effect only in an active window, and the section's commits depend on
    // them.
    QApplication::setActiveWindow(&window);
    test::settle();
  }
  // An editable section whose commits are stored as the page stores them: through the
  // stored JSON, read back cleaned, and handed in again.
  ConditionsSection* editable(SetupConditions start) {
    // Empty conditions give no JSON at all, so a section started from {} begins with nothing
    // stored.
    stored = start.toJsonString();
    section = new ConditionsSection(inputs(), &window);
    column->addWidget(section);
    test::settle();
    return section;
  }
  ConditionsSectionInputs inputs() {
    ConditionsSectionInputs in;
    // Read from the stored text on every call, so the section gets the cleaned value and not the
    // one it sent.
    in.conditions = SetupConditions::fromJsonString(stored);
    in.onChanged = [this](const SetupConditions& c) {
      // Kept exactly as sent, before the JSON round trip, so tests can tell what was committed
      // from what reads back.
      commits.push_back(c);
      stored = c.toJsonString();
    };
    return in;
  }
  // Hands in new inputs as the page would after a change; whether the section takes them depends
  // on where the focus is.
  void reload() {
    section->setInputs(inputs());
    test::settle();
  }
  void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    test::settle();
  }
  void leave() {
    elsewhere->setFocus(Qt::MouseFocusReason);
    test::settle();
  }
  // The rows as they stand in the fields, including blanks and duplicates not yet cleaned.
  QStringList texts(G g) {
    QStringList out;
    for (auto* f : section->rowFields(g)) out << f->text();
    return out;
  }

  // Declared first, so they outlive the window: closing it moves the focus out of a
  // section still editing, which commits.
  std::optional<std::string> stored;
  std::vector<SetupConditions> commits;
  QWidget window;
  QVBoxLayout* column = nullptr;
  QLineEdit* elsewhere = nullptr;
  ConditionsSection* section = nullptr;
};

TEST_F(ConditionsSectionTest, EmptyEditableShowsOnlyTheCallToActionAndReadOnlyShowsDashes) {
  editable({});
  ASSERT_NE(section->emptyCta(), nullptr);
  EXPECT_EQ(section->emptyCta()->label(), "Add conditions");
  EXPECT_EQ(section->headerAction(), nullptr) << "no Edit on nothing";
  EXPECT_TRUE(section->dashGroups().isEmpty());

  // The fields are the conditions, the read-only flag and the commit callback, which is left empty
  // as this form sends nothing.
  auto* readOnly = new ConditionsSection({SetupConditions{}, true, {}}, &window);
  column->addWidget(readOnly);
  test::settle();
  EXPECT_EQ(readOnly->emptyCta(), nullptr);
  EXPECT_EQ(readOnly->headerAction(), nullptr);
  EXPECT_EQ(readOnly->dashGroups(), (QStringList{"Must have", "Good conditions", "Avoid conditions"}));

  // Read-only follows the value it is given, also while the focus is inside.
  readOnly->setInputs({conditionsOf({"VWAP reclaim"}, {}, {"News"}), true, {}});
  EXPECT_EQ(readOnly->chipTexts(G::mustHave), QStringList{"VWAP reclaim"});
  // Must have and avoid now hold a name each, so the dash remains for the one group still empty.
  EXPECT_EQ(readOnly->dashGroups(), QStringList{"Good conditions"});
  EXPECT_EQ(readOnly->headerAction(), nullptr);
}

TEST_F(ConditionsSectionTest, NamesAreTrimmedAndBlankRowsDoNotCount) {
  editable({});
  click(section->emptyCta());
  ASSERT_TRUE(section->editing());
  ASSERT_EQ(section->rowFields(G::mustHave).size(), 1u);
  EXPECT_TRUE(section->rowFields(G::mustHave)[0]->hasFocus()) << "the new row takes the focus";
  EXPECT_EQ(section->rowFields(G::mustHave)[0]->placeholderText(), "Condition...");
  // The outer spaces are there to be trimmed: "  Trend up  " is committed as "Trend up", and the
  // row of three spaces typed later vanishes.
  QTest::keyClicks(section->rowFields(G::mustHave)[0], "  Trend up  ");
  EXPECT_TRUE(commits.empty()) << "typing alone never commits";
  click(section->addButton(G::good));
  ASSERT_EQ(section->rowFields(G::good).size(), 1u);
  QTest::keyClicks(section->rowFields(G::good)[0], "   ");
  EXPECT_TRUE(commits.empty()) << "moving between rows is no commit";
  click(section->headerAction());
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_EQ(commits.back(), conditionsOf({"Trend up"}, {}, {}));
  EXPECT_FALSE(section->editing());
  EXPECT_EQ(section->headerAction()->label(), "Edit");
}

TEST_F(ConditionsSectionTest, ANameTwiceIsCommittedAsTypedAndReadsBackOnce) {
  editable(conditionsOf({}, {"A"}, {}));
  click(section->headerAction());  // Edit
  click(section->addButton(G::good));
  // Row 0 is the existing "A", so the added row is number 1.
  QTest::keyClicks(section->rowFields(G::good)[1], "A");
  QTest::keyClick(section->rowFields(G::good)[1], Qt::Key_Return);
  ASSERT_EQ(commits.size(), 1u);
  // The commit carries both entries; the duplicate goes only when the stored JSON is read back.
  EXPECT_EQ(commits.back().good, (Names{"A", "A"}));
  EXPECT_EQ(SetupConditions::fromJsonString(stored).good, Names{"A"});
  // Still inside: the reload waits.
  reload();
  // The focus is still in the section, so the inputs just handed in do not replace the rows being
  // edited.
  EXPECT_EQ(texts(G::good), (QStringList{"A", "A"}));
  leave();
  EXPECT_EQ(commits.size(), 2u) << "focus leaving the section commits";
  reload();
  // With the focus outside, the same reload is taken and the cleaned single name appears.
  EXPECT_EQ(texts(G::good), QStringList{"A"});
}

TEST_F(ConditionsSectionTest, RemovingARowCommitsAtOnce) {
  editable(conditionsOf({"Above VWAP", "Volume spike"}, {"Clean level"}, {"Lunch hour"}));
  EXPECT_EQ(section->chipTexts(G::mustHave), (QStringList{"Above VWAP", "Volume spike"}));
  click(section->headerAction());
  ASSERT_EQ(section->removeButtons(G::mustHave).size(), 2u);
  section->rowFields(G::avoid)[0]->setFocus();
  // Typed text is still uncommitted when the remove button is pressed in another group.
  QTest::keyClicks(section->rowFields(G::avoid)[0], " 12-1");
  click(section->removeButtons(G::mustHave)[0]);
  ASSERT_EQ(commits.size(), 1u);
  // One commit carries both changes, the removed row and the text typed in the other group, so
  // removing a row loses no pending typing.
  EXPECT_EQ(commits.back(), conditionsOf({"Volume spike"}, {"Clean level"}, {"Lunch hour 12-1"}));
  EXPECT_TRUE(section->editing());
  EXPECT_EQ(texts(G::mustHave), QStringList{"Volume spike"});
}

TEST_F(ConditionsSectionTest, DoneWithEveryRowEmptyCommitsTheEmptyValueAndShowsTheCallToAction) {
  editable(conditionsOf({"X"}, {}, {}));
  click(section->headerAction());
  section->rowFields(G::mustHave)[0]->clear();
  // A second blank row in another group, so that blanks in several groups together still count as
  // empty.
  click(section->addButton(G::avoid));
  click(section->headerAction());  // Done
  ASSERT_FALSE(commits.empty());
  EXPECT_TRUE(commits.back().isEmpty());
  EXPECT_FALSE(stored.has_value()) << "the empty value clears the stored conditions";
  EXPECT_FALSE(section->editing());
  EXPECT_NE(section->emptyCta(), nullptr);
  reload();
  EXPECT_NE(section->emptyCta(), nullptr);
}

TEST_F(ConditionsSectionTest, AReloadWhileTypingKeepsTheRows) {
  editable(conditionsOf({"Trend"}, {}, {}));
  click(section->headerAction());
  auto* row = section->rowFields(G::mustHave)[0];
  row->setFocus();
  QTest::keyClicks(row, " day");
  // Changes the stored value behind the section's back, as a change from another place would.
  stored = conditionsOf({"Something else"}, {"B"}, {}).toJsonString();
  reload();
  EXPECT_EQ(texts(G::mustHave), QStringList{"Trend day"});
  EXPECT_TRUE(section->focusInside());
  EXPECT_TRUE(commits.empty());

  // Once the focus is out (which commits) a different stored value is taken.
  leave();
  ASSERT_EQ(commits.size(), 1u);
  // Set again after leaving, because the commit on leaving has just overwritten the stored value
  // with "Trend day".
  stored = conditionsOf({"From elsewhere"}, {}, {}).toJsonString();
  reload();
  EXPECT_EQ(texts(G::mustHave), QStringList{"From elsewhere"});
}

TEST_F(ConditionsSectionTest, TheThreeGroupsInTheirColours) {
  editable(conditionsOf({"Higher timeframe trend", "Above VWAP"}, {"Volume spike", "Clean level"},
                        {"News in 15 min", "Lunch chop"}));
  // A second section beside the fixture's, so one picture shows chips and edit rows together. Its
  // callback ignores commits and leaves the stored value alone.
  auto* editing = new ConditionsSection({conditionsOf({"Trend"}, {"Clean level"}, {}), false, [](auto&) {}}, &window);
  column->addWidget(editing);
  // The stretch takes the spare height, so the two sections stay compact in the picture.
  column->addStretch();
  test::settle();
  click(editing->headerAction());
  EXPECT_EQ(editing->headerAction()->label(), "Done");
  EXPECT_EQ(editing->addButton(G::avoid)->label(), "Add condition");
  window.grab().save(test::screensDir() + "/conditions_section.png");
  EXPECT_EQ(section->chipTexts(G::avoid), (QStringList{"News in 15 min", "Lunch chop"}));
}

}  // namespace
}  // namespace vp::ui_tests

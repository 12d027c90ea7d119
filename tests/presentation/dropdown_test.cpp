/*
 * Tests dropdown lists from the placement arithmetic to real mouse clicks. The numeric tests
 * decide whether a list opens above or below its field, how tall it may be and how wide. The
 * widget tests open a field inside an 800 × 600 window and check position, closing, reporting and
 * clean-up. Further tests cover multiple choice and two other dropdown controls, which differ in
 * when they report a choice.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QGraphicsDropShadowEffect>
#include <QTest>

#include "kit_test_support.h"
#include "presentation/widgets/dropdown_flip.h"
#include "presentation/widgets/form_dropdown_field.h"
#include "presentation/widgets/labeled_dropdown.h"
#include "presentation/widgets/styled_dropdown.h"

namespace vp {
namespace {

struct FlipCase {
  const char* name;
  double viewport, top, bottom, wanted;
  bool above;
  double maxHeight;
};

TEST(DropdownFlip, NumericCases) {
  // The room on a side is its free space less 12, and the height is never under 80. In the second
  // row 200 - 82 = 118 lies below, which leaves 106. In the first, 168 below cannot hold 240 while
  // 600 above can, so the list flips.
  const FlipCase cases[] = {
      {"more room above opens above", 800, 600, 632, 240, true, 240},
      {"short viewport opens below with the space below", 200, 50, 82, 240, false, 106},
      {"120-pixel viewport keeps the 80 floor", 120, 40, 72, 240, false, 80},
      {"equal space opens below", 200, 90, 110, 240, false, 80},
      {"enough room below", 800, 100, 132, 240, false, 240},
      {"wanted height under the floor is raised", 800, 100, 132, 40, false, 80},
  };
  for (const auto& c : cases) {
    // The order is viewport, bottom, top, while FlipCase lists top before bottom. Swapped doubles
    // would compile without a warning.
    const DropdownFlip f = resolveDropdownFlip(false, c.wanted, c.viewport, c.bottom, c.top);
    EXPECT_EQ(f.opensAbove(), c.above) << c.name;
    EXPECT_DOUBLE_EQ(f.maxHeight, c.maxHeight) << c.name;
    EXPECT_DOUBLE_EQ(f.offsetY, c.above ? -4 : 4) << c.name;
    EXPECT_EQ(f.fieldAnchor, c.above ? DropdownCorner::topLeft : DropdownCorner::bottomLeft) << c.name;
  }
  // The first argument aligns the list to the right. This field also flips, so the list's bottom
  // right corner meets the field's top right one.
  const DropdownFlip right = resolveDropdownFlip(true, 240, 800, 632, 600);
  EXPECT_EQ(right.fieldAnchor, DropdownCorner::topRight);
  EXPECT_EQ(right.popupAnchor, DropdownCorner::bottomRight);
}

TEST(DropdownFlip, ListWidths) {
  const struct { double field, min, max, expected; } cases[] = {
      {100, 180, 320, 180}, {100, 180, 260, 180}, {100, 160, 480, 160},
      {600, 180, 320, 320}, {600, 180, 260, 260}, {600, 160, 480, 480}};
  // This function just clamps the field's width to the range. An open list may still be wider, as
  // AWideFieldGetsAListOfItsWidthWithAShadow shows.
  for (const auto& c : cases) EXPECT_EQ(dropdownListWidth(c.field, c.min, c.max), c.expected) << c.field << " " << c.max;
}

// The window owns the field, and the QPointer turns null once a test deletes it. Opening a list
// takes a click followed by settle(), since the event loop has to run before the list is
// inspected.
class DropdownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(800, 600);
    window.show();
    field = new FormDropdownField(&window);
    field->setGeometry(20, 20, 100, 32);
    field->setItems({{"a", "Alpha", true}, {"b", "Beta"}, {"c", "Gamma"}});
    field->setOnChanged([this](const QVariant& v) { changes << v.toString(); });
    // Needed because the window is already visible: Qt does not show children that are added
    // later.
    field->show();
    test::settle();
  }
  QList<DropdownListRow*> listRows() const {
    return field->listPanel() ? field->listPanel()->findChildren<DropdownListRow*>() : QList<DropdownListRow*>{};
  }
  void clickWindowAt(QPoint p) {
    // Finds the topmost child at the point, as a real click would. While a list is open that is
    // the layer above the field, not the field itself. The point must hit some child, because the
    // result is used unchecked.
    QWidget* target = window.childAt(p);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, p));
    test::settle();
  }
  QWidget window;
  QPointer<FormDropdownField> field;
  QStringList changes;
};

TEST_F(DropdownTest, OpensBelowAtTheFieldWithTheClampedWidth) {
  QTest::mouseClick(field, Qt::LeftButton);
  test::settle();
  ASSERT_TRUE(field->isOpen());
  QWidget* panel = field->listPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->geometry().topLeft(), QPoint(20, 20 + 32 + 4));
  // The field is 100 wide, so the list takes its minimum of 180.
  EXPECT_EQ(panel->width(), 180);
  EXPECT_EQ(field->borderColor().name(), "#4d9c76");
}

TEST_F(DropdownTest, OutsideClickClosesWithoutCallback) {
  QTest::mouseClick(field, Qt::LeftButton);
  test::settle();
  clickWindowAt(QPoint(600, 500));
  EXPECT_FALSE(field->isOpen());
  EXPECT_EQ(field->listPanel(), nullptr);
  EXPECT_TRUE(changes.isEmpty());
}

TEST_F(DropdownTest, SecondClickOnTheFieldCloses) {
  QTest::mouseClick(field, Qt::LeftButton);
  test::settle();
  clickWindowAt(QPoint(30, 30));  // where the field is, under the open layer
  EXPECT_FALSE(field->isOpen());
  EXPECT_TRUE(changes.isEmpty());
}

TEST_F(DropdownTest, SingleChoiceClosesThenReportsEvenTheCurrentItem) {
  QTest::mouseClick(field, Qt::LeftButton);
  test::settle();
  ASSERT_EQ(listRows().size(), 3);
  QTest::mouseClick(listRows()[0], Qt::LeftButton);
  test::settle();
  EXPECT_FALSE(field->isOpen());
  // "a" is already selected, yet it is reported. StyledDropdown, tested further down, stays silent
  // in that case.
  EXPECT_EQ(changes, QStringList{"a"});
}

TEST_F(DropdownTest, RemovingTheOpenFieldRemovesItsListWithNoCallback) {
  QTest::mouseClick(field, Qt::LeftButton);
  test::settle();
  // A QPointer shows whether the panel was really destroyed and not merely hidden.
  QPointer<QWidget> panel = field->listPanel();
  delete field.data();
  test::settle();
  EXPECT_TRUE(panel.isNull());
  EXPECT_EQ(window.findChild<QWidget*>("vpDropdownLayer"), nullptr);
  EXPECT_TRUE(changes.isEmpty());
}

TEST_F(DropdownTest, FieldNotLaidOutDoesNotOpen) {
  // Visibility is what matters here: a field that is not shown has no place on screen to attach a
  // list to.
  FormDropdownField hidden(&window);  // never shown
  QTest::mouseClick(&hidden, Qt::LeftButton);
  EXPECT_FALSE(hidden.isOpen());
  EXPECT_EQ(hidden.listPanel(), nullptr);
}

TEST_F(DropdownTest, ListHidesWhileItsFieldIsHiddenAndFollowsItsMoves) {
  QTest::mouseClick(field, Qt::LeftButton);
  test::settle();
  field->move(200, 100);
  test::settle();
  // The list keeps its distance of 4 under the moved field: 100 + 32 + 4 = 136.
  EXPECT_EQ(field->listPanel()->pos(), QPoint(200, 100 + 32 + 4));
  field->hide();
  test::settle();
  EXPECT_FALSE(field->listPanel()->isVisible());
}

// A field wider than the control's list range gets a list of its own width, so nothing of
// the field shows beside it; the list casts the kit's popup shadow.
TEST_F(DropdownTest, AWideFieldGetsAListOfItsWidthWithAShadow) {
  field->setMinimumWidth(0);
  field->setGeometry(20, 20, 332, 32);
  test::settle();
  QTest::mouseClick(field, Qt::LeftButton);
  test::settle();
  QWidget* panel = field->listPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->geometry().left(), 20);
  EXPECT_EQ(panel->width(), 332);
  EXPECT_NE(qobject_cast<QGraphicsDropShadowEffect*>(panel->graphicsEffect()), nullptr);
}

TEST_F(DropdownTest, NearTheRightEdgeTheListSharesTheFieldsRightEdge) {
  // Qt does not let a widget become narrower than its minimum width, so that is cleared before
  // asking for 50.
  field->setMinimumWidth(0);
  field->setGeometry(740, 20, 50, 32);  // left edge 60 from the window's right edge
  test::settle();
  QTest::mouseClick(field, Qt::LeftButton);
  test::settle();
  const QRect list = field->listPanel()->geometry();
  // A list of 180 starting at 740 would end at 920, past the window's 800, so it ends at the
  // field's right edge, 740 + 50 = 790. QRect::right() would give one less, hence x plus width.
  EXPECT_EQ(list.x() + list.width(), 790);
}

TEST_F(DropdownTest, LongListsScrollWithinTheWantedHeight) {
  QList<LabeledDropdownItem> many;
  for (int i = 0; i < 30; ++i) many.append({i, "Option " + QString::number(i)});
  field->setItems(many);
  QTest::mouseClick(field, Qt::LeftButton);
  test::settle();
  // All 30 rows exist, but the panel stays at 240 and scrolls.
  EXPECT_EQ(field->listPanel()->height(), 240);
  EXPECT_EQ(listRows().size(), 30);
}

TEST_F(DropdownTest, EmptyItemListOpensAnEmptyList) {
  field->setItems({});
  field->setValueText(std::nullopt);
  EXPECT_TRUE(field->shownText().isEmpty());
  QTest::mouseClick(field, Qt::LeftButton);
  test::settle();
  ASSERT_NE(field->listPanel(), nullptr);
  EXPECT_TRUE(listRows().isEmpty());
}

TEST_F(DropdownTest, MultipleChoiceTogglingTwiceReportsTwoSetsAndRestores) {
  QList<QList<QVariant>> reports;
  field->setMultiSelect(true);
  field->setSelectedValues({"b"});
  field->setOnMultiChanged([&](const QList<QVariant>& s) { reports << s; });
  QTest::mouseClick(field, Qt::LeftButton);
  test::settle();
  QTest::mouseClick(listRows()[0], Qt::LeftButton);
  QTest::mouseClick(listRows()[0], Qt::LeftButton);
  ASSERT_EQ(reports.size(), 2);
  // Each report holds the whole selection, not just the change. The newly chosen value goes to the
  // end, and the list stays open for more choices.
  EXPECT_EQ(reports[0], (QList<QVariant>{"b", "a"}));
  EXPECT_EQ(reports[1], (QList<QVariant>{"b"}));
  EXPECT_TRUE(field->isOpen());
}

TEST_F(DropdownTest, StyledDropdownChoosingTheCurrentValueOnlyCloses) {
  int calls = 0;
  auto* styled = new StyledDropdown("x", {{"x", "X"}, {"y", "Y"}}, [&](const QVariant&) { ++calls; }, false,
                                    std::nullopt, &window);
  styled->setGeometry(20, 200, 100, 48);
  styled->show();
  test::settle();
  QTest::mouseClick(styled, Qt::LeftButton);
  test::settle();
  // This control has a lower minimum width than the form field, 160 instead of 180.
  EXPECT_EQ(styled->listPanel()->width(), 160);
  QTest::mouseClick(styled->listPanel()->findChildren<DropdownListRow*>()[0], Qt::LeftButton);
  test::settle();
  EXPECT_FALSE(styled->isOpen());
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(styled->shownText(), "X");
  styled->setValue("zz");
  // A value that matches no item is shown as its own text.
  EXPECT_EQ(styled->shownText(), "zz");
}

TEST_F(DropdownTest, LabeledDropdownStepsKeepTheListOpen) {
  int steps = 0;
  QStringList chosen;
  // The item has an empty previous step and a next step that counts calls. The list therefore has
  // two step buttons, the first of them without effect.
  auto* labeled = new LabeledDropdown("Period", "Jan", {{"jan", "January", true, {}, [&] { ++steps; }}},
                                      [&](const QVariant& v) { chosen << v.toString(); }, &window);
  labeled->move(20, 300);
  labeled->show();
  test::settle();
  QTest::mouseClick(labeled, Qt::LeftButton);
  test::settle();
  auto buttons = labeled->listPanel()->findChildren<DropdownStepButton*>();
  ASSERT_EQ(buttons.size(), 2);
  QTest::mouseClick(buttons[0], Qt::LeftButton);  // no previous: disabled
  QTest::mouseClick(buttons[1], Qt::LeftButton);
  test::settle();
  // Both buttons were clicked, so a count of 1 shows that the disabled one did nothing. A step is
  // not a choice: nothing is reported and the list stays open.
  EXPECT_EQ(steps, 1);
  EXPECT_TRUE(chosen.isEmpty());
  EXPECT_TRUE(labeled->isOpen());
  EXPECT_EQ(labeled->valueColor().name(), "#f5f5f7");
}

}  // namespace
}  // namespace vp

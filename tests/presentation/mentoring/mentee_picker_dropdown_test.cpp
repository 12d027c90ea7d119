// The mentee picker: its label, the menu it opens over the items, and what a pick or a
// dismissal hands on.
#include "presentation/screens/mentoring/widgets/mentee_picker_dropdown.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "../kit_test_support.h"
#include "presentation/widgets/sheet_menu/searchable_sheet_menu.h"
#include "support/screens_dir.h"

namespace vp {
namespace {

// Tests the mentee picker at two levels: its label rule as a plain function over a table of cases,
// then the live widget driven through its popup. The helper builds items with just an id and a
// name, all that the label cases need. The widget test is one sequence on a single picker: hover,
// click open, search, dismiss, reopen and pick, then an emptied list. Its steps share the window
// and the list of picked ids, so their order matters.
MenteePickerItem menteePickerTestItem(const QString& id, const QString& name) { return {id, name, {}, {}, {}, {}}; }

// A selection counts only if its id is among the items: with no items even "a" gives "None", and
// an unknown id falls back to the first item. Past 12 characters the label is the first 11 plus
// the ellipsis. Twelve emoji are 24 UTF-16 units, so cutting by QString::size() would shorten
// names that must stay whole.
TEST(MenteePickerDropdown, LabelNamesTheSelectedItemCutPastTwelveCharacters) {
  const std::vector<MenteePickerItem> two = {menteePickerTestItem("a", "Alpha"), menteePickerTestItem("b", "Beta")};
  struct Case {
    const char* name;
    std::vector<MenteePickerItem> items;
    std::optional<QString> selected;
    QString expected;
  } cases[] = {
      {"no items", {}, std::nullopt, "None"},
      {"no items, a selection", {}, QStringLiteral("a"), "None"},
      {"the selected one", two, QStringLiteral("b"), "Beta"},
      {"unknown id: the first", two, QStringLiteral("zz"), "Alpha"},
      {"no selection: the first", two, std::nullopt, "Alpha"},
      {"12 characters whole", {menteePickerTestItem("x", "ABCDEFGHIJKL")}, std::nullopt, "ABCDEFGHIJKL"},
      {"13 give 11 and an ellipsis", {menteePickerTestItem("x", "ABCDEFGHIJKLM")}, std::nullopt, QString::fromUtf8("ABCDEFGHIJK…")},
      // Counted as the user sees them: two-unit emoji and letters with combining accents.
      {"12 emoji whole", {menteePickerTestItem("x", QString::fromUtf8("😀😀😀😀😀😀😀😀😀😀😀😀"))}, std::nullopt,
       QString::fromUtf8("😀😀😀😀😀😀😀😀😀😀😀😀")},
      {"13 emoji cut between emoji", {menteePickerTestItem("x", QString::fromUtf8("😀😀😀😀😀😀😀😀😀😀😀😀😀"))}, std::nullopt,
       QString::fromUtf8("😀😀😀😀😀😀😀😀😀😀😀…")},
      {"combining accents count once", {menteePickerTestItem("x", QString::fromUtf8("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"))},
       std::nullopt, QString::fromUtf8("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301")},
      {"Hebrew 13 letters", {menteePickerTestItem("x", QString::fromUtf8("אבגדהוזחטיכלמ"))}, std::nullopt,
       QString::fromUtf8("אבגדהוזחטיכ…")},
  };
  for (const auto& k : cases) EXPECT_EQ(menteePickerLabel(k.items, k.selected), k.expected) << k.name;
}

TEST(MenteePickerDropdown, OpensTheSheetMenuOverItsItemsAndHandsOnOnlyAPick) {
  QWidget window;
  window.resize(700, 500);
  // Filled by the picker's callback alone, so its size tells a pick from a dismissal.
  std::vector<QString> picked;
  std::vector<MenteePickerItem> items = {
      {"s1", "Futures journal", QStringLiteral("12"), 1'700'000'000'000, 1'700'000'500'000, QStringLiteral("Broker")},
      {"s2", "Swing", QStringLiteral("0"), 1'700'000'100'000, std::nullopt, QStringLiteral("Manual")},
  };
  auto* picker = new MenteePickerDropdown(items, QStringLiteral("s2"), [&](const QString& id) { picked.push_back(id); },
                                          nullptr, {}, &window);
  picker->move(40, 40);
  window.show();
  test::settle();
  EXPECT_EQ(picker->label(), "Swing");
  EXPECT_EQ(picker->currentBackground(), QColor(0x4D, 0x9C, 0x76, 0x26));
  test::hover(picker->menu());
  // The hovered colour is read after a pause and through rgba(), which compares 8-bit channels.
  // QColor's own == also compares the finer stored channels, where a blended colour may differ.
  QTest::qWait(200);
  EXPECT_TRUE(picker->hovered());
  EXPECT_EQ(picker->currentBackground().rgba(), QColor(0x4D, 0x9C, 0x76, 0x33).rgba());
  test::unhover(picker->menu());

  QTest::mouseClick(picker->menu(), Qt::LeftButton);
  test::settle();
  SheetMenuPopup* popup = SearchableSheetMenu::activePopup();
  ASSERT_NE(popup, nullptr);
  // The menu's own default sort (last updated first) over the items.
  EXPECT_EQ(popup->shownIds(), (std::vector<QString>{"s1", "s2"}));
  QStringList counts;
  for (auto* count : popup->findChildren<QLabel*>(QStringLiteral("menteePickerCount"))) counts << count->text();
  EXPECT_EQ(counts, (QStringList{"12", "0"}));
  // Lower case "broker" finds the badge "Broker" of s1, so the search ignores case.
  popup->searchField()->setText(QStringLiteral("broker"));  // the badge is searched
  test::settle();
  EXPECT_EQ(popup->shownIds(), std::vector<QString>{"s1"});
  QTest::qWait(200);
  EXPECT_TRUE(window.grab().save(test::screensDir() + "/mentee_picker_open.png"));

  popup->closeWith(std::nullopt);  // dismissed: nothing picked
  test::settle();
  EXPECT_TRUE(picked.empty());

  // open() brings up the popup without a click, and closing it with an id stands for choosing that
  // row.
  picker->open();
  test::settle();
  SearchableSheetMenu::activePopup()->closeWith(QStringLiteral("s1"));
  test::settle();
  EXPECT_EQ(picked, std::vector<QString>{"s1"});

  // An empty list: "None", and a menu with nothing in it.
  picker->setItems({}, std::nullopt);
  // Read with no settle() in between, so the label must be right as soon as setItems returns.
  EXPECT_EQ(picker->label(), "None");
  picker->open();
  test::settle();
  ASSERT_NE(SearchableSheetMenu::activePopup(), nullptr);
  EXPECT_TRUE(SearchableSheetMenu::activePopup()->shownIds().empty());
  SearchableSheetMenu::dismissActive();
  test::settle();
}

}  // namespace
}  // namespace vp

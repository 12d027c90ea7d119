/*
 * Drives the bucket picker and the heatmap header with real mouse clicks and checks what lands in
 * the provider container. The picker shows one bucket holder's minutes; a chosen menu row or an
 * accepted custom number is written back to that holder alone. Hourly and heatmap buckets are
 * separate holders that both start at 60, so several tests also read the one that must not change.
 * The container is declared before the window, so it outlives the picker that works on it.
 */
#include "presentation/screens/time_analysis/hourly_bucket_picker.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include "../kit_test_support.h"
#include "../pickers/screens_dir.h"
#include "presentation/screens/time_analysis/heatmap_header_controls.h"
#include "state/providers/time_analysis_provider.h"

namespace vp {
namespace {

// A window with the picker at the top right, or near the bottom.
struct Window {
  QWidget root;
  // Owned by root through Qt's parent link. A test may still delete it early, since a QObject
  // takes itself off its parent's list of children when destroyed.
  HourlyBucketPicker* picker;
  // Without a holder the picker works on the hourly bucket; the dialog test passes the heatmap's
  // holder instead.
  Window(state::ProviderContainer& c, bool nearBottom, const BucketHolder* holder = nullptr) {
    root.resize(600, 500);
    root.setStyleSheet(QStringLiteral("background: #0C0C0E"));
    root.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&root);
    if (nearBottom) column->addStretch();
    auto* line = new QHBoxLayout;
    line->addStretch();
    picker = new HourlyBucketPicker(c, holder, &root);
    line->addWidget(picker);
    column->addLayout(line);
    if (!nearBottom) column->addStretch();
    root.show();
    // EXPECT rather than ASSERT, because the fatal macros contain a return statement that a
    // constructor does not allow.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
    test::settle();
  }
  // QPoint(0, 0) counts as null, so passing the top left corner explicitly also clicks the centre.
  void click(QWidget* w, QPoint at = {}) {
    QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
    test::settle();
  }
};

TEST(HourlyBucketPicker, LabelsTheValueAndSetsTheChosenRow) {
  state::ProviderContainer c;
  // Whole hours are spelled out, minutes below an hour read "min", and a mix such as 90 is
  // shortened to "1h 30m".
  const std::pair<int, const char*> labels[] = {{90, "1h 30m"}, {60, "1 hour"}, {120, "2 hours"}, {45, "45 min"}};
  Window w(c, false);
  for (const auto& [minutes, text] : labels) {
    c.notifier(state::hourlyBucketMinutesProvider).set(minutes);
    EXPECT_EQ(w.picker->label(), text);
  }
  c.notifier(state::hourlyBucketMinutesProvider).set(30);
  w.click(w.picker);
  ASSERT_TRUE(w.picker->isOpen());
  const auto rows = w.picker->menuRows();
  QStringList texts;
  int selected = 0;
  for (auto* r : rows) {
    texts << r->label();
    // Adds 1 per selected row, so the total shows that no second row is marked beside the right
    // one.
    selected += r->selected();
  }
  EXPECT_EQ(texts, (QStringList{"5 min", "10 min", "15 min", "30 min", "1 hour", "2 hours", "4 hours",
                                QStringLiteral("Custom\u2026")}));
  EXPECT_EQ(selected, 1);
  EXPECT_TRUE(rows[3]->selected());
  EXPECT_FALSE(w.picker->lastFlip()->opensAbove());
  const QRect panel = w.picker->menuPanel()->geometry();
  // The button is mapped into root's coordinates so that it can be compared with the panel's
  // geometry.
  const QRect button(w.picker->mapTo(&w.root, QPoint(0, 0)), w.picker->size());
  EXPECT_EQ(panel.right(), button.right());  // right edges line up
  // QRect::bottom() is the last row inside the rectangle, one less than top plus height. The 1
  // makes up for that and the 4 is the gap; the upward case below uses the same sum mirrored.
  EXPECT_EQ(panel.top(), button.bottom() + 1 + 4);
  EXPECT_GE(panel.width(), 140);
  EXPECT_LE(panel.width(), 200);
  EXPECT_TRUE(w.root.grab().save(test::screensDir() + "/time_bucket_picker_open.png"));

  w.click(rows[5]);
  EXPECT_FALSE(w.picker->isOpen());
  EXPECT_EQ(c.read(state::hourlyBucketMinutesProvider), 120);
  EXPECT_EQ(c.read(state::heatmapBucketMinutesProvider), 60);  // the other holder is untouched

  // A value that is none of the seven selects no row.
  c.notifier(state::hourlyBucketMinutesProvider).set(7);
  w.click(w.picker);
  for (auto* r : w.picker->menuRows()) EXPECT_FALSE(r->selected());
}

TEST(HourlyBucketPicker, OutsideClickClosesAndTheMenuFlipsNearTheBottom) {
  state::ProviderContainer c;
  Window top(c, false);
  top.click(top.picker);
  ASSERT_TRUE(top.picker->isOpen());
  // Sent to the native window rather than to a widget, so it hits whatever lies at (20, 300). The
  // menu is at most 200 px wide and sits at the right of a 600 px window, so that place is outside
  // it.
  QTest::mouseClick(top.root.window()->windowHandle(), Qt::LeftButton, {}, QPoint(20, 300));
  test::settle();
  EXPECT_FALSE(top.picker->isOpen());
  EXPECT_EQ(top.picker->menuPanel(), nullptr);
  EXPECT_EQ(c.read(state::hourlyBucketMinutesProvider), 60);

  Window bottom(c, true);
  bottom.click(bottom.picker);
  ASSERT_TRUE(bottom.picker->isOpen());
  EXPECT_TRUE(bottom.picker->lastFlip()->opensAbove());
  const QRect button(bottom.picker->mapTo(&bottom.root, QPoint(0, 0)), bottom.picker->size());
  EXPECT_EQ(bottom.picker->menuPanel()->geometry().bottom() + 1, button.top() - 4);
  // A second tap closes it.
  bottom.click(bottom.picker);
  EXPECT_FALSE(bottom.picker->isOpen());
}

TEST(HourlyBucketPicker, CustomDialogAcceptsOnlyFiveToFourHundredEighty) {
  state::ProviderContainer c;
  Window w(c, false, &state::heatmapBucketMinutesProvider);
  // 4 and 481 lie just outside the limits, 5 and 480 on them. The refused texts come first, while
  // the holder still has its starting value.
  const std::pair<const char*, std::optional<int>> inputs[] = {
      {"4", std::nullopt}, {"481", std::nullopt}, {"abc", std::nullopt}, {"12.5", std::nullopt},
      {"", std::nullopt},  {"5", 5},              {"480", 480},
  };
  for (const auto& [text, accepted] : inputs) {
    w.click(w.picker);
    w.click(w.picker->menuRows().back());  // "Custom…"
    EXPECT_FALSE(w.picker->isOpen());
    QLineEdit* field = w.picker->customField();
    ASSERT_NE(field, nullptr) << text;
    EXPECT_EQ(field->placeholderText(), QStringLiteral("5 \u2013 480"));
    // The field opens with the holder's current minutes: 60 until "5" is accepted, then 5 when the
    // dialog opens for "480".
    EXPECT_EQ(field->text(), QString::number(c.read(state::heatmapBucketMinutesProvider)));
    // QLineEdit::setText() is not held back by a validator, so even "abc" gets into the field and
    // has to be turned down when Return is pressed.
    field->setText(QString::fromLatin1(text));
    QTest::keyClick(field, Qt::Key_Return);
    test::settle();
    if (accepted) {
      EXPECT_EQ(w.picker->customDialog(), nullptr) << text;
      EXPECT_EQ(c.read(state::heatmapBucketMinutesProvider), *accepted);
    } else {
      ASSERT_NE(w.picker->customDialog(), nullptr) << text;  // stays open
      auto* dialog = w.picker->customDialog();
      delete dialog;  // dismissed without a value
      test::settle();
      EXPECT_NE(c.read(state::heatmapBucketMinutesProvider), 4);
    }
  }
  EXPECT_EQ(c.read(state::hourlyBucketMinutesProvider), 60);
}

TEST(HourlyBucketPicker, DestroyedWhileTheMenuOrDialogIsOpen) {
  state::ProviderContainer c;
  {
    Window w(c, false);
    w.click(w.picker);
    ASSERT_TRUE(w.picker->isOpen());
    // A QPointer turns null when its object is destroyed. The panel must go with the picker
    // although the window itself lives on, and the same holds for the dialog in the next block.
    QPointer<QWidget> panel = w.picker->menuPanel();
    delete w.picker;
    test::settle();
    EXPECT_TRUE(panel.isNull());
  }
  {
    Window w(c, false);
    w.click(w.picker);
    w.click(w.picker->menuRows().back());
    QPointer<QWidget> dialog = w.picker->customDialog();
    ASSERT_FALSE(dialog.isNull());
    delete w.picker;
    test::settle();
    EXPECT_TRUE(dialog.isNull());
  }
  EXPECT_EQ(c.read(state::hourlyBucketMinutesProvider), 60);
}

TEST(HeatmapHeaderControls, ToggleFlipsTheSharedFlagAndThePickerDrivesTheHeatmapBucket) {
  state::ProviderContainer c;
  HeatmapHeaderControls controls(c);
  controls.resize(controls.sizeHint());
  controls.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&controls));
  EXPECT_FALSE(controls.toggle()->isOn());
  QTest::mouseClick(controls.toggle(), Qt::LeftButton);
  EXPECT_TRUE(c.read(state::heatmapShowValuesProvider));
  EXPECT_TRUE(controls.toggle()->isOn());
  EXPECT_EQ(controls.toggle()->background(), QColor(0x3C, 0x2B, 0x85));
  QTest::mouseClick(controls.toggle(), Qt::LeftButton);
  EXPECT_FALSE(c.read(state::heatmapShowValuesProvider));
  // Set from outside the picker, which has to follow the holder and not only its own menu.
  c.notifier(state::heatmapBucketMinutesProvider).set(30);
  EXPECT_EQ(controls.picker()->label(), "30 min");
  EXPECT_EQ(c.read(state::hourlyBucketMinutesProvider), 60);
}

}  // namespace
}  // namespace vp

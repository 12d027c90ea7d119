/*
 * Builds the app's button widgets, plus the hover, click and row wrappers, without any app state,
 * and checks their sizes, colours, cursors and tap counts through their getters. Taps are
 * simulated mouse clicks that raise a local counter, and hover comes from the shared test helper.
 * Disabling is reached by several routes, namely no callback, a loading flag, a cleared callback
 * and an enabled flag, and the tests check what the widget then shows or refuses. Widgets that are
 * clicked are shown first.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "kit_test_support.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/clickable.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/hover_highlight.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"

namespace vp {
namespace {

struct VariantCase {
  const char* name;
  bool large, compact;
  int height, labelPx;
  QFont::Weight weight;
  int iconSize;
};

// Large and compact are independent flags, so the last case sets both: height, label size and icon
// size come from large (44, 14, 18), while the weight comes from compact (Normal).
TEST(PrimaryButton, VariantHeightsAndWeights) {
  const VariantCase cases[] = {
      {"regular", false, false, 32, 13, QFont::Medium, 16},
      {"large", true, false, 44, 14, QFont::Medium, 18},
      {"compact", false, true, 28, 13, QFont::Normal, 16},
      {"large wins over compact, weight follows compact", true, true, 44, 14, QFont::Normal, 18},
  };
  for (const auto& c : cases) {
    PrimaryButton b("Save", [] {});
    b.setLarge(c.large);
    b.setCompact(c.compact);
    EXPECT_EQ(b.height(), c.height) << c.name;
    EXPECT_EQ(b.labelFont().pixelSize(), c.labelPx) << c.name;
    EXPECT_EQ(b.labelFont().weight(), c.weight) << c.name;
    EXPECT_EQ(b.iconSize(), c.iconSize) << c.name;
  }
}

TEST(PrimaryButton, TapsRunOnPressedOnlyWhenEnabledAndNotLoading) {
  int taps = 0;
  PrimaryButton b("Save", [&] { ++taps; });
  b.show();
  QTest::mouseClick(&b, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(b.paintOpacity(), 1.0);
  EXPECT_EQ(b.cursor().shape(), Qt::PointingHandCursor);

  // Loading blocks taps although the callback is still set, so the count stays at 1 from the first
  // click. Opacity drops to 0.55 and the pointing hand goes away.
  b.setLoading(true);
  QTest::mouseClick(&b, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  EXPECT_DOUBLE_EQ(b.paintOpacity(), 0.55);
  EXPECT_EQ(b.cursor().shape(), Qt::ArrowCursor);

  // A button made without a callback counts as disabled and looks the same as a loading one.
  PrimaryButton none("Save");
  none.show();
  QTest::mouseClick(&none, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(none.paintOpacity(), 0.55);
  test::hover(&none);
  EXPECT_FALSE(none.hovered());  // no hover while disabled
}

TEST(PrimaryButton, ForegroundAndFill) {
  PrimaryButton b("Go", [] {});
  EXPECT_EQ(b.fillColor().name(), "#14533b");
  EXPECT_EQ(b.foregroundColor().name(), "#cceedd");
  test::hover(&b);
  EXPECT_EQ(b.foregroundColor().name(), "#ffffff");
  PrimaryButton d("Delete", [] {});
  d.setDestructive(true);
  EXPECT_EQ(d.fillColor().name(), "#a02725");
  EXPECT_EQ(d.foregroundColor().name(), "#ffffff");  // hovered or not
}

TEST(PrimaryButton, IconAloneHasNoGapAndWidthOptions) {
  PrimaryButton iconOnly("", [] {});
  iconOnly.setIcon(Glyph::plus);
  // The empty label must add neither width nor a gap: a 16 pixel icon and 14 pixels of padding on
  // both sides give 44.
  EXPECT_EQ(iconOnly.sizeHint().width(), 16 + 2 * 14);
  PrimaryButton fixed("Save", [] {});
  fixed.setButtonWidth(120);
  EXPECT_EQ(fixed.width(), 120);
  PrimaryButton fill("Save", [] {});
  // An infinite width is not a size but a request to fill the row, so it shows up in the size
  // policy.
  fill.setButtonWidth(std::numeric_limits<double>::infinity());
  EXPECT_EQ(fill.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
}

TEST(SecondaryButton, LabelColours) {
  int taps = 0;
  SecondaryButton b("Cancel", [&] { ++taps; });
  b.show();
  EXPECT_EQ(b.height(), 32);
  EXPECT_EQ(b.labelColor().name(), "#9e9ea3");
  test::hover(&b);
  EXPECT_EQ(b.labelColor().name(), "#f5f5f7");
  // The pointer is still over the button here, so the disabled grey has to win over the hover
  // white.
  b.setOnPressed({});  // disabled while hovered
  EXPECT_EQ(b.labelColor().name(), "#6b6b70");
  QTest::mouseClick(&b, Qt::LeftButton);
  EXPECT_EQ(taps, 0);
}

TEST(AppIconButton, DisabledHasNoSquareAndIgnoresTaps) {
  int taps = 0;
  AppIconButton b(Glyph::edit, [&] { ++taps; }, 28, 16);
  b.show();
  test::hover(&b);
  EXPECT_EQ(b.hoverSquareColor().name(), "#4d9c76");
  // QColor stores alpha as an integer, so 0.18 does not come back exactly and needs a tolerance.
  EXPECT_NEAR(b.hoverSquareColor().alphaF(), 0.18, 0.01);
  b.setButtonEnabled(false);
  EXPECT_EQ(b.hoverSquareColor().alpha(), 0);
  EXPECT_DOUBLE_EQ(b.iconOpacity(), 0.4);
  QTest::mouseClick(&b, Qt::LeftButton);
  EXPECT_EQ(taps, 0);
  EXPECT_EQ(b.cursor().shape(), Qt::ArrowCursor);
}

TEST(HoverHighlight, DisabledIsJustItsChild) {
  HoverHighlight h(new QLabel("x"));
  h.setPadding(QMargins(10, 6, 10, 6));
  EXPECT_EQ(h.effectivePadding(), QMargins(10, 6, 10, 6));
  EXPECT_EQ(h.currentBorder().name(), "#262a32");
  test::hover(&h);
  EXPECT_EQ(h.currentBackground().name(), "#1a1d22");
  EXPECT_EQ(h.currentBorder().name(), "#373b45");
  h.setHighlightEnabled(false);
  // When disabled, the padding set above is dropped as well, so the child sits where it would
  // without the wrapper.
  EXPECT_EQ(h.effectivePadding(), QMargins());
  EXPECT_EQ(h.currentBackground().alpha(), 0);
}

TEST(Clickable, CursorOnlyWithOnTap) {
  int taps = 0;
  Clickable with(new QLabel("x"), [&] { ++taps; });
  with.show();
  EXPECT_EQ(with.cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseClick(&with, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  Clickable without(new QLabel("x"));
  // The attribute is set by setCursor, so its absence shows that no cursor was ever given, rather
  // than an arrow.
  EXPECT_FALSE(without.testAttribute(Qt::WA_SetCursor));
}

TEST(DialogActionsRow, EightPixelGaps) {
  for (int n : {1, 3}) {
    QList<QWidget*> children;
    for (int i = 0; i < n; ++i) children << new SecondaryButton("B" + QString::number(i), [] {});
    DialogActionsRow row(children);
    row.resize(600, 40);
    row.show();
    test::settle();
    // With one button this loop has no pair to compare, and only the end alignment below is
    // checked.
    for (int i = 1; i < n; ++i)
      EXPECT_EQ(children[i]->x() - (children[i - 1]->x() + children[i - 1]->width()), 8) << n;
    EXPECT_EQ(children.back()->x() + children.back()->width(), 600) << "aligned to the end";
  }
}

}  // namespace
}  // namespace vp

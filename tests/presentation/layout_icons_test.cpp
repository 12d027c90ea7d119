#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "kit_test_support.h"
#include "presentation/widgets/icons/vorn_section_icons.h"
#include "presentation/widgets/layout/layout_containers.h"

namespace vp {
namespace {

TEST(CenteredContent, ExtraWidthGoesToTheSidesByAlignment) {
  const struct { const char* name; int width; ContentAlignment align; QRect expected; } cases[] = {
      {"centre", 1200, ContentAlignment::center, {100, 0, 1000, 50}},
      {"start", 1200, ContentAlignment::start, {0, 0, 1000, 50}},
      {"end", 1200, ContentAlignment::end, {200, 0, 1000, 50}},
      {"narrow", 900, ContentAlignment::center, {0, 0, 900, 50}},
  };
  for (const auto& c : cases) {
    auto* child = new QWidget;
    CenteredContent cc(child, 1000, c.align);
    cc.resize(c.width, 50);
    cc.show();
    test::settle();
    EXPECT_EQ(child->geometry(), c.expected) << c.name;
  }
}

TEST(WorkspaceCanvas, UnframedIsItsChildFramedInsetsEightRightAndBelow) {
  auto* child = new QWidget;
  WorkspaceCanvas canvas(child);
  canvas.resize(400, 300);
  canvas.show();
  test::settle();
  EXPECT_EQ(child->mapTo(&canvas, QPoint(0, 0)), QPoint(0, 0));
  EXPECT_EQ(child->size(), QSize(400, 300));
  canvas.setFramed(true);
  test::settle();
  EXPECT_EQ(child->size(), QSize(392, 292));
  const QImage img = canvas.grab().toImage();
  EXPECT_EQ(img.pixelColor(200, 150).name(), "#131519");
}

TEST(SelectableListContainer, EmptyIsAnEightHighBox) {
  SelectableListContainer box({});
  EXPECT_EQ(box.sizeHint().height(), 8);
}

QImage renderIcon(SectionIcon::Painter paint, int size, QColor background) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(background);
  QPainter p(&img);
  paint(p, size, QColor("#F5F5F7"));
  p.end();
  return img;
}

TEST(SectionIcons, ShapesOnTheTwentyFourGrid) {
  // At 48 px one unit is two pixels: the first cube spans x 3..13, y 10..20.
  const QImage cubes = renderIcon(&paintCalendarSixCubes, 48, Qt::black);
  EXPECT_EQ(cubes.pixelColor(8, 15).name(), "#f5f5f7");
  EXPECT_EQ(cubes.pixelColor(16, 15).name(), "#000000");  // the gap between cubes
  const QImage tiles = renderIcon(&paintPropCalcThreeTiles, 48, Qt::black);
  EXPECT_EQ(tiles.pixelColor(6, 6).name(), "#f5f5f7");
  EXPECT_EQ(tiles.pixelColor(12, 11).name(), "#000000");  // the minus is cut out
}

TEST(SectionIcons, ClockHandsShowThePageBehind) {
  const QColor page("#0C0C0E");
  const QImage clock = renderIcon(&paintTimeAnalysisClock, 64, page);
  const double u = 64 / 24.0;
  EXPECT_EQ(clock.pixelColor(int(12 * u), int(9 * u)).name(), page.name());     // the upper hand
  EXPECT_EQ(clock.pixelColor(int(6 * u), int(12 * u)).name(), "#f5f5f7");       // the disc
}

TEST(SectionIcons, RepaintsOnlyForANewColour) {
  SectionIcon* icon = buildCalendarSixCubes(18, Qt::white);
  icon->setColor(Qt::white);
  EXPECT_EQ(icon->repaintRequests(), 0);
  icon->setColor(QColor("#4D9C76"));
  EXPECT_EQ(icon->repaintRequests(), 1);
  EXPECT_EQ(icon->size(), QSize(18, 18));
  delete icon;
}

}  // namespace
}  // namespace vp

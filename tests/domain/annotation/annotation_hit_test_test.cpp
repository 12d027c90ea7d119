/*
 * Checks which points count as touching a drawing, and the geometry and view transform helpers
 * beside that test. Shapes are built through base() and passed with a point to isPointInDrawing,
 * while eraseAt is checked on whole lists of them. Margins differ by kind, and so does whether a
 * point exactly on the margin counts, so the tables probe both sides of each limit. Box strokes
 * and text carry a drawn size and a current size, and a hit must follow the current one.
 */
#include "domain/annotation/annotation_hit_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "domain/annotation/annotation_geometry.h"
#include "domain/annotation/view_transform.h"

namespace vp::annotation {
namespace {

DrawingBase base(const char* id = "x", double rotation = 0) {
  DrawingBase b;
  b.id = id;
  b.rotation = rotation;
  return b;
}

TEST(AnnotationHitTest, EachKindWithItsStrictAndInclusiveEdges) {
  const auto line = std::make_shared<LineDrawing>(base(), Offset{0, 0}, Offset{100, 0});
  const auto dot = std::make_shared<LineDrawing>(base(), Offset{10, 10}, Offset{10, 10});
  const auto rayRight = std::make_shared<HorizontalRay>(base(), Offset{100, 50}, Offset{300, 50});
  const auto rayLeft = std::make_shared<HorizontalRay>(base(), Offset{100, 50}, Offset{0, 50});
  const auto across = std::make_shared<HorizontalLine>(base(), Offset{0, 50});
  // Centre (100, 100) and 40 wide puts the right edge at x 120. The inclusive margin of 15 makes
  // 135 a hit and 135.1 a miss.
  const auto rect = std::make_shared<RectangleDrawing>(base(), 100, 100, 40, 20);
  // A quarter turn makes the 40 side vertical, so y reaches 120 + 15 = 135. Across it reaches only
  // 110 + 15 = 125, which is why x 135 now misses.
  const auto turned =
      std::make_shared<RectangleDrawing>(base("r", std::numbers::pi / 2), 100, 100, 40, 20);
  // The box is 144 wide about x 100, so its right side is at 172, and its top is at -20. The
  // margin is 10 and strict: 181.9 hits, 182 does not.
  const auto stretch = std::make_shared<StretchDrawing>(base(), 100, 100, 160, -20, 144);
  const auto stroke = std::make_shared<PencilPermanent>(base(), std::vector<Offset>{{0, 0}, {100, 0}});
  // One point gives no segment to measure, so this stroke misses even on its own point, unlike the
  // zero-length line above.
  const auto lone = std::make_shared<PencilPermanent>(base(), std::vector<Offset>{{0, 0}});
  // Box mode drawn 100 wide, now twice as wide about the same centre.
  const auto doubled = std::make_shared<PencilPermanent>(base(), std::vector<Offset>{{-50, 0}, {50, 0}}, 0.0, 0.0,
                                                         200.0, 10.0, 100.0, 10.0);
  // The third point is a control point that the curve does not reach. Halfway along, y is 0.5 *
  // 100 = 50, so (50, 50) lies on the curve and the chord is 50 away.
  const auto curve = std::make_shared<ArrowDrawing>(base(), Offset{0, 0}, Offset{100, 0}, Offset{50, 100});
  const auto arrow = std::make_shared<ArrowDrawing>(base(), Offset{0, 0}, Offset{100, 0});
  const auto temp = std::make_shared<PencilTemp>(base(), std::vector<LaserPoint>{{{0, 0}, 1, true}});
  const auto text = std::make_shared<TextDrawing>(base(), "a", Offset{0, 0}, 50, 50, 20, 10, 20, 10, 12);

  struct Case {
    const char* what;
    DrawingPtr item;
    Offset p;
    bool hit;
  } cases[] = {
      {"line near", line, {50, 14.9}, true},
      {"line at 15", line, {50, 15}, false},
      {"line past its end", line, {-14, 0}, true},
      {"zero-length line", dot, {20, 10}, true},
      {"zero-length line far", dot, {25, 10}, false},
      {"ray behind start within 10", rayRight, {90, 50}, true},
      {"ray far along", rayRight, {5000, 60}, true},
      {"ray behind start past 10", rayRight, {89.9, 50}, false},
      {"left ray ahead within 10", rayLeft, {110, 50}, true},
      {"left ray ahead past 10", rayLeft, {110.1, 50}, false},
      {"horizontal line anywhere", across, {5000, 64.9}, true},
      {"horizontal line at 15", across, {5000, 65}, false},
      {"rectangle edge inclusive", rect, {135, 100}, true},
      {"rectangle past edge", rect, {135.1, 100}, false},
      {"turned rectangle tall side", turned, {100, 135}, true},
      {"turned rectangle short side", turned, {135, 100}, false},
      {"stretch side", stretch, {181.9, 100}, true},
      {"stretch side at 10", stretch, {182, 100}, false},
      {"stretch top", stretch, {100, -29.9}, true},
      {"stretch top at 10", stretch, {100, -30}, false},
      {"pencil at 18", stroke, {50, 18}, true},
      {"pencil past 18", stroke, {50, 18.1}, false},
      {"pencil of one point", lone, {0, 0}, false},
      {"doubled box stroke at its new end", doubled, {100, 18}, true},
      {"doubled box stroke past its new end", doubled, {118.5, 0}, false},
      {"curved arrow on the curve", curve, {50, 50}, true},
      {"curved arrow on the chord", curve, {50, 0}, false},
      {"straight arrow", arrow, {50, 14}, true},
      {"pencil-temp never", temp, {0, 0}, false},
      {"text box inside", text, {55, 52}, true},
      {"text box within 15 outside", text, {75, 50}, true},
      {"text box far", text, {76, 50}, false},
      {"huge coordinates answer", line, {1e300, -1e300}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(isPointInDrawing(c.p, *c.item), c.hit);
  }
}

TEST(AnnotationHitTest, AStraightStrokeAlongOneAxisStaysHittableAfterAResize) {
  // Committed from a mouse drag straight down: the box has no width, and the drawn width is 0.
  const std::vector<Offset> points{{0, -50}, {0, 50}};
  // The centre (10, 100) moves the points to x 10, y 50 to 150. The drawn width is 0, so a plain w
  // / startW would be 0 / 0 and spoil every coordinate.
  const auto vertical = std::make_shared<PencilPermanent>(base(), points, 10.0, 100.0, 0.0, 100.0, 0.0, 100.0);
  EXPECT_TRUE(isPointInDrawing({10, 60}, *vertical));
  EXPECT_TRUE(isPointInDrawing({20, 140}, *vertical));
  EXPECT_FALSE(isPointInDrawing({10, 170}, *vertical));
  // Resized to a height of 200 and a width of 40: still a finite vertical stroke.
  const auto resized = vertical->copyWith({.h = 200.0, .w = 40.0});
  // Height 200 over 100 doubles the stroke to y 0 to 200, so y 190 is now on it. The width ratio
  // 40 / 0 must not spread it sideways: x 40 is 30 off and misses.
  EXPECT_TRUE(isPointInDrawing({10, 190}, *resized));
  EXPECT_FALSE(isPointInDrawing({40, 100}, *resized));
  // The stored item is unchanged.
  EXPECT_EQ(resized->startW, 0.0);
}

TEST(AnnotationHitTest, ABoxStrokeWithoutItsFullBoxIsTakenAsAbsolute) {
  const auto partial = std::make_shared<PencilPermanent>(base(), std::vector<Offset>{{0, 0}, {100, 0}}, 500.0);
  // Only cx is set, to 500. If it were applied alone, the stroke would move away from x 50 and
  // this would miss.
  EXPECT_TRUE(isPointInDrawing({50, 0}, *partial));
  EXPECT_EQ(partial->toJsonText(), PencilPermanent::fromJson(partial->toJson())->toJsonText());
}

TEST(AnnotationHitTest, EraseKeepsWhatIsNotHitInOrder) {
  DrawingList drawings{std::make_shared<LineDrawing>(base("a"), Offset{0, 0}, Offset{100, 0}),
                       std::make_shared<PencilTemp>(base("t"), std::vector<LaserPoint>{}),
                       std::make_shared<HorizontalLine>(base("b"), Offset{0, 300})};
  auto kept = eraseAt({50, 0}, drawings);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0]->id(), "t");
  EXPECT_EQ(kept[1]->id(), "b");
  // The list elements are shared pointers, so equality here means the same objects come back in
  // the same order, not equal copies.
  EXPECT_EQ(eraseAt({50, 1000}, drawings), drawings);
}

TEST(AnnotationGeometry, BoundsRotationAndTheViewTransform) {
  EXPECT_EQ(getPencilBounds({}), (PencilBounds{0, 0, 0, 0}));
  EXPECT_EQ(getPencilBounds({{0, 0}, {10, 4}}), (PencilBounds{5, 2, 10, 4}));
  const Offset r = rotatePoint(0, 0, 1, 0, std::numbers::pi / 2);
  EXPECT_NEAR(r.x, 0, 1e-12);
  EXPECT_NEAR(r.y, 1, 1e-12);

  const ViewTransform view{2, {10, 5}};
  // The offset is added before scaling: (0 + 10) * 2 = 20 and (0 + 5) * 2 = 10.
  EXPECT_EQ(view.worldToScreen({0, 0}), (Offset{20, 10}));
  EXPECT_EQ(view.screenToWorld({20, 10}), (Offset{0, 0}));
  // The drawing point under the focal point stays there.
  const Offset focal{300, 200};
  const Offset under = view.screenToWorld(focal);
  const ViewTransform zoomed = view.zoomToward(focal, 1.5);
  EXPECT_DOUBLE_EQ(zoomed.scale, 3);
  EXPECT_NEAR(zoomed.worldToScreen(under).x, focal.x, 1e-9);
  EXPECT_NEAR(zoomed.worldToScreen(under).y, focal.y, 1e-9);
  // The scale is held between 0.1 and 10: 2 * 100 stops at 10, and 2 * 0.001 stops at 0.1.
  EXPECT_DOUBLE_EQ(view.zoomToward(focal, 100).scale, 10);
  EXPECT_DOUBLE_EQ(view.zoomToward(focal, 0.001).scale, 0.1);
  // A pan is given in screen units and divided by the scale, so (4, 2) at scale 2 moves the offset
  // by (2, 1).
  EXPECT_EQ(view.panBy({4, 2}), (ViewTransform{2, {12, 6}}));
}

}  // namespace
}  // namespace vp::annotation

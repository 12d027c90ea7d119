/*
 * Drives a real AnnotationCanvas with synthetic Qt mouse, wheel and gesture events and checks the
 * outcome on both the canvas and the AnnotationController behind it. Most gestures are written in
 * image coordinates, mapped to canvas pixels by toCanvas, sent as an event, and mapped back by the
 * canvas before they reach the controller's drawings, view or selection. Time comes from a
 * fixture-owned clock that tests advance by hand, so double-click gaps and laser ages are exact.
 * The last test renders a full scene to image files and asserts only that they were saved.
 */
#include "presentation/widgets/annotation/annotation_canvas.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTextEdit>
#include <QWheelEvent>

#include <cmath>
#include <memory>

#include "domain/utils/time_utils.h"
#include "presentation/widgets/annotation/annotation_painter.h"
#include "../kit_test_support.h"

namespace vp::annotation {
namespace {

// The size is fixed because the expected numbers depend on it: insets of a twelfth are 66.67 px at
// the sides and 50 px at top and bottom, leaving 666.67 x 500 for the image.
constexpr double kW = 800, kH = 600;

// GoogleTest builds a new fixture for each test, so each starts with its own controller, canvas
// and clock. Helpers that take an Offset expect image coordinates; those that take a QPointF
// expect raw canvas pixels.
class AnnotationCanvasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda captures this fixture and reads the member on each call, so adding to clock in a
    // test takes effect at once.
    setClockForTesting([this] { return clock; });
    canvas = std::make_unique<AnnotationCanvas>(&controller);
    canvas->setScreenshotInsets(QMarginsF(kW / 12, kH / 12, kW / 12, kH / 12));
    canvas->setIntrinsicSize(QSizeF(1600, 900));
    canvas->resize(static_cast<int>(kW), static_cast<int>(kH));
    canvas->show();
    test::settle();
  }
  void TearDown() override {
    // The canvas holds a pointer to the controller and may still ask for the time, so it goes
    // first, while both the controller and the test clock exist.
    canvas.reset();
    // Drops the lambda that refers to this fixture; left in place it would dangle once the fixture
    // is destroyed and the next time query would read freed memory.
    setClockForTesting({});
  }

  // Follows Qt's convention for the two button arguments: button is the one that caused the event
  // (NoButton for a move), while buttons is the state after it, so a press includes the new button
  // and a release leaves it out.
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons,
             Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(type, at, canvas->mapToGlobal(at), button, buttons, mods);
    // sendEvent delivers synchronously, which lets the event live on the stack and lets a test
    // check the result on its next line.
    QApplication::sendEvent(canvas.get(), &e);
  }
  // Uses the view as it is at the moment of the call, so after a pan or zoom the same image point
  // gives another pixel.
  QPointF at(Offset item) const { return canvas->toCanvas(item); }
  void press(Offset p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    mouse(QEvent::MouseButtonPress, at(p), b, b, mods);
  }
  void move(Offset p, Qt::MouseButtons bs = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    mouse(QEvent::MouseMove, at(p), Qt::NoButton, bs, mods);
  }
  // Carries no keyboard modifiers, even at the end of a drag made with Shift.
  void release(Offset p, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonRelease, at(p), b, Qt::NoButton); }
  void hover(Offset p, Qt::KeyboardModifiers mods = Qt::NoModifier) { move(p, Qt::NoButton, mods); }
  void click(Offset p) {
    press(p);
    release(p);
  }
  void drag(Offset from, Offset to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    press(from, Qt::LeftButton, mods);
    move(to, Qt::LeftButton, mods);
    release(to);
  }
  void wheel(QPointF pos, QPoint angle, QPoint pixels = {}, Qt::ScrollPhase phase = Qt::NoScrollPhase) {
    // QWheelEvent takes the pixel delta before the angle delta, the reverse of this helper's
    // parameters.
    QWheelEvent e(pos, canvas->mapToGlobal(pos), pixels, angle, Qt::NoButton, Qt::NoModifier, phase, false);
    QApplication::sendEvent(canvas.get(), &e);
  }
  // For a zoom gesture, value is the change since the previous event, not the total: 0.1 means 1.1
  // times the current scale.
  void gesture(Qt::NativeGestureType type, QPointF pos, double value = 0, QPointF delta = {}) {
    QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, pos, pos, canvas->mapToGlobal(pos), value,
                          delta);
    QApplication::sendEvent(canvas.get(), &e);
  }
  template <typename T>
  const T& last() const {
    // The cast is unchecked, so T must match the kind of the newest drawing and the list must not
    // be empty. The result refers to an item owned by the controller's list; fetch it again after
    // committing another drawing.
    return static_cast<const T&>(*controller.drawings().back());
  }

  // Milliseconds. It stands still unless a test adds to it.
  int64_t clock = 1'714'521'600'000;
  // Declared before the canvas, so that member destruction, which runs in reverse, also removes
  // the canvas before the controller it points to.
  AnnotationController controller;
  std::unique_ptr<AnnotationCanvas> canvas;
};

// The tolerance absorbs rounding from mapping through the 5/12 fit and back. The label tells which
// call failed, since the reported line is the one in here.
void expectNear(Offset got, Offset want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-6) << what;
  EXPECT_NEAR(got.y, want.y, 1e-6) << what;
}

TEST_F(AnnotationCanvasTest, MapsPointersIntoImageSpaceClampedToATenthAroundTheImage) {
  // 800 x 600 with one-twelfth insets fits 1600 x 900 at 5/12, 62.5 px below the top inset.
  expectNear(canvas->toWorld(QPointF(kW / 12, kH / 12 + 62.5)), {0, 0}, "image origin");
  expectNear(canvas->toWorld(canvas->toCanvas({800, 450})), {800, 450}, "round trip");
  // The clamp reaches a tenth of the image beyond each edge: 160 across and 90 down, so x runs
  // from -160 to 1760 and y from -90 to 990.
  expectNear(canvas->toWorld(QPointF(-5000, 90000)), {-160, 990}, "far outside");
  expectNear(canvas->toWorld(QPointF(1e9, -1e9)), {1760, -90}, "far outside the other way");
}

TEST_F(AnnotationCanvasTest, WheelZoomKeepsTheImagePointUnderThePointerAndStopsAtTheLimits) {
  // These pointers must map inside the clamped range, or the comparison would only see clamped
  // values. At scale 1, (120, 90) is image point (128, -54) and (700, 520) is (1520, 978), both
  // off or near the edge but within the margin.
  for (const QPointF pointer : {QPointF(400, 300), QPointF(120, 90), QPointF(700, 520)}) {
    controller.setView({});
    const Offset before = canvas->toWorld(pointer);
    wheel(pointer, QPoint(0, 120));  // up: in
    expectNear(canvas->toWorld(pointer), before, "after zooming in");
    EXPECT_NEAR(controller.view().scale, 1.1, 1e-12);
    wheel(pointer, QPoint(0, -120));  // down: out
    wheel(pointer, QPoint(0, -120));
    expectNear(canvas->toWorld(pointer), before, "after zooming out");
    // Steps multiply: one notch in is 1.1 and one out is 0.9, so in and out do not cancel. The
    // result here is 0.891.
    EXPECT_NEAR(controller.view().scale, 1.1 * 0.9 * 0.9, 1e-12);
  }
  controller.setView({});
  // 25 steps would give about 10.8, just past the upper limit of 10. From there 44 steps out are
  // enough to reach 0.1, so the 60 below also test that it holds.
  for (int i = 0; i < 25; ++i) wheel(QPointF(400, 300), QPoint(0, 120));
  EXPECT_DOUBLE_EQ(controller.view().scale, 10);
  for (int i = 0; i < 60; ++i) wheel(QPointF(400, 300), QPoint(0, -120));
  EXPECT_DOUBLE_EQ(controller.view().scale, 0.1);
}

TEST_F(AnnotationCanvasTest, TrackpadPanAndPinchMoveTheViewAndIgnoreScalesOfZeroOrBelow) {
  // Two-finger pan: phased pixel wheel events pan, never zoom.
  wheel(QPointF(400, 300), QPoint(0, -60), QPoint(30, -20), Qt::ScrollUpdate);
  EXPECT_DOUBLE_EQ(controller.view().scale, 1);
  expectNear(controller.view().offset, {30, -20}, "pan");

  controller.setView({});
  const QPointF focal(300, 200);
  const Offset under = canvas->toWorld(focal);
  gesture(Qt::BeginNativeGesture, focal);
  gesture(Qt::ZoomNativeGesture, focal, 0.1);
  gesture(Qt::ZoomNativeGesture, QPointF(500, 500), 0.1);  // the focal point stays where it began
  EXPECT_NEAR(controller.view().scale, 1.21, 1e-12);
  expectNear(canvas->toWorld(focal), under, "pinch focal");
  // One plus the value is the factor, so -1 gives 0 and -3 gives -2. Either would collapse or
  // mirror the view; both events are dropped and the scale stays at 1.21.
  gesture(Qt::ZoomNativeGesture, focal, -1);  // a scale of 0
  gesture(Qt::ZoomNativeGesture, focal, -3);  // below 0
  EXPECT_NEAR(controller.view().scale, 1.21, 1e-12);
  gesture(Qt::EndNativeGesture, focal);
  gesture(Qt::BeginNativeGesture, focal);
  // A new gesture continues from the scale the last one left, untouched by the dropped events:
  // 1.21 x 0.5 = 0.605.
  gesture(Qt::ZoomNativeGesture, focal, -0.5);
  EXPECT_NEAR(controller.view().scale, 0.605, 1e-12);
}

TEST_F(AnnotationCanvasTest, AClickWithALineLeavesAPendingLineThatTheNextClickCommitsAndSelects) {
  controller.setTool(DrawTool::line);
  click({400, 400});
  ASSERT_TRUE(canvas->draft());
  EXPECT_TRUE(canvas->pendingPlacement());
  EXPECT_TRUE(controller.drawings().empty());
  hover({500, 430});
  expectNear(static_cast<const LineDrawing&>(*canvas->draft()).end, {500, 430}, "follows the hover");
  // The pending draft survives a tool change: the next press commits it whatever the tool.
  controller.setTool(DrawTool::rectangle);
  press({900, 100});
  release({900, 100});
  ASSERT_EQ(controller.drawings().size(), 1u);
  const auto& line = last<LineDrawing>();
  expectNear(line.start, {400, 400}, "start");
  // The end is the last hovered point, not {900, 100}. The committing press is used up by the
  // commit: it neither moves the line nor starts a rectangle, so one drawing and no draft remain.
  expectNear(line.end, {500, 430}, "end");
  EXPECT_EQ(controller.tool(), DrawTool::select);
  EXPECT_EQ(controller.selectedId(), line.id());
  EXPECT_FALSE(canvas->draft());
  EXPECT_FALSE(canvas->pendingPlacement());
}

TEST_F(AnnotationCanvasTest, ShapeDragsCommitWhereThePointerWent) {
  controller.setTool(DrawTool::rectangle);
  drag({100, 200}, {130, 210});
  const auto& r = last<RectangleDrawing>();
  EXPECT_NEAR(r.w, 30, 1e-6);
  EXPECT_NEAR(r.h, 10, 1e-6);
  // A rectangle is stored by centre and size: x from 100 to 130 gives centre 115 and width 30.
  EXPECT_NEAR(r.cx, 115, 1e-6);
  EXPECT_NEAR(r.cy, 205, 1e-6);
  EXPECT_EQ(controller.selectedId(), r.id());
  EXPECT_EQ(r.authorId(), "local");
  EXPECT_EQ(r.id().size(), 26u);

  // Set again because a committed shape returns the tool to select.
  controller.setTool(DrawTool::stretch);
  press({300, 500});
  const auto& draft = static_cast<const StretchDrawing&>(*canvas->draft());
  // Before a move the stop lies 60 below the entry at 500 and the take twice as far above, at 380.
  // Dragging to 540 makes the stop distance 40, so the take becomes 500 - 80 = 420.
  EXPECT_NEAR(draft.stop, 560, 1e-6);
  EXPECT_NEAR(draft.take, 380, 1e-6);
  EXPECT_EQ(draft.lineWidth(), 12);
  move({300, 540});
  // Fetched again after the move, so the check holds whether the canvas edits its draft in place
  // or replaces it.
  const auto& dragged = static_cast<const StretchDrawing&>(*canvas->draft());
  EXPECT_NEAR(dragged.stop, 540, 1e-6);
  EXPECT_NEAR(dragged.take, 420, 1e-6);
  release({300, 540});
  EXPECT_EQ(controller.drawings().back()->kind(), DrawingKind::stretch);

  // A horizontal line stays where the press put it; a ray follows the pointer's height.
  controller.setTool(DrawTool::horizontalLine);
  drag({100, 300}, {400, 360});
  expectNear(last<HorizontalLine>().start, {100, 300}, "horizontal line");
  controller.setTool(DrawTool::horizontalRay);
  drag({100, 300}, {400, 360});
  expectNear(last<HorizontalRay>().start, {100, 360}, "ray start");
  // Only the pointer's height counts: x stays at the press, 100, and the end sits 200 to the right
  // of it although the pointer went to 400.
  expectNear(last<HorizontalRay>().end, {300, 360}, "ray end");
}

// The axis with the larger absolute distance keeps its value and the other becomes 0.
TEST_F(AnnotationCanvasTest, ShiftSnapsTheEndOfLinesAndArrowsToTheHorizontalOrVertical) {
  struct Case {
    DrawTool tool;
    Offset delta, want;
  };
  const Case cases[] = {
      {DrawTool::line, {40, 10}, {40, 0}},
      {DrawTool::line, {10, 40}, {0, 40}},
      {DrawTool::arrow, {30, -30}, {30, 0}},  // a tie snaps horizontally
      {DrawTool::arrow, {-5, 60}, {0, 60}},
  };
  const Offset start{500, 500};
  for (const Case& c : cases) {
    controller.setTool(c.tool);
    // The release inside drag has no Shift, yet the end stays snapped: it is fixed by the last
    // move.
    drag(start, start + c.delta, Qt::ShiftModifier);
    const DrawingItem& item = *controller.drawings().back();
    const Offset end = c.tool == DrawTool::line ? static_cast<const LineDrawing&>(item).end
                                                : static_cast<const ArrowDrawing&>(item).end;
    expectNear(end - start, c.want, drawToolText(c.tool).c_str());
  }
  // Shift is read at each move: without it the end is free.
  controller.setTool(DrawTool::line);
  press(start);
  move(start + Offset{40, 10}, Qt::LeftButton, Qt::ShiftModifier);
  move(start + Offset{40, 10});
  release(start + Offset{40, 10});
  expectNear(last<LineDrawing>().end - start, {40, 10}, "shift released");
}

TEST_F(AnnotationCanvasTest, APencilNeedsOneMoveAndCommitsABoxModeStrokeRelativeToItsCentre) {
  click({100, 100});
  EXPECT_TRUE(controller.drawings().empty());
  EXPECT_FALSE(canvas->draft());

  press({100, 100});
  move({140, 100});
  ASSERT_TRUE(canvas->draft());
  EXPECT_EQ(canvas->draft()->id(), "live-pencil");
  release({140, 100});
  ASSERT_EQ(controller.drawings().size(), 1u);
  const auto& s = last<PencilPermanent>();
  ASSERT_EQ(s.points.size(), 2u);
  // Points are stored relative to the centre of the stroke's bounds. From x 100 to 140 the centre
  // is 120, so the points become -20 and 20, and a level stroke has height 0.
  expectNear(s.points[0], {-20, 0}, "first point");
  expectNear(s.points[1], {20, 0}, "second point");
  EXPECT_NEAR(*s.cx, 120, 1e-6);
  EXPECT_NEAR(*s.cy, 100, 1e-6);
  EXPECT_NEAR(*s.w, 40, 1e-6);
  EXPECT_EQ(*s.h, 0);
  EXPECT_EQ(s.startW, s.w);
  EXPECT_EQ(s.startH, s.h);
  // Unlike the shapes, the pencil stays active after a commit, so strokes can follow one another.
  EXPECT_EQ(controller.tool(), DrawTool::pencilPermanent);
  EXPECT_FALSE(canvas->draft());
}

TEST_F(AnnotationCanvasTest, PanPressesMoveTheViewAndCreateNothing) {
  struct Case {
    const char* name;
    Qt::MouseButton button;
    DrawTool tool;
    bool space;
  };
  const Case cases[] = {
      {"right button", Qt::RightButton, DrawTool::rectangle, false},
      {"middle button", Qt::MiddleButton, DrawTool::line, false},
      {"hand tool", Qt::LeftButton, DrawTool::hand, false},
      {"space held", Qt::LeftButton, DrawTool::pencilPermanent, true},
  };
  for (const Case& c : cases) {
    controller.setTool(c.tool);
    // At scale 2 the 40 x -20 pixel drag below moves the offset by 20 x -10. Resetting the view
    // each time keeps one case's pan out of the next.
    controller.setView({2, {0, 0}});
    canvas->setSpaceHeld(c.space);
    // Raw pixels are needed here: at() follows the view, which the pan itself is moving.
    mouse(QEvent::MouseButtonPress, QPointF(300, 300), c.button, c.button);
    EXPECT_TRUE(canvas->panning()) << c.name;
    if (c.space || c.tool == DrawTool::hand) { EXPECT_EQ(canvas->cursor().shape(), Qt::ClosedHandCursor) << c.name; }
    mouse(QEvent::MouseMove, QPointF(340, 280), Qt::NoButton, c.button);
    mouse(QEvent::MouseButtonRelease, QPointF(340, 280), c.button, Qt::NoButton);
    expectNear(controller.view().offset, {20, -10}, c.name);  // canvas pixels over the zoom
    EXPECT_FALSE(canvas->panning()) << c.name;
    EXPECT_TRUE(controller.drawings().empty()) << c.name;
    EXPECT_FALSE(canvas->draft()) << c.name;
  }
  canvas->setSpaceHeld(false);
  EXPECT_EQ(canvas->cursor().shape(), Qt::CrossCursor);
}

TEST_F(AnnotationCanvasTest, TheEraserRemovesWhatItTouchesAndAddsAStepForEveryMoveEvenOverNothing) {
  controller.addDrawing(std::make_shared<LineDrawing>(DrawingBase{.id = "a"}, Offset{100, 100}, Offset{300, 100}));
  controller.setTool(DrawTool::eraser);
  // Read after the line is added, so only the eraser's own steps are counted.
  const size_t before = controller.history().snapshots().size();
  press({800, 800});
  move({810, 800});
  move({820, 800});
  release({820, 800});
  // One step for the press and one for each of the two moves; the release adds none.
  EXPECT_EQ(controller.history().snapshots().size(), before + 3);
  EXPECT_EQ(controller.drawings().size(), 1u);
  // Ends 5 units below the line at y 100, so the eraser removes by reach and not by exact hit.
  drag({200, 500}, {200, 105});
  EXPECT_TRUE(controller.drawings().empty());
  // The ring follows the hover.
  hover({50, 60});
  test::settle();
  EXPECT_EQ(canvas->cursor().shape(), Qt::BlankCursor);
}

TEST_F(AnnotationCanvasTest, HoverOnlyChangesOnPressedMoves) {
  controller.addDrawing(std::make_shared<LineDrawing>(DrawingBase{.id = "a"}, Offset{100, 100}, Offset{300, 100}));
  controller.setTool(DrawTool::line);
  hover({200, 100});
  EXPECT_FALSE(controller.hoveredId());
  press({200, 600});
  // Two units off the line still counts as over it.
  move({200, 102});
  EXPECT_EQ(controller.hoveredId(), "a");
  move({200, 700});
  EXPECT_FALSE(controller.hoveredId());
  release({200, 700});
}

TEST_F(AnnotationCanvasTest, ADoubleClickOnATextSelectsItWithAnyToolWithinTheTimeAndDistance) {
  controller.addDrawing(std::make_shared<TextDrawing>(DrawingBase{.id = "t"}, "Hi", Offset{90, 90}, 100, 100, 20, 20,
                                                      20, 20, 19));
  struct Case {
    int64_t gapMs;
    Offset second;
    bool selects;
  };
  // Each rejected case breaks one condition only. The text box is 20 wide around 100, so 108.0001
  // is still on the text and it is the distance from the first click that rules it out.
  const Case cases[] = {{300, {100, 100}, true}, {450, {100, 100}, false}, {300, {108.0001, 100}, false}};
  for (const Case& c : cases) {
    controller.setTool(DrawTool::horizontalLine);
    controller.setSelectedId(std::nullopt);
    // Keeps the first click from pairing with the last one of the previous case.
    clock += 5000;
    press({100, 100});
    release({100, 100});
    clock += c.gapMs;
    // Qt's double-click type is sent in all three cases, so the canvas has to judge by its own
    // clock and distance instead of trusting the event type.
    mouse(QEvent::MouseButtonDblClick, at(c.second), Qt::LeftButton, Qt::LeftButton);
    release(c.second);
    // It is selected, then opened for editing, which turns the tool to text.
    EXPECT_EQ(canvas->editingId() == std::optional<std::string>("t"), c.selects) << c.gapMs;
    if (canvas->editorPos()) {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(canvas->textEditor(), &escape);
    }
    // The first click left a pending line; a double click commits nothing.
    if (c.selects) { EXPECT_TRUE(canvas->pendingPlacement()); }
    canvas->setFocus();
    controller.setTool(DrawTool::select);
    press({1500, 800});  // commit whatever is pending, out of the way
    release({1500, 800});
  }
}

TEST_F(AnnotationCanvasTest, LaserPointsAreReportedFadeAfter800MsAndTheTickerStops) {
  std::vector<Offset> reported;
  controller.onLaserPoint = [&](Offset p, Argb color, int64_t width) {
    reported.push_back(p);
    EXPECT_EQ(color, controller.color());
    EXPECT_EQ(width, controller.lineWidth());
  };
  controller.setTool(DrawTool::pencilTemp);
  press({100, 100});
  EXPECT_TRUE(canvas->laserTickerActive());
  clock += 300;
  move({150, 100});
  move({200, 120});
  release({200, 120});
  // The press and both moves are reported, the release is not.
  ASSERT_EQ(reported.size(), 3u);
  expectNear(reported[2], {200, 120}, "reported position");
  ASSERT_EQ(canvas->laserPoints().size(), 3u);
  EXPECT_TRUE(canvas->laserPoints()[0].start);
  EXPECT_FALSE(canvas->laserPoints()[1].start);
  EXPECT_TRUE(controller.drawings().empty());

  clock += 501;  // the first point is 801 ms old
  // Called directly so that expiry depends on the test clock and not on a real timer. Ages are now
  // 801, 501 and 501 ms; 300 ms later the other two also reach 801 and the ticker has nothing left
  // to fade.
  canvas->laserTick();
  EXPECT_EQ(canvas->laserPoints().size(), 2u);
  EXPECT_TRUE(canvas->laserTickerActive());
  clock += 300;
  canvas->laserTick();
  EXPECT_TRUE(canvas->laserPoints().empty());
  EXPECT_FALSE(canvas->laserTickerActive());
}

TEST_F(AnnotationCanvasTest, BadInputNeverCrashes) {
  // Other buttons do nothing; a second button during a drag is part of the drag.
  controller.setTool(DrawTool::rectangle);
  mouse(QEvent::MouseButtonPress, at({100, 100}), Qt::BackButton, Qt::BackButton);
  mouse(QEvent::MouseButtonRelease, at({100, 100}), Qt::BackButton, Qt::NoButton);
  EXPECT_FALSE(canvas->draft());
  press({100, 100});
  // A right press alone would pan; during a drag it must not take over the gesture.
  mouse(QEvent::MouseButtonPress, at({100, 100}), Qt::RightButton, Qt::LeftButton | Qt::RightButton);
  EXPECT_FALSE(canvas->panning());
  // A peer clears everything mid-gesture; the draft is still committed.
  controller.applyRemoteClear();
  move({200, 200}, Qt::LeftButton | Qt::RightButton);
  mouse(QEvent::MouseButtonRelease, at({200, 200}), Qt::RightButton, Qt::LeftButton);
  release({200, 200});
  EXPECT_EQ(controller.drawings().size(), 1u);

  // An image without area is no image: the identity fit over drawing space.
  canvas->setIntrinsicSize(QSizeF(0, 900));
  EXPECT_FALSE(canvas->intrinsicSize());
  expectNear(canvas->toWorld(QPointF(kW / 12 + 10, kH / 12 + 20)), {10, 20}, "drawing space");
  // Without an image there is no tenth margin. The limits are the canvas edges seen from the inset
  // corner: -66.67 on the left and 600 - 50 = 550 at the bottom.
  expectNear(canvas->toWorld(QPointF(-1e9, 1e9)), {-kW / 12, kH - kH / 12}, "clamped to the canvas");
  // Comparisons with NaN are false, so a check such as width <= 0 would not catch this one.
  canvas->setIntrinsicSize(QSizeF(NAN, 10));
  EXPECT_FALSE(canvas->intrinsicSize());

  // A canvas of no size maps without clamping and paints nothing.
  canvas->setIntrinsicSize(QSizeF(1600, 900));
  canvas->resize(0, 0);
  test::settle();
  controller.setTool(DrawTool::line);
  mouse(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, QPointF(50, 5), Qt::NoButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, QPointF(50, 5), Qt::LeftButton, Qt::NoButton);
  canvas->repaint();
  // The rectangle from above plus the line dragged just now.
  EXPECT_EQ(controller.drawings().size(), 2u);
}

}  // namespace
}  // namespace vp::annotation

#include "support/screens_dir.h"

namespace vp::annotation {
namespace {

// Every kind, a selection, the local laser and a named peer trail, at three zooms, over
// a stand-in screenshot, for review.
TEST_F(AnnotationCanvasTest, ScreensOfAFullSceneAtThreeZooms) {
  auto b = [](const char* id, Argb color, int64_t width = 6, int64_t opacity = 100) {
    DrawingBase d;
    d.id = id;
    d.color = color;
    d.lineWidth = width;
    d.opacity = opacity;
    return d;
  };
  std::vector<Offset> wave;
  // Points are relative to the stroke's centre: x runs from -150 to 150 and y within 40 either
  // way, matching the 300 x 80 box given to the pencil below.
  for (int i = 0; i <= 40; ++i) wave.push_back({-150.0 + i * 7.5, 40 * std::sin(i / 4.0)});
  const DrawingList scene = {
      std::make_shared<PencilPermanent>(b("pencil", 0xFFA8A5FFu, 8), wave, 300.0, 700.0, 300.0, 80.0, 300.0, 80.0),
      std::make_shared<ArrowDrawing>(b("arrow", 0xFFFACC15u, 8), Offset{150, 150}, Offset{500, 330}),
      std::make_shared<LineDrawing>(b("line", 0xFF38BDF8u), Offset{650, 150}, Offset{1000, 260}),
      std::make_shared<HorizontalRay>(b("ray", 0xFFF472B6u, 4), Offset{1100, 120}, Offset{1300, 120}),
      std::make_shared<HorizontalLine>(b("hline", 0xFF34D399u, 4, 70), Offset{400, -60}),
      std::make_shared<RectangleDrawing>(b("rect", 0xFFFB923Cu), 1250, 420, 300, 160),
      std::make_shared<TextDrawing>(b("text", 0xFFFFFFFFu), "Entry on the retest\nstop under the wick", Offset{620, 520},
                                    820, 570, 400, 100, 400, 100, 36),
      std::make_shared<StretchDrawing>(b("stretch", 0xFFFFFFFFu, 20), 1150, 720, 780, 600, 200),
  };
  {
    // The text box takes the size the painter measures.
    const AnnotationTextMetrics m = measureAnnotationText("Entry on the retest\nstop under the wick", 36);
    DrawingList fitted = scene;
    // Index 6 is the text's position in scene, so keep the two in step when the list changes. The
    // string and font size must equal those measured above, or the box will not fit. Its centre is
    // the top left corner plus half the measured size.
    fitted[6] = std::make_shared<TextDrawing>(b("text", 0xFFFFFFFFu), "Entry on the retest\nstop under the wick",
                                              Offset{620, 520}, 620 + m.width / 2, 520 + m.height / 2, m.width,
                                              m.height, m.width, m.height, 36);
    controller.replaceDrawings(fitted, false);
  }
  struct Shot {
    double zoom;
    const char* selected;
    const char* file;
  };
  const Shot shots[] = {{0.5, "stretch", "annotation_canvas_zoom_0_5.png"},
                        {1, "rect", "annotation_canvas_zoom_1.png"},
                        {2, "text", "annotation_canvas_zoom_2.png"}};
  for (const Shot& s : shots) {
    controller.setView({});
    controller.zoomTo(s.zoom);
    controller.setSelectedId(std::nullopt);  // so the style below restyles no item
    controller.setTool(DrawTool::pencilTemp);
    controller.setColor(0xFFEF4444u);
    controller.setLineWidth(10);
    press({200, 420});
    // The press point is 100 + 12 x 30 = 460 ms old after the last move, under the 800 ms
    // lifetime, so the whole trail is still there to be rendered.
    clock += 100;
    for (int i = 1; i <= 12; ++i) {
      clock += 30;
      move({200.0 + i * 40, 420 + 30 * std::sin(i / 2.0)});
    }
    release({680, 420});
    controller.setSelectedId(s.selected);
    controller.applyRemoteLaserPoint("peer", {900, 380}, 0xFF22D3EEu, 8, std::string("Ann"), true);
    controller.applyRemoteLaserPoint("peer", {1000, 420}, 0xFF22D3EEu, 8, std::nullopt, false);
    controller.applyRemoteLaserPoint("peer", {1100, 400}, 0xFF22D3EEu, 8, std::nullopt, false);

    QImage image(static_cast<int>(kW), static_cast<int>(kH), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be filled before anything is painted on it.
    image.fill(QColor(0x0C, 0x0C, 0x0E));
    {
      // A stand-in screenshot under the image area, moved like the drawings.
      QPainter p(&image);
      const QPointF tl = canvas->toCanvas({0, 0}), br = canvas->toCanvas({1600, 900});
      p.fillRect(QRectF(tl, br), QColor(0x1A, 0x1D, 0x22));
    }
    // DrawChildren without DrawWindowBackground keeps the widget's background from covering the
    // backdrop painted above.
    canvas->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_TRUE(image.save(test::screensDir() + "/" + s.file)) << s.file;
    controller.clearRemoteLaserTrails();
    // Ages the local trail past its lifetime so the tick removes it and the next zoom starts
    // without leftovers; the peer's trail is cleared separately above.
    clock += 2000;
    canvas->laserTick();
  }
}

}  // namespace
}  // namespace vp::annotation

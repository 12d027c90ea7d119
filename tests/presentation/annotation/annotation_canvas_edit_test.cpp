/*
 * Exercises the editing of annotations at two levels. The AnnotationHandlesTest cases call the
 * geometry functions directly: a baseline is captured at the press, and the dragged item is
 * computed from it and the pointer. The AnnotationEditTest cases send synthetic mouse, key and
 * input method events to a real canvas and read the outcome from the controller both share. Time
 * comes from the fixture's `clock`, so the gap between two presses decides whether they make a
 * double click. The last test also saves pictures and compares where text appears while edited and
 * once committed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextCursor>
#include <QTextEdit>

#include <cmath>
#include <memory>
#include <numbers>

#include "domain/annotation/annotation_geometry.h"
#include "domain/utils/time_utils.h"
#include "presentation/widgets/annotation/annotation_canvas.h"
#include "presentation/widgets/annotation/annotation_handles.h"
#include "presentation/widgets/annotation/annotation_painter.h"
#include "support/screens_dir.h"
#include "../kit_test_support.h"

namespace vp::annotation {
namespace {

constexpr double kPi = std::numbers::pi;

DrawingBase canvasBase(const char* id, int64_t width = 4) {
  DrawingBase b;
  b.id = id;
  b.lineWidth = width;
  b.color = 0xFFFB923Cu;
  return b;
}

DrawingPtr canvasRect(const char* id, double cx, double cy, double w, double h, double rotation = 0) {
  DrawingBase b = canvasBase(id);
  b.rotation = rotation;
  return std::make_shared<RectangleDrawing>(b, cx, cy, w, h);
}

// Item space is the canvas's own here (no insets, no image), so one unit is one pixel at scale 1.
class AnnotationEditTest : public ::testing::Test {
 protected:
  // The clock is replaced before the canvas exists. The lambda reads the member through `this`, so
  // later additions to `clock` take effect at once.
  void SetUp() override {
    setClockForTesting([this] { return clock; });
    canvas = std::make_unique<AnnotationCanvas>(&controller);
    canvas->resize(800, 600);
    canvas->show();
    test::settle();
    controller.onCommitted = [this](const DrawingList&) { ++committed; };
  }
  // The canvas goes first, while the test clock is still in place. The clock override holds
  // `this`, so it has to be dropped before the fixture is destroyed.
  void TearDown() override {
    canvas.reset();
    setClockForTesting({});
  }

  // `at` is in canvas pixels, even when the event goes to a child widget, for which it is mapped.
  // `button` is the one that changed and `buttons` those held afterwards, so a drag's move has no
  // button but the left one held. The event is delivered before the call returns.
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons, QWidget* to = nullptr) {
    QWidget* target = to ? to : canvas.get();
    const QPointF local = to ? to->mapFrom(canvas.get(), at) : at;
    QMouseEvent e(type, local, target->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
  }
  void press(Offset p) {
    clock += 1000;  // never a double click unless asked
    mouse(QEvent::MouseButtonPress, canvas->toCanvas(p), Qt::LeftButton, Qt::LeftButton);
  }
  // Points are given in item space and go through the canvas's current view, so the same point
  // lands elsewhere after a zoom or pan.
  void move(Offset p) { mouse(QEvent::MouseMove, canvas->toCanvas(p), Qt::NoButton, Qt::LeftButton); }
  void release(Offset p) { mouse(QEvent::MouseButtonRelease, canvas->toCanvas(p), Qt::LeftButton, Qt::NoButton); }
  void drag(Offset from, Offset to, int steps = 1) {
    press(from);
    // The steps are evenly spaced and the last one lands on `to`, so the release adds no further
    // movement. With 7 steps over 20 units, each is 20/7 long.
    for (int i = 1; i <= steps; ++i) move(from + (to - from) * (static_cast<double>(i) / steps));
    release(to);
  }
  // Returns whether the key was taken. An event starts out accepted, so false means that a handler
  // explicitly ignored it.
  bool key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false, QWidget* to = nullptr,
           QEvent::Type type = QEvent::KeyPress) {
    QKeyEvent e(type, k, mods, QString(), repeat);
    QApplication::sendEvent(to ? to : canvas.get(), &e);
    return e.isAccepted();
  }
  // Sends one key press per character straight to the editor, with text but no key code, so
  // neither keyboard focus nor layout matters. The editor must be open.
  void type(const QString& text) {
    for (QChar c : text) {
      QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(canvas->textEditor(), &e);
    }
  }
  void put(DrawingList items) { controller.replaceDrawings(items, false); }
  // T must be the item's real type, as the cast is unchecked. The reference is to an item the
  // controller holds; keep a DrawingPtr as well if it has to outlast an edit. An unknown id
  // throws, which fails the test.
  template <typename T>
  const T& item(const std::string& id) const {
    for (const DrawingPtr& d : controller.drawings())
      if (d->id() == id) return static_cast<const T&>(*d);
    throw std::runtime_error("no item " + id);
  }
  // Needs at least one drawing, and T must match its kind.
  template <typename T>
  const T& last() const {
    return static_cast<const T&>(*controller.drawings().back());
  }
  size_t snapshots() const { return controller.history().snapshots().size(); }
  // A full click with the text tool. Since press moves the clock on by 1000, it never forms a
  // double click with an earlier press.
  void openNewText(Offset at) {
    controller.setTool(DrawTool::text);
    press(at);
    release(at);
  }

  // In milliseconds. The tests add 1000 to keep two presses apart and 100 to make them a double
  // click.
  int64_t clock = 1'714'521'600'000;
  int committed = 0;
  // Declared before the canvas, which keeps a pointer to it, so that it is destroyed after the
  // canvas.
  AnnotationController controller;
  std::unique_ptr<AnnotationCanvas> canvas;
};

// ---- handles and dragging ----

TEST(AnnotationHandlesTest, BoxResizeFromTheBaseline) {
  // The box is 100 x 50 around (200, 100). In the turned case, moving by (-10, 20) on screen is
  // (20, 10) along the box's own axes, so it ends at 120 x 60 like the unturned `se` case.
  struct Case {
    const char* name;
    double rotation;
    HandleType handle;
    Offset by;
    double w, h;
  };
  // A side dragged past its opposite neither flips nor vanishes: `w` moved 300 to the right would
  // leave 100 - 300 = -200, and the width stops at 10.
  const Case cases[] = {
      {"se grows", 0, HandleType::se, {20, 10}, 120, 60},
      {"w past e stops at 10", 0, HandleType::w, {300, 0}, 10, 50},
      {"n past s stops at 10", 0, HandleType::n, {0, 200}, 100, 10},
      {"e alone keeps height", 0, HandleType::e, {-30, 40}, 70, 50},
      {"se on a box turned 90 degrees", kPi / 2, HandleType::se, {-10, 20}, 120, 60},
  };
  for (const Case& c : cases) {
    const DrawingPtr r = canvasRect("r", 200, 100, 100, 50, c.rotation);
    // The handle's own spot, then the pointer moved by `by` in item space.
    const double sx = (c.handle == HandleType::w) ? -1 : (c.handle == HandleType::n ? 0 : 1);
    const double sy = (c.handle == HandleType::n) ? -1 : (c.handle == HandleType::e || c.handle == HandleType::w ? 0 : 1);
    // Handles sit 6 outside the box, hence 50 + 6 and 25 + 6 from the centre. The spot is turned
    // with the box.
    const Offset spot = rotatePoint(200, 100, 200 + sx * 56, 100 + sy * 31, c.rotation);
    // The baseline is taken from the untouched item and the press point, and the drag is worked
    // out against it.
    const DragBaseline b = captureDragInitial(*r, spot);
    const auto& out = static_cast<const RectangleDrawing&>(*applyHandleDrag(r, c.handle, spot + c.by, b));
    EXPECT_NEAR(out.w, c.w, 1e-9) << c.name;
    EXPECT_NEAR(out.h, c.h, 1e-9) << c.name;
    // The corner or edge opposite the handle stays where it was on screen.
    const Offset before = rotatePoint(200, 100, 200 - sx * 50, 100 - sy * 25, c.rotation);
    // For `se` at 120 x 60 the centre moves to (210, 105), and its far corner is (210 - 60, 105 -
    // 30) = (150, 75), the same as before. This holds at the minimum size too.
    const Offset after = rotatePoint(out.cx, out.cy, out.cx - sx * out.w / 2, out.cy - sy * out.h / 2, c.rotation);
    EXPECT_NEAR(after.x, before.x, 1e-9) << c.name;
    EXPECT_NEAR(after.y, before.y, 1e-9) << c.name;
  }
}

TEST(AnnotationHandlesTest, TheKnobFollowsThePointerAndTextHasOnlyTheKnob) {
  const DrawingPtr r = canvasRect("r", 100, 100, 40, 40);
  // The knob is 20 above the handle frame, which is itself 6 outside the box: 100 - 20 - 6 - 20 =
  // 54.
  const DragBaseline b = captureDragInitial(*r, {100, 54});
  // The angle runs clockwise from straight up, as seen from the centre. A pointer directly to the
  // right gives a quarter turn, and how far away it is does not matter.
  EXPECT_NEAR(applyHandleDrag(r, HandleType::rotate, {180, 100}, b)->rotation(), kPi / 2, 1e-12);
  EXPECT_NEAR(applyHandleDrag(r, HandleType::rotate, {100, 20}, b)->rotation(), 0, 1e-12);
  EXPECT_EQ(hitTestHandle({100, 54}, *r), (HandleHit{"r", HandleType::rotate}));

  const TextDrawing text(canvasBase("t", 20), "hi", {80, 90}, 100, 100, 40, 20, 40, 20, 20);
  // Half the text's height is 10, plus 6 for the frame, which makes the 16; the knob is 20 above
  // that.
  EXPECT_EQ(hitTestHandle({100, 100 - 16 - 20}, text), (HandleHit{"t", HandleType::rotate}));
  EXPECT_EQ(hitTestHandle({126, 116}, text), std::nullopt);  // where `se` would be
  EXPECT_EQ(handleTypeText(HandleType::widthLeft), "_HandleType.widthLeft");
}

TEST(AnnotationHandlesTest, RiskRewardLevelsAndWidths) {
  // Entry 500, stop 40 below, take 80 above, 144 wide around x 300.
  const auto s = std::make_shared<StretchDrawing>(canvasBase("s", 12), 300, 500, 540, 420, 144);
  // Stop and take stay on opposite sides of the entry and keep their own distances. Stop dragged
  // to 470, above the entry at 500, sends take to 500 + 80 = 580; take dragged to 600 sends stop
  // to 500 - 40 = 460. Moving the entry leaves both where they are.
  struct Case {
    const char* name;
    HandleType handle;
    Offset to;
    double entry, stop, take, width, x;
  };
  // A width drag fixes the other edge and moves the centre. The left edge pulled from 228 to 200
  // gives 372 - 200 = 172 around 286. At the minimum of 20, the fixed right edge at 372 puts the
  // centre at 362.
  const Case cases[] = {
      {"stop above puts take below", HandleType::stop, {228, 470}, 500, 470, 580, 144, 300},
      {"take below puts stop above", HandleType::take, {228, 600}, 500, 460, 600, 144, 300},
      {"stop at the entry keeps take's side", HandleType::stop, {228, 500}, 500, 500, 420, 144, 300},
      {"entry moves alone", HandleType::entry, {300, 510}, 510, 540, 420, 144, 300},
      {"widthLeft keeps the right edge", HandleType::widthLeft, {200, 500}, 500, 540, 420, 172, 286},
      {"widthLeft stops at 20", HandleType::widthLeft, {900, 500}, 500, 540, 420, 20, 362},
      {"widthRight stops at 20", HandleType::widthRight, {0, 500}, 500, 540, 420, 20, 238},
  };
  for (const Case& c : cases) {
    const Offset press = c.handle == HandleType::entry ? Offset{300, 500} : Offset{228, c.handle == HandleType::take ? 420.0 : 540.0};
    const DragBaseline b = captureDragInitial(*s, press);
    const auto& out = static_cast<const StretchDrawing&>(*applyHandleDrag(s, c.handle, c.to, b));
    EXPECT_DOUBLE_EQ(out.entry, c.entry) << c.name;
    EXPECT_DOUBLE_EQ(out.stop, c.stop) << c.name;
    EXPECT_DOUBLE_EQ(out.take, c.take) << c.name;
    EXPECT_DOUBLE_EQ(out.width, c.width) << c.name;
    EXPECT_DOUBLE_EQ(out.x, c.x) << c.name;
  }
  // The stop handle is at the left edge on the stop level; the right width handle is at the right
  // edge on the entry level.
  EXPECT_EQ(hitTestHandle({228, 540}, *s), (HandleHit{"s", HandleType::stop}));
  EXPECT_EQ(hitTestHandle({372, 500}, *s), (HandleHit{"s", HandleType::widthRight}));
}

TEST_F(AnnotationEditTest, AHandleDragOfManyStepsIsOneSnapshotAndOneCommit) {
  put({canvasRect("r", 200, 100, 100, 50)});
  controller.setTool(DrawTool::select);
  controller.setSelectedId("r");
  // Read after the setup, so that only what the drag adds to the history is counted.
  const size_t before = snapshots();
  drag({256, 131}, {276, 141}, 7);  // the `se` handle sits 6 outside the corner
  const auto& r = item<RectangleDrawing>("r");
  EXPECT_DOUBLE_EQ(r.w, 120);
  EXPECT_DOUBLE_EQ(r.h, 60);
  EXPECT_DOUBLE_EQ(r.cx, 210);
  EXPECT_DOUBLE_EQ(r.cy, 105);
  // All seven moves share one history entry, so the resize can be undone as a whole.
  EXPECT_EQ(snapshots(), before + 1);
  EXPECT_EQ(committed, 1);
  EXPECT_FALSE(canvas->activeHandle());
}

TEST_F(AnnotationEditTest, PressesPickTheSelectedItemFirstAndEmptySpacePans) {
  // "under" is selected and drawn below "over"; both cover (200, 100).
  put({canvasRect("under", 200, 100, 100, 50), canvasRect("over", 200, 100, 60, 30)});
  controller.setTool(DrawTool::select);
  controller.setSelectedId("under");
  // (200, 90) is inside both boxes. The selection wins over the drawing order, so "under" moves by
  // 30 although "over" covers it.
  drag({200, 90}, {230, 90}, 3);
  EXPECT_DOUBLE_EQ(item<RectangleDrawing>("under").cx, 230);
  EXPECT_DOUBLE_EQ(item<RectangleDrawing>("over").cx, 200);

  // Without a selection the topmost item is picked.
  controller.setSelectedId(std::nullopt);
  press({200, 100});
  EXPECT_EQ(controller.selectedId(), "over");
  release({200, 100});

  // A press on nothing does two things at once: it drops the selection and starts a pan.
  press({600, 500});
  EXPECT_EQ(controller.selectedId(), std::nullopt);
  EXPECT_TRUE(canvas->panning());
  move({650, 520});
  release({650, 520});
  // The view has moved by the pointer's way from the press, 650 - 600 = 50.
  EXPECT_DOUBLE_EQ(controller.view().offset.x, 50);
}

TEST_F(AnnotationEditTest, BodyAndEndDragsByKind) {
  std::vector<Offset> absolute = {{100, 300}, {140, 320}, {180, 300}};
  put({std::make_shared<PencilPermanent>(canvasBase("pen"), absolute),
       std::make_shared<ArrowDrawing>(canvasBase("arrow"), Offset{400, 100}, Offset{500, 100}, Offset{450, 60}),
       std::make_shared<HorizontalRay>(canvasBase("ray"), Offset{300, 500}, Offset{100, 500})});
  controller.setTool(DrawTool::select);

  EXPECT_EQ(hitTestHandle({100, 300}, item<PencilPermanent>("pen")), std::nullopt);  // no box, no handles
  // Nothing is selected beforehand: the press picks the stroke and the same gesture moves it.
  // Without a box its points are absolute, so each is shifted by (10, 20).
  drag({140, 320}, {150, 340});
  const auto& pen = item<PencilPermanent>("pen");
  ASSERT_EQ(pen.points.size(), 3u);
  EXPECT_EQ(pen.points[0], (Offset{110, 320}));
  EXPECT_EQ(pen.points[2], (Offset{190, 320}));
  // Moving the stroke must not turn it into a boxed one, whose points would be read relative to a
  // centre.
  EXPECT_FALSE(pen.cx);

  controller.setSelectedId("arrow");
  // Dragging the tip moves that point alone; the bend at `mid` stays.
  drag({500, 100}, {520, 140});
  EXPECT_EQ(item<ArrowDrawing>("arrow").end, (Offset{520, 140}));
  EXPECT_EQ(item<ArrowDrawing>("arrow").mid, (Offset{450, 60}));
  drag({420, 100}, {430, 110});  // the body: all three points move
  EXPECT_EQ(item<ArrowDrawing>("arrow").start, (Offset{410, 110}));
  EXPECT_EQ(item<ArrowDrawing>("arrow").mid, (Offset{460, 70}));

  controller.setSelectedId("ray");
  // The ray is moved by its start as a whole: both points shift by (20, -50), which keeps it
  // level.
  drag({300, 500}, {320, 450});
  EXPECT_EQ(item<HorizontalRay>("ray").start, (Offset{320, 450}));
  EXPECT_EQ(item<HorizontalRay>("ray").end, (Offset{120, 450}));  // 200 long, still to the left
}

TEST_F(AnnotationEditTest, HandleToleranceFollowsTheEffectiveScale) {
  // The offset is in screen pixels and is divided by the scale before it is compared with 14. So
  // 27.5 / 2 = 13.75 hits and 28.5 / 2 = 14.25 misses, just as 6.8 / 0.5 = 13.6 hits and 7.2 / 0.5
  // = 14.4 misses.
  struct Case {
    double scale, screenOffset;
    bool hit;
  };
  // 14 item units: 28 pixels at scale 2, 7 at scale 0.5.
  const Case cases[] = {{2, 27.5, true}, {2, 28.5, false}, {0.5, 6.8, true}, {0.5, 7.2, false}};
  for (const Case& c : cases) {
    put({canvasRect("r", 200, 100, 100, 50)});
    controller.setTool(DrawTool::select);
    controller.setSelectedId("r");
    controller.setView({c.scale, {}});
    EXPECT_DOUBLE_EQ(canvas->effectiveScale(), c.scale);
    const QPointF corner = canvas->toCanvas({256, 131});
    // mouse() does not touch the clock, so the step that press() would make is done by hand;
    // otherwise the presses of successive cases would share one time.
    clock += 1000;
    // The offset is added after the conversion to canvas pixels, so the view's scale doesn't
    // stretch it.
    mouse(QEvent::MouseButtonPress, corner + QPointF(c.screenOffset, 0), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(canvas->activeHandle().has_value(), c.hit) << c.scale << " " << c.screenOffset;
    mouse(QEvent::MouseButtonRelease, corner, Qt::LeftButton, Qt::NoButton);
  }
}

TEST_F(AnnotationEditTest, APeerDeletingTheDraggedItemChangesNothingAndTheReleaseStillCommits) {
  put({canvasRect("r", 200, 100, 100, 50), canvasRect("keep", 600, 400, 20, 20)});
  controller.setTool(DrawTool::select);
  controller.setSelectedId("r");
  press({256, 131});
  move({260, 135});
  // The item disappears while its handle is held, so the following moves have nothing left to
  // resize.
  controller.applyRemoteDelete("r");
  move({280, 150});
  EXPECT_TRUE(key(Qt::Key_Z, Qt::ControlModifier));  // keys during a drag do not break it
  release({280, 150});
  EXPECT_EQ(committed, 1);
  // A stale selection counts as none.
  controller.setSelectedId("gone");
  // No item is called "gone", so the press falls back to picking what is under the pointer and
  // drags "keep".
  drag({600, 400}, {610, 410});
  EXPECT_EQ(controller.selectedId(), "keep");
}

// ---- text ----

TEST_F(AnnotationEditTest, EnterCommitsAMeasuredTextAndSelectsIt) {
  // `stored` is the text expected in the item. Shift+Enter puts a line break into it, while plain
  // Enter commits.
  struct Case {
    const char* name;
    QString typed;
    bool shiftEnter;
    QString stored;
  };
  const Case cases[] = {{"one line", "abc", false, "abc"}, {"two lines", "ab", true, "ab\ncd"}};
  for (const Case& c : cases) {
    // The current line width serves as the font size of a new text, and the item stores it as
    // both.
    controller.setLineWidth(30);
    openNewText({100, 100});
    ASSERT_TRUE(canvas->editorPos()) << c.name;
    type(c.typed);
    if (c.shiftEnter) {
      key(Qt::Key_Return, Qt::ShiftModifier, false, canvas->textEditor());
      type("cd");
    }
    key(Qt::Key_Return, Qt::NoModifier, false, canvas->textEditor());
    EXPECT_FALSE(canvas->editorPos()) << c.name;
    const auto& t = last<TextDrawing>();
    // Measured with the same function and size, so the expected width holds whatever font the
    // machine has.
    const AnnotationTextMetrics m = measureAnnotationText(c.stored, 30);
    EXPECT_EQ(QString::fromStdString(t.text), c.stored) << c.name;
    EXPECT_EQ(t.fontSize, 30);
    EXPECT_EQ(t.lineWidth(), 30);
    EXPECT_DOUBLE_EQ(t.w, m.width);
    EXPECT_DOUBLE_EQ(t.h, m.height);
    // A line is 1.2 times the font size: 30 gives 36, and two lines give 72.
    EXPECT_DOUBLE_EQ(t.h, c.shiftEnter ? 72 : 36);
    // The click sets the text's top left corner; the centre follows from the measured size.
    EXPECT_EQ(t.position, (Offset{100, 100}));
    EXPECT_DOUBLE_EQ(t.cx, 100 + m.width / 2);
    EXPECT_EQ(controller.tool(), DrawTool::select);
    EXPECT_EQ(controller.selectedId(), t.id());
  }

  openNewText({300, 300});
  type("   ");
  // Text of blanks alone is not stored. Enter just closes the editor, and the text tool stays on,
  // unlike after a real commit.
  const size_t count = controller.drawings().size();
  key(Qt::Key_Return, Qt::NoModifier, false, canvas->textEditor());
  EXPECT_EQ(controller.drawings().size(), count);
  EXPECT_EQ(controller.tool(), DrawTool::text);
  EXPECT_FALSE(canvas->editorPos());
}

TEST_F(AnnotationEditTest, EditingKeepsTheCentreAndADoubleClickReloadsTheStoredText) {
  controller.setLineWidth(20);
  openNewText({100, 100});
  type("ab");
  key(Qt::Key_Return, Qt::NoModifier, false, canvas->textEditor());
  // Holding the pointer keeps the old item alive after the edit replaces it, so `first` can still
  // be compared at the end.
  const DrawingPtr firstItem = controller.drawings().back();
  const auto& first = static_cast<const TextDrawing&>(*firstItem);
  const Offset centre{first.cx, first.cy};

  // A double click on it with any tool opens it with all of it selected.
  controller.setTool(DrawTool::select);
  press(centre);
  release(centre);
  // An ordinary press 100 ms after the last one counts as a double click: the canvas goes by its
  // clock, not only by Qt's double click event. press() can't be used here, since it would add
  // 1000.
  clock += 100;
  mouse(QEvent::MouseButtonPress, canvas->toCanvas(centre), Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, canvas->toCanvas(centre), Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(canvas->editingId(), first.id());
  EXPECT_EQ(controller.tool(), DrawTool::text);
  // With everything selected, the next typed character replaces the old text.
  EXPECT_EQ(canvas->textEditor()->textCursor().selectedText(), "ab");

  // Typed over, then a double click inside the editor brings the stored text back.
  type("abcdef");
  // A text edit receives its mouse events on its viewport, not on the widget itself.
  QWidget* viewport = canvas->textEditor()->viewport();
  const QPointF inside = canvas->toCanvas({first.position.x + 3, first.position.y + 5});
  clock += 1000;
  mouse(QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton, viewport);
  EXPECT_TRUE(canvas->editorPos());  // a press on the edited item keeps the editor
  clock += 100;
  mouse(QEvent::MouseButtonDblClick, inside, Qt::LeftButton, Qt::LeftButton, viewport);
  // The typed "abcdef" was never committed, so the stored "ab" comes back, selected again.
  EXPECT_EQ(canvas->textEditor()->toPlainText(), "ab");
  EXPECT_EQ(canvas->textEditor()->textCursor().selectedText(), "ab");

  // Ctrl+Z while the editor is open leaves the drawings alone.
  const size_t history = controller.history().index();
  key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(controller.history().index(), history);

  type("abcdef");
  key(Qt::Key_Return, Qt::NoModifier, false, canvas->textEditor());
  const auto& edited = item<TextDrawing>(first.id());
  EXPECT_EQ(edited.text, "abcdef");
  // The wider text grows evenly around its old centre. `position` is not moved along, so cx =
  // position.x + w / 2, true for a new text, no longer holds after an edit.
  EXPECT_DOUBLE_EQ(edited.cx, centre.x);
  EXPECT_DOUBLE_EQ(edited.cy, centre.y);
  EXPECT_GT(edited.w, first.w);
  EXPECT_DOUBLE_EQ(edited.initialW, edited.w);
  EXPECT_EQ(edited.position, first.position);
}

TEST_F(AnnotationEditTest, EscapeWaitsForTheCompositionAndAClickIntoANewTextCommitsIt) {
  openNewText({100, 100});
  // Starts a composition with "ka" as its provisional text. The Escape that follows leaves the
  // editor open.
  QInputMethodEvent compose(QStringLiteral("ka"), {});
  QApplication::sendEvent(canvas->textEditor(), &compose);
  key(Qt::Key_Escape, Qt::NoModifier, false, canvas->textEditor());
  EXPECT_TRUE(canvas->editorPos());
  // The event carries a commit string and no provisional text, which ends the composition. The
  // next Escape then closes the editor and discards what was typed.
  QInputMethodEvent done;
  done.setCommitString(QStringLiteral("か"));
  QApplication::sendEvent(canvas->textEditor(), &done);
  key(Qt::Key_Escape, Qt::NoModifier, false, canvas->textEditor());
  EXPECT_FALSE(canvas->editorPos());
  EXPECT_TRUE(controller.drawings().empty());

  openNewText({100, 100});
  type("note");
  clock += 1000;
  // The item doesn't exist yet, so this press commits the text. With a stored item being edited, a
  // press on it keeps the editor open.
  mouse(QEvent::MouseButtonPress, canvas->toCanvas({105, 105}), Qt::LeftButton, Qt::LeftButton,
        canvas->textEditor()->viewport());
  EXPECT_FALSE(canvas->editorPos());
  ASSERT_EQ(controller.drawings().size(), 1u);
  EXPECT_EQ(last<TextDrawing>().text, "note");
}

TEST_F(AnnotationEditTest, TheEditorFollowsTheZoomAndPressesWithOtherToolsLeaveItAlone) {
  controller.setLineWidth(20);
  openNewText({100, 100});
  type("ab");
  EXPECT_EQ(canvas->textEditor()->font().pixelSize(), 20);
  EXPECT_GE(canvas->textEditor()->width(), 150);
  controller.setView({2, {}});
  // The font is scaled along with the view, 20 x 2 = 40, without any further event being sent.
  EXPECT_EQ(canvas->textEditor()->font().pixelSize(), 40);
  EXPECT_EQ(canvas->textEditor()->pos(), canvas->toCanvas({100, 100}).toPoint());

  controller.setTool(DrawTool::select);
  clock += 1000;
  // With the select tool, a press inside the editor neither commits the text nor starts a pan on
  // the canvas behind it.
  mouse(QEvent::MouseButtonPress, canvas->toCanvas({102, 104}), Qt::LeftButton, Qt::LeftButton,
        canvas->textEditor()->viewport());
  EXPECT_TRUE(canvas->editorPos());
  EXPECT_FALSE(canvas->panning());
  EXPECT_TRUE(controller.drawings().empty());
}

TEST_F(AnnotationEditTest, TextDeletedByAPeerWhileEditedIsKeptAsANewItem) {
  put({std::make_shared<TextDrawing>(canvasBase("t", 20), "old", Offset{80, 90}, 100, 100, 40, 20, 40, 20, 20)});
  clock += 1000;
  mouse(QEvent::MouseButtonPress, canvas->toCanvas({100, 100}), Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, canvas->toCanvas({100, 100}), Qt::LeftButton, Qt::NoButton);
  clock += 100;
  mouse(QEvent::MouseButtonPress, canvas->toCanvas({100, 100}), Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, canvas->toCanvas({100, 100}), Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(canvas->editingId(), "t");
  // The edited item is gone when Enter arrives. The typed text is not lost: it becomes a new item
  // with an id of its own at the old position.
  controller.applyRemoteDelete("t");
  type("new");
  key(Qt::Key_Return, Qt::NoModifier, false, canvas->textEditor());
  ASSERT_EQ(controller.drawings().size(), 1u);
  EXPECT_NE(last<TextDrawing>().id(), "t");
  EXPECT_EQ(last<TextDrawing>().position, (Offset{80, 90}));
}

TEST_F(AnnotationEditTest, HugeStoredTextsOpenBounded) {
  const std::string longText(100000, 'x');
  put({std::make_shared<TextDrawing>(canvasBase("t", 20), longText, Offset{0, 0}, 50, 50, 100, 100, 100, 100,
                                     int64_t{1000000000})});
  controller.setSelectedId("t");
  // Zoom multiplies a font size that is already enormous, so the limits have to apply to the
  // scaled size.
  controller.setView({10, {}});
  clock += 1000;
  mouse(QEvent::MouseButtonPress, canvas->toCanvas({50, 50}), Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, canvas->toCanvas({50, 50}), Qt::LeftButton, Qt::NoButton);
  clock += 100;
  mouse(QEvent::MouseButtonPress, canvas->toCanvas({50, 50}), Qt::LeftButton, Qt::LeftButton);
  ASSERT_EQ(canvas->editingId(), "t");
  EXPECT_LE(canvas->textEditor()->font().pixelSize(), kMaxPaintedSize);
  EXPECT_LE(canvas->textEditor()->width(), 16384);
  // Paints at once instead of waiting for the event loop, so the oversized item is really drawn
  // within the test.
  canvas->repaint();
}

// ---- shortcuts ----

TEST_F(AnnotationEditTest, CopyPasteDeleteAndEscape) {
  std::vector<Offset> rel = {{-10, 0}, {10, 5}};
  put({std::make_shared<PencilPermanent>(canvasBase("pen"), rel, 100.0, 100.0, 20.0, 5.0, 20.0, 5.0),
       canvasRect("r", 300, 300, 40, 40)});
  controller.setTool(DrawTool::select);
  controller.setSelectedId("pen");
  EXPECT_TRUE(key(Qt::Key_C, Qt::ControlModifier));
  controller.replaceDrawings({controller.drawings()[1]});  // the source goes; the copy stays
  // The Meta key works like Ctrl here.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(key(Qt::Key_V, Qt::MetaModifier));
  ASSERT_EQ(controller.drawings().size(), 4u);
  for (size_t i = 1; i < 4; ++i) {
    const auto& p = static_cast<const PencilPermanent&>(*controller.drawings()[i]);
    // Every paste is shifted by 24 from the copied item, not from the previous paste, so all three
    // lie at 100 + 24.
    EXPECT_EQ(p.cx, 124.0);
    EXPECT_EQ(p.cy, 124.0);
    // The points are relative to the centre, so only the centre moves.
    EXPECT_EQ(p.points, rel);
    EXPECT_NE(p.id(), "pen");
  }
  EXPECT_EQ(controller.selectedId(), controller.drawings()[3]->id());

  EXPECT_TRUE(key(Qt::Key_Escape));
  EXPECT_EQ(controller.selectedId(), std::nullopt);
  EXPECT_FALSE(key(Qt::Key_C, Qt::ControlModifier));  // nothing selected

  // Delete takes the item under the last pressed move when nothing is selected.
  press({300, 300});
  // The move sets the hovered item. Escape clears the selection but not the hover, which leaves
  // Delete a target.
  move({300, 300});
  release({300, 300});
  EXPECT_TRUE(key(Qt::Key_Escape));
  EXPECT_EQ(controller.hoveredId(), "r");
  EXPECT_TRUE(key(Qt::Key_Delete));
  EXPECT_EQ(controller.drawings().size(), 3u);
  EXPECT_EQ(controller.hoveredId(), std::nullopt);
  // With nothing selected and nothing hovered, the key is not taken.
  EXPECT_FALSE(key(Qt::Key_Backspace));
}

TEST_F(AnnotationEditTest, UndoZoomAndSpaceKeys) {
  controller.setTool(DrawTool::rectangle);
  drag({100, 100}, {200, 200});
  controller.setTool(DrawTool::rectangle);
  drag({300, 100}, {400, 200});
  ASSERT_EQ(controller.drawings().size(), 2u);
  EXPECT_TRUE(key(Qt::Key_Z, Qt::ControlModifier));
  EXPECT_FALSE(key(Qt::Key_Z, Qt::ControlModifier, true));  // a held key undoes once
  EXPECT_EQ(controller.drawings().size(), 1u);
  EXPECT_TRUE(key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
  EXPECT_EQ(controller.drawings().size(), 2u);

  controller.setView({9.5, {}});
  // A zoom step is a factor of 1.15. 9.5 x 1.15 = 10.925 is over the limit, so the scale stops at
  // 10.
  EXPECT_TRUE(key(Qt::Key_Equal, Qt::ControlModifier));
  EXPECT_DOUBLE_EQ(controller.view().scale, 10);
  EXPECT_TRUE(key(Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier));
  EXPECT_DOUBLE_EQ(controller.view().scale, 10);
  EXPECT_TRUE(key(Qt::Key_Minus, Qt::ControlModifier));
  EXPECT_NEAR(controller.view().scale, 10 / 1.15, 1e-9);
  EXPECT_TRUE(key(Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier));
  EXPECT_EQ(controller.view(), ViewTransform{});

  // Space is noted but not accepted. Repeats from holding it down don't change the state; only the
  // release ends it.
  EXPECT_FALSE(key(Qt::Key_Space));
  EXPECT_TRUE(canvas->spaceHeld());
  EXPECT_FALSE(key(Qt::Key_Space, Qt::NoModifier, true));
  EXPECT_TRUE(canvas->spaceHeld());
  key(Qt::Key_Space, Qt::NoModifier, false, nullptr, QEvent::KeyRelease);
  EXPECT_FALSE(canvas->spaceHeld());
}

TEST(AnnotationHandlesTest, DuplicatesShiftEveryKindBy24) {
  // The values differ from what some copies get: the stretch copy has width 12 instead of 7, the
  // text copy takes its font size 18, and four kinds return to rotation 0.
  DrawingBase b = canvasBase("src", 7);
  b.rotation = 0.5;
  b.opacity = 60;
  const DrawingPtr items[] = {
      std::make_shared<StretchDrawing>(b, 10, 20, 30, 5),
      std::make_shared<TextDrawing>(b, "t", Offset{1, 2}, 3, 4, 5, 6, 5, 6, 18),
      std::make_shared<RectangleDrawing>(b, 10, 10, 4, 4),
      std::make_shared<HorizontalLine>(b, Offset{1, 1}),
      std::make_shared<HorizontalRay>(b, Offset{1, 1}, Offset{9, 1}),
      std::make_shared<LineDrawing>(b, Offset{1, 1}, Offset{2, 2}),
      std::make_shared<ArrowDrawing>(b, Offset{1, 1}, Offset{2, 2}, Offset{3, 3}),
      std::make_shared<PencilTemp>(b, std::vector<LaserPoint>{{{1, 1}, 5, true}}),
      std::make_shared<PencilPermanent>(b, std::vector<Offset>{{1, 1}, {3, 3}}),
  };
  for (const DrawingPtr& src : items) {
    const DrawingPtr copy = duplicateDrawing(*src, "copy");
    EXPECT_EQ(copy->id(), "copy");
    EXPECT_EQ(copy->color(), src->color());
    const Offset d = centerOf(*copy) - centerOf(*src);
    // The laser stroke is left out here; its copied point is checked below instead, 1 + 24 = 25.
    if (src->kind() != DrawingKind::pencilTemp) { EXPECT_EQ(d, (Offset{24, 24})) << src->jsType(); }
    const bool resets = src->kind() == DrawingKind::stretch || src->kind() == DrawingKind::horizontalLine ||
                        src->kind() == DrawingKind::horizontalRay || src->kind() == DrawingKind::pencilTemp;
    EXPECT_EQ(copy->rotation(), resets ? 0 : 0.5) << src->jsType();
  }
  EXPECT_EQ(duplicateDrawing(*items[0], "c")->lineWidth(), 12);
  EXPECT_EQ(duplicateDrawing(*items[1], "c")->lineWidth(), 18);
  const DrawingPtr laserCopy = duplicateDrawing(*items[7], "c");
  const auto& laser = static_cast<const PencilTemp&>(*laserCopy);
  EXPECT_EQ(laser.points[0], (LaserPoint{{25, 25}, 5, false}));
}

// ---- pictures for review ----

TEST_F(AnnotationEditTest, ScreensOfHandlesADragAndAnEditor) {
  auto shoot = [&](const char* file) {
    QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x1A, 0x1D, 0x22));
    // Draws the child widgets too but not the window's own background, so the dark fill stays
    // visible behind the drawings.
    canvas->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_TRUE(image.save(test::screensDir() + "/" + file)) << file;
    return image;
  };
  // The bounds of the yellow ink.
  auto ink = [](const QImage& image) {
    // Starts as a null rectangle, so the first matching pixel sets the bounds and later ones widen
    // them.
    QRect r;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // Strong red with little blue fits the text colour set below, while the dark fill has too
        // little red.
        if (c.red() > 150 && c.blue() < 100) r |= QRect(x, y, 1, 1);
      }
    return r;
  };
  put({canvasRect("r", 300, 250, 200, 100, 0.4)});
  controller.setTool(DrawTool::select);
  controller.setSelectedId("r");
  shoot("annotation_rotated_selection.png");

  put({std::make_shared<StretchDrawing>(canvasBase("s", 12), 400, 300, 360, 180, 200)});
  controller.setSelectedId("s");
  // The press is on the stop handle: left edge 400 - 100 = 300, level 360. Moving to 250 crosses
  // the entry at 300, and the picture is taken before the release.
  press({300, 360});
  move({300, 250});
  shoot("annotation_stretch_mid_drag.png");
  release({300, 250});

  put({});
  controller.setView({2, {-100, -100}});
  controller.setColor(0xFFFACC15u);
  controller.setLineWidth(24);
  openNewText({150, 150});
  type("Entry 1.0842");
  key(Qt::Key_Return, Qt::ShiftModifier, false, canvas->textEditor());
  type("stop under the wick");
  // Lets pending layout and painting finish before the picture is taken.
  test::settle();
  shoot("annotation_text_editing_zoom_2.png");
  // Measured without the caret, which has the text's colour.
  for (QWidget* w : canvas->textEditor()->viewport()->findChildren<QWidget*>()) w->hide();
  const QRect editing = ink(shoot("annotation_text_editing_zoom_2_text.png"));
  key(Qt::Key_Return, Qt::NoModifier, false, canvas->textEditor());
  // The commit selects the new item, so the selection is cleared to keep its handles out of the
  // measured picture.
  controller.setSelectedId(std::nullopt);
  const QRect committed = ink(shoot("annotation_text_committed_zoom_2.png"));
  // The editor shows the text where and as large as the item it becomes.
  EXPECT_NEAR(editing.left(), committed.left(), 2);
  // The tolerances are in picture pixels, a little wider at the far edges.
  EXPECT_NEAR(editing.top(), committed.top(), 2);
  EXPECT_NEAR(editing.right(), committed.right(), 3);
  EXPECT_NEAR(editing.bottom(), committed.bottom(), 3);
}

}  // namespace
}  // namespace vp::annotation

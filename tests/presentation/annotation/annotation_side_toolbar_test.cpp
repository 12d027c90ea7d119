/*
 * Checks two annotation widgets through real mouse clicks, hover and rendered pixels. The toolbar
 * tests build a bar from an inputs struct, look its parts up by object name, and count the
 * callbacks that clicks set off, before and after the inputs are replaced on the same bar. The
 * zoom pill tests share one controller between test and pill: a scale set on the controller has to
 * show in the pill's buttons, and a click on the pill has to come back as a new scale. The
 * backdrop tests stack a pill over striped drawings, so the controller has to outlive the widgets
 * that point to it.
 */
#include "presentation/widgets/annotation/annotation_side_toolbar.h"

#include <gtest/gtest.h>

#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <memory>

#include "presentation/widgets/annotation/annotation_canvas.h"
#include "presentation/widgets/annotation/annotation_zoom_pill.h"
#include "presentation/widgets/app_icon_button.h"
#include "support/screens_dir.h"
#include "../kit_test_support.h"

namespace vp::annotation {
namespace {

void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center()); }

// Gives null both when the bar has no part of that name and when the part is another kind of
// widget, as "prevNext" is, so callers that are unsure must check before using it.
AppIconButton* button(const AnnotationSideToolbar& bar, const char* name) {
  return qobject_cast<AppIconButton*>(bar.part(QString::fromLatin1(name)));
}

// Follows layout order, so comparing the result also checks the order of the buttons from first to
// last. Layout items that hold no widget, such as spacers, are left out.
QStringList partNames(const AnnotationSideToolbar& bar) {
  QStringList names;
  for (int i = 0; i < bar.layout()->count(); ++i)
    if (QWidget* w = bar.layout()->itemAt(i)->widget()) names << w->objectName();
  return names;
}

// The table fixes how inputs combine. Both arrows with a number merge into one "prevNext" part,
// both without a number stay separate, and a number without arrows adds nothing. Notes need an
// action and hasNotes together.
TEST(AnnotationSideToolbar, ShowsTheButtonsWhoseActionsAreGiven) {
  auto noop = [] {};
  struct Case {
    const char* name;
    AnnotationSideToolbarInputs in;
    QStringList parts;
  } cases[] = {
      {"close only", {.onClose = noop}, {"close"}},
      {"every action with a number",
       {.onClose = noop,
        .onEnterDrawing = noop,
        .onToggleNotes = noop,
        .hasNotes = true,
        .onToggleDataPanel = noop,
        .onPrev = noop,
        .onNext = noop,
        .currentNumber = 4,
        .onDelete = noop},
       {"close", "prevNext", "draw", "notes", "dataPanel", "delete"}},
      {"arrows without a number", {.onClose = noop, .onPrev = noop, .onNext = noop}, {"close", "prev", "next"}},
      {"next alone", {.onClose = noop, .onNext = noop}, {"close", "next"}},
      {"a number without arrows", {.onClose = noop, .currentNumber = 2}, {"close"}},
      {"notes without notes", {.onClose = noop, .onToggleNotes = noop, .hasNotes = false}, {"close"}},
      {"notes but no action", {.onClose = noop, .hasNotes = true}, {"close"}},
  };
  for (Case& c : cases) {
    AnnotationSideToolbar bar(c.in);
    EXPECT_EQ(partNames(bar), c.parts) << c.name;
    for (const QString& p : c.parts) {
      // This part is a PrevNextPill rather than an AppIconButton, so the lookup below would give
      // null and end the test.
      if (p == QStringLiteral("prevNext")) continue;
      AppIconButton* b = button(bar, p.toLatin1().constData());
      ASSERT_NE(b, nullptr) << c.name << " " << p.toStdString();
      EXPECT_EQ(b->size(), QSize(40, 40));
      EXPECT_TRUE(b->customIcon().has_value());
    }
    EXPECT_EQ(bar.layout()->spacing(), 8);
  }
}

TEST(AnnotationSideToolbar, ButtonsCallTheirActionsAndDisabledArrowsIgnoreClicks) {
  // The callbacks capture these counters by reference, so they are declared before the bar and
  // outlive it.
  int closes = 0, prevs = 0, nexts = 0, draws = 0, notes = 0, panels = 0, deletes = 0;
  AnnotationSideToolbarInputs in{.onClose = [&] { ++closes; },
                                 .onEnterDrawing = [&] { ++draws; },
                                 .onToggleNotes = [&] { ++notes; },
                                 .notesVisible = true,
                                 .hasNotes = true,
                                 .onToggleDataPanel = [&] { ++panels; },
                                 .onPrev = [&] { ++prevs; },
                                 .onNext = [&] { ++nexts; },
                                 .canPrev = false,
                                 .canNext = true,
                                 .onDelete = [&] { ++deletes; }};
  AnnotationSideToolbar bar(in);
  bar.show();
  test::settle();
  // No number is set yet, so prev and next are separate buttons here. Each is clicked once; with
  // canPrev false, the click on prev has to leave its counter at 0.
  for (const char* name : {"close", "prev", "next", "draw", "notes", "dataPanel", "delete"}) click(button(bar, name));
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(prevs, 0) << "disabled";
  EXPECT_EQ(nexts, 1);
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(notes, 1);
  EXPECT_EQ(panels, 1);
  EXPECT_EQ(deletes, 1);
  EXPECT_EQ(button(bar, "prev")->iconOpacity(), 0.4);
  EXPECT_EQ(button(bar, "next")->iconOpacity(), 1.0);
  EXPECT_EQ(button(bar, "close")->iconColor(), QColor(0xF0, 0x66, 0x66));
  // The notes colour depends on notesVisible: it is this green while set, and the grey of the data
  // panel button once cleared below.
  EXPECT_EQ(button(bar, "notes")->iconColor(), QColor(0x4D, 0x9C, 0x76));
  EXPECT_EQ(button(bar, "dataPanel")->iconColor(), QColor(0x9E, 0x9E, 0xA3));

  // The disabled arrow draws its glyph at 40 %.
  QImage shot(40, 40, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, and leftovers would spoil the alpha peak measured
  // below.
  shot.fill(Qt::transparent);
  // DrawChildren without DrawWindowBackground keeps the widget's background out of the image, so
  // the alpha comes from what is painted over it.
  button(bar, "prev")->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
  int peak = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) peak = std::max(peak, qAlpha(shot.pixel(x, y)));
  // The lower bound proves that a glyph was drawn at all. The upper one is 0.4 * 255 + 2 = 104,
  // two levels of room for rounding, where a glyph at full opacity could reach 255.
  EXPECT_GT(peak, 60);
  EXPECT_LE(peak, 0.4 * 255 + 2);

  in.notesVisible = false;
  in.currentNumber = 7;
  in.canPrev = true;
  // Adding a number swaps the two arrow buttons for the joined pill, so parts are looked up again
  // by name after this call instead of being kept from before.
  bar.setInputs(in);
  test::settle();
  EXPECT_EQ(button(bar, "notes")->iconColor(), QColor(0x9E, 0x9E, 0xA3));
  auto* pill = qobject_cast<PrevNextPill*>(bar.part(QStringLiteral("prevNext")));
  ASSERT_NE(pill, nullptr);
  EXPECT_EQ(pill->numberText(), QStringLiteral("7"));
  EXPECT_EQ(pill->width(), 40);
  // Up runs onPrev, which now counts because canPrev is true, taking prevs from 0 to 1. Down runs
  // onNext and takes nexts from 1 to 2.
  click(pill->upButton());
  click(pill->downButton());
  EXPECT_EQ(prevs, 1);
  EXPECT_EQ(nexts, 2);
}

class ZoomPillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    controller.viewportSize = {800, 600};
    pill = std::make_unique<AnnotationZoomPill>(&controller);
  }
  void setScale(double s) { controller.setView(ViewTransform{s, {}}); }
  // Declared before the pill, which keeps a pointer to it: members are destroyed in reverse order,
  // so the pill goes first.
  AnnotationController controller;
  std::unique_ptr<AnnotationZoomPill> pill;
};

// A step is 0.1, held within 0.25 to 4. From 0.3 minus would give 0.2 and stops at 0.25. A scale
// already outside the range comes back to its nearest end: 5.0 goes to 4.0 rather than 4.9, and
// 0.1 goes to 0.25 rather than 0.2.
TEST_F(ZoomPillTest, ButtonsFollowTheScaleAndClampTheirSteps) {
  struct Case {
    double scale;
    const char* label;
    bool minus, plus;
    double afterMinus, afterPlus;  // NaN: the button is disabled
  } cases[] = {
      {1.0, "100%", true, true, 0.9, 1.1},  {0.25, "25%", false, true, NAN, 0.35},
      {0.3, "30%", true, true, 0.25, 0.4},  {4.0, "400%", true, false, 3.9, NAN},
      {5.0, "500%", true, false, 4.0, NAN}, {1.234, "123%", true, true, 1.134, 1.334},
      {0.1, "10%", false, true, NAN, 0.25},
  };
  for (const Case& c : cases) {
    setScale(c.scale);
    EXPECT_EQ(pill->labelButton()->text(), QString::fromLatin1(c.label)) << c.scale;
    EXPECT_EQ(pill->minusButton()->tappable(), c.minus) << c.scale;
    EXPECT_EQ(pill->plusButton()->tappable(), c.plus) << c.scale;
    click(pill->minusButton());
    // An enabled step is compared with a tolerance because 0.1 has no exact binary form. A
    // disabled button must leave the scale untouched, so that comparison is exact.
    if (c.minus)
      EXPECT_NEAR(controller.view().scale, c.afterMinus, 1e-9) << c.scale;
    else
      EXPECT_EQ(controller.view().scale, c.scale) << "disabled at " << c.scale;
    // The minus click may have moved the scale, so plus starts again from the case's own value.
    setScale(c.scale);
    click(pill->plusButton());
    if (c.plus)
      EXPECT_NEAR(controller.view().scale, c.afterPlus, 1e-9) << c.scale;
    else
      EXPECT_EQ(controller.view().scale, c.scale) << "disabled at " << c.scale;
  }
  // Clicking the label returns to 100 % from any step, here from 2.5.
  setScale(2.5);
  click(pill->labelButton());
  EXPECT_EQ(controller.view().scale, 1.0);
  EXPECT_EQ(pill->labelButton()->text(), QStringLiteral("100%"));
  EXPECT_EQ(pill->labelButton()->size(), QSize(48, 26));
  EXPECT_EQ(pill->minusButton()->size(), QSize(26, 26));
}

TEST_F(ZoomPillTest, DisabledButtonsDoNotTrackHover) {
  // 0.25 is the lower end of the range, so minus is disabled while plus still reacts.
  setScale(0.25);
  test::hover(pill->minusButton());
  EXPECT_FALSE(pill->minusButton()->interactive());
  EXPECT_EQ(pill->minusButton()->cursor().shape(), Qt::ArrowCursor);
  test::hover(pill->plusButton());
  EXPECT_TRUE(pill->plusButton()->hovered());
  EXPECT_EQ(pill->plusButton()->cursor().shape(), Qt::PointingHandCursor);
}

// A busy backdrop: stripes and a gradient, with the canvas's drawings on top.
QWidget* busyHost(AnnotationController& controller, QWidget*& canvasOut, QSize size = {420, 260}) {
  // The host has no parent, so the caller owns it, and it owns the backdrop and canvas in turn.
  // The canvas keeps a pointer to the controller, which must therefore live longer than the host.
  auto* host = new QWidget;
  host->resize(size);
  auto* backdrop = new QWidget(host);
  backdrop->setGeometry(host->rect());
  // Without this a plain child widget would not paint the palette's Window brush, and the gradient
  // would not appear.
  backdrop->setAutoFillBackground(true);
  QPalette pal;
  QLinearGradient g(0, 0, 420, 260);
  g.setColorAt(0, QColor(0x3B, 0x82, 0xF6));
  g.setColorAt(0.5, QColor(0xFB, 0xBF, 0x24));
  g.setColorAt(1, QColor(0xEF, 0x44, 0x44));
  pal.setBrush(QPalette::Window, g);
  backdrop->setPalette(pal);
  // Created after the backdrop, so it is stacked above it as a later sibling.
  auto* canvas = new AnnotationCanvas(&controller, host);
  canvas->setGeometry(host->rect());
  DrawingBase b;
  b.color = 0xFFFFFFFFu;
  b.lineWidth = 3;
  // Lines start 18 apart, from x = 0 to 414, and each leans 120 to the right on its way down, so a
  // horizontal row crosses many light and dark changes.
  for (int i = 0; i < 24; ++i) {
    b.id = "l" + std::to_string(i);
    controller.addDrawing(std::make_shared<LineDrawing>(b, Offset{i * 18.0, 0}, Offset{i * 18.0 + 120, 260}));
  }
  canvasOut = canvas;
  return host;
}

TEST_F(ZoomPillTest, BlursWhatLiesBehindIt) {
  QWidget* canvas = nullptr;
  std::unique_ptr<QWidget> host(busyHost(controller, canvas));
  auto* over = new AnnotationZoomPill(&controller, host.get());
  host->show();
  test::settle();
  over->move(60, 100);  // over the white lines
  // The pill has just moved, so its backdrop is taken anew at the new place before being measured.
  over->refreshBackdrop();
  ASSERT_FALSE(over->backdrop().isNull()) << over->width() << "x" << over->height();
  // Sizes are compared in device independent units, since on a high density screen the pixmap
  // holds more pixels than the widget's size.
  EXPECT_EQ(over->backdrop().deviceIndependentSize().toSize(), over->size());
  // The sharp lines behind turn soft: along the middle row the lightness swings far less.
  over->hide();
  // The pill is hidden for this grab so that the picture holds what lies behind it and not the
  // pill itself.
  const QImage sharp = host->grab(over->geometry()).toImage();
  over->show();
  const QImage soft = over->backdrop().toImage();
  auto swing = [](const QImage& img) {
    // Starting from the opposite ends lets the first pixel set both bounds.
    int lo = 255, hi = 0;
    for (int x = 0; x < img.width(); ++x) {
      const int l = img.pixelColor(x, img.height() / 2).lightness();
      lo = std::min(lo, l);
      hi = std::max(hi, l);
    }
    return hi - lo;
  };
  // Makes sure the sharp picture has real contrast first; on a flat backdrop the comparison with
  // its half would say nothing about blur.
  EXPECT_GT(swing(sharp), 80);
  EXPECT_LT(swing(soft), swing(sharp) / 2);
  // A repaint of the surface under it brings a fresh backdrop.
  controller.clearAll();
  // refreshBackdrop is not called here: clearing the drawings must lead to a new backdrop by
  // itself. The earlier picture is a separate QImage, so it still shows the old lines.
  test::settle();
  EXPECT_NE(over->backdrop().toImage(), soft);
}

// Writes pictures for a person to look at; the checks here cover just whether each one could be
// saved.
TEST(AnnotationSideToolbar, ScreenBesideAZoomPill) {
  AnnotationController controller;
  QWidget* canvas = nullptr;
  std::unique_ptr<QWidget> host(busyHost(controller, canvas, {420, 420}));
  auto noop = [] {};
  auto* bar = new AnnotationSideToolbar({.onClose = noop,
                                         .onEnterDrawing = noop,
                                         .onToggleNotes = noop,
                                         .notesVisible = true,
                                         .hasNotes = true,
                                         .onToggleDataPanel = noop,
                                         .onPrev = noop,
                                         .onNext = noop,
                                         .canPrev = false,
                                         .canNext = true,
                                         .currentNumber = 3,
                                         .onDelete = noop},
                                        host.get());
  bar->move(host->width() - bar->width() - 16, 16);
  // An uneven scale gives the pill a rounded label, 123%, and leaves both of its step buttons
  // enabled.
  controller.setView(ViewTransform{1.234, {}});
  auto* pill = new AnnotationZoomPill(&controller, host.get());
  pill->move(16, host->height() - pill->height() - 16);
  host->show();
  test::settle();
  pill->refreshBackdrop();
  test::hover(bar->part(QStringLiteral("draw")));
  QTest::qWait(200);  // the hover square fades in
  QImage img(host->size(), QImage::Format_ARGB32_Premultiplied);
  host->render(&img);
  EXPECT_TRUE(img.save(test::screensDir() + "/annotation_side_toolbar.png"));
  // The margin of 8 fits within the 16 between the bar and the host's edges, so the crop stays
  // inside the image.
  const QRect column = bar->geometry().adjusted(-8, -8, 8, 8);
  EXPECT_TRUE(img.copy(column)
                  .scaled(column.size() * 3, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                  .save(test::screensDir() + "/annotation_side_toolbar_zoomed.png"));
  // The pill at three times its size, to check its blur and type.
  const QRect around = pill->geometry().adjusted(-12, -12, 12, 12);
  EXPECT_TRUE(img.copy(around)
                  .scaled(around.size() * 3, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                  .save(test::screensDir() + "/annotation_zoom_pill.png"));
}

}  // namespace
}  // namespace vp::annotation

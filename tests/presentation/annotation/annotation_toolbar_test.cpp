/*
 * Drives a real AnnotationToolbar inside a shown host widget and checks that it and its
 * AnnotationController stay in step. Most tests change the controller, or send mouse events to a
 * control, and then read the other side: buttons, sliders, dots, icons, tooltip or hint. The
 * fixture shares one controller, host and toolbar among its helpers, plus two counters fed by the
 * close and share callbacks. A change of settings can rebuild the toolbar's contents, so controls
 * are mostly looked up again after such a change. The last test writes pictures to the screens
 * folder for people to look at, without comparing them to anything.
 */
#include "presentation/widgets/annotation/annotation_toolbar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "presentation/utils/material_icons.h"
#include "presentation/widgets/annotation/annotation_icons.h"
#include "presentation/widgets/annotation/annotation_toolbar_parts.h"
#include "support/screens_dir.h"
#include "../kit_test_support.h"

// A namespace of this file's own, so the using-directive below stays out of the other
// files of its unity batch.
namespace vp::annotation::toolbar_tests {
namespace {

using namespace toolbar;

// The colour is the one the third colour dot sets in the dot test. The default width of 4 lies
// inside the 1 to 50 weight range, but below the minimum of the text and stretch sizes.
DrawingBase toolbarBase(const char* id, int64_t width = 4, int64_t opacity = 100) {
  DrawingBase b;
  b.id = id;
  b.color = 0xFFEF4444u;
  b.lineWidth = width;
  b.opacity = opacity;
  return b;
}

// The width goes in twice, to the base and as the last constructor argument, so the two agree. A
// width of 4 makes a text that lies below the slider's minimum of 12.
DrawingPtr textItem(const char* id, int64_t width = 19) {
  return std::make_shared<TextDrawing>(toolbarBase(id, width), "Entry", Offset{100, 100}, 190, 112, 180, 24, 180, 24, width);
}
DrawingPtr arrowItem(const char* id) {
  return std::make_shared<ArrowDrawing>(toolbarBase(id), Offset{10, 10}, Offset{90, 60});
}
DrawingPtr stretchItem(const char* id) { return std::make_shared<StretchDrawing>(toolbarBase(id), 300, 500, 450, 600); }

// A null point stands for the centre of the widget. QPoint(0, 0) is null too, so this helper
// cannot click the exact top-left pixel.
void clickAt(QWidget* w, QPoint at = {}) {
  if (at.isNull()) at = w->rect().center();
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
}

// Sends the event straight to the widget, so the position may be fractional or outside it, which
// the slider drags need. As in real Qt input, a move carries no button of its own, and `buttons`
// holds what is still down afterwards: the left button for a press or move, none for a release.
void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
  QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// The host owns the toolbar through Qt's parent link, so `bar` is a plain pointer that must not be
// used once the host is gone.
class AnnotationToolbarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = std::make_unique<QWidget>();
    // 1500 px is above the 1380 px needed for a single row, so each test starts with the one-row
    // layout unless it resizes the host.
    host->resize(1500, 400);
    QPalette pal = host->palette();
    pal.setColor(QPalette::Window, QColor(0x2A, 0x30, 0x3A));
    host->setPalette(pal);
    host->setAutoFillBackground(true);
    bar = new AnnotationToolbar(&controller, host.get());
    bar->setOnClose([this] { ++closes; });
    bar->setOnLiveShare([this] { ++shares; });
    bar->move(20, 20);
    host->show();
    test::settle();
  }
  // Deletes the toolbar while the controller it points to is still alive. A test may delete `bar`
  // itself beforehand, because Qt then takes it off the host's list of children.
  void TearDown() override { host.reset(); }

  // Searches the current buttons on each call, so the result is valid after a rebuild. It is null
  // if no button carries the tool.
  ToolButton* toolButton(DrawTool tool) const {
    for (ToolButton* b : bar->toolButtons())
      if (b->tool() == tool) return b;
    return nullptr;
  }
  // The id goes in last, when the drawing it names is already in the controller. An id that names
  // no drawing gives no settings, as a test below shows.
  void select(DrawingPtr item) {
    controller.addDrawing(item);
    controller.setTool(DrawTool::select);
    controller.setSelectedId(item->id());
  }
  void shot(const char* file) {
    test::settle();
    // Only DrawChildren is passed to render(), which leaves out the host's own background, so the
    // image is first filled with the same colour.
    QImage img(host->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0x2A, 0x30, 0x3A));
    host->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_TRUE(img.save(test::screensDir() + "/" + file)) << file;
  }

  AnnotationController controller;
  std::unique_ptr<QWidget> host;
  AnnotationToolbar* bar = nullptr;
  int closes = 0, shares = 0;
};

TEST_F(AnnotationToolbarTest, RowsFollowTheWidthTheParentAllows) {
  // The limits are inclusive from below: 1380 and more gives one row with 38 px tool boxes, 720 to
  // 1379 gives two rows, and less than 720 gives three, both with 30 px boxes. An empty width
  // means no parent at all, which counts as unlimited room.
  struct Case {
    std::optional<int> width;
    int rows;
    int toolBox;
  } cases[] = {{1380, 1, 38}, {1381, 1, 38}, {720, 2, 30},         {1379, 2, 30},
               {719, 3, 30},  {0, 3, 30},    {std::nullopt, 1, 38}};
  for (const Case& c : cases) {
    const std::string name = c.width ? std::to_string(*c.width) : "unbounded";
    if (c.width) {
      host->resize(*c.width, 400);
    } else {
      bar->setParent(nullptr);
    }
    test::settle();
    EXPECT_EQ(bar->rows(), c.rows) << name;
    EXPECT_EQ(bar->compact(), c.rows > 1) << name;
    EXPECT_EQ(bar->toolButtons().front()->width(), c.toolBox) << name;
    EXPECT_EQ(bar->toolButtons().size(), 12u) << name;
    EXPECT_EQ(bar->colorDots().size(), 8u) << name;
    // Gives the toolbar back to the host, which must own it again for TearDown to delete it and
    // for the width check that follows.
    if (!c.width) bar->setParent(host.get());
  }
  // An explicit width wins over the parent's.
  host->resize(1500, 400);
  // The host's 1500 px would give one row, so three rows can only come from the 700 set here.
  bar->setAvailableWidth(700);
  EXPECT_EQ(bar->rows(), 3);
}

TEST_F(AnnotationToolbarTest, SettingsFollowTheActiveTool) {
  // In the "selected" cases the tool stays `select` while the settings come from the kind of the
  // drawing. A selected text, for instance, shows Size from 12 to 300 although the select button
  // is the one lit.
  struct Case {
    const char* name;
    DrawTool tool;
    DrawingPtr selected;
    QString caption;  // empty: no settings
    double min, max;
    bool transparency;
  } cases[] = {
      {"selected text", DrawTool::select, textItem("t"), "Size", 12, 300, true},
      {"text tool", DrawTool::text, nullptr, "Size", 12, 300, true},
      {"laser", DrawTool::pencilTemp, nullptr, "Weight", 1, 50, false},
      {"stretch tool", DrawTool::stretch, nullptr, "Size", 8, 80, false},
      {"selected stretch", DrawTool::select, stretchItem("s"), "Size", 8, 80, false},
      {"selected arrow", DrawTool::select, arrowItem("a"), "Weight", 1, 50, true},
      {"pencil", DrawTool::pencilPermanent, nullptr, "Weight", 1, 50, true},
      {"rectangle", DrawTool::rectangle, nullptr, "Weight", 1, 50, true},
      {"select", DrawTool::select, nullptr, "", 0, 0, false},
      {"hand", DrawTool::hand, nullptr, "", 0, 0, false},
      {"eraser", DrawTool::eraser, nullptr, "", 0, 0, false},
  };
  for (const Case& c : cases) {
    controller.reset();
    // Starts each case from a tool that has settings, so that cases such as hand or eraser must
    // really take the sliders away.
    controller.setTool(DrawTool::pencilPermanent);
    if (c.selected) {
      select(c.selected);
    } else {
      controller.setTool(c.tool);
    }
    if (c.caption.isEmpty()) {
      EXPECT_EQ(bar->firstSlider(), nullptr) << c.name;
    } else {
      // A null slider is how the toolbar reports that there are no settings, so this must stop the
      // test before the pointer is used.
      ASSERT_NE(bar->firstSlider(), nullptr) << c.name;
      EXPECT_EQ(bar->firstSlider()->caption(), c.caption) << c.name;
      EXPECT_EQ(bar->firstSlider()->slider()->min(), c.min) << c.name;
      EXPECT_EQ(bar->firstSlider()->slider()->max(), c.max) << c.name;
    }
    EXPECT_EQ(bar->transparencySlider() != nullptr, c.transparency) << c.name;
    if (c.transparency) { EXPECT_EQ(bar->transparencySlider()->caption(), QStringLiteral("Transparency")) << c.name; }
    // The buttons follow the controller's tool, never the selection's kind.
    for (ToolButton* b : bar->toolButtons()) EXPECT_EQ(b->selected(), b->tool() == c.tool) << c.name;
  }
}

TEST_F(AnnotationToolbarTest, ASelectedIdNamingNoDrawingFallsBackToTheTool) {
  controller.addDrawing(textItem("t"));
  controller.setTool(DrawTool::select);
  // The text "t" exists but is not the one named. Had the id matched, the Size slider would be
  // there, as in the "selected text" case above.
  controller.setSelectedId(std::string("gone"));
  EXPECT_EQ(AnnotationToolbar::activeToolFor(controller), DrawTool::select);
  EXPECT_EQ(bar->firstSlider(), nullptr);
}

TEST_F(AnnotationToolbarTest, SlidersShowClampedPositionsAndSetWholeValues) {
  select(textItem("t", 4));
  // The width of 4 has to be in the controller first, or the thumb at 12 would not prove any
  // clamping.
  ASSERT_EQ(controller.lineWidth(), 4);
  ToolbarSlider* size = bar->firstSlider()->slider();
  EXPECT_EQ(size->value(), 12);
  EXPECT_EQ(bar->firstSlider()->readout(), QStringLiteral("12"));
  EXPECT_EQ(controller.lineWidth(), 4) << "showing the clamped position changes nothing";

  // A drag sets whole numbers only.
  const double x = size->xFor(100.4);
  // The press alone sets the value, before any move. The position for 100.4 gives 100, and the one
  // for 150.6 gives 151, which shows rounding to the nearest whole number, since cutting off the
  // fraction would give 150.
  mouse(size, QEvent::MouseButtonPress, QPointF(x, 14), Qt::LeftButton);
  EXPECT_TRUE(size->dragging());
  EXPECT_EQ(controller.lineWidth(), 100);
  mouse(size, QEvent::MouseMove, QPointF(size->xFor(150.6), 14), Qt::LeftButton);
  EXPECT_EQ(controller.lineWidth(), 151);
  EXPECT_EQ(bar->firstSlider()->readout(), QStringLiteral("151"));
  // No move comes before this release, so the jump from 151 to 300 shows that the release applies
  // its own position. It lies 50 px to the right of the slider.
  mouse(size, QEvent::MouseButtonRelease, QPointF(size->width() + 50.0, 14), Qt::NoButton);
  EXPECT_EQ(controller.lineWidth(), 300) << "past the end is the end";
  EXPECT_EQ(controller.drawings().front()->lineWidth(), 300) << "the selected text is restyled";

  // The readout is 100 minus the opacity, while the slider's value is the opacity itself: at
  // opacity 40 the text says 60% and the thumb stands at 40.
  struct Readout {
    int64_t opacity;
    const char* text;
  } readouts[] = {{100, "0%"}, {1, "99%"}, {40, "60%"}};
  for (const Readout& r : readouts) {
    controller.setOpacity(r.opacity);
    EXPECT_EQ(bar->transparencySlider()->readout(), QString::fromLatin1(r.text)) << r.opacity;
    EXPECT_EQ(bar->transparencySlider()->slider()->value(), static_cast<double>(r.opacity));
  }
  // Moving right raises the opacity, so the figure falls.
  ToolbarSlider* t = bar->transparencySlider()->slider();
  // The loop above left the opacity at 40, so the 100 checked below has to come from this press on
  // the last pixel column.
  mouse(t, QEvent::MouseButtonPress, QPointF(t->width() - 1.0, 14), Qt::LeftButton);
  mouse(t, QEvent::MouseButtonRelease, QPointF(t->width() - 1.0, 14), Qt::NoButton);
  EXPECT_EQ(controller.opacity(), 100);
  EXPECT_EQ(bar->transparencySlider()->readout(), QStringLiteral("0%"));
}

TEST_F(AnnotationToolbarTest, AWidthOutsideTheRangeClampsTheThumbOnly) {
  controller.setTool(DrawTool::pencilPermanent);
  // 70 is above the pencil's limit of 50. The thumb stops at 50, and the controller must keep 70,
  // since merely showing a value may not alter it.
  controller.setLineWidth(70);
  EXPECT_EQ(bar->firstSlider()->slider()->value(), 50);
  EXPECT_EQ(controller.lineWidth(), 70);
}

TEST_F(AnnotationToolbarTest, ColourDotsFollowTheControllerAndSetIt) {
  // A colour that none of the dots has, so none may be lit. After the click, the loop below checks
  // both that exactly one dot is lit and that it is the one clicked.
  controller.setColor(0xFF123456u);
  for (ColorDot* d : bar->colorDots()) EXPECT_FALSE(d->selected());
  clickAt(bar->colorDots()[2]);
  EXPECT_EQ(controller.color(), 0xFFEF4444u);
  int selected = 0;
  for (size_t i = 0; i < bar->colorDots().size(); ++i) {
    if (bar->colorDots()[i]->selected()) {
      ++selected;
      EXPECT_EQ(i, 2u);
    }
  }
  EXPECT_EQ(selected, 1);
}

TEST_F(AnnotationToolbarTest, ClicksReachTheController) {
  clickAt(toolButton(DrawTool::arrow));
  EXPECT_EQ(controller.tool(), DrawTool::arrow);
  EXPECT_TRUE(toolButton(DrawTool::arrow)->selected());
  EXPECT_FALSE(toolButton(DrawTool::pencilPermanent)->selected());

  // These two pointers are used only up to the tool change further down, which rebuilds the
  // toolbar. The icons needed after it are fetched anew.
  ActionIcon* undo = bar->action(QStringLiteral("undo"));
  ActionIcon* redo = bar->action(QStringLiteral("redo"));
  EXPECT_FALSE(undo->iconEnabled());
  EXPECT_EQ(undo->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(undo->iconColor(), QColor(0x3F, 0x3F, 0x46));
  test::hover(undo);
  EXPECT_EQ(undo->background(), QColor(Qt::transparent)) << "no hover while disabled";
  test::unhover(undo);
  clickAt(undo);  // disabled: ignored
  // Adding a drawing enables undo but not redo. Redo becomes available after the undo, and then
  // brings the drawing back, so the count goes from 0 to 1.
  controller.addDrawing(arrowItem("a"));
  EXPECT_TRUE(undo->iconEnabled());
  EXPECT_FALSE(redo->iconEnabled());
  clickAt(undo);
  EXPECT_TRUE(controller.drawings().empty());
  EXPECT_TRUE(redo->iconEnabled());
  clickAt(redo);
  EXPECT_EQ(controller.drawings().size(), 1u);

  // A tap that changes the settings rebuilds the toolbar under the pointer.
  clickAt(toolButton(DrawTool::text));
  EXPECT_EQ(controller.tool(), DrawTool::text);
  ASSERT_NE(bar->firstSlider(), nullptr);
  EXPECT_EQ(bar->firstSlider()->caption(), QStringLiteral("Size"));
  test::settle();
  // The hand tool has no settings, so the Size slider the text tool brought must vanish, which
  // changes the contents a second time.
  clickAt(toolButton(DrawTool::hand));
  EXPECT_EQ(bar->firstSlider(), nullptr);
  test::settle();

  // The drawing restored by redo is still there, so an empty list can only be the work of this
  // click.
  clickAt(bar->action(QStringLiteral("clear")));
  EXPECT_TRUE(controller.drawings().empty()) << "cleared at once, no question";
  EXPECT_TRUE(QApplication::topLevelWidgets().size() >= 1);

  // Both counters start at 0 in the fixture, so a value of 1 also shows that a click does not fire
  // its callback twice.
  clickAt(bar->action(QStringLiteral("close")));
  clickAt(bar->shareIcon());
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(shares, 1);
}

TEST_F(AnnotationToolbarTest, SaveAndExportBringOneDividerAfterClear) {
  EXPECT_EQ(bar->action(QStringLiteral("save")), nullptr);
  EXPECT_EQ(bar->action(QStringLiteral("export")), nullptr);
  EXPECT_EQ(bar->dividersAfterClear(), 2);  // before share and before close
  int saves = 0, exports = 0;
  // Export alone takes the count from 2 to 3, and save, added afterwards, shares that divider. The
  // order in which the two callbacks are set therefore does not add another.
  bar->setOnExport([&] { ++exports; });
  EXPECT_EQ(bar->dividersAfterClear(), 3);
  bar->setOnSave([&] { ++saves; });
  EXPECT_EQ(bar->dividersAfterClear(), 3);
  ActionIcon* save = bar->action(QStringLiteral("save"));
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->tooltip(), QStringLiteral("Save notes"));
  EXPECT_EQ(save->iconColor(), QColor(0xA1, 0xA1, 0xAA));
  // The new drawing makes the notes unsaved. The same icon pointer then shows the new tooltip and
  // colour, so the icon is updated in place here.
  controller.addDrawing(arrowItem("a"));
  EXPECT_EQ(save->tooltip(), QStringLiteral("Save notes (unsaved changes)"));
  EXPECT_EQ(save->iconColor(), QColor(0x4D, 0x9C, 0x76));
  clickAt(save);
  clickAt(bar->action(QStringLiteral("export")));
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(exports, 1);
  controller.markSaved();
  EXPECT_EQ(save->tooltip(), QStringLiteral("Save notes"));
}

TEST_F(AnnotationToolbarTest, TheShareIconShowsTheSession) {
  // The badge needs both a live session and at least one viewer. Three viewers without a session
  // still give the "Start live session" tooltip and no badge.
  struct Case {
    bool live;
    int viewers;
    const char* tooltip;
    bool badge;
  } cases[] = {{false, 0, "Start live session", false},
               {true, 0, "Live · waiting for viewers", false},
               {true, 3, "Live · 3 watching", true},
               {false, 3, "Start live session", false}};
  for (const Case& c : cases) {
    bar->setLive(c.live, c.viewers);
    bar->setOnExport(c.live ? std::function<void()>([] {}) : std::function<void()>());  // forces a rebuild
    test::settle();
    // The tooltips hold a character outside ASCII, so they are read as UTF-8.
    EXPECT_EQ(bar->shareIcon()->tooltip(), QString::fromUtf8(c.tooltip));
    EXPECT_EQ(bar->shareIcon()->badge()->isVisible(), c.badge) << c.tooltip;
    // findChildren() searches all levels below the toolbar, so a badge left behind by an earlier
    // pass would be counted too.
    EXPECT_EQ(bar->findChildren<ShareBadge*>().size(), 1u) << "one badge across rebuilds";
    EXPECT_EQ(bar->shareIcon()->iconColor(), c.live ? QColor(0x4D, 0x9C, 0x76) : QColor(0xA1, 0xA1, 0xAA));
    if (c.badge) {
      EXPECT_EQ(bar->shareIcon()->badge()->text(), QStringLiteral("3"));
      // Over the icon's top-right corner, 2 px beyond it.
      const QPoint iconTopRight = bar->shareIcon()->mapTo(bar, QPoint(bar->shareIcon()->width(), 0));
      // QRect::right() is one less than the left edge plus the width, hence the + 1. With the
      // icon's right edge at 500, the badge ends at 502, and its top lies 2 px above the icon's.
      EXPECT_EQ(bar->shareIcon()->badge()->geometry().right() + 1, iconTopRight.x() + 2);
      EXPECT_EQ(bar->shareIcon()->badge()->y(), iconTopRight.y() - 2);
    }
  }
}

TEST_F(AnnotationToolbarTest, TheShiftHintFollowsTheControllersToolOnly) {
  struct Case {
    const char* name;
    DrawTool tool;
    DrawingPtr selected;
    bool shown;
  } cases[] = {{"arrow tool", DrawTool::arrow, nullptr, true},
               {"line tool", DrawTool::line, nullptr, true},
               {"selected arrow", DrawTool::select, arrowItem("a"), false},
               {"rectangle", DrawTool::rectangle, nullptr, false}};
  for (const Case& c : cases) {
    controller.reset();
    if (c.selected)
      select(c.selected);
    else
      controller.setTool(c.tool);
    // The hint may not exist or may exist but be hidden, and both count as not shown.
    const bool shown = bar->shiftHint() && bar->shiftHint()->isVisible();
    EXPECT_EQ(shown, c.shown) << c.name;
    // bottom() + 1 is the first pixel line under the toolbar, and 8 is the gap. With the toolbar
    // at y 20 and a height of 50, the hint starts at 78.
    if (c.shown) { EXPECT_EQ(bar->shiftHint()->y(), bar->geometry().bottom() + 1 + 8) << c.name; }
  }
}

TEST_F(AnnotationToolbarTest, TooltipsShowAfterTheRestAndGoWithTheToolbar) {
  ToolButton* b = toolButton(DrawTool::select);
  TipTrigger* trigger = TipTrigger::of(b);
  ASSERT_NE(trigger, nullptr);
  EXPECT_EQ(trigger->text(), QStringLiteral("Select"));
  // Hovering only starts the wait: the trigger is pending and has no tip yet. The 150 ms added to
  // the delay below leave room for a late timer.
  test::hover(b);
  EXPECT_TRUE(trigger->pending());
  EXPECT_EQ(trigger->tip(), nullptr);
  QTest::qWait(Tip::kDelayMs + 150);
  ASSERT_NE(trigger->tip(), nullptr);
  Tip* tip = trigger->tip();
  EXPECT_TRUE(tip->isVisible());
  EXPECT_EQ(tip->parentWidget(), host.get()) << "a child of the window";
  EXPECT_TRUE(tip->testAttribute(Qt::WA_TransparentForMouseEvents));
  const QPoint centre = b->mapTo(host.get(), b->rect().center());
  // The offset is measured from the middle of the button, not from its lower edge. In the flipped
  // case further down, the tip's bottom edge lies the same distance above the middle.
  EXPECT_EQ(tip->y(), centre.y() + Tip::kOffset);
  test::unhover(b);
  EXPECT_FALSE(tip->isVisible());

  // Near the window's bottom it goes above the control.
  bar->move(20, host->height() - bar->height());
  test::hover(b);
  QTest::qWait(Tip::kDelayMs + 150);
  const QPoint low = b->mapTo(host.get(), b->rect().center());
  EXPECT_EQ(tip->geometry().bottom() + 1, low.y() - Tip::kOffset);
  test::unhover(b);

  // Gone with the toolbar, even while its timer runs.
  test::hover(toolButton(DrawTool::hand));
  // The tip is a child of the host, which stays alive, so deleting the toolbar does not remove it
  // through Qt's ownership. The QPointer turns null only if the tip is really destroyed.
  QPointer<Tip> kept(tip);
  delete bar;
  bar = nullptr;
  // Waits past the delay, so that a timer that had survived the toolbar would have had time to
  // fire.
  QTest::qWait(Tip::kDelayMs + 100);
  EXPECT_TRUE(kept.isNull());
}

TEST_F(AnnotationToolbarTest, AMissingIconFolderOrABadFileLeavesEmptyBoxesAndOneWarning) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("filled")));
  QFile bad(dir.path() + QStringLiteral("/filled/undo.svg"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("<svg not really");
  bad.close();
  // Counts the lines about the folder or about "undo"; every other glyph is missing too.
  static int warnings = 0;
  warnings = 0;
  auto previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type == QtWarningMsg && msg.startsWith(QStringLiteral("[Icons]")) &&
        (msg.contains(QStringLiteral("folder")) || msg.contains(QStringLiteral(" undo "))))
      ++warnings;
  });
  struct Case {
    QString folder;
    const char* name;
  } cases[] = {{dir.path() + QStringLiteral("/none"), "missing folder"}, {dir.path(), "bad file"}};
  for (const Case& c : cases) {
    warnings = 0;
    // The cases differ in what fails: the first folder does not exist, while the second exists and
    // holds an unreadable "undo". Each must give its own single warning.
    setMaterialIconDirsForTesting({c.folder});
    for (int i = 0; i < 3; ++i) {
      // A size of 16 at pixel ratio 2 gives 32 by 32 pixels. The image keeps its full size when
      // the icon fails, and its middle pixel is transparent.
      const QImage img = renderMaterialIcon(QStringLiteral("undo"), Qt::white, 16, 2);
      ASSERT_EQ(img.size(), QSize(32, 32)) << c.name;
      EXPECT_EQ(qAlpha(img.pixel(16, 16)), 0) << c.name;
    }
    // A whole toolbar asks for the icon once more, after the three direct renders, and the count
    // must still be 1. Thus a failure is reported once, not at each use.
    AnnotationToolbar other(&controller);
    other.grab();
    EXPECT_EQ(warnings, 1) << c.name;
  }
  qInstallMessageHandler(previous);
  setMaterialIconDirsForTesting({});
  EXPECT_TRUE(materialIconAvailable(QStringLiteral("undo"))) << "the unpacked set is back";
}

TEST(AnnotationIcons, HexDropsAlphaAndSvgTintsCurrentColor) {
  struct Case {
    QColor color;
    const char* hex;
  } cases[] = {
      {QColor(0x3B, 0x82, 0xF6), "#3b82f6"}, {QColor(0, 0, 0, 10), "#000000"}, {QColor(255, 255, 255), "#ffffff"}};
  for (const Case& c : cases) EXPECT_EQ(AnnotationIcons::hex(c.color), QString::fromLatin1(c.hex));

  // At pixel ratio 1 the image pixels match the icon's own units, so row 12 of 24 is the middle.
  // The limits are looser than the exact tint (red 239, green 68) to allow for soft edges.
  const QImage line = AnnotationIcons::horizontalLineIcon(QColor(0xEF, 0x44, 0x44), 24, 1).toImage();
  EXPECT_EQ(line.size(), QSize(24, 24));
  const QColor mid = line.pixelColor(20, 12);
  EXPECT_GT(mid.alpha(), 200);
  EXPECT_GT(mid.red(), 200);
  EXPECT_LT(mid.green(), 100);
  // The stretch icon keeps its own three colours.
  const QImage stretch = AnnotationIcons::stretchIcon(Qt::white, 48, 1).toImage();
  EXPECT_GT(stretch.pixelColor(24, 12).green(), 150);
  EXPECT_GT(stretch.pixelColor(24, 24).blue(), 200);
  EXPECT_GT(stretch.pixelColor(24, 36).red(), 200);
  EXPECT_LT(stretch.pixelColor(24, 36).green(), 120);
  // At a pixel ratio of 2 the icon keeps its logical size.
  const QPixmap retina = AnnotationIcons::cursorIcon(Qt::white, 18, 2);
  EXPECT_EQ(retina.size(), QSize(36, 36));
  EXPECT_EQ(retina.deviceIndependentSize(), QSizeF(18, 18));
  EXPECT_FALSE(AnnotationIcons::laserIcon(Qt::white, 19, 1).toImage().pixelColor(9, 9) == QColor(Qt::transparent));
}

TEST_F(AnnotationToolbarTest, ScreensOfTheThreeLayoutsTheLiveBadgeAndTheShiftHint) {
  bar->setOnSave([] {});
  bar->setOnExport([] {});
  controller.setTool(DrawTool::pencilPermanent);
  controller.setColor(0xFF4D9C76u);
  // An opacity of 70 puts the transparency readout at 30%. The drawing added next enables undo and
  // gives the save icon its unsaved colour.
  controller.setOpacity(70);
  controller.addDrawing(arrowItem("a"));
  struct Layout {
    int width;
    const char* file;
  } layouts[] = {{1400, "annotation_toolbar_one_row.png"},
                 {900, "annotation_toolbar_two_rows.png"},
                 {640, "annotation_toolbar_three_rows.png"}};
  for (const Layout& l : layouts) {
    host->resize(l.width, 220);
    test::settle();
    // Centred after settling, because the toolbar's width changes with its number of rows.
    bar->move((host->width() - bar->width()) / 2, 24);
    shot(l.file);
  }
  {
    // The tools at three times their size, to check the icons.
    host->resize(1400, 220);
    test::settle();
    bar->move((host->width() - bar->width()) / 2, 24);
    test::settle();
    QImage img(host->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0x2A, 0x30, 0x3A));
    host->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    const QWidget* first = bar->toolButtons().front();
    const QWidget* last = bar->toolButtons().back();
    // At 1400 px the toolbar has one row, so a rectangle from the first button to the last holds
    // all of the tools, with a 4 px margin around them.
    const QRect tools(first->mapTo(host.get(), QPoint(-4, -4)),
                      last->mapTo(host.get(), QPoint(last->width() + 4, last->height() + 4)));
    EXPECT_TRUE(img.copy(tools)
                    .scaled(tools.size() * 3, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    .save(test::screensDir() + "/annotation_toolbar_tools_zoomed.png"));
  }
  host->resize(1400, 220);
  bar->setLive(true, 3);
  test::settle();
  bar->move((host->width() - bar->width()) / 2, 24);
  test::hover(bar->shareIcon());
  // The tooltip is a child of the host, so once its delay has passed it appears in the picture
  // along with the badge.
  QTest::qWait(Tip::kDelayMs + 150);
  shot("annotation_toolbar_live_badge.png");
  test::unhover(bar->shareIcon());
  controller.setTool(DrawTool::arrow);
  test::settle();
  shot("annotation_toolbar_shift_hint.png");
}

}  // namespace
}  // namespace vp::annotation::toolbar_tests

/*
 * Drives one image viewer through a fake host and checks painting, editing, saving, paging, export
 * and teardown. The host is a map of rows: inputsFor() turns a row into viewer inputs, the save
 * callback writes the text back into the row, and showRow() hands a row to the living viewer.
 * Flags on the fixture make saves and loads fail or wait, and the test runs the held callbacks
 * itself. Bytes reach the viewer twice, as the child widget and through the loader; the loader's
 * bytes give the size that the notes and the canvas depend on.
 */
#include "presentation/widgets/annotatable_image_viewer/annotatable_image_viewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <map>
#include <memory>

#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/annotatable_image_viewer/contain_fit_image.h"
#include "presentation/widgets/annotatable_image_viewer/viewer_parts.h"
#include "presentation/widgets/annotation/annotation_canvas.h"
#include "presentation/widgets/annotation/annotation_toolbar.h"
#include "presentation/widgets/annotation/annotation_toolbar_parts.h"
#include "services/export/save_file_dialog.h"
#include "state/container/provider_container.h"
#include "support/screens_dir.h"
#include "../kit_test_support.h"

namespace vp::annotation {
namespace {

// Returns empty bytes when the format cannot be written, for example webp without its plugin; the
// caller has to skip such a case.
QByteArray encode(const QImage& img, const char* format) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (!writer.write(img)) return {};
  return out;
}

// A dark screenshot with a red 6 x 6 mark centred on pixel (100, 100).
QImage shot(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(QColor(30, 34, 40));
  // Pixels 97 to 102 cover the span from 97 to 103, whose middle is 100. The bounds check lets
  // images too small for the mark, such as 1 x 1, go without it.
  for (int y = 97; y < 103; ++y)
    for (int x = 97; x < 103; ++x)
      if (x < w && y < h) img.setPixelColor(x, y, QColor(255, 0, 0));
  return img;
}

// The default colour is pure opaque green, which centresIn() and the test with many notes search
// for in their grabs.
DrawingBase base(const std::string& id, Argb color = 0xFF00FF00u) {
  DrawingBase b;
  b.id = id;
  b.color = color;
  b.lineWidth = 3;
  return b;
}

// cx and cy are the centre: a 30 x 30 rectangle at (100, 100) spans 85 to 115 in both directions.
DrawingPtr rectAt(const std::string& id, double cx, double cy, double w = 40, double h = 40) {
  return std::make_shared<RectangleDrawing>(base(id), cx, cy, w, h);
}

std::string textOf(const DrawingList& items) { return drawingsToJsonText(items).value_or(""); }

QStringList snacks(QWidget& window) {
  QStringList out;
  for (auto* l : window.findChildren<QLabel*>(QStringLiteral("vpSnackBar")))
    if (l->isVisible()) out << l->text();
  return out;
}

// Runs posted work (the worker's answer included) until `done` holds or about 10 s pass.
template <class F>
bool waitFor(F done) {
  for (int i = 0; i < 1000 && !done(); ++i) QTest::qWait(10);
  return done();
}

// The host: rows of screenshots with their stored text, callbacks recorded, saves that
// fail or wait on demand.
class ViewerTest : public ::testing::Test {
 protected:
  struct Row {
    // No value stands for no stored notes; saving an emptied canvas writes exactly this back.
    std::optional<std::string> text;
    bool visible = true;
    QByteArray bytes;
  };

  void SetUp() override {
    window.resize(1200, 800);
    window.show();
    test::settle();
  }
  void TearDown() override {
    // The viewer goes before settling, so that work posted by its destruction runs while the rest
    // of the fixture is still there.
    viewer.reset();
    test::settle();
  }

  ImageBytesLoader loaderOf(const std::string& id) {
    // One loader is kept per item, because the viewer loads again when it is given a different
    // one. Erase the entry to force a reload.
    auto& l = loaders[id];
    if (!l)
      l = makeImageBytesLoader([this, id](ImageBytesDone done) {
        // The row is read when the load runs, not when the loader is made, so a test can swap the
        // bytes between mounts. Holding is looked at before failing and wins if both flags are
        // set.
        ++loads;
        if (holdLoads) {
          heldLoads.push_back(std::move(done));
          return;
        }
        if (failLoads) {
          done({std::nullopt, QStringLiteral("file is gone")});
          return;
        }
        done({rows[id].bytes, {}});
      });
    return l;
  }

  AnnotatableImageViewerInputs inputsFor(const std::string& id, bool withSave = true, bool withLoader = true) {
    AnnotatableImageViewerInputs in;
    const Row& r = rows[id];
    // Taken from the row at this moment: a save changes the row, and the viewer learns of it only
    // through new inputs.
    in.annotationsJson = r.text;
    in.annotationsVisible = r.visible;
    in.itemId = id;
    if (withSave)
      in.onAnnotationsSaved = [this, id](std::optional<std::string> text, SaveDone done) {
        // Recorded when asked, before the outcome is known, so failed and held saves are in the
        // list too.
        saves.emplace_back(id, text);
        if (failSaves) {
          done({false, QStringLiteral("disk full")});
        } else if (holdSaves) {
          // The row stays as it was until the test runs this entry, which then reports success.
          heldSaves.push_back([this, id, text, done] {
            rows[id].text = text;
            done({true, {}});
          });
        } else {
          rows[id].text = text;
          done({true, {}});
        }
      };
    in.onVisibilityChanged = [this](bool v) { visibilityCalls.push_back(v); };
    if (withLoader) in.loadImageBytes = loaderOf(id);
    // Reads the fixture's pointer, so the viewer has to be stored there before its mode changes.
    in.onDrawingModeChanged = [this] { modeChanges.push_back(viewer->isDrawing()); };
    return in;
  }

  void mount(const std::string& id, bool withSave = true, bool withLoader = true, QSize box = {1200, 800}) {
    // The new viewer is built before the assignment destroys the old one, so for a moment both are
    // children of the window.
    viewer = std::make_unique<AnnotatableImageViewer>(container, ContainFitImage::fromBytes(rows[id].bytes),
                                                      inputsFor(id, withSave, withLoader), &window);
    viewer->setGeometry(QRect(QPoint(0, 0), box));
    viewer->show();
    test::settle();
  }
  // The host's live query after a write, or its paging to another row.
  void showRow(const std::string& id) {
    // The viewer itself is kept, unlike in mount(), so drawing mode carries over to the next item.
    viewer->setChild(ContainFitImage::fromBytes(rows[id].bytes));
    viewer->setInputs(inputsFor(id));
    test::settle();
  }
  void enter() {
    viewer->enterDrawing();
    test::settle();
  }

  void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    // The position is in canvas coordinates, not image points; drawRect() converts before calling.
    QMouseEvent e(type, at, viewer->canvas()->mapToGlobal(at),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(viewer->canvas(), &e);
  }
  // A rectangle dragged with the pointer between two image points.
  void drawRect(Offset from, Offset to) {
    AnnotationCanvas* c = viewer->canvas();
    viewer->controller().setTool(DrawTool::rectangle);
    mouse(QEvent::MouseButtonPress, c->toCanvas(from), Qt::LeftButton);
    mouse(QEvent::MouseMove, c->toCanvas(to), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, c->toCanvas(to), Qt::NoButton);
  }
  void clickAction(const char* name) {
    QWidget* a = viewer->toolbar()->action(QString::fromLatin1(name));
    // Stops only this helper when the toolbar has no such button; the calling test goes on.
    ASSERT_NE(a, nullptr) << name;
    QTest::mouseClick(a, Qt::LeftButton, Qt::NoModifier, a->rect().center());
    test::settle();
  }
  // Null when no question is open, so it also serves as the check for that.
  QLabel* dialogBody() { return window.findChild<QLabel*>(QStringLiteral("unsavedNotesBody")); }
  void answer(const char* button) {
    auto* b = window.findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b, Qt::LeftButton);
    test::settle();
  }

  // Container and window stand above viewer so that they outlive it.
  state::ProviderContainer container;
  QWidget window;
  std::unique_ptr<AnnotatableImageViewer> viewer;
  std::map<std::string, Row> rows;
  std::map<std::string, ImageBytesLoader> loaders;
  std::vector<std::pair<std::string, std::optional<std::string>>> saves;
  std::vector<std::function<void()>> heldSaves;
  std::vector<ImageBytesDone> heldLoads;
  std::vector<bool> visibilityCalls, modeChanges;
  bool failSaves = false, holdSaves = false, failLoads = false, holdLoads = false;
  int loads = 0;
};

TEST_F(ViewerTest, StoredTextDecidesTheNotesButtonAndWhatIsPainted) {
  const std::string two = textOf({rectAt("a", 50, 50), rectAt("b", 150, 50)});
  // Cuts the brackets off [a,b] and rebuilds it as [a,b,bad]; badFirst becomes [17,a,b]. In both,
  // the two good notes have to survive.
  const std::string oneBad = "[" + two.substr(1, two.size() - 2) + ",{\"type\":\"nope\"}]";
  const std::string badFirst = "[17," + two.substr(1);
  // The button depends on the text and not on what can be read from it: no text, an empty one and
  // exactly [] hide it, while [ ] with a blank inside, or broken JSON, shows it with nothing
  // painted.
  struct Case {
    const char* name;
    std::optional<std::string> text;
    bool button;
    size_t painted;
  } cases[] = {
      {"none", std::nullopt, false, 0},
      {"empty text", std::string(), false, 0},
      {"[]", std::string("[]"), false, 0},
      {"[ ]", std::string("[ ]"), true, 0},
      {"an object", std::string("{\"type\":\"rectangle\"}"), true, 0},
      {"not JSON", std::string("[{"), true, 0},
      {"two good and a bad one", oneBad, true, 2},
      {"a number first", badFirst, true, 2},
  };
  for (const Case& c : cases) {
    rows["r"] = {c.text, true, encode(shot(400, 300), "png")};
    mount("r");
    EXPECT_EQ(viewer->visibilityButton() != nullptr, c.button) << c.name;
    ASSERT_NE(viewer->notesOverlay(), nullptr);
    EXPECT_EQ(viewer->notesOverlay()->drawings().size(), c.painted) << c.name;
    ASSERT_NE(viewer->pencilButton(), nullptr) << c.name;
  }
  // Hidden notes are not painted but keep their button.
  rows["r"] = {two, false, encode(shot(400, 300), "png")};
  mount("r");
  EXPECT_TRUE(viewer->notesOverlay()->drawings().empty());
  EXPECT_EQ(viewer->visibilityButton()->toolTip(), "Show notes");
  // The inkWell child takes the click. The viewer hands the host the value wanted, here true;
  // applying it would take new inputs from the host.
  QWidget* well = viewer->visibilityButton()->findChild<QWidget*>(QStringLiteral("inkWell"));
  QTest::mouseClick(well, Qt::LeftButton);
  EXPECT_EQ(visibilityCalls, std::vector<bool>{true});
}

TEST_F(ViewerTest, InlineButtonsSitInTheTopRightCornerByTheirSize) {
  rows["r"] = {textOf({rectAt("a", 50, 50)}), true, encode(shot(400, 300), "png")};
  // In the compact case the pencil fills 560 to 592 of the 600 wide viewer, 8 from the edge, and
  // the notes button ends at 554, 6 before it. QRect::right() is the last pixel inside, hence the
  // + 1 below.
  struct Case {
    bool compact;
    int side, inset, gap;
  } cases[] = {{true, 32, 8, 6}, {false, 40, 24, 8}};
  for (const Case& c : cases) {
    auto in = inputsFor("r");
    in.compact = c.compact;
    viewer = std::make_unique<AnnotatableImageViewer>(container, ContainFitImage::fromBytes(rows["r"].bytes), in, &window);
    viewer->setGeometry(0, 0, 600, 400);
    viewer->show();
    test::settle();
    QWidget* pencil = viewer->pencilButton();
    QWidget* notes = viewer->visibilityButton();
    ASSERT_TRUE(pencil && notes);
    const QRect p(pencil->mapTo(viewer.get(), QPoint(0, 0)), pencil->size());
    const QRect n(notes->mapTo(viewer.get(), QPoint(0, 0)), notes->size());
    EXPECT_EQ(p.size(), QSize(c.side, c.side));
    EXPECT_EQ(p.right() + 1, 600 - c.inset);
    EXPECT_EQ(p.top(), c.inset);
    EXPECT_EQ(p.left() - (n.right() + 1), c.gap);
    EXPECT_EQ(notes->toolTip(), "Hide notes");
  }
  auto in = inputsFor("r");
  in.hideInlineControls = true;
  // New inputs on a living viewer take the buttons away, so both have to be fetched again instead
  // of using older pointers.
  viewer->setInputs(in);
  test::settle();
  EXPECT_EQ(viewer->pencilButton(), nullptr);
  EXPECT_EQ(viewer->visibilityButton(), nullptr);
}

TEST_F(ViewerTest, StoredNotesLoadWithoutAnUndoStepAndSavingNoDrawingsHandsNone) {
  rows["r"] = {textOf({rectAt("a", 100, 100)}), true, encode(shot(400, 300), "png")};
  mount("r");
  QWidget* well = viewer->pencilButton()->findChild<QWidget*>(QStringLiteral("inkWell"));
  QTest::mouseClick(well, Qt::LeftButton);
  test::settle();
  ASSERT_TRUE(viewer->isDrawing());
  EXPECT_EQ(modeChanges, std::vector<bool>{true});
  ASSERT_EQ(viewer->controller().drawings().size(), 1u);
  // Stored notes are the starting state, not an edit: neither dirty nor undoable.
  EXPECT_FALSE(viewer->controller().isDirty());
  EXPECT_FALSE(viewer->controller().canUndo());
  EXPECT_FALSE(viewer->isLoading());

  drawRect({200, 150}, {260, 200});
  ASSERT_EQ(viewer->controller().drawings().size(), 2u);
  // One undo takes back the drawn rectangle and stops at the loaded note.
  viewer->controller().undo();
  EXPECT_EQ(viewer->controller().drawings().size(), 1u);
  EXPECT_FALSE(viewer->controller().canUndo());

  // An emptied canvas is handed over as no text, a form for which the viewer shows no notes
  // button.
  viewer->controller().clearAll();
  clickAction("save");
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].second, std::nullopt) << "never \"[]\"";
  EXPECT_FALSE(viewer->controller().isDirty());
  EXPECT_EQ(snacks(window), QStringList{"Notes saved"});

  // Leaving resets the editor; the next entry starts from the stored text again.
  showRow("r");
  clickAction("close");
  EXPECT_FALSE(viewer->isDrawing());
  EXPECT_EQ(modeChanges, (std::vector<bool>{true, false}));
  EXPECT_TRUE(viewer->controller().drawings().empty());
}

TEST_F(ViewerTest, HostsWithoutSaveOrLoaderGetNoButtonForThem) {
  rows["r"] = {textOf({rectAt("a", 100, 100)}), true, encode(shot(400, 300), "png")};
  struct Case {
    bool save, loader;
  } cases[] = {{false, true}, {true, false}, {false, false}};
  for (const Case& c : cases) {
    mount("r", c.save, c.loader);
    enter();
    EXPECT_EQ(viewer->toolbar()->action("save") != nullptr, c.save);
    EXPECT_EQ(viewer->toolbar()->action("export") != nullptr, c.loader);
    // Without a loader there is no size to wait for, so the canvas takes input straight away; a
    // loader that fails leaves it disabled instead.
    EXPECT_TRUE(viewer->canvas()->isEnabled()) << "input at once";
    if (!c.loader) {
      EXPECT_EQ(viewer->canvas()->intrinsicSize(), std::nullopt);
    }
    drawRect({20, 20}, {80, 80});
    EXPECT_EQ(viewer->controller().isDirty(), true);
    clickAction("close");
    // The question comes only where saving is possible; without a save callback, closing drops the
    // drawing directly.
    EXPECT_EQ(dialogBody() != nullptr, c.save);
    if (c.save) answer("discardButton");
    EXPECT_FALSE(viewer->isDrawing());
    EXPECT_TRUE(saves.empty());
  }
}

TEST_F(ViewerTest, TheQuestionNamesItsActionAndOnlyItsButtonsCloseIt) {
  rows["r"] = {std::nullopt, true, encode(shot(400, 300), "png")};
  mount("r");
  enter();
  drawRect({20, 20}, {80, 80});

  clickAction("close");
  ASSERT_NE(dialogBody(), nullptr);
  EXPECT_TRUE(dialogBody()->text().endsWith("closing?"));
  EXPECT_TRUE(dialogBody()->text().startsWith("You have unsaved changes on this screenshot. Save before "));
  EXPECT_FALSE(viewer->canvas()->isEnabled()) << "no key reaches the canvas meanwhile";
  auto* layer = window.findChild<OverlayLayer*>();
  ASSERT_NE(layer, nullptr);
  // The point (5, 5) is on the layer, outside the question's box.
  QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
  test::settle();
  ASSERT_NE(dialogBody(), nullptr) << "a barrier click leaves it open";
  answer("cancelButton");
  EXPECT_EQ(dialogBody(), nullptr);
  EXPECT_TRUE(viewer->isDrawing());
  EXPECT_TRUE(viewer->canvas()->isEnabled());

  std::vector<bool> answers;
  // The guard answers through its callback: false keeps the host where it is, true lets it move
  // on. Nothing is called while the question is open.
  viewer->requestNavigationGuard([&](bool ok) { answers.push_back(ok); });
  ASSERT_NE(dialogBody(), nullptr);
  EXPECT_TRUE(dialogBody()->text().endsWith("switching trades?"));
  answer("cancelButton");
  EXPECT_EQ(answers, std::vector<bool>{false});
  EXPECT_TRUE(viewer->controller().isDirty());

  clickAction("close");
  answer("saveButton");
  EXPECT_FALSE(viewer->isDrawing());
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(AnnotatableImageViewer::parseAnnotations(saves[0].second).size(), 1u);

  // Nothing unsaved, or viewing mode: the guard answers at once.
  viewer->requestNavigationGuard([&](bool ok) { answers.push_back(ok); });
  EXPECT_EQ(answers, (std::vector<bool>{false, true}));
}

TEST_F(ViewerTest, NotesSavedOnlyOnceTheHostWroteThemAndAFailedSaveStaysUnsaved) {
  rows["r"] = {std::nullopt, true, encode(shot(400, 300), "png")};
  mount("r");
  enter();
  drawRect({20, 20}, {80, 80});

  failSaves = true;
  clickAction("save");
  EXPECT_EQ(snacks(window), QStringList{"Save failed: disk full"});
  EXPECT_TRUE(viewer->controller().isDirty());
  // A failing save from the guard keeps the viewer where it was.
  std::vector<bool> answers;
  // Save is chosen but does not succeed, so the answer is the same as for cancel and the drawing
  // is kept.
  viewer->requestNavigationGuard([&](bool ok) { answers.push_back(ok); });
  answer("saveButton");
  EXPECT_EQ(answers, std::vector<bool>{false});
  EXPECT_EQ(viewer->controller().drawings().size(), 1u);
  clickAction("close");
  answer("saveButton");
  EXPECT_TRUE(viewer->isDrawing());
  EXPECT_TRUE(viewer->controller().isDirty());

  // The save callback looks at failSaves first, so it has to be off for holding to take effect.
  failSaves = false;
  holdSaves = true;
  clickAction("save");
  // The earlier failure message may still be showing, so the list is searched instead of compared.
  EXPECT_FALSE(snacks(window).contains("Notes saved"));
  EXPECT_TRUE(viewer->controller().isDirty());
  ASSERT_EQ(heldSaves.size(), 1u);
  // The host finishes its write here. Only now does the viewer report success and turn clean.
  heldSaves[0]();
  test::settle();
  EXPECT_TRUE(snacks(window).contains("Notes saved"));
  EXPECT_FALSE(viewer->controller().isDirty());

  // An edit made while the host writes stays unsaved.
  heldSaves.clear();
  clickAction("save");
  // Drawn between the request and its answer: the text being saved lacks this rectangle, so the
  // late success must not mark the canvas clean.
  drawRect({120, 120}, {180, 180});
  heldSaves.at(0)();
  test::settle();
  EXPECT_TRUE(viewer->controller().isDirty());
}

TEST_F(ViewerTest, PagingInDrawingModeShowsTheNextItemsNotesAndSavesOnlyItsRow) {
  struct Case {
    const char* name;
    bool unsaved;
    const char* answer;  // for the question, when there is one
  } cases[] = {{"nothing unsaved", false, nullptr}, {"after save", true, "saveButton"}, {"after discard", true, "discardButton"}};
  for (const Case& c : cases) {
    saves.clear();
    // Rows are set anew because an earlier case has saved over them.
    rows["A"] = {textOf({rectAt("a1", 100, 100)}), true, encode(shot(400, 300), "png")};
    rows["B"] = {textOf({rectAt("b1", 300, 200), rectAt("b2", 50, 250)}), true, encode(shot(800, 500), "png")};
    mount("A");
    enter();
    ASSERT_EQ(viewer->controller().drawings().size(), 1u) << c.name;
    if (c.unsaved) drawRect({20, 20}, {80, 80});
    bool moved = false;
    // The host asks before it pages. Without unsaved work the answer is there at once; otherwise
    // it comes with the button.
    viewer->requestNavigationGuard([&](bool ok) { moved = ok; });
    if (c.answer) answer(c.answer);
    ASSERT_TRUE(moved) << c.name;
    // This is 1 after saving and 0 in the other two cases; what is saved from here on has to
    // belong to B.
    const size_t savesOfA = saves.size();

    showRow("B");
    EXPECT_TRUE(viewer->isDrawing()) << c.name;
    EXPECT_EQ(viewer->intrinsicSize(), QSizeF(800, 500)) << c.name;
    ASSERT_EQ(viewer->controller().drawings().size(), 2u) << c.name;
    EXPECT_EQ(viewer->controller().drawings()[0]->id(), "b1") << c.name;
    EXPECT_FALSE(viewer->controller().isDirty()) << c.name;
    EXPECT_FALSE(viewer->controller().canUndo()) << c.name;

    drawRect({400, 100}, {450, 150});
    clickAction("save");
    ASSERT_EQ(saves.size(), savesOfA + 1) << c.name;
    EXPECT_EQ(saves.back().first, "B") << c.name;
    // B's two notes and the new rectangle make 3; a1 among them would mean that A's notes had been
    // written into B's row.
    const DrawingList written = AnnotatableImageViewer::parseAnnotations(saves.back().second);
    ASSERT_EQ(written.size(), 3u) << c.name;
    for (const DrawingPtr& d : written) EXPECT_NE(d->id().substr(0, 1), "a") << c.name;
    for (size_t i = 0; i < savesOfA; ++i) EXPECT_EQ(saves[i].first, "A") << c.name;
  }
}

TEST_F(ViewerTest, ItemsAreBlockedFromInputAndSaveUntilTheNextItemsSizeIsKnown) {
  rows["A"] = {textOf({rectAt("a1", 100, 100)}), true, encode(shot(400, 300), "png")};
  rows["B"] = {textOf({rectAt("b1", 300, 200)}), true, encode(shot(800, 500), "png")};
  mount("A");
  enter();
  // Set after A has loaded, so only B's bytes wait.
  holdLoads = true;
  showRow("B");
  EXPECT_TRUE(viewer->isLoading());
  EXPECT_FALSE(viewer->canvas()->isEnabled());
  EXPECT_TRUE(viewer->controller().drawings().empty()) << "A's notes are gone at once";
  // The canvas is empty until B's size is known, so a save let through here would replace B's
  // stored note with nothing.
  clickAction("save");
  EXPECT_TRUE(saves.empty());
  ASSERT_EQ(heldLoads.size(), 1u);
  // The bytes arrive: the size is resolved, B's note loads and the canvas takes input again.
  heldLoads[0]({rows["B"].bytes, {}});
  test::settle();
  EXPECT_FALSE(viewer->isLoading());
  EXPECT_TRUE(viewer->canvas()->isEnabled());
  ASSERT_EQ(viewer->controller().drawings().size(), 1u);
  EXPECT_EQ(viewer->controller().drawings()[0]->id(), "b1");
}

// Where the red mark's centre and the green frame's centre land in a grab of the viewer.
struct Centres {
  QPointF mark, frame;
};
// The mark is averaged; the frame, an outline, is taken by its outer bounds. Pixel x covers x to x
// + 1, so half a pixel is added: columns 97 to 102 average 99.5 and give 100, and frame columns 85
// to 114 give (85 + 114 + 1) / 2 = 100. A colour that is not found gives (-1, -1).
Centres centresIn(const QImage& img) {
  double mx = 0, my = 0, mn = 0;
  int fx0 = INT_MAX, fy0 = INT_MAX, fx1 = -1, fy1 = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 60 && c.blue() < 60) {
        mx += x;
        my += y;
        ++mn;
      }
      if (c.green() > 200 && c.red() < 80 && c.blue() < 80) {
        fx0 = std::min(fx0, x);
        fy0 = std::min(fy0, y);
        fx1 = std::max(fx1, x);
        fy1 = std::max(fy1, y);
      }
    }
  return {mn ? QPointF(mx / mn + 0.5, my / mn + 0.5) : QPointF(-1, -1),
          fx1 >= 0 ? QPointF((fx0 + fx1 + 1) / 2.0, (fy0 + fy1 + 1) / 2.0) : QPointF(-1, -1)};
}

TEST_F(ViewerTest, ARectangleStoredAtAPixelIsPaintedOverThatPixelInBothModes) {
  rows["r"] = {textOf({rectAt("a", 100, 100, 30, 30)}), true, encode(shot(400, 300), "png")};
  // The two boxes put the free space on different sides: 400 x 300 fits 900 x 300 at scale 1 with
  // 250 left and right, and 300 x 700 at 0.75 with 237.5 above and below. The 30 x 30 frame is
  // large enough to leave the red mark inside it uncovered.
  struct Case {
    const char* name;
    QSize box;
    bool drawing;
    ViewTransform view;
  } cases[] = {
      {"wide, viewing", {900, 300}, false, {}},
      {"tall, viewing", {300, 700}, false, {}},
      {"wide, drawing", {900, 300}, true, {}},
      {"tall, drawing", {300, 700}, true, {}},
      {"wide, drawing at 2", {900, 300}, true, {2, {-30, -20}}},
      {"tall, drawing at 2", {300, 700}, true, {2, {-10, -60}}},
  };
  for (const Case& c : cases) {
    mount("r", true, true, c.box);
    if (c.drawing) {
      enter();
      viewer->controller().setView(c.view);
      viewer->toolbar()->hide();  // it may cover the mark; alignment is what is looked at
      test::settle();
    }
    const QImage img = viewer->grab().toImage();
    const Centres got = centresIn(img);
    // -1 means the colour was not in the picture; without this, two misses would compare as equal.
    ASSERT_GE(got.mark.x(), 0) << c.name;
    ASSERT_GE(got.frame.x(), 0) << c.name;
    EXPECT_NEAR(got.mark.x(), got.frame.x(), 1.5) << c.name;
    EXPECT_NEAR(got.mark.y(), got.frame.y(), 1.5) << c.name;
  }
}

class RecordingDir {
 public:
  // Members are built in the order of declaration, so dir has to stand before path. The folder and
  // the export in it are deleted with this object.
  RecordingDir() : path(dir.path() + "/out.png") {}
  QTemporaryDir dir;
  QString path;
};

TEST_F(ViewerTest, ExportWritesTheAnnotatedPngWhereTheDialogSays) {
  const DrawingBase b = base("x", 0xFFFF0000u);
  // The points are offsets from the centre (500, 300). Taken as image points, (-40, -20) would lie
  // outside the picture and enlarge the export.
  auto stroke = std::make_shared<PencilPermanent>(b, std::vector<Offset>{{-40, -20}, {40, 20}}, 500.0, 300.0, 80.0,
                                                  40.0, 80.0, 40.0);
  // The export grows to take in what lies outside the image: an arrow end at x = -50 adds 50 and
  // gives 1050, and a 100 wide rectangle centred at 990 reaches 1040. The item at 1e7 is held to
  // 1500 x 900, half as much again on each axis. A picture that has grown gets the -full name.
  struct Case {
    const char* name;
    DrawingList drawings;
    QSize size;
    bool full;
  } cases[] = {
      {"no drawings", {}, {1000, 600}, false},
      {"arrow end at (-50, 20)", {std::make_shared<ArrowDrawing>(b, Offset{100, 20}, Offset{-50, 20})}, {1050, 600}, true},
      {"rectangle at (990, 300)", {rectAt("r", 990, 300, 100, 50)}, {1040, 600}, true},
      {"an item at (1e7, 1e7)", {std::make_shared<ArrowDrawing>(b, Offset{1e7, 1e7}, Offset{1e7, 1e7})}, {1500, 900}, true},
      {"a boxed stroke inside", {stroke}, {1000, 600}, false},
  };
  rows["r"] = {std::nullopt, true, encode(shot(1000, 600), "png")};
  for (const Case& c : cases) {
    mount("r");
    enter();
    viewer->controller().replaceDrawings(c.drawings);
    RecordingDir out;
    // Plays the user's choice of path and records the request.
    auto dialog = std::make_shared<ScriptedSaveFileDialog>(out.path.toStdString());
    viewer->setSaveFileDialog(dialog);
    int finished = 0;
    QObject::connect(viewer.get(), &AnnotatableImageViewer::exportFinished, [&] { ++finished; });
    clickAction("export");
    // The export finishes on a worker, so the signal is waited for; it comes after a cancel or a
    // failure as well.
    ASSERT_TRUE(waitFor([&] { return finished == 1; })) << c.name;
    ASSERT_EQ(dialog->requests.size(), 1u);
    const SaveFileRequest& r = dialog->requests[0];
    EXPECT_EQ(r.title, "Export Annotations");
    EXPECT_EQ(r.allowedExtensions, std::vector<std::string>{"png"});
    EXPECT_EQ(QString::fromStdString(r.suggestedFileName).endsWith("-full.png"), c.full) << c.name;
    EXPECT_TRUE(QString::fromStdString(r.suggestedFileName).startsWith("notes-")) << c.name;
    EXPECT_EQ(QImage(out.path).size(), c.size) << c.name;
    EXPECT_TRUE(snacks(window).contains("Annotations exported")) << c.name;
  }

  // Cancelling shows nothing; undecodable bytes and a failing write say why.
  struct Failure {
    const char* name;
    QByteArray bytes;
    std::optional<std::string> path;
    bool failed;
  } failures[] = {
      {"cancel", encode(shot(1000, 600), "png"), std::nullopt, false},
      {"undecodable", QByteArray("definitely not a picture"), std::string("/tmp/never.png"), true},
      {"unwritable path", encode(shot(64, 64), "png"), std::string("/nonexistent-dir/sub/out.png"), true},
  };
  for (const Failure& f : failures) {
    // The loader reads these bytes at its next load, and mount() builds the child from them too.
    rows["r"].bytes = f.bytes;
    mount("r");
    enter();
    auto dialog = std::make_shared<ScriptedSaveFileDialog>(f.path);
    viewer->setSaveFileDialog(dialog);
    // Messages left from earlier exports would be counted below. findChildren() returns a list of
    // its own, so deleting during the loop does not disturb it.
    for (QWidget* s : window.findChildren<QLabel*>(QStringLiteral("vpSnackBar"))) delete s;
    int finished = 0;
    QObject::connect(viewer.get(), &AnnotatableImageViewer::exportFinished, [&] { ++finished; });
    clickAction("export");
    ASSERT_TRUE(waitFor([&] { return finished == 1; })) << f.name;
    const QStringList shown = snacks(window);
    if (f.failed) {
      ASSERT_EQ(shown.size(), 1) << f.name;
      EXPECT_TRUE(shown[0].startsWith("Export failed: ")) << f.name;
      // The prefix is 15 characters long, so a reason has to follow it.
      EXPECT_GT(shown[0].size(), 15) << f.name;
    } else {
      EXPECT_TRUE(shown.isEmpty()) << f.name;
    }
  }
}

TEST_F(ViewerTest, BadBytesAndLoadersLeaveTheSizeUnresolvedAndTheCanvasIdle) {
  const std::string notes = textOf({rectAt("a", 10, 10)});
  const QByteArray gif = QByteArray::fromHex(
      "47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");
  struct Case {
    const char* name;
    QByteArray bytes;
    bool fail;
    std::optional<QSizeF> size;
  } cases[] = {
      {"undecodable", QByteArray("\x89PNG garbage", 12), false, std::nullopt},
      {"empty", QByteArray(), false, std::nullopt},
      {"failing loader", encode(shot(10, 10), "png"), true, std::nullopt},
      {"1 x 1", encode(shot(1, 1), "png"), false, QSizeF(1, 1)},
      {"gif", gif, false, QSizeF(1, 1)},
      {"webp", encode(shot(40, 30), "webp"), false, QSizeF(40, 30)},
  };
  for (const Case& c : cases) {
    // Without a webp writer in Qt, encode() has returned nothing, and the case would be the same
    // as the empty one.
    if (QByteArray(c.name) == "webp" && !QImageWriter::supportedImageFormats().contains("webp")) continue;
    rows["r"] = {notes, true, c.bytes};
    failLoads = c.fail;
    mount("r");
    EXPECT_EQ(viewer->intrinsicSize(), c.size) << c.name;
    // Notes are placed in image pixels, so without a size none are painted although the stored
    // text is good.
    EXPECT_EQ(viewer->notesOverlay()->drawings().empty(), !c.size) << c.name;
    enter();
    EXPECT_EQ(viewer->canvas()->isEnabled(), c.size.has_value()) << c.name;
  }
  // One resolution per loader: entering drawing mode and saving do not load again.
  failLoads = false;
  rows["r"] = {notes, true, encode(shot(50, 40), "png")};
  // The count runs across viewers, so it starts over for this one.
  loads = 0;
  mount("r");
  enter();
  clickAction("save");
  EXPECT_EQ(loads, 1);
  // A new loader starts again.
  loaders.erase("r");
  rows["r"].bytes = encode(shot(70, 20), "png");
  // The child still shows the old picture; the new size comes from the new loader alone.
  viewer->setInputs(inputsFor("r"));
  test::settle();
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(viewer->intrinsicSize(), QSizeF(70, 20));
}

TEST_F(ViewerTest, HugeOrDeepStoredTextKeepsItsGoodItems) {
  std::string many = "[";
  // Even items are complete; odd ones have a type and nothing else and are dropped, so 50000
  // remain.
  for (int i = 0; i < 100000; ++i) {
    if (i) many += ',';
    many += i % 2 ? std::string("{\"type\":\"rectangle\"}") : rectAt("r" + std::to_string(i), i % 400, 50)->toJsonText();
  }
  many += "]";
  EXPECT_EQ(AnnotatableImageViewer::parseAnnotations(many).size(), 50000u);
  std::string deep = "[" + rectAt("ok", 1, 1)->toJsonText() + ",";
  // One item made of 100000 nested arrays: parsing has to get past that depth and still return the
  // note before it.
  deep += std::string(100000, '[') + std::string(100000, ']') + "]";
  EXPECT_EQ(AnnotatableImageViewer::parseAnnotations(deep).size(), 1u);

  // Parsed once per text, not at every rebuild.
  rows["r"] = {many, true, encode(shot(400, 300), "png")};
  mount("r");
  const DrawingList& first = viewer->parsedAnnotations();
  // The same item address after new inputs with equal text shows that the parsed list was kept.
  const DrawingItem* item = first.front().get();
  viewer->setInputs(inputsFor("r"));
  EXPECT_EQ(viewer->parsedAnnotations().front().get(), item);
  // So many notes are pictured on a worker; they show once the picture is there.
  ASSERT_TRUE(waitFor([&] { return viewer->notesOverlay()->notesReady(); }));
  const QImage shown = viewer->grab().toImage();
  bool green = false;
  // 400 x 300 fills the height of the 1200 x 800 viewer at 800 / 300 = 2.667, so image y 50 lands
  // on row 133. The frames are 40 high around that y, so their left and right sides cross the row.
  for (int x = 0; x < shown.width() && !green; ++x)
    green = shown.pixelColor(x, 133).green() > 200;  // across the frames at image y 50
  EXPECT_TRUE(green);
}

TEST_F(ViewerTest, AViewerDestroyedWhileItsHostOrDialogIsPendingIgnoresTheAnswers) {
  rows["r"] = {std::nullopt, true, encode(shot(400, 300), "png")};
  // A save the host finishes later.
  holdSaves = true;
  mount("r");
  enter();
  drawRect({20, 20}, {80, 80});
  clickAction("save");
  // The host still holds the done callback and runs it after the viewer is gone.
  viewer.reset();
  heldSaves.at(0)();
  test::settle();
  // The question still open.
  mount("r");
  enter();
  drawRect({20, 20}, {80, 80});
  std::vector<bool> answers;
  viewer->requestNavigationGuard([&](bool ok) { answers.push_back(ok); });
  // The question belongs to the window and outlives the viewer. Its button can still be pressed,
  // but with the viewer gone the guard answers false, once, even for discard.
  viewer.reset();
  answer("discardButton");
  EXPECT_EQ(answers, std::vector<bool>{false});
  // A load that never completes, then one that answers after the viewer is gone.
  holdLoads = true;
  // Leaves only the callbacks of the next mount in the list.
  heldLoads.clear();
  loaders.clear();
  mount("r");
  viewer.reset();
  for (auto& done : heldLoads) done({rows["r"].bytes, {}});
  // An export whose worker answers after the viewer is gone.
  holdLoads = false;
  loaders.clear();
  mount("r");
  enter();
  viewer->setSaveFileDialog(std::make_shared<ScriptedSaveFileDialog>());
  clickAction("export");
  viewer.reset();
  // Gives the worker time to post its answer, which settling then delivers.
  QTest::qWait(200);
  test::settle();
  // Getting here without a crash is the result; most of the steps above have nothing else to
  // compare.
  SUCCEED();
}

TEST_F(ViewerTest, ScreensOfBothModesAndTheQuestion) {
  QImage img(1600, 900, QImage::Format_RGB32);
  img.fill(QColor(24, 28, 34));
  {
    // The enclosing block ends the painter before img is encoded below.
    QPainter p(&img);
    p.setPen(QPen(QColor(60, 180, 120), 6));
    for (int i = 0; i < 16; ++i) p.drawLine(i * 100, 700 - (i * 37) % 400, (i + 1) * 100, 700 - ((i + 1) * 37) % 400);
  }
  DrawingBase t = base("t", 0xFFF5F5F7u);
  t.lineWidth = 28;
  rows["r"] = {textOf({rectAt("a", 500, 350, 300, 160), std::make_shared<ArrowDrawing>(base("b", 0xFFFFB020u), Offset{950, 150}, Offset{700, 300}),
                       std::make_shared<TextDrawing>(t, "Entry here", Offset{950, 110}, 1030, 127, 160, 34, 160, 34, 28)}),
               true, encode(img, "png")};
  // The viewer is 700 high in an 800 high window, hence the 1200 x 700 grabs of the window.
  mount("r", true, true, {1200, 700});
  EXPECT_TRUE(viewer->grab().save(test::screensDir() + "/annotatable_viewer_viewing.png"));
  enter();
  drawRect({1100, 600}, {1300, 700});
  test::settle();
  EXPECT_TRUE(window.grab(QRect(0, 0, 1200, 700)).save(test::screensDir() + "/annotatable_viewer_drawing.png"));
  clickAction("close");
  // The question lies over the window and not inside the viewer, so the window is grabbed, after a
  // wait that lets it finish appearing.
  QTest::qWait(300);
  test::settle();
  EXPECT_TRUE(window.grab(QRect(0, 0, 1200, 700)).save(test::screensDir() + "/annotatable_viewer_question.png"));
  answer("discardButton");
}

}  // namespace
}  // namespace vp::annotation

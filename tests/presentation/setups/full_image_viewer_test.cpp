// The setup full-image viewer over a real database: stepping through a block's images with
// the keys and the side toolbar behind the unsaved-notes guard, Escape, notes written
// through the setups DAO, and the list held as it was opened.
#include "presentation/screens/setups/widgets/setup_full_image_viewer.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QGraphicsEffect>
#include <QPushButton>

#include "../accessibility_walk.h"
#include "presentation/screens/setups/widgets/setup_image_tile.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/annotatable_image_viewer/annotatable_image_viewer.h"
#include "presentation/widgets/annotation/annotation_canvas.h"
#include "presentation/widgets/annotation/annotation_side_toolbar.h"
#include "presentation/widgets/annotation/annotation_toolbar.h"
#include "presentation/widgets/annotation/annotation_toolbar_parts.h"
#include "setups_widgets_fixture.h"

namespace vp::ui_tests {
namespace {

using setups::_FullImageViewer;

constexpr const char* kOneRect =
    R"([{"type":"rectangle","id":"r1","color":4278255360,"lineWidth":3,"opacity":100,"cx":60,"cy":50,"w":40,"h":30}])";

class SetupFullImageViewerTest : public SetupWidgetsDbTest {
 protected:
  // Three images in the good-entry block; the panel opened on `index`.
  _FullImageViewer* openOn(int index, int count = 3) {
    addSetupRow("s1");
    for (int i = 0; i < count; ++i)
      addImageRow("s1", "i" + std::to_string(i), "good_entry", i, QColor(40 + 60 * i, 80, 140 - 30 * i),
                  i == 0 ? std::optional<std::string>("First entry on the retest") : std::nullopt);
    mount("s1");
    section = panel->section("builtin_good_entry");
    section->setExpanded(true);
    test::settle();
    click(section->tiles().at(index)->imageBox());
    viewer = section->openViewer();
    if (viewer) waitFor([&] { return viewer->pictureReady(); });
    test::settle();
    return viewer;
  }
  void key(int k) {
    QTest::keyClick(viewer, static_cast<Qt::Key>(k));
    test::settle();
  }
  QWidget* part(const char* name) { return viewer->toolbar()->part(QString::fromLatin1(name)); }
  QLabel* guardBody() { return window.findChild<QLabel*>(QStringLiteral("unsavedNotesBody")); }
  void answer(const char* button) {
    auto* b = window.findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b, Qt::LeftButton);
    test::settle();
  }
  void drawSomething() {
    auto* v = viewer->imageViewer();
    v->enterDrawing();
    waitFor([&] { return v->isDrawing() && !v->isLoading(); });
    v->controller().addDrawing(
        std::make_shared<annotation::RectangleDrawing>(annotation::DrawingBase{"d1", 0xFFFF0000u, 3, 100}, 50, 50, 30, 30));
    v->controller().commit();
    test::settle();
  }

  setups::_CategorySection* section = nullptr;
  _FullImageViewer* viewer = nullptr;
};

TEST_F(SetupFullImageViewerTest, OneImageHasNoStepsNorPositionAndArrowsDoNothing) {
  ASSERT_NE(openOn(0, 1), nullptr);
  EXPECT_EQ(part("prevNext"), nullptr);
  EXPECT_EQ(part("prev"), nullptr);
  EXPECT_EQ(part("next"), nullptr);
  EXPECT_FALSE(viewer->toolbar()->inputs().currentNumber.has_value());
  for (int k : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up}) key(k);
  EXPECT_EQ(viewer->currentIndex(), 0);
  EXPECT_FALSE(viewer->pictureBroken());
  ASSERT_TRUE(viewer->captionLabel()->isVisible());
  EXPECT_EQ(viewer->captionLabel()->text(), "First entry on the retest");
  // The viewer fades in over the blurred page; the picture is taken once it is fully there.
  QWidget* host = viewer->parentWidget();
  ASSERT_NE(host, nullptr);
  EXPECT_TRUE(waitFor([&] { return host->graphicsEffect() == nullptr; }));
  test::settle();
  window.grab().save(test::screensDir() + "/setup_full_image_viewer.png");
}

TEST_F(SetupFullImageViewerTest, OnTheLastImageRightDoesNothingAndLeftMovesBack) {
  ASSERT_NE(openOn(2), nullptr);
  ASSERT_NE(part("prevNext"), nullptr);
  EXPECT_EQ(viewer->toolbar()->inputs().currentNumber, 3);
  EXPECT_TRUE(viewer->toolbar()->inputs().canPrev);
  EXPECT_FALSE(viewer->toolbar()->inputs().canNext);
  key(Qt::Key_Right);
  EXPECT_EQ(viewer->currentIndex(), 2) << "no wrap-around";
  key(Qt::Key_Left);
  EXPECT_EQ(viewer->currentIndex(), 1);
  EXPECT_EQ(viewer->imageViewer()->inputs().itemId, "i1");
  EXPECT_EQ(viewer->toolbar()->inputs().currentNumber, 2);
  key(Qt::Key_Up);
  EXPECT_EQ(viewer->currentIndex(), 0);
  EXPECT_FALSE(viewer->toolbar()->inputs().canPrev);
  key(Qt::Key_Down);
  EXPECT_EQ(viewer->currentIndex(), 1);

  // The list is the one opened: an image added meanwhile changes neither count nor order,
  // a caption written to the shown row shows at once.
  addImageRow("s1", "late", "good_entry", 9);
  conn().run("UPDATE setup_images SET caption = 'Now captioned' WHERE id = 'i1'");
  refresh("s1");
  EXPECT_EQ(viewer->toolbar()->inputs().currentNumber, 2);
  key(Qt::Key_Right);
  key(Qt::Key_Right);
  EXPECT_EQ(viewer->currentIndex(), 2);
  key(Qt::Key_Left);
  EXPECT_EQ(viewer->captionLabel()->text(), "Now captioned");

  // Escape closes without asking.
  QPointer<_FullImageViewer> alive(viewer);
  key(Qt::Key_Escape);
  EXPECT_TRUE(alive.isNull());
}

// By keys alone: the viewer holds the keyboard once open, and Escape, pressed on whatever
// holds it, closes the viewer.
TEST_F(SetupFullImageViewerTest, EscapePressedWhereTheKeyboardIsClosesTheViewer) {
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_NE(openOn(1), nullptr);
  QWidget* holder = QApplication::focusWidget();
  ASSERT_TRUE(holder == viewer || viewer->isAncestorOf(holder));
  EXPECT_TRUE(test::namelessControls(viewer).isEmpty()) << test::namelessControls(viewer).join("\n").toStdString();
  QPointer<_FullImageViewer> alive(viewer);
  test::press(Qt::Key_Escape);
  EXPECT_TRUE(alive.isNull());
}

TEST_F(SetupFullImageViewerTest, UnsavedDrawingsAskBeforeSwitchingAndCancelStays) {
  ASSERT_NE(openOn(1), nullptr);
  drawSomething();
  ASSERT_TRUE(viewer->imageViewer()->controller().isDirty());
  EXPECT_EQ(part("draw"), nullptr) << "no pencil while drawing";
  key(Qt::Key_Right);
  ASSERT_NE(guardBody(), nullptr);
  EXPECT_EQ(guardBody()->text(), "You have unsaved changes on this screenshot. Save before switching trades?");
  // The question fades in too; the picture waits until it is fully there.
  EXPECT_TRUE(waitFor([&] {
    for (QWidget* w = guardBody(); w; w = w->parentWidget())
      if (w->graphicsEffect()) return false;
    return true;
  }));
  window.grab().save(test::screensDir() + "/setup_full_image_viewer_guard.png");
  answer("cancelButton");
  EXPECT_EQ(viewer->currentIndex(), 1);
  EXPECT_TRUE(viewer->imageViewer()->isDrawing());

  // The toolbar's step asks the same; Save stores the drawings on the row shown, then moves.
  viewer->toolbar()->inputs().onPrev();
  test::settle();
  ASSERT_NE(guardBody(), nullptr);
  answer("saveButton");
  EXPECT_EQ(viewer->currentIndex(), 0);
  EXPECT_EQ(annotation::AnnotatableImageViewer::parseAnnotations(db->setupsDao().getImage("i1")->annotationsJson).size(),
            1u);
  EXPECT_FALSE(db->setupsDao().getImage("i0")->annotationsJson.has_value());
}

TEST_F(SetupFullImageViewerTest, NotesWritesKeepTheOtherPartAndClearingStoresNone) {
  addSetupRow("s1");
  addImageRow("s1", "n1", "general", 0, QColor(30, 60, 90), std::nullopt, std::string(kOneRect), true);
  mount("s1");
  section = panel->section("builtin_general");
  section->setExpanded(true);
  test::settle();
  click(section->tiles().at(0)->imageBox());
  viewer = section->openViewer();
  ASSERT_NE(viewer, nullptr);
  ASSERT_NE(part("notes"), nullptr);
  const int64_t updatedBefore = db->setupsDao().getImage("n1")->updatedAt.value_or(-1);

  // The visibility toggle writes the flag and the notes back unchanged.
  click(part("notes"));
  auto row = db->setupsDao().getImage("n1");
  EXPECT_FALSE(row->annotationsVisible);
  EXPECT_EQ(row->annotationsJson, std::optional<std::string>(kOneRect));
  refresh("s1");
  EXPECT_FALSE(viewer->toolbar()->inputs().notesVisible);

  // Clearing every drawing and saving stores none, and keeps the flag.
  auto* v = viewer->imageViewer();
  v->enterDrawing();
  ASSERT_TRUE(waitFor([&] { return v->isDrawing() && !v->isLoading(); }));
  v->controller().clearAll();
  QWidget* save = v->toolbar()->action(QStringLiteral("save"));
  click(save);
  row = db->setupsDao().getImage("n1");
  EXPECT_FALSE(row->annotationsJson.has_value());
  EXPECT_FALSE(row->annotationsVisible);
  EXPECT_EQ(row->updatedAt.value_or(-1), updatedBefore) << "no time stamp";
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 0) << "nothing queued";
}

TEST_F(SetupFullImageViewerTest, MissingForeignAndBrokenFilesShowTheBrokenIconAndOpenNothing) {
  addSetupRow("s1");
  const fs::path foreign = root / "elsewhere" / "x.png";
  writePicture(foreign, Qt::red);
  const fs::path zero = images / "setups" / "s1" / "zero.png";
  fs::create_directories(zero.parent_path());
  std::ofstream(zero).close();
  const fs::path corrupt = images / "setups" / "s1" / "corrupt.png";
  std::ofstream(corrupt) << "not a png at all";
  addImageRow("s1", "foreign", "general", 0, Qt::red, std::nullopt, std::nullopt, true, false, foreign.string());
  addImageRow("s1", "dotdot", "general", 1, Qt::red, std::nullopt, std::nullopt, true, false,
              (images / "setups" / ".." / ".." / ".." / "elsewhere" / "x.png").string());
  addImageRow("s1", "missing", "general", 2, Qt::red, std::nullopt, std::nullopt, true, false,
              (images / "setups" / "s1" / "gone.png").string());
  addImageRow("s1", "zero", "general", 3, Qt::red, std::nullopt, std::nullopt, true, false, zero.string());
  addImageRow("s1", "corrupt", "general", 4, Qt::red, std::nullopt, std::nullopt, true, false, corrupt.string());
  addImageRow("s1", "fine", "general", 5, QColor(40, 120, 80), std::string("Ok"));
  mount("s1");
  section = panel->section("builtin_general");
  section->setExpanded(true);
  test::settle();
  waitForPictures();
  const auto tiles = section->tiles();
  ASSERT_EQ(tiles.size(), 6u);
  for (size_t i = 0; i < 5; ++i) EXPECT_TRUE(tiles[i]->broken()) << tiles[i]->image().id;
  EXPECT_FALSE(tiles[5]->broken());
  EXPECT_FALSE(setups::readSetupImageBytes(tiles[0]->image().localPath).has_value()) << "never read";
  EXPECT_FALSE(setups::readSetupImageBytes(tiles[1]->image().localPath).has_value());

  // A tile whose file is not there opens nothing.
  for (size_t i : {0, 1, 2}) {
    click(tiles[i]->imageBox());
    EXPECT_EQ(section->openViewer(), nullptr) << tiles[i]->image().id;
  }
  // A file that is there but does not decode opens on the broken icon.
  click(tiles[4]->imageBox());
  viewer = section->openViewer();
  ASSERT_NE(viewer, nullptr);
  ASSERT_TRUE(waitFor([&] { return viewer->pictureReady(); }));
  EXPECT_TRUE(viewer->pictureBroken());
  // Stepping onto the foreign row keeps its bytes unread.
  key(Qt::Key_Up);
  key(Qt::Key_Up);
  key(Qt::Key_Up);
  key(Qt::Key_Up);
  EXPECT_EQ(viewer->currentIndex(), 0);
  ASSERT_TRUE(waitFor([&] { return viewer->pictureReady(); }));
  EXPECT_TRUE(viewer->pictureBroken());
  key(Qt::Key_Escape);
}

}  // namespace
}  // namespace vp::ui_tests

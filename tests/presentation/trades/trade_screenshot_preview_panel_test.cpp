#include "presentation/screens/trades/widgets/trade_screenshot_preview_panel.h"
#include "presentation/screens/trades/widgets/trade_images_panel.h"
#include "presentation/widgets/annotation/annotation_side_toolbar.h"
#include "services/live_session/live_session_controller.h"
#include "services/platform/open_file_dialog.h"
#include "state/providers/broker_connections_provider.h"
#include "state/providers/image_service_provider.h"
#include "state/providers/live_session_provider.h"
#include "state/providers/trades_table_provider.h"
#include "support/live_session_fakes.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QPushButton>
#include <QToolButton>

#include <cstdlib>

#include "data/database/daos/trade_images_dao.h"
#include "data/database/daos/trades_dao.h"
#include "presentation/accessibility_walk.h"
#include "presentation/kit_test_support.h"
#include "presentation/screens/trades/widgets/trade_images_panel_pictures.h"
#include "presentation/widgets/annotatable_image_viewer/annotatable_image_viewer.h"
#include "presentation/widgets/annotatable_image_viewer/contain_fit_image.h"
#include "services/app_paths.h"
#include "services/cloud/cloud_storage_service.h"
#include "state/providers/cloud_storage_provider.h"
#include "state/providers/trade_images_provider.h"
#include "state/support/state_db_fixture.h"
#include "support/screens_dir.h"

namespace vp::ui_tests {
namespace {

namespace fs = std::filesystem;

// Image rows over files in a private images folder.
class TradeImagesTest : public state_tests::StateDbTest {
 protected:
  void SetUp() override {
    StateDbTest::SetUp();
    setenv("VORN_PLIX_HOME", (root / "home").c_str(), 1);
    AppPaths::resetForTesting();
    clearTradePictureCache();
    images = AppPaths::imagesDir();
  }
  void TearDown() override {
    clearTradePictureCache();
    unsetenv("VORN_PLIX_HOME");
    AppPaths::resetForTesting();
    StateDbTest::TearDown();
  }
  // A picture file of the trade (none for `withFile` false) and its row, made at `createdAt`.
  std::string addImage(const std::string& tradeId, const std::string& id, int64_t createdAt, QColor color,
                       bool withFile = true, std::optional<std::string> storedPath = std::nullopt) {
    if (!db->tradesDao().getTradeById(tradeId)) addTrade(tradeId, Json::object(), createdAt);
    const fs::path file = images / tradeId / (id + ".png");
    if (withFile) {
      fs::create_directories(file.parent_path());
      QImage img(320, 180, QImage::Format_RGB32);
      img.fill(color);
      QPainter p(&img);
      p.setPen(Qt::white);
      p.drawText(img.rect(), Qt::AlignCenter, QString::fromStdString(id));
      p.end();
      img.save(QString::fromStdString(file.string()));
    }
    db::TradeImagesCompanion row;
    row.id = id;
    row.tradeId = tradeId;
    row.userId = std::string(kUser);
    row.storagePath = "users/u/trades/" + tradeId + "/" + id + ".png";
    row.localPath = std::optional<std::string>(storedPath.value_or(file.string()));
    row.fileName = id + ".png";
    row.createdAt = createdAt;
    db->tradeImagesDao().insertImage(row);
    return file.string();
  }
  fs::path images;

  // A screenshot row in the cloud whose file has not reached this machine; cloud storage on.
  void onItsWay(const std::string& tradeId, const std::string& id) {
    extraOverrides.push_back(state::cloudStorageProvider.overrideWithValue(std::make_shared<CloudStorageService>(nullptr)));
    addImage(tradeId, id, 100, QColor(40, 90, 160), false);
    db->connection().run("UPDATE trade_images SET uploaded_at = 1 WHERE id = ?", id);
  }
  // What the viewer shows: "fetching", "broken" or "picture".
  static std::string shownBy(annotation::AnnotatableImageViewer* viewer) {
    if (!viewer || !viewer->child()) return "none";
    if (viewer->child()->objectName() == QStringLiteral("vpTradePictureFetching")) return "fetching";
    auto* picture = dynamic_cast<annotation::ContainFitImage*>(viewer->child());
    if (!picture) return "other";
    return picture->broken() ? "broken" : "picture";
  }
  // The fetch after a pull, as it tells the screens: the file lands (written), or fails.
  void fetched(const std::string& tradeId, const std::string& id, bool lands) {
    auto& fetches = c().notifier(state::tradeImageFetchesProvider);
    fetches.queued(id);
    test::settle();
    if (lands) {
      const fs::path file = images / tradeId / (id + ".png");
      fs::create_directories(file.parent_path());
      QImage img(320, 180, QImage::Format_RGB32);
      img.fill(QColor(40, 90, 160));
      img.save(QString::fromStdString(file.string()));
      fetches.landed(id);
    } else {
      fetches.failed(id);
    }
    test::settle();
  }
};

class PreviewPanelTest : public TradeImagesTest {
 protected:
  std::unique_ptr<TradeScreenshotPreviewPanel> open(const std::string& tradeId) {
    auto panel = std::make_unique<TradeScreenshotPreviewPanel>(c(), tradeId);
    panel->resize(480, 300);
    panel->show();
    test::settle();
    return panel;
  }
  static bool shown(QWidget* w) { return w && w->isVisible(); }
};

TEST_F(PreviewPanelTest, ChevronsAndCounterFollowThePositionAmongThree) {
  addImage("t1", "old", 100, QColor(120, 40, 40));
  addImage("t1", "mid", 200, QColor(40, 120, 40));
  addImage("t1", "new", 300, QColor(40, 40, 120));
  auto panel = open("t1");
  ASSERT_TRUE(panel->viewer());
  EXPECT_EQ(panel->viewer()->inputs().itemId, "new");
  EXPECT_EQ(panel->counter()->text(), "1 / 3");
  EXPECT_FALSE(shown(panel->previousButton()));
  EXPECT_TRUE(shown(panel->nextButton()));
  panel->grab().save(test::screensDir() + "/trade_screenshot_preview.png");

  QTest::mouseClick(panel->nextButton(), Qt::LeftButton);
  QTest::mouseClick(panel->nextButton(), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(panel->viewer()->inputs().itemId, "old");
  EXPECT_EQ(panel->counter()->text(), "3 / 3");
  EXPECT_TRUE(shown(panel->previousButton()));
  EXPECT_FALSE(shown(panel->nextButton()));

  // Another row starts on its newest again.
  addImage("t2", "a", 10, Qt::gray);
  addImage("t2", "b", 20, Qt::darkGray);
  panel->setTradeId("t2");
  test::settle();
  EXPECT_EQ(panel->viewer()->inputs().itemId, "b");
  EXPECT_EQ(panel->counter()->text(), "1 / 2");
}

TEST_F(PreviewPanelTest, OneScreenshotHasNoChevronsNorCounterAndNoneShowsTheEmptyState) {
  addImage("t1", "only", 100, Qt::darkCyan);
  auto panel = open("t1");
  ASSERT_TRUE(panel->viewer());
  EXPECT_FALSE(shown(panel->previousButton()));
  EXPECT_FALSE(shown(panel->nextButton()));
  EXPECT_FALSE(shown(panel->counter()));

  auto empty = open("nothing");
  EXPECT_TRUE(empty->showsEmptyState());
  EXPECT_EQ(empty->viewer(), nullptr);
}

TEST_F(PreviewPanelTest, AMissingOrForeignFileShowsTheBrokenIconAndKeepsTheNotesControls) {
  // Exists, but outside the images folder: never read.
  const fs::path foreign = root / "elsewhere" / "x.png";
  fs::create_directories(foreign.parent_path());
  QImage(10, 10, QImage::Format_RGB32).save(QString::fromStdString(foreign.string()));
  struct Case {
    const char* name;
    bool withFile;
    std::optional<std::string> stored;
  };
  const Case cases[] = {{"missing", false, std::nullopt}, {"foreign", false, foreign.string()}};
  int n = 0;
  for (const auto& cs : cases) {
    const std::string trade = "t" + std::to_string(++n);
    addImage(trade, cs.name, 100, Qt::red, cs.withFile, cs.stored);
    auto panel = open(trade);
    ASSERT_TRUE(panel->viewer()) << cs.name;
    auto* child = dynamic_cast<annotation::ContainFitImage*>(panel->viewer()->child());
    ASSERT_TRUE(child) << cs.name;
    EXPECT_TRUE(child->broken()) << cs.name;
    EXPECT_TRUE(panel->viewer()->pencilButton()) << cs.name;
    db::TradeImage row = *db->tradeImagesDao().getImageByIdRaw(cs.name);
    EXPECT_FALSE(readTradeImageBytes(row).bytes) << cs.name;
  }
}

// A screenshot whose file is still coming from the cloud: the loading indicator stands in
// for it, the broken icon once the fetch failed, the picture once the file lands.
TEST_F(PreviewPanelTest, AFileOnItsWayShowsTheLoadingIndicatorUntilItLands) {
  onItsWay("t1", "shot");
  auto panel = open("t1");
  EXPECT_EQ(shownBy(panel->viewer()), "fetching");
  EXPECT_TRUE(panel->showsFetching());
  panel->grab().save(test::screensDir() + "/trade_screenshot_preview_fetching.png");
  fetched("t1", "shot", false);
  EXPECT_EQ(shownBy(panel->viewer()), "broken");
  fetched("t1", "shot", true);
  EXPECT_EQ(shownBy(panel->viewer()), "picture");
  EXPECT_FALSE(panel->showsFetching());
}

class FullViewerTest : public TradeImagesTest {
 protected:
  void SetUp() override {
    TradeImagesTest::SetUp();
    extraOverrides.push_back(state::liveSessionControllerProvider.overrideWithValue(session));
  }
  void TearDown() override {
    viewer.reset();
    window.reset();
    session->leave({});
    test::settle();
    TradeImagesTest::TearDown();
  }
  // Three trades in the grid, newest first: t3 (one screenshot), t2 (none), t1 (three).
  void threeTrades() {
    addImage("t1", "old", 100, QColor(120, 40, 40));
    addImage("t1", "mid", 200, QColor(40, 120, 40));
    addImage("t1", "new", 300, QColor(40, 40, 120));
    addTrade("t2", Json::object(), 150);
    addImage("t3", "solo", 400, QColor(60, 60, 60));
  }
  void open(const std::string& imageId) {
    c();
    test::settle();
    window = std::make_unique<QWidget>();
    window->resize(1100, 700);
    viewer = std::make_unique<FullImageViewer>(c(), *db->tradeImagesDao().getImageByIdRaw(imageId),
                                               [this] { ++closes; }, window.get());
    viewer->resize(1100, 700);
    window->show();
    test::settle();
  }
  void host() {
    bool ok = false;
    session->startHosting("Ann", [&](std::optional<live::SessionLink> l, std::string) { ok = l.has_value(); });
    ASSERT_TRUE(ok);
  }
  QWidget* part(const char* name) { return viewer->toolbar()->part(QString::fromLatin1(name)); }
  bool enabled(const char* name) {
    QWidget* w = part(name);
    return w && w->isEnabled();
  }
  std::vector<std::string> order() {
    std::vector<std::string> out;
    for (const auto& t : c().read(state::displayTradesProvider)) out.push_back(t->id);
    return out;
  }
  test::FakeRelay relay;
  std::shared_ptr<live::LiveSessionController> session =
      std::make_shared<live::LiveSessionController>(relay.factory(), std::make_shared<test::SteppedTimers>());
  std::unique_ptr<QWidget> window;
  std::unique_ptr<FullImageViewer> viewer;
  int closes = 0;
};

TEST_F(FullViewerTest, AFileOnItsWayShowsTheLoadingIndicatorUntilItLands) {
  onItsWay("t1", "shot");
  open("shot");
  EXPECT_EQ(shownBy(viewer->imageViewer()), "fetching");
  EXPECT_TRUE(viewer->showsFetching());
  window->grab().save(test::screensDir() + "/full_image_viewer_fetching.png");
  fetched("t1", "shot", false);
  EXPECT_EQ(shownBy(viewer->imageViewer()), "broken") << "the viewer's own \"Image not available\" box";
  fetched("t1", "shot", true);
  EXPECT_EQ(shownBy(viewer->imageViewer()), "picture");
}

TEST_F(FullViewerTest, OpensOnTheNewestAndMovesThroughTheGridsTrades) {
  threeTrades();
  open("new");
  ASSERT_EQ(order(), (std::vector<std::string>{"t3", "t2", "t1"}));
  EXPECT_EQ(viewer->imageViewer()->inputs().itemId, "new");
  viewer->grab().save(test::screensDir() + "/trade_screenshot_viewer.png");
  viewer->goNext();  // the last trade: nothing
  test::settle();
  EXPECT_EQ(viewer->currentTradeId(), "t1");

  viewer->goPrev();  // t2: no screenshots, the moves stay
  test::settle();
  EXPECT_EQ(viewer->currentTradeId(), "t2");
  EXPECT_TRUE(viewer->showsEmptyState());
  EXPECT_EQ(part("draw"), nullptr);
  EXPECT_EQ(part("delete"), nullptr);
  EXPECT_TRUE(viewer->toolbar()->inputs().canPrev);
  EXPECT_TRUE(viewer->toolbar()->inputs().canNext);
  viewer->grab().save(test::screensDir() + "/trade_screenshot_viewer_empty.png");

  viewer->goPrev();
  viewer->goPrev();  // t3 is the first: the second does nothing
  test::settle();
  EXPECT_EQ(viewer->currentTradeId(), "t3");
  EXPECT_EQ(viewer->selectedImageId(), "solo");
  EXPECT_FALSE(viewer->toolbar()->inputs().canPrev);

  QTest::keyClick(viewer.get(), Qt::Key_Right);
  test::settle();
  viewer->goNext();  // back on t1: its newest again
  test::settle();
  EXPECT_EQ(viewer->currentTradeId(), "t1");
  EXPECT_EQ(viewer->selectedImageId(), "new");
  EXPECT_FALSE(viewer->toolbar()->inputs().canNext);
}

// Opened from the grid, the viewer takes the keyboard; Escape closes it and gives the
// keyboard back.
TEST_F(FullViewerTest, EscapeClosesTheViewerOpenedFromTheGrid) {
  threeTrades();
  c();
  test::settle();
  window = std::make_unique<QWidget>();
  window->resize(1100, 700);
  auto* page = new QLineEdit(window.get());
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  page->setFocus(Qt::OtherFocusReason);
  int closed = 0;
  showTradeImagesPanel(window.get(), c(), "t1", [&] { ++closed; });
  test::settle();
  auto* shown = window->findChild<FullImageViewer*>();
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(shown == QApplication::focusWidget() || shown->isAncestorOf(QApplication::focusWidget()));
  EXPECT_TRUE(test::namelessControls(shown).isEmpty()) << test::namelessControls(shown).join("\n").toStdString();
  test::press(Qt::Key_Escape);
  test::settle();
  EXPECT_EQ(window->findChild<FullImageViewer*>(), nullptr);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(QApplication::focusWidget(), page);
}

TEST_F(FullViewerTest, DrawingHidesDrawNotesAndDeleteButKeepsTheRest) {
  threeTrades();
  open("new");
  ASSERT_TRUE(part("draw"));
  ASSERT_TRUE(part("delete"));
  EXPECT_EQ(part("notes"), nullptr);  // no notes: no toggle
  viewer->imageViewer()->enterDrawing();
  test::settle();
  EXPECT_EQ(part("draw"), nullptr);
  EXPECT_EQ(part("delete"), nullptr);
  EXPECT_TRUE(part("close"));
  EXPECT_TRUE(part("dataPanel"));
}

TEST_F(FullViewerTest, TheDataPanelNarrowsTheImageAndHandsOverOnePayloadPerTrade) {
  addColumn("PNL_NET", "PNL_NET", "number", 0);
  threeTrades();
  host();
  open("new");
  const int wide = viewer->imageArea().right();
  QTest::mouseClick(static_cast<QWidget*>(part("dataPanel")), Qt::LeftButton);
  test::settle();
  ASSERT_TRUE(viewer->dataPanel());
  EXPECT_EQ(wide - viewer->imageArea().right(), 382 - 52);
  EXPECT_EQ(viewer->rect().right() - 24 - viewer->imageArea().right(), 382);
  viewer->grab().save(test::screensDir() + "/trade_screenshot_viewer_panel.png");
  auto& sent = *relay.transport;
  EXPECT_EQ(sent.of("trade:data:set").size(), 1u);
  QTest::mouseClick(static_cast<QWidget*>(part("dataPanel")), Qt::LeftButton);  // hide
  test::settle();
  EXPECT_EQ(sent.types().back(), "trade:data:clear");
  EXPECT_EQ(viewer->dataPanel(), nullptr);
  QTest::mouseClick(static_cast<QWidget*>(part("dataPanel")), Qt::LeftButton);  // again
  test::settle();
  EXPECT_EQ(sent.of("trade:data:set").size(), 2u);
  viewer->goPrev();
  test::settle();
  EXPECT_EQ(sent.of("trade:data:set").size(), 3u);
  EXPECT_EQ(sent.of("trade:data:set").back()["payload"]["tradeId"], "t2");
  viewer.reset();  // closing clears
  EXPECT_EQ(session->tradeData(), std::nullopt);
}

TEST_F(FullViewerTest, ARithmicSheetShowsTheFooterAndTheLargerInset) {
  extraOverrides.push_back(state::currentSheetIsRithmicProvider.overrideWithValue(true));
  threeTrades();
  open("new");
  EXPECT_TRUE(viewer->footer()->isVisible());
  EXPECT_EQ(viewer->rect().bottom() - 24 - viewer->imageArea().bottom(), 50);
  EXPECT_TRUE(session->rithmicAttribution);
  viewer->grab().save(test::screensDir() + "/trade_screenshot_viewer_rithmic.png");
}

TEST_F(FullViewerTest, AFailedAttachIsReportedInARedSnackBar) {
  auto picker = std::make_shared<ScriptedOpenFileDialog>((root / "gone.png").string());
  extraOverrides.push_back(state::openFileDialogProvider.overrideWithValue(picker));
  addTrade("t9", Json::object(), 10);
  window = std::make_unique<QWidget>();
  window->resize(800, 500);
  window->show();
  test::settle();
  bool done = false;
  showTradeImagesPanel(window.get(), c(), "t9", [&] { done = true; });
  test::settle();
  EXPECT_TRUE(done);
  QStringList texts;
  for (auto* bar : window->findChildren<QLabel*>(QStringLiteral("vpSnackBar"))) texts << bar->text();
  ASSERT_EQ(texts.size(), 1);
  EXPECT_TRUE(texts[0].startsWith("Error: ")) << texts[0].toStdString();
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_images"), 0);

  picker->setAnswer(std::nullopt);  // a cancel changes nothing and says nothing
  showTradeImagesPanel(window.get(), c(), "t9");
  test::settle();
  EXPECT_EQ(window->findChildren<QLabel*>(QStringLiteral("vpSnackBar")).size(), 1);
}

TEST_F(FullViewerTest, DeleteAsksFirstAndOnlyYesRemovesAndCloses) {
  threeTrades();
  open("new");
  auto answer = [&](const char* button) {
    QTest::mouseClick(static_cast<QWidget*>(part("delete")), Qt::LeftButton);
    QTest::qWait(50);
    test::settle();
    QPushButton* b = nullptr;
    for (auto* w : window->findChildren<QPushButton*>(QString::fromLatin1(button))) b = w;
    ASSERT_TRUE(b);
    QTest::mouseClick(b, Qt::LeftButton);
    QTest::qWait(50);
    test::settle();
  };
  answer("cancel");
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_images WHERE id = 'new' AND deleted_at IS NULL"), 1);
  answer("delete");
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trade_images WHERE id = 'new' AND deleted_at IS NULL"), 0);
  EXPECT_FALSE(fs::exists(images / "t1" / "new.png"));
}

}  // namespace
}  // namespace vp::ui_tests

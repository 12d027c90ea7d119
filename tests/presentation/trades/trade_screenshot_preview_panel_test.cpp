#include "presentation/screens/trades/widgets/trade_screenshot_preview_panel.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QToolButton>

#include <cstdlib>

#include "data/database/daos/trade_images_dao.h"
#include "data/database/daos/trades_dao.h"
#include "presentation/kit_test_support.h"
#include "presentation/screens/trades/widgets/trade_images_panel_pictures.h"
#include "presentation/widgets/annotatable_image_viewer/annotatable_image_viewer.h"
#include "presentation/widgets/annotatable_image_viewer/contain_fit_image.h"
#include "services/app_paths.h"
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

}  // namespace
}  // namespace vp::ui_tests

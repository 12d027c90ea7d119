// The chart and trade previews of a study page: which file they show (only inside the
// images folder, only the newest of a trade), the remove button, and what their drawing
// callbacks store.
#include "presentation/screens/research/preview/research_preview_panels.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTest>

#include <cstdlib>
#include <fstream>

#include "data/database/daos/research_dao.h"
#include "data/database/daos/trade_images_dao.h"
#include "presentation/kit_test_support.h"
#include "presentation/screens/trades/widgets/trade_images_panel_pictures.h"
#include "presentation/widgets/annotatable_image_viewer/annotatable_image_viewer.h"
#include "research_table_fixture.h"
#include "services/app_paths.h"

namespace vp::state_tests {
namespace {

namespace fs = std::filesystem;
using research::ChartPreviewInputs;
using research::ChartPreviewPanel;
using research::TradePreviewPanel;

// The tests compare the stored column with this exact string, so any change to the drawing on save
// or load would show as a difference.
constexpr const char* kDrawing =
    R"([{"type":"rectangle","id":"r1","color":4293943910,"lineWidth":3,"opacity":100,"cx":160,"cy":90,"w":120,"h":70}])";

class ResearchPreviewTest : public ResearchTableTest {
 protected:
  // The order matters. The base fixture runs first, because root is used for the home path. The
  // variable is set before the paths are reset, and imagesDir is read only after that, so it
  // resolves under this test's own folder. The cache is emptied so that no picture from an earlier
  // test is reused.
  void SetUp() override {
    ResearchTableTest::SetUp();
    setenv("VORN_PLIX_HOME", (root / "home").c_str(), 1);
    AppPaths::resetForTesting();
    clearTradePictureCache();
    images = AppPaths::imagesDir();
  }
  void TearDown() override {
    ResearchTableTest::TearDown();
    clearTradePictureCache();
    // Unset before the paths are reset, so that whatever runs next does not resolve them to this
    // test's folder.
    unsetenv("VORN_PLIX_HOME");
    AppPaths::resetForTesting();
  }
  // Writes a real 320 by 180 picture, creating its folders first. ASSERT_TRUE needs a void
  // function and only leaves this helper, so a failed save marks the test as failed but the caller
  // carries on.
  static void picture(const fs::path& file, QColor color) {
    fs::create_directories(file.parent_path());
    QImage img(320, 180, QImage::Format_RGB32);
    img.fill(color);
    QPainter p(&img);
    p.setPen(Qt::white);
    p.drawLine(0, 179, 319, 0);
    // Ends painting before the image is saved.
    p.end();
    ASSERT_TRUE(img.save(QString::fromStdString(file.string())));
  }
  ChartPreviewPanel* chart(ChartPreviewInputs in) {
    auto* panel = new ChartPreviewPanel(c(), std::move(in), &window);
    panel->setGeometry(0, 0, 480, 300);
    panel->show();
    test::settle();
    return panel;
  }
  void tradeImage(const std::string& tradeId, const std::string& id, int64_t createdAt,
                  std::optional<std::string> localPath) {
    // Creates the trade on the first image only, so a test can call this several times for one
    // trade.
    if (!db->tradesDao().getTradeById(tradeId)) addTrade(tradeId, Json::object(), createdAt);
    db::TradeImagesCompanion row;
    row.id = id;
    row.tradeId = tradeId;
    row.userId = std::string(kUser);
    row.storagePath = "users/u/trades/" + tradeId + "/" + id + ".png";
    row.localPath = localPath;
    row.fileName = id + ".png";
    row.createdAt = createdAt;
    db->tradeImagesDao().insertImage(row);
  }
  // The panel loads its picture asynchronously, so this waits up to five seconds for loading to
  // end. It uses EXPECT because the function returns a pointer: after a timeout the failure is
  // recorded and the panel is still returned.
  TradePreviewPanel* trade(const std::string& tradeId) {
    auto* panel = new TradePreviewPanel(c(), tradeId, &window);
    panel->setGeometry(0, 0, 480, 300);
    panel->show();
    EXPECT_TRUE(QTest::qWaitFor([panel] { return !panel->showsLoading(); }, 5000));
    test::settle();
    return panel;
  }
  fs::path images;
};

TEST_F(ResearchPreviewTest, ChartShowsOnlyFilesInsideTheImagesFolder) {
  const fs::path inside = images / "research" / "e1" / "shot.png";
  picture(inside, QColor(0x2A, 0x4A, 0x6A));
  // This path also has a folder called "images" in it, so a check that merely looks for that name
  // would let it through. The file exists, so the refusal cannot come from a missing file.
  const fs::path outside = root / "outside" / "images" / "secret.png";
  picture(outside, Qt::red);
  picture(root / "secret.png", Qt::red);
  struct Case {
    const char* name;
    std::string stored;
    bool shown;
  };
  const Case cases[] = {
      {"inside", inside.string(), true},
      {"deleted on disk", (images / "research" / "e1" / "gone.png").string(), false},
      {"climbs out with ..", (images / "research" / ".." / ".." / "secret.png").string(), false},
      {"relative climb", "../secret.png", false},
      {"another images folder", outside.string(), false},
      {"empty", "", false},
  };
  for (const auto& k : cases) {
    int removes = 0;
    // In order: the stored path, the entry id, the drawings, whether they are visible, and the
    // remove callback.
    auto* panel = chart({k.stored, "e1", std::nullopt, true, [&] { ++removes; }});
    EXPECT_EQ(panel->showsNoScreenshot(), !k.shown) << k.name;
    // Viewer and remove button come and go together, and the "no screenshot" state is their exact
    // opposite.
    EXPECT_EQ(panel->viewer() != nullptr, k.shown) << k.name;
    EXPECT_EQ(panel->removeButton() != nullptr, k.shown) << k.name;
    if (k.shown) {
      QTest::mouseClick(panel->removeButton(), Qt::LeftButton);
      EXPECT_EQ(removes, 1);
    } else {
      grab(QStringLiteral("research_chart_preview_none"));
    }
    // The callback refers to the counter of this pass, so the panel has to go before the counter
    // does.
    delete panel;
  }
}

TEST_F(ResearchPreviewTest, ChartFollowsAFileDeletedSinceAndACorruptFile) {
  const fs::path file = images / "research" / "e1" / "shot.png";
  picture(file, Qt::darkCyan);
  auto* panel = chart({file.string(), "e1", std::nullopt, true, [] {}});
  ASSERT_NE(panel->viewer(), nullptr);
  fs::remove(file);
  // The inputs equal the ones the panel already has; only the disk has changed. Skipping the
  // update because nothing differs would leave the deleted picture on screen.
  panel->setInputs({file.string(), "e1", std::nullopt, true, [] {}});
  EXPECT_TRUE(panel->showsNoScreenshot());
  EXPECT_EQ(panel->removeButton(), nullptr);
  // Bytes that do not decode: the viewer with a broken picture, and it can still be removed.
  std::ofstream(file) << "not a png";
  panel->setInputs({file.string(), "e1", std::nullopt, true, [] {}});
  // Whether the file exists decides here, not whether it decodes. The temporary stream closed at
  // the end of its statement, so the bytes are already on disk when the panel looks.
  EXPECT_FALSE(panel->showsNoScreenshot());
  EXPECT_NE(panel->removeButton(), nullptr);
}

TEST_F(ResearchPreviewTest, ChartDrawingsAreStoredOnTheEntryWithoutAnOutboxEntry) {
  enableSync();
  makeStudy("charts");
  const std::string entry = addEntry(Json::object());
  // Stores the same drawing and flag that the panel is given below, so that the row and the panel
  // start out equal.
  db::ResearchDao(*db).updateEntryAnnotations(entry, std::string(kDrawing), true);
  const fs::path file = images / "research" / entry / "shot.png";
  picture(file, QColor(0x1E, 0x3A, 0x5F));
  auto* panel = chart({file.string(), entry, std::string(kDrawing), true, [] {}});
  ASSERT_NE(panel->viewer(), nullptr);
  grab(QStringLiteral("research_chart_preview_drawing"));

  // Hiding the drawings stores the flag and leaves the JSON as it was.
  panel->viewer()->toggleVisibility();
  auto stored = *db::ResearchDao(*db).getEntryRaw(entry);
  EXPECT_FALSE(stored.annotationsVisible);
  EXPECT_EQ(stored.annotationsJson, std::optional<std::string>(kDrawing));

  // A save keeps the panel's flag.
  bool saved = false;
  // Calls the save callback directly, without drawing anything. The outcome arrives before the
  // call returns, which is why it can be checked at once.
  panel->viewer()->inputs().onAnnotationsSaved(std::string("[]"), [&](annotation::SaveOutcome o) { saved = o.ok; });
  EXPECT_TRUE(saved);
  stored = *db::ResearchDao(*db).getEntryRaw(entry);
  EXPECT_EQ(stored.annotationsJson, std::optional<std::string>("[]"));
  // The toggle above stored false in the row, but the panel's inputs were never replaced and still
  // say true. The save writes the panel's flag, so the row goes back to true.
  EXPECT_TRUE(stored.annotationsVisible);
  // Sync is on and the entry was written several times, yet nothing may be queued for it.
  EXPECT_EQ(queued("research_entries", entry), 0);
}

TEST_F(ResearchPreviewTest, ChartExportReadsOnlyTheConfinedFile) {
  const fs::path file = images / "research" / "e1" / "shot.png";
  picture(file, Qt::darkGreen);
  auto* panel = chart({file.string(), "e1", std::nullopt, true, [] {}});
  ASSERT_NE(panel->viewer(), nullptr);
  std::optional<annotation::LoadedImageBytes> loaded;
  (*panel->viewer()->inputs().loadImageBytes)([&](annotation::LoadedImageBytes b) { loaded = std::move(b); });
  ASSERT_TRUE(loaded && loaded->bytes);
  EXPECT_GT(loaded->bytes->size(), 0);
  // Moved away after the panel was built: the loader finds nothing rather than following it.
  fs::remove(file);
  // Reset so that the next check proves the loader called back a second time. A missing file is
  // reported as a result without bytes, not by staying silent.
  loaded.reset();
  (*panel->viewer()->inputs().loadImageBytes)([&](annotation::LoadedImageBytes b) { loaded = std::move(b); });
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->bytes.has_value());
}

TEST_F(ResearchPreviewTest, TradeShowsTheNewestScreenshotOnly) {
  const fs::path older = images / "t1" / "old.png";
  const fs::path middle = images / "t1" / "mid.png";
  const fs::path newest = images / "t1" / "new.png";
  picture(older, Qt::darkRed);
  picture(middle, Qt::darkGreen);
  picture(newest, Qt::darkBlue);
  tradeImage("t1", "old", 100, older.string());
  tradeImage("t1", "mid", 200, middle.string());
  tradeImage("t1", "new", 300, newest.string());
  auto* panel = trade("t1");
  ASSERT_NE(panel->viewer(), nullptr);
  // The creation times are 100, 200 and 300, so "new" is the latest.
  EXPECT_EQ(panel->shownImageId(), std::optional<std::string>("new"));
  bool saved = false;
  panel->viewer()->inputs().onAnnotationsSaved(std::string(kDrawing), [&](annotation::SaveOutcome o) { saved = o.ok; });
  EXPECT_TRUE(saved);
  const auto rows = db->tradeImagesDao().getImagesForTrade("t1");
  // Saving must touch the row of the shown image alone; the two older rows stay without drawings.
  for (const auto& r : rows)
    EXPECT_EQ(r.annotationsJson.has_value(), r.id == "new") << r.id;
}

// Each trade also has an older image whose file is fine. The panel must not fall back to it when
// the newest one cannot be shown, since that would pass off an outdated picture as the current
// one.
TEST_F(ResearchPreviewTest, TradeWithoutAUsableNewestFileShowsNoScreenshot) {
  const fs::path older = images / "t2" / "old.png";
  picture(older, Qt::darkRed);
  picture(root / "elsewhere.png", Qt::red);
  struct Case {
    const char* name;
    std::optional<std::string> newestPath;
  };
  const Case cases[] = {
      {"no local path", std::nullopt},
      {"empty path", std::string()},
      {"file gone", (images / "t2" / "gone.png").string()},
      {"outside the images folder", (root / "elsewhere.png").string()},
  };
  int n = 0;
  for (const auto& k : cases) {
    // Each case gets its own trade, tr0 to tr3, so images from an earlier case cannot become the
    // newest one here. The image ids are built from it and stay unique too.
    const std::string tradeId = "tr" + std::to_string(n++);
    tradeImage(tradeId, tradeId + "old", 100, older.string());
    tradeImage(tradeId, tradeId + "new", 200, k.newestPath);
    auto* panel = trade(tradeId);
    EXPECT_TRUE(panel->showsNoScreenshot()) << k.name;
    EXPECT_EQ(panel->viewer(), nullptr) << k.name;
    delete panel;
  }
  // No image was ever added under this id, and loading must still come to an end.
  auto* none = trade("no-images");
  EXPECT_TRUE(none->showsNoScreenshot());
}

}  // namespace
}  // namespace vp::state_tests

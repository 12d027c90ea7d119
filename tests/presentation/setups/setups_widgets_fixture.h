#pragma once
// The setup page's widgets over a real database: a setup row, image rows over picture files
// in a private images folder, the operations of the setups state behind the panel's
// actions, and a window to show them in.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "data/database/daos/setups_dao.h"
#include "domain/models/setup_layout.h"
#include "presentation/kit_test_support.h"
#include "presentation/screens/setups/widgets/setup_image_pictures.h"
#include "presentation/screens/setups/widgets/setup_images_actions.h"
#include "presentation/screens/setups/widgets/setup_images_panel.h"
#include "services/app_paths.h"
#include "services/platform/open_file_dialog.h"
#include "state/providers/image_service_provider.h"
#include "state/providers/setups_provider.h"
#include "state/support/state_db_fixture.h"
#include "support/screens_dir.h"

namespace vp::ui_tests {

namespace fs = std::filesystem;

class SetupWidgetsDbTest : public state_tests::StateDbTest {
 protected:
  void SetUp() override {
    StateDbTest::SetUp();
    setenv("VORN_PLIX_HOME", (root / "home").c_str(), 1);
    AppPaths::resetForTesting();
    setups::clearSetupPictureCache();
    images = AppPaths::imagesDir();
    extraOverrides.push_back(state::setupServiceProvider.overrideWith([this](state::Ref&) {
      return std::make_shared<SetupService>(db, nullptr, nullptr, [this] { return images; });
    }));
    extraOverrides.push_back(
        state::openFileDialogProvider.overrideWithValue(std::shared_ptr<OpenFileDialog>(picker)));
    window.resize(1100, 760);
    window.setStyleSheet(QStringLiteral("background: #0C0C0E;"));
    window.show();
    test::settle();
  }
  void TearDown() override {
    panel.reset();
    // Dialogs and viewers over the window hold the container: they go before it does.
    qDeleteAll(window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    test::settle();
    setups::clearSetupPictureCache();
    unsetenv("VORN_PLIX_HOME");
    AppPaths::resetForTesting();
    StateDbTest::TearDown();
  }

  void addSetupRow(const std::string& id, std::optional<std::string> blocks = std::nullopt,
                   std::optional<std::string> labelOverrides = std::nullopt) {
    conn().run("INSERT INTO setups (id, user_id, identifier, name, sort_order, custom_blocks_json, "
               "category_title_overrides_json, created_at, updated_at) VALUES (?, ?, ?, ?, 0, ?, ?, 0, 0)",
               id, std::string(kUser), id, id, blocks, labelOverrides);
  }
  // A PNG of `size` in `color` with its name written on it.
  static void writePicture(const fs::path& file, QColor color, QSize size = {320, 200}) {
    fs::create_directories(file.parent_path());
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    QPainter p(&img);
    p.setPen(Qt::white);
    QFont f;
    f.setPixelSize(std::max(12, size.height() / 8));
    p.setFont(f);
    p.drawText(img.rect(), Qt::AlignCenter, QString::fromStdString(file.stem().string()));
    p.end();
    img.save(QString::fromStdString(file.string()));
  }
  // An image row of the setup; its file under the images folder unless `storedPath` says
  // otherwise (or `withFile` is off).
  std::string addImageRow(const std::string& setupId, const std::string& id, const std::string& category,
                          int64_t sortOrder, QColor color = QColor(40, 90, 140),
                          std::optional<std::string> caption = std::nullopt,
                          std::optional<std::string> annotations = std::nullopt, bool visible = true,
                          bool withFile = true, std::optional<std::string> storedPath = std::nullopt) {
    const fs::path file = images / "setups" / setupId / (id + ".png");
    if (withFile) writePicture(file, color);
    conn().run("INSERT INTO setup_images (id, setup_id, user_id, storage_path, local_path, file_name, category, "
               "caption, sort_order, created_at, annotations_json, annotations_visible) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               id, setupId, std::string(kUser), "users/u/setups/" + setupId + "/" + id + ".png",
               storedPath.value_or(file.string()), id + ".png", category, caption, sortOrder, sortOrder, annotations,
               int64_t(visible ? 1 : 0));
    return file.string();
  }

  std::vector<db::SetupImage> rows(const std::string& setupId) {
    return db->setupsDao().getImagesForSetup(setupId);
  }
  // The live images as the page gets them: the five built-in keys first, then the others.
  setups::SetupImagesByCategory byCategory(const std::string& setupId) {
    setups::SetupImagesByCategory out;
    for (auto key : kSetupCategoryKeys) out.push_back({std::string(key), {}});
    for (const auto& r : rows(setupId)) {
      auto it = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == r.category; });
      if (it == out.end()) {
        out.push_back({r.category, {}});
        it = out.end() - 1;
      }
      it->second.push_back(r);
    }
    return out;
  }
  setups::SetupImagesPanelInputs inputsFor(const std::string& setupId) {
    setups::SetupImagesPanelInputs in;
    in.setupId = setupId;
    in.imagesByCategory = byCategory(setupId);
    in.setup = db->setupsDao().getSetup(setupId);
    return in;
  }
  // The panel as the page shows it, fed from the database like the page's providers.
  setups::SetupImagesPanel& mount(const std::string& setupId, QSize size = {720, 700}) {
    actions = setups::setupImagesActionsFor(c());
    panel = std::make_unique<setups::SetupImagesPanel>(c(), inputsFor(setupId), actions, &window);
    panel->setGeometry(QRect(QPoint(16, 16), size));
    panel->show();
    test::settle();
    return *panel;
  }
  // The page's rebuild after a write.
  void refresh(const std::string& setupId) {
    auto in = inputsFor(setupId);
    in.isEditing = panel->inputs().isEditing;
    in.categoryControllers = panel->inputs().categoryControllers;
    in.customBlocks = panel->inputs().customBlocks;
    in.blockControllers = panel->inputs().blockControllers;
    in.onAddBlock = panel->inputs().onAddBlock;
    in.onDeleteBlock = panel->inputs().onDeleteBlock;
    panel->setInputs(std::move(in));
    test::settle();
  }

  template <class F>
  static bool waitFor(F done, int ms = 10'000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QTest::qWait(10);
    return done();
  }
  // Waits for every tile of the panel to have its picture.
  void waitForPictures() {
    waitFor([this] {
      for (auto* s : panel->sections())
        for (auto* t : s->tiles())
          if (!t->pictureReady()) return false;
      return true;
    });
    test::settle();
  }
  QStringList snacks() {
    QStringList out;
    for (auto* l : window.findChildren<QLabel*>(QStringLiteral("vpSnackBar")))
      if (l->isVisible()) out << l->text();
    return out;
  }
  static void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    test::settle();
  }

  fs::path images;
  std::shared_ptr<ScriptedOpenFileDialog> picker = std::make_shared<ScriptedOpenFileDialog>();
  setups::SetupImagesActions actions;
  QWidget window;
  std::unique_ptr<setups::SetupImagesPanel> panel;
};

}  // namespace vp::ui_tests

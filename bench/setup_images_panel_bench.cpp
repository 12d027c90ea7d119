// The setup images panel with a block of 50 screenshots of 3840 x 2160 (PNG): opening it
// (the thumbnails decode on workers at 160 x 120 while the UI thread keeps turning; a frame
// at 60 fps has 16 ms) and scrolling it once the thumbnails are in (a repaint should stay
// under 8 ms).
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "offscreen_app.h"
#include "presentation/screens/setups/widgets/setup_image_pictures.h"
#include "presentation/screens/setups/widgets/setup_image_tile.h"
#include "presentation/screens/setups/widgets/setup_images_panel.h"
#include "services/app_paths.h"
#include "state/container/provider_container.h"

namespace setup_images_panel_bench {
namespace {

namespace fs = std::filesystem;
using namespace vp::setups;

constexpr int kImages = 50;

// The images folder with 50 copies of one busy 4K screenshot; made once per run.
struct Shots {
  vp::bench::TempFolder home{"setup_images_panel_bench"};
  std::vector<vp::db::SetupImage> rows;

  Shots() {
    setenv("VORN_PLIX_HOME", home.path().c_str(), 1);
    vp::AppPaths::resetForTesting();
    const fs::path dir = vp::AppPaths::imagesDir() / "setups" / "s1";
    fs::create_directories(dir);
    QImage img(3840, 2160, QImage::Format_RGB32);
    QPainter p(&img);
    for (int y = 0; y < 2160; y += 24)
      for (int x = 0; x < 3840; x += 64) p.fillRect(x, y, 64, 24, QColor((x * 7 + y) % 200, (y * 3) % 180, (x + y * 5) % 220));
    p.setPen(Qt::white);
    for (int i = 0; i < 400; ++i) p.drawLine(i * 9, 0, 3840 - i * 9, 2160);
    p.end();
    const fs::path first = dir / "shot_0.png";
    img.save(QString::fromStdString(first.string()));
    for (int i = 0; i < kImages; ++i) {
      const fs::path file = dir / ("shot_" + std::to_string(i) + ".png");
      if (i > 0) fs::copy_file(first, file, fs::copy_options::overwrite_existing);
      vp::db::SetupImage row;
      row.id = "img" + std::to_string(i);
      row.setupId = "s1";
      row.localPath = file.string();
      row.fileName = file.filename().string();
      row.category = "good_entry";
      row.sortOrder = i;
      if (i % 3 == 0) row.caption = "Retest of the opening range, entry " + std::to_string(i);
      rows.push_back(row);
    }
  }
};

Shots& shots() {
  static Shots s;
  return s;
}

SetupImagesPanelInputs panelInputs() {
  SetupImagesPanelInputs in;
  in.setupId = "s1";
  for (auto key : {"good_entry", "bad_entry", "good_formation", "bad_formation", "general"})
    in.imagesByCategory.push_back({key, {}});
  in.imagesByCategory[0].second = shots().rows;
  return in;
}

// The page: a scroll area around the panel, 1000 x 800, with the block open.
struct Page {
  vp::state::ProviderContainer container;
  std::unique_ptr<QScrollArea> scroll;
  SetupImagesPanel* panel = nullptr;

  Page() {
    scroll = std::make_unique<QScrollArea>();
    scroll->setWidgetResizable(true);
    scroll->resize(1000, 800);
    panel = new SetupImagesPanel(container, panelInputs(), SetupImagesActions{});
    scroll->setWidget(panel);
    scroll->show();
    panel->section("builtin_good_entry")->setExpanded(true);
  }
  bool ready() const {
    for (auto* t : panel->section("builtin_good_entry")->tiles())
      if (!t->pictureReady()) return false;
    return true;
  }
};

// From the panel being made to every thumbnail drawn: the time, and the longest single turn
// of the event loop meanwhile (the UI thread blocked).
void BM_SetupImagesPanelOpen50x4K(benchmark::State& state) {
  vp::bench::offscreenApp("setup_images_panel_bench");
  shots();
  double longestTurnMs = 0, openMs = 0;
  int decodes = 0;
  for (auto _ : state) {
    clearSetupPictureCache();
    const int decodesBefore = setupPictureDecodeCount();
    QElapsedTimer all;
    all.start();
    QElapsedTimer turn;
    turn.start();
    Page page;
    QCoreApplication::processEvents();
    openMs = std::max(openMs, turn.nsecsElapsed() / 1e6);
    longestTurnMs = std::max(longestTurnMs, openMs);
    bool done = false;
    while (!done && all.elapsed() < 60'000) {
      turn.restart();
      QCoreApplication::processEvents();
      longestTurnMs = std::max(longestTurnMs, turn.nsecsElapsed() / 1e6);
      done = page.ready();
      if (!done) QThread::msleep(1);
    }
    if (!vp::bench::requireDone(state, done, "the thumbnails never came")) break;
    state.SetIterationTime(all.nsecsElapsed() / 1e9);
    decodes = setupPictureDecodeCount() - decodesBefore;
  }
  state.counters["images"] = kImages;
  state.counters["decodes"] = decodes;
  state.counters["open_ms"] = openMs;
  state.counters["longest_ui_turn_ms"] = longestTurnMs;
}
BENCHMARK(BM_SetupImagesPanelOpen50x4K)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One scroll step of 120 px and the repaint of the viewport, thumbnails in the cache.
void BM_SetupImagesPanelScrollRepaint(benchmark::State& state) {
  vp::bench::offscreenApp("setup_images_panel_bench");
  shots();
  Page page;
  if (!vp::bench::requireDone(state, vp::bench::waitUntil([&] { return page.ready(); }, 60'000),
                              "the thumbnails never came"))
    return;
  QCoreApplication::processEvents();
  QScrollBar* bar = page.scroll->verticalScrollBar();
  state.counters["scroll_range_px"] = bar->maximum();
  double worstMs = 0;
  int value = 0;
  for (auto _ : state) {
    value = (value + 120) % std::max(1, bar->maximum() + 1);
    QElapsedTimer t;
    t.start();
    bar->setValue(value);
    page.scroll->viewport()->repaint();
    worstMs = std::max(worstMs, t.nsecsElapsed() / 1e6);
  }
  state.counters["worst_repaint_ms"] = worstMs;
}
BENCHMARK(BM_SetupImagesPanelScrollRepaint)->Unit(benchmark::kMillisecond)->MinTime(1);

}  // namespace
}  // namespace setup_images_panel_bench

// The setup images panel with a block of 50 screenshots of 3840 x 2160 (PNG): opening it
// (the thumbnails decode on workers at 160 x 120 while the UI thread keeps turning; a frame
// at 60 fps has 16 ms) and scrolling it once the thumbnails are in (a repaint should stay
// under 8 ms). The panel opens in a window already on screen, as it does in the app: a scroll
// area whose viewport is shorter than the open block, so that it scrolls. Beside the wall clock, the *_cpu_ms
// counters give the UI thread's own processor time: on a machine busy with other work the
// wall clock also counts the time the thread waited for a core; `*_warm_*` leave out the
// first pass, which also makes the process's first tiles, fonts and icons.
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
#include <ctime>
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

double uiThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The window: a scroll area of 1000 x 800 that fits the panel to its width, made and shown
// once (never freed: it goes with the process, after the last case).
QScrollArea& hostWindow() {
  static QScrollArea* scroll = [] {
    auto* s = new QScrollArea;
    s->setWidgetResizable(true);
    s->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    s->resize(1000, 800);
    s->setWidget(new QWidget);
    s->show();
    QCoreApplication::processEvents();
    return s;
  }();
  return *scroll;
}

// The page: the panel in the window, with the block open.
struct Page {
  vp::state::ProviderContainer container;
  QScrollArea* scroll = &hostWindow();
  SetupImagesPanel* panel = nullptr;

  Page() {
    panel = new SetupImagesPanel(container, panelInputs(), SetupImagesActions{});
    delete scroll->takeWidget();
    scroll->setWidget(panel);
    panel->section("builtin_good_entry")->setExpanded(true);
  }
  ~Page() { delete scroll->takeWidget(); }
  bool ready() const {
    const auto tiles = panel->section("builtin_good_entry")->tiles();
    if (tiles.size() != size_t(kImages)) return false;
    for (auto* t : tiles)
      if (!t->pictureReady()) return false;
    return true;
  }
};

// From the panel being made to every thumbnail drawn: the time, and the longest single turn
// of the event loop meanwhile (the UI thread blocked).
void BM_SetupImagesPanelOpen50x4K(benchmark::State& state) {
  vp::bench::offscreenApp("setup_images_panel_bench");
  shots();
  hostWindow();
  double longestTurnMs = 0, openMs = 0, longestTurnCpuMs = 0, openCpuMs = 0;
  double warmTurnMs = 0, warmTurnCpuMs = 0;
  int decodes = 0, pass = 0;
  for (auto _ : state) {
    clearSetupPictureCache();
    const int decodesBefore = setupPictureDecodeCount();
    double turnMs = 0, turnCpuMs = 0;  // this pass's longest
    QElapsedTimer all;
    all.start();
    QElapsedTimer turn;
    turn.start();
    double cpu = uiThreadCpuMs();
    {
      Page page;
      QCoreApplication::processEvents();
      turnMs = turn.nsecsElapsed() / 1e6;
      turnCpuMs = uiThreadCpuMs() - cpu;
      openMs = std::max(openMs, turnMs);
      openCpuMs = std::max(openCpuMs, turnCpuMs);
      bool done = false;
      while (!done && all.elapsed() < 60'000) {
        turn.restart();
        cpu = uiThreadCpuMs();
        QCoreApplication::processEvents();
        turnMs = std::max(turnMs, turn.nsecsElapsed() / 1e6);
        turnCpuMs = std::max(turnCpuMs, uiThreadCpuMs() - cpu);
        done = page.ready();
        if (!done) QThread::msleep(1);
      }
      if (!vp::bench::requireDone(state, done, "the thumbnails never came")) break;
      state.SetIterationTime(all.nsecsElapsed() / 1e9);
      decodes = setupPictureDecodeCount() - decodesBefore;
    }
    longestTurnMs = std::max(longestTurnMs, turnMs);
    longestTurnCpuMs = std::max(longestTurnCpuMs, turnCpuMs);
    if (pass++ > 0) {
      warmTurnMs = std::max(warmTurnMs, turnMs);
      warmTurnCpuMs = std::max(warmTurnCpuMs, turnCpuMs);
    }
    QCoreApplication::processEvents();
  }
  state.counters["images"] = kImages;
  state.counters["decodes"] = decodes;
  state.counters["open_ms"] = openMs;
  state.counters["open_cpu_ms"] = openCpuMs;
  state.counters["longest_ui_turn_ms"] = longestTurnMs;
  state.counters["longest_ui_turn_cpu_ms"] = longestTurnCpuMs;
  state.counters["longest_ui_turn_warm_ms"] = warmTurnMs;
  state.counters["longest_ui_turn_warm_cpu_ms"] = warmTurnCpuMs;
}
BENCHMARK(BM_SetupImagesPanelOpen50x4K)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

// One scroll step of 120 px and the repaint of the viewport, thumbnails in the cache.
void BM_SetupImagesPanelScrollRepaint(benchmark::State& state) {
  vp::bench::offscreenApp("setup_images_panel_bench");
  shots();
  Page page;
  if (!vp::bench::requireDone(state, vp::bench::waitUntil([&] { return page.ready(); }, 60'000),
                              "the thumbnails never came"))
    return;
  // The grid shows, and the scroll area takes the panel's height, over the next turns.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  QScrollBar* bar = page.scroll->verticalScrollBar();
  state.counters["scroll_range_px"] = bar->maximum();
  if (!vp::bench::requireDone(state, bar->maximum() > 0, "the panel does not scroll")) return;
  double worstMs = 0, worstCpuMs = 0;
  int value = 0;
  for (auto _ : state) {
    value = (value + 120) % (bar->maximum() + 1);
    QElapsedTimer t;
    t.start();
    const double cpu = uiThreadCpuMs();
    bar->setValue(value);
    page.scroll->viewport()->repaint();
    worstMs = std::max(worstMs, t.nsecsElapsed() / 1e6);
    worstCpuMs = std::max(worstCpuMs, uiThreadCpuMs() - cpu);
  }
  state.counters["worst_repaint_ms"] = worstMs;
  state.counters["worst_repaint_cpu_ms"] = worstCpuMs;
}
BENCHMARK(BM_SetupImagesPanelScrollRepaint)->Unit(benchmark::kMillisecond)->MinTime(1);

}  // namespace
}  // namespace setup_images_panel_bench

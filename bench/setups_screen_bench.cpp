// The setups page with 50 cards, each showing three thumbnails of 4K PNG files, offscreen.
// First paint: the screen built and shown with an empty thumbnail cache, until every card's
// thumbnails arrived; `ui_blocked_ms` is the longest stretch the UI thread spent in one call
// (building and showing, one pass of its event loop, one paint). Repaint: one full paint of
// the page with every thumbnail cached. The screen opens in a window already on screen, as a
// route does in the app. Beside the wall clock, `ui_blocked_cpu_ms` gives the UI thread's own
// processor time in that longest stretch's place: on a machine busy with other work the wall
// clock also counts the time the thread waited for a core; `*_warm_*` leave out the first
// pass, which also makes the process's first cards, fonts and icons; `build_cpu_ms` is the
// longest of the stretches that build, show and first paint the page.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "bench_window.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>

#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "offscreen_app.h"
#include "data/database/app_database.h"
#include "data/preferences/preferences_store.h"
#include "presentation/screens/setups/setup_card.h"
#include "presentation/screens/setups/setup_thumbnails.h"
#include "presentation/screens/setups/setups_screen.h"
#include "services/app_paths.h"
#include "state/providers/database_provider.h"
#include "state/providers/preferences_provider.h"

namespace setups_screen_bench {
namespace {

namespace db = vp::db;
namespace state = vp::state;
namespace fs = std::filesystem;

constexpr int kCards = 50;
constexpr int kImagesPerCard = 3;

QApplication& app() { return vp::bench::offscreenApp("setups_screen_bench"); }

struct BenchData {
  vp::bench::TempFolder folder{"setups_screen_bench"};
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<vp::PreferencesStore> prefs;

  BenchData() {
    setenv("VORN_PLIX_HOME", (folder.path() / "home").c_str(), 1);
    vp::AppPaths::resetForTesting();
    const fs::path images = vp::AppPaths::imagesDir();
    database = std::make_shared<db::AppDatabase>([root = folder.path()] { return root; });
    prefs = std::make_shared<vp::PreferencesStore>(folder.path() / "prefs.json");
    // One 4K picture with some detail, written once per image so every path is its own file.
    QImage picture(3840, 2160, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
      for (int x = 0; x < picture.width(); ++x) line[x] = qRgb(x % 256, y % 256, (x + y) % 256);
    }
    QByteArray png;
    {
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      picture.save(&buffer, "PNG");
    }
    auto& conn = database->connection();
    conn.transaction([&] {
      for (int s = 0; s < kCards; ++s) {
        const std::string setupId = "setup" + std::to_string(s);
        conn.run("INSERT INTO setups (id, user_id, identifier, name, description, sort_order, created_at, updated_at) "
                 "VALUES (?, 'dev-local-user', ?, ?, 'Sweep into a gap, then displacement.', ?, 0, 0)",
                 setupId, "S" + std::to_string(s), "Setup number " + std::to_string(s), int64_t(s));
        for (int i = 0; i < kImagesPerCard + 1; ++i) {
          const std::string id = setupId + "_" + std::to_string(i);
          const fs::path file = images / "setups" / setupId / (id + ".png");
          if (i < kImagesPerCard) {
            fs::create_directories(file.parent_path());
            QFile out(QString::fromStdString(file.string()));
            out.open(QIODevice::WriteOnly);
            out.write(png);
          }
          conn.run("INSERT INTO setup_images (id, setup_id, user_id, storage_path, local_path, file_name, category, "
                   "sort_order, created_at) VALUES (?, ?, 'dev-local-user', ?, ?, ?, 'general', ?, 0)",
                   id, setupId, "users/u/setups/" + setupId + "/" + id + ".png", file.string(), id + ".png", int64_t(i));
        }
      }
    });
  }
};

BenchData& data() {
  static BenchData d;
  return d;
}

std::unique_ptr<state::ProviderContainer> containerOver(BenchData& d) {
  return std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
      state::databaseProvider.overrideWithValue(d.database), state::preferencesStoreProvider.overrideWithValue(d.prefs)});
}

bool allThumbnails(vp::SetupsScreen& screen) {
  if (screen.grid()->cards().size() != size_t(kCards)) return false;
  for (auto* card : screen.grid()->cards())
    if (!card->thumbnailsSettled()) return false;
  return true;
}

void BM_SetupsFirstPaint(benchmark::State& st) {
  app();
  auto& d = data();
  QWidget& window = vp::bench::hostWindow(1280, 900);
  double longest = 0, longestCpu = 0, longestWarm = 0, longestWarmCpu = 0;
  double buildCpu = 0;  // the stretch that builds, shows and first paints the page
  int pass = 0;
  for (auto _ : st) {
    st.PauseTiming();
    vp::clearSetupThumbnailCache();
    auto c = containerOver(d);
    st.ResumeTiming();
    double worst = 0, worstCpu = 0;
    QElapsedTimer blocked;
    double cpu = vp::bench::threadCpuMs();
    const auto stretchEnds = [&] {
      worst = std::max(worst, double(blocked.nsecsElapsed()) / 1e6);
      worstCpu = std::max(worstCpu, vp::bench::threadCpuMs() - cpu);
    };
    blocked.start();
    auto screen = std::make_unique<vp::SetupsScreen>(*c, nullptr, &window);
    screen->setGeometry(window.rect());
    screen->show();
    QPixmap frame(screen->size());
    screen->render(&frame);
    stretchEnds();
    buildCpu = std::max(buildCpu, worstCpu);
    QElapsedTimer waited;
    waited.start();
    while (!allThumbnails(*screen) && waited.elapsed() < 50000) {
      blocked.restart();
      cpu = vp::bench::threadCpuMs();
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      stretchEnds();
    }
    if (!vp::bench::requireDone(st, allThumbnails(*screen), "the thumbnails never arrived")) break;
    blocked.restart();
    cpu = vp::bench::threadCpuMs();
    screen->render(&frame);
    stretchEnds();
    longest = std::max(longest, worst);
    longestCpu = std::max(longestCpu, worstCpu);
    if (pass++ > 0) {
      longestWarm = std::max(longestWarm, worst);
      longestWarmCpu = std::max(longestWarmCpu, worstCpu);
    }
    st.PauseTiming();
    screen.reset();
    c.reset();
    QApplication::processEvents();
    st.ResumeTiming();
  }
  st.counters["ui_blocked_ms"] = longest;
  st.counters["ui_blocked_cpu_ms"] = longestCpu;
  st.counters["ui_blocked_warm_ms"] = longestWarm;
  st.counters["ui_blocked_warm_cpu_ms"] = longestWarmCpu;
  st.counters["build_cpu_ms"] = buildCpu;
  st.counters["thumbnails"] = double(kCards * kImagesPerCard);
}
BENCHMARK(BM_SetupsFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

void BM_SetupsRepaint(benchmark::State& st) {
  app();
  auto& d = data();
  auto c = containerOver(d);
  QWidget& window = vp::bench::hostWindow(1280, 900);
  auto screen = std::make_unique<vp::SetupsScreen>(*c, nullptr, &window);
  screen->setGeometry(window.rect());
  screen->show();
  if (!vp::bench::requireDone(st, vp::bench::waitUntil([&] { return allThumbnails(*screen); }, 50000),
                              "the thumbnails never arrived"))
    return;
  // The whole grid, not only what the viewport shows.
  QWidget* grid = screen->grid();
  QPixmap frame(grid->size());
  for (auto _ : st) {
    grid->render(&frame);
    benchmark::DoNotOptimize(frame);
  }
  st.counters["cards"] = kCards;
}
BENCHMARK(BM_SetupsRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace setups_screen_bench

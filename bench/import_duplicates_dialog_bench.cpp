// The duplicates dialog over a re-import's 50,000 candidates: opening it, and one page of
// scrolling its list.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QScrollBar>

#include "offscreen_app.h"
#include "presentation/screens/import/import_duplicates_dialog.h"

namespace import_duplicates_dialog_bench {
namespace {

QApplication& app() { return vp::bench::offscreenApp("import_duplicates_dialog_bench", false); }

vp::DuplicateCandidateList candidates(int n) {
  auto list = std::make_shared<std::vector<vp::ImportDuplicateCandidate>>();
  list->reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    vp::ImportDuplicateCandidate c;
    c.key = "row_" + std::to_string(i);
    c.displayLine = "2024-03-01 09:30  ES  Long  2 @ 5,120.25 -> 5,131.50  +$1,125.00  #" + std::to_string(i);
    if (i % 50 == 0) c.mergedAnchorId = "anchor";
    list->push_back(std::move(c));
  }
  return list;
}

void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

void BM_OpenDialog(benchmark::State& state) {
  app();
  const auto list = candidates(static_cast<int>(state.range(0)));
  QWidget window;
  window.resize(900, 700);
  window.show();
  settle();
  for (auto _ : state) {
    auto* dialog = new vp::ImportDuplicatesDialog(list, 10, [](std::optional<QVariant>) {}, &window);
    dialog->show();
    dialog->grab();  // lays out and paints the first screenful
    state.PauseTiming();
    delete dialog;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenDialog)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_ScrollOnePage(benchmark::State& state) {
  app();
  const auto list = candidates(50000);
  QWidget window;
  window.resize(900, 700);
  window.show();
  auto* dialog = new vp::ImportDuplicatesDialog(list, 10, [](std::optional<QVariant>) {}, &window);
  dialog->show();
  settle();
  QScrollBar* bar = dialog->listView()->verticalScrollBar();
  for (auto _ : state) {
    bar->setValue((bar->value() + bar->pageStep()) % std::max(1, bar->maximum()));
    dialog->listView()->viewport()->grab();
  }
}
BENCHMARK(BM_ScrollOnePage)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace import_duplicates_dialog_bench

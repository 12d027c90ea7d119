// The option editors over long lists: filtering 20,000 candidates for one keystroke, and
// opening a dropdown of 20,000 options (only the visible rows are built), offscreen.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QApplication>
#include <QLineEdit>

#include <string>
#include <vector>

#include "offscreen_app.h"
#include "presentation/screens/trades/widgets/cell_editors/cell_editor_support.h"
#include "presentation/screens/trades/widgets/cell_editors/dropdown_cell_editor.h"

namespace cell_editor_options_bench {
namespace {

// A widget needs the QApplication to exist first, so the dropdown cases call this before making
// one; the filter case makes no widget.
QApplication& app() { return vp::bench::offscreenApp("cell_editor_options_bench", false); }

// Multiplying by 7919 scatters the numbers yet gives the same list in each run: for i = 13,
// 102,947 % 100,000 makes "Setup 2947 breakout". As 7919 shares no factor with 100,000, the labels
// stay distinct up to 100,000 options.
std::vector<std::string> options(int count) {
  std::vector<std::string> out;
  out.reserve(size_t(count));
  for (int i = 0; i < count; ++i) out.push_back("Setup " + std::to_string(i * 7919 % 100000) + " breakout");
  return out;
}

// Handling one event can queue another, so a single pass may leave work over that would fall into
// the next iteration's time.
void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

void BM_FilterCandidates(benchmark::State& state) {
  const auto candidates = options(int(state.range(0)));
  const QString query = QStringLiteral("12");
  if (!vp::bench::haveItems(state, "options", static_cast<double>(candidates.size())) ||
      !vp::bench::haveItems(state, "matches", static_cast<double>(vp::filterCandidates(candidates, query).size())))
    return;
  for (auto _ : state) benchmark::DoNotOptimize(vp::filterCandidates(candidates, query));
}
BENCHMARK(BM_FilterCandidates)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_OpenDropdown(benchmark::State& state) {
  app();
  const auto many = options(int(state.range(0)));
  if (!vp::bench::haveItems(state, "options", static_cast<double>(many.size()))) return;
  QWidget window;
  window.resize(800, 600);
  window.show();
  for (auto _ : state) {
    auto* editor = new vp::DropdownCellEditor(std::nullopt, many, std::nullopt, [](std::string) {}, [] {});
    // setParent hides a widget, so show() has to come after it.
    editor->setParent(&window);
    editor->setGeometry(50, 100, 160, 24);
    editor->show();
    settle();
    benchmark::DoNotOptimize(editor->popup());
    // Deleted in each pass, or the editors would pile up under the window. A deleted child leaves
    // its parent, so the window does not delete it again.
    delete editor;
    settle();
  }
}
BENCHMARK(BM_OpenDropdown)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_TypeInDropdown(benchmark::State& state) {
  app();
  const auto many = options(int(state.range(0)));
  QWidget window;
  window.resize(800, 600);
  window.show();
  auto* editor = new vp::DropdownCellEditor(std::nullopt, many, std::nullopt, [](std::string) {}, [] {});
  editor->setParent(&window);
  editor->setGeometry(50, 100, 160, 24);
  editor->show();
  settle();
  // On this return the window deletes the editor, being its parent.
  if (!vp::bench::haveItems(state, "options", static_cast<double>(many.size()))) return;
  bool flip = false;
  for (auto _ : state) {
    // The text alternates because setting the text already there signals no change, and the loop
    // would time no filtering.
    editor->queryField()->setText(flip ? QStringLiteral("1") : QStringLiteral("12"));
    flip = !flip;
    settle();
  }
  delete editor;
}
BENCHMARK(BM_TypeInDropdown)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cell_editor_options_bench

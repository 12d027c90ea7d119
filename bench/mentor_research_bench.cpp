// The mentor's view of a mentee's study of 2,000 entries and 40 questions: taking the
// study in (the table's rows and the summary band, target under 30 ms), and one
// 1920 x 1080 paint of the table at several offsets (target under 8 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>

#include <string>

#include "bench_support.h"
#include "offscreen_app.h"
#include "presentation/screens/mentoring/widgets/mentor_research_summary_panel.h"
#include "presentation/screens/mentoring/widgets/mentor_research_table_view.h"

namespace vp::bench::mentor_research_bench {
namespace {

constexpr int kEntries = 2000;
constexpr int kQuestions = 40;

QApplication& app() { return offscreenApp("mentor_research_bench"); }

struct Study {
  state::JsonMapList entries;
  state::JsonMapList columns;
};

// With `changed` set, that entry's answer to q3 differs from the plain study. The default -1
// matches no entry, as they count from 0.
Study makeStudy(int changed = -1) {
  Study s;
  state::JsonMapList::Rows columns;
  // The order must match the switch on q % 8 below, which writes the answer for each type: q1, q9
  // and q17 are all numbers, for example. Forty questions give five of each type.
  const char* types[] = {"boolean", "number", "multiselect", "dropdown", "text", "datetime", "longtext", "time"};
  for (int q = 0; q < kQuestions; ++q)
    columns.push_back({{"id", "q" + std::to_string(q)},
                       {"display_name", "Question " + std::to_string(q)},
                       {"data_type", types[q % 8]},
                       {"width", 90 + (q % 5) * 20},
                       {"dropdown_options", {"Option 0", "Option 1", "Option 2"}}});
  state::JsonMapList::Rows entries;
  entries.reserve(kEntries);
  for (int e = 0; e < kEntries; ++e) {
    Json data = Json::object();
    for (int q = 0; q < kQuestions; ++q) {
      const std::string key = "q" + std::to_string(q);
      switch (q % 8) {
        case 0: data[key] = e % 3 == 0; break;
        case 1: data[key] = double(e % 17) + 0.5; break;
        case 2: data[key] = Json::array({"A", e % 2 ? "B" : "C"}); break;
        case 3: data[key] = "Option " + std::to_string(e % 6); break;
        case 4: data[key] = "note " + std::to_string(e % 40); break;
        // Starting at 10 keeps the day at two digits without padding: 10 to 27 here, and 10 to 17
        // for the hours of the time answers.
        case 5: data[key] = "2024-03-" + std::to_string(10 + e % 18) + "T09:30:00"; break;
        case 6: data[key] = "A longer written answer that runs past thirty characters"; break;
        default: data[key] = "2024-03-05T" + std::to_string(10 + e % 8) + ":15:00"; break;
      }
    }
    // Comes after the questions' loop, which would otherwise write over it.
    if (e == changed) data["q3"] = "Option changed";
    // Stored among the answers, but no column has this id.
    data["_direction"] = e % 2 ? "Long" : "Short";
    entries.push_back({{"id", "e" + std::to_string(e)},
                       {"entry_date", "2024-03-05T09:30:00"},
                       {"ticker", "ES"},
                       {"screenshot_storage_path", e % 4 ? "" : "m/p.png"},
                       {"data", std::move(data)}});
  }
  s.entries = state::JsonMapList(std::move(entries));
  s.columns = state::JsonMapList(std::move(columns));
  return s;
}

MentorResearchTableInputs inputsOf(const Study& s) {
  MentorResearchTableInputs in;
  in.entries = s.entries;
  in.columns = s.columns;
  in.source = "trades";
  // The filter is handed over as JSON text, not as an object.
  in.tradeFilter = R"({"direction":"Long","result":"Win"})";
  in.menteeId = "m1";
  return in;
}

// A new snapshot of the study arrives (one answer changed): the table and the band take it
// in and show their first screenful.
void BM_TakeInTheStudy(benchmark::State& st) {
  // Qt needs the application object before the first widget is made.
  app();
  state::ProviderContainer c;
  // The table and the panel are declared after the container they are given, so they are destroyed
  // before it.
  MentorResearchTableView table(c);
  MentorResearchSummaryPanel summary(c);
  table.resize(1920, 900);
  summary.resize(1920, 120);
  table.show();
  summary.show();
  std::vector<Study> studies;
  // Study i has entry i changed. All four are made before timing, so a pass measures only the
  // taking in.
  for (int i = 0; i < 4; ++i) studies.push_back(makeStudy(i));
  // The first study goes in untimed, so each timed pass replaces a study already on show.
  table.setInputs(inputsOf(studies[0]));
  int turn = 0;
  for (auto _ : st) {
    // The index runs 1, 2, 3, 0, so a pass never gets the study already loaded. Each step differs
    // from the one before in two entries: the old change goes back and a new one appears.
    const Study& s = studies[size_t(++turn % 4)];
    table.setInputs(inputsOf(s));
    summary.setInputs(s.entries, s.columns);
    // The first screenful's cells are prepared as the table paints.
    for (int r = 0; r < 40; ++r) benchmark::DoNotOptimize(table.questionCells(r).size());
  }
  st.counters["entries"] = kEntries;
}
BENCHMARK(BM_TakeInTheStudy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_PaintFullHd(benchmark::State& st) {
  app();
  state::ProviderContainer c;
  MentorResearchTableView table(c);
  table.resize(1920, 1080);
  table.show();
  const Study s = makeStudy();
  table.setInputs(inputsOf(s));
  QPixmap frame(table.size());
  QScrollBar* vertical = nullptr;
  // Looks only at the table's direct children, so bars nested deeper are passed over. The vertical
  // bar has to be among them, or the pointer stays null.
  for (auto* bar : table.findChildren<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly))
    if (bar->orientation() == Qt::Vertical) vertical = bar;
  const int offsets[] = {0, 4800, 12000, 24000, 36000, 47000};
  // Half of the frames meet rows for the first time, half rows already prepared.
  for (int offset : {0, 12000, 36000}) {
    vertical->setValue(offset);
    table.render(&frame);
  }
  int turn = 0;
  for (auto _ : st) {
    // Each round of six moves all offsets on by 240: turn 1 shows 4800 and turn 7 shows 5040. The
    // sideways position repeats every three turns, so a given offset keeps its own: 4800 and its
    // later shifts are always painted at 400.
    vertical->setValue(offsets[turn % 6] + (turn / 6) * 240);
    table.horizontalStrip()->setValue((turn % 3) * 400);
    ++turn;
    table.render(&frame);
  }
  if (!haveItems(st, "entries", double(s.entries.size()))) return;
}
// Sixty passes make ten full rounds of the six offsets, so each weighs the same in the mean.
BENCHMARK(BM_PaintFullHd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);

}  // namespace
}  // namespace vp::bench::mentor_research_bench

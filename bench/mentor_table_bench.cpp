// The mentor's table of a mentee's sheet of 20,000 trades: working out the rows with five
// filters, Last N and a sort (target under 50 ms), a 1920 x 1080 frame of the table at
// several offsets and a frame of scrolling on by a screenful, every row in it new to the
// table (each under 8 ms), and a hover that repaints one row (under 1 ms).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "data/database/app_database.h"
#include "data/preferences/preferences_store.h"
#include "offscreen_app.h"
#include "presentation/screens/mentoring/widgets/mentor_table_rows.h"
#include "presentation/screens/mentoring/widgets/mentor_table_view.h"
#include "state/providers/database_provider.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/preferences_provider.h"

namespace vp::bench::mentor_table_bench {
namespace {

constexpr int kTrades = 20'000;
constexpr int kColumns = 30;

std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

struct Sheet {
  std::vector<Json> columns;
  std::vector<Json> trades;
};

const Sheet& sheet() {
  static const Sheet s = [] {
    Sheet out;
    const std::pair<const char*, const char*> kinds[] = {
        {"datetime", "ENTRY_DATETIME"}, {"dropdown", nullptr}, {"number", "PNL_NET"}, {"number", "NET_RISK_RESULT"},
        {"text", "TICKER"},             {"multiselect", nullptr}, {"boolean", nullptr}, {"longtext", nullptr},
        {"date", nullptr},              {"time", nullptr}};
    for (int c = 0; c < kColumns; ++c) {
      const auto& [type, semantic] = kinds[c % std::size(kinds)];
      Json col = {{"id", "c" + std::to_string(c)}, {"display_name", "Column " + std::to_string(c)}, {"data_type", type}};
      if (semantic && c < int(std::size(kinds))) col["semantic_type"] = semantic;
      if (std::string(type) == "dropdown" || std::string(type) == "multiselect")
        col["dropdown_options"] = {"Long", "Short", "FOMO", "Calm", "Revenge"};
      out.columns.push_back(col);
    }
    out.trades.reserve(kTrades);
    for (int i = 0; i < kTrades; ++i) {
      Json data = Json::object();
      const std::string day = "2026-" + two(1 + i % 12) + "-" + two(1 + i % 28);
      for (int c = 0; c < kColumns; ++c) {
        const std::string type = out.columns[size_t(c)]["data_type"];
        const std::string id = "c" + std::to_string(c);
        if (type == "datetime") data[id] = day + "T" + two(9 + i % 7) + ":" + two(i % 60) + ":00";
        else if (type == "date") data[id] = day;
        else if (type == "time") data[id] = two(9 + i % 7) + ":" + two(i % 60);
        else if (type == "number") data[id] = ((i * 37) % 2000 - 1000) / 8.0;
        else if (type == "boolean") data[id] = i % 2 == 0;
        else if (type == "dropdown") data[id] = i % 3 ? "Long" : "Short";
        else if (type == "multiselect") data[id] = i % 2 ? R"(["FOMO","Calm"])" : "Revenge, Calm";
        else if (type == "longtext") data[id] = "Waited for the retest of the morning high, entry " + std::to_string(i);
        else data[id] = i % 2 ? "ES" : "NQ";
      }
      out.trades.push_back({{"id", "t" + std::to_string(i)}, {"user_id", "mentee"}, {"data", std::move(data)}});
    }
    return out;
  }();
  return s;
}

// Five filters that keep about a third of the trades, the latest 5,000 and a number sort.
mentoring::MentorFilterState benchFilters() {
  return {{"c1", "Long,Short"}, {"c2", "-100,"}, {"c4", "es"}, {"c5", "FOMO,Calm,Revenge"},
          {"c8", "2026-01-01||2026-12-31||"}, {"__last_n_trades__", "5000"}};
}

void BM_MentorProcessedTrades(benchmark::State& st) {
  const Sheet& s = sheet();
  if (!haveItems(st, "trades", double(s.trades.size()))) return;
  MentorRowsInput in;
  in.trades = &s.trades;
  in.columns = &s.columns;
  in.filters = benchFilters();
  in.sort = state::MentorSortState{"c3", false};
  size_t kept = 0;
  for (auto _ : st) {
    auto rows = mentorProcessedTrades(in);
    kept = rows.size();
    benchmark::DoNotOptimize(rows);
  }
  st.counters["rows"] = double(kept);
}
BENCHMARK(BM_MentorProcessedTrades)->Unit(benchmark::kMillisecond);

// The table on screen, with its own database and preferences in a folder of its own.
struct Table {
  TempFolder folder{"mentor_table_bench"};
  std::shared_ptr<db::AppDatabase> database =
      std::make_shared<db::AppDatabase>([p = folder.path()] { return p; });
  std::unique_ptr<state::ProviderContainer> container;
  std::unique_ptr<MentorTableView> view;

  Table() {
    offscreenApp("vp_mentor_table_bench");
    container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::databaseProvider.overrideWithValue(database),
        state::preferencesStoreProvider.overrideWithValue(
            std::make_shared<PreferencesStore>(folder.path() / "prefs.json")),
    });
    container->notifier(state::mentorFrozenColumnProvider("mentee")).set(2);
    view = std::make_unique<MentorTableView>(*container, "mentee");
    view->resize(1920, 1080);
    MentorTableInputs in;
    in.columns = state::JsonMapList(sheet().columns);
    in.trades = state::JsonMapList(sheet().trades);
    view->setInputs(std::move(in));
    view->show();
    QApplication::processEvents();
  }
  ~Table() {
    view.reset();
    container.reset();
  }
};

void BM_MentorTableFrame(benchmark::State& st) {
  Table t;
  if (!haveItems(st, "rows", double(t.view->rows().size()))) return;
  QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  const int offsets[] = {0, 24 * 500, 24 * 9'000, 24 * 19'950};
  int i = 0;
  for (auto _ : st) {
    t.view->body()->setVerticalOffset(offsets[i++ % std::size(offsets)]);
    t.view->horizontalGroup()->setOffset((i % 3) * 400);
    QPainter p(&frame);
    t.view->render(&p);
  }
}
BENCHMARK(BM_MentorTableFrame)->Unit(benchmark::kMillisecond);

// Scrolling down a screenful per frame: every row painted is one the table has not shown
// before, so its comment marks are looked up and its new texts shaped for the first time.
void BM_MentorTableScrollFrame(benchmark::State& st) {
  Table t;
  if (!haveItems(st, "rows", double(t.view->rows().size()))) return;
  MentorTableBody* body = t.view->body();
  QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
  const int page = body->height() / kMentorRowHeight * kMentorRowHeight;
  const int end = int(t.view->rows().size()) * kMentorRowHeight - body->height();
  int offset = 0;
  for (auto _ : st) {
    offset = offset + page > end ? 0 : offset + page;
    body->setVerticalOffset(offset);
    QPainter p(&frame);
    t.view->render(&p);
  }
  // The shaped texts kept stay within their budget however far the table scrolls.
  st.counters["texts_kept"] = double(body->cellTexts().count());
}
BENCHMARK(BM_MentorTableScrollFrame)->Unit(benchmark::kMillisecond);

void BM_MentorTableHoverRow(benchmark::State& st) {
  Table t;
  if (!haveItems(st, "rows", double(t.view->rows().size()))) return;
  MentorTableBody* body = t.view->body();
  QImage frame(body->size(), QImage::Format_ARGB32_Premultiplied);
  int y = 12;
  for (auto _ : st) {
    y = y > 600 ? 12 : y + 24;
    QMouseEvent move(QEvent::MouseMove, QPointF(400, y), body->mapToGlobal(QPointF(400, y)), Qt::NoButton,
                     Qt::NoButton, {});
    QApplication::sendEvent(body, &move);
    // What the window system repaints for it: the rows the hover changed.
    QPainter p(&frame);
    body->render(&p, body->lastHoverDirty().topLeft(), QRegion(body->lastHoverDirty()));
  }
}
BENCHMARK(BM_MentorTableHoverRow)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vp::bench::mentor_table_bench

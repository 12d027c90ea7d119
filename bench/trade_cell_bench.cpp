// Trade cells on a 20,000-trade sheet in a 1920 x 1080 screen: the round trip of one cell
// edit (the editor's Enter, the write, the watch, the grid's list and the repaint of the
// visible rows), and the first paint of a screenful in which every derived column shows
// a value computed from the trade's other cells.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "offscreen_app.h"
#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/seed/default_template.h"
#include "data/database/tables/trades.h"
#include "data/preferences/preferences_store.h"
#include "presentation/screens/trades/trades_screen.h"
#include "presentation/screens/trades/widgets/cell_editors/text_cell_editor.h"
#include "presentation/screens/trades/widgets/trades_table.h"
#include "presentation/screens/trades/widgets/trades_table_body.h"
#include "presentation/theme/app_theme.h"
#include "state/providers/database_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/prop_calc_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trades_table_provider.h"
#include "state/providers/trades_table_view_state.h"

namespace trade_cell_bench {
namespace {

using vp::Json;
namespace db = vp::db;
namespace state = vp::state;

constexpr const char* kUser = "dev-local-user";
constexpr int kTrades = 20000;

QApplication& app() { return vp::bench::offscreenApp("trade_cell_bench"); }

// The default template plus the derived columns it lacks and their inputs, all shown
// first so a screenful holds every one of them; the derived cells are left empty.
struct BenchData {
  vp::bench::TempFolder folder{"trade_cell_bench"};
  std::filesystem::path root = folder.path();
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<vp::PreferencesStore> prefs;
  std::string sheet;
  std::string noteColumn;

  BenchData() {
    database = std::make_shared<db::AppDatabase>([this] { return root; });
    prefs = std::make_shared<vp::PreferencesStore>(root / "prefs.json");
    const std::string templateId = db::createDefaultTemplate(*database, kUser);
    auto& conn = database->connection();
    conn.run("UPDATE template_columns SET is_visible = 1, sort_order = sort_order + 20");
    const char* extra[][3] = {{"x_note", "", "text"},         {"x_fee", "FEE", "number"},
                              {"x_comm", "COMMISSIONS", "number"}, {"x_stop", "STOP_LOSS_PRICE", "number"},
                              {"x_util", "UTILIZATION", "text"}, {"x_load", "RISK_LOAD", "text"},
                              {"x_ru", "RISK_UTILIZATION", "text"}};
    int order = 0;
    for (const auto& e : extra) {
      conn.run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, sort_order, "
               "is_visible, width, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 1, 110, 0, 0)",
               std::string(e[0]), templateId, std::string(e[0]),
               *e[1] ? std::optional<std::string>(e[1]) : std::optional<std::string>(), std::string(e[2]),
               int64_t(order++));
    }
    // The derived columns right after the extras, so the first screenful holds them.
    for (const char* type : {"PNL_GROSS", "PNL_NET", "TOTAL_FEE", "NET_RISK_RESULT"})
      conn.run("UPDATE template_columns SET sort_order = ? WHERE template_id = ? AND semantic_type = ?",
               int64_t(order++), templateId, std::string(type));
    noteColumn = "x_note";
    const auto columns = database->templateDao().getColumnsForTemplate(templateId);
    auto idOf = [&](const char* type) {
      for (const auto& c : columns)
        if (c.semanticType == type) return c.id;
      return std::string();
    };
    sheet = database->sheetsDao().createNewSheet(kUser, "Big", templateId);
    conn.transaction([&] {
      for (int i = 0; i < kTrades; ++i) {
        Json cells = Json::object();
        cells[noteColumn] = "note " + std::to_string(i);
        cells[idOf("TICKER")] = i % 2 ? "ES" : "NQ";
        cells[idOf("DIRECTION")] = i % 3 ? "Long" : "Short";
        cells[idOf("ENTRY_PRICE")] = std::to_string(5000 + i % 50) + ".25";
        cells[idOf("EXIT_PRICE")] = std::to_string(5003 + i % 40) + ".5";
        cells[idOf("QUANTITY")] = std::to_string(1 + i % 4);
        cells["x_stop"] = std::to_string(4990 + i % 20);
        cells["x_fee"] = "2,5";
        cells["x_comm"] = "-1.24";
        cells[idOf("STOP_TICKS")] = std::to_string(4 + i % 12);
        cells[idOf("RISK_DOLLARS")] = std::to_string(100 + i % 200);
        cells[idOf("PLANNED_RISK_DOLLARS")] = "250";
        db::TradesCompanion t;
        t.id = "t" + std::to_string(i);
        t.userId = std::string(kUser);
        t.sheetId = std::optional<std::string>(sheet);
        t.data = cells;
        t.createdAt = int64_t(1700000000) + i;
        t.updatedAt = int64_t(1700000000) + i;
        t.source = std::string("manual");
        t.context = std::string("live");
        db::tradesTable().insert(conn, t);
      }
    });
  }
  ~BenchData() { database.reset(); }
};

BenchData& data() {
  static BenchData d;
  return d;
}

struct Screen {
  std::unique_ptr<state::ProviderContainer> container;
  std::unique_ptr<vp::TradesScreen> screen;
  Screen() {
    auto& d = data();
    container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::databaseProvider.overrideWithValue(d.database),
        state::preferencesStoreProvider.overrideWithValue(d.prefs)});
    container->notifier(state::selectedSheetIdProvider).set(d.sheet);
    screen = std::make_unique<vp::TradesScreen>(*container);
    screen->resize(1920, 1080);
    screen->show();
    vp::bench::waitUntil([&] { return body()->trades().size() >= static_cast<size_t>(kTrades); });
    QApplication::processEvents();
  }
  vp::TradesTableBody* body() const { return screen->table()->body(); }
  void paint(QImage& frame) {
    QPainter p(&frame);
    body()->render(&p);
  }
};

// Each iteration types a new text into the open editor of the note column and presses
// Enter: the write goes through, the sheet's watch delivers, the grid's list holds the
// new value and the visible rows are painted; the editor then stands one row lower.
void BM_CellEditRoundTrip(benchmark::State& st) {
  app();
  Screen s;
  if (!vp::bench::haveItems(st, "trades", static_cast<double>(s.body()->trades().size()))) return;
  const std::string column = data().noteColumn;
  const auto first = s.body()->trades().front()->id;
  s.container->notifier(state::focusedCellProvider).set(state::CellAddress{first, column});
  s.container->notifier(state::editingCellProvider).set(state::CellAddress{first, column});
  QApplication::processEvents();
  QImage frame(s.body()->size(), QImage::Format_ARGB32_Premultiplied);
  // Counted across repetitions too: every text typed is new to its cell.
  static int n = 0;
  double commitMs = 0, watchMs = 0, paintMs = 0;
  QElapsedTimer clock;
  for (auto _ : st) {
    auto* editor = qobject_cast<vp::TextCellEditor*>(s.body()->editor());
    if (!editor) {
      st.SkipWithError("no editor open");
      break;
    }
    const auto at = *s.container->read(state::editingCellProvider);
    const std::string value = "edited " + std::to_string(n++);
    editor->field()->setText(QString::fromStdString(value));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    clock.start();
    QApplication::sendEvent(editor->field(), &enter);
    commitMs += clock.nsecsElapsed() / 1e6;
    clock.start();
    auto shown = [&] {
      for (const auto& t : s.body()->trades())
        if (t->id == at.tradeId) return t->data.value(column, Json()) == value;
      return false;
    };
    if (!vp::bench::requireDone(st, vp::bench::waitUntil(shown), "the grid never showed the edit")) break;
    QApplication::processEvents();  // the next row's editor
    watchMs += clock.nsecsElapsed() / 1e6;
    clock.start();
    s.paint(frame);
    paintMs += clock.nsecsElapsed() / 1e6;
  }
  // Where the time goes: the editor's commit (the write), the watch until the grid holds
  // the new list, and the paint.
  st.counters["commit_ms"] = benchmark::Counter(commitMs, benchmark::Counter::kAvgIterations);
  st.counters["watch_ms"] = benchmark::Counter(watchMs, benchmark::Counter::kAvgIterations);
  st.counters["paint_ms"] = benchmark::Counter(paintMs, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CellEditRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(40);

// Each iteration changes the prop risk (which every cached cell read), then paints the
// first screenful: every cell is built again, the derived ones from their inputs.
void BM_FirstPaintAllFallbacks(benchmark::State& st) {
  app();
  Screen s;
  if (!vp::bench::haveItems(st, "trades", static_cast<double>(s.body()->trades().size()))) return;
  QImage frame(s.body()->size(), QImage::Format_ARGB32_Premultiplied);
  double risk = 300;
  for (auto _ : st) {
    s.container->notifier(state::propRiskPerTradeProvider).set(risk += 1);
    s.paint(frame);
  }
  st.counters["rows"] = s.body()->lastPaintedRows();
}
BENCHMARK(BM_FirstPaintAllFallbacks)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trade_cell_bench

// The dashboard's calendar card over 50,000 trades spread over three years in
// America/New_York (machine and display zone): the card's aggregates and header after a
// change of period (the calendar days, the range view and the figures, in a fresh
// container), the pure aggregates and header over ready calendar days, and a month step
// with its layout and a repaint into an image. The sheet's trade list is read before the
// clock starts, as the dashboard has it cached by then.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QLayout>
#include <QPainter>

#include <date/tz.h>

#include <filesystem>
#include <random>

#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/seed/default_template.h"
#include "data/database/tables/trade_stats_data.h"
#include "data/database/tables/trades.h"
#include "data/preferences/preferences_store.h"
#include "domain/utils/json.h"
#include "domain/utils/time_utils.h"
#include "offscreen_app.h"
#include "presentation/screens/dashboard/dashboard_calendar_model.h"
#include "presentation/screens/dashboard/dashboard_calendar_section.h"
#include "state/providers/calendar_provider.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/sheets_provider.h"

namespace {

namespace db = vp::db;
namespace state = vp::state;

constexpr int kTrades = 50000;
constexpr int64_t kSpanSeconds = int64_t(3) * 365 * 86400;

struct Sheet {
  std::filesystem::path root;
  std::shared_ptr<db::AppDatabase> database;
  std::string sheetId;

  Sheet() {
    vp::bench::offscreenApp("dashboard_calendar_bench");
    vp::setLocalZoneForTesting(vp::findZone("America/New_York").zone);
    std::random_device rd;
    root = std::filesystem::temp_directory_path() / ("vp_dashboard_calendar_" + std::to_string(rd()));
    database = std::make_shared<db::AppDatabase>([this] { return root; });
    const std::string templateId = db::createDefaultTemplate(*database, "u");
    sheetId = database->sheetsDao().createNewSheet("u", "Bench", templateId);
    std::string pnlColumn;
    for (const auto& c : database->templateDao().getColumnsForTemplate(templateId))
      if (c.semanticType == "PNL_NET") pnlColumn = c.id;
    std::mt19937_64 rng(11);
    const char* results[] = {"take", "stop", "breakeven", "manual_tp", "manual_sl"};
    const int64_t nowSec = vp::nowSeconds();
    const int64_t step = kSpanSeconds / kTrades;
    auto& conn = database->connection();
    conn.transaction([&] {
      for (int i = 0; i < kTrades; ++i) {
        const std::string id = "t" + std::to_string(i);
        const double pnl = static_cast<double>(static_cast<int64_t>(rng() % 2000) - 900) / 4;
        db::TradesCompanion t;
        t.id = id;
        t.userId = std::string("u");
        t.sheetId = std::optional<std::string>(sheetId);
        t.data = vp::Json{{pnlColumn, std::to_string(pnl)}};
        t.createdAt = int64_t(1700000000) + i;
        t.updatedAt = int64_t(1700000000) + i;
        db::tradesTable().insert(conn, t);
        const int64_t entry = nowSec - int64_t(i) * step;
        db::TradeStatsDataCompanion s;
        s.tradeId = id;
        s.userId = std::string("u");
        s.sheetId = std::optional<std::string>(sheetId);
        s.entryTime = std::optional<int64_t>(entry);
        s.entryDate = std::optional<int64_t>(entry - entry % 86400);
        s.exitTime = std::optional<int64_t>(entry + 900);
        s.tradeResult = std::optional<std::string>(results[i % 5]);
        s.pnlNet = std::optional<double>(pnl);
        s.rValueNet = std::optional<double>(pnl / 100);
        s.asset = std::optional<std::string>("USD");
        db::tradeStatsDataTable().insert(conn, s);
      }
    });
  }
  ~Sheet() {
    database.reset();
    std::filesystem::remove_all(root);
  }
};

Sheet& sheet() {
  static Sheet s;
  return s;
}

std::unique_ptr<state::ProviderContainer> freshContainer() {
  auto& s = sheet();
  auto prefs = std::make_shared<vp::PreferencesStore>(s.root / "dashboard_calendar_prefs.json");
  auto c = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
      state::databaseProvider.overrideWithValue(s.database), state::preferencesStoreProvider.overrideWithValue(prefs),
      state::userTimezoneProvider.overrideWithValue(vp::findZone("America/New_York").zone)});
  c->notifier(state::selectedSheetIdProvider).set(s.sheetId);
  (void)c->read(state::domainTradeStatsProvider);
  return c;
}

void setPeriod(state::ProviderContainer& c, vp::Period period) {
  c.notifier(state::customDateRangeProvider).set(std::nullopt);
  c.notifier(state::selectedPeriodProvider).set(period);
}

// What the card reads after the period changes, in a container that has only the trade list:
// the calendar days, the range view, the month and year summaries, the header's figures.
void BM_SectionAggregatesAndHeader(benchmark::State& st) {
  const vp::Period period = static_cast<vp::Period>(st.range(0));
  for (auto _ : st) {
    st.PauseTiming();
    auto c = freshContainer();
    setPeriod(*c, period);
    st.ResumeTiming();
    const auto& view = c->read(state::dashboardSelectedRangeProvider);
    const auto& allDays = c->read(state::calendarAllDaysProvider);
    const int64_t month = c->read(state::selectedMonthProvider);
    const auto figures = vp::dashboard::headerFigures(view, month, c->read(state::dateTimeFormatterProvider),
                                                      c->read(state::calendarMonthSummaryProvider),
                                                      c->read(state::calendarYearDataProvider), allDays, false);
    const auto aggregates = vp::dashboard::monthAggregates(allDays);
    benchmark::DoNotOptimize(figures);
    benchmark::DoNotOptimize(aggregates);
    st.PauseTiming();
    c.reset();
    st.ResumeTiming();
  }
}

// The pure part alone, over the ready calendar days of the three years.
void BM_MonthAggregatesAndHeaderPure(benchmark::State& st) {
  auto c = freshContainer();
  setPeriod(*c, vp::Period::allTime);
  const auto& view = c->read(state::dashboardSelectedRangeProvider);
  const auto& allDays = c->read(state::calendarAllDaysProvider);
  const int64_t month = c->read(state::selectedMonthProvider);
  const auto& formatter = c->read(state::dateTimeFormatterProvider);
  const auto& summary = c->read(state::calendarMonthSummaryProvider);
  const auto& year = c->read(state::calendarYearDataProvider);
  for (auto _ : st) {
    benchmark::DoNotOptimize(vp::dashboard::monthAggregates(allDays));
    benchmark::DoNotOptimize(vp::dashboard::headerFigures(view, month, formatter, summary, year, allDays, true));
  }
  st.counters["days"] = static_cast<double>(allDays.size());
}

// The whole card made in a fresh container for all time (three year blocks).
void BM_SectionBuildAllTime(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    auto c = freshContainer();
    setPeriod(*c, vp::Period::allTime);
    st.ResumeTiming();
    auto section = std::make_unique<vp::DashboardCalendarSection>(*c);
    section->resize(1000, section->heightForWidth(1000) > 0 ? section->heightForWidth(1000) : 900);
    benchmark::DoNotOptimize(section.get());
    st.PauseTiming();
    section.reset();
    c.reset();
    st.ResumeTiming();
  }
}

// One step to the next month each run, walking over the three years and around: the
// three writes, the aggregates and header they trigger, the layout and a repaint.
void BM_SectionMonthStep(benchmark::State& st) {
  auto c = freshContainer();
  vp::DashboardCalendarSection section(*c);
  section.resize(1000, 760);
  QImage image(section.size(), QImage::Format_ARGB32_Premultiplied);
  const int64_t first = vp::dashboard::shiftMonth(c->read(state::selectedMonthProvider), -35);
  int offset = 0;
  for (auto _ : st) {
    offset = (offset + 1) % 36;
    section.switchMonth(vp::dashboard::shiftMonth(first, offset));
    section.layout()->activate();
    image.fill(Qt::transparent);
    QPainter p(&image);
    section.render(&p);
    p.end();
    benchmark::DoNotOptimize(image.bits());
  }
}

BENCHMARK(BM_SectionAggregatesAndHeader)
    ->Arg(static_cast<int>(vp::Period::thisMonth))
    ->Arg(static_cast<int>(vp::Period::allTime))
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthAggregatesAndHeaderPure)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SectionBuildAllTime)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SectionMonthStep)->Iterations(72)->Unit(benchmark::kMillisecond);

}  // namespace

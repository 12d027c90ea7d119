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
#include "bench_support.h"
#include "calendar_bench_sheet.h"
#include "loaded_stats_rows.h"
#include "offscreen_app.h"
#include "presentation/screens/dashboard/dashboard_calendar_model.h"
#include "presentation/screens/dashboard/dashboard_calendar_section.h"
#include "state/providers/calendar_provider.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/sheets_provider.h"

namespace dashboard_calendar_bench {
namespace {

namespace db = vp::db;
namespace state = vp::state;

using Sheet = vp::bench::CalendarBenchSheet;

Sheet& sheet() {
  static Sheet s("dashboard_calendar_bench");
  return s;
}

std::unique_ptr<state::ProviderContainer> freshContainer() {
  auto& s = sheet();
  auto prefs = std::make_shared<vp::PreferencesStore>(s.root / "dashboard_calendar_prefs.json");
  auto c = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
      state::databaseProvider.overrideWithValue(s.database), state::preferencesStoreProvider.overrideWithValue(prefs),
      state::userTimezoneProvider.overrideWithValue(vp::findZone("America/New_York").zone)});
  c->notifier(state::selectedSheetIdProvider).set(s.sheetId);
  // The sheet is read on a worker here, as in the app: the card starts from its rows.
  vp::bench::loadedStatsRows(*c);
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
  {
    auto c = freshContainer();
    setPeriod(*c, period);
    if (!vp::bench::haveItems(st, "trades", static_cast<double>(c->read(state::domainTradeStatsProvider)->size())) ||
        !vp::bench::haveItems(st, "days", static_cast<double>(c->read(state::calendarAllDaysProvider).size())))
      return;
  }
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
  if (!vp::bench::haveItems(st, "days", static_cast<double>(allDays.size()))) return;
  for (auto _ : st) {
    benchmark::DoNotOptimize(vp::dashboard::monthAggregates(allDays));
    benchmark::DoNotOptimize(vp::dashboard::headerFigures(view, month, formatter, summary, year, allDays, true));
  }
}

// The whole card made in a fresh container for all time (three year blocks).
void BM_SectionBuildAllTime(benchmark::State& st) {
  {
    auto c = freshContainer();
    if (!vp::bench::haveItems(st, "days", static_cast<double>(c->read(state::calendarAllDaysProvider).size()))) return;
  }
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
  if (!vp::bench::haveItems(st, "days", static_cast<double>(c->read(state::calendarAllDaysProvider).size()))) return;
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
}  // namespace dashboard_calendar_bench

// The calendar's widgets over 50,000 trades spread over three years in America/New_York
// (machine and display zone): building the month grid and the year view in a fresh
// container with the holders they trigger, stepping the month with a repaint into an
// image, and the summary strip over all time. The sheet's trade list is read before the
// clock starts, as the dashboard has it cached by then.
#include <benchmark/benchmark.h>

#include <QImage>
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
#include "presentation/screens/calendar/calendar_grid.h"
#include "presentation/screens/calendar/calendar_month_summary.h"
#include "presentation/screens/calendar/calendar_year_view.h"
#include "state/providers/calendar_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/sheets_provider.h"

namespace calendar_views_bench {
namespace {

namespace db = vp::db;
namespace state = vp::state;

using Sheet = vp::bench::CalendarBenchSheet;

Sheet& sheet() {
  static Sheet s("calendar_views_bench");
  return s;
}

std::unique_ptr<state::ProviderContainer> freshContainer(vp::Period period = vp::Period::thisMonth) {
  auto& s = sheet();
  auto prefs = std::make_shared<vp::PreferencesStore>(s.root / "calendar_views_prefs.json");
  auto c = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
      state::databaseProvider.overrideWithValue(s.database), state::preferencesStoreProvider.overrideWithValue(prefs),
      state::userTimezoneProvider.overrideWithValue(vp::findZone("America/New_York").zone)});
  c->notifier(state::selectedSheetIdProvider).set(s.sheetId);
  c->notifier(state::selectedPeriodProvider).set(period);
  // The sheet is read on a worker here, as in the app: the views start from its rows.
  vp::bench::loadedStatsRows(*c);
  (void)c->read(state::domainTradeStatsProvider);
  return c;
}

// The calendar days the views are made from; none stops the case.
bool haveDays(benchmark::State& st, vp::Period period = vp::Period::thisMonth) {
  auto c = freshContainer(period);
  return vp::bench::haveItems(st, "days", static_cast<double>(c->read(state::calendarAllDaysProvider).size()));
}

void BM_MonthViewBuild(benchmark::State& st) {
  if (!haveDays(st)) return;
  for (auto _ : st) {
    st.PauseTiming();
    auto c = freshContainer();
    st.ResumeTiming();
    auto grid = std::make_unique<vp::CalendarGrid>(*c, state::calendarMetricModeProvider, [](int) {},
                                                   [](int, int) {}, std::set<int>{});
    grid->resize(968, grid->sizeHint().height());
    benchmark::DoNotOptimize(grid.get());
    st.PauseTiming();
    grid.reset();
    c.reset();
    st.ResumeTiming();
  }
}

void BM_YearViewBuild(benchmark::State& st) {
  if (!haveDays(st, vp::Period::thisYear)) return;
  for (auto _ : st) {
    st.PauseTiming();
    auto c = freshContainer(vp::Period::thisYear);
    st.ResumeTiming();
    auto year = std::make_unique<vp::CalendarYearView>(*c);
    year->resize(1000, year->heightForWidth(1000));
    benchmark::DoNotOptimize(year.get());
    st.PauseTiming();
    year.reset();
    c.reset();
    st.ResumeTiming();
  }
}

// The next month each run, walking back over the three years and around.
void BM_StepMonthRepaint(benchmark::State& st) {
  if (!haveDays(st)) return;
  auto c = freshContainer();
  vp::CalendarGrid grid(*c, state::calendarMetricModeProvider, [](int) {}, [](int, int) {}, std::set<int>{});
  grid.resize(968, 640);
  QImage image(grid.size(), QImage::Format_ARGB32_Premultiplied);
  const int64_t first = c->read(state::selectedMonthProvider);
  vp::DateTimeFields f = vp::fieldsAt(first, vp::localZone());
  int offset = 0;
  for (auto _ : st) {
    offset = (offset + 1) % 36;
    vp::DateTimeFields m = f;
    m.month = f.month - 35 + offset;
    while (m.month < 1) {
      m.month += 12;
      --m.year;
    }
    c->notifier(state::selectedMonthProvider).set(vp::epochMsFromFields(m, vp::localZone()));
    image.fill(Qt::transparent);
    QPainter p(&image);
    grid.render(&p);
    p.end();
    benchmark::DoNotOptimize(image.bits());
  }
}

void BM_SummaryStripAllTime(benchmark::State& st) {
  if (!haveDays(st, vp::Period::allTime)) return;
  for (auto _ : st) {
    st.PauseTiming();
    auto c = freshContainer(vp::Period::allTime);
    st.ResumeTiming();
    auto strip = std::make_unique<vp::CalendarMonthSummary>(*c);
    benchmark::DoNotOptimize(strip.get());
    st.PauseTiming();
    strip.reset();
    c.reset();
    st.ResumeTiming();
  }
}

BENCHMARK(BM_MonthViewBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YearViewBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepMonthRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SummaryStripAllTime)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace calendar_views_bench

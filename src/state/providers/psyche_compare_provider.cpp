#include "state/providers/psyche_compare_provider.h"

#include <date/date.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <unordered_map>

#include "domain/psyche/trade_signals.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/psyche_provider.h"
#include "state/providers/stream_notifier.h"
#include "state/providers/trades_table_provider.h"

namespace vp::state {

std::string_view psycheSliceAxisTab(PsycheSliceAxis axis) {
  switch (axis) {
    case PsycheSliceAxis::calendarMonth: return "Months";
    case PsycheSliceAxis::calendarWeek: return "Weeks";
    case PsycheSliceAxis::everyNDays: return "Trading days";
    case PsycheSliceAxis::everyNTrades: return "Trades";
  }
  return "";
}

std::string chunkUnit(PsycheSliceAxis axis, int n) {
  if (axis == PsycheSliceAxis::everyNDays) return std::to_string(n) + (n == 1 ? " trading day" : " trading days");
  return std::to_string(n) + " trades";
}

PsycheCompareConfig PsycheCompareConfig::copyWith(std::optional<PsycheSliceAxis> newAxis, std::optional<int> newChunkN,
                                                  std::optional<int> newPeriodCount) const {
  return {newAxis.value_or(axis), newChunkN.value_or(chunkN), newPeriodCount.value_or(periodCount)};
}

std::optional<int64_t> psycheCompareTimestamp(const TradeStats& trade) {
  return trade.entryTime ? trade.entryTime : trade.exitTime;
}

namespace {

constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kEnDash = "\xE2\x80\x93";

// Groups by a key in order of first appearance.
template <class KeyOf, class LabelOf>
std::vector<PsycheSlice> groupBy(size_t count, KeyOf&& keyOf, LabelOf&& labelOf) {
  std::vector<PsycheSlice> blocks;
  std::unordered_map<int64_t, size_t> index;
  for (size_t i = 0; i < count; ++i) {
    const int64_t key = keyOf(i);
    auto [it, added] = index.try_emplace(key, blocks.size());
    if (added) blocks.push_back({labelOf(i), {}});
    blocks[it->second].members.push_back(i);
  }
  return blocks;
}

date::year_month_day localDate(const DateTimeFields& f) {
  return date::year{f.year} / date::month{static_cast<unsigned>(f.month)} / date::day{static_cast<unsigned>(f.day)};
}

int64_t dayNumber(const date::year_month_day& d) { return date::sys_days(d).time_since_epoch().count(); }

// The Monday on or before the date, by calendar-day arithmetic.
date::year_month_day mondayOf(const date::year_month_day& d) {
  const date::sys_days day(d);
  const unsigned iso = date::weekday(day).iso_encoding();  // 1 = Monday ... 7 = Sunday
  return date::year_month_day(day - date::days(iso - 1));
}

std::string monthLabel(const date::year_month_day& d) { return kMonths[static_cast<unsigned>(d.month()) - 1]; }

}  // namespace

std::vector<PsycheSlice> slicePsycheTrades(const std::vector<const TradeStats*>& sorted, const PsycheCompareConfig& config,
                                           const std::function<std::optional<int64_t>(const TradeStats&)>& ts,
                                           const date::time_zone* zone) {
  if (sorted.empty()) return {};
  const size_t count = sorted.size();
  std::vector<date::year_month_day> dates;
  if (config.axis != PsycheSliceAxis::everyNTrades) {
    dates.reserve(count);
    PsycheLocalClock clock(zone);
    for (const TradeStats* t : sorted) dates.push_back(localDate(clock.at(ts(*t).value_or(0))));
  }
  const int n = std::max(config.chunkN, 1);
  switch (config.axis) {
    case PsycheSliceAxis::calendarMonth:
      return groupBy(
          count,
          [&](size_t i) {
            return static_cast<int64_t>(static_cast<int>(dates[i].year())) * 12 +
                   static_cast<int64_t>(static_cast<unsigned>(dates[i].month()));
          },
          [&](size_t i) { return monthLabel(dates[i]); });
    case PsycheSliceAxis::calendarWeek:
      return groupBy(
          count, [&](size_t i) { return dayNumber(mondayOf(dates[i])); },
          [&](size_t i) {
            const auto monday = mondayOf(dates[i]);
            return monthLabel(monday) + " " + std::to_string(static_cast<unsigned>(monday.day()));
          });
    case PsycheSliceAxis::everyNDays: {
      // Trading days numbered in order of first appearance, which is chronological.
      std::unordered_map<int64_t, int64_t> dayIndex;
      std::vector<int64_t> block(count);
      for (size_t i = 0; i < count; ++i) {
        auto [it, added] = dayIndex.try_emplace(dayNumber(dates[i]), static_cast<int64_t>(dayIndex.size()));
        block[i] = it->second / n;
      }
      return groupBy(
          count, [&](size_t i) { return block[i]; },
          [&](size_t i) {
            const int64_t b = block[i];
            return "Days " + std::to_string(b * n + 1) + kEnDash + std::to_string(b * n + n);
          });
    }
    case PsycheSliceAxis::everyNTrades: {
      std::vector<PsycheSlice> blocks;
      for (size_t start = 0; start < count; start += static_cast<size_t>(n)) {
        const size_t end = std::min(count, start + static_cast<size_t>(n));
        PsycheSlice s{std::to_string(start + 1) + kEnDash + std::to_string(end), {}};
        s.members.reserve(end - start);
        for (size_t i = start; i < end; ++i) s.members.push_back(i);
        blocks.push_back(std::move(s));
      }
      return blocks;
    }
  }
  return {};
}

std::vector<const TradeStats*> psycheCompareOrder(const TradeStatsList& trades) {
  std::vector<const TradeStats*> sorted;
  sorted.reserve(trades.size());
  for (const auto& t : trades)
    if (psycheCompareTimestamp(t)) sorted.push_back(&t);
  std::sort(sorted.begin(), sorted.end(), [](const TradeStats* a, const TradeStats* b) {
    const int64_t ta = *psycheCompareTimestamp(*a), tb = *psycheCompareTimestamp(*b);
    if (ta != tb) return ta < tb;
    return a->tradeId < b->tradeId;
  });
  return sorted;
}

PsycheCompareResult computePsycheCompare(const TradeStatsList& trades, const PsycheCompareConfig& config,
                                         PsycheInput lookups, const PsycheCellSource& cells) {
  PsycheCompareResult result;
  result.config = config;
  const std::vector<const TradeStats*> sorted = psycheCompareOrder(trades);
  result.skipped = static_cast<int>(trades.size() - sorted.size());

  std::vector<PsycheSlice> slices = slicePsycheTrades(sorted, config, psycheCompareTimestamp, lookups.displayZone);
  const size_t keep = static_cast<size_t>(std::max(config.periodCount, 0));
  if (slices.size() > keep) slices.erase(slices.begin(), slices.end() - static_cast<std::ptrdiff_t>(keep));

  PsycheBlockCells blockCells;
  if (cells) {
    PsycheKeptIds kept;
    for (const auto& slice : slices)
      for (size_t i : slice.members) kept.insert(sorted[i]->tradeId);
    blockCells = cells(kept);
  }
  // One input for every block: what the blocks share is built once and only the trades
  // (and their cells) change.
  for (auto& slice : slices) {
    auto blockTrades = std::make_shared<TradeStatsList>();
    blockTrades->reserve(slice.members.size());
    for (size_t i : slice.members) blockTrades->push_back(*sorted[i]);
    if (blockCells) lookups.cells = blockCells(*blockTrades);
    lookups.trades = blockTrades;
    result.blocks.push_back(
        {std::move(slice.label), static_cast<int>(slice.members.size()), PsycheEngine::analyze(lookups)});
  }
  return result;
}

namespace {

const TradeStatsList& listOf(const TradeStatsListPtr& p) {
  static const TradeStatsList empty;
  return p ? *p : empty;
}

// Only the kept blocks' trades are ever looked up, so only their cells are read.
std::vector<PsycheCellRow> keptRows(std::vector<PsycheCellRow> rows, const PsycheKeptIds& kept) {
  std::erase_if(rows, [&](const PsycheCellRow& r) { return !kept.count(r.id); });
  return rows;
}

// Each block's cells from the kept rows, whose index is built once for all blocks.
PsycheBlockCells blockCellsOf(const PsycheColumnIds& ids, const std::vector<PsycheCellRow>& rows) {
  auto index = std::make_shared<const PsycheRowIndex>(psycheRowIndex(rows));
  return [ids, index](const TradeStatsList& block) { return psychePositionalCells(block, ids, *index); };
}

}  // namespace

// The comparison reads no stop-ATR and no user categories, and a 24-hour clock.
const Provider<PsycheCompareResult> psycheCompareProvider("psycheCompareProvider", [](Ref& ref) {
  const PsycheCompareConfig config = ref.watch(psycheCompareConfigProvider);
  const TradeStatsListPtr trades = ref.watch(dashboard::filteredTradeStatsProvider);
  const ColumnList& columns = StreamNotifier<ColumnList>::liveValue(ref.watch(allColumnsProvider));
  const TradeList& rows = StreamNotifier<TradeList>::liveValue(ref.watch(rawTradesProvider));
  PsycheInput lookups;
  lookups.use24HourClock = true;
  lookups.displayZone = ref.watch(userTimezoneProvider);
  const PsycheColumnIds ids = psycheColumnIds(columns, /*withStopAtr=*/false);
  return computePsycheCompare(listOf(trades), config, std::move(lookups), [&](const PsycheKeptIds& kept) {
    return blockCellsOf(ids, keptRows(psycheCellRows(rows), kept));
  });
});

// The mentee's comparison reads stop-ATR too, still without categories and on a 24-hour clock.
const Family<PsycheCompareResult, std::string> menteePsycheCompareProvider(
    "menteePsycheCompareProvider", [](Ref& ref, const std::string& menteeId) {
      const PsycheCompareConfig config = ref.watch(psycheCompareConfigProvider);
      const TradeStatsListPtr trades = ref.watch(menteeDomainTradeStatsProvider(menteeId));
      const MenteePsycheSheet sheet = resolveMenteePsycheSheet(
          ref.watch(menteeSheetsProvider(menteeId)), ref.watch(menteeSelectedSheetIdProvider(menteeId)),
          ref.watch(menteeTemplateColumnsProvider(menteeId)), ref.watch(menteeTradesBySheetProvider(menteeId)));
      PsycheInput lookups;
      lookups.use24HourClock = true;
      lookups.displayZone = ref.watch(userTimezoneProvider);
      const PsycheColumnIds ids = menteePsycheColumnIds(*sheet.columns);
      return computePsycheCompare(listOf(trades), config, std::move(lookups), [&](const PsycheKeptIds& kept) {
        return blockCellsOf(ids, keptRows(menteePsycheCellRows(*sheet.trades), kept));
      });
    });

}  // namespace vp::state

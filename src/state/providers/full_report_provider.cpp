#include "state/providers/full_report_provider.h"

#include "state/providers/datetime_settings_provider.h"
#include "state/providers/stream_notifier.h"
#include "state/providers/trades_table_currency.h"
#include "state/providers/trades_table_provider.h"

namespace vp::state {

FullReportColumns fullReportColumnsOf(const ColumnList& columns) {
  FullReportColumns out;
  for (const auto& c : columns) {
    if (!c.semanticType) continue;
    out.available.insert(*c.semanticType);
    out.columnIdByType[*c.semanticType] = c.id;
  }
  return out;
}

FullReportTradeCellsPtr fullReportTradeCellsOf(TradeList trades) {
  auto out = std::make_shared<FullReportTradeCells>();
  out->trades = std::move(trades);
  out->cells.reserve(out->trades.size());
  for (const auto& t : out->trades) out->cells[t->id] = CellsRef(t->data);
  return out;
}

const Provider<FullReportColumns> fullReportColumnsProvider("fullReportColumnsProvider", [](Ref& ref) {
  return fullReportColumnsOf(StreamNotifier<ColumnList>::liveValue(ref.watch(templateColumnsProvider)));
});

const Provider<FullReportTradeCellsPtr> fullReportTradeCellsProvider("fullReportTradeCellsProvider", [](Ref& ref) {
  return fullReportTradeCellsOf(StreamNotifier<TradeList>::liveValue(ref.watch(sheetLiveTradesProvider)));
});

const Provider<bool> fullReportUse24hProvider("fullReportUse24hProvider", [](Ref& ref) {
  return ref.watch(dateTimeFormatterProvider).timeFormat() == ResolvedTimeFormat::twentyFourHour;
});

namespace {

FullReportModelPtr modelOf(const TradeStatsListPtr& trades, const SummaryMetrics* summary,
                           const SemanticTypes& available, const std::map<std::string, std::string>& columns,
                           const TradeCellsById* cells, const std::optional<std::string>& currency, bool use24h) {
  FullReportInputs in;
  in.trades = trades.get();
  in.summary = summary;
  in.available = available;
  in.columnIdByType = columns;
  in.cells = cells;
  in.currency = currency;
  in.use24h = use24h;
  return std::make_shared<const FullReportModel>(buildFullReportModel(in));
}

}  // namespace

const Provider<FullReportModelPtr> fullReportModelProvider("fullReportModelProvider", [](Ref& ref) {
  const auto& trades = ref.watch(dashboard::filteredTradeStatsProvider);
  const auto& summary = ref.watch(dashboardSummaryProvider);
  const auto& columns = ref.watch(fullReportColumnsProvider);
  const auto& cells = ref.watch(fullReportTradeCellsProvider);
  const auto& currency = ref.watch(activeCurrencySymbolProvider);
  const bool use24h = ref.watch(fullReportUse24hProvider);
  return modelOf(trades, &summary, columns.available, columns.columnIdByType, cells ? &cells->cells : nullptr,
                 currency, use24h);
});

FullReportModelPtr resolveFullReportModel(ProviderContainer& c, const FullReportOverrides& o) {
  if (!o.any()) return c.read(fullReportModelProvider);
  const TradeStatsListPtr trades = o.trades ? *o.trades : c.read(dashboard::filteredTradeStatsProvider);
  // The dashboard's summary describes its own trades only.
  const SummaryMetrics* summary = o.trades ? nullptr : &c.read(dashboardSummaryProvider);
  FullReportColumns columns;
  if (o.available && o.columnIdByType) {
    columns.available = *o.available;
    columns.columnIdByType = *o.columnIdByType;
  } else {
    columns = c.read(fullReportColumnsProvider);
  }
  std::shared_ptr<const void> keep;
  const TradeCellsById* cells = nullptr;
  if (o.cells) {
    keep = *o.cells;
    cells = o.cells->get();
  } else {
    auto sheet = c.read(fullReportTradeCellsProvider);
    keep = sheet;
    cells = sheet ? &sheet->cells : nullptr;
  }
  const std::optional<std::string> currency = o.currency ? *o.currency : c.read(activeCurrencySymbolProvider);
  return modelOf(trades, summary, columns.available, columns.columnIdByType, cells, currency,
                 c.read(fullReportUse24hProvider));
}

}  // namespace vp::state

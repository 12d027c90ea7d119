/*
 * Builds the provider replacements that turn the analytics screens into a view of one mentee. They
 * are of two sorts: derived values, which watch the mentee's own providers and so follow its
 * snapshot, and state holders, which start as new notifiers with a fixed value. The calendar's
 * replacements come from a function of its own and are joined to the list. The currency rule is a
 * plain function that the active-currency replacement calls.
 */
#include "state/providers/mentee_analysis_scope.h"

#include "domain/utils/time_utils.h"
#include "state/providers/calendar_provider.h"
#include "state/providers/compare_provider.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/default_currency_provider.h"
#include "state/providers/equity_provider.h"
#include "state/providers/hyper_edge_provider.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "state/providers/trades_table_currency.h"

namespace vp::state {

// The list {USD} gives USD whatever the fallback is, and {USD, EUR} gives none even when the
// fallback is USD. An empty list without a fallback gives none too.
std::optional<std::string> menteeActiveCurrency(const std::vector<std::string>& currencies,
                                                const std::optional<std::string>& fallback) {
  if (currencies.size() == 1) return currencies.front();
  if (currencies.empty()) return fallback;
  return std::nullopt;
}

// The sheet "s1" gives "mentee_s1". An id that is present but empty gives "mentee_", which still
// differs from the key of no sheet.
std::string menteeAnalysisScopeKey(const std::optional<std::string>& sheetId) {
  return sheetId ? "mentee_" + *sheetId : std::string();
}

std::vector<Override> menteeAnalysisScopeOverrides(const std::string& menteeId) {
  auto freshMode = [](Ref&) { return detail::rMode(); };
  // The mentee id is captured by value here and below, since the overrides run long after this
  // call, when the scope's container first reads a provider.
  std::vector<Override> out{
      domainTradeStatsProvider.overrideWith(
          [menteeId](Ref& ref) { return ref.watch(menteeDomainTradeStatsProvider(menteeId)); }),
  };
  for (auto& o : calendarMentorScopeOverrides()) out.push_back(std::move(o));
  const std::vector<Override> rest{
      availableCurrenciesProvider.overrideWith(
          [menteeId](Ref& ref) { return ref.watch(menteeAvailableCurrenciesProvider(menteeId)); }),
      activeCurrencySymbolProvider.overrideWith([menteeId](Ref& ref) {
        const auto& currencies = ref.watch(menteeAvailableCurrenciesProvider(menteeId));
        // The viewer's default is watched only when the mentee has no currency, so changing that
        // default does not rebuild this value while a currency is known.
        if (!currencies.empty()) return menteeActiveCurrency(currencies, std::nullopt);
        return menteeActiveCurrency(currencies, ref.watch(defaultCurrencyProvider).value);
      }),
      isMixedCurrencyProvider.overrideWith(
          [menteeId](Ref& ref) { return ref.watch(menteeAvailableCurrenciesProvider(menteeId)).size() > 1; }),
      equityCurveProvider.overrideWith([](Ref& ref) {
        // Both the trades and the period are read through the scope's ref, so the curve is made of
        // the mentee's trades, cut by the period chosen in the scope.
        return StatisticsEngine::computeEquityCurve(*filterTradesByPeriod(ref, ref.watch(domainTradeStatsProvider)));
      }),
      equityCompareModeProvider.overrideWith(
          [](Ref&) { return std::make_shared<ValueNotifier<EquityCompareMode>>(EquityCompareMode::single); }),
      equityMetricModeProvider.overrideWith(freshMode),
      timeAnalysisMetricModeProvider.overrideWith(freshMode),
      distributionMetricModeProvider.overrideWith(freshMode),
      compareMetricModeProvider.overrideWith(freshMode),
      dashboardMetricModeProvider.overrideWith(freshMode),
      calendarMetricModeProvider.overrideWith(freshMode),
      timeAnalysisColumnsProvider.overrideWith(
          [menteeId](Ref& ref) { return ref.watch(menteeSemanticColumnsProvider(menteeId)); }),
      compareConfigProvider.overrideWith(
          [](Ref&) { return std::make_shared<ValueNotifier<CompareConfig>>(ComparePeriodConfig{Period::thisMonth}); }),
      minTradesFilterProvider.overrideWith(
          [](Ref&) { return std::make_shared<ValueNotifier<int64_t>>(kDefaultMinTradesFilter); }),
      selectedPeriodProvider.overrideWith(
          [](Ref&) { return std::make_shared<ValueNotifier<Period>>(Period::allTime); }),
      lastNTradesCountProvider.overrideWith(
          [](Ref&) { return std::make_shared<ValueNotifier<int64_t>>(kDefaultLastNTradesCount); }),
      selectedMonthProvider.overrideWith(
          [](Ref&) { return std::make_shared<ValueNotifier<int64_t>>(startOfLocalMonth(nowMs())); }),
      customDateRangeProvider.overrideWith(
          [](Ref&) { return std::make_shared<ValueNotifier<std::optional<DateRange>>>(); }),
  };
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

}  // namespace vp::state

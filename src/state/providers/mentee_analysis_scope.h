#pragma once
// The analysis scope of a mentor's view of one mentee sheet: a child of the screen's
// container in which the analytics screens' inputs (the domain list, currencies, period,
// metric modes, calendar, compare and hyper-edge state) are the mentee's, and every choice
// made there stays in the scope. A scope lives as long as one sheet is on view; the next
// sheet gets a fresh one, so its state starts from the defaults below. Everything not
// listed stays the application's own (the time zone, the bucket settings, the display
// settings).
#include <optional>
#include <string>
#include <vector>

#include "state/container/provider_container.h"

namespace vp::state {

// The replacements, for the mentee `menteeId` (or the oversight member's user id):
//   domainTradeStatsProvider        <- menteeDomainTradeStatsProvider(menteeId)
//   the ten calendar holders        <- calendarMentorScopeOverrides()
//   availableCurrenciesProvider     <- menteeAvailableCurrenciesProvider(menteeId)
//   activeCurrencySymbolProvider    <- the only currency; the default currency with none; else none
//   isMixedCurrencyProvider         <- more than one currency
//   equityCurveProvider             <- the curve of the period cut alone
//   equityCompareModeProvider       <- single
//   the six metric modes            <- R
//   timeAnalysisColumnsProvider     <- menteeSemanticColumnsProvider(menteeId)
//   compareConfigProvider           <- this month
//   minTradesFilterProvider         <- 10
//   selectedPeriodProvider          <- all time
//   lastNTradesCountProvider        <- 50
//   selectedMonthProvider           <- the current month
//   customDateRangeProvider         <- none
// The time-analysis, distribution, compare and hyper-edge computations read the domain
// list, so the scope makes its own of each with their ordinary code; the hyper-edge search
// of a scope is cancelled when the scope goes.
std::vector<Override> menteeAnalysisScopeOverrides(const std::string& menteeId);

// "mentee_" and the sheet id; the empty text without a sheet.
std::string menteeAnalysisScopeKey(const std::optional<std::string>& sheetId);

// The currency the mentee's analytics show: the only one; `fallback` (the viewer's default)
// when there is none; none when there are several.
std::optional<std::string> menteeActiveCurrency(const std::vector<std::string>& currencies,
                                                const std::optional<std::string>& fallback);

}  // namespace vp::state

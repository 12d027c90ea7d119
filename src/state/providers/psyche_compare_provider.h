#pragma once
// The psyche comparison: timestamped trades cut into consecutive blocks (months, weeks,
// runs of trading days or of trades), the latest blocks analysed one by one. One shared
// configuration serves the own comparison and every mentee's; nothing is stored.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "domain/psyche/psyche_engine.h"
#include "state/container/provider_container.h"
#include "domain/statistics/trade_stats.h"

namespace date {
class time_zone;
}

namespace vp::state {

// The same list the dashboard's holders share (kept free of their heavy header).
using TradeStatsList = std::vector<TradeStats>;

enum class PsycheSliceAxis { calendarMonth, calendarWeek, everyNDays, everyNTrades };
inline constexpr PsycheSliceAxis kPsycheSliceAxes[] = {PsycheSliceAxis::calendarMonth, PsycheSliceAxis::calendarWeek,
                                                      PsycheSliceAxis::everyNDays, PsycheSliceAxis::everyNTrades};
// "Months", "Weeks", "Trading days", "Trades".
std::string_view psycheSliceAxisTab(PsycheSliceAxis axis);
// The chunk stepper's caption: "5 trading days", "1 trading day", "50 trades".
std::string chunkUnit(PsycheSliceAxis axis, int n);

struct PsycheCompareConfig {
  PsycheSliceAxis axis = PsycheSliceAxis::everyNTrades;
  int chunkN = 50;      // trading days or trades per block; the calendar axes ignore it
  int periodCount = 4;  // how many of the latest blocks are compared
  PsycheCompareConfig copyWith(std::optional<PsycheSliceAxis> axis = std::nullopt,
                               std::optional<int> chunkN = std::nullopt,
                               std::optional<int> periodCount = std::nullopt) const;
  bool operator==(const PsycheCompareConfig&) const = default;
};

struct PsycheCompareBlock {
  std::string label;
  int tradeCount = 0;
  PsycheProfile profile;
  bool operator==(const PsycheCompareBlock&) const = default;
};

struct PsycheCompareResult {
  std::vector<PsycheCompareBlock> blocks;  // oldest first, at most periodCount
  PsycheCompareConfig config;
  int skipped = 0;  // trades with neither entry nor exit time
  bool operator==(const PsycheCompareResult&) const = default;
};

// Written whole by the compare screen's controls; a tap that changes nothing still writes.
inline const NotifierProvider<ValueNotifier<PsycheCompareConfig>> psycheCompareConfigProvider(
    "psycheCompareConfigProvider",
    [](Ref&) { return std::make_shared<ValueNotifier<PsycheCompareConfig>>(PsycheCompareConfig{}); });
// True: the own psyche view shows the comparison instead of the profile. For the run only.
inline const NotifierProvider<ValueNotifier<bool>> psycheCompareModeProvider(
    "psycheCompareModeProvider", [](Ref&) { return std::make_shared<ValueNotifier<bool>>(false); });
// The same switch for the mentor's psyche view of one mentee.
inline const NotifierFamily<ValueNotifier<bool>, std::string> menteePsycheCompareModeProvider(
    "menteePsycheCompareModeProvider",
    [](Ref&, const std::string&) { return std::make_shared<ValueNotifier<bool>>(false); });

extern const Provider<PsycheCompareResult> psycheCompareProvider;
extern const Family<PsycheCompareResult, std::string> menteePsycheCompareProvider;

// ---- the computation behind the holders ----

// The instant a trade is placed in time by: its entry, else its exit.
std::optional<int64_t> psycheCompareTimestamp(const TradeStats& trade);

// The trades that have a timestamp, by timestamp, equal ones by trade id (not owned).
std::vector<const TradeStats*> psycheCompareOrder(const TradeStatsList& trades);

// One block of the slicing: its caption and the positions of its trades in the input.
struct PsycheSlice {
  std::string label;
  std::vector<size_t> members;
};
// Cuts trades sorted by timestamp into blocks, oldest first; calendar fields are read in
// `zone` (null: the machine's zone).
std::vector<PsycheSlice> slicePsycheTrades(const std::vector<const TradeStats*>& sorted, const PsycheCompareConfig& config,
                                           const std::function<std::optional<int64_t>(const TradeStats&)>& ts,
                                           const date::time_zone* zone);

// The ids of the trades in the kept blocks (views into the input list).
using PsycheKeptIds = std::unordered_set<std::string_view>;
// The cells of one block's trades by position (PsycheInput::cells).
using PsycheBlockCells = std::function<std::shared_ptr<const PsycheCells>(const TradeStatsList& block)>;
// Called once the kept blocks are known; it may leave out the rows of every other trade,
// which no block reads.
using PsycheCellSource = std::function<PsycheBlockCells(const PsycheKeptIds&)>;

// Sorts, slices, keeps the last periodCount blocks and analyses each. `lookups` carries the
// cell maps, categories, clock and zone every block shares (its trades are ignored);
// `cells`, when given, hands each block its cells by position instead.
PsycheCompareResult computePsycheCompare(const TradeStatsList& trades, const PsycheCompareConfig& config,
                                         PsycheInput lookups, const PsycheCellSource& cells = {});

}  // namespace vp::state

#pragma once
// The detailed breakdown and the banner's chips made in parts, each part a pass of its own
// over the trades in their order, so that several threads can make the parts of one
// breakdown at once. Each group adds its trades in the same order as one whole pass does,
// so the parts put together are exactly the breakdown computeDetailedBreakdown gives, and
// their chips those of buildAvailableMetrics.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/statistics/group_metrics.h"
#include "domain/statistics/metric_chip_data.h"
#include "domain/statistics/statistics_engine.h"
#include "domain/statistics/summary_metrics.h"

namespace vp {

// Bits of a breakdown's fields, each part one pass.
enum BreakdownPart : uint32_t {
  kBreakdownDirections = 1u << 0,  // wrLong, wrShort
  kBreakdownSessions = 1u << 1,
  kBreakdownEntryPoints = 1u << 2,
  kBreakdownStyles = 1u << 3,
  kBreakdownEmotions = 1u << 4,
  kBreakdownMistakes = 1u << 5,
  kBreakdownSetups = 1u << 6,
  kBreakdownRightLevel = 1u << 7,
  kBreakdownRightBias = 1u << 8,
  kBreakdownRightSetup = 1u << 9,
  kBreakdownRightFlags = kBreakdownRightLevel | kBreakdownRightBias | kBreakdownRightSetup,
  kBreakdownAllParts = (1u << 10) - 1,
};

// The fields of `parts` as computeDetailedBreakdown makes them; the others are left empty.
DetailedBreakdown computeBreakdownParts(const StatisticsEngine::List& trades, const BoolByTradeId* rightBiasByTradeId,
                                        const BoolByTradeId* rightLevelByTradeId,
                                        const BoolByTradeId* rightSetupByTradeId, uint32_t parts);

// Moves the fields of `parts` from `from` into `into`.
void takeBreakdownParts(DetailedBreakdown& into, DetailedBreakdown&& from, uint32_t parts);

// A share of one of the parts kBreakdownEmotions, kBreakdownMistakes or kBreakdownSetups
// (whose texts may be new on most trades): the groups of the keys whose hash falls to
// share `index` of `count` (at least 2), in the order they were met, each with where it
// was first met.
struct BreakdownShare {
  std::vector<GroupMetrics> groups;
  std::vector<uint64_t> firstSeen;
};
BreakdownShare computeBreakdownShare(const StatisticsEngine::List& trades, uint32_t part, uint32_t index,
                                     uint32_t count);
// Every share of that part put together: the part as computeBreakdownParts makes it.
DetailedBreakdown mergeBreakdownShares(std::vector<BreakdownShare> shares, uint32_t part);

// buildAvailableMetrics in two pieces: the chips of the summary and of the long and short
// win rates, then the group chips of the breakdown's `parts` appended in the list's order.
// Parts appended in the order sessions and entry points, styles, setups, emotions,
// mistakes, right flags give the whole list.
std::vector<MetricChipData> buildLeadingChips(const SummaryMetrics& summary, double wrLong, double wrShort,
                                              const std::optional<std::string>& asset);
void appendBreakdownChips(std::vector<MetricChipData>& out, const DetailedBreakdown& breakdown, uint32_t parts);
// The chips of groups [begin, end) of one of the parts kBreakdownEmotions, kBreakdownMistakes
// or kBreakdownSetups: ranges appended in order give that part's chips.
void appendTextPartChips(std::vector<MetricChipData>& out, const DetailedBreakdown& breakdown, uint32_t part,
                         size_t begin, size_t end);
// How many groups that part holds.
size_t textPartGroupCount(const DetailedBreakdown& breakdown, uint32_t part);

}  // namespace vp

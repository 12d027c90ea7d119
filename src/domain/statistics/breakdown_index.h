#pragma once
// The grouped parts of a large list's breakdown kept between makes, with what each trade
// gave them, so that after a change of a few trades only the groups those trades left or
// joined are made again (from their own trades), and every other group and chip is copied
// from the figures made last. Each part comes out exactly as computeBreakdownParts makes
// it: the same groups, in the same order, with the same sums.
//
// Not for several threads at once, but its parts may be made and moved on side by side,
// each on a thread of its own, once the trades' own arrays are in place.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "domain/statistics/breakdown_parts.h"
#include "domain/statistics/group_metrics.h"
#include "domain/statistics/metric_chip_data.h"
#include "domain/statistics/statistics_engine.h"
#include "domain/utils/optional_double.h"
#include "domain/utils/shared_text.h"

namespace vp {

class BreakdownIndex {
 public:
  // The parts followed, in the order their chips follow each other in the list.
  static constexpr std::array<uint32_t, 5> kParts = {kBreakdownSessions, kBreakdownStyles, kBreakdownSetups,
                                                     kBreakdownEmotions, kBreakdownMistakes};
  static constexpr uint32_t kNone = UINT32_MAX;

  // How the trades changed since the index was made or moved on: each trade's place before
  // (kNone: not there), each old place's place now (kNone: gone), and the trades now that
  // are new or whose figures changed (ascending).
  struct Change {
    std::vector<uint32_t> before;
    std::vector<uint32_t> after;
    std::vector<uint32_t> touched;
    size_t gone = 0;
  };

  BreakdownIndex();
  ~BreakdownIndex();
  BreakdownIndex(BreakdownIndex&&) noexcept;
  BreakdownIndex& operator=(BreakdownIndex&&) noexcept;

  // A trade's id as the index tells trades apart.
  static uint64_t idOf(const TradeStats& trade);

  // Made whole: the trades' own arrays (their ids from idOf), then each part, the parts
  // side by side if wanted.
  void makeTrades(const StatisticsEngine::List& trades, std::vector<uint64_t> ids);
  void makePart(size_t part, const StatisticsEngine::List& trades);
  // Whether every part holds the groups of `breakdown` (the one made from the same trades).
  bool matches(const DetailedBreakdown& breakdown) const;

  size_t size() const { return _ids.size(); }
  // The trades' ids as taken, in their order.
  const std::vector<uint64_t>& ids() const { return _ids; }

  // The change from the trades held to those with `ids`, when at most `maxChanges` trades
  // came, went or moved. The changed trades are then found in slices (`findChanged`, each
  // slice's into a list of its own) and handed in with `setTouched`.
  std::optional<Change> align(const std::vector<uint64_t>& ids, size_t maxChanges) const;
  void findChanged(const StatisticsEngine::List& trades, const Change& change, size_t begin, size_t end,
                   std::vector<uint32_t>& changed) const;
  // `changed` as found, in any order; adds the trades that came.
  static void setTouched(Change& change, std::vector<uint32_t> changed);

  // Moves the trades' own arrays on, then each part (side by side if wanted). A part's
  // groups are made anew only where the change reached them: `move` holds those and tells
  // where each of the others is in `before` (the breakdown the index was last made or moved
  // on with). `into`'s field of the part is then made to size (`sizeRows`, to the groups of
  // `move.from`) and filled
  // (`copyRows`, in slices if wanted), and the caller copies the chips. False when the part
  // cannot be followed (a total of NaN to sort by): the index is then to be made whole.
  struct PartMove {
    static constexpr uint32_t kFresh = 1u << 31;
    // Per group now: its place in `before`, or kFresh and its place among those made anew.
    std::vector<uint32_t> from;
    std::vector<MetricChipData> freshChips;  // chipsPerGroup each (as buildBannerChips gives them)
    DetailedBreakdown fresh;                 // their rows, in the part's field
    size_t chipsPerGroup = 1;
  };
  void takeTrades(const StatisticsEngine::List& trades, const Change& change, std::vector<uint64_t> ids);
  bool movePart(size_t part, const StatisticsEngine::List& trades, const Change& change, PartMove& move);
  // `into`'s field of the part made to `groups` rows; none: the field is missing, as a
  // whole make leaves it. A part of a group per trade has as many groups after a change as
  // before but for a few, so its rows can be made to the count before while the part is
  // moved on, and to the count after once it is.
  static void sizeRows(size_t part, size_t groups, DetailedBreakdown& into);
  // Room for `groups` rows in `into`'s field of the part, taken beforehand: where it lies,
  // so that its pages can be touched side by side first (a part of a group per trade is
  // some 20 MB fresh from the system, and one thread faulting it in page by page was most
  // of a patched make).
  static std::pair<void*, size_t> reserveRows(size_t part, size_t groups, DetailedBreakdown& into);
  // The rows `b` holds in the part.
  static size_t rowCount(size_t part, const DetailedBreakdown& b);
  static void copyRows(size_t part, const PartMove& move, const DetailedBreakdown& before, DetailedBreakdown& into,
                       size_t begin, size_t end);

  // The long and short win rates and the entry grades' groups (kBreakdownDirections and
  // kBreakdownEntryPoints) as computeBreakdownParts makes them, from the trades as taken.
  void directionsAndGrades(DetailedBreakdown& into) const;

  // The yes/no groups of a flag as FlagGroups makes them, from each trade's answer (two
  // bits of `answers` from `shift` on: 0 none, 1 yes, 2 no) and the trades as taken.
  std::optional<std::vector<GroupMetrics>> flagGroups(const std::vector<uint8_t>& answers, unsigned shift) const;

  // The chips a part of `breakdown` gives in the banner's list (buildBannerChips: none for the
  // parts it shows as rows), any part, the followed ones or not.
  static size_t chipCount(const DetailedBreakdown& breakdown, uint32_t part);

  struct Sample {
    OptionalDouble r, pnlNet;
    int8_t result = 0;
    int8_t direction = 0;  // 1 long, -1 short, 0 neither
    bool graded = false;
    int64_t grade = 0;
    SharedText directionText;  // held: its block is told apart from a new one
  };

 private:
  struct Part;
  std::vector<uint64_t> _ids;
  std::vector<Sample> _samples;
  std::array<std::unique_ptr<Part>, kParts.size()> _parts;
};

}  // namespace vp

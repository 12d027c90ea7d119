#pragma once
// The detailed breakdown and the banner's chips made in parts, each part a pass of its own
// over the trades in their order, so that several threads can make the parts of one
// breakdown at once. Each group adds its trades in the same order as one whole pass does,
// so the parts put together are exactly the breakdown computeDetailedBreakdown gives, and
// their chips those of buildAvailableMetrics.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// The right level, bias and setup answers of trades by trade id, the three of a trade in one
// byte: two bits a flag from its shift on, 0 no answer, 1 yes, 2 no. Only trades with an
// answer are held. The ids sit in one block of text and the slots in one array: a map per
// flag held a node and a copy of the id per trade and flag, some 190 bytes a trade.
// Read from several threads at once when nothing changes it.
class FlagAnswers {
 public:
  static constexpr unsigned kLevelShift = 0, kBiasShift = 2, kSetupShift = 4;
  // The bits of one flag's answer (none: 0).
  static uint8_t bitsOf(std::optional<bool> answer, unsigned shift) {
    return answer ? static_cast<uint8_t>((*answer ? 1u : 2u) << shift) : uint8_t{0};
  }

  // The answers of `id` (0: none); `hash` is std::hash of the id, when known already.
  uint8_t find(std::string_view id) const;
  uint8_t find(std::string_view id, size_t hash) const;
  // Sets the answers of `id`; 0 takes it out.
  void set(std::string_view id, uint8_t bits);
  // Room for `ids` ids of `textBytes` bytes together, none moved again until then.
  void reserve(size_t ids, size_t textBytes = 0);
  size_t size() const { return _count; }
  bool empty() const { return _count == 0; }
  // Hands each id held with its answers to `take`, in no particular order.
  template <class Take>
  void forEach(Take take) const {
    for (const Slot& s : _slots)
      if (s.at) take(idAt(s.at), bitsAt(s.at));
  }

 private:
  // `at`: where the id's entry starts in _text, plus one (0: the slot is free); `tag`: the
  // hash's high half, which tells most ids apart without reading their text.
  struct Slot {
    uint32_t at = 0;
    uint32_t tag = 0;
  };
  // An entry: the id's length (4 bytes), its answers (1), its text.
  static constexpr size_t kHead = 5;
  std::string_view idAt(uint32_t at) const;
  uint8_t bitsAt(uint32_t at) const { return static_cast<uint8_t>(_text[at - 1 + 4]); }
  size_t slotOf(std::string_view id, size_t hash) const;  // _slots.size(): not held
  void rehash(size_t slots);
  void compact();

  std::vector<Slot> _slots;  // a power of two long (or empty), at most 3/4 of them taken
  std::string _text;
  size_t _count = 0;
  size_t _dead = 0;  // bytes of _text whose id was taken out
};

// The answers three maps of one flag each hold (any null).
FlagAnswers flagAnswersOf(const BoolByTradeId* rightLevel, const BoolByTradeId* rightBias,
                          const BoolByTradeId* rightSetup);

// The fields of `parts` as computeDetailedBreakdown makes them; the others are left empty.
DetailedBreakdown computeBreakdownParts(const StatisticsEngine::List& trades, const BoolByTradeId* rightBiasByTradeId,
                                        const BoolByTradeId* rightLevelByTradeId,
                                        const BoolByTradeId* rightSetupByTradeId, uint32_t parts);
// The same, the flags answered by `answers` (null: none), each trade's looked up once.
DetailedBreakdown computeBreakdownParts(const StatisticsEngine::List& trades, const FlagAnswers* answers,
                                        uint32_t parts);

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

// The parts the trades banner shows from the breakdown's own rows (its emotion and mistake
// tables), never from their chips: the banner's list leaves those chips out, and with a
// group per trade they were most of a large list's chips (some 16 MB at 200,000 trades).
inline constexpr uint32_t kBreakdownPartsShownAsRows = kBreakdownEmotions | kBreakdownMistakes;
// buildAvailableMetrics without the chips of kBreakdownPartsShownAsRows.
std::vector<MetricChipData> buildBannerChips(const SummaryMetrics& summary, const DetailedBreakdown& breakdown,
                                             const std::optional<std::string>& asset);

}  // namespace vp

#pragma once
// Value types of the behavioural analysis: the engine's input, the one flat signal it
// derives per closed trade, and the records its scales and findings return. All are
// plain immutable values; the engine keeps no state.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "domain/psyche/trade_context_defaults.h"
#include "domain/statistics/trade_stats.h"

namespace date {
class time_zone;
}

namespace vp {

enum class ExitReasonClass {
  takeProfit,
  manualProfit,
  manualLoss,
  stopLoss,
  trailed,
  breakeven,
  timeBased,
  closeSession,
  news,
  other,
  unknown,
};
// "ExitReasonClass.news", ...
std::string_view exitReasonClassText(ExitReasonClass value);
// Exits the market or a rule made rather than the trader's hand.
bool isMechanical(ExitReasonClass value);

// How far a finding can be trusted.
enum class PsyConfidence { insufficient, medium, high };
std::string_view psyConfidenceText(PsyConfidence value);

// Trade id -> cell; a missing key and an empty optional both mean "no value".
using PsycheTextById = std::unordered_map<std::string, std::optional<std::string>>;
using PsycheNumberById = std::unordered_map<std::string, std::optional<double>>;

// The nine extra cells by position: entry i of a column belongs to the input's i-th trade.
// An empty column reads as none for every trade (the template lacks it); so does a
// position past its end.
struct PsycheCells {
  std::vector<std::optional<std::string>> exitReason, emotionAfter, tradeContext, marketCondition;
  std::vector<std::optional<double>> entryPrice, exitPrice, stopPrice, targetPrice, stopAtr;
  bool operator==(const PsycheCells&) const = default;
};

struct PsycheInput {
  // The trades to analyse, in any order; shared so that callers slicing one list into
  // many inputs copy nothing. Null reads as an empty list.
  std::shared_ptr<const std::vector<TradeStats>> trades;
  PsycheTextById exitReasonById;     // EXIT_REASON
  PsycheNumberById entryPriceById;   // ENTRY_PRICE
  PsycheNumberById exitPriceById;    // EXIT_PRICE
  PsycheNumberById stopPriceById;    // STOP_LOSS_PRICE
  PsycheNumberById targetPriceById;  // TAKE_PROFIT_PRICE
  PsycheNumberById stopAtrById;      // STOP_ATR
  PsycheTextById emotionAfterById;   // EMOTION_AFTER
  PsycheTextById tradeContextById;   // TRADE_CONTEXT, raw cell text
  PsycheTextById marketConditionById;  // MARKET_CONDITION
  // When set, the cells are read from here by trade position and the maps above are not
  // consulted: one indexed read per cell instead of a hash look-up by id.
  std::shared_ptr<const PsycheCells> cells;
  // Lower-cased trimmed option -> "psychological" / "technical", as the user set them.
  std::unordered_map<std::string, std::string> contextCategories;
  bool use24HourClock = true;
  // The zone hours and days are read in (the one the grid and calendar show); null is
  // the machine's zone.
  const date::time_zone* displayZone = nullptr;
};

struct TradeSignal {
  std::string tradeId;
  std::optional<int64_t> entryAt;  // epoch ms
  std::optional<int64_t> exitAt;   // epoch ms; always set on built signals
  bool isWin = false;
  bool isStop = false;
  std::optional<double> netR;
  std::optional<double> riskUsed;
  ExitReasonClass exitClass = ExitReasonClass::unknown;
  bool oversized = false;
  int winStreak = 0;
  int stopStreak = 0;
  bool prevWasStop = false;
  bool prevWasWin = false;
  std::optional<double> reentryMinutes;
  std::optional<double> sizeChange;
  std::optional<double> targetCapturePct;
  std::optional<double> stopUsePct;
  std::optional<double> stopAtr;
  std::optional<double> maxR;
  std::optional<int> entryHour;
  bool riskComparable = false;
  std::optional<bool> followedPlan;
  std::optional<double> holdMinutes;
  bool psychFlag = false;
  bool externalFlag = false;
  bool hasSystemTag = false;
  bool hasPsychTag = false;
  std::vector<std::string> contextTags;
  std::optional<std::string> mistakeTags;
  std::optional<std::string> emotionBefore;
  std::optional<std::string> emotionAfter;
  std::optional<std::string> setup;
  std::optional<std::string> session;
  std::optional<bool> isLong;
  std::optional<double> plannedRr;

  bool operator==(const TradeSignal&) const = default;
};

struct ScaleComponent {
  std::string label;
  double weight = 0;
  std::optional<double> value;  // 0-100; empty = not scored
  std::optional<std::string> note;
  bool operator==(const ScaleComponent&) const = default;
};

struct ScaleResult {
  std::string key;  // "discipline", "fearGreed", "stability", "composure", "focus"
  std::optional<double> score;
  std::vector<ScaleComponent> components;

  static ScaleResult empty(std::string key) { return ScaleResult{std::move(key), std::nullopt, {}}; }
  bool operator==(const ScaleResult&) const = default;
};

struct EnergyBar {
  int hour = 0;  // 0-23, hour of entry
  double avgR = 0;
  int count = 0;
  bool operator==(const EnergyBar&) const = default;
};

struct TiltFinding {
  std::string id;
  std::string title;
  std::string detail;
  bool triggered = false;
  int count = 0;
  PsyConfidence confidence = PsyConfidence::insufficient;
  bool operator==(const TiltFinding&) const = default;
};

enum class HeadVsHandsVerdict { psychDominant, balanced, techDominant, insufficient };
std::string_view headVsHandsVerdictText(HeadVsHandsVerdict value);

struct TagImpact {
  std::string tag;  // as written in the journal
  TradeContextCategory category = TradeContextCategory::psychological;
  double totalR = 0;
  int count = 0;
  bool operator==(const TagImpact&) const = default;
};

struct HeadVsHands {
  double psychLossR = 0;
  double techLossR = 0;
  HeadVsHandsVerdict verdict = HeadVsHandsVerdict::insufficient;
  std::vector<TagImpact> tagImpacts;  // most costly first
  std::optional<std::string> noiseStopNote;

  double psychShare() const {
    const double sum = psychLossR + techLossR;
    return sum > 0 ? psychLossR / sum : 0.0;
  }
  double techShare() const {
    const double sum = psychLossR + techLossR;
    return sum > 0 ? techLossR / sum : 0.0;
  }
  bool operator==(const HeadVsHands&) const = default;
};

}  // namespace vp

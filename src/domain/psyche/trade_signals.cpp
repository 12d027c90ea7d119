#include "domain/psyche/trade_signals.h"

#include <algorithm>
#include <cmath>

#include "domain/statistics/statistics_engine.h"
#include "domain/utils/unicode.h"

namespace vp {

namespace {

// Prices and risks that are NaN or infinite are as good as missing.
std::optional<double> finite(const std::optional<double>& v) {
  if (v && std::isfinite(*v)) return v;
  return std::nullopt;
}

// The cell of a trade, or an empty one; read in place, never copied.
template <class Map>
const typename Map::mapped_type& lookup(const Map& map, const std::string& id) {
  static const typename Map::mapped_type none{};
  if (map.empty()) return none;
  auto it = map.find(id);
  return it == map.end() ? none : it->second;
}

std::optional<double> number(const PsycheNumberById& map, const std::string& id) { return finite(lookup(map, id)); }

std::string lowerTrimmed(const std::optional<std::string>& text) {
  if (!text) return {};
  return toLowerUtf8(trimUtf8(*text));
}

bool contains(const std::string& text, std::string_view needle) { return text.find(needle) != std::string::npos; }

bool isStopResult(const std::optional<std::string>& result) {
  if (!result) return false;
  const std::string lower = toLowerUtf8(*result);
  return lower == "stop" || lower == "manual_sl";
}

// An empty list or a pair of quotes is what a cleared multi-select leaves behind.
bool hasMistakes(const std::optional<std::string>& text) {
  if (!text) return false;
  const std::string t = trimUtf8(*text);
  return !t.empty() && t != "[]" && t != "\"\"";
}

bool isBlank(const std::optional<std::string>& text) { return !text || isBlankUtf8(*text); }

}  // namespace

DateTimeFields psycheLocalTime(int64_t epochMs, const date::time_zone* displayZone) {
  return fieldsAt(epochMs, displayZone ? displayZone : localZone());
}

std::string psycheDayKey(int64_t epochMs, const date::time_zone* displayZone) {
  const auto f = psycheLocalTime(epochMs, displayZone);
  return std::to_string(f.year) + "-" + std::to_string(f.month) + "-" + std::to_string(f.day);
}

ExitReasonClass classifyExitReason(const std::optional<std::string>& text) {
  const std::string t = lowerTrimmed(text);
  if (t.empty()) return ExitReasonClass::unknown;
  if (contains(t, "take profit") || t == "tp" || contains(t, "target")) return ExitReasonClass::takeProfit;
  if (contains(t, "manual profit") || contains(t, "manual win")) return ExitReasonClass::manualProfit;
  if (contains(t, "manual loss") || contains(t, "manual stop") || contains(t, "discretion"))
    return ExitReasonClass::manualLoss;
  if (contains(t, "stop loss") || t == "sl" || contains(t, "stopped") || contains(t, "stop-out") ||
      contains(t, "stopout"))
    return ExitReasonClass::stopLoss;
  if (contains(t, "trail")) return ExitReasonClass::trailed;
  if (contains(t, "breakeven") || contains(t, "break even") || t == "be") return ExitReasonClass::breakeven;
  if (contains(t, "time")) return ExitReasonClass::timeBased;
  if (contains(t, "close session") || contains(t, "session close") || contains(t, "end of day") ||
      contains(t, "eod"))
    return ExitReasonClass::closeSession;
  if (contains(t, "news")) return ExitReasonClass::news;
  return ExitReasonClass::other;
}

namespace psyche_detail {

double minutesBetween(int64_t fromMs, int64_t toMs) {
  const int64_t seconds = (toMs - fromMs) / 1000;  // truncates toward zero
  return static_cast<double>(seconds) / 60.0;
}

std::pair<std::optional<double>, std::optional<double>> _priceRatios(const PsycheInput& input,
                                                                     const TradeStats& trade) {
  const auto entry = number(input.entryPriceById, trade.tradeId);
  const auto exit = number(input.exitPriceById, trade.tradeId);
  if (!entry || !exit) return {std::nullopt, std::nullopt};
  const bool isShort = lowerTrimmed(trade.direction).starts_with("s");
  const auto keep = [](double v) -> std::optional<double> {
    if (std::isfinite(v)) return v;
    return std::nullopt;
  };
  std::optional<double> capture, stopUse;
  if (const auto target = number(input.targetPriceById, trade.tradeId); target && *target != *entry)
    capture = keep(isShort ? (*entry - *exit) / (*entry - *target) * 100 : (*exit - *entry) / (*target - *entry) * 100);
  if (const auto stop = number(input.stopPriceById, trade.tradeId); stop && *stop != *entry)
    stopUse = keep(isShort ? (*exit - *entry) / (*stop - *entry) * 100 : (*entry - *exit) / (*entry - *stop) * 100);
  return {capture, stopUse};
}

bool _marketConditionIsExternal(const std::optional<std::string>& text) {
  const std::string t = lowerTrimmed(text);
  if (t.empty()) return false;
  return contains(t, "news") || contains(t, "volatile") || contains(t, "low volume") || contains(t, "low-volume");
}

}  // namespace psyche_detail

std::vector<TradeSignal> buildSignals(const PsycheInput& input) {
  using psyche_detail::minutesBetween;
  std::vector<const TradeStats*> ordered;
  if (input.trades) {
    ordered.reserve(input.trades->size());
    for (const auto& t : *input.trades)
      if (t.exitTime) ordered.push_back(&t);
  }
  // The order StatisticsEngine::chronological gives, without copying the records.
  std::sort(ordered.begin(), ordered.end(), [](const TradeStats* a, const TradeStats* b) {
    if (*a->exitTime != *b->exitTime) return *a->exitTime < *b->exitTime;
    return a->tradeId < b->tradeId;
  });

  std::vector<TradeSignal> out;
  out.reserve(ordered.size());
  int winStreak = 0, stopStreak = 0;
  std::optional<double> lastRisk;
  const TradeStats* prev = nullptr;
  for (const TradeStats* t : ordered) {
    TradeSignal s;
    s.tradeId = t->tradeId;
    s.entryAt = t->entryTime;
    s.exitAt = t->exitTime;
    s.isWin = StatisticsEngine::isWinResult(t->tradeResult);
    s.isStop = isStopResult(t->tradeResult);
    if (s.isWin) {
      ++winStreak;
      stopStreak = 0;
    } else {
      winStreak = 0;
      stopStreak = s.isStop ? stopStreak + 1 : 0;
    }
    s.winStreak = winStreak;
    s.stopStreak = stopStreak;
    s.netR = finite(t->effectiveNetR());

    const auto planned = finite(t->plannedRiskDollars);
    const auto risk = finite(t->riskDollars);
    if (planned && *planned > 0)
      s.riskUsed = planned;
    else if (risk && *risk > 0)
      s.riskUsed = risk;
    s.exitClass = classifyExitReason(lookup(input.exitReasonById, t->tradeId));
    s.riskComparable = planned && *planned > 0 && risk;
    s.oversized = s.riskComparable && *risk > *planned * 1.15;
    if (s.riskUsed && lastRisk && *lastRisk > 0) s.sizeChange = (*s.riskUsed - *lastRisk) / *lastRisk;
    if (s.riskUsed) lastRisk = s.riskUsed;

    const bool sameTicker = prev && prev->ticker && t->ticker && *prev->ticker == *t->ticker;
    if (prev && prev->exitTime && t->entryTime && sameTicker) {
      const double m = minutesBetween(*prev->exitTime, *t->entryTime);
      if (m >= 0 && m <= 720) s.reentryMinutes = m;
    }
    if (t->entryTime) {
      const double m = minutesBetween(*t->entryTime, *t->exitTime);
      if (m > 0 && m < 86400) s.holdMinutes = m;
      const int hour = psycheLocalTime(*t->entryTime, input.displayZone).hour;
      if (hour >= 0 && hour <= 23) s.entryHour = hour;
    }

    const std::string direction = lowerTrimmed(t->direction);
    if (!direction.empty()) s.isLong = !direction.starts_with("s");

    s.contextTags = splitTradeContextTags(lookup(input.tradeContextById, t->tradeId));
    unsigned categories = 0;  // one bit per TradeContextCategory
    auto mark = [&categories](TradeContextCategory c) { categories |= 1u << static_cast<unsigned>(c); };
    auto marked = [&categories](TradeContextCategory c) { return (categories >> static_cast<unsigned>(c)) & 1u; };
    for (const auto& tag : s.contextTags) {
      if (auto c = defaultTradeContextCategory(tag)) {
        mark(*c);
        continue;
      }
      if (input.contextCategories.empty()) continue;
      auto it = input.contextCategories.find(toLowerUtf8(trimUtf8(tag)));
      if (it == input.contextCategories.end()) continue;
      // The stored text is compared as it is: "Psychological" is no category.
      if (it->second == "psychological")
        mark(TradeContextCategory::psychological);
      else if (it->second == "technical")
        mark(TradeContextCategory::mechanical);
    }
    s.externalFlag = psyche_detail::_marketConditionIsExternal(lookup(input.marketConditionById, t->tradeId)) ||
                     marked(TradeContextCategory::mechanical);
    s.hasSystemTag = marked(TradeContextCategory::system);
    s.hasPsychTag = marked(TradeContextCategory::psychological);

    s.mistakeTags = t->mistakeTags;
    s.emotionBefore = t->emotionBefore;
    s.emotionAfter = lookup(input.emotionAfterById, t->tradeId);
    const bool emotionPresent = !isBlank(s.emotionBefore) || !isBlank(s.emotionAfter);
    s.psychFlag = s.exitClass == ExitReasonClass::manualProfit || s.exitClass == ExitReasonClass::manualLoss ||
                  hasMistakes(s.mistakeTags) || emotionPresent || s.oversized || s.hasPsychTag;

    // The previous signal is the previous trade's.
    s.prevWasStop = prev && out.back().isStop;
    s.prevWasWin = prev && out.back().isWin;
    std::tie(s.targetCapturePct, s.stopUsePct) = psyche_detail::_priceRatios(input, *t);
    s.stopAtr = number(input.stopAtrById, t->tradeId);
    s.maxR = finite(t->maxR);
    s.followedPlan = t->followedPlan;
    s.setup = t->setup;
    s.session = t->session;
    s.plannedRr = finite(t->plannedRr);

    out.push_back(std::move(s));
    prev = t;
  }
  return out;
}

}  // namespace vp

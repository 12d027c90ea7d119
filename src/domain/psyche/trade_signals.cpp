/*
 * Reduces closed trades to flat signals in one pass over them in exit-time order. Each signal
 * joins the trade's own fields with extra cells, read from a table by position or from maps by
 * trade id, and with state carried from earlier trades: streaks, the last known risk and the
 * previous trade. Free text for exits, directions, results and tags is classified by small helper
 * readers. A separate clock turns instants into local hours and days, keeping its last offset
 * period and day key between calls.
 */
#include "domain/psyche/trade_signals.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <date/tz.h>

#include "domain/psyche/text_memo.h"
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
  // Static, so that the returned reference stays valid after the call; a temporary here would
  // dangle.
  static const typename Map::mapped_type none{};
  if (map.empty()) return none;
  auto it = map.find(id);
  return it == map.end() ? none : it->second;
}

std::optional<double> number(const PsycheNumberById& map, const std::string& id) { return finite(lookup(map, id)); }

template <class T>
const std::optional<T>& at(const std::vector<std::optional<T>>& column, size_t i) {
  // A column shorter than the trade list, an empty one included, reads as missing cells;
  // psycheCellsByPosition relies on this for maps with no entries.
  static const std::optional<T> none;
  return i < column.size() ? column[i] : none;
}

// One trade's cells, from the positional table when the input has one, else from the maps.
class CellReader {
 public:
  explicit CellReader(const PsycheInput& input) : _in(input), _cells(input.cells.get()) {}
  // Has to come before the first read, because _id starts null. The position is the trade's index
  // in input.trades, not its place in exit-time order, since that is how the table is laid out.
  void moveTo(const TradeStats& t, size_t position) {
    _id = &t.tradeId.str();
    _i = position;
  }
  const std::optional<std::string>& exitReason() const { return text(&PsycheCells::exitReason, _in.exitReasonById); }
  const std::optional<std::string>& emotionAfter() const {
    return text(&PsycheCells::emotionAfter, _in.emotionAfterById);
  }
  const std::optional<std::string>& tradeContext() const {
    return text(&PsycheCells::tradeContext, _in.tradeContextById);
  }
  const std::optional<std::string>& marketCondition() const {
    return text(&PsycheCells::marketCondition, _in.marketConditionById);
  }
  std::optional<double> entryPrice() const { return num(&PsycheCells::entryPrice, _in.entryPriceById); }
  std::optional<double> exitPrice() const { return num(&PsycheCells::exitPrice, _in.exitPriceById); }
  std::optional<double> stopPrice() const { return num(&PsycheCells::stopPrice, _in.stopPriceById); }
  std::optional<double> targetPrice() const { return num(&PsycheCells::targetPrice, _in.targetPriceById); }
  std::optional<double> stopAtr() const { return num(&PsycheCells::stopAtr, _in.stopAtrById); }

 private:
  using TextColumn = std::vector<std::optional<std::string>> PsycheCells::*;
  using NumberColumn = std::vector<std::optional<double>> PsycheCells::*;
  const std::optional<std::string>& text(TextColumn column, const PsycheTextById& map) const {
    // Once a table is present the maps are not consulted, even for a column the table leaves
    // empty.
    return _cells ? at(_cells->*column, _i) : lookup(map, *_id);
  }
  std::optional<double> num(NumberColumn column, const PsycheNumberById& map) const {
    return finite(_cells ? at(_cells->*column, _i) : lookup(map, *_id));
  }
  const PsycheInput& _in;
  const PsycheCells* _cells;
  const std::string* _id = nullptr;
  size_t _i = 0;
};

// (target capture %, stop use %) from the four prices, where they make a ratio.
std::pair<std::optional<double>, std::optional<double>> priceRatios(std::optional<double> entry,
                                                                   std::optional<double> exit,
                                                                   std::optional<double> target,
                                                                   std::optional<double> stop, bool isShort) {
  if (!entry || !exit) return {std::nullopt, std::nullopt};
  const auto keep = [](double v) -> std::optional<double> {
    if (std::isfinite(v)) return v;
    return std::nullopt;
  };
  std::optional<double> capture, stopUse;
  // A target at the entry price gives no distance to divide by. For a long from 100 with target
  // 110, an exit at 105 captures (105 - 100) / (110 - 100) * 100 = 50; a short from 100 with
  // target 90 gets the same 50 at 95. In both, an exit on the losing side gives a negative figure.
  if (target && *target != *entry)
    capture = keep(isShort ? (*entry - *exit) / (*entry - *target) * 100 : (*exit - *entry) / (*target - *entry) * 100);
  // Measured toward the stop: a long from 100 with stop 95 that exits at 97 has used (100 - 97) /
  // (100 - 95) * 100 = 60. Going past the stop gives more than 100.
  if (stop && *stop != *entry)
    stopUse = keep(isShort ? (*exit - *entry) / (*stop - *entry) * 100 : (*entry - *exit) / (*entry - *stop) * 100);
  return {capture, stopUse};
}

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

PsycheLocalClock::PsycheLocalClock(const date::time_zone* displayZone)
    : _zone(displayZone ? displayZone : localZone()) {
  // _offsetMs dereferences _zone without a check, so UTC stands in when localZone() has no zone to
  // offer.
  if (!_zone) _zone = utcZone();
}

// Offset from UTC at an instant, served from the remembered period while the instant stays inside
// it. Begin is inclusive and end exclusive, so the second at which clocks change already belongs
// to the next period and triggers a new lookup.
int64_t PsycheLocalClock::_offsetMs(int64_t epochMs) {
  using namespace std::chrono;
  const sys_seconds s = floor<seconds>(sys_time<milliseconds>(milliseconds(epochMs)));
  const int64_t sec = s.time_since_epoch().count();
  if (!_hasPeriod || sec < _periodBeginS || sec >= _periodEndS) {
    const date::sys_info info = _zone->get_info(s);
    _periodBeginS = info.begin.time_since_epoch().count();
    _periodEndS = info.end.time_since_epoch().count();
    _periodOffsetMs = duration_cast<milliseconds>(info.offset).count();
    _hasPeriod = true;
  }
  return _periodOffsetMs;
}

DateTimeFields PsycheLocalClock::at(int64_t epochMs) { return utcFields(epochMs + _offsetMs(epochMs)); }

namespace {

// Whole days before a local instant, rounding toward the past as the calendar does.
int64_t floorDays(int64_t localMs) {
  constexpr int64_t kDay = 86'400'000;
  // Plain division would put -1 ms on day 0; here it gives -((1 + 86399999) / 86400000) = -1, and
  // exactly -86400000 also gives -1.
  return localMs >= 0 ? localMs / kDay : -((-localMs + kDay - 1) / kDay);
}

}  // namespace

int64_t PsycheLocalClock::dayNumber(int64_t epochMs) { return floorDays(epochMs + _offsetMs(epochMs)); }

const std::string& PsycheLocalClock::dayKey(int64_t epochMs) {
  const int64_t local = epochMs + _offsetMs(epochMs);
  const int64_t day = floorDays(local);
  // The empty key marks that none has been built; _keyDay alone cannot, since its starting 0 is
  // also a real day. The returned reference changes content on a later call for another day, so a
  // caller that keeps the text needs a copy.
  if (_key.empty() || day != _keyDay) {
    const auto f = utcFields(local);
    _key = std::to_string(f.year) + "-" + std::to_string(f.month) + "-" + std::to_string(f.day);
    _keyDay = day;
  }
  return _key;
}

// The tests run from top to bottom and the first hit wins, so their order decides mixed texts:
// "manual stop loss" is manualLoss because that is tested before stopLoss, "trailing stop loss" is
// stopLoss, and "trailing stop" falls through to trailed. Reordering them changes how such texts
// are classed.
ExitReasonClass classifyExitReason(const std::optional<std::string>& text) {
  const std::string t = lowerTrimmed(text);
  if (t.empty()) return ExitReasonClass::unknown;
  // Short codes such as "tp", "sl" and "be" must be the whole text, as their letters also turn up
  // inside ordinary words like "before".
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
  return priceRatios(entry, exit, number(input.targetPriceById, trade.tradeId),
                     number(input.stopPriceById, trade.tradeId), lowerTrimmed(std::optional<std::string>(trade.direction)).starts_with("s"));
}

bool _marketConditionIsExternal(const std::optional<std::string>& text) {
  const std::string t = lowerTrimmed(text);
  if (t.empty()) return false;
  return contains(t, "news") || contains(t, "volatile") || contains(t, "low volume") || contains(t, "low-volume");
}

}  // namespace psyche_detail

// The entry at index i belongs to the trade at index i of input.trades, so the table fits only
// that list in that order. With no trade list the table comes back with empty columns, not as a
// null pointer.
std::shared_ptr<const PsycheCells> psycheCellsByPosition(const PsycheInput& input) {
  auto cells = std::make_shared<PsycheCells>();
  if (!input.trades) return cells;
  const auto& trades = *input.trades;
  const auto lay = [&](auto& column, const auto& map) {
    if (map.empty()) return;
    column.reserve(trades.size());
    for (const auto& t : trades) column.push_back(lookup(map, t.tradeId));
  };
  lay(cells->exitReason, input.exitReasonById);
  lay(cells->emotionAfter, input.emotionAfterById);
  lay(cells->tradeContext, input.tradeContextById);
  lay(cells->marketCondition, input.marketConditionById);
  lay(cells->entryPrice, input.entryPriceById);
  lay(cells->exitPrice, input.exitPriceById);
  lay(cells->stopPrice, input.stopPriceById);
  lay(cells->targetPrice, input.targetPriceById);
  lay(cells->stopAtr, input.stopAtrById);
  return cells;
}

// Sorts pointers to the trades that have an exit time, then makes one pass that emits a signal per
// trade. Everything that refers to an earlier trade (streaks, lastRisk, prev, out.back()) depends
// on that order. The pointers and the position arithmetic need input.trades to stay unchanged
// during the call.
std::vector<TradeSignal> buildSignals(const PsycheInput& input) {
  using psyche_detail::minutesBetween;
  // The order StatisticsEngine::chronological gives, without copying the records; the
  // exit time sits beside each pointer so that most comparisons touch no record.
  std::vector<std::pair<int64_t, const TradeStats*>> keyed;
  if (input.trades) {
    keyed.reserve(input.trades->size());
    for (const auto& t : *input.trades)
      if (t.exitTime) keyed.emplace_back(*t.exitTime, &t);
  }
  const auto earlier = [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second->tradeId < b.second->tradeId;
  };
  // Lists often arrive in time order already.
  if (!std::is_sorted(keyed.begin(), keyed.end(), earlier)) std::sort(keyed.begin(), keyed.end(), earlier);
  std::vector<const TradeStats*> ordered;
  ordered.reserve(keyed.size());
  for (const auto& [exit, t] : keyed) ordered.push_back(t);

  std::vector<TradeSignal> out;
  out.reserve(ordered.size());
  CellReader cells(input);
  // Context cells repeat across trades: each distinct one is split and classified once.
  struct ContextRead {
    std::vector<std::string> tags;
    unsigned categories = 0;  // one bit per TradeContextCategory
  };
  // References to mapped values survive later insertions in an unordered_map, which contextOf
  // relies on when it hands one out.
  std::unordered_map<std::string, ContextRead> contextReads;
  const auto readContext = [&input](const std::optional<std::string>& cell) {
    ContextRead read{splitTradeContextTags(cell), 0};
    // The enumerators count from 0, so mechanical is 1, system 2 and psychological 4; a cell with
    // "Slippage" and "Scaled in" ends up as 3.
    auto mark = [&read](TradeContextCategory c) { read.categories |= 1u << static_cast<unsigned>(c); };
    for (const auto& tag : read.tags) {
      // A default option keeps its built-in category; the input's own category map is asked only
      // about other tags.
      if (auto c = defaultTradeContextCategory(tag)) {
        mark(*c);
        continue;
      }
      if (input.contextCategories.empty()) continue;
      // Keys of this map have to be lower-cased and trimmed to be found. A stored "technical" sets
      // the mechanical bit, so such a tag raises externalFlag and not hasSystemTag.
      auto it = input.contextCategories.find(toLowerUtf8(trimUtf8(tag)));
      if (it == input.contextCategories.end()) continue;
      // The stored text is compared as it is: "Psychological" is no category.
      if (it->second == "psychological")
        mark(TradeContextCategory::psychological);
      else if (it->second == "technical")
        mark(TradeContextCategory::mechanical);
    }
    return read;
  };
  const ContextRead noContext;
  const auto contextOf = [&](const std::optional<std::string>& cell) -> const ContextRead& {
    if (!cell) return noContext;
    auto it = contextReads.find(*cell);
    if (it == contextReads.end()) it = contextReads.emplace(*cell, readContext(cell)).first;
    return it->second;
  };
  PsycheLocalClock clock(input.displayZone);
  using psyche_detail::TextMemo;
  struct ResultRead {
    bool isWin, isStop;
  };
  TextMemo<ResultRead> results;
  TextMemo<ExitReasonClass> exitClasses;
  TextMemo<std::string> directions;
  TextMemo<bool> mistakesPresent, emotionsPresent;
  const auto readResult = [](const std::optional<std::string>& r) {
    return ResultRead{StatisticsEngine::isWinResult(r), isStopResult(r)};
  };
  const auto present = [](const std::optional<std::string>& text) { return !isBlank(text); };
  int winStreak = 0, stopStreak = 0;
  // Last usable risk, which may come from further back than prev: a trade without one leaves it as
  // it is.
  std::optional<double> lastRisk;
  const TradeStats* prev = nullptr;
  for (const TradeStats* t : ordered) {
    // Pointer distance from the start of the list recovers the trade's original index, which the
    // sorted order has lost.
    cells.moveTo(*t, static_cast<size_t>(t - input.trades->data()));
    // The previous signal is the previous trade's.
    const bool prevWasStop = prev && out.back().isStop;
    // Taken before emplace_back, after which back() is the new signal.
    const bool prevWasWin = prev && out.back().isWin;
    TradeSignal& s = out.emplace_back();  // built in place
    s.tradeId = t->tradeId;
    s.entryAt = t->entryTime;
    s.exitAt = t->exitTime;
    const ResultRead result = results.of(t->tradeResult, readResult);
    s.isWin = result.isWin;
    s.isStop = result.isStop;
    if (s.isWin) {
      ++winStreak;
      stopStreak = 0;
    } else {
      winStreak = 0;
      // The streaks count the current trade. Win, win, stop, stop, then a result that is neither
      // gives winStreak 1, 2, 0, 0, 0 and stopStreak 0, 0, 1, 2, 0.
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
    s.exitClass = exitClasses.of(cells.exitReason(), classifyExitReason);
    // Without a positive plan there is nothing to measure against, so oversized stays false. With
    // 100 planned, a risk of 120 is over the 15% allowance and 110 is within it.
    s.riskComparable = planned && *planned > 0 && risk;
    s.oversized = s.riskComparable && *risk > *planned * 1.15;
    // A fraction, not a percentage: going from 100 to 150 gives 0.5. It has to be worked out
    // before lastRisk takes the current value, or the change would come out as 0.
    if (s.riskUsed && lastRisk && *lastRisk > 0) s.sizeChange = (*s.riskUsed - *lastRisk) / *lastRisk;
    if (s.riskUsed) lastRisk = s.riskUsed;

    const bool sameTicker = prev && prev->ticker && t->ticker && *prev->ticker == *t->ticker;
    if (prev && prev->exitTime && t->entryTime && sameTicker) {
      const double m = minutesBetween(*prev->exitTime, *t->entryTime);
      // Reentry counts up to 12 hours after the exit. A negative gap means this trade was opened
      // while the previous one was still running, so it is no reentry.
      if (m >= 0 && m <= 720) s.reentryMinutes = m;
    }
    if (t->entryTime) {
      const double m = minutesBetween(*t->entryTime, *t->exitTime);
      // Zero or negative holds, and those of 60 days (86,400 minutes) or more, are left unset.
      if (m > 0 && m < 86400) s.holdMinutes = m;
      const int hour = clock.at(*t->entryTime).hour;
      if (hour >= 0 && hour <= 23) s.entryHour = hour;
    }

    const std::string& direction = directions.of(t->direction, lowerTrimmed);
    // Any text starting with "s", such as "short" or "sell", is a short and other non-empty text a
    // long. Blank text leaves isLong unset, though the price ratios below then use the long
    // formula.
    if (!direction.empty()) s.isLong = !direction.starts_with("s");

    const ContextRead& context = contextOf(cells.tradeContext());
    s.contextTags = context.tags;
    const unsigned categories = context.categories;
    auto marked = [categories](TradeContextCategory c) { return (categories >> static_cast<unsigned>(c)) & 1u; };
    s.externalFlag = psyche_detail::_marketConditionIsExternal(cells.marketCondition()) ||
                     marked(TradeContextCategory::mechanical);
    s.hasSystemTag = marked(TradeContextCategory::system);
    s.hasPsychTag = marked(TradeContextCategory::psychological);

    s.mistakeTags = std::optional<std::string>(t->mistakeTags);
    s.emotionBefore = std::optional<std::string>(t->emotionBefore);
    s.emotionAfter = cells.emotionAfter();
    const bool emotionPresent = emotionsPresent.of(s.emotionBefore, present) || emotionsPresent.of(s.emotionAfter, present);
    // Has to follow the assignments of exitClass, oversized and hasPsychTag, since it reads them
    // back from the signal.
    s.psychFlag = s.exitClass == ExitReasonClass::manualProfit || s.exitClass == ExitReasonClass::manualLoss ||
                  mistakesPresent.of(s.mistakeTags, hasMistakes) || emotionPresent || s.oversized || s.hasPsychTag;

    s.prevWasStop = prevWasStop;
    s.prevWasWin = prevWasWin;
    if (const auto entry = cells.entryPrice()) {
      if (const auto exit = cells.exitPrice())
        std::tie(s.targetCapturePct, s.stopUsePct) =
            priceRatios(entry, exit, cells.targetPrice(), cells.stopPrice(), direction.starts_with("s"));
    }
    s.stopAtr = cells.stopAtr();
    s.maxR = finite(t->maxR);
    s.followedPlan = t->followedPlan;
    s.setup = std::optional<std::string>(t->setup);
    s.session = std::optional<std::string>(t->session);
    s.plannedRr = finite(t->plannedRr);

    prev = t;
  }
  return out;
}

}  // namespace vp

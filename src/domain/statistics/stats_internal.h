#pragma once
// Shared helpers of the statistics sources: metrics over lists of pointers, so that
// groups and sorted views never copy the records.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "domain/statistics/trade_stats.h"

namespace date {
class time_zone;
}

namespace vp::stats_detail {

using Refs = std::vector<const TradeStats*>;

Refs refsOf(const std::vector<TradeStats>& trades);
// Trades with an exit time, by exit time, ties by id.
Refs chronologicalRefs(const Refs& trades);

inline char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
// ASCII case-insensitive equality with an already lower-case text, without copying.
inline bool equalsLower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (asciiLower(text[i]) != lower[i]) return false;
  return true;
}

// A lower-case literal of up to 16 bytes for matchesLower: its bytes, and 0x20 at each letter.
struct LowerLiteral {
  std::array<char, 16> bytes{};
  std::array<char, 16> fold{};
  size_t size = 0;
  template <size_t N>
  consteval LowerLiteral(const char (&text)[N]) : size(N - 1) {
    static_assert(N - 1 <= 16, "longer than two words");
    for (size_t i = 0; i + 1 < N; ++i) {
      if (text[i] >= 'A' && text[i] <= 'Z') throw "the literal must be lower-case";
      bytes[i] = text[i];
      fold[i] = text[i] >= 'a' && text[i] <= 'z' ? 0x20 : 0;
    }
  }
};

// equalsLower(text, L) compared a word at a time: the row loops test several texts per
// trade, and a byte loop per text was a good part of their cost. Setting bit 0x20 turns an
// upper-case letter into its lower case and changes no other byte that could match.
template <LowerLiteral L>
[[gnu::always_inline]] inline bool matchesLower(std::string_view text) {
  if (text.size() != L.size) return false;
  constexpr auto want = std::bit_cast<std::array<uint64_t, 2>>(L.bytes);
  constexpr auto fold = std::bit_cast<std::array<uint64_t, 2>>(L.fold);
  std::array<uint64_t, 2> have{};
  std::memcpy(have.data(), text.data(), L.size);
  return (have[0] | fold[0]) == want[0] && (have[1] | fold[1]) == want[1];
}

bool isWin(const SharedText& code);
bool isLoss(const SharedText& code);
// wins / (wins + losses) * 100 by result code; 0 when neither.
double winRateByCode(const Refs& trades);
double sumR(const Refs& trades);
double sumPnl(const Refs& trades);
// Profit factor over present values: 0 when nothing, +inf when no losses.
double profitFactorOf(double grossWin, double grossLoss);

inline int64_t floorMod(int64_t a, int64_t b) {
  const int64_t m = a % b;
  return m < 0 ? m + b : m;
}

// Days since 1970-01-01 of a civil date.
int64_t civilDays(int year, int month, int day);
// The machine zone's midnight (epoch ms) of the civil date `day` days after 1970-01-01.
int64_t localMidnightOfDay(int64_t day);

// The zone's calendar day of instants, as days since 1970-01-01: the date fieldsAt gives.
// Trades come in runs of nearby times, so the zone's offset period is kept between calls
// and looked up again only when an instant falls outside it.
class LocalDays {
 public:
  explicit LocalDays(const date::time_zone* zone);
  int64_t of(int64_t epochMs);
  // The offset the zone has at the instant, in milliseconds.
  int64_t offsetMs(int64_t epochMs);

 private:
  const date::time_zone* _zone;
  bool _hasPeriod = false;
  int64_t _beginS = 0, _endS = 0, _offsetMs = 0;
};

struct DaySum {
  int64_t day;  // days since 1970-01-01 in the zone
  double sum;
};
// Values summed by the zone's calendar day of their instants as they arrive, each day's
// values added in the order given, so a caller's pass keeps no per-trade arrays. The days
// met so far are a dense window grown as needed; days scattered over centuries go to a
// table instead.
class DayTotals {
 public:
  // `expected`: about how many values come; it bounds the dense window.
  DayTotals(const date::time_zone* zone, size_t expected);
  void add(int64_t instantMs, double value) {
    if (_haveLast && instantMs == _lastInstant && !_scattered) {
      _sums[_lastSlot] += value;
      return;
    }
    addToNewRun(instantMs, value);
  }
  // Ascending by day.
  std::vector<DaySum> days() const;

 private:
  void addToNewRun(int64_t instantMs, double value);
  bool widen(int64_t day);
  void scatter();

  LocalDays _localDays;
  size_t _maxSpan;
  // Trades come in runs of one entry date: the day is converted once per run.
  bool _haveLast = false;
  int64_t _lastInstant = 0, _lastDay = 0;
  size_t _lastSlot = 0;  // the last day's slot in the window
  int64_t _lo = 0;  // the window's first day
  std::vector<double> _sums;
  std::vector<char> _seen;
  bool _scattered = false;
  std::unordered_map<int64_t, double> _byDay;
};

// values[i] summed by the zone's calendar day of instantsMs[i]; each day's values are
// added in the order given, the days come ascending.
std::vector<DaySum> sumByLocalDay(const std::vector<int64_t>& instantsMs, const std::vector<double>& values,
                                  const date::time_zone* zone);

}  // namespace vp::stats_detail

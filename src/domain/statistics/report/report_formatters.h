#pragma once
// Value texts of the analytics screens and the full report. Each gives "—" for a
// value of exactly 0, except the two "Raw" ones.
#include <chrono>
#include <optional>
#include <string>
#include "domain/utils/shared_text.h"

namespace vp {

// The ranking metric of a best/worst search; also picks the value format.
enum class BreakdownMetric { winRate, netPnl, totalR };

// formatMoneyFull in the currency (none: plain signed digits).
std::string fmtMoney(const std::optional<std::string>& currency, double value);
// 2 decimals, trailing zeros removed; "∞" / "-∞" for infinities.
std::string fmtNum(double value);
// A percentage already: 1 decimal and "%".
std::string fmtPct(double value);
// 2 decimals and "R", no plus sign.
std::string fmtRAbs(double value);
// "+1.5R", "-0.75R".
std::string fmtR(double value);
// Decimal digits.
std::string fmtCount(long long n);
// Like fmtPct, but 0 prints "0%".
std::string fmtPctRaw(double value);
// "+1.5R", "0R", "-1R"; "+∞R" / "-∞R" for infinities.
std::string fmtRRaw(double value);
// Whole units, truncated: "45s", "1m", "2h", "2h 5m".
std::string fmtDuration(std::chrono::microseconds value);

}  // namespace vp

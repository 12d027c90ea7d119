// Money totals match the decimal sum of the amounts to the cent wherever they are summed
// and shown, also where a plain double sum lands just below a cent or drifts past one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "domain/statistics/metric_definitions.h"
#include "domain/statistics/report/full_report_model.h"
#include "domain/statistics/statistics_engine.h"
#include "domain/utils/compensated_sum.h"
#include "domain/utils/number_formatters.h"
#include "stats_test_support.h"

namespace vp {
namespace {

// Amounts in cents from a fixed 64-bit LCG: `n` values in lo..hi.
std::vector<int64_t> centsFrom(uint64_t seed, size_t n, int64_t lo, int64_t hi) {
  std::vector<int64_t> out;
  out.reserve(n);
  uint64_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    out.push_back(lo + static_cast<int64_t>((x >> 33) % static_cast<uint64_t>(hi - lo + 1)));
  }
  return out;
}

// The decimal total as formatMoneyFull writes it for USD.
std::string dollarsText(int64_t cents) {
  const int64_t a = std::llabs(cents);
  std::string whole = std::to_string(a / 100), grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(whole[i]);
  }
  const int64_t c = a % 100;
  return std::string(cents < 0 ? "-" : "+") + "$" + grouped + "." + (c < 10 ? "0" : "") + std::to_string(c);
}

double plainSum(const std::vector<int64_t>& cents) {
  double sum = 0;
  for (int64_t c : cents) sum += static_cast<double>(c) / 100;
  return sum;
}

struct TotalsCase {
  const char* name;
  std::vector<int64_t> cents;
  bool plainSumMissesTheCent;  // a double sum, even rounded, shows another cent
};

std::vector<TotalsCase> cases() {
  return {
      {"0.70 + 0.10 sums to 0.7999999999999999", {70, 10}, false},
      {"-0.70 - 0.10", {-70, -10}, false},
      {"a loss and a win", {-123456, 789, -5}, false},
      // 20,000 amounts whose double sum is 123,803,382.93999968 for .94.
      {"20,000 trades", centsFrom(4, 20'000, -250'000, 1'500'000), false},
      // 100,000 amounts up to $10M whose double sum is 0.67 cents short.
      {"100,000 large amounts", centsFrom(1, 100'000, 0, 1'000'000'000), true},
  };
}

std::vector<TradeStats> tradesOf(const std::vector<int64_t>& cents) {
  std::vector<TradeStats> out;
  out.reserve(cents.size());
  const int64_t day = test::localMs(2026, 5, 12, 15);
  for (size_t i = 0; i < cents.size(); ++i) {
    TradeStats t = test::trade("t" + std::to_string(i));
    t.pnlNet = static_cast<double>(cents[i]) / 100;
    t.entryDate = test::localMs(2026, 5, 12);
    t.exitTime = day + static_cast<int64_t>(i);
    out.push_back(std::move(t));
  }
  return out;
}

std::string chip(const std::vector<MetricChipData>& chips, const std::string& label) {
  for (const auto& c : chips)
    if (c.label == label) return c.value;
  return "(no " + label + " chip)";
}

TEST(MoneyTotals, EveryTotalMatchesTheDecimalSumToTheCent) {
  test::LocalZoneGuard zone("America/New_York");
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    int64_t total = 0, gains = 0, losses = 0;
    for (int64_t v : c.cents) (v > 0 ? gains : losses) += v, total += v;
    const std::string expected = dollarsText(total);
    // Here a plain double sum misses the cent even when rounded: the sum itself must hold.
    if (c.plainSumMissesTheCent) { EXPECT_NE(formatMoneyFull("USD", plainSum(c.cents)), expected); }

    const auto trades = tradesOf(c.cents);
    const SummaryMetrics s = StatisticsEngine::computeSummary(trades);
    EXPECT_EQ(chip(buildAvailableMetrics(s, DetailedBreakdown::empty(), "USD"), "Net PnL"), expected) << "banner";
    EXPECT_EQ(formatMoneyFull("USD", s.totalPnlNet), expected) << "dashboard total";
    EXPECT_EQ(formatMoneyFull("USD", StatisticsEngine::computeEquityCurve(trades).back().cumulativePnl), expected)
        << "equity curve";
    const auto days = StatisticsEngine::computeCalendarData(trades, localZone());
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(formatMoneyFull("USD", days[0].totalPnlNet), expected) << "calendar day";

    FullReportInputs in;
    in.trades = &trades;
    in.available = {"PNL_NET", "EXIT_DATETIME"};
    in.currency = "USD";
    const FullReportModel report = buildFullReportModel(in);
    EXPECT_EQ(report.section("Overview").row("Net PnL").cell.text, expected) << "report";
    auto reportMoney = [](int64_t cents) { return cents == 0 ? std::string("\u2014") : dollarsText(cents); };
    EXPECT_EQ(report.section("P&L breakdown").row("Gross profit").cell.text, reportMoney(gains)) << "report";
    EXPECT_EQ(report.section("P&L breakdown").row("Gross loss").cell.text, reportMoney(losses)) << "report";
    EXPECT_EQ(report.section("Trading days").row("Avg daily P&L").cell.text, expected) << "report, one day";
  }
}

TEST(MoneyTotals, CompensatedSumKeepsWhatAPlainSumDrops) {
  // 1 + 1e-16 + … a million times: a plain sum never leaves 1.
  CompensatedSum s;
  s += 1;
  for (int i = 0; i < 1'000'000; ++i) s += 1e-16;
  EXPECT_DOUBLE_EQ(s.value(), 1 + 1e-10);
  // Large terms that cancel leave the small one behind (a pairwise order would not).
  CompensatedSum t;
  for (double v : {1e100, 1.0, -1e100}) t += v;
  EXPECT_EQ(t.value(), 1.0);
  CompensatedSum inf;
  inf += 1;
  inf += std::numeric_limits<double>::infinity();
  EXPECT_EQ(inf.value(), std::numeric_limits<double>::infinity());
  inf += -std::numeric_limits<double>::infinity();
  EXPECT_TRUE(std::isnan(inf.value()));
}

}  // namespace
}  // namespace vp

// Cross-checks the engine against figures computed by an independent Python script
// over the same 200-trade fixture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "domain/statistics/distributions.h"
#include "domain/statistics/statistics_engine.h"
#include "domain/statistics/time_analysis.h"
#include "domain/utils/number_text.h"

namespace vp {
namespace {

const std::string kDir = std::string(VP_TEST_FIXTURES) + "/statistics";

std::vector<std::string> splitCsvLine(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line);
  std::string cell;
  while (std::getline(in, cell, ',')) cells.push_back(cell);
  // getline reports no empty cell after a trailing comma, so "a,b," would come back as two cells;
  // this line makes it three and keeps the column count right when the last column is empty.
  if (!line.empty() && line.back() == ',') cells.emplace_back();
  return cells;
}

// An empty cell stays absent instead of becoming 0, so a trade without a value is not mistaken for
// a break-even one.
std::optional<double> cellNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return parseDouble(text);
}

std::vector<TradeStats> loadFixture() {
  std::ifstream in(kDir + "/trades_200.csv");
  std::string line;
  std::getline(in, line);  // header
  std::vector<TradeStats> out;
  while (std::getline(in, line)) {
    auto c = splitCsvLine(line);
    // A row of the wrong width is dropped silently here; the test's check for 200 trades is what
    // reveals the loss.
    if (c.size() != 8) continue;
    TradeStats t;
    t.tradeId = c[0];
    if (!c[1].empty()) t.tradeResult = c[1];
    t.rValueNet = cellNumber(c[2]);
    t.pnlNet = cellNumber(c[3]);
    t.plannedRiskDollars = cellNumber(c[4]);
    t.riskDollars = cellNumber(c[5]);
    t.entryTime = static_cast<int64_t>(*parseInt(c[6]));
    t.exitTime = static_cast<int64_t>(*parseInt(c[7]));
    out.push_back(t);
  }
  return out;
}

// Reads one "name value" pair per output line. If the pipe cannot be opened the map stays empty,
// and the test's size check fails.
std::map<std::string, double> runReference() {
  std::map<std::string, double> out;
  std::string command = "python3 '" + kDir + "/outside_check.py' '" + kDir + "/trades_200.csv'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, pipe)) {
    std::istringstream line(buf);
    std::string name, value;
    line >> name >> value;
    // Infinity is matched by its text before parseDouble is tried. A value that does not parse
    // leaves its name out of the map.
    if (value == "inf")
      out[name] = INFINITY;
    else if (auto v = parseDouble(value))
      out[name] = *v;
  }
  pclose(pipe);
  return out;
}

TEST(OutsideCheckTest, EngineAgreesWithIndependentScript) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not on PATH";
  const auto trades = loadFixture();
  ASSERT_EQ(trades.size(), 200u);
  const auto ref = runReference();
  // Must hold before the comparison loop, because ref.at throws on a missing name. The eight
  // entries match the eight rows of mine.
  ASSERT_EQ(ref.size(), 8u) << "the reference script did not run";

  const auto s = StatisticsEngine::computeSummary(trades);
  const auto scatter = computeHoldTimeScatter(trades, false);
  const std::pair<const char*, double> mine[] = {
      {"profit_factor", s.profitFactor},
      {"expectancy", s.expectancy},
      {"win_rate", s.winRateTrades},
      {"avg_win", s.avgWin},
      {"avg_loss", s.avgLoss},
      {"trend_slope", scatter.trend.slope},
      {"trend_intercept", scatter.trend.intercept},
      {"scatter_points", static_cast<double>(scatter.points.size())},
  };
  // The tolerance is absolute and leaves room for the two programs to round in different places.
  for (const auto& [name, value] : mine) EXPECT_NEAR(value, ref.at(name), 1e-9) << name;
  // The comparison view must agree with the summary on the same trades.
  auto cmp = computeWinLossComparison(trades);
  EXPECT_NEAR(cmp.avgWin, s.avgWin, 1e-12);
  EXPECT_NEAR(cmp.avgLoss, s.avgLoss, 1e-12);
}

}  // namespace
}  // namespace vp

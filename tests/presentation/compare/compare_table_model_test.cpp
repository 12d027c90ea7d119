/*
 * Tests the model behind the compare table: how a number becomes text, and how two SummaryMetrics
 * become columns of three cells, one per slice and one for the difference. _fmtValue and _fmtDelta
 * are checked on their own first; the later tests go through _buildColumns and look columns up by
 * label. They pin down the sign and colour of differences, and how an empty value differs from a
 * column whose source is missing.
 */
#include "presentation/screens/compare/compare_table_model.h"

#include <gtest/gtest.h>

#include <limits>

namespace vp::compare {
namespace {

const std::set<std::string> kAllColumns = {kValueColumnR, kValueColumnMoney, kResultColumn};
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Returns a reference into cols, so the vector must live as long as the result is used. An unknown
// label records a failure and yields an empty column, which lets the remaining checks run.
const MetricCol& column(const std::vector<MetricCol>& cols, const std::string& label) {
  for (const auto& c : cols)
    if (c.label == label) return c;
  static const MetricCol none;
  ADD_FAILURE() << "no column " << label;
  return none;
}

TEST(CompareTableFormats, ValuesAndDifferences) {
  const std::optional<std::string> none;
  // The difference drops the minus sign and shows the direction by its arrow alone. Integers are
  // cut, not rounded: 20.9 gives "20". Decimals lose trailing zeros, so 50 is "50%" and not
  // "50.0%". Both 0 and NaN become a dash. EUR and USD put a symbol in front of the amount, CHF
  // its code behind it.
  struct Case {
    Format format;
    std::optional<std::string> currency;
    double x;
    const char* value;
    const char* delta;
  } cases[] = {
      {Format::integer, none, 0, "—", "—"},
      {Format::integer, none, kNaN, "—", "—"},
      {Format::integer, none, 20.9, "20", "↑20"},
      {Format::integer, none, -3, "-3", "↓3"},
      {Format::percent, none, 55.56, "55.6%", "↑55.6%"},
      {Format::percent, none, 50, "50%", "↑50%"},
      {Format::percent, none, -12.5, "-12.5%", "↓12.5%"},
      {Format::r, none, -1.25, "-1.25R", "↓1.25R"},
      {Format::r, none, 3, "3R", "↑3R"},
      {Format::pnl, std::string("EUR"), 1250.5, "+€1.2K", "↑€1.2K"},
      {Format::pnl, std::string("CHF"), 1250.5, "+1.2K CHF", "↑1.2K CHF"},
      {Format::pnl, std::string("USD"), -1250.5, "-$1.2K", "↓$1.2K"},
      {Format::pnl, none, 99.5, "+99.5", "↑99.5"},
      {Format::decimal2, none, kInf, "∞", "↑∞"},
      {Format::decimal2, none, 1.456, "1.46", "↑1.46"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.value);
    EXPECT_EQ(_fmtValue(k.format, k.currency, k.x), k.value);
    EXPECT_EQ(_fmtDelta(k.format, k.currency, k.x), k.delta);
  }
}

TEST(CompareTable, DifferencesAndTheirColours) {
  SummaryMetrics a, b;
  a.tradesCount = 10;
  b.tradesCount = 12;
  a.winRateTrades = 60;
  b.winRateTrades = 50;
  // Drawdown is stored as a positive number and shown as a negative one. The difference follows
  // the shown values: −2 − (−3) is 1, an upward arrow and an improvement.
  a.maxDrawdown = 3;
  b.maxDrawdown = 2;
  // Here a larger number is worse, so the arrow points up while the colour is that of a loss.
  a.maxLossSequence = 4;
  b.maxLossSequence = 6;
  a.avgLoss = -1.0;
  b.avgLoss = -1.5;
  // 2 minus infinity is minus infinity, which must come out as "↓∞".
  a.profitFactor = kInf;
  b.profitFactor = 2;
  // A total of 0 is shown as a dash but still counts as 0 in the difference, so the change to 4 is
  // a full 4R.
  a.totalR = 0;
  b.totalR = 4;
  a.sharpe = b.sharpe = 1.2;
  const auto cols = _buildColumns(a, b, false, std::nullopt, kAllColumns);
  ASSERT_EQ(cols.size(), 12u);
  struct Case {
    const char* label;
    Cell c1, c2, delta;
  } cases[] = {
      {"Trades", {"10"}, {"12"}, {"↑2", colors::better}},
      {"Win Rate", {"60%"}, {"50%"}, {"↓10%", colors::worse}},
      {"Max Drawdown", {"-3R"}, {"-2R"}, {"↑1R", colors::better}},
      {"Max Loss Seq", {"4"}, {"6"}, {"↑2", colors::worse}},
      // A loss growing from −1R to −1.5R is a change for the worse.
      {"Avg Loss", {"-1R"}, {"-1.5R"}, {"↓0.5R", colors::worse}},
      {"Profit Factor", {"∞"}, {"2"}, {"↓∞", colors::worse}},
      {"Total R", {"—"}, {"4R"}, {"↑4R", colors::better}},
      {"Sharpe", {"1.2"}, {"1.2"}, {"—", colors::neutral}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.label);
    const auto& c = column(cols, k.label);
    EXPECT_EQ(c.slice1, k.c1);
    EXPECT_EQ(c.slice2, k.c2);
    EXPECT_EQ(c.delta, k.delta);
  }
  // Two infinite factors do not differ.
  b.profitFactor = kInf;
  // Infinity minus infinity is NaN in floating point; the cell must show the neutral dash, as it
  // does for equal values. The temporary vector lives until the end of this statement, long enough
  // for the reference column() returns.
  EXPECT_EQ(column(_buildColumns(a, b, false, std::nullopt, kAllColumns), "Profit Factor").delta,
            (Cell{"—", colors::neutral}));
}

// An empty slice keeps the normal value colour on its dashes and only the difference is neutral.
// That sets it apart from a missing source column, where all three cells are neutral.
TEST(CompareTable, BothSlicesEmpty) {
  const auto cols = _buildColumns(SummaryMetrics::empty(), SummaryMetrics::empty(), false, std::nullopt, kAllColumns);
  for (const auto& c : cols) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.slice1, (Cell{"—", colors::value}));
    EXPECT_EQ(c.slice2, (Cell{"—", colors::value}));
    EXPECT_EQ(c.delta, (Cell{"—", colors::neutral}));
  }
}

TEST(CompareTable, LabelsSourcesAndMissingColumnsByMode) {
  SummaryMetrics a;
  a.tradesCount = 3;
  // The two win rates differ on purpose: 40% must show in R mode and 70% in money mode, so a
  // mix-up of the sources is noticed.
  a.winRateTrades = 40;
  a.winRatePnl = 70;
  a.totalR = 2;
  a.totalPnlNet = 1250.5;
  a.sharpe = 0.8;
  a.maxLossSequence = 2;
  const auto money = _buildColumns(a, a, true, std::string("EUR"), kAllColumns);
  std::vector<std::string> labels;
  for (const auto& c : money) labels.push_back(c.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Trades", "Win Rate", "Total PnL", "Long PnL", "Short PnL",
                                              "Profit Factor", "Expectancy", "Avg Win", "Avg Loss", "Max Loss Seq",
                                              "Max Drawdown", "Sharpe"}));
  EXPECT_EQ(column(money, "Total PnL").slice1.text, "+€1.2K");
  EXPECT_EQ(column(money, "Win Rate").slice1.text, "70%");
  const auto r = _buildColumns(a, a, false, std::nullopt, kAllColumns);
  EXPECT_EQ(column(r, "Win Rate").slice1.text, "40%");
  // Sharpe is taken from the same field in both modes.
  EXPECT_EQ(column(r, "Sharpe").slice1.text, column(money, "Sharpe").slice1.text);

  const Cell grey{"—", colors::neutral};
  struct Case {
    const char* what;
    bool money;
    std::set<std::string> columns;
    std::set<std::string> greyed;
  } cases[] = {
      {"R without net R", false,
       {kValueColumnMoney, kResultColumn},
       {"Total R", "Long R", "Short R", "Profit Factor", "Expectancy", "Avg Win", "Avg Loss", "Max Drawdown",
        "Sharpe"}},
      {"money with net P&L", true, {kValueColumnMoney, kResultColumn}, {}},
      {"R without result", false, {kValueColumnR}, {"Win Rate", "Max Loss Seq"}},
      {"money without result", true, {kValueColumnMoney}, {"Win Rate", "Max Loss Seq"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Both slices are the same metrics, so each difference is a neutral dash anyway; the colour of
    // the two slice cells decides whether a column counts as greyed.
    for (const auto& c : _buildColumns(a, a, k.money, std::nullopt, k.columns)) {
      const bool greyed = c.slice1 == grey && c.slice2 == grey && c.delta == grey;
      // Compared in both directions: a listed column that is not greyed fails, and so does a
      // greyed one that is not listed.
      EXPECT_EQ(greyed, k.greyed.count(c.label) > 0) << c.label;
    }
  }
}

}  // namespace
}  // namespace vp::compare

#include "presentation/screens/compare/compare_table_model.h"

#include <cmath>

#include "domain/utils/number_formatters.h"

namespace vp::compare {

namespace {

const char* const kDash = "—";

std::string currencyText(const std::optional<std::string>& currency) { return currency ? *currency : std::string(); }

std::string percentText(double x) { return stripTrailingZeros(1, x) + "%"; }

std::string integerText(double x) { return std::to_string(static_cast<int64_t>(std::trunc(x))); }

}  // namespace

const std::vector<MetricSpec>& metricSpecs() {
  using S = const SummaryMetrics&;
  static const std::vector<MetricSpec> specs = {
      {"Trades", "Trades", [](S s) { return double(s.tradesCount); }, [](S s) { return double(s.tradesCount); },
       Format::integer, Format::integer, true, Needs::nothing},
      {"Win Rate", "Win Rate", [](S s) { return s.winRateTrades; }, [](S s) { return s.winRatePnl; },
       Format::percent, Format::percent, true, Needs::resultColumn},
      {"Total R", "Total PnL", [](S s) { return s.totalR; }, [](S s) { return s.totalPnlNet; }, Format::r,
       Format::pnl, true, Needs::valueColumn},
      {"Long R", "Long PnL", [](S s) { return s.rLong; }, [](S s) { return s.pnlLong; }, Format::r, Format::pnl, true,
       Needs::valueColumn},
      {"Short R", "Short PnL", [](S s) { return s.rShort; }, [](S s) { return s.pnlShort; }, Format::r, Format::pnl,
       true, Needs::valueColumn},
      {"Profit Factor", "Profit Factor", [](S s) { return s.profitFactor; }, [](S s) { return s.profitFactorPnl; },
       Format::decimal2, Format::decimal2, true, Needs::valueColumn},
      {"Expectancy", "Expectancy", [](S s) { return s.expectancy; }, [](S s) { return s.expectancyPnl; }, Format::r,
       Format::pnl, true, Needs::valueColumn},
      {"Avg Win", "Avg Win", [](S s) { return s.avgWin; }, [](S s) { return s.avgWinPnl; }, Format::r, Format::pnl,
       true, Needs::valueColumn},
      // The average loss is negative: a value nearer 0 is the smaller loss, so higher is
      // better here, and a loss growing in size reads red.
      {"Avg Loss", "Avg Loss", [](S s) { return s.avgLoss; }, [](S s) { return s.avgLossPnl; }, Format::r,
       Format::pnl, true, Needs::valueColumn},
      {"Max Loss Seq", "Max Loss Seq", [](S s) { return double(s.maxLossSequence); },
       [](S s) { return double(s.maxLossSequence); }, Format::integer, Format::integer, false, Needs::resultColumn},
      // Drawdowns are stored as sizes; negated, a smaller drawdown is the higher value.
      {"Max Drawdown", "Max Drawdown", [](S s) { return -s.maxDrawdown; }, [](S s) { return -s.maxDrawdownPnl; },
       Format::r, Format::pnl, true, Needs::valueColumn},
      {"Sharpe", "Sharpe", [](S s) { return s.sharpe; }, [](S s) { return s.sharpe; }, Format::decimal2,
       Format::decimal2, true, Needs::valueColumn},
  };
  return specs;
}

std::string _fmtValue(Format format, const std::optional<std::string>& currency, double x) {
  if (x == 0 || std::isnan(x)) return kDash;
  switch (format) {
    case Format::integer:
      return integerText(x);
    case Format::percent:
      return percentText(x);
    case Format::r:
      return formatNumber(x) + "R";
    case Format::pnl:
      return formatMoneyAxis(x, currencyText(currency), true);
    case Format::decimal2:
      if (std::isinf(x) && x > 0) return "∞";
      return formatNumber(x);
  }
  return kDash;
}

std::string _fmtDelta(Format format, const std::optional<std::string>& currency, double d) {
  if (d == 0 || std::isnan(d)) return kDash;
  const std::string arrow = d > 0 ? "↑" : "↓";
  const double size = std::fabs(d);
  switch (format) {
    case Format::integer:
      return arrow + integerText(size);
    case Format::percent:
      return arrow + percentText(size);
    case Format::r:
      return arrow + formatNumber(size) + "R";
    case Format::pnl:
      return arrow + formatMoneyAxis(size, currencyText(currency), false);
    case Format::decimal2:
      return arrow + (std::isinf(size) ? std::string("∞") : formatNumber(size));
  }
  return kDash;
}

uint32_t deltaColor(double d, bool higherIsBetter) {
  if (d == 0 || std::isnan(d)) return colors::neutral;
  return (d > 0) == higherIsBetter ? colors::better : colors::worse;
}

MetricCol metricColumn(const RawMetric& m, const std::optional<std::string>& currency) {
  MetricCol col;
  col.label = m.label;
  if (m.unavailable) {
    col.slice1 = col.slice2 = col.delta = Cell{kDash, colors::neutral};
    return col;
  }
  const double d = m.value2 - m.value1;
  col.slice1 = {_fmtValue(m.format, currency, m.value1), colors::value};
  col.slice2 = {_fmtValue(m.format, currency, m.value2), colors::value};
  col.delta = {_fmtDelta(m.format, currency, d), deltaColor(d, m.higherIsBetter)};
  return col;
}

std::vector<MetricCol> _buildColumns(const SummaryMetrics& s1, const SummaryMetrics& s2, bool money,
                                     const std::optional<std::string>& currency,
                                     const std::set<std::string>& columnTypes) {
  const bool hasValue = columnTypes.count(money ? kValueColumnMoney : kValueColumnR) > 0;
  const bool hasResult = columnTypes.count(kResultColumn) > 0;
  std::vector<MetricCol> out;
  out.reserve(metricSpecs().size());
  for (const auto& spec : metricSpecs()) {
    RawMetric m;
    m.label = money ? spec.moneyLabel : spec.rLabel;
    const auto source = money ? spec.moneySource : spec.rSource;
    m.value1 = source(s1);
    m.value2 = source(s2);
    m.format = money ? spec.moneyFormat : spec.rFormat;
    m.higherIsBetter = spec.higherIsBetter;
    m.unavailable = (spec.needs == Needs::valueColumn && !hasValue) || (spec.needs == Needs::resultColumn && !hasResult);
    out.push_back(metricColumn(m, currency));
  }
  return out;
}

}  // namespace vp::compare

#include "domain/broker/contract_specs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vp {
namespace {

struct MultiplierCase {
  const char* symbol;
  std::optional<std::string_view> assetClass;
  std::optional<double> expected;
};

const MultiplierCase kMultiplierCases[] = {
    {"  esz4 ", std::nullopt, 50},
    {"MNQH25", std::nullopt, 2},
    {"ES", std::nullopt, 50},
    {"AAPL", std::nullopt, std::nullopt},
    {"", "Options", std::nullopt},
    {"AAPL", "Options", 100},
    {"AAPL", "options", std::nullopt},  // only the exact class name counts
    {"SPY250117P00450000", "Stocks", 100},
    {"6EU4", std::nullopt, 125000},
    {"M2KZ4", std::nullopt, 5},
    {"SILZ24", std::nullopt, 1000},
    // Futures written with a leading slash, contract or root.
    {"/CLZ4", std::nullopt, 1000},
    {"/MES", std::nullopt, 5},
    {"/", std::nullopt, std::nullopt},
    {"//ES", std::nullopt, std::nullopt},
};

TEST(ContractSpecs, SymbolMultiplier) {
  for (const auto& c : kMultiplierCases)
    EXPECT_EQ(symbolMultiplier(c.symbol, c.assetClass), c.expected) << "symbol '" << c.symbol << "'";
}

TEST(ContractSpecs, StripFuturesExpiry) {
  const std::pair<const char*, const char*> cases[] = {
      {"ESZ5", "ES"},  {"MNQH26", "MNQ"}, {"6EZ4", "6E"},  {"M2KZ4", "M2K"}, {"ZNH5", "ZN"},
      {"M2K", "M2K"},  {"MES", "MES"},    {"mesz5", "mesz5"}, {" ESZ4 ", "ES"}, {"ESZ", "ESZ"},
      {"MESZ2025", "MESZ2025"}, {"", ""}, {"Z4", "Z4"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(stripFuturesExpiry(in), out) << "'" << in << "'";
}

// Tick value = tick size x point value, checked against the exchanges' published
// values per tick.
TEST(ContractSpecs, TickDollarValues) {
  const std::pair<const char*, double> cases[] = {
      {"ES", 12.5}, {"NQM5", 5},    {"ZN", 15.625}, {"6E", 6.25}, {"RB", 4.2}, {"CL", 10},
      {"GC", 10},   {"ZB", 31.25},  {"ZM", 10},     {"MYM", 0.5},
      // Grains quote in cents: a quarter cent of corn, soybeans or wheat is 12.50, a
      // hundredth of a cent of soybean oil 6.00.
      {"ZC", 12.5}, {"ZSX4", 12.5}, {"ZW", 12.5},   {"ZL", 6.0},
  };
  for (const auto& [symbol, value] : cases) {
    auto v = futuresTickDollarValue(symbol);
    ASSERT_TRUE(v.has_value()) << symbol;
    EXPECT_DOUBLE_EQ(*v, value) << symbol;
  }
  EXPECT_EQ(futuresTickDollarValue("AAPL"), std::nullopt);
  EXPECT_EQ(futuresTickDollarValue("  "), std::nullopt);
  // Ten ticks of corn risk 125 dollars per contract.
  EXPECT_DOUBLE_EQ(10 * *futuresTickDollarValue("ZCZ4"), 125.0);
}

TEST(ContractSpecs, IsUsFuturesSymbol) {
  EXPECT_TRUE(isUsFuturesSymbol("6EU4"));
  EXPECT_TRUE(isUsFuturesSymbol(" clq4"));
  EXPECT_FALSE(isUsFuturesSymbol("EURUSD"));
  EXPECT_FALSE(isUsFuturesSymbol(""));
}

}  // namespace
}  // namespace vp

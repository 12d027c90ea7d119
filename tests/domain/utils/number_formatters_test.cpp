/*
 * Checks the display texts for plain numbers, prices and money, with their rounding, cutting,
 * signs, separators and unit suffixes. Cases are stored as callables next to their expected text,
 * and expectAll runs them. The two large tables sit in functions because the locale test runs them
 * again, under the C locale and a German one, and compares the results.
 */
#include "domain/utils/number_formatters.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "domain/utils/date_time_formatter.h"

namespace vp {
namespace {

const double kNumberFormattersInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The call is stored rather than its result, so the same case can be run again after the locale
// has changed.
struct NumberFormattersTextCase {
  const char* name;
  std::function<std::string()> run;
  const char* expected;
};

void expectAll(const std::vector<NumberFormattersTextCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(c.run(), c.expected) << c.name;
}

// The expression's own source text becomes the case name. The lambda captures nothing, so an
// expression can use literals and namespace constants but no local variables.
#define CASE(expr, expected) NumberFormattersTextCase{#expr, [] { return expr; }, expected}

// The table is built on the first call and shared afterwards. Building it formats nothing, so the
// locale active at that moment has no effect on later runs.
const std::vector<NumberFormattersTextCase>& plainNumberCases() {
  // Rounding differs by function. formatNumberSmart cuts to two decimals from 1 up (1234.5678
  // gives 1,234.56) but rounds to eight below 1, and formatPnl cuts as well. formatPriceSmart
  // rounds and shows more decimals as the price shrinks: 4512.256 gets two, 98.765432 four,
  // 1.234567 five. A tiny negative keeps its minus in stripTrailingZeros and formatNumber, but
  // becomes a plain "0" in formatPnl.
  static const std::vector<NumberFormattersTextCase> kCases{
      CASE(stripTrailingZeros(2, 1.50), "1.5"),
      CASE(stripTrailingZeros(2, 2.00), "2"),
      CASE(stripTrailingZeros(2, -0.001), "-0"),
      CASE(stripTrailingZeros(0, 2.5), "3"),
      CASE(stripTrailingZeros(2, 0.125), "0.13"),  // exact binary tie rounds away from zero
      CASE(stripTrailingZeros(2, 1.005), "1"),     // 1.005 is just below the tie
      CASE(stripTrailingZeros(2, 10.0), "10"),
      CASE(stripTrailingZeros(2, 1.5e300), "1.5e+300"),  // exponent digits stay
      CASE(formatNumber(3), "3"),
      CASE(formatNumber(2.5), "2.5"),
      CASE(formatNumber(1e-7), "0"),
      CASE(formatNumber(-1e-7), "-0"),
      CASE(formatNumber(kNaN), "NaN"),
      CASE(formatNumber(-kNumberFormattersInf), "-Infinity"),
      CASE(formatNumber(-0.0), "0"),
      CASE(formatNumberSeparated(2, 1234567.891), "1,234,567.89"),
      CASE(formatNumberSeparated(2, -1234), "-1,234"),
      CASE(formatNumberSeparated(2, 999), "999"),
      CASE(formatNumberSeparated(2, kNumberFormattersInf), "Infinity"),
      CASE(formatNumberSeparated(2, 1e300), "1e+300"),
      CASE(formatNumberSmart(1234.5678), "1,234.56"),
      CASE(formatNumberSmart(0.123456789), "0.12345679"),
      CASE(formatNumberSmart(-2.999), "-2.99"),
      CASE(formatNumberSmart(5, true), "+5"),
      CASE(formatNumberSmart(0.5), "0.5"),
      CASE(formatNumberSmart(0, true), "0"),
      CASE(formatNumberSmart(-0.0, true), "0"),
      CASE(formatNumberSmart(-1234567.891), "-1,234,567.89"),
      CASE(formatNumberSmart(2.3), "2.3"),
      CASE(formatNumberSmart(kNaN, true), "NaN"),
      CASE(formatNumberSmart(1e-300), "0"),
      CASE(formatPriceSmart(4512.256), "4,512.26"),
      CASE(formatPriceSmart(98.765432), "98.7654"),
      CASE(formatPriceSmart(1.234567), "1.23457"),
      CASE(formatPriceSmart(0.0123456), "0.012346"),
      CASE(formatPriceSmart(-0.5), "-0.5"),
      CASE(formatPriceSmart(-0.0), "0"),
      CASE(formatPriceSmart(0.0051234567), "0.0051235"),         // 7 decimals
      CASE(formatPriceSmart(0.000123456789), "0.00012346"),      // 8 decimals
      CASE(formatPriceSmart(1.23456789012345e-11), "0.00000000001235"),  // capped at 14
      CASE(formatPriceSmart(1e-300), "0"),
      CASE(formatPriceSmart(kNaN), "NaN"),
      CASE(formatPnl(-12.349), "-12.34"),
      CASE(formatPnl(1234.5), "1234.5"),
      CASE(formatPnl(-0.001), "0"),
      CASE(formatRAxisLabel(-1.256), "-1.26R"),
      CASE(formatRAxisLabel(2), "2R"),
  };
  return kCases;
}

TEST(NumberFormatters, PlainNumbersAndPrices) { expectAll(plainNumberCases()); }

const std::vector<NumberFormattersTextCase>& moneyCases() {
  // formatMoneyFull shows a sign even on zero, and a currency without a symbol puts its code after
  // the amount. The calendar form switches to K at 100,000, the axis form already at 1,000. Both
  // cut at the unit instead of rounding up: 999,999 is "+999K" in the calendar and "999.9K" on the
  // axis. The axis form adds a plus only when asked, and never to zero.
  static const std::vector<NumberFormattersTextCase> kCases{
      CASE(formatMoneyFull("USD", 1234.567), "+$1,234.57"),
      CASE(formatMoneyFull("EUR", -0.5), "-\u20AC0.50"),
      CASE(formatMoneyFull("", 0), "+0.00"),
      CASE(formatMoneyFull("", -0.0), "+0.00"),
      CASE(formatMoneyFull("CHF", 1234.56), "+1,234.56 CHF"),
      CASE(formatMoneyFull("", 1234.56), "+1,234.56"),
      CASE(formatMoneyFull("USD", kNaN), "-$NaN"),
      CASE(formatMoneyFull("USD", -kNumberFormattersInf), "-$Infinity"),
      CASE(formatMoneyFull("", 1e300), "+1e+300"),
      CASE(formatMoneyFull("", 1e-300), "+0.00"),
      CASE(formatMoneyCalendar("USD", -1234.56), "-$1,234"),
      CASE(formatMoneyCalendar("", 12.5), "+12.5"),
      CASE(formatMoneyCalendar("", 999.99), "+999.99"),
      CASE(formatMoneyCalendar("", 7), "+7"),
      CASE(formatMoneyCalendar("", 99999.99), "+99,999"),
      CASE(formatMoneyCalendar("", 100000), "+100K"),
      CASE(formatMoneyCalendar("", 999999), "+999K"),
      CASE(formatMoneyCalendar("", 1000000), "+1M"),
      CASE(formatMoneyCalendar("", 1290000), "+1.2M"),
      CASE(formatMoneyCalendar("GBP", kNumberFormattersInf), "+\u00A3Infinity"),
      CASE(formatMoneyCalendar("", kNaN), "-NaN"),
      CASE(formatMoneyAxis(99.989), "99.99"),
      CASE(formatMoneyAxis(999.9), "999"),
      CASE(formatMoneyAxis(999999), "999.9K"),
      CASE(formatMoneyAxis(1550), "1.5K"),
      CASE(formatMoneyAxis(12000), "12K"),
      CASE(formatMoneyAxis(-250000, "USD"), "-$250K"),
      CASE(formatMoneyAxis(0), "0"),
      CASE(formatMoneyAxis(0, "", true), "0"),
      CASE(formatMoneyAxis(5, "", true), "+5"),
      CASE(formatMoneyAxis(2000000, "BTC"), "\u20BF2M"),
      CASE(formatMoneyAxis(-kNumberFormattersInf), "-Infinity"),
  };
  return kCases;
}

TEST(NumberFormatters, Money) { expectAll(moneyCases()); }

// Cents are cut or rounded from the number's decimal text, not from x * 100 in binary
// (where 2.3 * 100 is 229.99999999999997).
TEST(NumberFormatters, TruncationKeepsTheStoredCents) {
  // Cutting 229.99999999999997 would show 2.29 for a stored 2.30, which is what these rows rule
  // out. Money also rounds 1.005 up to 1.01, whereas stripTrailingZeros gives "1" because it works
  // on the exact binary value.
  expectAll({
      CASE(formatMoneyFull("USD", 2.30), "+$2.30"),
      CASE(formatMoneyFull("USD", 19.99), "+$19.99"),
      CASE(formatMoneyFull("USD", -4.35), "-$4.35"),
      CASE(formatMoneyFull("", 0.29), "+0.29"),
      CASE(formatMoneyFull("", 1.005), "+1.01"),  // rounded on its decimal text
      CASE(formatPnl(2.3), "2.3"),
      CASE(formatPnl(19.99), "19.99"),
      CASE(formatNumberSmart(1.13), "1.13"),
      CASE(formatMoneyCalendar("", 4.35), "+4.35"),
      CASE(formatMoneyAxis(8.2), "8.2"),
      CASE(formatMoneyAxis(2300), "2.3K"),
  });
}

// Totals a hair below a cent (0.7 + 0.1 is 0.7999999999999999) round to it, half away
// from zero on the decimal text, carrying through the separators.
TEST(NumberFormatters, MoneyRoundsToTheShownCent) {
  // The order of steps matters: round to the cent first, then choose the unit, then cut. So
  // 999999.999 becomes 1,000,000.00 and shows "+1M" instead of "+999K", while 99999.994 becomes
  // 99,999.99 and is then cut to "+99,999".
  expectAll({
      CASE(formatMoneyFull("USD", 0.7999999999999999), "+$0.80"),
      CASE(formatMoneyFull("USD", -0.7999999999999999), "-$0.80"),
      CASE(formatMoneyFull("USD", 793808975.3699605), "+$793,808,975.37"),
      CASE(formatMoneyFull("", 0.005), "+0.01"),
      CASE(formatMoneyFull("", -0.005), "-0.01"),
      CASE(formatMoneyFull("", 0.004999), "+0.00"),
      CASE(formatMoneyFull("", -2.675), "-2.68"),
      CASE(formatMoneyFull("", 999999.995), "+1,000,000.00"),
      CASE(formatMoneyCalendar("", 12.369999999), "+12.37"),
      CASE(formatMoneyCalendar("", 999.999), "+1,000"),
      CASE(formatMoneyCalendar("", 1999.9999999997), "+2,000"),
      CASE(formatMoneyCalendar("", 99999.994), "+99,999"),
      CASE(formatMoneyCalendar("", 999999.999), "+1M"),
      CASE(formatMoneyAxis(0.7999999999999999), "0.8"),
      CASE(formatMoneyAxis(99.999), "100"),
      CASE(formatMoneyAxis(-999.999, "USD"), "-$1K"),
  });
}

// The lookup is exact and case-sensitive, so "usd" has no icon. USDC shares the dollar sign, while
// USDT has one of its own.
TEST(NumberFormatters, CurrencyIcon) {
  EXPECT_EQ(currencyIcon("USD"), "$");
  EXPECT_EQ(currencyIcon("USDC"), "$");
  EXPECT_EQ(currencyIcon("USDT"), "\u20AE");
  EXPECT_EQ(currencyIcon("ETH"), "\u039E");
  EXPECT_EQ(currencyIcon("usd"), std::nullopt);
  EXPECT_EQ(currencyIcon(""), std::nullopt);
}

// Display texts must not follow the machine's locale (decimal comma, other month names).
TEST(NumberFormatters, TextsAreTheSameUnderAGermanLocale) {
  // Both runs go through this one lambda, so the two lists line up entry by entry and can be
  // compared whole.
  auto sample = [] {
    DateTimeFormatter f(ResolvedDateFormat::mmddyyyy, ResolvedTimeFormat::twelveHour, utcZone());
    const int64_t t = 1741530307000;  // 2025-03-09 14:25:07 UTC
    std::vector<std::string> out;
    for (const auto& c : plainNumberCases()) out.push_back(c.run());
    for (const auto& c : moneyCases()) out.push_back(c.run());
    out.push_back(f.dateNamedFull(t) + "|" + f.time(t) + "|" + f.monthYear(t) + "|" + f.formatTimeString("13:07"));
    return out;
  };
  // A null name only queries the locale. The returned text must be copied, because a later
  // setlocale call may overwrite it.
  std::string saved = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  auto plain = sample();
  const char* german = nullptr;
  // Systems spell the locale name differently. setlocale returns null for a name it can't load,
  // and the first one that works stays active for the second run.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
    if ((german = std::setlocale(LC_ALL, name))) break;
  std::vector<std::string> localised;
  if (german) localised = sample();
  // The locale belongs to the whole process, so it's restored before the skip, which returns from
  // the test, and before the comparison. Otherwise later tests would run under German rules.
  std::setlocale(LC_ALL, saved.c_str());
  if (!german) GTEST_SKIP() << "no de_DE locale on this machine";
  EXPECT_EQ(localised, plain);
}

}  // namespace
}  // namespace vp

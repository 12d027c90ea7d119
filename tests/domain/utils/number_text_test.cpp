/*
 * Checks conversion between doubles and text: the shortest form, the form that keeps ".0", fixed
 * decimals and the strict parsers. Two literal tables state the expected texts, a sweep checks
 * doubleText against a rule built on shortestNumText, and the last test runs both tables through a
 * JavaScript engine when one is installed.
 */
#include "domain/utils/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace vp {
namespace {

struct NumCase {
  double x;
  const char* shortest;  // String(x)
  const char* dbl;       // the same with ".0" kept for whole values
};

// The rows sit on the edges of plain notation: 0.000001 and 1e20 are written out, 1e-7 and 1e21
// switch to an exponent. Exponent text gets no ".0" even when the value is whole.
const NumCase kNumCases[] = {
    {0, "0", "0.0"},
    {1, "1", "1.0"},
    {-1, "-1", "-1.0"},
    {0.1, "0.1", "0.1"},
    {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
    {1.5, "1.5", "1.5"},
    {100, "100", "100.0"},
    {123456789012, "123456789012", "123456789012.0"},
    {1e20, "100000000000000000000", "100000000000000000000.0"},
    {1e21, "1e+21", "1e+21"},
    {1.5e22, "1.5e+22", "1.5e+22"},
    {0.000001, "0.000001", "0.000001"},
    {0.0000001, "1e-7", "1e-7"},
    {1.25e-7, "1.25e-7", "1.25e-7"},
    {-2.5e-8, "-2.5e-8", "-2.5e-8"},
    {5e-324, "5e-324", "5e-324"},
    {1.7976931348623157e308, "1.7976931348623157e+308", "1.7976931348623157e+308"},
    {2.3, "2.3", "2.3"},
    {19.99, "19.99", "19.99"},
};

TEST(NumberText, ShortestAndDoubleForms) {
  for (const auto& c : kNumCases) {
    EXPECT_EQ(shortestNumText(c.x), c.shortest) << "x=" << c.shortest;
    EXPECT_EQ(doubleText(c.x), c.dbl) << "x=" << c.shortest;
  }
  EXPECT_EQ(shortestNumText(std::nan("")), "NaN");
  EXPECT_EQ(shortestNumText(std::numeric_limits<double>::infinity()), "Infinity");
  EXPECT_EQ(shortestNumText(-std::numeric_limits<double>::infinity()), "-Infinity");
  EXPECT_EQ(shortestNumText(-0.0), "0");
}

// doubleText is the shortest text with ".0" kept on whole values below 1e21: checked
// against that rule, built from shortestNumText, across every power of two with its
// neighbours, the edge at 1e21, and whole and cent values.
TEST(NumberText, DoubleTextIsTheShortestTextWithItsPointKept) {
  // Zero is handled apart because shortestNumText drops the sign of -0.0, which doubleText keeps.
  // Pass no negative value, since the second check builds its expected text by putting a minus in
  // front.
  auto expectRule = [](double v) {
    const bool keepsPoint = std::isfinite(v) && std::fabs(v) < 1e21 && v == std::trunc(v);
    const std::string rule =
        v == 0 ? (std::signbit(v) ? "-0.0" : "0.0") : shortestNumText(v) + (keepsPoint ? ".0" : "");
    EXPECT_EQ(doubleText(v), rule) << shortestNumText(v);
    // Only NaN differs from itself, so the test v == v leaves the minus off its text.
    EXPECT_EQ(doubleText(-v), (v == v ? "-" : "") + rule) << shortestNumText(v);
  };
  // The exponents run from the smallest subnormal to the largest finite power of two. At the top 3
  // * p overflows to infinity, and at the bottom the lower neighbour is zero; the rule covers
  // both.
  for (int e = -1074; e <= 1023; ++e) {
    const double p = std::ldexp(1.0, e);
    for (const double v : {p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY), 3 * p, 0.7 * p}) expectRule(v);
  }
  for (const double v : {1e21, std::nextafter(1e21, 0.0), 1e21 - 65536, 999999999999999868928.0, 0.0})
    expectRule(v);
  for (int k = 1; k < 200000; k += 13) {
    expectRule(k);
    expectRule(k / 100.0);
  }
  expectRule(std::numeric_limits<double>::quiet_NaN());
}

struct FixedCase {
  double x;
  int digits;
  const char* expected;  // x.toFixed(digits)
};

// A small negative that rounds to zero keeps its minus, as -0.001 does, while -0.0 loses it. From
// 1e21 up the digit count is ignored and exponent text is returned.
const FixedCase kFixedCases[] = {
    {0.125, 2, "0.13"},       // exact tie: away from zero (printf gives 0.12)
    {-0.125, 2, "-0.13"},
    {2.5, 0, "3"},
    {-2.5, 0, "-3"},
    {1.005, 2, "1.00"},       // 1.005 is 1.00499... in binary
    {1.45, 1, "1.4"},         // 1.45 is 1.4499...
    {2.345, 2, "2.35"},       // 2.345 is 2.34500000000000019...
    {0, 2, "0.00"},
    {-0.0, 2, "0.00"},
    {-0.001, 2, "-0.00"},
    {9.995, 2, "9.99"},
    {99.995, 2, "100.00"},     // 99.99500000000000454...
    {0.5, 0, "1"},
    {123.456, 0, "123"},
    {1e-10, 3, "0.000"},
    {1234.5678, 4, "1234.5678"},
    {1e21, 2, "1e+21"},
    {0.000001, 7, "0.0000010"},
};

TEST(NumberText, FixedRoundsTiesAwayFromZeroOnTheExactValue) {
  for (const auto& c : kFixedCases)
    EXPECT_EQ(fixedText(c.x, c.digits), c.expected) << c.x << " to " << c.digits;
  EXPECT_EQ(fixedText(std::nan(""), 2), "NaN");
}

TEST(NumberText, ParsersAreStrict) {
  // The whole text has to be a number, apart from surrounding spaces. A failure gives no value,
  // which keeps it distinct from a parsed 0.
  EXPECT_EQ(parseDouble(" 1.5 "), 1.5);
  EXPECT_EQ(parseDouble("-1e3"), -1000);
  EXPECT_EQ(parseDouble("+2"), 2);
  EXPECT_FALSE(parseDouble("1,5"));
  EXPECT_FALSE(parseDouble("12abc"));
  EXPECT_FALSE(parseDouble(""));
  EXPECT_EQ(parseInt("42"), 42);
  EXPECT_FALSE(parseInt("99999999999999999999"));  // overflow
  EXPECT_FALSE(parseInt("4.2"));
}

// Node is the outside oracle: every row of both tables must agree with String(x) and
// x.toFixed(n) as a JavaScript engine computes them.
TEST(NumberText, AgreesWithNode) {
  if (std::system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "node not installed";
  std::ostringstream script;
  // Seventeen decimals in scientific form are enough for Node to read back exactly the same
  // double.
  script.precision(17);
  script << "const rows=[";
  // Our texts are collected in the order the script lists its rows, so the output can be matched
  // by position.
  std::vector<std::string> ours;
  for (const auto& c : kNumCases) {
    script << "String(" << std::scientific << c.x << "),";
    ours.push_back(shortestNumText(c.x));
  }
  for (const auto& c : kFixedCases) {
    // The parentheses apply the minus before toFixed. Without them JavaScript would negate the
    // finished text and turn it back into a number, losing "-0.00".
    script << "(" << std::scientific << c.x << ").toFixed(" << c.digits << "),";
    ours.push_back(fixedText(c.x, c.digits));
  }
  script << "];console.log(rows.join('\\n'));";
  // The script sits inside double quotes for the shell, so it must contain no double quote itself;
  // its own strings use single quotes.
  std::string cmd = "node -e \"" + script.str() + "\"";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, pipe)) out += buf;
  // pclose waits for Node and returns its exit status, so a script that failed is reported before
  // its output is compared.
  ASSERT_EQ(pclose(pipe), 0) << cmd;
  std::istringstream lines(out);
  std::string line;
  size_t i = 0;
  while (std::getline(lines, line)) {
    // Extra output lines stop the test here before ours is indexed past its end; the count after
    // the loop catches missing ones.
    ASSERT_LT(i, ours.size());
    EXPECT_EQ(ours[i], line) << "row " << i;
    ++i;
  }
  EXPECT_EQ(i, ours.size());
}

}  // namespace
}  // namespace vp

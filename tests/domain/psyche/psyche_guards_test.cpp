/*
 * Pins down the small statistics helpers under the psyche scales, above all when they must return
 * no value instead of a misleading number. Hand-worked cases cover spread, entropy and the
 * weighted mean. The last test then sends one fixture through both the C++ helpers and a Python
 * script and compares the two. Throughout, value_or(-1) turns a missing result into an ordinary
 * failed comparison, since no expected value is negative.
 */
#include "domain/psyche/psyche_guards.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

#include "domain/utils/number_text.h"
#include "support/test_paths.h"

namespace vp {
namespace {

TEST(PsycheGuards, CoefficientOfVariation) {
  struct Case {
    std::vector<double> values;
    std::optional<double> cv;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The deviation is taken over the whole set, not as a sample: 2 and 4 have mean 3 and deviation
  // 1. The mean counts by its size, so -2 and -4 give the same positive 1/3. A mean of about 3e-12
  // is treated as zero, as dividing by it would give a huge, meaningless figure.
  const Case cases[] = {
      {{5, 5, 5}, 0.0},
      {{1}, std::nullopt},
      {{}, std::nullopt},
      {{-1, 1}, std::nullopt},  // mean 0
      {{1e-10, -1e-10, 1e-11}, std::nullopt},
      {{2, 4}, 1.0 / 3.0},  // deviation 1 over mean 3
      {{-2, -4}, 1.0 / 3.0},
      {{1, nan}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto cv = coefficientOfVariation(c.values);
    ASSERT_EQ(cv.has_value(), c.cv.has_value()) << c.values.size();
    if (cv) { EXPECT_NEAR(*cv, *c.cv, 1e-15); }
  }
  // The score is 100 * (1 - cv) held within 0 to 100: 0.25 gives 75, 1.7 would give -70 and
  // becomes 0, and -0.5 would give 150 and becomes 100.
  EXPECT_EQ(consistencyScore(0), 100);
  EXPECT_EQ(consistencyScore(0.25), 75);
  EXPECT_EQ(consistencyScore(1.7), 0);
  EXPECT_EQ(consistencyScore(-0.5), 100);
}

TEST(PsycheGuards, NormalizedEntropy) {
  EXPECT_NEAR(normalizedEntropy(std::vector<int>(24, 3)).value_or(-1), 1.0, 1e-12);
  // All counts in one bucket is a real result of 0, unlike a list with nothing in it, which has no
  // entropy.
  std::vector<int> one(24, 0);
  one[9] = 17;
  EXPECT_EQ(normalizedEntropy(one), 0.0);
  EXPECT_FALSE(normalizedEntropy(std::vector<int>(24, 0)));
  EXPECT_FALSE(normalizedEntropy({}));
  EXPECT_FALSE(normalizedEntropy({-3, 0}));
  // Two equal buckets: one bit over log2(24), whatever the list length.
  EXPECT_NEAR(normalizedEntropy({4, 4}).value_or(-1), 1.0 / std::log2(24.0), 1e-15);
  // A negative count is left out, so this equals the case of two buckets above.
  EXPECT_NEAR(normalizedEntropy({4, -2, 4}).value_or(-1), 1.0 / std::log2(24.0), 1e-15);
}

TEST(PsycheGuards, WeightedScore) {
  using C = ScaleComponent;
  EXPECT_FALSE(weightedScore({}));
  EXPECT_FALSE(weightedScore({C{"a", 0.5, std::nullopt, std::nullopt}, C{"b", 0.5, std::nullopt, "not enough data"}}));
  // The only weight is 0, so there is nothing to divide by and no score, even though a value is
  // present.
  EXPECT_FALSE(weightedScore({C{"a", 0, 80, std::nullopt}}));
  const std::vector<C> base = {C{"a", 0.3, 80, std::nullopt}, C{"b", 0.1, 40, std::nullopt},
                               C{"c", 0.6, std::nullopt, std::nullopt}};
  // The component without a value loses its 0.6 weight too: (24 + 4) / 0.4 = 70. Dividing by the
  // full weight of 1 would give 28.
  const double expected = (0.3 * 80 + 0.1 * 40) / 0.4;
  EXPECT_NEAR(weightedScore(base).value_or(-1), expected, 1e-12);
  auto withZero = base;
  // Each added component must be ignored for its own reason: zero weight, negative weight, and a
  // NaN value under a normal weight.
  withZero.push_back(C{"shown only", 0, 0.0, "Cuts quickly"});
  withZero.push_back(C{"negative weight", -1, 100, std::nullopt});
  withZero.push_back(C{"broken", 0.5, std::numeric_limits<double>::quiet_NaN(), std::nullopt});
  EXPECT_NEAR(weightedScore(withZero).value_or(-1), expected, 1e-12);
}

// The same figures from an independent Python script over one fixture.
TEST(PsycheGuards, AgreeWithIndependentScript) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not on PATH";
  const std::string dir = std::string(VP_TEST_FIXTURES) + "/psyche";
  std::ifstream in(dir + "/guards_fixture.txt");
  std::vector<double> values;
  std::vector<int> counts;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name, word;
    words >> name;
    while (words >> word) {
      if (name == "values") values.push_back(*parseDouble(word));
      if (name == "counts") counts.push_back(static_cast<int>(*parseInt(word)));
    }
  }
  // A fixture that can't be opened yields no lines, so these sizes also catch a missing file
  // before empty lists are compared.
  ASSERT_EQ(values.size(), 12u);
  ASSERT_EQ(counts.size(), 24u);

  std::map<std::string, double> ref;
  // The single quotes keep a path with blanks together as one shell argument.
  const std::string command = "python3 '" + dir + "/guards_check.py' '" + dir + "/guards_fixture.txt'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  char buf[256];
  while (std::fgets(buf, sizeof buf, pipe)) {
    std::istringstream out(buf);
    std::string name, value;
    out >> name >> value;
    if (auto v = parseDouble(value)) ref[name] = *v;
  }
  pclose(pipe);
  // Stops here when the script printed nothing usable, before ref.at would throw on a missing
  // name.
  ASSERT_EQ(ref.size(), 2u) << "the reference script did not run";
  EXPECT_NEAR(coefficientOfVariation(values).value_or(-1), ref.at("cv"), 1e-12);
  EXPECT_NEAR(normalizedEntropy(counts).value_or(-1), ref.at("entropy"), 1e-12);
}

}  // namespace
}  // namespace vp

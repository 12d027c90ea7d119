/*
 * Checks the metric formatters and the small tables built on them. Each widget is constructed in
 * memory without being shown, and its QLabel children are then searched for texts and style
 * sheets. chipOf and groupOf make the input rows, while texts and colourOf read the result back,
 * so a colour is tested as a substring of a label's style sheet.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "presentation/widgets/metrics/metric_tables.h"

namespace vp {
namespace {

// A value of exactly 0 gives the dash, but one that merely rounds to 0 does not: 0.001 reads "0%"
// and "+0R", and -0.001 keeps its minus. Percentages round to whole numbers (62.5 to 63), while R
// keeps its decimals without trailing zeros.
TEST(MetricTables, Formatting) {
  const struct { double value; const char* pct; const char* r; } cases[] = {
      {0, "\u2014", "\u2014"}, {62.5, "63%", "+62.5R"}, {40, "40%", "+40R"}, {1.5, "2%", "+1.5R"},
      {3, "3%", "+3R"},        {-2.25, "-2%", "-2.25R"}, {0.001, "0%", "+0R"}, {-0.001, "-0%", "-0R"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(metric_format::fmtPct(c.value), QString::fromUtf8(c.pct)) << c.value;
    EXPECT_EQ(metric_format::fmtR(c.value), QString::fromUtf8(c.r)) << c.value;
  }
  EXPECT_EQ(metric_format::stripMetricPrefix("WR London"), "London");
  // Both spaces after the prefix go. "RSI" below starts with R too, but no space follows that
  // letter, so it stays whole.
  EXPECT_EQ(metric_format::stripMetricPrefix("DD  Asia"), "Asia");
  EXPECT_EQ(metric_format::stripMetricPrefix("RSI"), "RSI");
}

MetricChipData chipOf(const char* label, const char* value, uint32_t color = metric_colors::white) {
  MetricChipData chip;
  chip.label = label;
  chip.value = value;
  chip.color = color;
  return chip;
}

GroupMetrics groupOf(const char* key, double winRate, double totalR, double winR, double lossR) {
  GroupMetrics g;
  g.key = key;
  g.winRate = winRate;
  g.totalR = totalR;
  g.grossWinR = winR;
  g.grossLossR = lossR;
  return g;
}

QStringList texts(const QWidget& w) {
  QStringList out;
  for (auto* l : w.findChildren<QLabel*>()) out << l->text();
  return out;
}

// The first label with exactly this text wins. Without a match the result is an empty string, so a
// contains() check on it fails instead of crashing.
QString colourOf(const QWidget& w, const QString& text) {
  for (auto* l : w.findChildren<QLabel*>())
    if (l->text() == text) return l->styleSheet();
  return {};
}

// The win rate takes its colour from totalR, not from its own value: FOMO wins 50% but totals
// -1.2, so both cells are red. Colours are written with the alpha byte first.
TEST(MetricTables, EmotionRowsColourWinRateBySignOfTotal) {
  MetricEmotionRTable table("Emotion", {groupOf("Bored", 0, 3, 3, 0), groupOf("FOMO", 50, -1.2, 0.5, -1.7)});
  const QStringList t = texts(table);
  EXPECT_TRUE(t.contains("\u2014"));
  EXPECT_TRUE(t.contains("+3R"));
  EXPECT_TRUE(colourOf(table, "+3R").contains("#ff4d9c76"));
  EXPECT_TRUE(colourOf(table, "50%").contains("#fff06666"));
  EXPECT_TRUE(colourOf(table, "-1.2R").contains("#fff06666"));
  for (const char* head : {"WR", "+R", "\u2212R", "\u0394R"}) EXPECT_TRUE(t.contains(QString::fromUtf8(head))) << head;
}

TEST(MetricTables, EmptyListsShowTitleAndRuleOnly) {
  MetricGroupTable chips("WR by session", {});
  EXPECT_EQ(texts(chips), QStringList{"WR by session"});
  MetricEmotionRTable rows("Emotion", {});
  EXPECT_EQ(texts(rows).size(), 5);  // title and four heads
}

TEST(MetricTables, ChipLabelsLoseTheirPrefixAndKeepTheirColour) {
  MetricGroupTable chips("WR by session", {chipOf("WR London", "64%", metric_colors::green), chipOf("R Asia", "+1R")});
  const QStringList t = texts(chips);
  EXPECT_TRUE(t.contains("London"));
  EXPECT_TRUE(t.contains("Asia"));
  EXPECT_TRUE(colourOf(chips, "64%").contains("#ff4d9c76"));
  EXPECT_TRUE(colourOf(chips, "+1R").contains("#fff5f5f7"));
}

// A control passed as the third argument takes the place of the dash, so the dash's tooltip goes
// with it.
TEST(MetricTables, PlaceholderDashOnlyWithoutTrailingControl) {
  MetricGroupPlaceholder withName("R by setup", QString("Setup"));
  auto* dash = withName.findChild<QLabel*>("vpPlaceholderDash");
  ASSERT_NE(dash, nullptr);
  EXPECT_EQ(dash->toolTip(), "Mentee hasn't enabled the Setup column");
  MetricGroupPlaceholder withControl("R by setup", QString("Setup"), new QLabel("+"));
  EXPECT_EQ(withControl.findChild<QLabel*>("vpPlaceholderDash"), nullptr);
}

}  // namespace
}  // namespace vp

/*
 * Checks the helpers that choose option colours, fit column widths and shorten platform names. An
 * option's colour comes from a valid stored colour, a known word, its position in the option list
 * or, failing those, a hash of its text. The hash must not vary between runs, so one test starts
 * this same program again and compares the printed colours.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>

#include "data/database/tables/template_columns.h"
#include "presentation/utils/display_helpers.h"

namespace vp {
namespace {

// One option with the list it belongs to and its stored colours, followed by the expected names of
// the chip and dot colours. The two are kept apart because they can differ, as for "LONG".
struct ColorCase {
  const char* name;
  const char* option;
  std::vector<std::string> options;
  std::map<std::string, std::string> stored;
  const char* chip;
  const char* dot;
};

// Words match regardless of case and outer blanks. A stored colour needs six hex digits, with or
// without the hash sign; otherwise the usual choice applies, so "A" with "#zzzzzz" gets the colour
// of its index 2 in the list.
const ColorCase kColorCases[] = {
    {"word with trailing blank", "Take Profit ", {}, {}, "#93c47d", "#93c47d"},
    {"long differs between chip and dot", "LONG", {}, {}, "#93c47d", "#6fa8dc"},
    {"stored colour wins over the word", "Win", {}, {{"Win", "#1a2b3c"}}, "#1a2b3c", "#1a2b3c"},
    {"stored without hash", "X", {"X"}, {{"X", "00ff00"}}, "#00ff00", "#00ff00"},
    {"eight hex digits ignored", "Loss", {}, {{"Loss", "#ff1a2b3c"}}, "#e06666", "#e06666"},
    {"not hex ignored", "A", {"Z", "Y", "A"}, {{"A", "#zzzzzz"}}, "#e06666", "#e06666"},
    {"third option is palette 2", "C", {"A", "B", "C"}, {}, "#e06666", "#e06666"},
    {"thirteenth option wraps", "M", {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M"}, {}, "#4a86c8", "#4a86c8"},
    {"manual sl", " manual SL", {}, {}, "#f6b26b", "#f6b26b"},
    {"break-even", "Break-Even", {}, {}, "#ffd966", "#ffd966"},
    {"trailing stop", "trailing stop", {}, {}, "#76a5af", "#76a5af"},
    {"manual tp", "Manual TP", {}, {}, "#b6d7a8", "#b6d7a8"},
    // Not in the list: a stable hash picks the colour, the same in every process.
    {"hashed", "Scalp", {}, {}, "#cc4125", "#cc4125"},
    {"hashed 2", "Breakout", {}, {}, "#6fa8dc", "#6fa8dc"},
};

TEST(DisplayHelpers, ChipAndDotColourTable) {
  for (const ColorCase& c : kColorCases) {
    ChipColorSource column{c.options, c.stored};
    EXPECT_EQ(resolveChipColor(column, c.option).name().toStdString(), c.chip) << c.name;
    EXPECT_EQ(resolveOptionDotColor(c.option, c.options, &c.stored).name().toStdString(), c.dot) << c.name;
  }
}

TEST(DisplayHelpers, ChipOfATemplateColumn) {
  EXPECT_EQ(resolveChipColor(ChipColorSource{}, "short").name(), "#e06666");
  db::TemplateColumn column;
  column.dropdownOptions = Json::array({"A", "B", "C"});
  column.dropdownOptionColors = Json{{"A", "#1a2b3c"}, {"B", 42}};
  EXPECT_EQ(resolveChipColor(column, "A").name(), "#1a2b3c");
  EXPECT_EQ(resolveChipColor(column, "B").name(), "#93c47d");  // a colour that is not text is ignored
  EXPECT_EQ(resolveChipColor(column, "C").name(), "#e06666");
  column.dropdownOptions = Json("not a list");
  // Options that are not an array count as no options, and "C" has no stored colour, so the text
  // hash is all that remains.
  EXPECT_EQ(resolveChipColor(column, "C"), resolveOptionDotColor("C", {}, nullptr));
}

// Prints hashed colours when asked: the other-process half of the stability test.
TEST(DisplayHelpers, PrintHashedColours) {
  // In a normal run this test skips itself; the next test sets the variable for the child process.
  if (qEnvironmentVariableIsEmpty("VP_PRINT_HASHED_COLOURS")) GTEST_SKIP() << "helper for the two-process test";
  for (const char* o : {"Scalp", "Breakout", "Reversal"}) printf("COLOUR %s\n", qPrintable(resolveOptionDotColor(o, {}, nullptr).name()));
}

// A hash seeded per process, as Qt's can be, would pass within one run and still change colours at
// the next start. Comparing with a child process catches that.
TEST(DisplayHelpers, HashedColoursAreTheSameInAnotherProcess) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VP_PRINT_HASHED_COLOURS", "1");
  child.setProcessEnvironment(env);
  // The filter limits the child to the printing test, which also keeps it from starting another
  // child.
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=DisplayHelpers.PrintHashedColours"});
  ASSERT_TRUE(child.waitForFinished(30000));
  const QString out = QString::fromUtf8(child.readAllStandardOutput());
  for (const char* o : {"Scalp", "Breakout", "Reversal"})
    EXPECT_TRUE(out.contains("COLOUR " + resolveOptionDotColor(o, {}, nullptr).name())) << o;
}

TEST(DisplayHelpers, AutoFitWidthClamps) {
  QFont f = QApplication::font();
  f.setPixelSize(13);
  // Widths are held between 60 and 500: no content gives the lower bound, and 400 wide letters
  // give the upper one.
  EXPECT_EQ(computeAutoFitWidth(f, {}, QString()), 60);
  EXPECT_EQ(computeAutoFitWidth(f, {QString(400, 'W')}, "Ticker"), 500);
  const int w = computeAutoFitWidth(f, {"AAPL", "MSFT\nGOOGLE LONGER"}, "Ticker");
  // A value with a line break is measured line by line, so the widest single line counts, plus 40,
  // with the fraction dropped.
  EXPECT_EQ(w, int(measureText("GOOGLE LONGER", f) + 40));
}

TEST(DisplayHelpers, ShortPlatformNames) {
  // A name is shortened when it stands alone or is followed by the middle-dot separator. Other
  // text after it, or different letter case, leaves it unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"TradingView \u00B7 NQ1!", "TV \u00B7 NQ1!"}, {"MetaTrader 4 \u00B7 Demo", "MT4 \u00B7 Demo"},
      {"MetaTrader 5 \u00B7 Live", "MT5 \u00B7 Live"}, {"TradingView", "TV"}, {"MetaTrader 4", "MT4"},
      {"MetaTrader 5", "MT5"}, {"tradingview", "tradingview"}, {"TradingView NQ", "TradingView NQ"}};
  for (auto [in, out] : cases) EXPECT_EQ(shortenPlatformName(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(DisplayHelpers, EmptyValueMark) { EXPECT_EQ(kEmptyValue, QString::fromUtf8("\u2014")); }

}  // namespace
}  // namespace vp

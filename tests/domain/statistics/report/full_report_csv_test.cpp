/*
 * Pins the CSV report to fixed input: six hand-made trades go through the row and CSV builders,
 * and the output is compared with a golden file or with single cells. The fixture sets the zone to
 * UTC and freezes the clock at 2025-12-25 07:45, because the builders take the current time and
 * file names carry its date. Quoting, formula guarding and file name cleaning are tested apart,
 * without that fixture.
 */
#include "domain/statistics/report/full_report_csv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "domain/utils/time_utils.h"

namespace vp {
namespace {

constexpr int64_t kFullReportCsvDay = 86400000;
constexpr int64_t kFullReportCsvBase = 1765756800000;  // Mon 2025-12-15 00:00 UTC

TradeStats trade(int i, const char* ticker, const char* dir, const char* result, double r, double pnl, int hour) {
  TradeStats t;
  t.tradeId = "t" + std::to_string(i);
  t.ticker = ticker;
  t.direction = dir;
  t.tradeResult = result;
  t.rValueNet = r;
  t.pnlNet = pnl;
  t.fee = 2.5;
  t.totalFee = 2.5;
  t.riskDollars = 100;
  t.entryDate = kFullReportCsvBase + i * kFullReportCsvDay;
  t.entryTime = t.entryDate.value() + hour * 3600000LL;
  t.exitTime = t.entryTime.value() + 1800000;
  return t;
}

// The R values add up to 2 - 1 + 1.5 - 1 + 0 + 0.5 = 2, which a later test expects as "+2R". The
// comma, quotes, padding and leading "=" and "-" exercise the encoder, and mistake tags come both
// as a JSON list and as bare text. Changing a value here can change the golden file.
std::vector<TradeStats> fixtureTrades() {
  std::vector<TradeStats> t{
      trade(0, "ES", "Long", "take", 2, 200, 9),        trade(1, "NQ", "short", "stop", -1, -100, 10),
      trade(2, "ES", "long", "take", 1.5, 150, 9),      trade(3, "=HYPERLINK(1)", "short", "stop", -1, -100, 14),
      trade(4, "NQ", "long", "be", 0, 0, 10),           trade(5, "ES", "short", "manual_tp", 0.5, 50, 23),
  };
  t[0].setup = "Breakout, retest";
  t[1].setup = "Fade";
  t[2].setup = "Breakout, retest";
  t[3].setup = " padded ";
  t[0].mistakeTags = "[\"FOMO\", \"Late\"]";
  t[1].mistakeTags = "FOMO";
  t[3].mistakeTags = "-chased";
  t[0].emotionBefore = "Calm \"focused\"";
  t[1].emotionBefore = "Anxious";
  t[0].followedPlan = true;
  t[1].followedPlan = false;
  t[2].session = "London";
  t[3].session = "NY";
  return t;
}

class FullReportCsv : public ::testing::Test {
 protected:
  void SetUp() override {
    setLocalZoneForTesting(utcZone());
    setClockForTesting([] { return kFullReportCsvBase + 10 * kFullReportCsvDay + 7 * 3600000 + 45 * 60000; });
  }
  // The overrides are not tied to the fixture object, so they must be cleared for later tests.
  // gtest runs this even after a failed ASSERT.
  void TearDown() override {
    setLocalZoneForTesting(nullptr);
    setClockForTesting({});
  }
};

// Binary mode keeps "\r\n" as it is on disk. A file that can't be opened reads as "", which then
// fails the comparison.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST_F(FullReportCsv, MatchesGoldenFileByteForByte) {
  FullReportInput in;
  in.currency = std::nullopt;
  in.semanticTypes = {"PNL_NET", "TRADE_RESULT", "DIRECTION", "TICKER", "SETUP", "MISTAKE_TAGS",
                      "FOLLOWED_PLAN", "TOTAL_FEE", "FEE", "EMOTION_BEFORE"};
  in.periodLabel = "all_time";
  in.trades = fixtureTrades();
  const std::string csv = buildFullReportCsv(in, nowMs());
  const std::string golden = readFile(std::string(VP_TEST_FIXTURES) + "/export/full_report_golden.csv");
  // The golden text was read before this write, so a run that regenerates the same file still
  // compares against its old content.
  if (const char* out = std::getenv("VP_WRITE_GOLDEN")) std::ofstream(out, std::ios::binary) << csv;
  EXPECT_EQ(csv, golden);
  ASSERT_FALSE(csv.empty());
  EXPECT_NE(csv.back(), '\n');
}

TEST_F(FullReportCsv, MissingColumnsNameTheShortestAlternative) {
  FullReportInput in;
  in.periodLabel = "month";
  in.trades = fixtureTrades();
  auto valueOf = [](const std::vector<CsvRow>& rows, const std::string& label) {
    for (const auto& r : rows)
      if (r.size() == 2 && r[0] == label) return r[1];
    // The marker tells an absent row from a row whose value is empty.
    return std::string("<missing>");
  };
  auto rows = buildFullReportRows(in, nowMs());
  EXPECT_EQ(valueOf(rows, "Total R"), "Add: Net R");
  EXPECT_EQ(valueOf(rows, "Total trades"), "6");
  in.semanticTypes = {"PNL_NET"};
  rows = buildFullReportRows(in, nowMs());
  // Net R alone, or net P&L plus risk, would do. Both are now one column short, and the tie goes
  // to Net R.
  EXPECT_EQ(valueOf(rows, "Total R"), "Add: Net R");
  EXPECT_EQ(valueOf(rows, "Currency"), "mixed");
  in.semanticTypes.insert("RISK_DOLLARS");
  rows = buildFullReportRows(in, nowMs());
  EXPECT_EQ(valueOf(rows, "Total R"), "+2R");
}

TEST_F(FullReportCsv, EmptyPeriodStillBuildsEveryRow) {
  FullReportInput in;
  in.semanticTypes = {"PNL_NET", "TRADE_RESULT", "NET_RISK_RESULT", "TICKER"};
  in.currency = "USD";
  auto rows = buildFullReportRows(in, nowMs());
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[2], (CsvRow{"Currency", "USD"}));
  EXPECT_EQ(rows.back(), (CsvRow{"By total R", "\xE2\x80\x94", "\xE2\x80\x94", "\xE2\x80\x94", "\xE2\x80\x94"}));
}

TEST_F(FullReportCsv, FileNameCleansThePeriodLabel) {
  EXPECT_EQ(fullReportFileName("month"), "vorn_full_report_month_2025-12-25.csv");
  // The space and the "!" each become "_", and the second one meets the separator before the date,
  // hence the double underscore.
  EXPECT_EQ(fullReportFileName("my period!"), "vorn_full_report_my_period__2025-12-25.csv");
}

TEST(CsvText, QuotingAndFormulaGuard) {
  EXPECT_EQ(encodeCsv({}), "");
  EXPECT_EQ(encodeCsv({{"a", "b,c"}, {}, {"say \"hi\"", " lead", "trail ", "x\ny"}}),
            "a,\"b,c\"\r\n\r\n\"say \"\"hi\"\"\",\" lead\",\"trail \",\"x\ny\"");
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"=SUM(A1)", "'=SUM(A1)"}, {"@cmd", "'@cmd"},   {"+cmd", "'+cmd"}, {"-cmd", "'-cmd"},
      {"-5", "-5"},              {"+15", "+15"},      {"-", "'-"},       {"ES", "ES"},
      {"", ""},                  {"a=b", "a=b"},
  };
  // A leading sign passes when a number follows, as in "-5", but a lone "-" is guarded. An "="
  // past the first character is harmless to the guard.
  for (const auto& c : cases) EXPECT_EQ(guardCsvText(c.in), c.out) << c.in;
  EXPECT_EQ(safeFileNamePart("My Trades!"), "My_Trades_");
  // The Cyrillic letters are dropped, while the space still turns into "_".
  EXPECT_EQ(safeFileNamePart("Журнал 1"), "_1");
}

}  // namespace
}  // namespace vp

/*
 * Checks how Webull order rows become paired stock trades. Rows are filtered and timed by static
 * functions tested without a database, while full runs pair the remaining executions first in,
 * first out and store them in a sheet. The zone of a filled time is settled per cell: a zone
 * written there comes first, then the chosen zone, then UTC. Runs that find no closed trade must
 * throw and store nothing.
 */
#include "services/import/importers/webull_csv_importer.h"

#include <algorithm>

#include "domain/models/bad_state_error.h"
#include "domain/utils/log.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

// Ends with a newline so that rows can be appended directly. It counts as row 1 of the file, so
// the first data row is row 2 in the execution ids.
const std::string kWebullCsvHeader = "Symbol,Side,Status,Filled,Avg Price,Filled Time\n";

class WebullImportTest : public StatementImportTest {
 protected:
  // Leaving out the zone passes null, under which times without a zone of their own are read as
  // UTC.
  ImportResult run(const std::string& content, const std::optional<std::string>& zone = std::nullopt,
                   const std::string& sheet = "s1") {
    return WebullCsvImporter(*db).run(content, {}, sheet, zone, "u1");
  }
};

// Takes one file through a first import, a repeat into the same sheet and an import into a sheet
// whose template already has a column.
TEST_F(WebullImportTest, FilledStockOrdersBecomeRoundTripsWithTheirGross) {
  const std::string file = readStatementFixture("webull_orders.csv");
  EXPECT_TRUE(WebullCsvImporter::validate(file));
  std::vector<std::string> labels;
  // Calls the importer directly because the run helper passes no progress callback.
  const ImportResult r = WebullCsvImporter(*db).run(
      file, [&](int, int, const std::string& label) { labels.push_back(label); }, "s1", std::nullopt, "u1");
  EXPECT_EQ(r.imported, 2);
  ASSERT_GE(labels.size(), 2u);
  EXPECT_EQ(labels[0], "Parsing Webull orders\u2026");
  EXPECT_EQ(labels[1], "Pairing fills FIFO\u2026");
  EXPECT_EQ(liveColumns("s1"), 12);
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 2u);
  const struct {
    // The trade's external id is "webull:" followed by the opening and closing execution ids.
    // Those are themselves "webull:rowN", which is why the prefix appears twice. The gross of 50
    // for ACME is a short of 100 shares from 20 to 19.5.
    const char *ticker, *direction, *entry, *gross, *externalId;
  } expected[] = {
      {"ACME", "Short", "2024-01-05T14:30:15.000Z", "50", "webull:webull:row2-webull:row3"},
      {"BETA", "Long", "2024-07-05T13:30:15.000Z", "25", "webull:webull:row6-webull:row7"},
  };
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto& t = trades[i];
    EXPECT_EQ(storedCell(t, "TICKER"), expected[i].ticker);
    EXPECT_EQ(storedCell(t, "DIRECTION"), expected[i].direction);
    EXPECT_EQ(storedCell(t, "ENTRY_DATETIME"), expected[i].entry);
    EXPECT_EQ(storedCell(t, "PNL_GROSS"), expected[i].gross);
    // The file has no commission column. Executions carry a commission of 0, but no cell is stored
    // for it.
    EXPECT_EQ(storedCell(t, "COMMISSIONS"), std::nullopt);
    EXPECT_EQ(t.externalId, expected[i].externalId);
    EXPECT_EQ(t.sourceLabel, "Webull Orders");
    EXPECT_EQ(t.fills, 2);
  }
  // The repeat stores nothing and hands both trades back as duplicate candidates for the caller to
  // decide on.
  const ImportResult again = run(file);
  EXPECT_EQ(again.imported, 0);
  ASSERT_EQ(again.duplicateCandidates.size(), 2u);
  EXPECT_EQ(again.duplicateCandidates[0].key, "webull_0");
  // With no zone chosen the line shows UTC, so a fill at 09:30 EST appears as 14:30. The quantity
  // has no padded decimals here.
  EXPECT_EQ(again.duplicateCandidates[0].displayLine,
            "01/05 14:30 \u00B7 ACME \u00B7 Short \u00B7 100 \u00B7 20\u219219.5");

  // A template with columns gains none, and one without PNL_GROSS gets no gross.
  makeSheet("s2");
  conn().run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, sort_order, "
             "created_at, updated_at) VALUES ('t', 'tpl_s2', 'Ticker', 'TICKER', 'text', 0, 0, 0)");
  // The file's trades are already in s1, yet both are imported: duplicates are looked for within
  // the target sheet.
  EXPECT_EQ(run(file, std::nullopt, "s2").imported, 2);
  EXPECT_EQ(liveColumns("s2"), 1);
  for (const auto& t : stored("s2")) EXPECT_EQ(t.cells.size(), 1u);
}

// Exercises the time reader alone. The accepted form is month/day/year with hours, minutes and
// seconds, plus at most one zone part; anything else gives null. An offset is subtracted to reach
// UTC, so 09:30:15 UTC+05:30 becomes 04:00:15.
TEST(WebullRulesTest, FilledTimesAndTheirZone) {
  const struct {
    const char* text;
    // A chosen zone that does not exist does no harm when the cell names its own, as the
    // No/Such_Zone case shows. The offset +25:00 is out of range and is ignored like an unknown
    // word.
    std::optional<std::string> zone;
    std::optional<std::string> utc;
  } cases[] = {
      {"01/05/2024 09:30:15 EST", std::nullopt, "2024-01-05T14:30:15.000Z"},
      {"07/05/2024 09:30:15 EDT", std::nullopt, "2024-07-05T13:30:15.000Z"},
      {"07/05/2024 09:30:15 EST", std::nullopt, "2024-07-05T13:30:15.000Z"},  // the zone's rules, not the word
      {"07/05/2024 09:30:15 et", std::nullopt, "2024-07-05T13:30:15.000Z"},
      {"01/05/2024 09:30:15 CST", std::nullopt, "2024-01-05T15:30:15.000Z"},
      {"01/05/2024 09:30:15", std::nullopt, "2024-01-05T09:30:15.000Z"},
      // The zone the cell writes wins over the one chosen.
      {"01/05/2024 09:30:15 EST", "Europe/London", "2024-01-05T14:30:15.000Z"},
      {"01/02/2026 15:37:55 EST", "UTC", "2026-01-02T20:37:55.000Z"},
      {"07/05/2024 09:30:15 +02:00", std::nullopt, "2024-07-05T07:30:15.000Z"},
      {"07/05/2024 09:30:15 -0400", "Asia/Tokyo", "2024-07-05T13:30:15.000Z"},
      {"07/05/2024 09:30:15 UTC+05:30", "America/Chicago", "2024-07-05T04:00:15.000Z"},
      {"07/05/2024 09:30:15 Z", "America/Chicago", "2024-07-05T09:30:15.000Z"},
      {"07/05/2024 09:30:15", "America/Chicago", "2024-07-05T14:30:15.000Z"},
      {"01/05/2024 09:30:15 EST", "No/Such_Zone", "2024-01-05T14:30:15.000Z"},
      {"01/05/2024 09:30:15 EST", "", "2024-01-05T14:30:15.000Z"},
      // A word that names no zone: as if it were not there.
      {"07/05/2024 09:30:15 XYZ", "America/Chicago", "2024-07-05T14:30:15.000Z"},
      {"07/05/2024 09:30:15 +25:00", std::nullopt, "2024-07-05T09:30:15.000Z"},
      {"01/05/2024 9:30 AM", std::nullopt, std::nullopt},
      {"2024-01-05 09:30:15", std::nullopt, std::nullopt},
      {"01/05/2024 09:30:15 EST X", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + c.zone.value_or("(none)"));
    const auto at = WebullCsvImporter::parseFilledTime(c.text, c.zone);
    // The time is formatted only if there is one, so a rejected text compares as null.
    EXPECT_EQ(at ? std::optional<std::string>(isoUtcMs(*at)) : std::nullopt, c.utc);
  }
  std::string unknown;
  // The optional third argument receives a word that named no zone. The time itself is already
  // covered by the cases above.
  WebullCsvImporter::parseFilledTime("07/05/2024 09:30:15 XYZ", std::nullopt, &unknown);
  EXPECT_EQ(unknown, "XYZ");
  // Cleared so that XYZ from the previous call cannot be mistaken for a result of the EDT call.
  unknown.clear();
  WebullCsvImporter::parseFilledTime("07/05/2024 09:30:15 EDT", std::nullopt, &unknown);
  EXPECT_EQ(unknown, "");
}

// Each time's own zone word or offset decides; times without one are read in the chosen
// zone, and an unknown word is read so too and reported once.
TEST_F(WebullImportTest, ZoneWordsOfTheFileWinOverTheChosenZone) {
  const std::string file = readStatementFixture("webull_orders_zone_words.csv");
  const struct {
    const char* zone;
    // Entry times in the order of the stored trades. The first three are equal under both zones
    // because their cells name a zone; the fourth moves from 09:30 to 14:30 UTC, since Chicago is
    // five hours behind in July.
    const char* entries[4];
    const char* acmeExit;
  } zones[] = {
      {"UTC",
       {"2026-01-02T20:37:55.000Z", "2026-07-06T14:00:05.000Z", "2026-07-07T13:45:00.000Z",
        "2026-07-08T09:30:00.000Z"},
       "2026-07-07T14:15:00.000Z"},
      {"America/Chicago",
       {"2026-01-02T20:37:55.000Z", "2026-07-06T14:00:05.000Z", "2026-07-07T13:45:00.000Z",
        "2026-07-08T14:30:00.000Z"},
       "2026-07-07T19:15:00.000Z"},
  };
  for (const auto& z : zones) {
    SCOPED_TRACE(z.zone);
    std::vector<std::string> lines;
    setDebugLogSinkForTesting([&](const std::string& line) { lines.push_back(line); });
    // The zone name doubles as the sheet id, which gives each pass an empty sheet.
    makeSheet(z.zone);
    const ImportResult r = run(file, std::string(z.zone), z.zone);
    // Removed at once, since the sink refers to a vector that lives for one pass of the loop.
    setDebugLogSinkForTesting({});
    EXPECT_EQ(r.imported, 4);
    const auto trades = stored(z.zone);
    // Returns the sum of the net results: 16.0 + 6.25 + 4.0 + 0.5 is 26.75. It is the same under
    // both zones, so the zone changes times but not the pairing.
    const double net = expectCells(trades, {"TICKER", "ENTRY_DATETIME", "PNL_NET"},
                                   {{"TSLA", z.entries[0], "16.0"},
                                    {"NVDA", z.entries[1], "6.25"},
                                    {"ACME", z.entries[2], "4.0"},
                                    {"BETA", z.entries[3], "0.5"}});
    EXPECT_NEAR(net, 26.75, 0.001);
    ASSERT_EQ(trades.size(), 4u);
    EXPECT_EQ(storedCell(trades[2], "DIRECTION"), "Short");
    // This trade mixes both rules: its entry keeps its own zone while its exit follows the chosen
    // one, 14:15 UTC or 19:15 UTC.
    EXPECT_EQ(storedCell(trades[2], "EXIT_DATETIME"), z.acmeExit);
    const std::string warning =
        std::string("[webull] Unknown zone \"XYZ\" in Filled Time \u2014 read in ") + z.zone;
    // Counts exact matches, so other log lines are allowed but a second copy of this warning is
    // not.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), warning), 1) << ::testing::PrintToString(lines);
  }
}

TEST(WebullRulesTest, RowsAndHeaders) {
  // Header names are compared without regard to case or surrounding spaces. The next check lacks
  // Status, and one missing column is enough to refuse the file.
  EXPECT_TRUE(WebullCsvImporter::validate(" SYMBOL ,Side,Status,Filled, AVG PRICE ,Filled Time\n"));
  EXPECT_FALSE(WebullCsvImporter::validate("Symbol,Side,Filled,Avg Price,Filled Time\n"));
  // The status must be exactly "Filled" in any case, so a partial fill is dropped. Quantity must
  // be a positive number without thousands commas, whereas a negative price is accepted.
  // Upper-case option symbols are filtered out.
  const struct {
    const char* row;
    bool kept;
  } rows[] = {
      {"ACME,Buy,Filled,5,1,01/05/2024 09:30:15", true},
      {"ACME,Short Sell,FILLED,5,-1,01/05/2024 09:30:15", true},
      {"aapl240119c00150000,Buy,Filled,5,1,01/05/2024 09:30:15", true},  // lower case: a stock
      {"AAPL240119C00150000,Buy,Filled,5,1,01/05/2024 09:30:15", false},
      {"ACME,Buy,Cancelled,5,1,01/05/2024 09:30:15", false},
      {"ACME,Buy,Working,5,1,01/05/2024 09:30:15", false},
      {"ACME,Buy,Partially Filled,5,1,01/05/2024 09:30:15", false},
      {"ACME,Buy to Cover,Filled,5,1,01/05/2024 09:30:15", false},
      {"ACME,Buy,Filled,0,1,01/05/2024 09:30:15", false},
      {"ACME,Buy,Filled,-5,1,01/05/2024 09:30:15", false},
      {"ACME,Buy,Filled,\"1,000\",1,01/05/2024 09:30:15", false},
      {"ACME,Buy,Filled,5,,01/05/2024 09:30:15", false},
      {",Buy,Filled,5,1,01/05/2024 09:30:15", false},
  };
  for (const auto& c : rows) {
    SCOPED_TRACE(c.row);
    const auto ex = WebullCsvImporter::extractExecutions(kWebullCsvHeader + c.row + "\n", std::nullopt);
    ASSERT_EQ(ex.size(), c.kept ? 1u : 0u);
    // A dropped row leaves the vector empty, so the element checks below must be skipped.
    if (!c.kept) continue;
    EXPECT_EQ(ex[0].externalId, "webull:row2");
    // Marks the id as taken from the row's place in the file, not from an order number.
    EXPECT_TRUE(ex[0].positionalId);
    EXPECT_EQ(ex[0].commission, 0);
  }
}

TEST_F(WebullImportTest, FilesWithoutRoundTrips) {
  // Two buys never close, and the option pair is filtered out before pairing. The noise string is
  // given its length of 10 because it contains a zero byte, at which a plain literal would end.
  const std::string cases[] = {
      "",
      kWebullCsvHeader,
      kWebullCsvHeader + "ACME,Buy,Filled,5,1,01/05/2024 09:30:15\nACME,Buy,Filled,5,1,01/05/2024 09:31:15\n",
      kWebullCsvHeader + "AAPL240119C00150000,Buy,Filled,1,1,01/05/2024 09:30:15\n"
                "AAPL240119C00150000,Sell,Filled,1,2,01/05/2024 09:31:15\n",
      std::string("\xff\xfe\x00\x01 noise", 10),
  };
  for (const std::string& content : cases) {
    SCOPED_TRACE(content);
    try {
      run(content);
      ADD_FAILURE();
    } catch (const BadStateError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Bad state: No closed stock trades found in the Webull CSV.", 0), 0u);
    }
  }
  // Checked once after all cases, so it covers every failed run together.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
}

}  // namespace
}  // namespace vp::import_tests

// The run every statement importer shares, as one table over the importers.
#include <functional>

#include "../importers/statement_import_fixture.h"
#include "domain/models/bad_state_error.h"
#include "services/import/importers/motivewave_csv_importer.h"
#include "services/import/importers/quantower_csv_importer.h"
#include "services/import/importers/rithmic_csv_importer.h"
#include "services/import/importers/sierra_chart_txt_importer.h"
#include "services/import/importers/sterling_trader_txt_importer.h"
#include "services/import/importers/tc2000_csv_importer.h"
#include "services/import/importers/td_direct_csv_importer.h"
#include "services/import/importers/tickblaze_csv_importer.h"
#include "services/import/importers/topstep_csv_importer.h"
#include "services/import/importers/tradovate_csv_importer.h"
#include "services/import/importers/tradovate_position_history_csv_importer.h"

namespace vp::import_tests {
namespace {

using FrameRunFn = std::function<ImportResult(db::AppDatabase&, const std::string& content, const StatementProgress&,
                                         const std::string& sheetId)>;

// One importer with the numbers and texts its run must produce. The counts belong to the named
// fixture, so a change to that file means counting again here.
struct FrameImporterCase {
  const char* name;
  const char* fixture;
  FrameRunFn run;
  // Compared as the whole key, not as a prefix.
  std::string keyPrefix;  // of the first candidate; TopStep numbers file rows
  // What the run reports as its total: round trips for most formats, file rows for TopStep.
  int64_t units;
  int64_t seeded;       // columns of an empty template
  int64_t addedToLive;  // columns added to a template with other live columns
  // Reported in this order as 0 of 0, before the first unit.
  std::vector<std::string> leadLabels;
  // The unit's number, counted from 1, and an ellipsis are appended to it.
  std::string unitLabel;
  std::string noUnits;
  // Input that gets past the parser but holds no trade, so the run must end with noUnits. Where it
  // starts with a byte order mark the literal is split in two: otherwise the D and a of "Date"
  // would be read as more digits of the \xBF escape.
  std::string headerOnly;
  int64_t readerSkipped = 0;  // rows the reader counts as skipped besides the units
};

// Built on the first call and kept until the program ends, so the references the tests hold into
// it stay valid.
const std::vector<FrameImporterCase>& frameImporters() {
  static const std::vector<FrameImporterCase> cases = {
      {"tradovate orders", "tradovate_orders.csv",
       [](db::AppDatabase& db, const std::string& c, const StatementProgress& p, const std::string& s) {
         // The lambdas hide how the importers' own signatures differ, so the tests can call them
         // all alike. Each call makes a new importer, and only the database carries state between
         // runs.
         return TradovateCsvImporter(db).run(c, p, s, "u1");
       },
       "tv_0", 3, 8, 0, {"Parsing Tradovate orders\u2026", "Pairing fills FIFO\u2026"}, "Importing trade ",
       "Bad state: No closed Filled orders found in the Tradovate CSV. Make sure you exported the Orders tab with the "
       "right date range and that the file has rows with Status='Filled'.",
       "orderId,B/S,Product,avgPrice,filledQty,Fill Time,Status\n"},
      {"tradovate position history", "tradovate_position_history.csv",
       [](db::AppDatabase& db, const std::string& c, const StatementProgress& p, const std::string& s) {
         // This importer also takes a commission plan and a zone. Both are fixed here, so the
         // result does not depend on the computer's settings.
         return TradovatePositionHistoryCsvImporter(db).run(c, p, TradovatePlan::monthly, s, "America/New_York",
                                                            "u1");
       },
       "tvposhist_0", 4, 13, 13, {"Parsing Tradovate Position History\u2026", "Reading round-trips\u2026"},
       "Importing trade ",
       "Bad state: No round-trips found in the Tradovate Position History CSV. Export from web platform \u2192 "
       "Position History \u2192 Download Report.",
       "Position ID,Buy Fill ID,Sell Fill ID,Avg. Buy,Avg. Sell,Product,Paired Qty,Buy Price,Sell Price,P/L,"
       "Bought Timestamp,Sold Timestamp\n"},
      {"topstep", "topstep_trades.csv",
       [](db::AppDatabase& db, const std::string& c, const StatementProgress& p, const std::string& s) {
         // Row numbers count the header as row 1, so the first trade's key is "row_2".
         return TopStepCsvImporter(db).run(c, p, s, "u1");
       },
       "row_2", 4, 13, 3, {"Preparing template\u2026"}, "Importing row ", "Bad state: CSV has no data rows.",
       "Id,ContractName,EnteredAt,ExitedAt,EntryPrice,ExitPrice,Fees,PnL,Size,Type,TradeDay,TradeDuration,"
       "Commissions\n"},
      {"sierra chart", "sierra_trade_activity.txt",
       [](db::AppDatabase& db, const std::string& c, const StatementProgress& p, const std::string& s) {
         return SierraChartTxtImporter(db).run(c, p, s, "u1");
       },
       "sierra_0", 3, 9, 0, {"Parsing Sierra Chart fills\u2026", "Pairing fills FIFO\u2026"}, "Importing trade ",
       "Bad state: No closed trades found in the Sierra Chart export. Make sure ActivityType=Fills is selected and the "
       "date range covers both opening and closing fills.",
       "ActivityType\tDateTime\tSymbol\tBuySell\tFillPrice\tFilledQuantity\tInternalOrderID\n"},
      {"rithmic", "rithmic_order_history.csv",
       [](db::AppDatabase& db, const std::string& c, const StatementProgress& p, const std::string& s) {
         return RithmicCsvImporter(db).run(c, p, s, "u1");
       },
       "rithmic_0", 3, 9, 1, {"Parsing Rithmic Completed Orders\u2026", "Pairing fills FIFO\u2026"},
       "Importing trade ",
       "Bad state: No closed trades found in the Rithmic CSV. The Completed Orders section may contain only Cancelled "
       "rows, or all fills are on the same side. Make sure your date range covers complete round-trips.",
       "Completed Orders\nStatus,Buy/Sell,Symbol,Avg Fill Price,Qty Filled,Update Time (EDT),Order Number\n"},
      {"quantower", "quantower_trades.csv",
       [](db::AppDatabase& db, const std::string& c, const StatementProgress& p, const std::string& s) {
         return QuantowerCsvImporter(db).run(c, p, s, "u1");
       },
       "quantower_0", 3, 12, 3, {"Parsing Quantower trades\u2026", "Pairing fills FIFO\u2026"}, "Importing trade ",
       "Bad state: No closed trades found in the Quantower CSV. Make sure your date range covers at least one "
       "round-trip and that the export includes ALL columns (Trades export \u2192 check all + comma separated).",
       "\xEF\xBB\xBF" "Date/Time,Symbol,Side,Quantity,Price,Fee,Trade ID\n"},
      {"motivewave", "motivewave_trades.csv",
       [](db::AppDatabase& db, const std::string& c, const StatementProgress& p, const std::string& s) {
         // The fixture has one row the reader itself skips, hence the 1 that ends this entry.
         return MotiveWaveCsvImporter(db).run(c, p, s, "u1");
       },
       "mw_0", 6, 25, 25, {"Parsing MotiveWave fills\u2026", "Pairing fills\u2026"}, "Importing trade ",
       "Bad state: No closed trades found in the MotiveWave CSV. MotiveWave exports individual fills \u2014 make sure "
       "your file contains matching BOT + SLD rows for at least one symbol.",
       "Ticket,Symbol,Time,Action,Quantity,Price\n", 1},
      {"tickblaze", "tickblaze_filled_orders.csv",
       [](db::AppDatabase& db, const std::string& c, const StatementProgress& p, const std::string& s) {
         return TickblazeCsvImporter(db).run(c, p, s, "u1");
       },
       "tickblaze_0", 3, 12, 1, {"Parsing Tickblaze fills\u2026", "Pairing fills FIFO\u2026"}, "Importing trade ",
       "Bad state: No closed trades found in the Tickblaze CSV. Tickblaze exports individual fills \u2014 make sure "
       "your file contains at least one pair of Buy + Sell rows on the same symbol.",
       "Symbol,Action Type,Qty. Filled,Price,Update Date/Time (E),Commission\n"},
      {"tc2000", "tc2000_trade_history.csv",
       [](db::AppDatabase& db, const std::string& c, const StatementProgress& p, const std::string& s) {
         return Tc2000CsvImporter(db).run(c, p, s, "u1");
       },
       "tc2000_0", 3, 12, 1, {"Parsing TC2000 trade history\u2026", "Pairing fills FIFO\u2026"}, "Importing trade ",
       "Bad state: No closed trades found in the TC2000 CSV. Make sure the date range covers at least one full "
       "round-trip (entry + opposing close fill).",
       "Sym,Time,Bot/Sld,Price,Quantity\n"},
      {"sterling", "sterling_fills.txt",
       [](db::AppDatabase& db, const std::string& c, const StatementProgress& p, const std::string& s) {
         return SterlingTraderTxtImporter(db).run(c, p, s, "u1");
       },
       "sterling_0", 2, 12, 0, {"Parsing Sterling Trader Pro file\u2026", "Pairing fills FIFO\u2026"},
       "Importing trade ",
       "Bad state: No closed trades found in the Sterling export. Save fills from the Trading Monitor (or Position "
       "Manager) and make sure both opening and closing fills are present.",
       "Total,,,,,,\n"},
      {"td direct", "td_direct_dashboard.csv",
       [](db::AppDatabase& db, const std::string& c, const StatementProgress& p, const std::string& s) {
         return TdDirectCsvImporter(db).run(c, p, s, "u1");
       },
       "td_0", 2, 12, 0, {"Parsing TD Direct orders\u2026", "Pairing fills FIFO\u2026"}, "Importing trade ",
       "Bad state: No closed trades found in the TD Direct CSV. Make sure the export covers complete round-trip "
       "pairs (entry + opposing close).",
       "\xEF\xBB\xBF" "Ticker,C,Action,Qty,Avg Fill Price,Status,Order Date\n"},
  };
  return cases;
}

// Runs each importer directly, not through the factory that failed_import_test.cpp uses, so the
// errors seen here are the importer's own.
class StatementFrameTest : public StatementImportTest {
 protected:
  // Without a progress argument an empty std::function is passed, so an importer has to check it
  // before calling it.
  ImportResult run(const FrameImporterCase& c, const std::string& content, const std::string& sheet = "s1",
                   const StatementProgress& progress = {}) {
    return c.run(*db, content, progress, sheet);
  }
  // Turns the outcome into text for comparison. The fixed "no error" makes a run that wrongly
  // succeeds fail the comparison with a readable message. Exceptions not derived from
  // std::exception pass through.
  std::string errorOf(const FrameImporterCase& c, const std::string& content, const std::string& sheet = "s1") {
    try {
      run(c, content, sheet);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  }
};

// The second run of a file must find its own trades again: it stores nothing and returns each one
// as a candidate for the user to decide on.
TEST_F(StatementFrameTest, ARerunGivesOnlyCandidates) {
  for (const FrameImporterCase& c : frameImporters()) {
    SCOPED_TRACE(c.name);
    // A sheet for each importer, so the duplicates found can only come from that importer's first
    // run.
    const std::string sheet = std::string("rerun ") + c.name;
    makeSheet(sheet);
    const std::string content = readStatementFixture(c.fixture);
    const ImportResult first = run(c, content, sheet);
    // If the first run stored nothing, the second would have nothing to match and the checks below
    // would lose their meaning.
    ASSERT_GT(first.imported, 0);
    // Taken between the two runs, so it contains the first run's entries and any growth comes from
    // the second.
    const int64_t outbox = count("SELECT COUNT(*) FROM sync_queue");
    const ImportResult again = run(c, content, sheet);
    EXPECT_EQ(again.total, c.units);
    EXPECT_EQ(again.imported, 0);
    EXPECT_EQ(again.duplicates, first.imported);
    // Rows the reader skipped count in skipped but not in total. For MotiveWave that makes 6 units
    // + 1 row = 7; where readerSkipped is 0 both sides equal the total.
    EXPECT_EQ(again.duplicates + again.skipped, again.total + c.readerSkipped);
    ASSERT_FALSE(again.duplicateCandidates.empty());
    EXPECT_EQ(again.duplicateCandidates[0].key, c.keyPrefix);
    // A candidate carries the trade's external id, its summary line and its data. The run stores
    // nothing for it, so the candidate is where that data comes back to the caller.
    for (const auto& candidate : again.duplicateCandidates) {
      EXPECT_TRUE(candidate.externalId);
      EXPECT_FALSE(candidate.displayLine.empty());
      EXPECT_FALSE(candidate.data.empty());
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), outbox);
  }
}

// The same fixture is imported into a template without columns and into one with an unrelated
// column, because the two take different paths: a full seeding, or adding only what the importer
// insists on. For Quantower that means 12 columns against 3.
TEST_F(StatementFrameTest, ColumnsOfEmptyAndOfLiveTemplates) {
  for (const FrameImporterCase& c : frameImporters()) {
    SCOPED_TRACE(c.name);
    // A file that holds nothing leaves an empty template as it was; one that holds trades
    // seeds it.
    const std::string empty = std::string("empty ") + c.name;
    makeSheet(empty);
    // Taken after makeSheet, so it covers the sheet and its template but no columns.
    const std::string before = databaseDump();
    EXPECT_EQ(errorOf(c, c.headerOnly, empty), c.noUnits);
    EXPECT_EQ(databaseDump(), before);
    EXPECT_GT(run(c, readStatementFixture(c.fixture), empty).imported, 0);
    EXPECT_EQ(liveColumns(empty), c.seeded);
    // The number of outbox entries for this template's columns has to equal the number of columns,
    // so that the seeding reaches other devices in full. "tpl_" plus the sheet id is the name of
    // the sheet's template.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'template_columns' AND record_id IN "
                    "(SELECT id FROM template_columns WHERE template_id = 'tpl_" + empty + "')"),
              c.seeded);

    // Live columns of other types: the orders importer skips every trip; the others add
    // their columns once.
    const std::string live = std::string("live ") + c.name;
    makeSheet(live);
    // The one column has a type of its own, SETUP, so the template counts as live yet offers no
    // place for symbol, price or time.
    conn().run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, sort_order, "
               "created_at, updated_at) VALUES (?, ?, 'Setup', 'SETUP', 'text', 0, 0, 0)",
               "setup " + live, templateOf(live));
    const std::string content = readStatementFixture(c.fixture);
    const ImportResult r = run(c, content, live);
    // The 1 is the Setup column. For TopStep 3 are added, which makes 4.
    EXPECT_EQ(liveColumns(live), 1 + c.addedToLive);
    // When nothing is added, the trades find no columns to go into, so each unit ends up skipped
    // and none is stored.
    if (c.addedToLive == 0) {
      EXPECT_EQ(r.skipped, r.total + c.readerSkipped);
      EXPECT_EQ(r.imported, 0);
    } else {
      EXPECT_GT(r.imported, 0);
    }
    // A second run finds the columns the first one added and must not add them again, so the count
    // stays the same.
    run(c, content, live);
    EXPECT_EQ(liveColumns(live), 1 + c.addedToLive);
  }
}

// A trade that was merged into another is soft-deleted but keeps a note of the trade it went into.
// Importing its file again must still recognise it and name that trade, or the merged trade would
// come back as a new one.
TEST_F(StatementFrameTest, AMergedAwayMatchCarriesItsAnchor) {
  for (const FrameImporterCase& c : frameImporters()) {
    SCOPED_TRACE(c.name);
    const std::string sheet = std::string("merged ") + c.name;
    makeSheet(sheet);
    const std::string content = readStatementFixture(c.fixture);
    run(c, content, sheet);
    // Throws if the first run stored nothing. The check further down relies on the first stored
    // trade being the one behind the first candidate.
    const std::string firstId = stored(sheet).at(0).id;
    // Any value other than NULL marks the row as deleted. json_set adds the provenance to the
    // existing data, so the cells the trade was stored with stay in place.
    conn().run("UPDATE trades SET deleted_at = 9, data = json_set(data, '$._provenance', "
               "json('{\"kind\":\"merge_child\",\"anchor\":\"ANCHOR\"}')) WHERE id = ?",
               firstId);
    const ImportResult again = run(c, content, sheet);
    ASSERT_FALSE(again.duplicateCandidates.empty());
    EXPECT_EQ(again.duplicateCandidates[0].mergedAnchorId, "ANCHOR");
    // The deleted trade still counts as a match, so not even that one is stored again.
    EXPECT_EQ(again.imported, 0);
  }
}

// Fixes the whole series of reports, with order, numbers and wording, since this is what the user
// sees while a file is imported.
TEST_F(StatementFrameTest, ProgressSequence) {
  for (const FrameImporterCase& c : frameImporters()) {
    SCOPED_TRACE(c.name);
    const std::string sheet = std::string("progress ") + c.name;
    makeSheet(sheet);
    struct Report {
      int done, total;
      std::string label;
      // The defaulted comparison covers all three members, so one EXPECT_EQ checks a whole report.
      bool operator==(const Report&) const = default;
    };
    std::vector<Report> reports;
    run(c, readStatementFixture(c.fixture), sheet,
        [&](int done, int total, const std::string& label) { reports.push_back({done, total, label}); });
    // The expected series is the lead labels, one report for each unit, and the closing one. For
    // Sterling that is 2 + 2 + 1 = 5 reports.
    std::vector<Report> expected;
    for (const auto& label : c.leadLabels) expected.push_back({0, 0, label});
    const int n = static_cast<int>(c.units);
    for (int k = 1; k <= n; ++k) expected.push_back({k, n, c.unitLabel + std::to_string(k) + "\u2026"});
    // The last unit has already reported n of n, so these numbers come twice and only the label
    // tells the end from the last trade.
    expected.push_back({n, n, "Complete"});
    // ASSERT, because the loop below reads reports by the expected index.
    ASSERT_EQ(reports.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(reports[i], expected[i]) << i << " " << reports[i].label;
  }
}

// The files are good ones, so the missing sheet alone is what stops the run.
TEST_F(StatementFrameTest, AnUnknownSheetFailsBeforeAnyColumn) {
  for (const FrameImporterCase& c : frameImporters()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf(c, readStatementFixture(c.fixture), "nope"), "Bad state: Sheet not found: nope");
  }
  // Counted once after the loop: no test sheet was made here, so a single column or outbox entry
  // from any of the importers would show.
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 0);
}

// Seeding is all or nothing. A half-seeded template would count as live on the next run, which
// would then add only the ensured columns and leave the rest missing for good.
TEST_F(StatementFrameTest, AnInterruptedSeedLeavesNothingAndTheNextRunSeedsAll) {
  for (const FrameImporterCase& c : frameImporters()) {
    SCOPED_TRACE(c.name);
    const std::string sheet = std::string("seed ") + c.name;
    makeSheet(sheet);
    // The first four columns go in and the fifth is aborted, as the count is then 4. The smallest
    // seeding in the table has 8 columns, so the trigger fires for each importer.
    conn().execute(
        "CREATE TRIGGER fifth BEFORE INSERT ON template_columns "
        "WHEN (SELECT COUNT(*) FROM template_columns WHERE template_id = NEW.template_id) >= 4 "
        "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // Taken after the sheet was made, so only entries from the interrupted run could change it.
    const int64_t outbox = count("SELECT COUNT(*) FROM sync_queue");
    // Only a part of the message is compared, since the database layer may put its own words
    // around the trigger's text.
    EXPECT_NE(errorOf(c, readStatementFixture(c.fixture), sheet).find("disk full"), std::string::npos);
    EXPECT_EQ(liveColumns(sheet), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), outbox);
    // Needed before the second run, and also for the next importer, which creates a trigger of the
    // same name and would fail if this one still existed.
    conn().execute("DROP TRIGGER fifth");
    EXPECT_GT(run(c, readStatementFixture(c.fixture), sheet).imported, 0);
    EXPECT_EQ(liveColumns(sheet), c.seeded);
  }
}

// Which outbox namespace a trade goes to depends on whether its sheet is shared with a mentor. The
// shared and the plain sheet are both present during the two runs, so the choice has to follow the
// sheet being imported into, not the mere existence of a share.
TEST_F(StatementFrameTest, TradesOfAMentorSharedSheetQueueUnderMentor) {
  conn().execute("PRAGMA foreign_keys = OFF");  // the share's relationship is not needed here
  for (const FrameImporterCase& c : frameImporters()) {
    SCOPED_TRACE(c.name);
    const std::string shared = std::string("shared ") + c.name, plain = std::string("plain ") + c.name;
    makeSheet(shared);
    makeSheet(plain);
    conn().run("INSERT INTO shared_trade_sheets (id, connection_id, sheet_id, is_shared, created_at) "
               "VALUES (?, 'c', ?, 1, 0)",
               "share " + shared, shared);
    // Clears what the setup and the previous importer queued, so the namespaces read below come
    // from this run alone.
    conn().execute("DELETE FROM sync_queue");
    run(c, readStatementFixture(c.fixture), shared);
    for (const auto& ns : namespacesOf("trades")) EXPECT_EQ(ns, "mentor");
    // The loop above passes without a single check when nothing was queued, so the list must also
    // be shown to have entries.
    EXPECT_FALSE(namespacesOf("trades").empty());
    // Cleared again, or the "mentor" entries of the first run would fail the check for the plain
    // sheet.
    conn().execute("DELETE FROM sync_queue");
    run(c, readStatementFixture(c.fixture), plain);
    for (const auto& ns : namespacesOf("trades")) EXPECT_EQ(ns, "general");
    EXPECT_FALSE(namespacesOf("trades").empty());
  }
}

}  // namespace
}  // namespace vp::import_tests

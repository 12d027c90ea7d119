/*
 * Feeds semicolon-separated journal text to an importer and checks it at three depths:
 * recognition, parsing into trades, and what ends up in the database. The plain tests call static
 * functions and touch no database, while the fixture tests run a whole import into a sheet and
 * read back its trades, cells and columns. Importing the same journal again into the same sheet
 * must give duplicate candidates instead of new trades, so those tests depend on the first run's
 * rows still being stored. Input that holds no trade must raise the help-text error and leave the
 * sheet without columns.
 */
#include "services/import/importers/ftmo_csv_importer.h"

#include "domain/models/bad_state_error.h"
#include "forex_bad_inputs.h"
#include "forex_import_fixture.h"
#include "services/import/fingerprint/fingerprint_service.h"

namespace vp::import_tests {
namespace {

// Fifteen names, two of them "Price", so only a cell's place tells the entry price from the exit
// price. The closing line break lets tests append a row directly; Validate cuts it off again to
// put a bare carriage return there.
const std::string kFtmoCsvHeader =
    "Ticket;Open;Type;Volume;Symbol;Price;SL;TP;Close;Price;Swap;Commissions;Profit;Pips;Trade duration in seconds\n";

class FtmoTest : public StatementImportTest {
 protected:
  // Builds a new importer for each call, so a second run can know of earlier trades only through
  // the database.
  ImportResult run(const std::string& content, const std::string& sheet = "s1", const std::string& zone = "UTC") {
    return FtmoCsvImporter(*db).run(content, {}, sheet, zone, "u1");
  }
};

TEST(FtmoCsvImporterTest, Validate) {
  struct Case {
    const char* name;
    std::string content;
    bool valid;
  };
  // The cases show what recognition rests on: fifteen cells, with certain names in their places.
  // Case and padding are ignored, commas serve as well as semicolons, and names such as "v" or "p"
  // pass for volume and price, while swapping Ticket and Open fails. The zip bytes are given with
  // an explicit length because the literal holds NULs, at which a plain string would end.
  const Case cases[] = {
      {"fixture", readForexFixture("ftmo_trading_journal.csv"), true},
      {"capitalised and padded", " TICKET ;Open; Type ;v; Symbol ;p;s;t;c;p; Swap ; Commissions ; Profit ;pips;d\n",
       true},
      {"commas", "Ticket,Open,Type,Volume,Symbol,Price,SL,TP,Close,Price,Swap,Commissions,Profit,Pips,Duration\n",
       true},
      {"14 cells", "Ticket;Open;Type;Volume;Symbol;Price;SL;TP;Close;Price;Swap;Commissions;Profit;Pips\n", false},
      {"names moved", "Open;Ticket;Type;Volume;Symbol;Price;SL;TP;Close;Price;Swap;Commissions;Profit;Pips;D\n", false},
      {"empty", "", false},
      {"zip renamed", std::string("PK\x03\x04\x14\0\0\0", 8) + std::string(200, '\x9c'), false},
      {"byte-order mark, CR line ends", "\xEF\xBB\xBF" + kFtmoCsvHeader.substr(0, kFtmoCsvHeader.size() - 1) + "\r1;2\r", true},
  };
  for (const Case& c : cases) EXPECT_EQ(FtmoCsvImporter::validate(c.content), c.valid) << c.name;
  EXPECT_FALSE(FtmoCsvImporter::validate(utf16AsLatin1(readForexFixture("ftmo_trading_journal.csv"))));
  EXPECT_FALSE(FtmoCsvImporter::validate(zipBytes()));
}

TEST(FtmoCsvImporterTest, ReadsTheJournal) {
  const auto trades = FtmoCsvImporter::extractTrades(readForexFixture("ftmo_trading_journal.csv"), "UTC");
  // 14 cells, a one-digit hour, fractional seconds and "balance" give nothing; a row
  // without a ticket is a trade all the same.
  ASSERT_EQ(trades.size(), 4u);
  EXPECT_EQ(trades[3].ticket, "");
  const FtmoTrade& a = trades[0];
  EXPECT_EQ(a.ticket, "1001");
  EXPECT_EQ(a.direction, "Long");
  EXPECT_EQ(a.volume, 1.5);
  EXPECT_EQ(a.pips, 10.0);
  EXPECT_EQ(a.durationSeconds, 3600);
  EXPECT_EQ(FtmoCsvImporter::netPnl(a), 97.0);  // 100 profit, a swap credit of 2, a commission of 5
  EXPECT_EQ(FtmoCsvImporter::holdingTime(a), "1h");  // the duration cell, not the times (1h 30m)
  const FtmoTrade& b = trades[1];
  EXPECT_EQ(b.direction, "Short");
  EXPECT_EQ(b.volume, 0.5);  // "0,5"
  EXPECT_EQ(b.swap, -1.5);
  EXPECT_EQ(b.profit, 1234.5);
  // A fraction of a second makes the whole duration unreadable, so the holding time below is
  // worked out from the open and close times instead.
  EXPECT_EQ(b.durationSeconds, std::nullopt);  // 3600.5
  EXPECT_EQ(FtmoCsvImporter::holdingTime(b), "2h 30m");
  const FtmoTrade& c = trades[2];
  // An open position: without a profit there is no net, not a net of 0. With no close time either,
  // the "2h" can only come from the duration cell.
  EXPECT_FALSE(c.closeTime);
  EXPECT_FALSE(c.profit);
  EXPECT_EQ(FtmoCsvImporter::netPnl(c), std::nullopt);
  EXPECT_EQ(FtmoCsvImporter::holdingTime(c), "2h");
}

TEST(FtmoCsvImporterTest, TimesAndDurations) {
  struct Time {
    const char* text;
    const char* zone;
    const char* local;
    const char* instant;  // "" when it does not read
  };
  // Berlin in January is one hour ahead of UTC, so 10:00 becomes 09:00. Both "auto" and an unknown
  // zone name fall back to the local zone: Tokyo gives 01:00 and New York 15:00. A day past the
  // month's end rolls over, 30 February 2024 becoming 1 March, but a time in another shape is
  // refused.
  const Time times[] = {
      {"2024-01-05 10:00:00", "Europe/Berlin", "UTC", "2024-01-05T09:00:00.000Z"},
      {"2024-01-05 10:00:00", "auto", "Asia/Tokyo", "2024-01-05T01:00:00.000Z"},
      {"2024-01-05 10:00:00", "Mars/Base", "America/New_York", "2024-01-05T15:00:00.000Z"},
      {" 2024-02-30   10:00:00 ", "UTC", "UTC", "2024-03-01T10:00:00.000Z"},
      {"2024-01-05 9:30:00", "UTC", "UTC", ""},
      {"2024-01-05 09:30:00.5", "UTC", "UTC", ""},
      {"2024-01-05T09:30:00", "UTC", "UTC", ""},
      {"2024-01-05 09:30", "UTC", "UTC", ""},
      {"", "UTC", "UTC", ""},
  };
  for (const Time& t : times) {
    setLocalZoneForTesting(findZone(t.local).zone);
    const auto instant = FtmoCsvImporter::parseDateTime(t.text, t.zone);
    EXPECT_EQ(instant ? isoUtcMs(*instant) : "", t.instant) << t.text << " in " << t.zone;
  }
  // The local zone is shared by the whole process, so the override must be cleared or later tests
  // would read times in the last case's zone. The loop uses EXPECT, not ASSERT, so a failed case
  // still gets here.
  setLocalZoneForTesting(nullptr);

  struct Duration {
    const char* cell;
    std::optional<std::string> holding;
  };
  // The row below runs from 1 to 4 January, so "3d" marks the cases that fell back to the times.
  // 90061 is 86400 + 3600 + 60 + 1, and the odd second is dropped beside larger units. A negative
  // whole number does not fall back: it gives no holding time at all.
  const Duration durations[] = {
      {"3600", "1h"}, {"59", "59s"}, {"90061", "1d 1h 1m"}, {"3600.5", "3d"},
      {"", "3d"},     {"1e3", "3d"}, {"-60", std::nullopt},
  };
  for (const Duration& d : durations) {
    const auto trades = FtmoCsvImporter::extractTrades(
        kFtmoCsvHeader + "1;2024-01-01 00:00:00;buy;1;EURUSD;1;;;2024-01-04 00:00:00;1;0;0;1;1;" + d.cell + "\n", "UTC");
    ASSERT_EQ(trades.size(), 1u) << d.cell;
    EXPECT_EQ(FtmoCsvImporter::holdingTime(trades[0]), d.holding) << d.cell;
  }
}

TEST_F(FtmoTest, ImportsAndRecognisesTheJournalAgain) {
  const ImportResult r = run(readForexFixture("ftmo_trading_journal.csv"));
  EXPECT_EQ(r.imported, 4);
  // Twelve seeded columns and "Pips" last.
  EXPECT_EQ(liveColumns("s1"), 13);
  EXPECT_EQ(conn().queryInt("SELECT sort_order FROM template_columns WHERE display_name = 'Pips'"), 12);
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 4u);
  EXPECT_EQ(trades[3].externalId, std::nullopt);  // no ticket: matched by its fingerprint
  const std::map<std::string, std::string> expected = {
      {"TICKER", "EURUSD"},
      {"ENTRY_DATETIME", "2024-01-05T10:00:00.000Z"},
      {"EXIT_DATETIME", "2024-01-05T11:30:00.000Z"},
      {"ENTRY_PRICE", "1.095"},
      {"EXIT_PRICE", "1.096"},
      {"QUANTITY", "1.5"},
      {"DIRECTION", "Long"},
      {"COMMISSIONS", "5"},
      {"SWAP", "2"},
      {"PNL_GROSS", "100"},
      {"PNL_NET", "97"},
      {"HOLDING_TIME", "1h"},
      {"", "10"},  // the pips
  };
  EXPECT_EQ(trades[0].cells, expected);
  EXPECT_EQ(trades[0].externalId, "ftmo:1001");
  EXPECT_EQ(trades[0].sourceLabel, "FTMO Journal");
  // The strict fingerprint takes the gross of 100, not the net of 97. The two instants are the
  // entry at 10:00 and the exit at 11:30 UTC in milliseconds.
  EXPECT_EQ(trades[0].fingerprint, FingerprintService::computeStrict("EURUSD", "Long", 1'704'448'800'000, 1.095,
                                                                     1'704'454'200'000, 1.096, 100.0, 1.5));
  EXPECT_EQ(storedCell(trades[2], "EXIT_DATETIME"), std::nullopt);
  EXPECT_EQ(storedCell(trades[2], "HOLDING_TIME"), "2h");

  const ImportResult again = run(readForexFixture("ftmo_trading_journal.csv"));
  EXPECT_EQ(again.imported, 0);
  EXPECT_EQ(again.duplicates, 4);
  ASSERT_EQ(again.duplicateCandidates.size(), 4u);
  EXPECT_EQ(again.duplicateCandidates[0].key, "ftmo_0");
  // The line shows month/day and time, symbol, direction, volume, entry and exit price, and the
  // signed net. For the open trade further down, nothing follows the arrow and a dash stands for
  // the net.
  EXPECT_EQ(again.duplicateCandidates[0].displayLine,
            "01/05 10:00 \u00B7 EURUSD \u00B7 Long \u00B7 1.5 \u00B7 1.095\u21921.096 \u00B7 +97.00");
  EXPECT_EQ(again.duplicateCandidates[2].displayLine,
            "01/06 09:00 \u00B7 GBPUSD \u00B7 Long \u00B7 1 \u00B7 1.27\u2192 \u00B7 \u2014");
  EXPECT_EQ(liveColumns("s1"), 13);
}

TEST_F(FtmoTest, ATemplateWithColumnsGetsItsOwnPipsColumn) {
  addColumn("c_ticker", "TICKER", 0);
  addColumn("pips", "", 1);
  // Makes this a column of the user's own without a meaning, so that only its name resembles the
  // importer's. The import must add a separate "Pips" and, as the last check shows, put nothing
  // under this column's id.
  conn().run("UPDATE template_columns SET semantic_type = NULL WHERE id = 'pips'");
  run(readForexFixture("ftmo_trading_journal.csv"));
  EXPECT_EQ(conn().queryText("SELECT group_concat(display_name || ':' || width, ',') FROM (SELECT * FROM "
                             "template_columns WHERE template_id = 'tpl' ORDER BY sort_order)"),
            "c_ticker:120,pips:120,Commissions:100,Swap:80,Pips:80");
  const std::string lower = conn().queryText("SELECT data FROM trades LIMIT 1").value_or("");
  EXPECT_FALSE(Json::parse(lower).contains("pips"));
}

// MetriX writes costs negative: "…;0;-3.29;61;…" is no swap, a commission of 3.29 and a
// profit of 61, a net of 57.71. Ticket 7006 repeats 7001 in every value but its ticket.
TEST_F(FtmoTest, CostsWrittenNegativeAreSubtractedOnce) {
  const std::string file = readForexFixture("ftmo_costs_negative.csv");
  ASSERT_TRUE(FtmoCsvImporter::validate(file));
  const struct {
    const char* zone;
    const char* entries[4];
  } zones[] = {
      {"Europe/Prague",
       {"2024-03-04T08:15:10.000Z", "2024-03-04T14:30:00.000Z", "2024-07-01T06:00:00.000Z", "2024-03-04T08:15:10.000Z"}},
      {"UTC",
       {"2024-03-04T09:15:10.000Z", "2024-03-04T15:30:00.000Z", "2024-07-01T08:00:00.000Z", "2024-03-04T09:15:10.000Z"}},
  };
  const char* nets[] = {"57.71", "446.36", "114.92", "57.71"};  // the swap's credit of 1.5 counts for 7003
  for (const auto& z : zones) {
    SCOPED_TRACE(z.zone);
    // The second zone finds the same tickets already stored in the first zone's sheet and still
    // reports no duplicates, so the search stays within one sheet.
    makeSheet(z.zone);
    // The balance row and the row cut short are no trades.
    const ImportResult r = run(file, z.zone, z.zone);
    EXPECT_EQ(r.imported, 4);
    EXPECT_EQ(r.duplicates, 0);
    const auto trades = stored(z.zone);
    std::vector<std::vector<std::optional<std::string>>> rows;
    for (size_t i = 0; i < 4; ++i) rows.push_back({z.entries[i], nets[i]});
    // The expected total is 57.71 + 446.36 + 114.92 + 57.71 = 676.70.
    EXPECT_NEAR(expectCells(trades, {"ENTRY_DATETIME", "PNL_NET"}, rows), 676.70, 0.001);
    ASSERT_EQ(trades.size(), 4u);
    EXPECT_EQ(storedCell(trades[0], "COMMISSIONS"), "-3.29");  // as the statement writes it
    EXPECT_EQ(storedCell(trades[1], "SWAP"), "-0.35");
  }
  // Alike tickets are alike trades only by their ticket: a second import finds each by it.
  const ImportResult again = run(file, "UTC", "UTC");
  EXPECT_EQ(again.imported, 0);
  EXPECT_EQ(again.duplicates, 4);
}

TEST_F(FtmoTest, BadInput) {
  const std::string full = readForexFixture("ftmo_trading_journal.csv");
  // Cut inside the second row: its cells are too few.
  EXPECT_EQ(run(full.substr(0, full.find("1002;") + 20)).imported, 1);
  const std::string noTrades[] = {"", kFtmoCsvHeader, std::string("PK\x03\x04\x14\0\0\0", 8) + std::string(300, '\x9c'),
                                  kFtmoCsvHeader + ";;;;;;;;;;;;;;\n"};
  int n = 0;
  for (const std::string& content : noTrades) {
    const std::string sheet = "none" + std::to_string(n++);
    makeSheet(sheet);
    // Returning normally is a failure here, and so is an exception of another type, which this
    // catch lets through.
    try {
      run(content, sheet);
      ADD_FAILURE() << sheet;
    } catch (const BadStateError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Bad state: ") + FtmoCsvImporter::kHelpText);
    }
    EXPECT_EQ(liveColumns(sheet), 0);  // a file without trades writes no column
  }
}

}  // namespace
}  // namespace vp::import_tests

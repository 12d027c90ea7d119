/*
 * Checks the Lightspeed CSV import at two levels. The fixture tests push whole files through run
 * and read back trades, cells and template columns from the test database, while the plain test
 * calls the static steps on small inputs without one. A file's rows become executions, executions
 * are paired into closed trades, and these are stored together with the columns they need. A file
 * that yields no closed trade ends in a BadStateError. The reimport checks depend on what an
 * earlier run in the same test left in the database.
 */
#include "services/import/importers/lightspeed_csv_importer.h"

#include "domain/models/bad_state_error.h"
#include "services/import/fingerprint/fingerprint_service.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

const std::string kLightspeedCsvHeader = "Side,Symbol,Buy/Sell,Price,Qty,Trade Number,Commission Amount,Raw Exec. Time\n";

class LightspeedImportTest : public StatementImportTest {
 protected:
  // Builds a new importer for each call, so two runs in one test share nothing but the database.
  // The zone is the one in which the file's clock times are read.
  ImportResult run(const std::string& content, const std::string& zone = "America/New_York",
                   const std::string& sheet = "s1") {
    return LightspeedCsvImporter(*db).run(content, {}, sheet, zone, "u1");
  }
};

TEST_F(LightspeedImportTest, BlotterBecomesPositionCyclesWithCommissionAndPnl) {
  const std::string file = readStatementFixture("lightspeed_blotter.csv");
  EXPECT_TRUE(LightspeedCsvImporter::validate(file));
  std::vector<std::string> labels;
  const ImportResult r = LightspeedCsvImporter(*db).run(
      file, [&](int, int, const std::string& label) { labels.push_back(label); }, "s1", "America/New_York", "u1");
  EXPECT_EQ(r.imported, 2);
  // Has to be an ASSERT because the next two lines index into labels. Later progress labels are
  // not checked.
  ASSERT_GE(labels.size(), 2u);
  EXPECT_EQ(labels[0], "Parsing Lightspeed blotter\u2026");
  EXPECT_EQ(labels[1], "Pairing fills (position-cycle)\u2026");
  // A template that starts without columns gets the full set of 12; the next test shows that a
  // template with a column of its own gains just three.
  EXPECT_EQ(liveColumns("s1"), 12);
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 2u);
  // Net is gross minus commissions: 12 - 1.28 = 10.72 and 50 - 2 = 48. The external id joins two
  // fill ids that each carry the prefix already, hence the repeated "lightspeed:".
  const struct {
    const char *ticker, *direction, *qty, *entry, *commissions, *gross, *net, *externalId;
  } expected[] = {
      // 300 x 0.04 is 11.999999999999744 before rounding.
      {"ABC", "Long", "300", "2024-03-15T13:30:01.000Z", "1.28", "12", "10.72",
       "lightspeed:lightspeed:101-lightspeed:108"},
      // The option row and the plain "Buy" label are left out.
      {"XYZ", "Short", "100", "2024-03-15T14:00:00.000Z", "2", "50", "48",
       "lightspeed:lightspeed:110-lightspeed:111"},
  };
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto& e = expected[i];
    const auto& t = trades[i];
    EXPECT_EQ(storedCell(t, "TICKER"), e.ticker);
    EXPECT_EQ(storedCell(t, "DIRECTION"), e.direction);
    EXPECT_EQ(storedCell(t, "QUANTITY"), e.qty);
    EXPECT_EQ(storedCell(t, "ENTRY_DATETIME"), e.entry);
    EXPECT_EQ(storedCell(t, "COMMISSIONS"), e.commissions);
    EXPECT_EQ(storedCell(t, "PNL_GROSS"), e.gross);
    EXPECT_EQ(storedCell(t, "PNL_NET"), e.net);
    // Fees in the file are added into the commission, so a separate FEE cell must not appear.
    EXPECT_EQ(storedCell(t, "FEE"), std::nullopt);
    EXPECT_EQ(t.externalId, e.externalId);
    EXPECT_EQ(t.sourceLabel, "Lightspeed Blotter");
    EXPECT_EQ(t.fills, 2);
  }
  // The gross goes into the fingerprint, the commission does not.
  EXPECT_EQ(trades[0].fingerprint, FingerprintService::computeStrict("ABC", "Long", 1'710'509'401'000, 12.3,
                                                                     1'710'510'300'000, 12.34, 12.0, 300.0));

  // The second run finds both trades on the sheet, stores none and offers them as candidates,
  // whose keys end in the zero-based trade index.
  const ImportResult again = run(file);
  EXPECT_EQ(again.imported, 0);
  ASSERT_EQ(again.duplicateCandidates.size(), 2u);
  EXPECT_EQ(again.duplicateCandidates[1].key, "lightspeed_1");
}

TEST_F(LightspeedImportTest, TemplatesWithColumnsGainTheMoneyColumnsOnce) {
  addColumn("mine", "TICKER", 0);
  const std::string file = readStatementFixture("lightspeed_blotter.csv");
  EXPECT_EQ(run(file).imported, 2);
  EXPECT_EQ(conn().queryText("SELECT group_concat(display_name || ' ' || width, '|') FROM (SELECT * FROM "
                             "template_columns WHERE template_id = 'tpl' ORDER BY sort_order)"),
            "mine 120|Commissions 100|PnL Gross 110|PnL Net 110");
  // s2 shares the template but holds no trades. Both trades import again, so a trade on s1 does
  // not count as a duplicate here, and the column count stays at 4 because the money columns are
  // already present.
  makeSheet("s2");
  conn().run("UPDATE sheets SET template_id = 'tpl' WHERE id = 's2'");
  EXPECT_EQ(run(file, "America/New_York", "s2").imported, 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM template_columns WHERE template_id = 'tpl'"), 4);
}

TEST(LightspeedRulesTest, SidesTimesAndRows) {
  // Case and outer blanks do not matter, but the label must say more than a bare "Buy" or "Sell".
  // The side follows the words and not the code in brackets: "Sell to Open" is a sell with STO as
  // well as STC.
  const struct {
    const char* label;
    std::optional<std::string> side;
  } sides[] = {
      {"Long Buy", "Buy"},          {" BUY TO OPEN (BTO) ", "Buy"}, {"Buy to Cover", "Buy"},
      {"Buy to Close (BTC)", "Buy"}, {"Long Sell", "Sell"},         {"Sell to Close (STC)", "Sell"},
      {"Short Sale", "Sell"},       {"Sell to Open (STO)", "Sell"}, {"Sell to Open (STC)", "Sell"},
      {"Buy", std::nullopt},        {"Sell", std::nullopt},         {"", std::nullopt},
  };
  for (const auto& c : sides) EXPECT_EQ(LightspeedCsvImporter::classifySide(c.label), c.side) << c.label;

  // The offset depends on the date: New York is at UTC-4 on 15 March and UTC-5 on 15 January, so
  // 9:30:01 becomes 13:30:01 or 14:30:01. Seconds are required, and an AM/PM suffix is refused.
  const struct {
    const char *text, *zone;
    std::optional<std::string> utc;
  } times[] = {
      {"03/15/2024 9:30:01", "America/New_York", "2024-03-15T13:30:01.000Z"},
      {"01/15/2024 9:30:01", "America/New_York", "2024-01-15T14:30:01.000Z"},
      {"03/15/2024 9:30:01", "auto", "2024-03-15T09:30:01.000Z"},
      {"03/15/2024 9:30:01", "", "2024-03-15T09:30:01.000Z"},
      {"03/15/2024 9:30:01", "Nowhere/Land", "2024-03-15T09:30:01.000Z"},
      {"13/15/2024 9:30:01", "", "2025-01-15T09:30:01.000Z"},  // carried into the next year
      {"03/15/2024 09:30", "", std::nullopt},
      {"2024-03-15 09:30:01", "", std::nullopt},
      {"03/15/2024 9:30:01 AM", "", std::nullopt},
  };
  for (const auto& c : times) {
    SCOPED_TRACE(c.text);
    const auto at = LightspeedCsvImporter::parseDateTimeUs(c.text, c.zone);
    EXPECT_EQ(at ? std::optional<std::string>(isoUtcMs(*at)) : std::nullopt, c.utc);
  }

  EXPECT_TRUE(LightspeedCsvImporter::validate(
      " SIDE ,Symbol,Buy/Sell,Price,Qty, TRADE NUMBER ,Commission Amount,Raw Exec. Time\n"));
  // Here the Side column is missing, which is enough to fail validate. extractExecutions asks for
  // less: the headers below have neither Side nor Trade Number and still give executions.
  EXPECT_FALSE(LightspeedCsvImporter::validate(
      "Symbol,Buy/Sell,Price,Qty,Trade Number,Commission Amount,Raw Exec. Time\n"));

  const std::string header = "Symbol,Buy/Sell,Price,Qty,Commission Amount,FeeSEC,FeeTAF,Raw Exec. Time\n";
  // Quantity loses its sign. Commission is the absolute amount plus the signed fees, with an
  // unreadable fee counting as 0: 1.25 + 0.02 + 0.01 = 1.28, and 1.25 - 0.05 = 1.2.
  const struct {
    const char* row;
    double qty = 0, commission = 0;  // qty 0: dropped
  } rows[] = {
      {"ABC,Long Buy,10,-100,-1.25,0.02,0.01,03/15/2024 9:30:01", 100, 1.28},
      {"ABC,Long Buy,10,100,-1.25,-0.05,x,03/15/2024 9:30:01", 100, 1.2},
      {"ABC,Long Buy,10,100,,,,03/15/2024 9:30:01", 100, 0},
      {"ABC,Long Buy,10,0,,,,03/15/2024 9:30:01"},
      {"ABC,Long Buy,10,\"1,000\",,,,03/15/2024 9:30:01"},
      {"ABC,Long Buy,$10,100,,,,03/15/2024 9:30:01"},
      {",Long Buy,10,100,,,,03/15/2024 9:30:01"},
      {"ABC,Long Buy,10,100,,,,03/15/2024T9:30:01"},
  };
  for (const auto& c : rows) {
    SCOPED_TRACE(c.row);
    const auto ex = LightspeedCsvImporter::extractExecutions(header + c.row + "\n", "UTC");
    ASSERT_EQ(ex.size(), c.qty > 0 ? 1u : 0u);
    if (ex.empty()) continue;
    EXPECT_EQ(ex[0].quantity, c.qty);
    EXPECT_NEAR(ex[0].commission, c.commission, 1e-12);
    // Without a Trade Number column the id is made from the file row. The header is row 1, so the
    // first data row gives row2, and positionalId marks the id as a mere position.
    EXPECT_EQ(ex[0].externalId, "lightspeed:row2");
    EXPECT_TRUE(ex[0].positionalId);
  }
  // Security types: stocks and empty pass, options go; without the column all pass.
  const std::string typed = "Symbol,Buy/Sell,Price,Qty,Security Type,Raw Exec. Time\n";
  size_t kept = LightspeedCsvImporter::extractExecutions(typed +
                                                             "A,Long Buy,1,1,Equity,03/15/2024 9:30:01\n"
                                                             "A,Long Buy,1,1,STOCK,03/15/2024 9:30:01\n"
                                                             "A,Long Buy,1,1,Common Stock,03/15/2024 9:30:01\n"
                                                             "A,Long Buy,1,1,,03/15/2024 9:30:01\n"
                                                             "A,Long Buy,1,1,Option,03/15/2024 9:30:01\n",
                                                         "")
                    .size();
  EXPECT_EQ(kept, 4u);
}

TEST_F(LightspeedImportTest, FilesWithoutRoundTrips) {
  // The third case is a buy that is never sold: its row is readable, but no position closes, so it
  // ends in the same error as an empty file.
  const std::string cases[] = {
      "",
      kLightspeedCsvHeader,
      kLightspeedCsvHeader + "B,A,Long Buy,1,100,1,,03/15/2024 9:30:01\n",
      "Symbol,Price\nA,1\n",
      std::string("\x01\x02\xff\xfe garbage"),
  };
  for (const std::string& content : cases) {
    SCOPED_TRACE(content);
    try {
      run(content);
      ADD_FAILURE();
    } catch (const BadStateError& e) {
      // rfind with start 0 compares only at the beginning, so the message may go on after this
      // sentence.
      EXPECT_EQ(std::string(e.what()).rfind("Bad state: No closed trades found in the Lightspeed CSV.", 0), 0u);
    }
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades"), 0);
  EXPECT_EQ(liveColumns("s1"), 0);  // a file without trades writes no column
}

}  // namespace
}  // namespace vp::import_tests

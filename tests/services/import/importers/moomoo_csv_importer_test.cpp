/*
 * Feeds Moomoo CSV text to the importer on the fixture's database and reads back the stored
 * trades, then checks date parsing, header validation and row extraction on small tables of text.
 * In a full run, rows become executions, an opening and a closing execution pair into a trade, and
 * the trade's values go to the template's columns. Execution ids come from row positions, and
 * running the same content again must store nothing new.
 */
#include "services/import/importers/moomoo_csv_importer.h"

#include "domain/models/bad_state_error.h"
#include "statement_import_fixture.h"

namespace vp::import_tests {
namespace {

class MoomooCsvImporterTest : public StatementImportTest {
 protected:
  ImportResult run(const std::string& content, const std::string& sheet = "s1") {
    return MoomooCsvImporter(*db).run(content, {}, sheet, "u1");
  }
};

TEST_F(MoomooCsvImporterTest, FilledRowsWithTheirFees) {
  const std::string content = readStatementFixture("moomoo_filled_history.csv");
  ASSERT_TRUE(MoomooCsvImporter::validate(content));
  ASSERT_TRUE(MoomooCsvImporter::validate("\xEF\xBB\xBF" + content));
  // An external id is the prefix, then the first and last fill ids, which carry the prefix again.
  // The header is row 1, so the first fill is row2.
  const struct {
    const char *ticker, *direction, *qty, *entry, *exit, *fee, *externalId;
  } expected[] = {
      {"AAPL", "Long", "100", "2024-01-05T09:30:15.000Z", "2024-01-05T10:00:00.000Z", "0.03",
       "moomoo:moomoo:row2-moomoo:row3"},
      // "1:30:15 PM": the trailing word is not read, so this is 01:30:15.
      {"TSLA", "Short", "50", "2024-01-05T01:30:15.000Z", "2024-01-05T14:00:00.000Z", "0.03",
       "moomoo:moomoo:row4-moomoo:row5"},
  };
  const ImportResult r = run(content);
  EXPECT_EQ(r.imported, 2);
  const auto trades = stored();
  ASSERT_EQ(trades.size(), 2u);
  // Pairing by index holds although TSLA's entry, 01:30:15, is earlier than AAPL's 09:30:15: the
  // trades are not read back by entry time.
  for (size_t i = 0; i < trades.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& e = expected[i];
    const auto& t = trades[i];
    EXPECT_EQ(storedCell(t, "TICKER"), e.ticker);
    EXPECT_EQ(storedCell(t, "DIRECTION"), e.direction);
    EXPECT_EQ(storedCell(t, "QUANTITY"), e.qty);
    EXPECT_EQ(storedCell(t, "ENTRY_DATETIME"), e.entry);
    EXPECT_EQ(storedCell(t, "EXIT_DATETIME"), e.exit);
    EXPECT_EQ(storedCell(t, "FEE"), e.fee);
    // The charges travel in the execution's commission field, but here they end up in FEE and
    // leave COMMISSIONS without a cell.
    EXPECT_EQ(storedCell(t, "COMMISSIONS"), std::nullopt);
    EXPECT_EQ(t.externalId, e.externalId);
    EXPECT_EQ(t.sourceLabel, "Moomoo Filled History");
  }
  const ImportResult again = run("\xEF\xBB\xBF" + content);
  EXPECT_EQ(again.imported, 0);
  EXPECT_EQ(again.duplicates, 2);
  EXPECT_EQ(again.duplicateCandidates[1].key, "moomoo_1");
}

TEST_F(MoomooCsvImporterTest, TimesRowsAndColumns) {
  // The wall time is taken as it stands: ET shifts nothing. One trailing word is tolerated, two
  // are not. A day past the month's end rolls over (Apr 31 becomes May 1), and the seconds are
  // required.
  const struct {
    const char* text;
    std::optional<std::string> iso;
  } times[] = {
      {"Jan 5, 2024 09:30:15 ET", "2024-01-05T09:30:15.000Z"},
      {"Jan 5, 2024 09:30:15", "2024-01-05T09:30:15.000Z"},
      {"jan 5,  2024 9:30:15", "2024-01-05T09:30:15.000Z"},
      {"Apr 31, 2024 09:30:15 ET", "2024-05-01T09:30:15.000Z"},
      {"Jan 5, 2024 1:30:15 PM", "2024-01-05T01:30:15.000Z"},
      {"Sept 5, 2024 09:30:15", std::nullopt},
      {"Foo 5, 2024 09:30:15", std::nullopt},
      {"2024-01-05 09:30:15", std::nullopt},
      {"Jan 5 2024 09:30:15", std::nullopt},
      {"Jan 5, 2024 09:30", std::nullopt},
      {"Jan 5, 2024 09:30:15 ET more", std::nullopt},
  };
  for (const auto& t : times) {
    const auto at = MoomooCsvImporter::parseDateTime(t.text);
    EXPECT_EQ(at ? std::optional<std::string>(isoUtcMs(*at)) : std::nullopt, t.iso) << t.text;
  }

  EXPECT_TRUE(MoomooCsvImporter::validate("Side,Symbol,Status, FILL QTY ,Fill Price,Fill Time\n"));
  EXPECT_FALSE(MoomooCsvImporter::validate("Side,Symbol,Status,Fill Quantity,Fill Price,Fill Time\n"));

  const std::string header = "Side,Symbol,Status,Fill Qty,Fill Price,Fill Time,Trading Activity Fees,OCC Fees\n";
  // A price of 0 or -1 is kept, but the quantity must be a plain number above zero. The fee is the
  // sum of the fee columns, 0.01 + -0.02 = -0.01; text such as abc, an empty cell or a missing one
  // adds 0.
  const struct {
    const char* row;
    std::optional<std::string> side;  // nullopt: dropped
    double price = 0, fee = 0;
  } rows[] = {
      {"Buy,AAPL,Filled,100,0,\"Jan 5, 2024 09:30:15\",0.01,-0.02", "Buy", 0, -0.01},
      {"short sell,AAPL,filled,100,-1,\"Jan 5, 2024 09:30:15\",abc,", "Sell", -1, 0},
      {"SELL,AAPL,FILLED,100,10,\"Jan 5, 2024 09:30:15\"", "Sell", 10, 0},
      {"Buy,AAPL,Partially Filled,100,10,\"Jan 5, 2024 09:30:15\"", std::nullopt},
      {"Buy,AAPL,Failed,100,10,\"Jan 5, 2024 09:30:15\"", std::nullopt},
      {"Buy to Cover,AAPL,Filled,100,10,\"Jan 5, 2024 09:30:15\"", std::nullopt},
      {"Buy,,Filled,100,10,\"Jan 5, 2024 09:30:15\"", std::nullopt},
      {"Buy,AAPL,Filled,0,10,\"Jan 5, 2024 09:30:15\"", std::nullopt},
      {"Buy,AAPL,Filled,-5,10,\"Jan 5, 2024 09:30:15\"", std::nullopt},
      {"Buy,AAPL,Filled,\"1,000\",10,\"Jan 5, 2024 09:30:15\"", std::nullopt},
      {"Buy,AAPL,Filled,100,$10,\"Jan 5, 2024 09:30:15\"", std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    const auto ex = MoomooCsvImporter::extractExecutions(header + r.row + "\n");
    ASSERT_EQ(ex.size(), r.side ? 1u : 0u);
    if (!r.side) continue;
    EXPECT_EQ(ex[0].side, *r.side);
    EXPECT_EQ(ex[0].price, r.price);
    EXPECT_DOUBLE_EQ(ex[0].commission, r.fee);
    EXPECT_EQ(ex[0].externalId, "moomoo:row2");
    EXPECT_TRUE(ex[0].positionalId);
  }

  // No fee column: FEE 0. A template with columns gains "Fee" once.
  addColumn("ticker", "TICKER", 0);
  const std::string bare = "Side,Symbol,Status,Fill Qty,Fill Price,Fill Time\n"
                           "Buy,AAPL,Filled,100,10,\"Jan 5, 2024 09:30:15\"\n"
                           "Sell,AAPL,Filled,100,11,\"Jan 5, 2024 09:31:15\"\n";
  EXPECT_EQ(run(bare).imported, 1);
  EXPECT_EQ(storedCell(stored()[0], "FEE"), "0");
  run(bare);
  // Two runs of the same file leave one Fee column; a second insert would list it twice in this
  // text.
  EXPECT_EQ(conn().queryText("SELECT group_concat(display_name || ' ' || width, ', ') FROM template_columns "
                             "WHERE semantic_type <> 'TICKER'"),
            "Fee 80");

  // A single buy leaves its position open, so there is no trade to store and the run throws. Using
  // rfind at position 0 compares the start of the message and leaves the rest free.
  try {
    run(header + "Buy,AAPL,Filled,100,10,\"Jan 5, 2024 09:30:15\"\n");
    ADD_FAILURE();
  } catch (const BadStateError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Bad state: No closed trades found in the Moomoo CSV.", 0), 0u);
  }
}

}  // namespace
}  // namespace vp::import_tests

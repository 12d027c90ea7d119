// Exports a broker writes that no importer reads are refused by a message that names the
// form found and what it lacks, before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/database/app_database.h"
#include "domain/models/bad_state_error.h"
#include "services/import/handlers/broker_import_members.h"
#include "services/import/handlers/refused_forms.h"

namespace vp {
namespace {

// Reads in binary mode so that the importers get the file's exact bytes. A missing file is
// recorded as a failure but does not stop the test: the caller goes on with an empty string.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(VP_TEST_FIXTURES) + "/import/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(RefusedFormsTest, EachRefusalNamesTheFormAndWhatItLacks) {
  const auto root = std::filesystem::temp_directory_path() / "vp_refused_forms";
  // A failed ASSERT below leaves the test before its last line, so a directory from an earlier run
  // may still be here, and its rows would upset the count of trades.
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  {
    // The inner block closes and destroys the database before the directory under it is removed.
    db::AppDatabase db([root] { return root; });
    const struct {
      const char* key;
      const char* file;
      const char* said;
    } cases[] = {
        {"tradovate", "statement/tradovate_performance.csv",
         "This is Tradovate's Performance export: it pairs buy and sell fills itself and has no order ids, order "
         "status or positions"},
        {"ninjatrader", "statement/ninjatrader_executions.csv",
         "This is NinjaTrader's Executions grid: it lists single fills and has no trades (no market position, entry "
         "and exit prices and times, or profit per trade)"},
        {"mt5", "forex/mt5_report_german.html",
         "This is a MetaTrader 5 trade history report in another language: it has no English \"Trade History\" "
         "title and \"Positions\" heading"},
    };
    auto factory = statementImporterFactory();
    for (const auto& c : cases) {
      SCOPED_TRACE(c.key);
      const std::string content = fixture(c.file);
      const BrokerImportMember* member = brokerImportMemberForKey(c.key);
      ASSERT_NE(member, nullptr);
      // As the handler chooses: the first importer whose check holds.
      std::unique_ptr<BrokerImporter> chosen;
      for (const auto& choice : member->importers) {
        auto importer = factory->make(choice.kind, db);
        if (importer->validate(content)) {
          chosen = std::move(importer);
          break;
        }
      }
      ASSERT_NE(chosen, nullptr);
      BrokerImporterRun run;
      run.content = content;
      // The test creates neither this sheet nor this user. The refusal therefore has to come
      // first: an error about a missing sheet would not contain the expected words.
      run.sheetId = "s1";
      run.userId = "u1";
      try {
        chosen->run(run);
        ADD_FAILURE() << "imported";
      } catch (const BadStateError& e) {
        // Only part of the message is compared, so text before or after it may change freely.
        EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
      }
      // The cases share one database, so a row left by an earlier case would show here too. A
      // query without a result gives -1, which cannot pass for an empty table.
      EXPECT_EQ(db.connection().queryInt("SELECT COUNT(*) FROM trades").value_or(-1), 0);
    }
    db.close();
  }
  std::filesystem::remove_all(root);
}

// Other brokers' HTML statements, and a report that is not MetaTrader's, are not taken for it.
TEST(RefusedFormsTest, OnlyAMetaTrader5ReportIsTakenForOneInAnotherLanguage) {
  EXPECT_TRUE(mt5FormRefusal(fixture("forex/mt5_report_german.html")));
  for (const char* other : {"forex/mt4_detailed_statement.htm", "forex/ctrader_statement.html",
                            "forex/match_trader_closed_positions.html"}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(mt5FormRefusal(fixture(other)));
  }
}

}  // namespace
}  // namespace vp

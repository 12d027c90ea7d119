// The trade, sheet, template, statistics and CSV tools on one seeded journal.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "mcp/tools/answer_size.h"
#include "mcp/tools/statistics_tools.h"
#include "mcp/tools/trades_tools.h"
#include "mcp/tools/tool_conventions.h"
#include "mcp_fixture.h"

namespace vp::mcp::testing {
namespace {

// Sheets s1 "Futures Main" (tplA, older) and s2 "Forex s1 copy" (tplB, newer); tplUnused has
// no sheet. Live trades with statistics: t1, t2, t3 in s1 and t4 in s2; t5 is soft-deleted,
// t6 has no statistics row. u2 has one win only.
class JournalToolsTest : public McpFixture {
 protected:
  // The base set-up comes first because the inserts below go through its connection. Each row is
  // chosen to sit on the edge of some filter, order or format tested further down, so a changed
  // value here shifts expected counts and texts in several tests.
  void SetUp() override {
    McpFixture::SetUp();
    addTemplate("tplA", true);
    addTemplate("tplB");
    addTemplate("tplUnused");
    // The column with sort_order 1 is inserted before the one with 0, so only an answer ordered by
    // sort_order puts colNote first. The NULL options of colNote cover a column that has no list
    // to choose from.
    conn().run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, "
               "sort_order, dropdown_options, created_at, updated_at) VALUES "
               "('colDir', 'tplA', 'Direction', 'DIRECTION', 'dropdown', 1, '[\"Long\",\"Short\"]', 0, 0), "
               "('colNote', 'tplA', 'Note', NULL, 'text', 0, NULL, 0, 0)");
    // The last argument sets the sheets' age: s2 (200) is newer than s1 (100), so it comes first
    // in list_sheets. The name of s2 contains the id of s1, which makes the sheet argument "s1"
    // ambiguous unless ids are tried before names.
    addSheet("s1", "tplA", "Futures Main", 100);
    addSheet("s2", "tplB", "Forex s1 copy", 200);
    // The fullest row: its times are local, so 9:30 in New York in January is 14:30 UTC in
    // get_trade. Whole reals (2.0, 100.0) stand beside integers (3, 2) to show that the two kinds
    // are written differently.
    addTrade("t1", "s1",
             {{"entry_date", local(2026, 1, 15)}, {"entry_time", local(2026, 1, 15, 9, 30)}, {"ticker", "MNQ"},
              {"session", "NY"}, {"direction", "long"}, {"trade_result", "take"}, {"r_value", 2.0},
              {"r_value_net", 2.0}, {"one_to_one", true}, {"entry_quality", 3}, {"risk_dollars", 100.0},
              {"quantity", 2}, {"pnl_net", 200.0}, {"exit_time", local(2026, 1, 15, 10, 0)}});
    // Entered in the last second of January and closed on 1 February, so a dateTo of 31 January
    // must reach to the end of that day. The lower-case ticker tests symbol matching without
    // regard to case.
    addTrade("t2", "s1",
             {{"entry_date", local(2026, 1, 31, 23, 59, 59)}, {"ticker", "mnq"}, {"direction", "short"},
              {"trade_result", "stop"}, {"r_value_net", -1.0}, {"exit_time", local(2026, 2, 1, 0, 30)}});
    // Entered exactly at local midnight, the first moment a dateFrom of 1 February may keep. Its
    // ticker starts with MNQ and must still not match the symbol "mnq". Without an exit time it
    // counts in the statistics but has no point on the equity curve.
    addTrade("t3", "s1",
             {{"entry_date", local(2026, 2, 1)}, {"ticker", "MNQM6"}, {"trade_result", "take"}, {"r_value_net", 1.5}});
    // No entry date: it sorts last in both the list and the CSV, and drops out as soon as a date
    // bound is given, even one that cannot be parsed.
    addTrade("t4", "s2", {{"ticker", "EURUSD"}, {"trade_result", "stop"}, {"r_value_net", -1.0}});
    // The texts hold a comma, double quotes and a lone carriage return, one for each CSV quoting
    // case. Being deleted, the row may appear in export_csv and get_trade but not in lists, counts
    // or statistics.
    addTrade("t5", "s2",
             {{"entry_date", local(2026, 3, 5)}, {"entry_time", local(2026, 3, 5, 9, 5)}, {"ticker", "GBP,USD"},
              {"session", "say \"hi\""}, {"style", "a\rb"}, {"r_value", 1.0}, {"one_to_one", false},
              {"quantity", 3}, {"fee", 2.25}},
             /*deleted=*/true);
    // A null record means no statistics row, so this live trade is missing from list_trades and
    // from the count of its sheet, while get_trade still finds it.
    addTrade("t6", "s1", nullptr);
    addTemplate("tplU2", false, "u2");
    addSheet("sU2", "tplU2", "Other", 50, "u2");
    addTrade("w1", "sU2", {{"ticker", "ES"}, {"trade_result", "take"}, {"r_value_net", 1.0}}, false, "u2");
  }

  // Keeps the order of the answer, so comparing the result with a list of ids checks sorting as
  // well as filtering.
  std::vector<std::string> tradeIds(const Json& listAnswer) {
    std::vector<std::string> ids;
    for (const auto& t : listAnswer["trades"]) ids.push_back(t["tradeId"].get<std::string>());
    return ids;
  }
};

struct ListCase {
  const char* name;
  Json args;
  // Matches before paging: limit and offset change `ids` but leave this number alone.
  int64_t total;
  std::vector<std::string> ids;  // in answer order
};

TEST_F(JournalToolsTest, ListTradesFiltersSortsAndPages) {
  // Newest entry first, undated last, gives t3, t2, t1, t4 for u1. So limit 1 with offset 1 yields
  // t2 while the total stays 4. For sheets, "s1" hits the id and gives three trades, whereas "S1"
  // equals no id, is then looked for inside names regardless of case, and finds "Forex s1 copy"
  // with t4 alone.
  const ListCase cases[] = {
      {"no arguments", Json::object(), 4, {"t3", "t2", "t1", "t4"}},
      {"unused template", {{"templateId", "tplUnused"}}, 0, {}},
      {"template of s2", {{"templateId", "tplB"}}, 1, {"t4"}},
      {"symbol ignores case, never a part", {{"symbol", "mnq"}}, 2, {"t2", "t1"}},
      {"dateFrom alone", {{"dateFrom", "2026-01-20"}}, 2, {"t3", "t2"}},
      {"unparsable dateFrom drops undated only", {{"dateFrom", "soon"}}, 3, {"t3", "t2", "t1"}},
      {"dateTo keeps 23:59:59", {{"dateTo", "2026-01-31"}}, 2, {"t2", "t1"}},
      // The boundary day, in the trader's own zone (New York here, five hours behind UTC).
      {"dateFrom keeps a trade at its local midnight, not the evening before",
       {{"dateFrom", "2026-02-01"}}, 1, {"t3"}},
      {"one day from and to is that whole local day", {{"dateFrom", "2026-01-31"}, {"dateTo", "2026-01-31"}}, 1, {"t2"}},
      {"dateTo with a time of day still keeps the whole day", {{"dateTo", "2026-01-31T10:00:00"}}, 2, {"t2", "t1"}},
      {"limit 0", {{"limit", 0}}, 4, {}},
      {"offset past the end", {{"offset", 10}}, 4, {}},
      {"page", {{"limit", 1}, {"offset", 1}}, 4, {"t2"}},
      {"limit cut toward zero", {{"limit", 2.9}}, 4, {"t3", "t2"}},
      {"huge limit", {{"limit", 1e300}}, 4, {"t3", "t2", "t1", "t4"}},
      {"blank sheet is all sheets", {{"sheet", "   "}}, 4, {"t3", "t2", "t1", "t4"}},
      {"sheet id beats a name containing it", {{"sheet", "s1"}}, 3, {"t3", "t2", "t1"}},
      {"id is exact: S1 is part of a name", {{"sheet", "S1"}}, 1, {"t4"}},
      {"name ignoring case and blanks", {{"sheet", " futures MAIN "}}, 3, {"t3", "t2", "t1"}},
      {"explicit user", {{"userId", "u2"}}, 1, {"w1"}},
  };
  for (const auto& c : cases) {
    Json a = answer("list_trades", c.args);
    EXPECT_EQ(a["total"], c.total) << c.name;
    EXPECT_EQ(tradeIds(a), c.ids) << c.name;
  }
  // The answer reports the values really used, after the fraction is cut: 2.9 becomes 2 and 1.5
  // becomes 1.
  Json page = answer("list_trades", {{"limit", 2.9}, {"offset", 1.5}});
  EXPECT_EQ(page["limit"], 2);
  EXPECT_EQ(page["offset"], 1);
}

TEST_F(JournalToolsTest, FailuresAreErrorResults) {
  // Failures that name a missing thing have a fixed text, compared whole. For arguments of a wrong
  // type or range only the argument's name must occur, so the rest of the wording is free to
  // change.
  const struct {
    const char* tool;
    Json args;
    std::string text;  // whole text, or a part when `exact` is false
    bool exact;
  } cases[] = {
      {"list_trades", {{"sheet", "nope"}}, "Sheet not found: \"nope\". Call list_sheets to see the available tables.", true},
      {"get_statistics", {{"sheet", "nope"}}, "Sheet not found: \"nope\". Call list_sheets to see the available tables.", true},
      {"list_trades", {{"limit", -1}}, "limit", false},
      {"list_trades", {{"offset", -3}}, "offset", false},
      {"list_trades", {{"limit", "5"}}, "limit", false},
      {"list_trades", {{"symbol", 5}}, "symbol", false},
      {"list_trades", {{"userId", 7}}, "userId", false},
      {"get_trade", {{"tradeId", "zzz"}}, "Trade not found: zzz", true},
      {"get_trade", Json::object(), "tradeId", false},
      {"get_template", {{"templateId", "zzz"}}, "No template found", true},
      {"get_dropdown_options", {{"columnId", "zzz"}}, "Column not found: zzz", true},
      {"get_dropdown_options", {{"columnId", true}}, "columnId", false},
  };
  for (const auto& c : cases) {
    ToolResult r = call(c.tool, c.args);
    EXPECT_TRUE(r.isError) << c.tool << " " << c.args.dump();
    if (c.exact) {
      EXPECT_EQ(r.text, c.text) << c.tool << " " << c.args.dump();
    } else {
      EXPECT_NE(r.text.find(c.text), std::string::npos) << c.tool << " " << c.args.dump() << ": " << r.text;
    }
  }
}

// Compared as text rather than as parsed JSON, so the order of the members, the explicit nulls and
// the ".0" on whole reals are all part of what is checked. The entry date, local midnight, reads
// 05:00 in UTC.
TEST_F(JournalToolsTest, GetTradeAnswersTheTradeWithItsTypedRecord) {
  EXPECT_EQ(call("get_trade", {{"tradeId", "t1"}}).text,
            "{\"id\":\"t1\",\"userId\":\"u1\",\"sheetId\":\"s1\",\"templateId\":\"tplA\",\"data\":{\"c1\":\"MNQ\"},"
            "\"sortOrder\":3,\"createdAt\":\"2026-01-01T00:00:00.000Z\",\"updatedAt\":\"2026-01-02T00:00:00.000Z\","
            "\"deletedAt\":null,\"typedData\":{\"tradeId\":\"t1\",\"userId\":\"u1\","
            "\"entryDate\":\"2026-01-15T05:00:00.000Z\",\"entryTime\":\"2026-01-15T14:30:00.000Z\","
            "\"ticker\":\"MNQ\",\"session\":\"NY\",\"direction\":\"long\",\"scenarioResult\":null,"
            "\"tradeResult\":\"take\",\"rValue\":2.0,\"oneToOne\":true,\"entryQuality\":3,\"maxR\":null,"
            "\"style\":null,\"stopType\":null,\"riskDollars\":100.0,\"quantity\":2,\"fee\":null,"
            "\"pnlGross\":null,\"pnlNet\":200.0,\"rDollars\":null}}");
  // A lookup by id also finds a soft-deleted trade; a filled deletedAt is how the caller can tell.
  Json deleted = answer("get_trade", {{"tradeId", "t5"}});
  EXPECT_EQ(deleted["deletedAt"], "2026-01-03T00:00:00.000Z");
  // Without a statistics row the member is left out altogether, not set to null.
  Json bare = answer("get_trade", {{"tradeId", "t6"}});
  EXPECT_FALSE(bare.contains("typedData"));
  // Any user's trade: the journal file is the machine user's own.
  EXPECT_EQ(answer("get_trade", {{"tradeId", "w1"}})["userId"], "u2");
}

// s1 holds four live trades but counts 3, since t6 has no statistics. s2 holds two but counts 1,
// since t5 is deleted.
TEST_F(JournalToolsTest, ListSheetsCountsLiveTradesWithStatistics) {
  EXPECT_EQ(call("list_sheets").text,
            "{\"sheets\":[{\"id\":\"s2\",\"name\":\"Forex s1 copy\",\"type\":\"journal\",\"tradesCount\":1},"
            "{\"id\":\"s1\",\"name\":\"Futures Main\",\"type\":\"journal\",\"tradesCount\":3}]}");
}

TEST_F(JournalToolsTest, TemplatesAndDropdownOptions) {
  // Without an id: the template of the sheet the trades were last written in (all equal
  // here, so the newest sheet's), which keys their data; not the default one.
  EXPECT_EQ(answer("get_template")["id"], "tplB");
  Json tpl = answer("get_template", {{"templateId", "tplA"}});
  EXPECT_EQ(tpl["id"], "tplA");
  // Collected in the order of the answer and compared as a list, so a member added, dropped or
  // moved fails here.
  std::vector<std::string> keys;
  for (const auto& [k, v] : tpl.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "userId", "name", "isDefault", "createdAt", "updatedAt", "columns"}));
  ASSERT_EQ(tpl["columns"].size(), 2u);
  EXPECT_EQ(tpl["columns"][0].dump(),
            "{\"id\":\"colNote\",\"displayName\":\"Note\",\"semanticType\":null,\"dataType\":\"text\",\"sortOrder\":0,"
            "\"isVisible\":true,\"isRequired\":false,\"dropdownOptions\":null,\"defaultValue\":null,\"width\":120}");
  // Without a default template the user's first one answers.
  EXPECT_EQ(answer("get_template", {{"userId", "u2"}})["id"], "tplU2");
  EXPECT_EQ(answer("get_template", {{"templateId", "tplB"}})["name"], "Template tplB");

  // The options are stored as JSON text in the column and come back as a real array, not as a
  // string.
  EXPECT_EQ(call("get_dropdown_options", {{"columnId", "colDir"}}).text,
            "{\"columnId\":\"colDir\",\"displayName\":\"Direction\",\"dataType\":\"dropdown\","
            "\"options\":[\"Long\",\"Short\"]}");
  // A column without options answers an empty array here, though get_template shows the same
  // column's dropdownOptions as null.
  EXPECT_EQ(answer("get_dropdown_options", {{"columnId", "colNote"}})["options"], Json::array());
}

TEST_F(JournalToolsTest, StatisticsSummaryPeriodsAndGroups) {
  Json all = answer("get_statistics");
  std::vector<std::string> keys;
  for (const auto& [k, v] : all.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"tradesCount", "winRateScenario", "winRateTrades", "oneToOneRate",
                                            "totalR", "rLong", "rShort", "rslt1k1", "profitFactor", "expectancy",
                                            "avgWin", "avgLoss", "maxLossSequence", "maxWinSequence",
                                            "maxDrawdown", "sharpe", "bestFixedR"}));
  EXPECT_EQ(all["tradesCount"], 4);
  // From the net values: 2.0 - 1.0 + 1.5 - 1.0 = 1.5. Only t1 has a plain r_value, so summing that
  // column would give 2.0.
  EXPECT_DOUBLE_EQ(all["totalR"].get<double>(), 1.5);
  EXPECT_EQ(answer("get_statistics", {{"period", "all"}}), all);
  // An unknown period is no error; it acts like "all".
  EXPECT_EQ(answer("get_statistics", {{"period", "someday"}}), all);
  EXPECT_EQ(answer("get_statistics", {{"period", "this_month"}})["tradesCount"], 0);
  // t1 and t2, whose tickers differ only in case; MNQM6 is another symbol.
  EXPECT_EQ(answer("get_statistics", {{"symbol", "MNQ"}})["tradesCount"], 2);

  // t3 and t4 have no direction, so they belong to no group: the two groups hold one trade each
  // while the summary counts four.
  Json grouped = answer("get_statistics", {{"groupBy", "direction"}});
  EXPECT_EQ(grouped["tradesCount"], 4);  // the summary still counts the trades without one
  EXPECT_EQ(grouped["groupedBy"], "Direction");
  ASSERT_EQ(grouped["groups"].size(), 2u);
  std::map<std::string, Json> byValue;
  // Keyed by value so that the checks do not depend on the order of the groups.
  for (const auto& g : grouped["groups"]) byValue[g["groupValue"].get<std::string>()] = g;
  ASSERT_TRUE(byValue.count("long") && byValue.count("short"));
  EXPECT_EQ(byValue["long"]["tradesCount"], 1);
  EXPECT_TRUE(byValue["long"]["profitFactor"].is_null());  // a win only
  EXPECT_EQ(byValue["short"]["tradesCount"], 1);
  // An unknown grouping is ignored and leaves the plain summary.
  EXPECT_FALSE(answer("get_statistics", {{"groupBy", "mood"}}).contains("groups"));

  // Only wins: infinite profit factor reads null.
  EXPECT_TRUE(answer("get_statistics", {{"userId", "u2"}})["profitFactor"].is_null());
  // With no trades at all the factor is 0.0, not the null that stands for wins without a loss.
  EXPECT_EQ(answer("get_statistics", {{"userId", "nobody"}})["profitFactor"], 0.0);
}

// The tools keep the rows they read while the journal is unchanged; every write, of this
// connection or of another on the same file, is seen by the next call.
TEST_F(JournalToolsTest, StatisticsFollowEveryWriteToTheJournal) {
  EXPECT_EQ(answer("get_statistics")["tradesCount"], 4);
  // Asked twice with no write between, so the second answer may come from the kept rows and must
  // be the same.
  EXPECT_EQ(answer("get_statistics")["tradesCount"], 4);
  // A write through the fixture's own connection: four trades become five and the total goes from
  // 1.5 to 4.5.
  addTrade("t7", "s1", {{"trade_result", "take"}, {"r_value_net", 3.0}});
  Json afterOwn = answer("get_statistics");
  EXPECT_EQ(afterOwn["tradesCount"], 5);
  EXPECT_DOUBLE_EQ(afterOwn["totalR"].get<double>(), 4.5);
  {
    // A second connection to the same file changes 3.0 to 1.0, which brings the total from 4.5 to
    // 2.5. Tracking only the writes of the tools' own connection would miss this one.
    auto other = db::Connection::open(db->filePath().string());
    other->run("UPDATE trade_stats_data SET r_value_net = 1.0 WHERE trade_id = 't7'");
  }
  EXPECT_DOUBLE_EQ(answer("get_statistics")["totalR"].get<double>(), 2.5);
  // Touches only the trades table and leaves the statistics row in place, so kept rows must also
  // be renewed when the other table changes.
  conn().run("UPDATE trades SET deleted_at = 1767398400 WHERE id = 't7'");
  EXPECT_EQ(answer("get_statistics")["tradesCount"], 4);
  EXPECT_EQ(answer("get_statistics", {{"sheet", "Futures Main"}})["tradesCount"], 3);
  EXPECT_EQ(answer("list_trades")["trades"].size(), 4u);
}

// Only t1 and t2 have an exit time, so the curve has two points in order of exit, running 2.0 and
// then 2.0 - 1.0 = 1.0. Exit times are local wall time without a zone mark, unlike the UTC times
// of get_trade.
TEST_F(JournalToolsTest, EquityCurveAndStreaks) {
  EXPECT_EQ(call("get_equity_curve").text,
            "[{\"tradeIndex\":0,\"tradeId\":\"t1\",\"exitTime\":\"2026-01-15T10:00:00.000\",\"rValue\":2.0,"
            "\"cumulativeR\":2.0},{\"tradeIndex\":1,\"tradeId\":\"t2\",\"exitTime\":\"2026-02-01T00:30:00.000\","
            "\"rValue\":-1.0,\"cumulativeR\":1.0}]");
  EXPECT_EQ(call("get_equity_curve", {{"userId", "nobody"}}).text, "[]");
  Json streaks = answer("get_streaks");
  EXPECT_EQ(streaks.dump(), "{\"maxWinSequence\":1,\"maxLossSequence\":1,\"totalTrades\":4}");
  // This tool ignores filters: the sheet "nope", an error for list_trades and get_statistics,
  // changes nothing here.
  EXPECT_EQ(answer("get_streaks", {{"sheet", "nope"}, {"symbol", "x"}, {"period", "today"}}), streaks);
}

TEST_F(JournalToolsTest, ExportCsvIncludesSoftDeletedRows) {
  const std::string header =
      "entryDate,entryTime,ticker,direction,session,rValue,scenarioResult,tradeResult,oneToOne,entryQuality,maxR,"
      "style,stopType,riskDollars,quantity,fee,pnlGross,pnlNet,rDollars\n";
  // An export without trades still carries the header line, which rowCount leaves out.
  EXPECT_EQ(call("export_csv", {{"userId", "nobody"}}).text,
            Json({{"rowCount", 0}, {"csv", header}}).dump());
  Json csv = answer("export_csv", {{"dateFrom", "2026-03-01"}});
  EXPECT_EQ(csv["rowCount"], 1);
  // Commas and quotes cause quoting, with inner quotes doubled; the lone carriage return goes out
  // bare. Empty fields are values the trade lacks, and `false` is written out, so it stays
  // distinct from a missing value.
  EXPECT_EQ(csv["csv"], header + "2026-03-05,09:05,\"GBP,USD\",,\"say \"\"hi\"\"\",1.0,,,false,,,a\rb,,,3,2.25,,,\n");
  // Oldest first, undated last; the deleted t5 is in the CSV and not in list_trades.
  Json everything = answer("export_csv");
  // t1 to t5; t6 has no statistics row to export.
  EXPECT_EQ(everything["rowCount"], 5);
  const std::string text = everything["csv"];
  const std::string first = "2026-01-15,09:30,MNQ,long,NY,2.0,,take,true,3,,,,100.0,2,,,200.0,\n";
  EXPECT_EQ(text.substr(header.size(), first.size()), first);
  // t4 shows no R because the columns include rValue but not the net value, the only one it has.
  const std::string last = ",,EURUSD,,,,,stop,,,,,,,,,,,\n";
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
  EXPECT_EQ(answer("export_csv", {{"templateId", "tplB"}})["rowCount"], 1);
}

TEST_F(JournalToolsTest, ValuesJsonCannotHoldAreErrors) {
  // Both columns are set because the two tools read different ones: list_trades shows the plain
  // value and the statistics sum the net one. The error must name the value, so that a number that
  // cannot be written is not passed off as null.
  conn().run("UPDATE trade_stats_data SET r_value = ?, r_value_net = ? WHERE trade_id = 't3'",
             std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity());
  for (const char* name : {"list_trades", "get_statistics"}) {
    ToolResult r = call(name);
    EXPECT_TRUE(r.isError) << name;
    EXPECT_NE(r.text.find("Infinity"), std::string::npos) << name << ": " << r.text;
  }
}

TEST_F(JournalToolsTest, UserResolutionFallsBackToStoredRows) {
  // The current user applies only when a call has no userId. As u2 the list holds w1 alone; with
  // an empty name the first template row, tplA of u1, decides and four trades return.
  currentUser = "u2";
  EXPECT_EQ(answer("list_trades")["total"], 1);
  currentUser = "";  // the placeholder user: fall back to the first template row
  EXPECT_EQ(answer("list_trades")["total"], 4);
}

TEST_F(JournalToolsTest, AsyncCallRunsOffTheCallingThreadAndAnswersOnIt) {
  // The application keeps argc and argv: they outlive it.
  static int argc = 1;
  static char name[] = "vp_mcp_tests";
  static char* argv[] = {name};
  // Made only if no application exists yet, and never deleted, so later tests in the same process
  // can go on using it. The event loop and the timer below need one.
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
  McpTool probe = tool("list_sheets");
  QThread* handlerThread = nullptr;
  auto inner = probe.handler;
  // Wraps the real handler to note the thread it runs on. `inner` is captured by value, since it
  // must survive the assignment that replaces probe.handler.
  probe.handler = [&handlerThread, inner](const Json& args) {
    handlerThread = QThread::currentThread();
    return inner(args);
  };
  // Created on the test's thread, where the answer is to be delivered; that can happen only while
  // the loop below runs.
  QObject receiver;
  QEventLoop loop;
  std::optional<ToolResult> got;
  QThread* deliveredOn = nullptr;
  callToolAsync(probe, Json::object(), &receiver, [&](ToolResult r) {
    got = std::move(r);
    deliveredOn = QThread::currentThread();
    loop.quit();
  });
  // Ends the loop after five seconds if no answer comes, so a lost callback fails at the check of
  // `got` instead of hanging the run.
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  loop.exec();
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, call("list_sheets"));
  EXPECT_NE(handlerThread, QThread::currentThread());
  EXPECT_EQ(deliveredOn, QThread::currentThread());
}

// Every tool's answer stays within the cap as sent: a list loses its last entries and says
// `truncated`; an answer without a list to shorten says how to ask for less.
class CappedAnswersTest : public McpFixture {};

TEST_F(CappedAnswersTest, EveryToolAnswersWithinTheCapAsSent) {
  addTemplate("tplA", true);
  addSheet("s1", "tplA", "Main", 100);
  // One transaction spares 400 separate commits. The many quotes in the texts matter: they grow
  // when escaped, so a cap measured on the unescaped text would let too much through.
  conn().transaction([&] {
    for (int i = 0; i < 400; ++i)
      addTrade("t" + std::to_string(1000 + i), "s1",
               {{"entry_date", local(2026, 1, 1) + i * 3600}, {"exit_time", local(2026, 1, 1) + i * 3600 + 60},
                {"ticker", "A\"B\"C\"D"}, {"session", "say \"hi\""},
                {"trade_result", "take"}, {"r_value_net", 1.0}});
  });
  currentUser = "u1";
  const size_t cap = 8 * 1024;
  ToolList capped;
  // Reads the user at each call rather than copying the name at registration.
  auto current = [this] { return currentUser; };
  // A second set of tools with a small cap, over the same journal. The fixture's `call` keeps its
  // own set, which gives the full-length answers to compare with.
  registerTradesTools(capped, *db, current, cap);
  registerStatisticsTools(capped, *db, current, cap);
  registerExportImportTools(capped, *db, current, cap);
  // Looks a tool up in the capped set; an unknown name throws, so a misspelt one cannot pass as an
  // answer.
  auto run = [&](const std::string& name, const Json& args) {
    for (const auto& t : capped)
      if (t.name == name) return t.handler(args);
    throw std::runtime_error("no tool " + name);
  };
  struct Case {
    const char* tool;
    Json args;
    const char* list;  // the member cut short
  };
  const Case cases[] = {
      {"list_trades", {{"limit", 100000}}, "trades"},
      {"export_csv", Json::object(), "csv"},
  };
  for (const Case& c : cases) {
    // Uncapped it would take several times the cap.
    EXPECT_GT(escapedSize(call(c.tool, c.args).text), 4 * cap) << c.tool;
    ToolResult r = run(c.tool, c.args);
    ASSERT_FALSE(r.isError) << c.tool << ": " << r.text.substr(0, 200);
    // Size is counted as sent: the text after escaping, plus the envelope around it, must fit in
    // 8192 bytes. The check further down sets a lower bound of 7372, so cutting far too much fails
    // as well.
    EXPECT_LE(escapedSize(r.text) + kAnswerEnvelopeBytes, cap) << c.tool;
    Json a = Json::parse(r.text);
    EXPECT_EQ(a["truncated"], true) << c.tool;
    EXPECT_GT(escapedSize(r.text) + kAnswerEnvelopeBytes, cap * 9 / 10) << c.tool;  // cut near the cap, not far below
    // Only the list is cut; its total still tells how many trades match. The CSV answer has no
    // such member.
    if (a.contains("total")) {
      EXPECT_EQ(a["total"], 400);
    }
  }
  // No field here contains a line feed, so each one ends a row. One more than rowCount, for the
  // header, shows that the text was cut between rows and that the count was lowered to match.
  Json csv = Json::parse(run("export_csv", Json::object()).text);
  const std::string text = csv["csv"].get<std::string>();
  EXPECT_EQ(static_cast<int64_t>(std::count(text.begin(), text.end(), '\n')), csv["rowCount"].get<int64_t>() + 1);
  // The curve is a bare array: too large for the cap, it says so.
  ToolResult curve = run("get_equity_curve", Json::object());
  EXPECT_TRUE(curve.isError);
  EXPECT_NE(curve.text.find("more than the 8192"), std::string::npos) << curve.text;
  // A summary has no list that grows with the trades, so it fits under the same cap.
  EXPECT_FALSE(run("get_statistics", Json::object()).isError);
}

class EmptyJournalTest : public McpFixture {};

TEST_F(EmptyJournalTest, UserIsTheFirstTradeRowsThenNobody) {
  EXPECT_EQ(call("list_sheets").text, "No user found in database");
  EXPECT_EQ(call("get_streaks").text, "No user found in database");
  // With no template in the journal, the user is taken from the first trade row. That trade has no
  // statistics, hence zero total trades although the user is found.
  conn().run("INSERT INTO trades (id, user_id, data, created_at, updated_at) VALUES ('x', 'u9', '{}', 0, 0)");
  EXPECT_EQ(answer("get_streaks")["totalTrades"], 0);
  EXPECT_EQ(resolveUserId(*db, std::nullopt, {}), "u9");
  // An empty id that was given is returned as it is; only an absent one starts the search through
  // the stored rows.
  EXPECT_EQ(resolveUserId(*db, std::string(), {}), "");
}

TEST(McpCsv, EscapingAndNumberText) {
  // An absent value becomes an empty field. A comma, a quote or a line feed brings quotes around
  // the text, a lone carriage return does not.
  const std::pair<std::optional<std::string>, std::string> texts[] = {
      {std::nullopt, ""}, {"plain", "plain"}, {"a,b", "\"a,b\""}, {"say \"x\"", "\"say \"\"x\"\"\""},
      {"line\nfeed", "\"line\nfeed\""}, {"carriage\rreturn", "carriage\rreturn"},
  };
  for (const auto& [in, out] : texts) EXPECT_EQ(csvEscape(in), out) << in.value_or("(none)");

  // A real keeps ".0" when whole; exponent form only from 1e21 up and below 1e-6.
  const std::pair<double, const char*> numbers[] = {
      {1.0, "1.0"}, {0.1, "0.1"}, {-2.5, "-2.5"}, {100.0, "100.0"}, {1e20, "100000000000000000000.0"},
      {1e21, "1e+21"}, {1.5e300, "1.5e+300"}, {0.000001, "0.000001"}, {1e-7, "1e-7"}, {123.456, "123.456"},
      {0.1 + 0.2, "0.30000000000000004"},
  };
  // Goes through a whole CSV row because the number is formatted there. Only rValue is set, the
  // sixth of 19 columns, so five commas come before it and thirteen after. The sum 0.1 + 0.2 must
  // keep all its digits, so rounding for looks would fail.
  for (const auto& [x, text] : numbers) {
    TradeStats t;
    t.rValue = x;
    const std::string csv = statsCsv({t});
    EXPECT_EQ(csv.substr(csv.find('\n') + 1), std::string(",,,,,") + text + ",,,,,,,,,,,,,\n") << text;
  }
}

}  // namespace
}  // namespace vp::mcp::testing

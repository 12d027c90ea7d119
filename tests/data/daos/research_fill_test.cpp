// Filling a study from the journal's trades: which trades each filter keeps, in which
// order, and what each entry holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "research_fixture.h"

namespace vp::db::sheet_tests {
namespace {

// One filter and the trades it must keep. The name labels a failure and also names the study that
// the case fills.
struct FillCase {
  const char* name;
  const char* filter;  // JSON
  std::vector<std::string> trades;  // entries' trades in display order
};

// Thirteen of the fifteen trades by falling created_at: t09 at 1100, t15 at 1015, and so on down
// to t01 at 1001. Soft-deleted t10 and t13, another user's, appear in no case.
const std::vector<std::string> kAll = {"t09", "t15", "t14", "t12", "t11", "t08", "t07",
                                       "t06", "t05", "t04", "t03", "t02", "t01"};

// Lists stay in order of creation even where a period or count picks trades by entry day. A
// missing value matches no filter on its column: t03, t11 and t14 have no one-to-one, so neither
// Yes nor No keeps them. t11 and t14 have no entry date either and drop out of the date and
// session cases. The upper date bound is inclusive: t04 lies exactly on it in the date range.
// Sessions are distinct days, so two of them are the 19th and the 18th, four trades.
const FillCase kFillCases[] = {
    {"all time", R"({"period":"All time"})", kAll},
    {"empty filter", R"({})", kAll},
    {"ticker", R"({"ticker":"ES"})", {"t15", "t08", "t05", "t03", "t01"}},
    {"empty ticker", R"({"ticker":""})", kAll},
    {"sheet", R"({"sheetId":"s2"})", {"t15", "t08", "t05", "t03"}},
    {"setup", R"({"setup":"ORB"})", {"t15", "t06", "t05", "t02", "t01"}},
    {"session", R"({"session":"London"})", {"t07", "t03"}},
    {"style", R"({"style":"Swing"})", {"t09", "t07", "t05", "t02"}},
    {"stop type", R"({"stopType":"Mental"})", {"t09", "t06", "t02"}},
    {"scenario", R"({"scenarioResult":"BE"})", {"t09", "t03"}},
    {"trade result", R"({"tradeResult":"take"})", {"t15", "t12", "t08", "t01"}},
    {"direction All", R"({"direction":"All"})", kAll},
    {"direction", R"({"direction":"Short"})", {"t09", "t07", "t04", "t02"}},
    // An R of 0 (t03, t09) and none (t15) are neither.
    {"winners", R"({"result":"Winners"})", {"t12", "t08", "t06", "t04", "t01"}},
    {"losers", R"({"result":"Losers"})", {"t07", "t05", "t02"}},
    {"one to one yes", R"({"oneToOne":"Yes"})", {"t15", "t12", "t08", "t06", "t04", "t01"}},
    {"one to one no", R"({"oneToOne":"No"})", {"t09", "t07", "t05", "t02"}},
    {"filters together", R"({"ticker":"ES","direction":"Long","oneToOne":"No"})", {"t05"}},
    {"text with a quote", R"({"ticker":"O'NEIL"})", {"t12"}},
    // From 2024-03-13 12:00 UTC: the local midnight of the 13th is before it.
    {"last 7 days", R"({"period":"Last 7 days"})", {"t15", "t12", "t05", "t04", "t03", "t02", "t01"}},
    {"last 30 days", R"({"period":"Last 30 days"})", {"t15", "t12", "t07", "t06", "t05", "t04", "t03", "t02", "t01"}},
    {"last 90 days",
     R"({"period":"Last 90 days"})",
     {"t15", "t12", "t08", "t07", "t06", "t05", "t04", "t03", "t02", "t01"}},
    {"date from overrides the period",
     R"({"period":"Last 7 days","dateFrom":"2024-03-01"})",
     {"t15", "t12", "t06", "t05", "t04", "t03", "t02", "t01"}},
    {"date to", R"({"dateTo":"2024-02-28T23:59:59"})", {"t09", "t08", "t07"}},
    {"date range", R"({"dateFrom":"2024-03-15","dateTo":"2024-03-18T00:00:00-04:00"})", {"t15", "t05", "t04"}},
    // The 19th holds three trades; the deleted trade's 20th is no session.
    {"last 2 sessions", R"({"period":"Last N sessions","sessionCount":2})", {"t04", "t03", "t02", "t01"}},
    {"last sessions by default",
     R"({"period":"Last N sessions"})",
     {"t09", "t15", "t12", "t08", "t07", "t06", "t05", "t04", "t03", "t02", "t01"}},
    // Newest entry first within a day: 10:15, 09:30, then the one without a time.
    {"last 3 trades", R"({"period":"Last N trades","tradeCount":3})", {"t03", "t02", "t01"}},
    // Wrong types are ignored; counts fall back to their defaults.
    {"wrong types",
     R"({"ticker":5,"setup":null,"direction":false,"period":"Last N sessions","sessionCount":"2"})",
     {"t09", "t15", "t12", "t08", "t07", "t06", "t05", "t04", "t03", "t02", "t01"}},
    {"count below one", R"({"period":"Last N trades","tradeCount":0})", kAll},
    {"not a map", R"(["ticker","ES"])", kAll},
};

TEST_F(ResearchDaoTest, FillingKeepsTheFilteredTradesNewestCreatedFirst) {
  addJournal();
  std::map<std::string, const StatsRow*> byId;
  for (const StatsRow& r : statsRows()) byId[r.id] = &r;
  for (const FillCase& c : kFillCases) {
    SCOPED_TRACE(c.name);
    // Each case fills a study of its own, since all of them share one database and entryCount must
    // count this filter's entries alone.
    const std::string study = addStudy(c.name);
    EXPECT_EQ(dao().populateFromTrades(*parseJson(c.filter), study, "u1"), c.trades.size());
    const auto entries = dao().getEntriesForStudy(study);
    // A mismatch ends the test here, because the loop below dereferences tradeId and looks it up
    // with at().
    ASSERT_EQ(tradeIdsOf(entries), c.trades);
    for (size_t i = 0; i < entries.size(); ++i) {
      const ResearchEntry& e = entries[i];
      const StatsRow& row = *byId.at(*e.tradeId);
      SCOPED_TRACE(row.id);
      EXPECT_EQ(e.sortOrder, static_cast<int64_t>(i));
      // Day and time come from two columns. t04 gives 18 March at 14:00, t03 has no time and gives
      // local midnight, and t11 has no date and gives its created_at, 1011.
      EXPECT_EQ(e.entryDate, row.expectedEntryDate);
      EXPECT_EQ(e.ticker, row.ticker.value_or(""));
      EXPECT_EQ(e.session, row.session);
      // Compared as text, so the order of the keys counts too. A column without a value gives no
      // key rather than a null one: t03 has no _oneToOne, _style or _stopType.
      EXPECT_EQ(toCompactJson(e.data), row.expectedData);
      EXPECT_EQ(e.userId, "u1");
      EXPECT_EQ(e.createdAt, clockSeconds.load());
      EXPECT_EQ(e.updatedAt, clockSeconds.load());
    }
    const auto s = dao().getStudy(study);
    EXPECT_EQ(s->entryCount, static_cast<int64_t>(c.trades.size()));
  }
}

TEST_F(ResearchDaoTest, FillingThatMatchesNothingWritesNothing) {
  addJournal();
  const std::string study = addStudy();
  const int64_t created = clockSeconds.load();
  // A minute passes after the study is made, so a touched updatedAt would differ from created.
  setNow(created + 60);
  // Texts are compared whole and bound, never read as patterns or SQL.
  for (const char* filter : {R"({"ticker":"ZZZ"})", R"({"setup":"50%"})", R"({"setup":"' OR '1'='1"})",
                             R"({"ticker":"ES\"; DELETE FROM trades; --"})", R"({"ticker":"ES","result":"Losers","oneToOne":"Yes"})"}) {
    SCOPED_TRACE(filter);
    // Some filters come close on purpose: "50%" as a pattern would match t12's "50% fade", and t05
    // is the one losing ES trade but its one-to-one is No.
    const std::string before = snapshot();
    EXPECT_EQ(dao().populateFromTrades(*parseJson(filter), study, "u1"), 0u);
    EXPECT_EQ(snapshot(), before);
  }
  EXPECT_EQ(dao().getStudy(study)->updatedAt, created);
  // The snapshot leaves out the trades table, so its rows are counted here, with the soft-deleted
  // one and the other user's among them.
  EXPECT_EQ(countRows("SELECT COUNT(*) FROM trades"), 15);
}

TEST_F(ResearchDaoTest, FillingRefusesUnreadableDatesAndUnknownStudies) {
  addJournal();
  const std::string study = addStudy();
  const std::string before = snapshot();
  for (const char* filter : {R"({"dateFrom":"yesterday"})", R"({"dateTo":"2024-13-45"})",
                             R"({"period":"All time","dateFrom":"2024-03-01","dateTo":"soon"})"}) {
    SCOPED_TRACE(filter);
    EXPECT_THROW(dao().populateFromTrades(*parseJson(filter), study, "u1"), TradeFilterError);
    EXPECT_EQ(snapshot(), before);
  }
  // An empty filter would keep thirteen trades, so the 0 is due to the study alone, and no entry
  // is left under an id that has no study.
  EXPECT_EQ(dao().populateFromTrades(Json::object(), "no-such-study", "u1"), 0u);
  EXPECT_EQ(snapshot(), before);
}

// Entry days fall while creation times rise: i = 0 makes m100 on 1 March, i = 54 makes m154 on 7
// January. Picking by entry day and showing by creation thus run in opposite directions, and the
// test can tell them apart.
TEST_F(ResearchDaoTest, LastTradesDefaultsToFifty) {
  for (int i = 0; i < 55; ++i) {
    StatsRow r{};
    const std::string id = "m" + std::to_string(100 + i);
    // The row only borrows these characters, so the string must live until addStatsRow has copied
    // them.
    r.id = id.c_str();
    r.createdAt = 2000 + i;
    r.entryDate = ny(2024, 3, 1) - i * 86400;
    addStatsRow(r);
  }
  // The "9" is text and is ignored; read as a number it would give 9 entries instead of 50.
  for (const char* filter : {R"({"period":"Last N trades"})", R"({"period":"Last N trades","tradeCount":"9"})"}) {
    SCOPED_TRACE(filter);
    const std::string study = addStudy();
    EXPECT_EQ(dao().populateFromTrades(*parseJson(filter), study, "u1"), 50u);
    const auto entries = dao().getEntriesForStudy(study);
    // The 50 newest entry days are the first 50 made; m149 was made last.
    EXPECT_EQ(entries.front().tradeId, "m149");
    EXPECT_EQ(entries.back().tradeId, "m100");
    EXPECT_EQ(entries.back().data, Json::object());
  }
}

TEST_F(ResearchDaoTest, BackfillAddsOnlyMissingKeysAndWritesOnlyChangedEntries) {
  addJournal();
  const std::string study = addStudy();
  dao().populateFromTrades(*parseJson(R"({"ticker":"ES"})"), study, "u1");  // t15 t08 t05 t03 t01
  auto entries = dao().getEntriesForStudy(study);
  const int64_t filled = clockSeconds.load();
  EntryChanges stripped;
  stripped.data = *parseJson(R"({"q":"a","_direction":"Short"})");
  // The new data replaces the old as a whole, so the other keys are gone. The clock has not moved,
  // so updatedAt still equals filled and only the back-fill can change it.
  dao().updateEntry(entries[4].id, stripped);  // t01, with a _direction of its own
  stripped.data = *parseJson(R"({"_oneToOne":"No"})");
  dao().updateEntry(entries[3].id, stripped);  // t03, whose statistics have no one-to-one
  const std::string manual = dao().createEntry(*parseJson(R"({"q":"b"})"), study, "u1");
  conn().run("INSERT INTO research_entries (id, study_id, user_id, trade_id, data, created_at, updated_at) "
             "VALUES ('gone', ?, 'u1', 'no-trade', '{}', ?, ?)",
             study, filled, filled);

  setNow(filled + 100);
  dao().backfillTradeMetadata(study);
  entries = dao().getEntriesForStudy(study);
  std::map<std::string, ResearchEntry> byTrade;
  // An entry made by hand has no trade and is keyed by its own id.
  for (const auto& e : entries) byTrade[e.tradeId.value_or(e.id)] = e;
  // Keys already present keep their value and place, and the missing ones are appended. So t01
  // stays Short although its trade is Long.
  EXPECT_EQ(toCompactJson(byTrade["t01"].data),
            R"({"q":"a","_direction":"Short","_result":"take","_scenarioResult":"win","_session":"NY",)"
            R"("_setup":"ORB","_style":"Scalp","_stopType":"Hard","_oneToOne":"Yes"})");
  EXPECT_EQ(toCompactJson(byTrade["t03"].data),
            R"({"_oneToOne":"No","_direction":"Long","_result":"breakeven","_scenarioResult":"BE",)"
            R"("_session":"London","_setup":"VWAP"})");
  EXPECT_EQ(byTrade["t01"].updatedAt, filled + 100);
  EXPECT_EQ(byTrade["t03"].updatedAt, filled + 100);
  for (const char* untouched : {"t15", "t08", "t05"}) EXPECT_EQ(byTrade[untouched].updatedAt, filled) << untouched;
  EXPECT_EQ(byTrade[manual].updatedAt, filled);
  EXPECT_EQ(byTrade["no-trade"].updatedAt, filled);
  EXPECT_EQ(byTrade["no-trade"].data, Json::object());
}

// The back-fill commits on a connection of its own; the entries watch, on the shared one,
// still hears of it and reads the new keys.
TEST_F(ResearchDaoTest, BackfillReachesAnEntriesWatchOfTheSharedConnection) {
  addJournal();
  const std::string study = addStudy();
  dao().populateFromTrades(*parseJson(R"({"ticker":"ES"})"), study, "u1");
  const std::string stripped = dao().getEntriesForStudy(study).front().id;
  EntryChanges changes;
  // Leaves q as the only key, so _direction can return only through the back-fill.
  changes.data = *parseJson(R"({"q":"a"})");
  dao().updateEntry(stripped, changes);
  // Declared before the watch, so they still exist when the watch that writes to them is
  // destroyed.
  std::vector<ResearchEntry> seen;
  int runs = 0;
  auto watch = dao().watchEntries(study, [&](const std::vector<ResearchEntry>& rows) {
    seen = rows;
    ++runs;
  });
  const int before = runs;
  dao().backfillTradeMetadata(study);
  // Exactly one call, and it has been made by the time the back-fill returns.
  EXPECT_EQ(runs, before + 1);
  const auto it = std::find_if(seen.begin(), seen.end(), [&](const ResearchEntry& e) { return e.id == stripped; });
  ASSERT_NE(it, seen.end());
  EXPECT_EQ(it->data.value("q", ""), "a");
  EXPECT_TRUE(it->data.contains("_direction"));
  // Nothing left to add: nothing written, no one woken.
  dao().backfillTradeMetadata(study);
  EXPECT_EQ(runs, before + 1);
}

}  // namespace
}  // namespace vp::db::sheet_tests

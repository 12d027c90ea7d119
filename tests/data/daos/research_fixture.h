/*
 * Sets up a database in which each trade is both input and expected result: a StatsRow holds the
 * column values to store and the entry date and data that a filled entry must show. SetUp fixes
 * zone and clock and makes the template and sheets that later rows refer to by id. A test then
 * calls addJournal once, makes studies with addStudy and works through dao(). The helpers reduce
 * entries to id lists, or dump whole tables as text for a comparison before and after a call.
 */
#pragma once
// A journal of fifteen trades with their statistics rows, under a fixed clock (2024-03-20
// 12:00 UTC) and zone (New York), for the study tests.
#include <optional>
#include <string>
#include <vector>

#include "dao_test_fixture.h"
#include "data/database/daos/research_dao.h"
#include "domain/utils/time_utils.h"

namespace vp::db::sheet_tests {

// Seconds of a New York wall clock.
inline int64_t ny(int y, int mo, int d, int h = 0, int mi = 0) {
  // The offset follows the date, not the machine: midnight on 25 February 2024 is 05:00 UTC, while
  // on 19 March, in summer time, it is 04:00 UTC.
  DateTimeFields f;
  f.year = y, f.month = mo, f.day = d, f.hour = h, f.minute = mi;
  return epochMsFromFields(f, findZone("America/New_York").zone) / 1000;
}

// One trade with its statistics. Rows are filled by position, so the order of the fields must
// match the braces in statsRows, and a field added in the middle shifts all later values. A row
// may stop early: t10 and t13 leave the expected values at their defaults, as no entry is made
// from them.
struct StatsRow {
  // Borrowed, not owned: the text must outlive the row's use.
  const char* id;
  // Decides the order of filled entries and stands in as entry date where entryDate is missing. It
  // is also stored as updated_at.
  int64_t createdAt;
  std::optional<int64_t> entryDate;  // local midnight
  // Only the time of day counts when a date is present. t04 stores 14:00 on 1 January 1970, which
  // is 19:00 UTC, yet its entry is due at 14:00 on 18 March 2024, which is 18:00 UTC. The time
  // therefore has to be read as a local one and cannot simply be added to the day.
  std::optional<int64_t> entryTime;
  std::optional<std::string> ticker;
  std::optional<std::string> session;
  std::optional<std::string> direction;
  std::optional<std::string> scenario;
  std::optional<std::string> result;
  // Above zero is a winner and below zero a loser; zero and no value are neither.
  std::optional<double> r;
  std::optional<bool> oneToOne;
  std::optional<std::string> setup;
  std::optional<std::string> style;
  std::optional<std::string> stop;
  const char* sheet = "s1";
  const char* user = "u1";
  bool deleted = false;
  // What an entry filled from the trade holds.
  int64_t expectedEntryDate = 0;
  // Compact JSON with the keys in the order in which a fill writes them, since the tests compare
  // it as text.
  const char* expectedData = "{}";
};

inline const std::vector<StatsRow>& statsRows() {
  using S = std::optional<std::string>;
  // Built once and never changed, so pointers to its rows stay valid across a test. The expected
  // lists of many filter cases depend on these values together, so changing a single row can alter
  // several of them.
  static const std::vector<StatsRow> rows = {
      {"t01", 1001, ny(2024, 3, 19), ny(2024, 3, 19, 9, 30), S("ES"), S("NY"), S("Long"), S("win"), S("take"), 2.0,
       true, S("ORB"), S("Scalp"), S("Hard"), "s1", "u1", false, ny(2024, 3, 19, 9, 30),
       R"({"_direction":"Long","_result":"take","_scenarioResult":"win","_oneToOne":"Yes","_session":"NY","_setup":"ORB","_style":"Scalp","_stopType":"Hard"})"},
      {"t02", 1002, ny(2024, 3, 19), ny(2024, 3, 19, 10, 15), S("NQ"), S("NY"), S("Short"), S("loss"), S("stop"), -1.0,
       false, S("ORB"), S("Swing"), S("Mental"), "s1", "u1", false, ny(2024, 3, 19, 10, 15),
       R"({"_direction":"Short","_result":"stop","_scenarioResult":"loss","_oneToOne":"No","_session":"NY","_setup":"ORB","_style":"Swing","_stopType":"Mental"})"},
      {"t03", 1003, ny(2024, 3, 19), {}, S("ES"), S("London"), S("Long"), S("BE"), S("breakeven"), 0.0, {}, S("VWAP"),
       {}, {}, "s2", "u1", false, ny(2024, 3, 19),
       R"({"_direction":"Long","_result":"breakeven","_scenarioResult":"BE","_session":"London","_setup":"VWAP"})"},
      // A time of day stored on 1 January 1970 joins the entry's own day.
      {"t04", 1004, ny(2024, 3, 18), ny(1970, 1, 1, 14, 0), S("CL"), S("NY"), S("Short"), S("win"), S("manual_tp"), 1.5,
       true, S("VWAP"), S("Scalp"), S("Hard"), "s1", "u1", false, ny(2024, 3, 18, 14, 0),
       R"({"_direction":"Short","_result":"manual_tp","_scenarioResult":"win","_oneToOne":"Yes","_session":"NY","_setup":"VWAP","_style":"Scalp","_stopType":"Hard"})"},
      {"t05", 1005, ny(2024, 3, 15), ny(2024, 3, 15, 11, 0), S("ES"), S("Asia"), S("Long"), S("loss"), S("manual_sl"),
       -0.5, false, S("ORB"), S("Swing"), S("Hard"), "s2", "u1", false, ny(2024, 3, 15, 11, 0),
       R"({"_direction":"Long","_result":"manual_sl","_scenarioResult":"loss","_oneToOne":"No","_session":"Asia","_setup":"ORB","_style":"Swing","_stopType":"Hard"})"},
      {"t06", 1006, ny(2024, 3, 12), ny(2024, 3, 12, 9, 45), S("GC"), S("NY"), S("Long"), S("win"), S("trailed"), 3.0,
       true, S("ORB"), S("Scalp"), S("Mental"), "s1", "u1", false, ny(2024, 3, 12, 9, 45),
       R"({"_direction":"Long","_result":"trailed","_scenarioResult":"win","_oneToOne":"Yes","_session":"NY","_setup":"ORB","_style":"Scalp","_stopType":"Mental"})"},
      {"t07", 1007, ny(2024, 2, 25), ny(2024, 2, 25, 13, 0), S("NQ"), S("London"), S("Short"), S("loss"), S("stop"),
       -1.0, false, S("Gap"), S("Swing"), S("Hard"), "s1", "u1", false, ny(2024, 2, 25, 13, 0),
       R"({"_direction":"Short","_result":"stop","_scenarioResult":"loss","_oneToOne":"No","_session":"London","_setup":"Gap","_style":"Swing","_stopType":"Hard"})"},
      {"t08", 1008, ny(2024, 1, 10), ny(2024, 1, 10, 15, 30), S("ES"), S("NY"), S("Long"), S("win"), S("take"), 2.5,
       true, S("Gap"), S("Scalp"), S("Hard"), "s2", "u1", false, ny(2024, 1, 10, 15, 30),
       R"({"_direction":"Long","_result":"take","_scenarioResult":"win","_oneToOne":"Yes","_session":"NY","_setup":"Gap","_style":"Scalp","_stopType":"Hard"})"},
      // Created last: the first entry although it is the oldest trade.
      {"t09", 1100, ny(2023, 10, 2), ny(2023, 10, 2, 10, 0), S("CL"), S("Asia"), S("Short"), S("BE"), S("breakeven"),
       0.0, false, S("VWAP"), S("Swing"), S("Mental"), "s1", "u1", false, ny(2023, 10, 2, 10, 0),
       R"({"_direction":"Short","_result":"breakeven","_scenarioResult":"BE","_oneToOne":"No","_session":"Asia","_setup":"VWAP","_style":"Swing","_stopType":"Mental"})"},
      // Soft-deleted, on the newest day.
      {"t10", 1010, ny(2024, 3, 20), ny(2024, 3, 20, 9, 35), S("ES"), S("NY"), S("Long"), S("win"), S("take"), 1.0,
       true, S("ORB"), S("Scalp"), S("Hard"), "s1", "u1", true},
      // No entry date or ticker: the trade's creation and "".
      {"t11", 1011, {}, {}, {}, {}, S("Long"), {}, {}, {}, {}, {}, {}, {}, "s1", "u1", false, 1011,
       R"({"_direction":"Long"})"},
      {"t12", 1012, ny(2024, 3, 14), ny(2024, 3, 14, 10, 0), S("O'NEIL"), S("NY"), S("Long"), S("win"), S("take"), 1.0,
       true, S("50% fade"), S("Scalp"), S("Hard"), "s1", "u1", false, ny(2024, 3, 14, 10, 0),
       R"({"_direction":"Long","_result":"take","_scenarioResult":"win","_oneToOne":"Yes","_session":"NY","_setup":"50% fade","_style":"Scalp","_stopType":"Hard"})"},
      // Another user's.
      {"t13", 1013, ny(2024, 3, 19), ny(2024, 3, 19, 10, 0), S("ES"), S("NY"), S("Long"), S("win"), S("take"), 1.0,
       true, S("ORB"), S("Scalp"), S("Hard"), "s1", "u2"},
      // A time without a date: the trade's creation.
      {"t14", 1014, {}, ny(2024, 3, 17, 10, 0), S("NQ"), {}, S("Long"), {}, {}, {}, {}, {}, {}, {}, "s1", "u1", false,
       1014, R"({"_direction":"Long"})"},
      // No R: neither winner nor loser.
      {"t15", 1015, ny(2024, 3, 16), ny(2024, 3, 16, 12, 0), S("ES"), S("NY"), S("Long"), S("win"), S("take"), {}, true,
       S("ORB"), S("Scalp"), S("Hard"), "s2", "u1", false, ny(2024, 3, 16, 12, 0),
       R"({"_direction":"Long","_result":"take","_scenarioResult":"win","_oneToOne":"Yes","_session":"NY","_setup":"ORB","_style":"Scalp","_stopType":"Hard"})"},
  };
  return rows;
}

class ResearchDaoTest : public SheetDaoTest {
 protected:
  void SetUp() override {
    SheetDaoTest::SetUp();
    setLocalZoneForTesting(findZone("America/New_York").zone);
    // The period cases are counted back from this moment: seven days reach to 12:00 UTC on 13
    // March, which keeps t12 of the 14th and leaves out t06 of the 12th.
    setNow(ny(2024, 3, 20, 8, 0));  // 12:00 UTC
    // The template comes first because both sheets name it, as does each study from addStudy.
    addTemplate("tpl");
    addSheet("s1", "tpl");
    addSheet("s2", "tpl");
  }
  void TearDown() override {
    // The zone is set through a free function and would outlast this fixture, so it is taken back
    // before the next test runs.
    setLocalZoneForTesting(nullptr);
    SheetDaoTest::TearDown();
  }

  ResearchDao& dao() { return db->researchDao(); }

  void addStatsRow(const StatsRow& r) {
    // The cells are an empty map, so whatever a filled entry knows about the trade must come from
    // the statistics row below. A deleted trade gets a deletion time one second after its
    // creation.
    conn().run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at, deleted_at) "
               "VALUES (?, ?, ?, '{}', ?, ?, ?)",
               std::string(r.id), std::string(r.user), std::string(r.sheet), r.createdAt, r.createdAt,
               r.deleted ? std::optional<int64_t>(r.createdAt + 1) : std::optional<int64_t>());
    // Fields without a value are stored as NULL, which is how a row comes to match no filter on
    // that column.
    conn().run("INSERT INTO trade_stats_data (trade_id, user_id, sheet_id, entry_date, entry_time, ticker, session, "
               "direction, scenario_result, trade_result, r_value, one_to_one, setup, style, stop_type) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               std::string(r.id), std::string(r.user), std::string(r.sheet), r.entryDate, r.entryTime, r.ticker,
               r.session, r.direction, r.scenario, r.result, r.r, r.oneToOne, r.setup, r.style, r.stop);
  }
  void addJournal() {
    // Rows go in by list order, not by creation time: t09 is stored before t10 but created last.
    // Reading them back in storage order would not give the expected lists.
    for (const StatsRow& r : statsRows()) addStatsRow(r);
  }
  std::string addStudy(const std::string& name = "Study", const std::optional<std::string>& groupId = {}) {
    // The study starts without entries and belongs to u1, the owner of the journal apart from t13.
    // Names need not be unique; one test makes two studies with the default name.
    NewStudy s;
    s.userId = "u1";
    s.name = name;
    s.groupId = groupId;
    s.templateId = "tpl";
    s.source = "trades";
    return dao().createStudy(s);
  }
  std::vector<std::string> tradeIdsOf(const std::vector<ResearchEntry>& entries) {
    std::vector<std::string> ids;
    // An entry without a trade keeps its place in the list as a dash, so lengths and positions
    // still compare.
    for (const auto& e : entries) ids.push_back(e.tradeId.value_or("-"));
    return ids;
  }
  std::vector<std::string> idsOf(const std::vector<ResearchEntry>& entries) {
    std::vector<std::string> ids;
    for (const auto& e : entries) ids.push_back(e.id);
    return ids;
  }
  // Every row of the research and setup tables, as text, to show that nothing moved.
  std::string snapshot() {
    std::string out;
    for (const char* table : {"research_groups", "research_studies", "research_entries", "setups", "setup_images"}) {
      // The fixed row order makes two dumps of unchanged tables equal. Taking all columns means
      // that a changed time or counter shows up as well as an added or removed row.
      Statement st = conn().prepare(std::string("SELECT * FROM ") + table + " ORDER BY rowid");
      while (st.step()) {
        out += table;
        // A missing value is written as NULL and an empty text as nothing between the bars, so a
        // change from one to the other is seen.
        for (int i = 0; i < st.columnCount(); ++i) out += "|" + st.columnOptText(i).value_or("NULL");
        out += "\n";
      }
    }
    return out;
  }
};

}  // namespace vp::db::sheet_tests

// The read-only connection, its guard and the run_select tool on a real journal file.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "data/database/app_database.h"
#include "mcp/read_only_db.h"
#include "mcp/tools/answer_size.h"
#include "mcp/tools/query_tools.h"

namespace vp::mcp {
namespace {

// Runs statements through the registered query tool against a temporary journal file that
// AppDatabase writes and ReadOnlyDb reads over a connection of its own. SetUp creates the file and
// a first reader; a test that needs other limits or deadlines calls open again, which replaces the
// reader and its tools. Because select and selectWith call the tool's handler, a check covers
// argument reading, the guard, the engine and the JSON answer together. Only the guard's own test
// calls validate directly and needs no file.
class RunSelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root = std::filesystem::temp_directory_path() / ("vp_ro_" + std::to_string(rd()));
    db = std::make_unique<db::AppDatabase>([this] { return root; });
    // Stores a key whose text starts with "whsec", so a test can find a leak by searching the
    // whole answer for it. Going through connection() also means the app's side has opened the
    // journal before the reader is made.
    db->connection().run(
        "INSERT INTO broker_connections (id, user_id, broker_type, display_name, credential_ref, "
        "webhook_signing_key, created_at, updated_at) VALUES ('b1', 'u1', 'mt5', 'MT5', 'ref', 'whsec-very-secret', "
        "0, 0)");
    open();
  }
  void TearDown() override {
    // The tools were registered over the reader, so they go first. The directory goes last, once
    // neither connection holds a file in it.
    tools.clear();
    readOnly.reset();
    db.reset();
    std::filesystem::remove_all(root);
  }
  void open(ReadOnlyDb::Options options = {}) {
    // select uses the tool at index 0. Without the clear, a tool bound to the previous reader
    // would stay in front of the new one.
    tools.clear();
    readOnly = std::make_unique<ReadOnlyDb>([this] { return root / db::AppDatabase::kFileName; }, options);
    registerQueryTools(tools, *readOnly);
  }
  ToolResult selectWith(const Json& args) { return tools.at(0).handler(args); }
  ToolResult select(const std::string& sql) { return selectWith(Json{{"sql", sql}}); }

  std::filesystem::path root;
  std::unique_ptr<db::AppDatabase> db;
  std::unique_ptr<ReadOnlyDb> readOnly;
  ToolList tools;
};

// The full refusal texts. The guard's test expects them as the exception's message, and the tool's
// test expects the same words in the error result.
const char* const kChaining = "Only a single SELECT statement is allowed (no statement chaining).";
const char* const kFirstWord =
    "Only read-only queries are allowed: the statement must start with SELECT or WITH. Writes and schema changes "
    "are blocked.";

// What passes comes back trimmed and without its closing semicolons: "  select 1 ;  ; " runs as
// "select 1", and a no-break space counts as blank. A semicolon anywhere else is refused, even
// inside a literal or a comment, since the guard does not parse SQL. The first word must match
// whole, so SELECTx fails.
TEST(ReadOnlyGuard, AdmitsOneSelectOrWith) {
  const struct {
    const char* sql;
    const char* result;  // the text that runs, or the refusal's message
  } cases[] = {
      {"  select 1 ;  ; ", "select 1"},
      {"SELECT 2;\xC2\xA0;\n", "SELECT 2"},
      {"WITH x AS (SELECT 1) SELECT * FROM x;", "WITH x AS (SELECT 1) SELECT * FROM x"},
      {"SELECTx", kFirstWord},
      {"", "Empty query."},
      {" ;; ", "Empty query."},
      {"SELECT 1; SELECT 2", kChaining},
      {"SELECT 'a;b'", kChaining},
      {"SELECT 1 -- ; comment", kChaining},
      {"PRAGMA table_info(trades)", kFirstWord},
      {"EXPLAIN SELECT 1", kFirstWord},
      {"(SELECT 1)", kFirstWord},
      {"/* c */ SELECT 1", kFirstWord},
      {"DELETE FROM trades", kFirstWord},
  };
  for (const auto& c : cases) {
    // Takes either the accepted text or the refusal's message, so one expected column serves both
    // outcomes.
    std::string got;
    try {
      got = ReadOnlyDb::validate(c.sql);
    } catch (const ReadOnlyQueryException& e) {
      got = e.message();
    }
    EXPECT_EQ(got, c.result) << "[" << c.sql << "]";
  }
}

TEST_F(RunSelectTest, AnswersColumnsRowsAndTruncation) {
  // Compared as a whole string, which fixes the key order and the form of each value type. The
  // bytes 00 ff 10 are AP8Q in base64, and the prefix tells a blob from ordinary text.
  EXPECT_EQ(select("select 1 as a, 'x' as b, null as c, 2.5 as d, x'00ff10' as e;").text,
            "{\"columns\":[\"a\",\"b\",\"c\",\"d\",\"e\"],\"rowCount\":1,\"truncated\":false,"
            "\"rows\":[[1,\"x\",null,2.5,\"base64:AP8Q\"]]}");
  // 6000 rows exceed both the default cap of 1000 and the hard cap of 5000, so either one shows up
  // as a truncated answer.
  const std::string sixThousand =
      "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 6000) SELECT n FROM r";
  const struct {
    const char* name;
    Json maxRows;  // null: not given
    std::string sql;
    size_t rowCount;
    bool truncated;
  } cases[] = {
      {"default cap", nullptr, sixThousand, 1000, true},
      {"0 reads as 1", 0, sixThousand, 1, true},
      {"negative reads as 1", -4, sixThousand, 1, true},
      {"hard cap", 10000, sixThousand, 5000, true},
      {"cut toward zero", 2.9, sixThousand, 2, true},
      {"huge saturates to the cap", 1e300, sixThousand, 5000, true},
      {"exactly the cap is not truncated", 3, "SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3", 3, false},
      {"pragma table function", nullptr, "SELECT name, type FROM pragma_table_info('trade_stats_data')", 0, false},
      {"schema listing", nullptr, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", 0, false},
  };
  for (const auto& c : cases) {
    Json args = {{"sql", c.sql}};
    // A null in the table leaves the argument out entirely, which is how the default cap gets
    // tested.
    if (!c.maxRows.is_null()) args["maxRows"] = c.maxRows;
    ToolResult r = selectWith(args);
    ASSERT_FALSE(r.isError) << c.name << ": " << r.text;
    Json a = Json::parse(r.text);
    // A rowCount of 0 marks the listings whose length follows the schema; for them only a lower
    // bound of more than 20 is checked.
    if (c.rowCount) {
      EXPECT_EQ(a["rowCount"], c.rowCount) << c.name;
    } else {
      EXPECT_GT(a["rowCount"].get<int>(), 20) << c.name;
    }
    EXPECT_EQ(a["rows"].size(), a["rowCount"].get<size_t>()) << c.name;
    EXPECT_EQ(a["truncated"], c.truncated) << c.name;
  }
}

TEST_F(RunSelectTest, RefusalsAndEngineFailuresAreErrorResults) {
  // The cases fail at different stages. The first two never pass the guard. The writes behind WITH
  // satisfy its first-word rule and are stopped by the engine's own checks. Wrong arguments are
  // reported by name. SELECT 1e999 is valid SQL, but its infinite result has no JSON form.
  const struct {
    const char* name;
    Json args;
    std::string part;  // a part of the error text
  } cases[] = {
      {"chaining", {{"sql", "SELECT 1; DROP TABLE trades"}}, kChaining},
      {"first word", {{"sql", "PRAGMA query_only = OFF"}}, kFirstWord},
      {"write inside WITH", {{"sql", "WITH x AS (SELECT 1) DELETE FROM trades"}}, "not authorized"},
      {"insert inside WITH", {{"sql", "WITH x AS (SELECT 1) INSERT INTO sheets (id) SELECT 1 FROM x"}}, "not authorized"},
      {"schema write inside WITH", {{"sql", "WITH x AS (SELECT 1) UPDATE sqlite_master SET sql = ''"}}, "SQLite error"},
      {"load_extension", {{"sql", "SELECT load_extension('x')"}}, "not authorized"},
      {"value too large", {{"sql", "SELECT zeroblob(1e9)"}}, "too big"},
      {"syntax", {{"sql", "SELECT FROM WHERE"}}, "syntax error"},
      {"sql not text", {{"sql", 3}}, "sql"},
      {"sql missing", Json::object(), "sql"},
      {"maxRows not a number", {{"sql", "SELECT 1"}, {"maxRows", true}}, "maxRows"},
      {"value JSON cannot hold", {{"sql", "SELECT 1e999"}}, "Infinity"},
  };
  for (const auto& c : cases) {
    ToolResult r = selectWith(c.args);
    EXPECT_TRUE(r.isError) << c.name;
    EXPECT_NE(r.text.find(c.part), std::string::npos) << c.name << ": " << r.text;
  }
  // A guard refusal answers its message alone.
  EXPECT_EQ(select("select 1; select 2").text, kChaining);
  // A megabyte of SQL is just a long statement.
  ToolResult big = select("SELECT length('" + std::string(1 << 20, 'a') + "') AS n");
  // Only the start of the text is printed, so a failure does not put a megabyte into the log.
  ASSERT_FALSE(big.isError) << big.text.substr(0, 200);
  EXPECT_EQ(Json::parse(big.text)["rows"][0][0], 1 << 20);
}

TEST_F(RunSelectTest, SecretColumnsReadAsNull) {
  // The key is read directly, through a function in a subquery, and as a filter. In the filter it
  // is null as well, so LIKE matches no row; otherwise the id "b1" would reveal what the key
  // starts with.
  for (const char* sql : {"SELECT webhook_signing_key FROM broker_connections",
                          "SELECT * FROM (SELECT upper(webhook_signing_key) FROM broker_connections)",
                          "SELECT id FROM broker_connections WHERE webhook_signing_key LIKE 'whsec%'"}) {
    ToolResult r = select(sql);
    ASSERT_FALSE(r.isError) << sql << ": " << r.text;
    EXPECT_EQ(r.text.find("whsec"), std::string::npos) << sql;
    Json rows = Json::parse(r.text)["rows"];
    if (!rows.empty()) {
      // Needed beside the text search: upper() would turn a leaked key into "WHSEC", which the
      // search for the lower-case form misses.
      EXPECT_TRUE(rows[0][0].is_null()) << sql;
    }
  }
  // SELECT * must go on working, with the row present and the columns around the hidden one
  // intact.
  Json all = Json::parse(select("SELECT * FROM broker_connections").text);
  ASSERT_EQ(all["rows"].size(), 1u);
  EXPECT_EQ(all["rows"][0][0], "b1");  // the other columns read as stored
}

TEST_F(RunSelectTest, EndlessQueryIsInterruptedWhileTheAppWrites) {
  open({.busyTimeoutMs = 4000, .deadline = std::chrono::milliseconds(300)});
  ToolResult endless;
  std::thread reader([&] {
    endless = select("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT count(*) FROM r");
  });
  // Gives the endless read time to start, yet leaves the write well inside its 300 ms.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_NO_THROW(db->connection().run(
      "INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES ('w', 'u1', 'W', 0, 0)"));
  // The result is written on the reader thread, so it may be looked at only after the join.
  reader.join();
  EXPECT_TRUE(endless.isError);
  EXPECT_NE(endless.text.find("interrupted"), std::string::npos) << endless.text;
  // The deadline is per call: the connection goes on.
  EXPECT_EQ(select("SELECT count(*) AS n FROM table_templates").text,
            "{\"columns\":[\"n\"],\"rowCount\":1,\"truncated\":false,\"rows\":[[1]]}");
}

TEST_F(RunSelectTest, LockedOrMissingFileFailsTheCallOnly) {
  // A short wait for the lock, so the blocked call fails after about 200 ms.
  open({.busyTimeoutMs = 200});
  // With the write-ahead log only an exclusive locking mode keeps a reader out.
  db->connection().execute("PRAGMA locking_mode = EXCLUSIVE");
  db->connection().execute("BEGIN EXCLUSIVE");
  db->connection().execute("DELETE FROM chat_history");
  ToolResult locked = select("SELECT count(*) FROM trades");
  db->connection().execute("COMMIT");
  // Switching the mode back does not free the file by itself: SQLite drops the lock at the next
  // access to the database, which is why a query follows.
  db->connection().execute("PRAGMA locking_mode = NORMAL");
  db->connection().queryInt("SELECT count(*) FROM trades");  // gives the lock up
  EXPECT_TRUE(locked.isError);
  EXPECT_NE(locked.text.find("locked"), std::string::npos) << locked.text;
  // The same reader answers once the lock is gone, without being opened again.
  EXPECT_FALSE(select("SELECT count(*) FROM trades").isError);

  db->close();
  // An open reader could go on reading a file already removed on some platforms. Disposing of it
  // forces the next call to open the path anew, and that is the failure wanted here.
  readOnly->dispose();
  std::filesystem::remove(root / db::AppDatabase::kFileName);
  ToolResult missing = select("SELECT 1");
  EXPECT_TRUE(missing.isError);
  EXPECT_NE(missing.text.find("unable to open"), std::string::npos) << missing.text;
  // A failed open must leave the reader closed, so that a later call tries again instead of using
  // a broken handle.
  EXPECT_FALSE(readOnly->isOpen());
  db = std::make_unique<db::AppDatabase>([this] { return root; });
  // Called for its effect: the new journal has to exist before the reader, which is still the same
  // object, opens it.
  db->connection();
  EXPECT_FALSE(select("SELECT 1").isError);
}

TEST_F(RunSelectTest, ALongReadDoesNotHoldUpTheAppsSave) {
  // Longer than the app's busy time-out: with a rollback journal the save failed.
  open({.busyTimeoutMs = 4000, .deadline = std::chrono::milliseconds(7000)});
  std::atomic<bool> readerDone{false};
  ToolResult longRead;
  std::thread reader([&] {
    // The recursion alone touches no table. Joining a count over broker_connections makes the
    // statement read the journal file itself, so it really competes with the save; the count is
    // one row and does not change the result.
    longRead = select(
        "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
        "SELECT count(*) FROM r, (SELECT count(*) FROM broker_connections)");
    readerDone = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto saveStarted = std::chrono::steady_clock::now();
  // A save as the app makes it: several inserts in one transaction, parents first, from template
  // to sheet to trade.
  EXPECT_NO_THROW(db->connection().transaction([&] {
    db->connection().run(
        "INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES ('tp', 'u1', 'T', 0, 0)");
    db->connection().run(
        "INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
        "VALUES ('s1', 'u1', 'tp', 'S', 0, 0)");
    db->connection().run(
        "INSERT INTO trades (id, user_id, sheet_id, data, sort_order, created_at, updated_at) "
        "VALUES ('t-saved', 'u1', 's1', '{}', 0, 0, 0)");
  }));
  // Taken in microseconds and divided, so that a save of less than a millisecond does not print as
  // 0. The figure is recorded but not asserted, because it depends on the machine.
  const auto saveMs =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - saveStarted).count() /
      1000.0;
  RecordProperty("save_ms_during_long_read", std::to_string(saveMs));
  std::printf("save during a long read: %.2f ms\n", saveMs);
  // The save is done while the read still runs.
  EXPECT_FALSE(readerDone.load());
  // Ends the statement from this thread while the other one is inside it. Without this the join
  // would wait for the 7 second deadline.
  readOnly->dispose();  // ends the read now
  reader.join();
  EXPECT_TRUE(longRead.isError);
  EXPECT_EQ(db->connection().queryText("SELECT id FROM trades"), "t-saved");
}

TEST_F(RunSelectTest, OneLongFunctionCallEndsAtTheDeadline) {
  // Values past the usual length bound, so that one call has enough to chew on.
  open({.busyTimeoutMs = 4000, .deadline = std::chrono::milliseconds(300), .maxValueBytes = 16 * 1024 * 1024});
  // Each is one call that SQLite's own function runs for hours over these values.
  const char* const cases[] = {
      "SELECT instr(hex(zeroblob(4000000)), hex(zeroblob(2000000)) || '1')",
      // Fewer places to try than compares between two looks at the clock, each a long one.
      "SELECT instr(hex(zeroblob(4005000)), hex(zeroblob(4000000)) || '1')",
      "SELECT replace(hex(zeroblob(4005000)), hex(zeroblob(4000000)) || '1', '')",
      "SELECT hex(zeroblob(4000000)) LIKE '%' || hex(zeroblob(20000)) || '1'",
      "SELECT hex(zeroblob(4000000)) GLOB '*' || hex(zeroblob(20000)) || '1'",
  };
  for (const char* sql : cases) {
    // SQLite looks for an interrupt between the steps of a statement, not inside a function, so
    // these calls end in time only if the function itself watches the deadline.
    ToolResult r = select(sql);
    EXPECT_TRUE(r.isError) << sql;
    EXPECT_NE(r.text.find("interrupted"), std::string::npos) << sql << ": " << r.text;
  }
  // The same function answers normally on the same connection after the interrupted calls.
  EXPECT_FALSE(select("SELECT instr('abc', 'c')").isError);
}

// Whatever a statement asks for, SQLite's own limits, the list of functions it may call and
// the deadline end it in time and within memory, and say why.
TEST_F(RunSelectTest, EveryStatementIsBounded) {
  open({.busyTimeoutMs = 4000, .deadline = std::chrono::milliseconds(500)});
  // Joins n copies with the glue between them: "1", 3 and " + " give "1 + 1 + 1". Addition groups
  // to the left, so 300 terms nest about 300 deep.
  auto repeated = [](const std::string& item, int n, const char* glue) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? glue : "") + item;
    return out;
  };
  // Two objects of 30,000 keys each: the engine's merge patch compares every key with
  // every other one, in one call the deadline cannot stop.
  const std::string keys =
      "(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
      "SELECT json_group_object('k' || i, i) FROM n)";
  // Most of these are refused by a limit or the function list before much work is done. In the row
  // case each value is 1.5 MB and the two together are 3 MB; the ORDER BY makes the engine carry
  // them as one record.
  const struct {
    const char* name;
    std::string sql;
    std::string part;  // a part of the error text
  } cases[] = {
      {"fts3_tokenizer hands out a code address", "SELECT fts3_tokenizer('simple')", "not authorized"},
      {"json_patch of two large objects", "SELECT length(json_patch(" + keys + ", " + keys + "))", "not authorized"},
      {"200 columns of zeroblob(16000000)",
       "SELECT " + repeated("zeroblob(16000000)", 200, ", ") + " FROM (SELECT 1)", "too many columns"},
      {"one value past the length bound", "SELECT randomblob(3000000) FROM (SELECT 1)", "too big"},
      {"a row past the length bound", "SELECT * FROM (SELECT zeroblob(1500000), zeroblob(1500000)) ORDER BY 1",
       "too big"},
      {"100 compound terms", repeated("SELECT 1", 100, " UNION ALL "), "too many terms in compound SELECT"},
      {"an expression 300 deep", "SELECT " + repeated("1", 300, " + "), "Expression tree is too large"},
  };
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    ToolResult r = select(c.sql);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(r.isError) << c.name << ": " << r.text.substr(0, 200);
    EXPECT_NE(r.text.find(c.part), std::string::npos) << c.name << ": " << r.text.substr(0, 200);
    EXPECT_LT(took, std::chrono::seconds(5)) << c.name;  // only a hang would miss this
  }
  // What journals need still runs: functions of the list, a JSON read, a window.
  ToolResult ok = select(
      "SELECT upper(substr('abc', 2)), json_extract('{\"a\":[1,2]}', '$.a[1]'), '{\"b\":3}' ->> '$.b', "
      "round(avg(x) OVER (), 1), strftime('%Y', '2026-03-05') FROM (SELECT 1 AS x UNION ALL SELECT 2)");
  ASSERT_FALSE(ok.isError) << ok.text;
  // Element 1 of the array is 2, as JSON paths count from zero, and the window average of 1 and 2
  // is 1.5 on each row.
  EXPECT_EQ(Json::parse(ok.text)["rows"][0], Json::parse(R"(["BC", 2, 3, 1.5, "2026"])"));
  // Syntax that is not written as a function call must get through as well. SQLite runs LIKE as a
  // call to its like function, so a function list without it would refuse the operator.
  ToolResult forms = select(
      "SELECT count(*), coalesce(NULL, 'x'), CAST('7' AS INTEGER), CASE WHEN 2 BETWEEN 1 AND 3 THEN 'in' END, "
      "'A' = 'a' COLLATE NOCASE, 2 IN (SELECT value FROM json_each('[1,2]')), EXISTS (SELECT 1 FROM trades), "
      "'abc' LIKE 'A%' FROM json_each('[1,2,3]')");
  ASSERT_FALSE(forms.isError) << forms.text;
  // Comparisons answer 1 or 0. EXISTS gives 0 because this journal has no trades, and LIKE ignores
  // the case of ASCII letters.
  EXPECT_EQ(Json::parse(forms.text)["rows"][0], Json::parse(R"([3, "x", 7, "in", 1, 1, 0, 1])"));
}

// The cap counts the answer as it goes out: each quote of a cell is 4 bytes there.
TEST_F(RunSelectTest, TheAnswerIsCappedAsSent) {
  // A quote in a cell becomes \" in the answer's JSON, and escaping that text once more for
  // sending makes it \\\", 4 bytes. A row of 100,000 quotes thus takes 400,000 bytes: two rows fit
  // into 1,048,576 and a third would not.
  const size_t cap = 1024 * 1024;
  open({.maxAnswerBytes = cap});
  ToolResult r = selectWith(Json{{"sql", "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 20) "
                                         "SELECT n, replace(hex(zeroblob(50000)), '0', '\"') || char(1) AS q FROM r"},
                                 {"maxRows", 100}});
  ASSERT_FALSE(r.isError) << r.text.substr(0, 200);
  // Measured after the second escaping and with the envelope added, since the plain size of the
  // text would look far smaller.
  EXPECT_LE(escapedSize(r.text) + kAnswerEnvelopeBytes, cap);
  Json answer = Json::parse(r.text);
  EXPECT_EQ(answer["truncated"], true);
  EXPECT_EQ(answer["rowCount"], 2);  // each row's 100,000 quotes take 400 KB sent
}

TEST_F(RunSelectTest, BoundedFunctionsAnswerAsSqlitesOwn) {
  // Each expression runs on a plain SQLite connection and through the tool, and the answers must
  // agree. The list leans on the edges: NULL arguments, empty patterns, numbers and blobs as
  // input, multi-byte characters, and open or reversed GLOB sets.
  const char* const expressions[] = {
      "instr('abc', 'c')", "instr('h\xC3\xA9llo', 'l')", "instr(x'010203', x'0203')", "instr('abc', '')",
      "instr(NULL, 'a')", "instr('a', NULL)", "instr(12345, 34)", "instr(x'41', 'A')", "instr('abc', 'abcd')",
      "replace('aaa', 'a', 'bb')", "replace('abc', '', 'x')", "replace(NULL, 'a', 'b')", "replace('abc', 'b', NULL)",
      "replace(123, 2, 9)", "replace('h\xC3\xA9h\xC3\xA9', '\xC3\xA9', 'e')",
      "trim('xxaxx', 'x')", "ltrim('\xC3\xA9" "a\xC3\xA9', '\xC3\xA9')", "rtrim('abccb', 'cb')", "trim('abc', NULL)",
      "trim(NULL, 'a')", "trim('aaa', 'a')", "trim('abc', '')",
      "'ABC' LIKE 'a%'", "'aXc' LIKE 'a_c'", "'a%c' LIKE 'a\\%c' ESCAPE '\\'", "'abc' LIKE 'a\\%c' ESCAPE '\\'",
      "'\xC3\x89' LIKE '\xC3\xA9'", "'' LIKE '%'", "'abc' LIKE '%b%'", "'abc' LIKE '%%c'", "'ab' LIKE 'a__'",
      "NULL LIKE 'a'", "'a' LIKE NULL", "'a' LIKE 'a' ESCAPE NULL", "'\xC3\xA9t\xC3\xA9' LIKE '_t_'",
      "'abc' GLOB 'a*'", "'abc' GLOB 'A*'", "'b' GLOB '[a-c]'", "'d' GLOB '[^a-c]'", "']' GLOB '[]]'",
      "'a-' GLOB 'a[-]'", "'x' GLOB '[x'", "'abc' GLOB '*?c'", "'-' GLOB '[a-]'", "'b' GLOB '[c-a]'",
      "'mississippi' GLOB '*sip*'", "'mississippi' LIKE '%iss%ppi'",
  };
  sqlite3* plain = nullptr;
  ASSERT_EQ(sqlite3_open_v2(":memory:", &plain, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  for (const char* e : expressions) {
    // quote() writes the value as an SQL literal, so a difference in type shows too: the number 1
    // and the text '1' give different strings.
    const std::string sql = std::string("SELECT quote(") + e + ")";
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(plain, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW) << sql;
    // Copied into a string before the finalize, because the column's text is freed with the
    // statement.
    const std::string expected = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    ToolResult r = select(sql);
    ASSERT_FALSE(r.isError) << sql << ": " << r.text;
    EXPECT_EQ(Json::parse(r.text)["rows"][0][0], expected) << sql;
  }
  // ESCAPE takes exactly one character, so both two and none are errors.
  const char* const failing[] = {"SELECT 'a' LIKE 'a' ESCAPE 'ab'", "SELECT 'a' LIKE 'a' ESCAPE ''"};
  for (const char* sql : failing) {
    ASSERT_NE(sqlite3_exec(plain, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    ToolResult r = select(sql);
    EXPECT_TRUE(r.isError) << sql;
    // The tool's error must contain the very message SQLite gives. It is read from the plain
    // connection, whose last call was the failing one.
    EXPECT_NE(r.text.find(sqlite3_errmsg(plain)), std::string::npos) << sql << ": " << r.text;
  }
  sqlite3_close_v2(plain);
}

TEST_F(RunSelectTest, TheAnswerStopsBeforeItsByteBound) {
  // 1,000,000 bytes become 1,333,336 base64 characters. Three rows make about 4.0 million, below
  // the bound of 4,194,304, and a fourth would pass it. With 20 rows and a maxRows of 100, only
  // the byte bound can cut the answer.
  open({.maxAnswerBytes = 4 * 1024 * 1024});
  ToolResult r = selectWith(Json{
      {"sql", "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 20) "
              "SELECT n, zeroblob(1000000) AS b FROM r"},
      {"maxRows", 100}});
  ASSERT_FALSE(r.isError) << r.text.substr(0, 200);
  EXPECT_LE(r.text.size(), 4u * 1024 * 1024);
  Json answer = Json::parse(r.text);
  EXPECT_EQ(answer["truncated"], true);
  EXPECT_EQ(answer["rowCount"], 3);  // 1 MB of bytes is 1.33 MB of base64
  EXPECT_EQ(answer["rows"].size(), 3u);
  // A row alone past the bound: no rows, truncated.
  open({.maxAnswerBytes = 1000});
  // 2000 bytes are 2668 characters of base64, more than the whole bound of 1000, so even the first
  // row is left out and the call still succeeds.
  Json alone = Json::parse(select("SELECT zeroblob(2000)").text);
  EXPECT_EQ(alone["rowCount"], 0);
  EXPECT_EQ(alone["truncated"], true);
}

}  // namespace
}  // namespace vp::mcp

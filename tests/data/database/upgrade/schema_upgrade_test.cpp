// Older database files brought to the current version: the order of the steps, what
// fixtures at several old versions hold afterwards, upgrades cut short after a step and
// finished at the next open, and the templates whose deleted columns block inserts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/database/app_database.h"
#include "data/database/schema/schema.h"
#include "data/database/schema/upgrade_steps.h"
#include "data/database/seed/field_registry_seed.h"
#include "domain/utils/time_utils.h"
#include "legacy_fixture.h"

namespace vp::db {
namespace {

namespace fs = std::filesystem;

// The frozen time, in milliseconds. With a real clock, stamps written during two upgrades could
// differ and the comparison of their dumps would fail.
constexpr int64_t kFrozenMs = 1'700'000'000'000;

// The complete execution order of the steps.
const std::vector<int>& fullOrder() {
  // Built on the first call and kept. The numbers 6, 30, 64 and 65 do not occur, and three steps
  // run later than their number suggests: 33 after 37, 63 after 68 and 90 after 92. A new step at
  // the end means raising the last bound.
  static const std::vector<int> order = [] {
    std::vector<int> o = {2, 3, 4, 5};
    for (int v = 7; v <= 29; ++v) o.push_back(v);
    for (int v : {31, 32, 34, 35, 36, 37, 33}) o.push_back(v);
    for (int v = 38; v <= 62; ++v) o.push_back(v);
    for (int v : {66, 67, 68, 63}) o.push_back(v);
    for (int v = 69; v <= 89; ++v) o.push_back(v);
    for (int v : {91, 92, 90}) o.push_back(v);
    for (int v = 93; v <= 118; ++v) o.push_back(v);
    return o;
  }();
  return order;
}

// Gives each test a folder of its own and a stopped clock. The tests build an old file with
// makeFixture, then either open it through AppDatabase, as a program would, or call upgradeSchema
// on a bare connection to watch or stop single steps.
class SchemaUpgradeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random number keeps test processes that run at the same time out of each other's
    // folders.
    std::random_device rd;
    _root = fs::temp_directory_path() / ("vp_upgrade_" + std::to_string(rd()));
    fs::create_directories(_root);
    setClockForTesting([] { return kFrozenMs; });
  }
  void TearDown() override {
    // The observer and the clock are set through free functions and outlive the fixture object.
    // Clearing them here also covers a test that an ASSERT ended early, so the next one does not
    // inherit a throwing observer.
    upgrade::setStepObserverForTesting({});
    setClockForTesting({});
    fs::remove_all(_root);
  }

  // Only forms the path; makeFixture creates the folder.
  fs::path folder(const std::string& name) { return _root / name; }

  // A file at `version` with a default template, a sheet (or the journal or template the
  // trades pointed at back then) and three trades, one of them soft-deleted.
  fs::path makeFixture(const std::string& name, int version) {
    const fs::path dir = folder(name);
    fs::create_directories(dir);
    // The name AppDatabase itself looks for, so a test that hands it this folder opens this very
    // file.
    auto c = Connection::open((dir / AppDatabase::kFileName).string());
    legacy::createLegacySchema(*c, version);
    // createLegacySchema ends with the checks switched on.
    c->execute("PRAGMA foreign_keys = OFF");
    // Step 8 adds two columns to the registry, so older files get a single row by hand instead of
    // the seed.
    if (version >= 8) {
      seedFieldRegistry(*c);
    } else {
      c->execute(
          "INSERT INTO field_registry (semantic_type, data_type, is_required_for_stats, "
          "default_display_name, category) VALUES ('TICKER', 'dropdown', 1, 'Ticker', 'core')");
    }
    // The template is marked as a system one from 21 on, although the column exists from 13. Its
    // name changes with the version too: My Sheet up to 107 and the later name from 108.
    const bool system = version >= 21;
    c->run("INSERT INTO table_templates (id, user_id, name, is_default, created_at, "
           "updated_at) VALUES ('tpl1', 'u1', ?, 1, 100, 100)",
           std::string(version >= 108 ? "Vorn Plix Template" : "My Sheet"));
    if (system) c->execute("UPDATE table_templates SET is_system = 1 WHERE id = 'tpl1'");
    struct Col {
      const char* id;
      const char* type;
      const char* dataType;
      const char* options;
    };
    // The typed columns as they stood at this version. The result list gains Break-even at 52, and
    // the last column is c_style of type STYLE up to 73, then c_level of type ENTRY_LEVEL. The ids
    // are the keys of the trades' cells below.
    std::vector<Col> cols = {
        {"c_entry", "ENTRY_DATETIME", "datetime", nullptr},
        {"c_ticker", "TICKER", "dropdown", R"(["ES"])"},
        {"c_dir", "DIRECTION", "dropdown", R"(["Long","Short"])"},
        {"c_result", "TRADE_RESULT", "dropdown",
         version < 52 ? R"(["Win","Loss"])" : R"(["Win","Loss","Break-even"])"},
        {"c_reason", "EXIT_REASON", "dropdown", R"(["TP Hit","SL Hit"])"},
        {"c_pnl", "PNL_NET", "number", nullptr},
        {version < 74 ? "c_style" : "c_level", version < 74 ? "STYLE" : "ENTRY_LEVEL",
         "dropdown", nullptr},
    };
    int sort = 0;
    for (const Col& col : cols) {
      // The type serves as display name as well, and a column without options gets NULL rather
      // than an empty list.
      c->run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, "
             "data_type, sort_order, dropdown_options, created_at, updated_at) "
             "VALUES (?, 'tpl1', ?, ?, ?, ?, ?, 100, 100)",
             std::string(col.id), std::string(col.type), std::string(col.type),
             std::string(col.dataType), sort++,
             col.options ? std::optional<std::string>(col.options) : std::nullopt);
    }
    // Below 14 the sheet goes by the template's id: the journal inserted for 12 and 13 is called
    // tpl1, and the tests expect trades of still older files to end on a sheet of that id.
    const std::string sheetId = version >= 14 ? "s1" : "tpl1";
    if (version >= 14) {
      c->execute(
          "INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
          "VALUES ('s1', 'u1', 'tpl1', 'My Trades', 100, 100)");
    } else if (version >= 12) {
      c->execute(
          "INSERT INTO journals (id, user_id, template_id, name, is_default, created_at, "
          "updated_at) VALUES ('tpl1', 'u1', 'tpl1', 'My Sheet', 1, 100, 100)");
    }
    const std::string data1 =
        R"({"c_entry":"2024-01-15T10:00:00.000Z","c_ticker":"ES","c_dir":"Long",)"
        R"("c_result":"Win","c_pnl":100,"c_reason":"TP Hit"})";
    const std::string data2 =
        R"({"c_entry":"2024-01-16T10:00:00.000Z","c_ticker":"NQ","c_dir":"Short",)"
        R"("c_result":"Loss","c_pnl":-50,"c_reason":"SL Hit"})";
    // The deleted trade has neither an entry date nor a direction, so the steps also meet a trade
    // with cells missing.
    const std::string data3 = R"({"c_ticker":"CL","c_result":"Win"})";
    // The link column follows the version: template_id up to 11, template_id with a NULL
    // journal_id at 12 and 13, sheet_id from 14. At 12 the upgrade thus has to find the sheet from
    // the template. Names and values are joined into the statement in the same order, so the two
    // lists must stay the same length.
    const std::string link =
        version < 12 ? "template_id" : (version < 14 ? "template_id, journal_id" : "sheet_id");
    const std::string linkValues =
        version < 12 ? "'tpl1'" : (version < 14 ? "'tpl1', NULL" : "'" + sheetId + "'");
    for (const auto& [id, data, deleted] :
         std::vector<std::tuple<std::string, std::string, bool>>{
             {"t1", data1, false}, {"t2", data2, false}, {"t3", data3, true}}) {
      c->run("INSERT INTO trades (id, user_id, data, sort_order, created_at, updated_at, "
             "deleted_at, " + link + ") VALUES (?, 'u1', ?, 0, 100, 100, ?, " + linkValues + ")",
             id, data, deleted ? std::optional<int64_t>(200) : std::nullopt);
    }
    // A stale statistics row of the deleted trade.
    c->execute("INSERT INTO trade_stats_data (trade_id, user_id) VALUES ('t3', 'u1')");
    c->execute("PRAGMA foreign_keys = ON");
    // Closed before the folder is handed out, so the test's own connection is the only one on the
    // file.
    c->close();
    return dir;
  }

  fs::path _root;
};

// Without a value the result is -1, which no expected count can equal by accident.
int64_t count(Connection& c, const std::string& sql) { return c.queryInt(sql).value_or(-1); }

// Every table and column of a created file is in the upgraded one.
void expectFinalSchema(Connection& c, const std::string& label) {
  // Looks for what must be there and does not notice extra columns. An ASSERT that fails here
  // leaves this helper, while the calling test goes on.
  for (const TableCore* table : allTables()) {
    ASSERT_TRUE(c.tableExists(table->name())) << label << ": " << table->name();
    for (const auto& column : table->columnNames()) {
      EXPECT_TRUE(c.columnExists(table->name(), column))
          << label << ": " << table->name() << "." << column;
    }
  }
  EXPECT_FALSE(c.tableExists("specific_shared_trades")) << label;
  EXPECT_FALSE(c.tableExists("journals")) << label;
}

// Runs the upgrade on an open connection and returns the step numbers in the order the observer
// saw them. The observer refers to the local vector, so it has to be removed before the function
// returns.
std::vector<int> recordOrder(SchemaUpgradeTest&, Connection& c, int from) {
  std::vector<int> seen;
  upgrade::setStepObserverForTesting([&](int v) { seen.push_back(v); });
  upgradeSchema(c, from, kSchemaVersion);
  upgrade::setStepObserverForTesting({});
  return seen;
}

TEST_F(SchemaUpgradeTest, StepsRunInTheirFixedOrderFromEveryStartingVersion) {
  struct Case {
    int from;
  };
  // The starts lie on both sides of the steps that run out of order. From 32, step 33 comes after
  // 37; from 33 it is left out. From 62 the run begins 66, 67, 68, 63, 69, and from 65 it lacks
  // the 63. From 89, step 90 follows 92; from 90 it is gone.
  static const Case cases[] = {{1}, {32}, {33}, {62}, {65}, {89}, {90}, {110}, {115}};
  for (const Case& k : cases) {
    const fs::path dir = makeFixture("order" + std::to_string(k.from), k.from);
    auto c = Connection::open((dir / AppDatabase::kFileName).string());
    std::vector<int> expected;
    for (int v : fullOrder()) {
      // A step is due by its number and not by its place in the list: at a start of 65, step 63 is
      // dropped although it stands behind 68.
      if (v > k.from) expected.push_back(v);
    }
    EXPECT_EQ(recordOrder(*this, *c, k.from), expected) << "from " << k.from;
  }
}

TEST_F(SchemaUpgradeTest, FixturesAtOldVersionsOpenAtTheCurrentVersionWithTheirData) {
  static const int versions[] = {1, 12, 30, 40, 62, 90, 106, 110, 115};
  for (int version : versions) {
    const std::string label = "from " + std::to_string(version);
    const fs::path dir = makeFixture("fx" + std::to_string(version), version);
    // The callback refers to dir, so dir has to outlive db. The file is opened and upgraded inside
    // connection().
    AppDatabase db([&] { return dir; });
    Connection& c = db.connection();
    // Written as a number, so a new schema version has to be entered here and in the other tests
    // that expect 118.
    EXPECT_EQ(c.userVersion(), 118) << label;
    expectFinalSchema(c, label);
    // The count is the same for each start, even for a file of version 1 that began with a single
    // registry row.
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM field_registry"), 77) << label;
    // The soft-deleted trade counts as well: the upgrade keeps it.
    EXPECT_EQ(count(c, "SELECT COUNT(*) FROM trades"), 3) << label;
    const std::string sheet = version >= 14 ? "s1" : "tpl1";
    EXPECT_EQ(c.queryText("SELECT sheet_id FROM trades WHERE id = 't1'"), sheet) << label;
    EXPECT_EQ(c.queryText("SELECT name FROM table_templates WHERE id = 'tpl1'"),
              "Vorn Plix Template")
        << label;
    // Cells: results end as "Win"; exit reasons "TP Hit" became "Take Profit" at step 52.
    EXPECT_EQ(c.queryText("SELECT json_extract(data, '$.c_result') FROM trades WHERE id = 't1'"),
              "Win")
        << label;
    EXPECT_EQ(c.queryText("SELECT json_extract(data, '$.c_reason') FROM trades WHERE id = 't1'"),
              version < 52 ? "Take Profit" : "TP Hit")
        << label;
    // The fixture writes a statistics row for t3 alone, so these rows of t1 and t2 can only come
    // from the rebuild.
    if (version < 33) {
      // Rebuilt once, after the last step, in the final form of the tables.
      EXPECT_EQ(c.queryText("SELECT ticker FROM trade_stats_data WHERE trade_id = 't1'"), "ES")
          << label;
      EXPECT_EQ(c.queryText("SELECT ticker FROM trade_stats_data WHERE trade_id = 't2'"), "NQ")
          << label;
    }
    // The leftover row of the deleted trade has to be gone in files that start at 40 or below.
    if (version < 41) {
      EXPECT_EQ(count(c, "SELECT COUNT(*) FROM trade_stats_data WHERE trade_id = 't3'"), 0)
          << label;
    }
    if (version < 108) {
      // The default template's typed columns of list Z stand at their places in it.
      EXPECT_EQ(c.queryInt("SELECT sort_order FROM template_columns WHERE template_id = 'tpl1' "
                           "AND semantic_type = 'ENTRY_DATETIME' AND deleted_at IS NULL"),
                0)
          << label;
      // The fixture has no column of this type, so the upgrade has to add it and also give it the
      // right place.
      EXPECT_EQ(c.queryInt("SELECT sort_order FROM template_columns WHERE template_id = 'tpl1' "
                           "AND semantic_type = 'FOLLOWED_PLAN' AND deleted_at IS NULL"),
                32)
          << label;
      EXPECT_EQ(c.queryInt("SELECT sort_order FROM template_columns WHERE template_id = 'tpl1' "
                           "AND semantic_type = 'TRADE_RESULT' AND deleted_at IS NULL"),
                21)
          << label;
    }
    // The column keeps its id while its type changes from STYLE to ENTRY_LEVEL, so the trades'
    // cells under c_style still belong to it. One live EXIT_LEVEL column joins it.
    if (version < 74) {
      EXPECT_EQ(c.queryText("SELECT semantic_type FROM template_columns WHERE id = 'c_style'"),
                "ENTRY_LEVEL")
          << label;
      EXPECT_EQ(count(c, "SELECT COUNT(*) FROM template_columns WHERE template_id = 'tpl1' AND "
                         "semantic_type = 'EXIT_LEVEL' AND deleted_at IS NULL"),
                1)
          << label;
    }
  }
}

// The open fails at the end of step k; the next open starts again from the stored version
// and reaches the same file as an upgrade that was never cut.
TEST_F(SchemaUpgradeTest, AnUpgradeCutAfterAnyStepCompletesAtTheNextOpen) {
  // Writes the contents of a file as one text for comparison. The rows are sorted, and the
  // template columns and the queue are listed without their ids, so ids made during an upgrade do
  // not count as a difference there.
  auto dump = [](Connection& c) {
    std::string out;
    for (const std::string& sql : std::vector<std::string>{
             "SELECT template_id, semantic_type, display_name, data_type, sort_order, "
             "is_visible, dropdown_options, dropdown_option_colors, width, deleted_at "
             "FROM template_columns ORDER BY template_id, semantic_type, display_name",
             "SELECT * FROM table_templates ORDER BY id", "SELECT * FROM sheets ORDER BY id",
             "SELECT * FROM trades ORDER BY id", "SELECT * FROM trade_stats_data ORDER BY trade_id",
             "SELECT * FROM field_registry ORDER BY semantic_type",
             "SELECT target_table, operation, namespace FROM sync_queue ORDER BY 1, 2",
             "SELECT type, name FROM sqlite_master ORDER BY 1, 2"}) {
      // Held while the statement is stepped. The statement is declared after the lock, so it is
      // destroyed before the mutex is released.
      std::lock_guard lock(c.mutex());
      Statement st = c.prepare(sql);
      while (st.step()) {
        for (int i = 0; i < st.columnCount(); ++i) {
          // NULL is written as a word, which keeps it apart from an empty text.
          out += st.columnOptText(i).value_or("NULL") + "|";
        }
        out += "\n";
      }
      out += "--\n";
    }
    // Lists each table with its columns, so a column left over or lost by a repeated step shows up
    // even if the table holds no rows.
    const auto columns = upgrade::queryTexts(
        c, "SELECT m.name || '.' || p.name FROM sqlite_master m, pragma_table_info(m.name) p "
           "WHERE m.type = 'table' ORDER BY 1");
    for (const auto& col : columns) out += col + "\n";
    return out;
  };
  std::string reference;
  {
    const fs::path dir = makeFixture("reference", 1);
    AppDatabase db([&] { return dir; });
    reference = dump(db.connection());
  }
  // The steps whose repetition is delicate (renames, rebuilt tables, re-laid templates,
  // swapped types, moved sort orders, queued entries) and a few plain ones.
  static const int cuts[] = {8,  12, 13, 14, 25, 33, 38, 40, 43, 56, 58,
                             62, 69, 74, 88, 95, 96, 97, 107, 108, 116, 117};
  for (int k : cuts) {
    const std::string label = "cut after step " + std::to_string(k);
    const fs::path dir = makeFixture("cut" + std::to_string(k), 1);
    // The observer is called with the step's number, and its exception ends the upgrade there.
    // AppDatabase passes this on as a DatabaseOpenError.
    upgrade::setStepObserverForTesting([k](int v) {
      if (v == k) throw std::runtime_error("cut");
    });
    {
      // The inner scope destroys this AppDatabase before the file is opened again.
      AppDatabase db([&] { return dir; });
      EXPECT_THROW(db.connection(), DatabaseOpenError) << label;
    }
    // Without this the next open would be cut at the same step.
    upgrade::setStepObserverForTesting({});
    {
      auto c = Connection::open((dir / AppDatabase::kFileName).string());
      // The stamp still reads 1 although the steps up to k have done their work. The next open
      // therefore repeats them: after a cut at 14, for example, it runs from 2 again on a file
      // whose journals table is already called sheets.
      EXPECT_EQ(c->userVersion(), 1) << label;
    }
    AppDatabase db([&] { return dir; });
    // The pointer lets connection() run inside the assertion and be used after it.
    Connection* c = nullptr;
    ASSERT_NO_THROW(c = &db.connection()) << label;
    EXPECT_EQ(c->userVersion(), 118) << label;
    EXPECT_EQ(dump(*c), reference) << label;
  }
}

// A deleted column of a type holds the (template, type) pair: the inserts of steps 96, 107
// and 108 leave such a template as the user left it.
TEST_F(SchemaUpgradeTest, DeletedColumnsOfTheDefaultTemplateStayDeleted) {
  struct Case {
    int version;
    const char* type;
    // Whether the template also gets a broker-locked entry column and an ENTRY_PRICE column, so
    // that step 96 has price columns to work on.
    bool brokerLockedEntry;
  };
  // Each file stops right before the step that would insert the type: 106 before 107, 107 before
  // 108 and 95 before 96.
  static const Case cases[] = {
      {106, "SESSION", false}, {106, "PLANNED_RISK_DOLLARS", false}, {107, "RIGHT_LEVEL", false},
      {107, "FOLLOWED_PLAN", false}, {95, "FIRST_ENTRY_PRICE", true}};
  for (const Case& k : cases) {
    const std::string label = std::string(k.type) + " from " + std::to_string(k.version);
    // Type and version together name the folder, as several cases share a version.
    const fs::path dir = makeFixture(std::string("del_") + k.type + std::to_string(k.version),
                                     k.version);
    {
      auto c = Connection::open((dir / AppDatabase::kFileName).string());
      // The soft-deleted column that occupies the pair. A step that inserted the type without
      // looking for deleted rows would break the UNIQUE constraint and the open would fail.
      c->run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, "
             "data_type, sort_order, created_at, updated_at, deleted_at) "
             "VALUES ('gone', 'tpl1', 'Gone', ?, 'text', 40, 100, 100, 150)",
             std::string(k.type));
      if (k.brokerLockedEntry) {
        c->execute("UPDATE template_columns SET is_broker_locked = 1 WHERE id = 'c_entry'");
        c->execute(
            "INSERT INTO template_columns (id, template_id, display_name, semantic_type, "
            "data_type, sort_order, is_broker_locked, created_at, updated_at) VALUES "
            "('price', 'tpl1', 'Entry Price', 'ENTRY_PRICE', 'number', 41, 1, 100, 100)");
      }
    }
    AppDatabase db([&] { return dir; });
    Connection* c = nullptr;
    ASSERT_NO_THROW(c = &db.connection()) << label;
    EXPECT_EQ(c->userVersion(), 118) << label;
    // Counts live and deleted columns alike, so 1 means that nothing was inserted beside the old
    // one. The unchanged 150 below shows that it was not brought back either.
    EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM template_columns WHERE template_id = 'tpl1' AND "
                        "semantic_type = '" + std::string(k.type) + "'"),
              1)
        << label;
    EXPECT_EQ(c->queryInt("SELECT deleted_at FROM template_columns WHERE id = 'gone'"), 150)
        << label;
  }
}

// Live trades below version 33: the rebuild waits for the final tables (it used to fail
// on columns later steps add, at every start).
TEST_F(SchemaUpgradeTest, LiveTradesOfAVersionThirtyFileAreRebuiltOnceAtTheEnd) {
  const fs::path dir = makeFixture("v30", 30);
  AppDatabase db([&] { return dir; });
  Connection& c = db.connection();
  // Step 24 and others still lie ahead of no trade here: the file starts at 30, so the rows
  // checked are those written after its remaining steps. t2 shows s1 as its sheet, and the
  // leftover row of the deleted t3 is gone.
  EXPECT_EQ(c.queryText("SELECT direction FROM trade_stats_data WHERE trade_id = 't1'"), "Long");
  EXPECT_EQ(c.queryText("SELECT sheet_id FROM trade_stats_data WHERE trade_id = 't2'"), "s1");
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM trade_stats_data WHERE trade_id = 't3'"), 0);
}

// Running a file's whole upgrade twice changes nothing the second time and raises nothing:
// the plain additions of 25, 26, 28, 87, 88 and the renames of 14 and 43 meet their own result.
TEST_F(SchemaUpgradeTest, EveryStepRepeatsOnItsOwnResult) {
  for (int version : {1, 62, 90}) {
    const fs::path dir = makeFixture("twice" + std::to_string(version), version);
    auto c = Connection::open((dir / AppDatabase::kFileName).string());
    // The starting version is passed in and not read from the file, which is why the second call
    // below can run the same steps on a finished file.
    upgradeSchema(*c, version, kSchemaVersion);
    // Done before the snapshot, so the second run also meets the results of these fixups.
    runPerOpenFixups(*c);
    // The comparison covers the names of tables and columns, not their rows or types.
    const auto before = upgrade::queryTexts(
        *c, "SELECT m.name || '.' || p.name FROM sqlite_master m, pragma_table_info(m.name) p "
            "WHERE m.type = 'table' ORDER BY 1");
    ASSERT_NO_THROW(upgradeSchema(*c, version, kSchemaVersion)) << "from " << version;
    EXPECT_EQ(upgrade::queryTexts(
                  *c, "SELECT m.name || '.' || p.name FROM sqlite_master m, "
                      "pragma_table_info(m.name) p WHERE m.type = 'table' ORDER BY 1"),
              before)
        << "from " << version;
  }
}

// Runs the steps after `from` and stops after step `until` (its work stays committed).
void runUntil(Connection& c, int from, int until) {
  // The observer's exception stops the upgrade once step until has run. If that step does not come
  // up, nothing is thrown and the expectation below fails, so a wrong number does not pass
  // unnoticed.
  upgrade::setStepObserverForTesting([until](int v) {
    if (v == until) throw std::runtime_error("stop");
  });
  EXPECT_THROW(upgradeSchema(c, from, kSchemaVersion), std::runtime_error);
  upgrade::setStepObserverForTesting({});
}

TEST_F(SchemaUpgradeTest, EarlyStepsConvertStampsLabelSourcesAndRewriteOnlyLiveCells) {
  const fs::path dir = makeFixture("early", 8);
  auto c = Connection::open((dir / AppDatabase::kFileName).string());
  c->execute("PRAGMA foreign_keys = OFF");
  // A trade of a connection row that is gone, one imported; text and millisecond stamps.
  c->execute(
      "ALTER TABLE trades ADD COLUMN broker_connection_id TEXT;"
      "ALTER TABLE trades ADD COLUMN imported_at INTEGER;"
      "UPDATE trades SET broker_connection_id = 'gone' WHERE id = 't2';"
      "UPDATE trades SET imported_at = 5 WHERE id = 't1';"
      "UPDATE trades SET deleted_at = 1700000000000, updated_at = '2024-01-15 10:00:00' "
      "WHERE id = 't3'");
  c->execute("PRAGMA foreign_keys = ON");
  // Step 9 meets columns that exist already, as the two were added above by hand. The run stops at
  // 52, before a later step turns Profit back into Win.
  runUntil(*c, 8, 52);
  // A trade with a broker connection counts as synced. Its label stays NULL because the connection
  // row that could supply one is gone, while t1 counts as imported because it has an import time.
  EXPECT_EQ(c->queryText("SELECT source FROM trades WHERE id = 't2'"), "api_sync");
  EXPECT_EQ(c->queryText("SELECT source_label FROM trades WHERE id = 't2'"), std::nullopt);
  EXPECT_EQ(c->queryText("SELECT source FROM trades WHERE id = 't1'"), "csv_import");
  EXPECT_EQ(c->queryText("SELECT typeof(updated_at) FROM trades WHERE id = 't3'"), "integer");
  // 10:00 on 15 January 2024 in UTC is 1705312800 seconds; the millisecond stamp below is divided
  // by 1000.
  EXPECT_EQ(c->queryInt("SELECT updated_at FROM trades WHERE id = 't3'"), 1705312800);
  EXPECT_EQ(c->queryInt("SELECT deleted_at FROM trades WHERE id = 't3'"), 1700000000);
  // Step 52: the live trade's "Win" reads "Profit"; the soft-deleted trade keeps "Win".
  EXPECT_EQ(c->queryText("SELECT json_extract(data, '$.c_result') FROM trades WHERE id = 't1'"),
            "Profit");
  EXPECT_EQ(c->queryText("SELECT json_extract(data, '$.c_result') FROM trades WHERE id = 't3'"),
            "Win");
  // The fixture's list of TP Hit and SL Hit has been replaced by the new one, to match the renamed
  // cells.
  EXPECT_EQ(c->queryText("SELECT dropdown_options FROM template_columns WHERE id = 'c_reason'"),
            R"(["Take Profit","Stop Loss","Close Session"])");
}

TEST_F(SchemaUpgradeTest, ResearchEntriesLoseTheirRequiredTickerWithoutLosingRows) {
  const fs::path dir = makeFixture("v39", 39);
  auto c = Connection::open((dir / AppDatabase::kFileName).string());
  c->execute(
      "INSERT INTO research_studies (id, user_id, name, template_id, created_at, updated_at) "
      "VALUES ('st', 'u1', 'S', 'tpl1', 1, 1);"
      "INSERT INTO research_entries (id, study_id, user_id, entry_date, ticker, data, "
      "created_at, updated_at) VALUES ('e1', 'st', 'u1', 5, 'ES', '{}', 1, 1)");
  // Runs step 40 alone, on a table whose ticker is still NOT NULL and which holds a row to carry
  // over.
  runUntil(*c, 39, 40);
  EXPECT_EQ(c->queryText("SELECT ticker FROM research_entries WHERE id = 'e1'"), "ES");
  // The insert leaves out the ticker, which the old NOT NULL would refuse.
  EXPECT_NO_THROW(c->execute(
      "INSERT INTO research_entries (id, study_id, user_id, data, created_at, updated_at) "
      "VALUES ('e2', 'st', 'u1', '{}', 1, 1)"));
  EXPECT_FALSE(c->tableExists("research_entries_old"));
}

TEST_F(SchemaUpgradeTest, AssetClassesHideTheColumnsTheyDoNotUseAndQueueThem) {
  const fs::path dir = makeFixture("v97", 97);
  auto c = Connection::open((dir / AppDatabase::kFileName).string());
  // Three kinds of import settings: an object with stocks on, an array, and a text that is no
  // JSON. The last two must not stop the step. Sheet sb ties template tb to the first connection,
  // sheet sc ties tc to the second.
  c->execute(
      "INSERT INTO broker_connections (id, user_id, broker_type, display_name, credential_ref, "
      "import_settings, created_at, updated_at) VALUES "
      "('b1', 'u1', 'ibkr', 'IB', 'r', '{\"stocks\":true,\"other\":1}', 1, 1),"
      "('b2', 'u1', 'ibkr', 'IB2', 'r', '[1,2]', 1, 1),"
      "('b3', 'u1', 'ibkr', 'IB3', 'r', 'not json', 1, 1);"
      "INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES "
      "('tb', 'u1', 'Broker', 1, 1), ('tc', 'u1', 'Other', 1, 1);"
      "INSERT INTO sheets (id, user_id, template_id, name, broker_connection_id, created_at, "
      "updated_at) VALUES ('sb', 'u1', 'tb', 'B', 'b1', 1, 1), ('sc', 'u1', 'tc', 'C', 'b2', 1, 1)");
  // Both templates get the same six columns, so a difference afterwards comes from the settings.
  // TICKER is the one that has to stay visible in both.
  for (const char* t : {"MULTIPLIER", "STRIKE_PRICE", "SWAP", "SPREAD", "FUNDING_FEE", "TICKER"}) {
    for (const char* tpl : {"tb", "tc"}) {
      c->run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, "
             "data_type, sort_order, created_at, updated_at) VALUES (?, ?, ?, ?, 'number', 0, 1, 1)",
             std::string(tpl) + "_" + t, std::string(tpl), std::string(t), std::string(t));
    }
  }
  runUntil(*c, 97, 98);
  // With stocks as the one class switched on, five of the six columns are hidden.
  EXPECT_EQ(upgrade::queryTexts(*c, "SELECT semantic_type FROM template_columns WHERE "
                                    "template_id = 'tb' AND is_visible = 0 ORDER BY 1"),
            (std::vector<std::string>{"FUNDING_FEE", "MULTIPLIER", "SPREAD", "STRIKE_PRICE",
                                      "SWAP"}));
  // An array names no asset classes, so nothing is hidden on its account.
  EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM template_columns WHERE template_id = 'tc' AND "
                      "is_visible = 0"),
            0);
  // One queue entry for each of the five hidden columns. The last condition rejects an id with a
  // character outside 0-9 and a-f, so the ids are 32 lowercase hex digits.
  EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM sync_queue WHERE target_table = 'template_columns' "
                      "AND operation = 'update' AND namespace = 'broker' AND user_id = 'u1' AND "
                      "payload = '{}' AND retry_count = 0 AND length(id) = 32 AND "
                      "id NOT GLOB '*[^0-9a-f]*'"),
            5);
}

TEST_F(SchemaUpgradeTest, OneDefaultTemplatePerUserKeepsTheFullestThenTheOldest) {
  const fs::path dir = makeFixture("v107", 107);
  auto c = Connection::open((dir / AppDatabase::kFileName).string());
  // User u2 has a, the older, and b; user u3 has x and y, of which y is the older.
  c->execute(
      "INSERT INTO table_templates (id, user_id, name, is_default, is_system, created_at, "
      "updated_at) VALUES ('a', 'u2', 'My Sheet', 1, 1, 10, 10), ('b', 'u2', 'My Sheet', 1, 1, "
      "20, 20), ('x', 'u3', 'My Sheet', 1, 1, 30, 30), ('y', 'u3', 'My Sheet', 1, 1, 20, 20)");
  // Template and type together form the id, which keeps the ids apart when two templates have a
  // column of the same type.
  const auto addCol = [&](const std::string& tpl, const std::string& type) {
    c->run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, "
           "data_type, sort_order, created_at, updated_at) VALUES (?, ?, ?, ?, 'text', 0, 1, 1)",
           tpl + type, tpl, type, type);
  };
  addCol("a", "TICKER");
  addCol("b", "TICKER");
  addCol("b", "DIRECTION");
  addCol("x", "TICKER");
  addCol("y", "TICKER");
  runUntil(*c, 107, 108);
  // b stays with two columns against one, although a is older. x and y have one column each, so
  // age decides and y stays.
  EXPECT_EQ(upgrade::queryTexts(*c, "SELECT id FROM table_templates WHERE user_id IN ('u2', "
                                    "'u3') AND deleted_at IS NULL ORDER BY id"),
            (std::vector<std::string>{"b", "y"}));
  // The columns of the templates that lost are soft-deleted along with them.
  EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM template_columns WHERE template_id IN ('a', 'x') "
                      "AND deleted_at IS NULL"),
            0);
}

TEST_F(SchemaUpgradeTest, TextCountsBecomeIntegersAndMissingTablesAreSkipped) {
  const fs::path dir = makeFixture("v115", 115);
  auto c = Connection::open((dir / AppDatabase::kFileName).string());
  c->execute(
      "UPDATE template_columns SET sort_order = '7', width = '90' WHERE id = 'c_pnl';"
      "UPDATE trades SET sort_order = '3' WHERE id = 't1';"
      "DROP TABLE custom_entries; DROP TABLE custom_tables;");
  // The steps after 115 have to get through without the two dropped tables; an exception here
  // would fail the test.
  upgradeSchema(*c, 115, kSchemaVersion);
  EXPECT_EQ(c->queryText("SELECT typeof(sort_order) || typeof(width) FROM template_columns "
                         "WHERE id = 'c_pnl'"),
            "integerinteger");
  EXPECT_EQ(c->queryInt("SELECT sort_order FROM trades WHERE id = 't1'"), 3);
}

TEST_F(SchemaUpgradeTest, BrokerSyncedTradesAreRemovedAndConnectionsForgetTheirLastSync) {
  const fs::path dir = makeFixture("v93", 93);
  auto c = Connection::open((dir / AppDatabase::kFileName).string());
  // t2 is marked as synced, and the queue holds one entry for it and one for t1, so the step has
  // to tell the two apart.
  c->execute(
      "INSERT INTO broker_connections (id, user_id, broker_type, display_name, credential_ref, "
      "last_sync_at, created_at, updated_at) VALUES ('b1', 'u1', 'binance', 'B', 'r', 50, 1, 1);"
      "UPDATE trades SET source = 'api_sync' WHERE id = 't2';"
      "INSERT INTO sync_queue (id, target_table, record_id, operation, payload, created_at) "
      "VALUES ('q1', 'trades', 't2', 'upsert', '{}', 1), ('q2', 'trades', 't1', 'upsert', '{}', 1)");
  runUntil(*c, 93, 94);
  // The synced trade's row is gone for good, not just marked as deleted. The soft-deleted t3
  // stays, and so does the queue entry of t1.
  EXPECT_EQ(upgrade::queryTexts(*c, "SELECT id FROM trades ORDER BY id"),
            (std::vector<std::string>{"t1", "t3"}));
  EXPECT_EQ(upgrade::queryTexts(*c, "SELECT id FROM sync_queue"), std::vector<std::string>{"q2"});
  EXPECT_EQ(c->queryInt("SELECT last_sync_at FROM broker_connections WHERE id = 'b1'"),
            std::nullopt);
}

TEST_F(SchemaUpgradeTest, ColumnsOutsideTheDefaultOrderMoveBackOncePerReordering) {
  struct Case {
    int from;
    int64_t expected;
  };
  // Steps 107 and 108 each move such a column back by 100: from 106 both run and 5 becomes 205,
  // from 107 only the second does and it becomes 105.
  static const Case cases[] = {{106, 205}, {107, 105}};
  for (const Case& k : cases) {
    const fs::path dir = makeFixture("order_" + std::to_string(k.from), k.from);
    {
      auto c = Connection::open((dir / AppDatabase::kFileName).string());
      // An untyped column, which has no place in the default order. Its 5 would otherwise clash
      // with the place of a typed column.
      c->execute(
          "INSERT INTO template_columns (id, template_id, display_name, data_type, sort_order, "
          "created_at, updated_at) VALUES ('notes', 'tpl1', 'Notes', 'text', 5, 1, 1)");
    }
    AppDatabase db([&] { return dir; });
    EXPECT_EQ(db.connection().queryInt("SELECT sort_order FROM template_columns WHERE id = "
                                       "'notes'"),
              k.expected)
        << "from " << k.from;
  }
}

TEST_F(SchemaUpgradeTest, PriceColumnsAreQueuedOnceForEachChange) {
  const fs::path dir = makeFixture("v95", 95);
  auto c = Connection::open((dir / AppDatabase::kFileName).string());
  // fe already has a queue entry for its deletion. xp is an exit price without a first-exit column
  // beside it, so step 96 has one to create.
  c->execute(
      "INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES "
      "('tb', 'u9', 'Broker', 1, 1);"
      "INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, "
      "sort_order, is_broker_locked, created_at, updated_at) VALUES "
      "('ep', 'tb', 'Entry Price', 'ENTRY_PRICE', 'number', 0, 1, 1, 1),"
      "('xp', 'tb', 'Exit Price', 'EXIT_PRICE', 'number', 1, 1, 1, 1),"
      "('fe', 'tb', 'First Entry Price', 'FIRST_ENTRY_PRICE', 'number', 2, 1, 1, 1);"
      "INSERT INTO sync_queue (id, target_table, record_id, operation, payload, created_at) "
      "VALUES ('q1', 'template_columns', 'fe', 'delete', '{}', 1)");
  runUntil(*c, 95, 99);
  // The existing first-entry column has an entry of its own; the new first-exit column is
  // created (96), not updated again when it becomes the last exit (97), then deleted (99).
  EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM sync_queue WHERE record_id = 'fe'"), 1);
  // The id is made during the upgrade, so the column is looked up by the type it has at the end.
  // The query does not filter on deleted_at, as step 99 has deleted the column by then.
  const auto exitId = c->queryText(
      "SELECT id FROM template_columns WHERE template_id = 'tb' AND semantic_type = "
      "'LAST_EXIT_PRICE'");
  ASSERT_TRUE(exitId.has_value());
  // Ordering by rowid gives the entries in the order they were queued.
  EXPECT_EQ(upgrade::queryTexts(*c, "SELECT operation FROM sync_queue WHERE record_id = ? "
                                    "ORDER BY rowid",
                                *exitId),
            (std::vector<std::string>{"create", "delete"}));
  // The owner comes from the template, which belongs to u9 and not to the fixture's u1.
  EXPECT_EQ(c->queryText("SELECT user_id FROM sync_queue WHERE record_id = ?", *exitId), "u9");
  EXPECT_EQ(c->queryText("SELECT display_name FROM template_columns WHERE id = 'ep'"),
            "Entry Price");
}

TEST_F(SchemaUpgradeTest, ATemplateAlreadyInTheFirstLayoutKeepsItsUntypedColumns) {
  static const char* kLayout[] = {
      "ENTRY_DATETIME", "TICKER",     "DIRECTION",   "QUANTITY",    "ENTRY_PRICE",
      "STYLE",          "SETUP",      "TRIGGERS",    "STOP_TICKS",  "STOP_ATR",
      "EXIT_DATETIME",  "EXIT_PRICE", "EXIT_REASON", "HOLDING_TIME", "SCENARIO_RESULT",
      "TRADE_RESULT",   "ONE_TO_ONE", "R_VALUE",     "MAX_R",       "PNL_GROSS",
      "PNL_NET",        "FEE"};
  const fs::path dir = makeFixture("v61", 61);
  auto c = Connection::open((dir / AppDatabase::kFileName).string());
  // The fixture's own columns would hold some of the (template, type) pairs and be counted below.
  c->execute("DELETE FROM template_columns");
  int sort = 0;
  for (const char* type : kLayout) {
    c->run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, "
           "data_type, sort_order, created_at, updated_at) VALUES (?, 'tpl1', ?, ?, 'text', ?, "
           "1, 1)",
           std::string("l_") + type, std::string(type), std::string(type), sort++);
  }
  c->execute(
      "INSERT INTO template_columns (id, template_id, display_name, data_type, sort_order, "
      "created_at, updated_at) VALUES ('notes', 'tpl1', 'Notes', 'text', 99, 1, 1);"
      "UPDATE table_templates SET created_at = '2024-01-15 10:00:00', updated_at = "
      "1700000000000 WHERE id = 'tpl1'");
  // Between these bounds only 62 and 66 run, because 63 has its turn after 68.
  runUntil(*c, 61, 66);
  // The 22 typed columns of the layout and the untyped notes are still live. A template that step
  // 62 laid out anew would not keep the display name STYLE checked below.
  EXPECT_EQ(count(*c, "SELECT COUNT(*) FROM template_columns WHERE deleted_at IS NULL"), 23);
  EXPECT_EQ(c->queryText("SELECT display_name FROM template_columns WHERE id = 'l_STYLE'"),
            "STYLE");
  // Step 66: text and millisecond stamps of templates become seconds.
  EXPECT_EQ(c->queryInt("SELECT created_at FROM table_templates WHERE id = 'tpl1'"), 1705312800);
  EXPECT_EQ(c->queryInt("SELECT updated_at FROM table_templates WHERE id = 'tpl1'"), 1700000000);
}

TEST_F(SchemaUpgradeTest, UnknownStartingVersionsAreRefused) {
  const fs::path dir = makeFixture("bad", 115);
  auto c = Connection::open((dir / AppDatabase::kFileName).string());
  // The arguments themselves are refused: 0 as a start and a target above the current version,
  // whatever the file is stamped with.
  EXPECT_THROW(upgradeSchema(*c, 0, kSchemaVersion), std::invalid_argument);
  EXPECT_THROW(upgradeSchema(*c, 1, kSchemaVersion + 1), std::invalid_argument);
}

// Imports of version 116 could store trades without a sheet; the step gives each owner's
// a sheet of their own on the default template, with their fills and statistics rows, and
// leaves every other trade where it is. Run again, it finds nothing more to move.
TEST_F(SchemaUpgradeTest, ImportedTradesWithoutASheetMoveIntoRecoveredTradesOnTheDefaultTemplate) {
  const fs::path dir = makeFixture("v116", 116);
  auto c = Connection::open((dir / AppDatabase::kFileName).string());
  // i1 and i2 are the imports to move, with a fill and a statistics row for i1. m1 and a1 come
  // from other sources, gone is an import already deleted, and x1 belongs to a user without a
  // template.
  c->execute(
      "INSERT INTO trades (id, user_id, data, sort_order, created_at, updated_at, source) VALUES "
      "('i1', 'u1', '{}', 0, 100, 100, 'csv_import'), ('i2', 'u1', '{}', 0, 100, 100, 'csv_import'),"
      "('m1', 'u1', '{}', 0, 100, 100, 'manual'), ('a1', 'u1', '{}', 0, 100, 100, 'api_sync'),"
      "('x1', 'u2', '{}', 0, 100, 100, 'csv_import');"
      "INSERT INTO trades (id, user_id, data, sort_order, created_at, updated_at, deleted_at, source) VALUES "
      "('gone', 'u1', '{}', 0, 100, 100, 150, 'csv_import');"
      "INSERT INTO trade_fills (id, trade_id, user_id, fill_time, side, price, quantity, source, created_at, "
      "updated_at) VALUES ('f1', 'i1', 'u1', 100, 'Buy', 1, 1, 'csv_import', 100, 100);"
      "INSERT INTO trade_stats_data (trade_id, user_id) VALUES ('i1', 'u1');");
  upgradeSchema(*c, 116, kSchemaVersion);

  // Returns nullopt for a trade without a sheet, so it can be compared directly with the recovered
  // id or with nullopt.
  const auto sheetOf = [&](const char* trade) { return c->queryText("SELECT sheet_id FROM trades WHERE id = ?", std::string(trade)); };
  const auto recovered = c->queryText("SELECT id FROM sheets WHERE user_id = 'u1' AND name = 'Recovered trades'");
  ASSERT_TRUE(recovered);
  EXPECT_EQ(c->queryText("SELECT template_id FROM sheets WHERE id = ?", *recovered), "tpl1");
  EXPECT_EQ(c->queryInt("SELECT is_default FROM sheets WHERE id = ?", *recovered), 1);  // u1 had none
  EXPECT_EQ(sheetOf("i1"), recovered);
  EXPECT_EQ(sheetOf("i2"), recovered);
  EXPECT_EQ(c->queryText("SELECT sheet_id FROM trade_fills WHERE id = 'f1'"), recovered);
  EXPECT_EQ(c->queryText("SELECT sheet_id FROM trade_stats_data WHERE trade_id = 'i1'"), recovered);
  for (const char* stays : {"m1", "a1", "gone"}) EXPECT_EQ(sheetOf(stays), std::nullopt) << stays;
  EXPECT_EQ(sheetOf("t1"), "s1");
  // The three are i1, i2 and x1; trades that stay where they are add no entry.
  EXPECT_EQ(c->queryInt("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'trades' AND operation = 'update' "
                        "AND namespace = 'general'"),
            3);
  EXPECT_EQ(c->queryInt("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'sheets' AND record_id = ?", *recovered),
            1);

  // u2 had no default template: a new one, with its columns, carries the sheet.
  const auto other = c->queryText("SELECT template_id FROM sheets WHERE user_id = 'u2'");
  ASSERT_TRUE(other);
  EXPECT_EQ(c->queryText("SELECT name FROM table_templates WHERE id = ? AND is_default = 1 AND user_id = 'u2'", *other),
            "Vorn Plix Template");
  // The new template has to come with its full set of columns, not as an empty shell.
  EXPECT_EQ(c->queryInt("SELECT COUNT(*) FROM template_columns WHERE template_id = ?", *other), 33);
  EXPECT_EQ(c->queryText("SELECT sheet_id FROM trades WHERE id = 'x1'"),
            c->queryText("SELECT id FROM sheets WHERE user_id = 'u2'"));

  // The same start is passed again, so the steps after 116 run a second time. There is still one
  // recovered sheet for each of the two owners, and the queue stays at five entries, three of them
  // for trades.
  upgradeSchema(*c, 116, kSchemaVersion);
  EXPECT_EQ(c->queryInt("SELECT COUNT(*) FROM sheets WHERE name = 'Recovered trades'"), 2);
  EXPECT_EQ(c->queryInt("SELECT COUNT(*) FROM sync_queue"), 5);
}

}  // namespace
}  // namespace vp::db

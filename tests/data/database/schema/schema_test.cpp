// Creation and per-open fix-ups of a database file, checked with plain SQL against
// sqlite_master and the tables themselves.
#include "data/database/schema/schema.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/connection.h"
#include "data/database/seed/field_registry_seed.h"
#include "data/database/tables/all_tables.h"

namespace vp::db {
namespace {

namespace fs = std::filesystem;

// Creation order, not alphabetical: it is compared with sqlite_master by rowid and with
// allTableNames(), so a new table has to take the same place in all three.
const std::vector<std::string> kTablesInOrder = {"field_registry",       "table_templates",
                                                 "template_columns",     "sheets",
                                                 "broker_connections",   "trades",
                                                 "trade_fills",          "trade_stats_data",
                                                 "trade_images",         "prop_settings",
                                                 "sync_queue",           "chat_history",
                                                 "research_groups",      "research_studies",
                                                 "research_entries",     "custom_tables",
                                                 "custom_entries",       "setups",
                                                 "setup_images",         "mentor_relationships",
                                                 "invite_codes",         "trade_comments",
                                                 "trade_privacy",        "shared_trade_sheets",
                                                 "shared_setups",        "shared_studies",
                                                 "saved_filters",        "mentor_hidden_items",
                                                 "csv_import_templates", "user_custom_columns"};

// Also in creation order. The automatic indexes SQLite makes for keys are filtered out before the
// comparison and do not belong here.
const std::vector<std::string> kIndexesInOrder = {"idx_trades_user",
                                                  "idx_trades_user_created",
                                                  "idx_trades_sheet",
                                                  "idx_sheets_user",
                                                  "idx_sheets_template",
                                                  "idx_sheets_type",
                                                  "idx_stats_user_date",
                                                  "idx_stats_user_ticker",
                                                  "idx_stats_user_direction",
                                                  "idx_stats_user_session",
                                                  "idx_stats_sheet",
                                                  "idx_template_cols",
                                                  "idx_images_trade",
                                                  "idx_trade_fills_trade",
                                                  "idx_trade_fills_user",
                                                  "idx_trade_fills_sheet",
                                                  "idx_trade_fills_external",
                                                  "idx_setups_user",
                                                  "idx_setup_images_setup",
                                                  "idx_csv_import_templates_user",
                                                  "idx_user_custom_columns_user",
                                                  "idx_stats_user_setup",
                                                  "idx_mentor_rel_mentor",
                                                  "idx_mentor_rel_student",
                                                  "idx_invite_codes_mentor",
                                                  "idx_invite_codes_code",
                                                  "idx_trade_comments_trade",
                                                  "idx_trade_comments_author",
                                                  "idx_trade_privacy_user",
                                                  "idx_templates_copied_from",
                                                  "idx_saved_filters_user",
                                                  "idx_research_groups_user",
                                                  "idx_research_studies_group",
                                                  "idx_shared_sheets_conn",
                                                  "idx_shared_sheets_sheet",
                                                  "idx_hidden_items_mentor_mentee",
                                                  "idx_trade_fills_user_external",
                                                  "idx_sync_queue_user_ns_created",
                                                  // The import duplicate look-ups' two.
                                                  "idx_trades_sheet_fingerprint",
                                                  "idx_trades_sheet_external",
                                                  // The research look-ups every open adds.
                                                  "idx_research_studies_user",
                                                  "idx_research_entries_study"};

// Compared as plain text, so spacing and order count. The seed's own test expects the same string
// for ENTRY_LEVEL and EXIT_LEVEL.
constexpr const char* kLevelOptions =
    R"(["ORB","PDH","PWH","PMH","ATH","PDL","PWL","PML","ATL","DO","WO","MO","IPO"])";

// Gives each test a database file in a directory named after the test. The file starts without a
// schema; a test calls createFresh() or createSchema() itself, so it can also stop between the two
// steps.
class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _dir = fs::temp_directory_path() /
           ("vp_schema_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a run that died before TearDown left behind; an old test.sqlite would otherwise
    // be opened with its tables in place.
    fs::remove_all(_dir);
    fs::create_directories(_dir);
    db = Connection::open((_dir / "test.sqlite").string());
    // Every creation statement commits by itself; skip the syncs in tests.
    db->execute("PRAGMA synchronous = OFF");
  }
  void TearDown() override {
    // The connection goes before its directory, because Windows refuses to delete a file that is
    // still open.
    db.reset();
    fs::remove_all(_dir);
  }

  // The open sequence of a new file, minus the version stamp.
  void createFresh() {
    // Creation has to come first: the fix-ups alter tables that must already exist and throw
    // SqlError when trade_stats_data is missing.
    createSchema(*db);
    runPerOpenFixups(*db);
  }

  // Collects the first column of every result row, in query order. NULL turns into "<null>", so it
  // stays visible in a comparison and cannot pass for an empty string. No parameters are bound, so
  // the SQL must be complete.
  std::vector<std::string> texts(const std::string& sql) {
    std::vector<std::string> out;
    Statement st = db->prepare(sql);
    while (st.step()) out.push_back(st.columnOptText(0).value_or("<null>"));
    return out;
  }

  // name -> declared type of every column of a table.
  std::map<std::string, std::string> columnTypes(const std::string& table) {
    std::map<std::string, std::string> out;
    Statement st = db->prepare("SELECT name, type FROM pragma_table_info(?)");
    st.bind(1, table);
    while (st.step()) out[st.columnText(0)] = st.columnText(1);
    return out;
  }

  // sqlite_master gets a row for each object as it is created, so rowid order is creation order.
  // The filter drops SQLite's internal tables.
  std::vector<std::string> tableNames() {
    return texts(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
        "ORDER BY rowid");
  }
  // Leaves out the indexes SQLite builds by itself for PRIMARY KEY and UNIQUE constraints, whose
  // names start with sqlite_autoindex_.
  std::vector<std::string> indexNames() {
    return texts(
        "SELECT name FROM sqlite_master WHERE type = 'index' "
        "AND name NOT LIKE 'sqlite_autoindex_%' ORDER BY rowid");
  }
  // One line per schema object with its SQL, so an added column shows up as well as a new table or
  // index. Automatic indexes have a NULL sql, and without IFNULL the whole line would become NULL
  // and lose the name. Row data is not covered; tests count rows separately.
  std::vector<std::string> schemaSnapshot() {
    return texts(
        "SELECT type || ' ' || name || ' ' || IFNULL(sql, '') FROM sqlite_master "
        "ORDER BY rowid");
  }
  // Codes in the order their rows were inserted, which is how a test tells a seeded row from one
  // put back later.
  std::vector<std::string> registryCodes() {
    return texts("SELECT semantic_type FROM field_registry ORDER BY rowid");
  }

  std::unique_ptr<Connection> db;

 private:
  fs::path _dir;
};

TEST_F(SchemaTest, FreshFileHasTheTablesIndexesAndSeedInOrder) {
  createFresh();

  EXPECT_EQ(tableNames(), kTablesInOrder);
  EXPECT_EQ(indexNames(), kIndexesInOrder);
  EXPECT_EQ(allTableNames(), kTablesInOrder);

  std::vector<std::string> seedCodes;
  for (const auto& row : getFieldRegistrySeedData()) seedCodes.push_back(*row.semanticType);
  EXPECT_EQ(registryCodes(), seedCodes);
  ASSERT_EQ(seedCodes.size(), 77u);
  EXPECT_EQ(seedCodes.front(), "ENTRY_DATETIME");
  EXPECT_EQ(seedCodes.back(), "SCREENSHOT");

  // The declaration leaves actual_rr out; the per-open hook adds it at the end.
  const auto types = columnTypes("trade_stats_data");
  EXPECT_EQ(types.size(), 38u);
  EXPECT_EQ(types.at("actual_rr"), "REAL");
  // The highest cid is the last column, which shows that actual_rr was appended rather than
  // declared in the middle.
  EXPECT_EQ(texts("SELECT name FROM pragma_table_info('trade_stats_data') ORDER BY cid DESC "
                  "LIMIT 1"),
            std::vector<std::string>{"actual_rr"});
  // SQLite keeps this setting per connection and normally starts with it off, so it must have been
  // turned on, and creation and fix-ups must leave it on.
  EXPECT_EQ(db->queryInt("PRAGMA foreign_keys"), 1);
}

TEST_F(SchemaTest, OnlyTheFillsExternalIdIndexIsUniqueAndItCoversLiveFillsOnly) {
  createFresh();
  // Origin 'c' means made by CREATE INDEX, which sets aside the unique indexes behind primary keys
  // and constraints. The next query repeats the check over the whole database.
  EXPECT_EQ(texts("SELECT name FROM pragma_index_list('trade_fills') WHERE \"unique\" = 1 "
                  "AND origin = 'c'"),
            std::vector<std::string>{"idx_trade_fills_external"});
  EXPECT_EQ(*db->queryInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                          "sql LIKE 'CREATE UNIQUE%'"),
            1);

  // The four placeholders are id, user, external id and deletion time; an empty optional binds
  // NULL. No trade row with id 't' is needed for these inserts.
  const std::string insert =
      "INSERT INTO trade_fills (id, trade_id, user_id, external_id, fill_time, side, price, "
      "quantity, created_at, updated_at, deleted_at) VALUES (?, 't', ?, ?, 0, 'Buy', 1, 1, 0, 0, "
      "?)";
  db->run(insert, "f1", "u1", "X", std::optional<int64_t>());
  // Same user, same external id, both live: the one combination the index refuses. f3 differs in
  // user and f4 has a deletion time, so both get in beside f1.
  EXPECT_THROW(db->run(insert, "f2", "u1", "X", std::optional<int64_t>()), SqlError);
  db->run(insert, "f3", "u2", "X", std::optional<int64_t>());   // another user
  db->run(insert, "f4", "u1", "X", std::optional<int64_t>(5));  // soft-deleted
  // Two live fills of one user without an external id may coexist, so fills that have none never
  // clash.
  db->run(insert, "f5", "u1", std::optional<std::string>(), std::optional<int64_t>());
  db->run(insert, "f6", "u1", std::optional<std::string>(), std::optional<int64_t>());
  // f1, f3, f4, f5 and f6; the refused f2 leaves no row.
  EXPECT_EQ(*db->queryInt("SELECT COUNT(*) FROM trade_fills"), 5);
}

TEST_F(SchemaTest, CreationRunsAgainAfterAnInterruptedFirstOpen) {
  // A first open that died after the seed but before the version stamp leaves a
  // complete schema with user_version 0; the next open creates again.
  createSchema(*db);
  // Taken before any fix-up, so the comparison below sets creation against creation and the
  // columns the hook adds play no part.
  const auto before = schemaSnapshot();
  const auto seeded = registryCodes();
  // Stands for a seed cut short. A row put back gets a rowid after the existing ones, so the order
  // check below can hold only because these two codes close the seed; deleting one from the middle
  // would bring it back at the end.
  db->run("DELETE FROM field_registry WHERE semantic_type IN ('NOTE', 'SCREENSHOT')");

  ASSERT_NO_THROW(createSchema(*db));
  // The order is part of the snapshot: a single table dropped and made again would move to the end
  // and fail here, even with identical SQL.
  EXPECT_EQ(schemaSnapshot(), before);
  EXPECT_EQ(registryCodes(), seeded);
  ASSERT_NO_THROW(runPerOpenFixups(*db));
  EXPECT_EQ(tableNames(), kTablesInOrder);
  EXPECT_EQ(indexNames(), kIndexesInOrder);
}

TEST_F(SchemaTest, SeedKeepsRowsThatAlreadyExist) {
  createFresh();
  // A changed display name stands for a row that differs from the seed. Seeding again must neither
  // overwrite it nor add a second TICKER row, hence the check of both the count and the name.
  db->run(
      "UPDATE field_registry SET default_display_name = 'Symbol' WHERE semantic_type = 'TICKER'");
  seedFieldRegistry(*db);
  EXPECT_EQ(*db->queryInt("SELECT COUNT(*) FROM field_registry"), 77);
  EXPECT_EQ(db->queryText("SELECT default_display_name FROM field_registry WHERE "
                          "semantic_type = 'TICKER'"),
            "Symbol");
}

TEST_F(SchemaTest, PerOpenHookRenamesAssetColumnsAndRestoresRegistryRows) {
  createFresh();
  db->run(
      "INSERT INTO table_templates (id, user_id, name, created_at, updated_at) "
      "VALUES ('t1', 'u', 'T', 0, 0)");
  // The updated_at of 7 is a marker: if the hook stamped a new time on the columns it renames, the
  // 7 in the results below would be gone.
  const std::string column =
      "INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, "
      "sort_order, created_at, updated_at) VALUES (?, 't1', ?, ?, 'text', 0, 0, 7)";
  db->run(column, "c1", "Asset", "ASSET");
  db->run(column, "c2", "Asset", std::optional<std::string>());  // a free column keeps its name
  // A column tied to another semantic type keeps its name. Of the three, just c1 has both the name
  // "Asset" and the type ASSET, and it alone becomes "Currency".
  db->run(column, "c3", "asset", "TICKER");
  // Takes the registry from 77 rows to 73; the hook has to bring back all four without the seed
  // being run again.
  db->run(
      "DELETE FROM field_registry WHERE semantic_type IN ('CONDITIONS', 'ASSET', "
      "'ENTRY_LEVEL', 'EXIT_LEVEL')");

  runPerOpenFixups(*db);

  EXPECT_EQ(texts("SELECT display_name || '/' || updated_at FROM template_columns ORDER BY id"),
            (std::vector<std::string>{"Currency/7", "Asset/7", "asset/7"}));
  EXPECT_EQ(*db->queryInt("SELECT COUNT(*) FROM field_registry"), 77);
  // Packs a registry row into one string; the two flags stand side by side, so "00" means neither
  // required nor recommended. A missing row gives an empty vector and a duplicate gives two
  // entries, so each comparison also proves there is exactly one. The code is pasted into the SQL,
  // so pass plain literals.
  const auto row = [&](const char* code) {
    return texts(std::string("SELECT data_type || '|' || is_required_for_stats || "
                             "is_recommended || '|' || default_display_name || '|' || "
                             "category || '|' || IFNULL(default_dropdown_options, 'null') "
                             "FROM field_registry WHERE semantic_type = '") +
                 code + "'");
  };
  // The hook restores rows with values of its own, not the seed's: CONDITIONS comes back not
  // required, and ASSET as text where the seed has dropdown. A change to the seed does not carry
  // over to these expectations.
  EXPECT_EQ(row("CONDITIONS"), std::vector<std::string>{"conditions|00|Conditions|core|null"});
  EXPECT_EQ(row("ASSET"), std::vector<std::string>{"text|00|Currency|core|null"});
  EXPECT_EQ(
      row("ENTRY_LEVEL"),
      std::vector<std::string>{std::string("multiselect|00|Entry Level|core|") + kLevelOptions});
  EXPECT_EQ(row("EXIT_LEVEL"), std::vector<std::string>{
                                   std::string("multiselect|00|Exit Level|core|") + kLevelOptions});
  // The restored rows come back at the end, after the rest of the seed.
  EXPECT_EQ(registryCodes().back(), "CONDITIONS");

  // A second run changes nothing more.
  const auto snapshot = schemaSnapshot();
  runPerOpenFixups(*db);
  EXPECT_EQ(schemaSnapshot(), snapshot);
  // The snapshot sees the schema alone, so this count is what would catch a second run inserting
  // the four rows again.
  EXPECT_EQ(*db->queryInt("SELECT COUNT(*) FROM field_registry"), 77);
}

TEST_F(SchemaTest, PerOpenHookAddsMissingStatsColumnsInOrder) {
  createFresh();
  db->execute("DROP TABLE trade_stats_data");
  // A cut-down stats table that already has mistake_tags. SQLite rejects adding a column that
  // exists, so the hook must look at what is there before it alters the table.
  db->execute(
      "CREATE TABLE trade_stats_data (trade_id TEXT NOT NULL PRIMARY KEY, "
      "user_id TEXT NOT NULL, mistake_tags TEXT)");
  // With a row present, the columns must be ones SQLite can add to a filled table; a NOT NULL
  // column without a default would fail.
  db->run("INSERT INTO trade_stats_data (trade_id, user_id) VALUES ('t', 'u')");

  runPerOpenFixups(*db);

  // ALTER TABLE appends, so the six new columns appear in the order the hook adds them, after the
  // three that were there.
  EXPECT_EQ(
      texts("SELECT name || ' ' || type FROM pragma_table_info('trade_stats_data') "
            "ORDER BY cid"),
      (std::vector<std::string>{"trade_id TEXT", "user_id TEXT", "mistake_tags TEXT",
                                "followed_plan INTEGER", "emotion_before TEXT", "planned_rr REAL",
                                "actual_rr REAL", "higher_tf_bias TEXT", "exit_time INTEGER"}));
  // The old row survives, so the table was extended and not replaced by an empty one.
  EXPECT_EQ(*db->queryInt("SELECT COUNT(*) FROM trade_stats_data"), 1);
}

TEST_F(SchemaTest, PerOpenHookFailsWhenStatsTableIsMissing) {
  createFresh();
  // The other tables stay in place, so the error can be put down to this one. The hook does not
  // recreate a missing table; that is left to createSchema().
  db->execute("DROP TABLE trade_stats_data");
  EXPECT_THROW(runPerOpenFixups(*db), SqlError);
}

TEST_F(SchemaTest, IndexCreationTwiceChangesNothing) {
  createFresh();
  const auto snapshot = schemaSnapshot();
  // The indexes already exist here, so each creation has to tolerate that. The full snapshot would
  // show an index that was added, redefined or moved in the order.
  ASSERT_NO_THROW(createIndexes(*db));
  EXPECT_EQ(schemaSnapshot(), snapshot);
}

}  // namespace
}  // namespace vp::db

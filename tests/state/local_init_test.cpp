// Local initialisation on the first start: what it writes to an empty or partly set up
// journal, that it runs once, and that a failure or a template deleted meanwhile leaves
// no sheet on a template that is gone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/helpers/user_id_migration.h"
#include "data/preferences/preferences_store.h"
#include "domain/utils/log.h"
#include "services/platform/worker_pool.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/default_currency_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/sync_provider.h"
#include "state/providers/trades_table_columns.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

class LocalInitTest : public StateDbTest {
 protected:
  void SetUp() override {
    StateDbTest::SetUp();
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "vp_state_tests";
      static char* argv[] = {name, nullptr};
      _app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // An empty journal: the fixture's template and sheet go.
    conn().execute("DELETE FROM sheets; DELETE FROM table_templates");
  }
  void TearDown() override {
    _kept.cancel();
    settle();
    setDebugLogSinkForTesting({});
    StateDbTest::TearDown();
  }
  // Builds the provider as the root widget does and lets its task and the worker finish.
  void start() {
    _kept = c().listen(state::localInitProvider, [](bool) {});
    settle();
  }
  void settle() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      vp::workerPool().waitForDone();
    }
    QCoreApplication::processEvents();
  }
  std::optional<std::string> currentSheetName() {
    const auto& v = c().read(state::currentSheetProvider);
    return v.value && *v.value ? std::optional<std::string>((*v.value)->name) : std::nullopt;
  }
  int64_t liveSheets() { return count("SELECT COUNT(*) FROM sheets WHERE deleted_at IS NULL"); }

  state::Subscription _kept;
  std::unique_ptr<QCoreApplication> _app;
};

TEST_F(LocalInitTest, AnEmptyJournalGetsTheDefaultTemplateAndMyTradesOnIt) {
  prefs->setString(state::kDefaultCurrencyKey, "EUR");
  // Read before, as the screens do at start: the invalidation makes them see the new rows.
  EXPECT_EQ(currentSheetName(), std::nullopt);
  start();
  const auto tpl = db->templateDao().getDefaultTemplate(kUser);
  ASSERT_TRUE(tpl);
  EXPECT_EQ(tpl->name, "Vorn Plix Template");
  EXPECT_EQ(db->templateDao().getColumnsForTemplate(tpl->id).size(), 33u);
  const auto sheets = db->sheetsDao().getSheetsForUser(kUser);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].name, "My Trades");
  EXPECT_EQ(sheets[0].templateId, tpl->id);
  EXPECT_TRUE(sheets[0].isDefault);
  EXPECT_EQ(sheets[0].defaultCurrency, "EUR");
  EXPECT_EQ(currentSheetName(), "My Trades");
  const auto& current = c().read(state::currentTemplateProvider);
  ASSERT_TRUE(current.value && *current.value);
  EXPECT_EQ((*current.value)->id, tpl->id);
  // Local initialisation writes no outbox entries.
  EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue"), 0);
}

TEST_F(LocalInitTest, WritesOnlyWhatTheUserLacks) {
  struct Case {
    const char* name;
    const char* setup;          // SQL run on the empty journal
    int64_t templates, sheets;  // live ones after local initialisation
    const char* sheetTemplate;  // template of "My Trades", null when none is made
  };
  static const Case cases[] = {
      {"a deleted sheet only",
       "INSERT INTO table_templates (id, user_id, name, is_default, created_at, updated_at) VALUES "
       "('mine', 'dev-local-user', 'Mine', 1, 0, 0);"
       "INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at, deleted_at) VALUES "
       "('old', 'dev-local-user', 'mine', 'Old', 0, 0, 5)",
       1, 1, "mine"},
      {"its only template deleted",
       "INSERT INTO table_templates (id, user_id, name, is_default, created_at, updated_at, deleted_at) VALUES "
       "('gone', 'dev-local-user', 'Gone', 1, 0, 0, 5)",
       1, 1, "new"},
      {"a live sheet",
       "INSERT INTO table_templates (id, user_id, name, is_default, created_at, updated_at) VALUES "
       "('mine', 'dev-local-user', 'Mine', 1, 0, 0);"
       "INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) VALUES "
       "('kept', 'dev-local-user', 'mine', 'Kept', 0, 0)",
       1, 1, nullptr},
      {"templates but no default one",
       "INSERT INTO table_templates (id, user_id, name, is_default, created_at, updated_at) VALUES "
       "('plain', 'dev-local-user', 'Plain', 0, 0, 0)",
       1, 0, nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    conn().execute("DELETE FROM sheets; DELETE FROM template_columns; DELETE FROM table_templates");
    conn().execute(k.setup);
    const auto outcome = state::initialiseLocalUser(*db, kUser, std::string("USD"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM table_templates WHERE deleted_at IS NULL"), k.templates);
    EXPECT_EQ(liveSheets(), k.sheets);
    EXPECT_EQ(outcome.sheetId.has_value(), k.sheetTemplate != nullptr);
    if (!k.sheetTemplate) continue;
    const auto sheet = db->sheetsDao().getSheet(*outcome.sheetId);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->name, "My Trades");
    if (std::string(k.sheetTemplate) == "new") {
      ASSERT_TRUE(outcome.templateId);
      EXPECT_EQ(sheet->templateId, *outcome.templateId);
    } else {
      EXPECT_FALSE(outcome.templateId);
      EXPECT_EQ(sheet->templateId, k.sheetTemplate);
    }
  }
}

TEST_F(LocalInitTest, RunsOncePerRunAndNotWhileABackendUserIsSignedOut) {
  start();
  ASSERT_EQ(liveSheets(), 1);
  // The user deletes it; a rebuild of the provider in the same run writes nothing again.
  conn().execute("UPDATE sheets SET deleted_at = 9");
  c().invalidate(state::localInitProvider);
  settle();
  EXPECT_EQ(liveSheets(), 0);
  EXPECT_TRUE(c().read(state::localInitProvider));

  // A configured backend without a session: nothing runs until the user signs in.
  _kept.cancel();
  container.reset();
  conn().execute("DELETE FROM sheets; DELETE FROM template_columns; DELETE FROM table_templates");
  extraOverrides.push_back(state::supabaseConfiguredProvider.overrideWithValue(true));
  extraOverrides.push_back(state::authStateProvider.overrideWithValue(
      state::AsyncValue<state::AuthStatus>::data(state::AuthStatus::unauthenticated)));
  start();
  EXPECT_FALSE(c().read(state::localInitProvider));
  EXPECT_EQ(count("SELECT COUNT(*) FROM table_templates"), 0);
}

TEST_F(LocalInitTest, AFailureWritesNothingAndATemplateDeletedMeanwhileGetsNoSheet) {
  std::vector<std::string> lines;
  setDebugLogSinkForTesting([&](const std::string& line) { lines.push_back(line); });
  conn().execute("CREATE TRIGGER no_sheets BEFORE INSERT ON sheets BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
  start();
  EXPECT_EQ(count("SELECT COUNT(*) FROM table_templates"), 0);  // rolled back with the sheet
  EXPECT_EQ(liveSheets(), 0);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("LocalInit: error: ", 0), 0u) << lines.back();
  EXPECT_NE(lines.back().find("disk says no"), std::string::npos);

  // The template is deleted as it is written (another device's pull, say): the sheet is
  // not made on it, and nothing half made stays.
  conn().execute("DROP TRIGGER no_sheets");
  conn().execute(
      "CREATE TRIGGER gone AFTER INSERT ON table_templates BEGIN "
      "UPDATE table_templates SET deleted_at = 1 WHERE id = NEW.id; END");
  const auto outcome = state::initialiseLocalUser(*db, kUser, std::nullopt);
  EXPECT_FALSE(outcome.sheetId);
  EXPECT_EQ(liveSheets(), 0);
}

// Every table that carries a user id, with one row under each of the three owners a row
// made before sign-in may have, and one of another user.
class UserIdMigration : public StateDbTest {
 protected:
  void SetUp() override {
    StateDbTest::SetUp();
    conn().execute("PRAGMA foreign_keys = OFF");
    for (const char* table : db::userKeyedTables()) {
      for (const char* owner : {"local", "dev-local-user", "someone-else"}) {
        // Only the key and the owner matter here; every other column takes its default or
        // a stand-in that the table's NOT NULL columns accept.
        insertOwned(table, std::string(table) + "-" + owner, owner);
      }
    }
    for (const char* owner : {"", "local", "dev-local-user", "someone-else"})
      db->syncQueueDao().enqueue(db::makeOutboxEntry("trades", std::string("q-") + owner, "upsert", owner, 1), true);
  }
  void insertOwned(const std::string& table, const std::string& id, const std::string& owner) {
    // Fill every NOT NULL column without a default from its type.
    std::vector<std::string> columns;
    std::vector<std::string> values;
    std::lock_guard lock(conn().mutex());
    db::Statement info = conn().prepare("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)");
    info.bindAll(table);
    while (info.step()) {
      const std::string name = info.columnText(0);
      const std::string type = info.columnText(1);
      const bool required = info.columnInt(2) != 0 && info.columnOptText(3) == std::nullopt;
      if (name == "user_id") {
        columns.push_back(name);
        values.push_back("'" + owner + "'");
      } else if (info.columnInt(4) > 0 || name == "id") {
        columns.push_back(name);
        values.push_back("'" + id + "'");
      } else if (required) {
        columns.push_back(name);
        values.push_back(type.find("INT") != std::string::npos || type.find("REAL") != std::string::npos ? "0" : "'x'");
      }
    }
    std::string sql = "INSERT INTO " + table + " (";
    for (size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + columns[i];
    sql += ") VALUES (";
    for (size_t i = 0; i < values.size(); ++i) sql += (i ? ", " : "") + values[i];
    conn().execute(sql + ")");
  }
  int64_t owned(const std::string& table, const std::string& owner) {
    return conn().queryInt("SELECT COUNT(*) FROM " + table + " WHERE user_id = ?", owner).value_or(-1);
  }
};

TEST_F(UserIdMigration, RowsUnderThePlaceholdersBecomeTheSignedInUsersInEveryTableOnce) {
  const int64_t templatesBefore = owned("table_templates", "dev-local-user");  // with the fixture's own
  db::migrateLocalUserData(*db, prefs.get(), "u1");
  for (const char* table : db::userKeyedTables()) {
    SCOPED_TRACE(table);
    EXPECT_EQ(owned(table, "local"), 0);
    EXPECT_EQ(owned(table, "dev-local-user"), 0);
    EXPECT_EQ(owned(table, "someone-else"), 1) << "another user's rows stay";
  }
  EXPECT_EQ(owned("trade_fills", "u1"), 2) << "fills follow their trades";
  EXPECT_EQ(owned("table_templates", "u1"), 1 + templatesBefore);
  EXPECT_EQ(owned("sync_queue", "u1"), 3);
  EXPECT_EQ(owned("sync_queue", "someone-else"), 1);
  EXPECT_EQ(prefs->getBool(db::localDataMigratedKey("u1")), true);

  // Done once: rows made under the placeholder later stay where they are.
  insertOwned("trades", "later", "local");
  db::migrateLocalUserData(*db, prefs.get(), "u1");
  EXPECT_EQ(owned("trades", "local"), 1);
}

TEST_F(UserIdMigration, ThePlaceholderUserTakesOnlyTheRowsUnderLocal) {
  db::migrateLocalUserData(*db, prefs.get(), "dev-local-user");
  for (const char* table : db::userKeyedTables()) {
    SCOPED_TRACE(table);
    EXPECT_EQ(owned(table, "local"), 0);
    EXPECT_EQ(owned(table, "someone-else"), 1);
  }
  EXPECT_EQ(owned("trades", "dev-local-user"), 2);
  EXPECT_EQ(owned("sync_queue", "dev-local-user"), 3) << "its own, plus the empty and \"local\" ones";
}

TEST_F(UserIdMigration, AFailureRollsEveryTableBackAndLeavesTheFlagUnset) {
  // The last table refuses: the ones before it must not stay re-keyed.
  conn().execute(
      "CREATE TRIGGER no_rekey BEFORE UPDATE OF user_id ON research_entries BEGIN SELECT RAISE(ABORT, 'no'); END");
  EXPECT_THROW(db::migrateLocalUserData(*db, prefs.get(), "u1"), std::exception);
  EXPECT_EQ(owned("trades", "local"), 1);
  EXPECT_EQ(owned("trade_fills", "dev-local-user"), 1);
  EXPECT_EQ(owned("trades", "u1"), 0);
  EXPECT_FALSE(prefs->getBool(db::localDataMigratedKey("u1")).has_value());
}

}  // namespace
}  // namespace vp::state_tests

/*
 * Sets up fresh storage for each test and builds the provider container over it on demand. SetUp
 * opens the database and seeds template tpl and sheet s1 by plain SQL; a test may then add rows or
 * push overrides, and its first call of c() fixes the overrides in use. The helpers write through
 * the same database object that the providers get.
 */
#pragma once
// A container over a real database file and a preferences store in a temp folder, with a
// user template, a sheet and small helpers to add columns and trades, for the state tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/app_database.h"
#include "data/database/connection.h"
#include "data/database/daos/trade_fills_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/preferences/preferences_store.h"
#include "domain/utils/json.h"
#include "domain/utils/ulid.h"
#include "state/container/provider_container.h"
#include "state/providers/database_provider.h"
#include "state/providers/preferences_provider.h"

namespace vp::state_tests {

// A subclass with its own SetUp calls this one first, because root, db and prefs do not exist
// before it; its TearDown has to call this one too.
class StateDbTest : public ::testing::Test {
 public:
  // Public, because providers defined outside the class use it as well.
  static constexpr const char* kUser = "dev-local-user";

 protected:

  void SetUp() override {
    root = std::filesystem::temp_directory_path() / ("vp_state_" + newHexId32());
    std::filesystem::create_directories(root);
    db = std::make_shared<db::AppDatabase>([this] { return root; });
    prefs = std::make_shared<PreferencesStore>(root / "prefs.json");
    // The sheet below names this template, hence the template goes in first.
    conn().run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) "
               "VALUES ('tpl', ?, 'Mine', 0, 0)",
               std::string(kUser));
    conn().run("INSERT INTO sheets (id, user_id, template_id, name, is_default, created_at, updated_at) "
               "VALUES ('s1', ?, 'tpl', 'Sheet 1', 1, 0, 0)",
               std::string(kUser));
  }
  void TearDown() override {
    // Providers hold the database, so they go before it is closed, and the folder is removed only
    // after that.
    container.reset();
    db->close();
    db.reset();
    std::filesystem::remove_all(root);
  }

  // The container is made on first use, so a test may add overrides before.
  state::ProviderContainer& c() {
    if (!container) {
      std::vector<state::Override> all = {state::databaseProvider.overrideWithValue(db),
                                          state::preferencesStoreProvider.overrideWithValue(prefs)};
      // Extra overrides come last, and the first override of a provider wins: they can add
      // providers but not replace the database or the store.
      all.insert(all.end(), extraOverrides.begin(), extraOverrides.end());
      container = std::make_unique<state::ProviderContainer>(std::move(all));
    }
    return *container;
  }

  db::Connection& conn() { return db->connection(); }
  // A query without a value gives -1, which no COUNT can return.
  int64_t count(const std::string& sql) { return conn().queryInt(sql).value_or(-1); }

  void addColumn(const std::string& id, const std::string& semanticType, const std::string& dataType,
                 int64_t sortOrder, const std::string& templateId = "tpl", bool visible = true) {
    // The id doubles as the display name, and an empty semantic type is stored as NULL, not as
    // empty text.
    conn().run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, data_type, "
               "sort_order, is_visible, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0)",
               id, templateId, id,
               semanticType.empty() ? std::optional<std::string>() : std::optional<std::string>(semanticType),
               dataType, sortOrder, visible ? int64_t(1) : int64_t(0));
  }

  // A fill of one at price one on sheet s1, made and changed at its own time.
  void addFill(const std::string& id, const std::string& tradeId, int64_t time, const char* side,
               std::optional<std::string> hash = std::nullopt) {
    db::TradeFillsCompanion f;
    f.id = id;
    f.tradeId = tradeId;
    f.userId = std::string(kUser);
    f.sheetId = std::optional<std::string>("s1");
    f.fillTime = time;
    f.side = std::string(side);
    f.price = 1.0;
    f.quantity = 1.0;
    f.verifiedHash = hash;
    f.createdAt = time;
    f.updatedAt = time;
    db->tradeFillsDao().insertFills({f});
  }

  // A live trade of the sheet; later `createdAt` values list first.
  void addTrade(const std::string& id, Json cells, int64_t createdAt, const std::string& sheetId = "s1",
                const std::string& source = "manual", const std::string& context = "live") {
    db::TradesCompanion t;
    t.id = id;
    t.userId = std::string(kUser);
    t.sheetId = std::optional<std::string>(sheetId);
    // Cells are keyed by column id: {"c1": "ES"} fills the column added as c1.
    t.data = std::move(cells);
    t.createdAt = createdAt;
    t.updatedAt = createdAt;
    t.source = source;
    t.context = context;
    db->tradesDao().insertTrade(t);
  }

  std::filesystem::path root;
  std::shared_ptr<db::AppDatabase> db;
  std::shared_ptr<PreferencesStore> prefs;
  // Read once, when c() builds the container. To change overrides midway, reset the container
  // first.
  std::vector<state::Override> extraOverrides;
  std::unique_ptr<state::ProviderContainer> container;
};

}  // namespace vp::state_tests

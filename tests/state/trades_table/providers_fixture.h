/*
 * Adds rows, soft deletes and outbox counts to the state fixture with plain SQL, and updates cells
 * through the trades DAO. Tests that change sheets by SQL after reading the current sheet
 * invalidate that provider before reading it again.
 */
#pragma once
// StateDbTest plus sheets, templates and outbox counts for the trades table providers.
#include <memory>
#include <optional>
#include <string>

#include "services/sync_service.h"
#include "state/providers/sync_provider.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {

class TradesTableTest : public StateDbTest {
 protected:
  void addTemplate(const std::string& id, bool isSystem = false, const std::string& name = "Tpl") {
    conn().run("INSERT INTO table_templates (id, user_id, name, is_system, created_at, updated_at) "
               "VALUES (?, ?, ?, ?, 0, 0)",
               id, std::string(kUser), name, isSystem ? int64_t(1) : int64_t(0));
  }
  // The id doubles as the name, and is_default is fixed at 0, so an added sheet never competes
  // with the default one.
  void addSheet(const std::string& id, const std::string& templateId, int64_t createdAt = 1,
                std::optional<std::string> brokerType = std::nullopt,
                std::optional<std::string> connectionId = std::nullopt) {
    conn().run("INSERT INTO sheets (id, user_id, template_id, name, is_default, broker_type, "
               "broker_connection_id, created_at, updated_at) VALUES (?, ?, ?, ?, 0, ?, ?, ?, 0)",
               id, std::string(kUser), templateId, id, brokerType, connectionId, createdAt);
  }
  // The row stays in the table with its is_default flag untouched.
  void deleteSheet(const std::string& id) { conn().run("UPDATE sheets SET deleted_at = 5 WHERE id = ?", id); }
  int64_t outbox(const std::string& table) {
    // -1 marks a query without a value, so it can't pass for an empty outbox.
    return conn().queryInt("SELECT COUNT(*) FROM sync_queue WHERE target_table = ?", table).value_or(-1);
  }
  // Cloud sync on: a service with a signed-in user.
  void enableSync() {
    extraOverrides.push_back(
        state::syncServiceProvider.overrideWithValue(std::make_shared<SyncService>(*db, std::string("u1"))));
  }
  void updateCells(const std::string& tradeId, Json cells, int64_t updatedAt) {
    // Only the id, the cells and the update time are set.
    db::TradesCompanion t;
    t.id = tradeId;
    t.data = std::move(cells);
    t.updatedAt = updatedAt;
    db->tradesDao().updateTrade(t);
  }
};

}  // namespace vp::state_tests

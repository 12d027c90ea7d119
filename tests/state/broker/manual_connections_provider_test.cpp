// The file-import connections: the rows with their sheets and trades as the tables change,
// adding one, its removal counts and removing it, with and without sync.
#include "state/providers/manual_connections_provider.h"

#include <gtest/gtest.h>

#include "data/database/daos/sheets_dao.h"
#include "services/sync_service.h"
#include "state/providers/sync_provider.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

// Tests the list of file-import connections and the functions that add, count and remove them.
// Helpers insert connections and sheets directly into the tables, and rows() reads back what the
// provider makes of them as plain tuples that can be compared. The list is watched through one
// subscription while the tables change. The add and remove test runs twice, without and with a
// SyncService override, which has to be in place before the container is built.
class ManualConnectionsState : public StateDbTest {
 protected:
  void addConnection(const std::string& id, const std::string& status, int64_t createdAt,
                     const std::string& user = kUser) {
    conn().run("INSERT INTO broker_connections (id, user_id, broker_type, display_name, status, credential_ref, "
               "created_at, updated_at) VALUES (?, ?, 'tradovate', ?, ?, ?, ?, ?)",
               id, user, "Acct " + id, status, id, createdAt, createdAt);
  }
  // A connection of nullopt stores NULL and gives a sheet that belongs to no connection.
  void addSheet(const std::string& id, const std::string& name, const std::optional<std::string>& connection) {
    conn().run("INSERT INTO sheets (id, user_id, template_id, name, is_default, broker_connection_id, created_at, "
               "updated_at) VALUES (?, ?, 'tpl', ?, 0, ?, 0, 0)",
               id, std::string(kUser), name, connection);
  }
  // (connection id, sheet names, trades) of the rows as the provider holds them.
  std::vector<std::tuple<std::string, std::vector<std::string>, int64_t>> rows() {
    std::vector<std::tuple<std::string, std::vector<std::string>, int64_t>> out;
    for (const auto& r : StreamNotifier<ManualConnectionRows>::liveValue(c().read(manualConnectionsProvider))) {
      std::vector<std::string> names;
      for (const auto& s : r.sheets) names.push_back(s.name);
      out.emplace_back(r.connection.id, names, r.tradeCount);
    }
    return out;
  }
  // Only adds to the overrides for the next container; a container that already exists would not
  // see the service.
  void enableSync() {
    extraOverrides.push_back(
        syncServiceProvider.overrideWithValue(std::make_shared<SyncService>(*db, std::string("u1"))));
  }
};

using Rows = std::vector<std::tuple<std::string, std::vector<std::string>, int64_t>>;

TEST_F(ManualConnectionsState, RowsFollowConnectionsSheetsAndTrades) {
  addConnection("old", "manual", 1);
  addConnection("new", "manual", 5);
  addConnection("live", "connected", 9);
  addConnection("theirs", "manual", 9, "someone");
  addSheet("b", "Beta", std::string("old"));
  addSheet("a", "Alpha", std::string("old"));
  addTrade("t1", Json::object(), 1, "a");
  addTrade("t2", Json::object(), 2, "b");
  addTrade("t3", Json::object(), 3, "s1");
  auto sub = c().listen(manualConnectionsProvider, [](const auto&) {});
  // Connections come newest first, so created_at 5 is ahead of 1, and sheets come by name, so
  // Alpha is ahead of Beta although it was added later. The connected row and the other user's row
  // are left out. The count of 2 is t1 and t2, as t3 lies on a sheet outside these connections.
  EXPECT_EQ(rows(), (Rows{{"new", {}, 0}, {"old", {"Alpha", "Beta"}, 2}}));

  // The new trade and the deleted sheet cancel out: Beta now holds t2 and t4, while t1 went with
  // Alpha, so the count is again 2.
  addTrade("t4", Json::object(), 4, "b");
  db->sheetsDao().softDeleteSheet("a");
  conn().run("UPDATE broker_connections SET is_deleted = 1 WHERE id = 'new'");
  // Writes on this thread reach the rows before they return.
  EXPECT_EQ(rows(), (Rows{{"old", {"Beta"}, 2}}));
}

TEST_F(ManualConnectionsState, AddCountAndRemoveWithAndWithoutSync) {
  // Both rounds use the same database, so each has its own connection id, and the queue is emptied
  // to keep the counts of the second round its own.
  for (const bool sync : {false, true}) {
    SCOPED_TRACE(sync);
    container.reset();
    extraOverrides.clear();
    conn().run("DELETE FROM sync_queue");
    if (sync) enableSync();
    const std::string id = sync ? "c-sync" : "c-local";
    addManualConnection(c(), {"ib_flex", "IBKR", std::nullopt, std::nullopt, std::string("ibkr_flex")}, id);
    // Joins the columns into one string to compare them at once. It shows that the connection's id
    // is also stored as its credential_ref.
    EXPECT_EQ(conn().queryText("SELECT broker_type || '|' || display_name || '|' || status || '|' || credential_ref "
                               "|| '|' || import_settings FROM broker_connections WHERE id = ?",
                               id),
              "ib_flex|IBKR|manual|" + id + "|{\"mode\":\"manual\",\"accountId\":null}");
    addSheet("sheet-" + id, "Flex", id);
    addTrade("org-" + id, Json::object(), 1, "sheet-" + id, "user_organized");
    addTrade("imp-" + id, Json::object(), 2, "sheet-" + id, "csv_import");
    // The first number counts the trades on the connection's sheets and the second those of them
    // that are user_organized. An unknown id gives zeros and no error.
    EXPECT_EQ(connectionRemovalCounts(c(), id), (ConnectionRemovalCounts{2, 1}));
    EXPECT_EQ(connectionRemovalCounts(c(), "nobody"), (ConnectionRemovalCounts{0, 0}));
    removeConnection(c(), id);
    // Removal only marks the connection as deleted. Its row stays, and both trades on its sheet
    // stay live.
    EXPECT_EQ(count("SELECT is_deleted FROM broker_connections WHERE id = '" + id + "'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE deleted_at IS NULL AND sheet_id = 'sheet-" + id + "'"), 2);
    // Adding and removing together leave two queue entries for the connection when sync is on, and
    // none without it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sync_queue WHERE target_table = 'broker_connections' AND record_id = '" +
                    id + "' AND namespace = 'broker'"),
              sync ? 2 : 0);
  }
}

}  // namespace
}  // namespace vp::state_tests

/*
 * Shared base for the tests of trades, fills and images. SetUp opens the database, takes over the
 * clock and inserts the template and sheet that later rows refer to. The add helpers write with
 * raw SQL and not through the DAOs, so a test can seed states directly and then run the DAO method
 * it is about. Results are read back through the lookup helpers, or as text through outbox and
 * dump.
 */
#pragma once
// A real database file in a temp folder with one template, one sheet, a settable clock,
// row helpers for trades, fills and screenshots, and a dump of tables for comparing a
// database before and after a failed operation.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "data/database/app_database.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/trade_fills_dao.h"
#include "data/database/daos/trade_images_dao.h"
#include "data/database/daos/trades_dao.h"
#include "domain/utils/json.h"
#include "domain/utils/time_utils.h"

namespace vp::db::trade_store_tests {

// Columns of a trade row beyond its cells; chain the setters.
struct TradeRow {
  // The defaults match the user and the sheet that SetUp inserts, so a plain TradeRow() gives a
  // live trade on an existing sheet.
  std::string user = "u1";
  std::optional<std::string> sheet = std::string("s1");
  std::string source = "manual";
  std::optional<int64_t> deletedAt;
  std::optional<std::string> fingerprint;
  std::optional<std::string> externalId;
  std::optional<std::string> links;
  std::optional<std::string> connection;
  // Stored as both the creation and the update time of the trade.
  int64_t createdAt = 0;

  // The setters return a reference to the same object. Chaining on a temporary is fine inside a
  // call to addTrade, but the reference must not be kept after that statement.
  TradeRow& withUser(std::string v) { user = std::move(v); return *this; }
  // Passing nullopt stores the trade without a sheet.
  TradeRow& withSheet(std::optional<std::string> v) { sheet = std::move(v); return *this; }
  TradeRow& withSource(std::string v) { source = std::move(v); return *this; }
  TradeRow& deleted(int64_t at) { deletedAt = at; return *this; }
  TradeRow& withFingerprint(std::string v) { fingerprint = std::move(v); return *this; }
  TradeRow& withExternalId(std::string v) { externalId = std::move(v); return *this; }
  TradeRow& withLinks(std::string v) { links = std::move(v); return *this; }
  TradeRow& withConnection(std::string v) { connection = std::move(v); return *this; }
  TradeRow& created(int64_t at) { createdAt = at; return *this; }
};

class TradeStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // The random number keeps the folders of tests running side by side apart.
    root = std::filesystem::temp_directory_path() / ("vp_trade_store_" + std::to_string(rd()));
    // The callback reads root through this, so root has to be set before the database asks for its
    // folder.
    db = std::make_unique<AppDatabase>([this] { return root; });
    // The clock reports milliseconds while the tests set seconds: 1'700'000'000 is reported as
    // 1'700'000'000'000.
    setClockForTesting([this] { return clockSeconds.load() * 1000; });
    // The template goes in before the sheet, because the sheet row names it.
    conn().run("INSERT INTO table_templates (id, user_id, name, created_at, updated_at) "
               "VALUES ('tpl', 'u1', 'T', 0, 0)");
    addSheet("s1");
  }
  void TearDown() override {
    // The clock callback captures this fixture, so it must be removed before the fixture is
    // destroyed.
    setClockForTesting({});
    // The database is closed before its folder is deleted, so no open file is left inside.
    db.reset();
    std::filesystem::remove_all(root);
  }

  Connection& conn() { return db->connection(); }
  TradesDao& trades() { return db->tradesDao(); }
  TradeFillsDao& fills() { return db->tradeFillsDao(); }
  TradeImagesDao& images() { return db->tradeImagesDao(); }
  // Takes effect at the next reading of the clock; rows already stored keep their stamps.
  void setNow(int64_t seconds) { clockSeconds = seconds; }

  void addSheet(const std::string& id, bool deleted = false) {
    // A deleted sheet gets the stamp 1 and a live one gets NULL.
    conn().run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at, deleted_at) "
               "VALUES (?, 'u1', 'tpl', 'S', 0, 0, ?)",
               id, deleted ? std::optional<int64_t>(1) : std::nullopt);
  }
  // The id doubles as the display name.
  void addColumn(const std::string& id, const std::string& semanticType, int sortOrder) {
    conn().run("INSERT INTO template_columns (id, template_id, display_name, semantic_type, "
               "data_type, sort_order, created_at, updated_at) VALUES (?, 'tpl', ?, ?, 'text', ?, 0, 0)",
               id, id, semanticType, sortOrder);
  }
  // The columns the structural operations read and write.
  void addTradingColumns() {
    const char* types[][2] = {{"c_entry", "ENTRY_DATETIME"}, {"c_exit", "EXIT_DATETIME"}, {"c_ticker", "TICKER"},
                              {"c_dir", "DIRECTION"},        {"c_ep", "ENTRY_PRICE"},      {"c_xp", "EXIT_PRICE"},
                              {"c_qty", "QUANTITY"},         {"c_comm", "COMMISSIONS"},    {"c_gross", "PNL_GROSS"},
                              {"c_net", "PNL_NET"},          {"c_hold", "HOLDING_TIME"},   {"c_risk", "RISK_DOLLARS"},
                              {"c_rr", "RISK_RESULT"},       {"c_setup", "SETUP"}};
    int order = 0;
    // The sort order follows the table above, from 0 for the entry time to 13 for the setup.
    for (const auto& [id, type] : types) addColumn(id, type, order++);
  }

  // The insert goes straight to the trades table, so nothing TradesDao does around a write happens
  // here.
  void addTrade(const std::string& id, const Json& cells, const TradeRow& row = TradeRow()) {
    conn().run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at, deleted_at, source, "
               "fingerprint, external_id, linked_trade_ids, broker_connection_id) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               id, row.user, row.sheet, toCompactJson(cells), row.createdAt, row.createdAt, row.deletedAt,
               row.source, row.fingerprint, row.externalId, row.links, row.connection);
  }
  void addFill(const std::string& id, const std::string& tradeId, const std::string& side, double quantity,
               double price, int64_t fillTime, double commission = 0,
               std::optional<std::string> externalId = std::nullopt, std::optional<int64_t> deletedAt = std::nullopt) {
    // User and sheet are fixed to u1 and s1, and both timestamps are 0, so any later stamp shows
    // that the DAO wrote the row. Source and verification columns are not named and take the
    // table's defaults.
    conn().run("INSERT INTO trade_fills (id, trade_id, user_id, sheet_id, external_id, fill_time, side, price, "
               "quantity, commission, created_at, updated_at, deleted_at) "
               "VALUES (?, ?, 'u1', 's1', ?, ?, ?, ?, ?, ?, 0, 0, ?)",
               id, tradeId, externalId, fillTime, side, price, quantity, commission, deletedAt);
  }
  // Passing nullopt as the path makes an image without a local file name. The name given to the
  // file is derived from the id, so "a" becomes "a.png".
  void addImage(const std::string& id, const std::string& tradeId, std::optional<std::string> localPath = "p.png",
                int64_t createdAt = 0, std::optional<int64_t> deletedAt = std::nullopt) {
    conn().run("INSERT INTO trade_images (id, trade_id, user_id, storage_path, local_path, file_name, created_at, "
               "deleted_at) VALUES (?, ?, 'u1', 'users/u1', ?, ?, ?, ?)",
               id, tradeId, localPath, id + ".png", createdAt, deletedAt);
  }

  Trade trade(const std::string& id) {
    auto t = trades().getTradeById(id);
    // A missing row is recorded as a failure, but the test goes on with a default Trade instead of
    // reading an empty optional.
    EXPECT_TRUE(t) << id;
    return t.value_or(Trade{});
  }
  TradeFill fill(const std::string& id) {
    // The raw lookup also finds deleted fills, which lets tests check their deletion stamps.
    auto f = fills().getFillRaw(id);
    EXPECT_TRUE(f) << id;
    return f.value_or(TradeFill{});
  }
  // Lists live fills only, in the order the DAO returns them; use getFillIdsForTradesRaw to
  // include deleted ones.
  std::vector<std::string> fillIdsOf(const std::string& tradeId) {
    std::vector<std::string> ids;
    for (const TradeFill& f : fills().getFillsForTrade(tradeId)) ids.push_back(f.id);
    return ids;
  }
  bool hasStats(const std::string& tradeId) {
    return conn().queryInt("SELECT COUNT(*) FROM trade_stats_data WHERE trade_id = ?", tradeId).value_or(0) > 0;
  }
  // "table|record|operation" of every outbox entry, oldest first.
  std::vector<std::string> outbox() {
    std::vector<std::string> out;
    // The lock is taken before the statement is made and released after it is destroyed, so no
    // other holder of the mutex uses the connection while rows are being read.
    std::lock_guard lock(conn().mutex());
    Statement st = conn().prepare("SELECT target_table, record_id, operation FROM sync_queue ORDER BY rowid");
    while (st.step()) out.push_back(st.columnText(0) + "|" + st.columnText(1) + "|" + st.columnText(2));
    return out;
  }

  // Every row of the tables, each value in SQL literal form, in rowid order.
  std::string dump(const std::vector<std::string>& tables = {"trades", "trade_fills", "trade_stats_data",
                                                             "sync_queue", "trade_images"}) {
    std::string out;
    std::lock_guard lock(conn().mutex());
    for (const std::string& table : tables) {
      out += "== " + table + "\n";
      // A table name cannot be a bound parameter, so it is joined into the text. The fixed row
      // order makes two dumps comparable as plain strings.
      Statement st = conn().prepare("SELECT * FROM " + table + " ORDER BY rowid");
      const int n = st.columnCount();
      std::vector<std::string> cols;
      while (st.step()) {
        for (int i = 0; i < n; ++i) {
          // NULL is written without quotes, so it differs from a text value "NULL". A row holding
          // a and no value prints as 'a',NULL.
          out += st.columnIsNull(i) ? std::string("NULL") : "'" + st.columnText(i) + "'";
          out += i + 1 < n ? "," : "\n";
        }
      }
    }
    return out;
  }

  // Declared before db, so even without TearDown the database would be destroyed while the path
  // its callback reads still exists.
  std::filesystem::path root;
  std::unique_ptr<AppDatabase> db;
  // Held in seconds. Being atomic, it can be changed by a test while another thread reads the
  // clock.
  std::atomic<int64_t> clockSeconds{1'700'000'000};
};

// Runs fn and returns the text of the error it threw ("" when none).
template <class F>
std::string errorOf(F&& fn) {
  // Only exceptions derived from std::exception are turned into text; anything else passes on to
  // the caller.
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace vp::db::trade_store_tests

// The sync engine when things break under it: the server or its database going away in
// the middle of a push batch, a connection cut in the middle of an answer, and another
// writer holding the local database while a pull merges. Each case checks that the outbox
// loses nothing and reports nothing as sent that the cloud does not hold, and that a pull
// never leaves a table half merged or moves its cursor past rows it did not store.
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "data/database/app_database.h"
#include "data/database/connection.h"
#include "data/database/tables/setups.h"
#include "data/database/tables/sheets.h"
#include "data/database/tables/table_templates.h"
#include "data/database/tables/template_columns.h"
#include "data/database/tables/trade_fills.h"
#include "data/database/tables/trade_privacy.h"
#include "data/database/tables/trade_stats_data.h"
#include "data/database/tables/trades.h"
#include "data/logging/sync_logger.h"
#include "data/preferences/preferences_store.h"
#include "domain/utils/time_utils.h"
#include "services/cloud/cloud_test_support.h"
#include "services/cloud/sync_cloud_device.h"
#include "services/sync_service.h"
#include "services/sync_service_retry.h"
#include "support/loopback_http_server.h"

namespace vp::test {
namespace {

namespace fs = std::filesystem;

using FaultDevice = SyncCloudDevice;

// Answers every request with a broken reply, in one of a few ways, and closes the socket.
class BreakingHttpServer : public LoopbackHttpServer {
 public:
  enum class Break { beforeAnyByte, halfAStatusLine, bodyCutShort };
  explicit BreakingHttpServer(Break how) : _how(how) {}
  int requests = 0;

 protected:
  void onRequest(QTcpSocket* s, std::string, std::string) override {
    ++requests;
    switch (_how) {
      case Break::beforeAnyByte: break;
      case Break::halfAStatusLine: s->write("HTTP/1.1 20"); break;
      case Break::bodyCutShort:
        s->write("HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: 400\r\n\r\n[{\"id\"");
        break;
    }
    s->flush();
    s->abort();
  }

 private:
  Break _how;
};

class SyncFaultsCloudTest : public SyncCloudTest {
 protected:
  SyncFaultsCloudTest() : SyncCloudTest("vp_sync_faults_") {}

  // A template with two columns, a sheet, `trades` trades with statistics rows and one
  // fill, and a setup; every row queued as its writer would.
  void seedJournal(FaultDevice& d, int trades) {
    auto& db = *d.db;
    const std::string u = d.userId;
    putRow(db, db::tableTemplatesTable(),
           db::TableTemplate{.id = "tpl", .userId = u, .name = "T", .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0});
    for (int i = 0; i < 2; ++i)
      putRow(db, db::templateColumnsTable(),
             db::TemplateColumn{.id = "col" + std::to_string(i), .templateId = "tpl", .displayName = "C",
                                .semanticType = i ? "TICKER" : "DIRECTION", .dataType = "text", .sortOrder = i,
                                .isVisible = true, .isRequired = false, .width = 100, .isBrokerLocked = false,
                                .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0});
    putRow(db, db::sheetsTable(),
           db::Sheet{.id = "s", .userId = u, .templateId = "tpl", .name = "S", .type = "journal", .icon = "book",
                     .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0});
    d.enqueue("table_templates", "tpl");
    d.enqueue("template_columns", "col0");
    d.enqueue("template_columns", "col1");
    d.enqueue("sheets", "s");
    db.transaction([&] {
      for (int i = 0; i < trades; ++i) {
        const std::string id = "t" + std::to_string(100 + i);
        putRow(db, db::tradesTable(),
               db::Trade{.id = id, .userId = u, .sheetId = "s", .data = Json{{"n", i}}, .sortOrder = i,
                         .createdAt = kSyncCloudT0 + i, .updatedAt = kSyncCloudT0 + i, .context = "live",
                         .source = "manual"});
        putRow(db, db::tradeStatsDataTable(),
               db::TradeStatsDataData{.tradeId = id, .userId = u, .sheetId = "s", .ticker = "ES",
                                      .usePlannedRisk = false, .pnlNet = double(i)});
        d.enqueue("trades", id);
      }
    });
    putRow(db, db::tradeFillsTable(),
           db::TradeFill{.id = "f1", .tradeId = "t100", .userId = u, .sheetId = "s", .externalId = "x1",
                         .fillTime = kSyncCloudT0, .side = "buy", .price = 10, .quantity = 1, .commission = 0,
                         .source = "api_sync", .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0});
    d.enqueue("trade_fills", "f1");
    putRow(db, db::setupsTable(),
           db::Setup{.id = "su", .userId = u, .identifier = "ORB", .name = "ORB", .sortOrder = 0,
                     .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0});
    d.enqueue("setups", "su");
  }

  // A batch sent to a server whose every answer breaks off `how`.
  // `answered`: the server began each answer before it broke off, so each is a real try:
  // every entry is tried and counts one more. Otherwise no answer came at all: the batch
  // stops at the first, and nothing is counted.
  void brokenBatchKeepsItsEntries(BreakingHttpServer::Break how, const std::string& name, bool answered = true) {
    SCOPED_TRACE(name);
    cloud.resetData();
    SyncRetrySchedule::clearAllForTesting();
    const auto me = cloud.makeUser();
    FaultDevice& a = device(me, "a-" + name);
    seedJournal(a, 3);
    a.conn().run("UPDATE sync_queue SET retry_count = 4");
    const auto before = outboxRows(a);
    BreakingHttpServer broken(how);
    reconnect(a, broken.baseUrl());
    EXPECT_TRUE(pushBatch(a));
    if (!answered) {
      // The first entry only (the network layer may send it again on its own).
      EXPECT_LT(broken.requests, int(before.size()));
      auto after = outboxRows(a);
      EXPECT_EQ(after.size(), before.size());
      for (const auto& [id, entry] : after) EXPECT_EQ(entry.retries, 4) << entry.table << "/" << entry.recordId;
      EXPECT_FALSE(a.prefs->getString(SyncService::lastSyncedAtKey(me.userId)));
      reconnect(a, cloud.baseUrl());
      pushAll(a);
      EXPECT_TRUE(outboxRows(a).empty());
      EXPECT_EQ(cloudCount("SELECT COUNT(*) FROM public.trades"), 3);
      return;
    }
    // Rows of one table go in one request: at least one request was answered and broken off.
    EXPECT_GE(broken.requests, 1);
    // The same entries, each failed once more, with the error kept.
    auto listed = [](const std::map<std::string, OutboxRow>& rows, int extra) {
      std::vector<std::string> out;
      for (const auto& [id, entry] : rows)
        out.push_back(id + " " + entry.table + "/" + entry.recordId + " retries=" + std::to_string(entry.retries + extra) +
                      (entry.error.empty() ? "" : " (" + entry.error + ")"));
      return out;
    };
    const auto after = outboxRows(a);
    std::vector<std::string> expected = listed(before, 1), got = listed(after, 0);
    for (auto& line : got) line = line.substr(0, line.find(" ("));
    EXPECT_EQ(got, expected);
    for (const auto& [id, entry] : after) EXPECT_FALSE(entry.error.empty()) << entry.table << "/" << entry.recordId;
    EXPECT_FALSE(a.prefs->getString(SyncService::lastSyncedAtKey(me.userId)));

    reconnect(a, cloud.baseUrl());
    pushAll(a);
    EXPECT_TRUE(outboxRows(a).empty());
    EXPECT_EQ(cloudCount("SELECT COUNT(*) FROM public.trades"), 3);
    EXPECT_EQ(cloudCount("SELECT COUNT(*) FROM public.trade_stats_data"), 3);
    EXPECT_EQ(cloudCount("SELECT COUNT(*) FROM public.template_columns"), 2);
  }

  struct OutboxRow {
    std::string table, recordId;
    int64_t retries = 0;
    std::string error;
  };
  // The outbox by entry id.
  std::map<std::string, OutboxRow> outboxRows(FaultDevice& d) {
    std::map<std::string, OutboxRow> out;
    std::lock_guard lock(d.conn().mutex());
    db::Statement st = d.conn().prepare(
        "SELECT id, target_table, record_id, retry_count, COALESCE(last_error, '') FROM sync_queue");
    while (st.step())
      out[st.columnText(0)] = {st.columnText(1), st.columnText(2), st.columnInt(3), st.columnText(4)};
    return out;
  }
  // For a fill, the moved or deleted version: the push never sends anything else of it.
  bool inCloud(const std::string& table, const std::string& id) {
    if (table == "trade_fills")
      return cloudCount("SELECT COUNT(*) FROM public.trade_fills WHERE id = '" + id +
                        "' AND updated_at = to_timestamp(" + std::to_string(kSyncCloudT0 + 50) + ")") == 1;
    const char* key = table == "trade_stats_data" ? "trade_id" : "id";
    return cloudCount("SELECT COUNT(*) FROM public." + table + " WHERE " + key + " = '" + id + "'") == 1;
  }
};

// The server, or the database behind it, goes away while a batch is on its way; started
// again, the entries it did not store go out, and none went missing on the way.
TEST_F(SyncFaultsCloudTest, AServerGoneMidBatchLosesNothing) {
  enum class Outage { serverKilled, databaseStopped };
  struct Case {
    const char* name;
    Outage outage;
  };
  const Case cases[] = {{"the server process killed", Outage::serverKilled},
                        {"PostgreSQL stopped", Outage::databaseStopped}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cloud.resetData();
    CloudServerProcess server;
    server.start();
    const auto user = cloud.makeUser();
    FaultDevice& a = device(user, std::string("a-") + (c.outage == Outage::serverKilled ? "kill" : "pg"),
                            server.baseUrl());
    constexpr int kTrades = 44;  // with the template, its columns, the sheet, a fill and a setup: 50
    seedJournal(a, kTrades);
    // The push only updates a fill the cloud has: it is there, in an older version.
    a.conn().run("DELETE FROM sync_queue WHERE target_table = 'trade_fills'");
    ASSERT_TRUE(wait([&](auto done) { a.sync->pushOne("trade_fills", "f1", done); }));
    a.conn().run("UPDATE trade_fills SET updated_at = ? WHERE id = 'f1'", kSyncCloudT0 + 50);
    a.enqueue("trade_fills", "f1");
    const auto before = outboxRows(a);
    ASSERT_EQ(before.size(), 50u);

    std::optional<bool> taken;
    a.sync->push([&](bool v) { taken = v; });
    // A few rows stored, most still to go: then the outage.
    cloud.waitUntil([&] {
      return taken.has_value() ||
             cloudCount("SELECT COUNT(*) FROM public.trades WHERE user_id = '" + user.userId + "'") >= 5;
    });
    ASSERT_FALSE(taken.has_value()) << "the batch ended before the outage";
    if (c.outage == Outage::serverKilled)
      server.kill();
    else
      cloud.stopPostgres();
    cloud.waitUntil([&] { return taken.has_value(); });
    EXPECT_TRUE(*taken);
    if (c.outage == Outage::databaseStopped) cloud.startPostgres();

    // Every entry gone from the outbox is in the cloud; every one still there is kept. The
    // batch stops at the outage: at most the entry that met a server error counts a try
    // (a server that gives no answer counts none), the others wait untried.
    const auto after = outboxRows(a);
    int sent = 0, kept = 0, counted = 0;
    for (const auto& [id, entry] : before) {
      auto it = after.find(id);
      if (it == after.end()) {
        ++sent;
        EXPECT_TRUE(inCloud(entry.table, entry.recordId)) << entry.table << "/" << entry.recordId
                                                          << " left the outbox but the cloud lacks it";
      } else {
        ++kept;
        EXPECT_LE(it->second.retries, 1) << entry.table << "/" << entry.recordId;
        if (it->second.retries == 1) {
          ++counted;
          EXPECT_FALSE(it->second.error.empty()) << entry.table << "/" << entry.recordId;
        }
      }
    }
    EXPECT_GT(sent, 0);
    EXPECT_GT(kept, 0);
    EXPECT_LE(counted, 1);
    EXPECT_TRUE(a.prefs->getString(SyncService::lastSyncedAtKey(user.userId)));  // some went out
    // Only the silent statistics entries of trades that went out were added.
    for (const auto& [id, entry] : after)
      if (!before.count(id)) {
        EXPECT_EQ(entry.table, "trade_stats_data");
        EXPECT_TRUE(inCloud("trades", entry.recordId)) << entry.recordId;
      }

    if (c.outage == Outage::serverKilled) {
      server.start();
      reconnect(a, server.baseUrl());
    }
    pushAll(a);
    EXPECT_TRUE(outboxRows(a).empty());
    for (const auto& [id, entry] : before)
      EXPECT_TRUE(inCloud(entry.table, entry.recordId)) << entry.table << "/" << entry.recordId;
    EXPECT_EQ(cloudCount("SELECT COUNT(*) FROM public.trades"), kTrades);
    EXPECT_EQ(cloudCount("SELECT COUNT(*) FROM public.trade_stats_data"), kTrades);
    EXPECT_EQ(cloudCount("SELECT COUNT(*) FROM public.trades WHERE (data->>'n')::int = sort_order"), kTrades);
    EXPECT_EQ(cloudCount("SELECT COUNT(*) FROM public.trade_fills"), 1);
    devices.clear();
  }
}

// Every answer of the batch breaks off before it began: the entries stay as they were, the
// batch stops at the first, and nothing is stamped or queued after them.
TEST_F(SyncFaultsCloudTest, AnswersBrokenOffKeepTheWholeBatch) {
  brokenBatchKeepsItsEntries(BreakingHttpServer::Break::beforeAnyByte, "closed before any byte", false);
  brokenBatchKeepsItsEntries(BreakingHttpServer::Break::halfAStatusLine, "half a status line", false);
}

// A "201 Created" whose body stops short of its Content-Length sometimes comes back from
// the network layer without an error; the client compares the body with the announced
// length, so the entry stays. Run a few times: the unchecked form failed about one in five.
TEST_F(SyncFaultsCloudTest, AnAnswerWithItsBodyCutShortKeepsTheWholeBatch) {
  for (int run = 0; run < 5; ++run) {
    brokenBatchKeepsItsEntries(BreakingHttpServer::Break::bodyCutShort, "the body cut short, run " + std::to_string(run));
  }
}

// One answer cut off after the server stored the rows: the entries of that request (the
// three trades, sent together) stay for the next batch, the others of the batch go on, and
// sending them again writes the same rows once.
TEST_F(SyncFaultsCloudTest, OneAnswerCutMidBatchIsSentAgain) {
  const auto user = cloud.makeUser();
  CuttingRelay relay(portOf(cloud.baseUrl()));
  FaultDevice& a = device(user, "a", relay.baseUrl());
  seedJournal(a, 3);
  relay.cutNextReplyTo("/rest/v1/trades?");
  EXPECT_TRUE(pushBatch(a));
  ASSERT_TRUE(relay.cutDone());
  // The trades' answer was cut: they stay, once failed; their rows are whole in the cloud.
  const auto after = outboxRows(a);
  std::vector<std::string> left;
  for (const auto& [id, entry] : after) {
    left.push_back(entry.table + "/" + entry.recordId);
    if (entry.table == "trades") {
      EXPECT_EQ(entry.retries, 1);
    }
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"trades/t100", "trades/t101", "trades/t102"}));
  EXPECT_EQ(cloud.sql("SELECT (data->>'n') || '/' || sheet_id FROM public.trades WHERE id = 't100'").at(0), "0/s");
  EXPECT_EQ(cloudCount("SELECT COUNT(*) FROM public.setups"), 1);  // the batch went on after the cut

  EXPECT_GE(pushAll(a), 1);
  EXPECT_TRUE(outboxRows(a).empty());
  EXPECT_EQ(relay.countRequests("POST /rest/v1/trades?"), 2);
  EXPECT_EQ(cloudCount("SELECT COUNT(*) FROM public.trades"), 3);
  EXPECT_EQ(cloudCount("SELECT COUNT(*) FROM public.trade_stats_data"), 3);
  EXPECT_EQ(log().find("Push ERROR"), std::string::npos) << log();
}

// Another connection holds a write transaction on the device's database while a pull
// merges: it waits for a short hold; under a long one the tables it could not write fail
// whole, the cursor stays, and the next pull brings everything.
TEST_F(SyncFaultsCloudTest, AnotherWriterDuringTheMerge) {
  enum class Hold { releasedWhileWaiting, throughThePull, fromAfterSheets };
  struct Case {
    const char* name;
    Hold hold;
  };
  const Case cases[] = {{"let go while the merge waits", Hold::releasedWhileWaiting},
                        {"held through the pull", Hold::throughThePull},
                        {"taken between sheets and trades", Hold::fromAfterSheets}};
  const auto user = cloud.makeUser();
  FaultDevice& a = device(user, "a");
  seedJournal(a, 20);
  pushAll(a);
  ASSERT_TRUE(outboxRows(a).empty());
  const std::vector<std::string> tables = {"table_templates", "template_columns", "sheets", "trades",
                                           "trade_stats_data", "setups"};
  auto counts = [&](FaultDevice& d) {
    std::map<std::string, int64_t> out;
    for (const auto& t : tables) out[t] = d.count("SELECT COUNT(*) FROM " + t);
    return out;
  };
  const auto full = counts(a);

  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultDevice& b = device(user, "b" + std::to_string(n++));
    ASSERT_EQ(b.count("SELECT COUNT(*) FROM trades"), 0);  // its schema made before the other connection opens
    SyncLogger::resetTrimForTesting();
    fs::remove(SyncLogger::logFile());
    auto other = db::Connection::open(b.db->filePath().string());
    std::atomic<bool> held{false};
    int listener = -1;
    if (c.hold == Hold::fromAfterSheets) {
      // Right after the sheets' transaction commits, on the merging thread, before the
      // next table begins.
      listener = b.conn().addChangeListener([&](const std::set<std::string>& written) {
        if (!held && written.count("sheets")) {
          other->execute("BEGIN IMMEDIATE");
          held = true;
        }
      });
    } else {
      other->execute("BEGIN IMMEDIATE");
      held = true;
    }

    std::optional<bool> pulled;
    b.sync->pull([&](bool v) { pulled = v; });
    if (c.hold == Hold::releasedWhileWaiting) {
      cloud.waitUntil([&] { return log().find("pull: server sent") != std::string::npos || pulled.has_value(); });
      QThread::msleep(300);  // the merge is now waiting for the lock
      other->execute("COMMIT");
      held = false;
    }
    cloud.waitUntil([&] { return pulled.has_value(); });
    if (listener >= 0) b.conn().removeChangeListener(listener);
    if (held) other->execute("COMMIT");

    const auto got = counts(b);
    if (c.hold == Hold::releasedWhileWaiting) {
      EXPECT_TRUE(*pulled) << log();
      EXPECT_EQ(got, full);
      EXPECT_TRUE(b.sync->_getLastPulledAt());
      continue;
    }
    EXPECT_FALSE(*pulled);
    EXPECT_FALSE(b.sync->_getLastPulledAt()) << "the cursor moved past rows not stored";
    EXPECT_NE(log().find("pull: cursor held back for retry — failed=["), std::string::npos) << log();
    // A table is merged whole or not at all.
    for (const auto& t : tables) {
      EXPECT_TRUE(got.at(t) == 0 || got.at(t) == full.at(t)) << t << ": " << got.at(t);
    }
    // The first table that found the database locked says so; the ones after it with rows
    // are not tried, each waiting as long again, and fail with it.
    if (c.hold == Hold::throughThePull) {
      for (const auto& t : tables) EXPECT_EQ(got.at(t), 0) << t;
      EXPECT_NE(log().find("pull: merge FAILED for \"table_templates\" — other tables continue. Likely a schema "
                           "mismatch between this build and the server: SQLite error 5: database is locked"),
                std::string::npos)
          << log();
      EXPECT_NE(log().find("failed=[table_templates, template_columns, sheets, trades, trade_stats_data, setups]"),
                std::string::npos)
          << log();
    } else {
      EXPECT_EQ(got.at("sheets"), full.at("sheets"));
      EXPECT_EQ(got.at("trades"), 0);
      EXPECT_EQ(got.at("trade_stats_data"), 0);
      EXPECT_NE(log().find("pull: merge FAILED for \"broker_connections\""), std::string::npos) << log();
      EXPECT_NE(log().find("failed=[broker_connections, trades, trade_stats_data, setups]"), std::string::npos) << log();
    }
    EXPECT_EQ(log().find("pull: merge FAILED for \"trades\""), std::string::npos) << log();

    EXPECT_TRUE(pull(b)) << log();
    EXPECT_EQ(counts(b), full);
    EXPECT_TRUE(b.sync->_getLastPulledAt());
  }
}

// A trade's privacy flag is keyed by its trade: it reaches the cloud, is changed there by
// a second push, and comes down whole on another device.
TEST_F(SyncFaultsCloudTest, TradePrivacyTravelsOnItsTradeId) {
  const auto user = cloud.makeUser();
  FaultDevice& a = device(user, "a");
  seedJournal(a, 1);
  putRow(*a.db, db::tradePrivacyTableTable(),
         db::TradePrivacyTableData{.tradeId = "t100", .userId = user.userId, .isPrivate = true,
                                   .createdAt = kSyncCloudT0 + 5});
  a.enqueue("trade_privacy", "t100");
  pushAll(a);
  EXPECT_TRUE(outboxRows(a).empty());
  EXPECT_EQ(cloud.sql("SELECT is_private::text || '/' || user_id || '/' || "
                      "to_char(created_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS') "
                      "FROM public.trade_privacy WHERE trade_id = 't100'")
                .at(0),
            "true/" + user.userId + "/2026-01-01T00:00:05");

  // The second push of the same trade's flag overwrites the row.
  a.conn().run("UPDATE trade_privacy SET is_private = 0 WHERE trade_id = 't100'");
  a.enqueue("trade_privacy", "t100");
  EXPECT_TRUE(pushBatch(a));
  EXPECT_TRUE(outboxRows(a).empty());
  EXPECT_EQ(cloud.sql("SELECT string_agg(is_private::text, ',') FROM public.trade_privacy").at(0), "false");
  EXPECT_EQ(log().find("Push ERROR trade_privacy"), std::string::npos) << log();

  FaultDevice& b = device(user, "b");
  EXPECT_TRUE(pull(b)) << log();
  auto mine = a.sync->_readLocalRecord("trade_privacy", "t100");
  auto theirs = b.sync->_readLocalRecord("trade_privacy", "t100");
  ASSERT_TRUE(mine && theirs);
  EXPECT_EQ(nlohmann::json::parse(mine->dump()), nlohmann::json::parse(theirs->dump()));
  EXPECT_EQ(b.count("SELECT is_private FROM trade_privacy WHERE trade_id = 't100'"), 0);

  // A second pull of the same row on a device that has it replaces it in place.
  b.sync->resetLastPulledAt(0);
  EXPECT_TRUE(pull(b));
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM trade_privacy"), 1);
}

}  // namespace
}  // namespace vp::test

// The sync engine against the real server: two devices of one user, each with its own
// database, and a second user who must see and change none of it.
#include <QTcpServer>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "data/database/app_database.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/tables/prop_settings.h"
#include "data/database/tables/research_entries.h"
#include "data/database/tables/research_groups.h"
#include "data/database/tables/research_studies.h"
#include "data/database/tables/setup_images.h"
#include "data/database/tables/setups.h"
#include "data/database/tables/sheets.h"
#include "data/database/tables/table_templates.h"
#include "data/database/tables/template_columns.h"
#include "data/database/tables/trade_fills.h"
#include "data/database/tables/trade_images.h"
#include "data/database/tables/trade_stats_data.h"
#include "data/database/tables/trades.h"
#include "data/database/tables/user_custom_columns.h"
#include "data/logging/sync_logger.h"
#include "data/preferences/preferences_store.h"
#include "domain/utils/time_utils.h"
#include "services/cloud/cloud_test_support.h"
#include "services/sync_service.h"

namespace vp::test {
namespace {

namespace fs = std::filesystem;
using backend::CloudClient;
using backend::RestQuery;

constexpr int64_t kT0 = 1'767'225'600;  // 2026-01-01T00:00:00Z

// Writes a row directly into a device's table without queuing it. Tests call enqueue for what
// should travel, which lets them count queue entries exactly.
template <class R, class C>
void put(db::AppDatabase& db, const db::Table<R, C>& table, const R& row) {
  table.insert(db.connection(), table.toCompanion(row));
}

// The members are destroyed in reverse order, so sync goes before the client and the database it
// works on. Keep it declared after both.
struct Device {
  fs::path dir;
  std::unique_ptr<db::AppDatabase> db;
  std::shared_ptr<PreferencesStore> prefs;
  // Kept apart from the client and in memory, so that reconnect can hand the same session to a new
  // client.
  std::shared_ptr<backend::SessionStorage> storage =
      std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
  std::shared_ptr<CloudClient> client;
  std::unique_ptr<SyncService> sync;
  std::string userId;

  db::Connection& conn() { return db->connection(); }
  // Gives -1 when the query yields no value, so an absent row cannot pass for a count of 0 or for
  // a retry count.
  int64_t count(const std::string& sql) { return conn().queryInt(sql).value_or(-1); }
  void enqueue(const std::string& table, const std::string& id) { sync->enqueueRecord(table, id); }
};

// Each test starts on a reset cloud with its own directory, where the devices' databases,
// preferences and the shared sync log are kept. All devices of a test write to that one log.
class SyncServiceCloudTest : public ::testing::Test {
 protected:
  CloudFixture& cloud = CloudFixture::instance();
  fs::path root;

  void SetUp() override {
    cloud.resetData();
    std::random_device rd;
    root = fs::temp_directory_path() / ("vp_sync_" + std::to_string(rd()));
    fs::create_directories(root);
    SyncLogger::setDirectory(root);
    SyncLogger::resetTrimForTesting();
  }
  void TearDown() override {
    // Closes the databases before their directory is removed.
    devices.clear();
    fs::remove_all(root);
  }

  // A device signed in as the user, over `baseUrl` (the fixture's server when empty).
  Device& device(const CloudSession& user, const std::string& name, QString baseUrl = {},
                 std::optional<SyncService::Namespaces> namespaces = std::nullopt) {
    auto d = std::make_unique<Device>();
    d->dir = root / name;
    fs::create_directories(d->dir);
    d->db = std::make_unique<db::AppDatabase>([dir = d->dir] { return dir; });
    d->prefs = std::make_shared<PreferencesStore>(d->dir / "prefs.json");
    d->client = makeClient(baseUrl.isEmpty() ? cloud.baseUrl() : baseUrl, d->storage);
    d->client->initialize();
    // signIn reports its error, if any, so a failed sign-in shows up here and not as a puzzling
    // sync result later.
    EXPECT_FALSE(signIn(*d->client, user.email, user.password).error);
    d->userId = user.userId;
    // Passing no namespaces leaves syncing on as usual, while an empty set turns it off; the two
    // are not the same.
    d->sync = std::make_unique<SyncService>(*d->db, d->client, namespaces, d->prefs);
    devices.push_back(std::move(d));
    // d has been moved from by now, so the device is reached through the vector. It lives behind a
    // pointer there, and the reference outlasts later additions.
    return *devices.back();
  }

  // A new client on the device's stored session, over `baseUrl`.
  void reconnect(Device& d, const QString& baseUrl) {
    // The service has to go before its client is replaced.
    d.sync.reset();
    d.client = makeClient(baseUrl, d.storage, false);
    d.client->initialize();
    // Waits for the stored session to be loaded, so that the first request already goes out with
    // it.
    cloud.waitUntil([&] { return d.client->currentSession().has_value(); });
    d.sync = std::make_unique<SyncService>(*d.db, d.client, std::nullopt, d.prefs);
  }

  // Blocks until the callback has answered. The optional keeps "no answer yet" apart from the
  // answer false.
  bool wait(const std::function<void(SyncService::Done)>& start) {
    std::optional<bool> result;
    start([&](bool v) { result = v; });
    cloud.waitUntil([&] { return result.has_value(); });
    return *result;
  }
  bool pushBatch(Device& d) { return wait([&](auto done) { d.sync->push(done); }); }
  // Repeats until a batch answers false. Failed requests still answer true while their entries
  // stay queued, which is why the loop is limited to 100 rounds.
  int pushAll(Device& d) {
    int batches = 0;
    while (batches < 100 && pushBatch(d)) ++batches;
    return batches;
  }
  bool pull(Device& d) { return wait([&](auto done) { d.sync->pull(done); }); }
  // Sends one record by table and id without a queue entry. It answers false when the record no
  // longer exists locally, and it may create a trade fill, which a batch does not.
  bool pushOne(Device& d, const std::string& table, const std::string& id) {
    return wait([&](auto done) { d.sync->pushOne(table, id, done); });
  }
  std::string log() { return SyncLogger::read(); }
  int64_t cloudCount(const std::string& sql) { return std::stoll(cloud.sql(sql).at(0)); }

  // A journal of every kind of row; each row queued as its writer would.
  std::vector<std::pair<std::string, std::string>> seed(Device& d) {
    auto& db = *d.db;
    const std::string u = d.userId;
    // Parents are written ahead of the rows that refer to them: template, columns, sheet, trades
    // with statistics, and so on. The updatedAt values step up from kT0 + 1, so a mixed-up time
    // shows in the comparison.
    put(db, db::tableTemplatesTable(),
        db::TableTemplate{.id = "tpl1", .userId = u, .name = "Futures", .description = "d", .isSystem = false,
                          .isDefault = true, .isAutoGenerated = false, .createdAt = kT0, .updatedAt = kT0 + 1});
    for (int i = 0; i < 2; ++i)
      put(db, db::templateColumnsTable(),
          db::TemplateColumn{.id = "col" + std::to_string(i), .templateId = "tpl1", .displayName = "C" + std::to_string(i),
                             .semanticType = i ? "TICKER" : "DIRECTION", .dataType = "text", .sortOrder = i,
                             .isVisible = true, .isRequired = false, .width = 120, .isBrokerLocked = false,
                             .createdAt = kT0, .updatedAt = kT0 + 2});
    put(db, db::sheetsTable(),
        db::Sheet{.id = "s1", .userId = u, .templateId = "tpl1", .name = "Main", .type = "journal", .icon = "book",
                  .isDefault = true, .defaultCurrency = "USD", .createdAt = kT0, .updatedAt = kT0 + 3});
    // The index runs through the values: t2, for example, has updatedAt kT0 + 12, an rValue of 3.0
    // and a net result of 200. t0 has zeros, which must arrive as zeros and not as absent values.
    for (int i = 0; i < 3; ++i) {
      const std::string id = "t" + std::to_string(i);
      put(db, db::tradesTable(),
          db::Trade{.id = id, .userId = u, .sheetId = "s1", .data = Json{{"col1", "ES"}, {"n", i}}, .sortOrder = i,
                    .createdAt = kT0 + i, .updatedAt = kT0 + 10 + i, .context = "live", .source = "manual",
                    .isEdited = false});
      put(db, db::tradeStatsDataTable(),
          db::TradeStatsDataData{.tradeId = id, .userId = u, .sheetId = "s1", .entryAt = kT0 + 3600 * i,
                                 .ticker = "ES", .direction = "Long", .rValue = 1.5 * i, .usePlannedRisk = false,
                                 .pnlNet = 100.0 * i});
    }
    // Just the row that describes an image; no file is written or uploaded.
    put(db, db::tradeImagesTable(),
        db::TradeImage{.id = "i1", .tradeId = "t0", .userId = u, .storagePath = "users/" + u + "/trades/t0/a.png",
                       .fileName = "a.png", .fileSize = 10, .createdAt = kT0, .annotationsVisible = true});
    put(db, db::propSettingsTable(),
        db::PropSetting{.id = "p1", .userId = u, .templateId = "tpl1", .profitTarget = 3000.0, .maxDrawdown = 2000.0,
                        .dailyLossLimit = 1000.0, .safetyMargin = 0.25, .riskPerTrade = 150.0,
                        .instruments = Json::array({"ES"}), .createdAt = kT0, .updatedAt = kT0 + 4});
    put(db, db::setupsTable(),
        db::Setup{.id = "su1", .userId = u, .identifier = "ORB", .name = "Opening range", .sortOrder = 1,
                  .createdAt = kT0, .updatedAt = kT0 + 5});
    put(db, db::setupImagesTable(),
        db::SetupImage{.id = "si1", .setupId = "su1", .userId = u, .storagePath = "users/" + u + "/setups/su1/b.png",
                       .fileName = "b.png", .category = "entry", .sortOrder = 0, .createdAt = kT0,
                       .updatedAt = kT0 + 6, .annotationsVisible = true});
    put(db, db::researchGroupsTable(),
        db::ResearchGroup{.id = "g1", .userId = u, .name = "Openings", .sortOrder = 0, .createdAt = kT0,
                          .updatedAt = kT0 + 7});
    put(db, db::researchStudiesTable(),
        db::ResearchStudy{.id = "st1", .userId = u, .name = "Gaps", .groupId = "g1", .templateId = "tpl1",
                          .source = "charts", .icon = "bar_chart", .entryCount = 1, .createdAt = kT0,
                          .updatedAt = kT0 + 8});
    put(db, db::researchEntriesTable(),
        db::ResearchEntry{.id = "e1", .studyId = "st1", .userId = u, .ticker = "NQ", .data = Json{{"q1", 3}},
                          .annotationsVisible = true, .createdAt = kT0, .updatedAt = kT0 + 9});
    // Seventeen different records, one entry each. Tests compare against this number, so a row
    // added here changes their expectations.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"table_templates", "tpl1"}, {"template_columns", "col0"}, {"template_columns", "col1"},
        {"sheets", "s1"},           {"trades", "t0"},             {"trades", "t1"},
        {"trades", "t2"},           {"trade_stats_data", "t0"},   {"trade_stats_data", "t1"},
        {"trade_stats_data", "t2"}, {"trade_images", "i1"},       {"prop_settings", "p1"},
        {"setups", "su1"},          {"setup_images", "si1"},      {"research_groups", "g1"},
        {"research_studies", "st1"}, {"research_entries", "e1"}};
    for (const auto& [table, id] : rows) d.enqueue(table, id);
    // Returned so that a test can compare two devices record by record.
    return rows;
  }

  std::vector<std::unique_ptr<Device>> devices;
};

// A full round trip: a pushes all kinds of rows, b pulls them into an empty database, and each
// record is read the same way on both sides. Then another user tries to read and to overwrite
// them.
TEST_F(SyncServiceCloudTest, AFreshDeviceGetsEveryRowAndAStrangerNone) {
  const auto user = cloud.makeUser();
  Device& a = device(user, "a");
  const auto rows = seed(a);
  EXPECT_GE(pushAll(a), 1);
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_queue WHERE target_table <> 'trade_stats_data'"), 0);
  pushAll(a);  // the statistics entries the trades left
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_queue"), 0);
  // The time of the last sync is stored once something has gone out.
  EXPECT_TRUE(a.prefs->getString(SyncService::lastSyncedAtKey(user.userId)));

  Device& b = device(user, "b");
  EXPECT_TRUE(pull(b));
  // A device without a cursor asks for everything, starting from 1970.
  EXPECT_NE(log().find("pull: sync_pull since 1970-01-01T00:00:00Z"), std::string::npos);
  EXPECT_NE(log().find("pull: server sent trades=3, trade_fills=0, broker_connections=0, sheets=1, "
                       "table_templates=1, trade_stats_data=3, setups=1"),
            std::string::npos)
      << log();
  // Compared as values: the cloud keeps a cell map's keys in an order of its own. A
  // statistics row's sheet is not read back: it comes from the trade.
  for (const auto& [table, id] : rows) {
    auto mine = a.sync->_readLocalRecord(table, id);
    auto theirs = b.sync->_readLocalRecord(table, id);
    // An assertion, because both values are dereferenced right after it.
    ASSERT_TRUE(mine && theirs) << table << "/" << id;
    if (table == "trade_stats_data") {
      mine->erase("sheet_id");
      theirs->erase("sheet_id");
    }
    // nlohmann::json keeps object keys sorted, so parsing the dumps again makes the comparison
    // independent of key order.
    EXPECT_EQ(nlohmann::json::parse(mine->dump()), nlohmann::json::parse(theirs->dump())) << table << "/" << id;
  }
  // A complete pull leaves a cursor, which the next pull starts from.
  EXPECT_TRUE(b.sync->_getLastPulledAt());

  // A second user pulls nothing of it and cannot overwrite it.
  const auto stranger = cloud.makeUser();
  Device& c = device(stranger, "c");
  EXPECT_TRUE(pull(c));
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM trades"), 0);
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM sheets"), 0);
  put(*c.db, db::tableTemplatesTable(),
      db::TableTemplate{.id = "tpl-c", .userId = stranger.userId, .name = "Mine", .createdAt = kT0, .updatedAt = kT0});
  // The same id as the first user's sheet with a later time, kT0 + 99 against kT0 + 3. The refusal
  // therefore cannot be explained by an outdated row.
  put(*c.db, db::sheetsTable(),
      db::Sheet{.id = "s1", .userId = stranger.userId, .templateId = "tpl-c", .name = "Hijack", .type = "journal",
                .icon = "book", .createdAt = kT0, .updatedAt = kT0 + 99});
  c.enqueue("sheets", "s1");
  // True means that the batch ran, not that its rows were accepted.
  EXPECT_TRUE(pushBatch(c));
  // 42501 is PostgreSQL's code for insufficient privilege: the database's own access rules turn
  // the write down.
  EXPECT_NE(log().find("Push ERROR sheets/s1: code=42501"), std::string::npos) << log();
  EXPECT_EQ(cloud.sql("SELECT name FROM public.sheets WHERE id = 's1'").at(0), "Main");
  // A refusal would repeat on every attempt, so the entry does not stay for a retry as it does
  // after a network failure.
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM sync_queue"), 0);  // dropped as refused
}

// One batch with a bit of everything: duplicates, tables that are not pushed, a record that is
// gone, and a wrong order. The relay shows which requests came out of it.
TEST_F(SyncServiceCloudTest, PushBatchRules) {
  const auto user = cloud.makeUser();
  CuttingRelay relay(portOf(cloud.baseUrl()));
  Device& a = device(user, "a", relay.baseUrl());
  seed(a);
  // The seeded rows stay and their entries go, so the queue holds exactly what is added below.
  a.conn().run("DELETE FROM sync_queue");
  put(*a.db, db::userCustomColumnsTable(),
      db::UserCustomColumn{.id = "cc1", .userId = user.userId, .displayName = "Mood", .dataType = "text",
                           .createdAt = kT0, .updatedAt = kT0});
  // A trade without a statistics row, to show that pushing it leaves no statistics entry behind.
  put(*a.db, db::tradesTable(),
      db::Trade{.id = "bare", .userId = user.userId, .sheetId = "s1", .data = Json::object(), .createdAt = kT0,
                .updatedAt = kT0, .context = "live", .source = "manual", .isEdited = false});
  put(*a.db, db::tradeFillsTable(),
      db::TradeFill{.id = "f1", .tradeId = "t0", .userId = user.userId, .sheetId = "s1", .externalId = "x1",
                    .fillTime = kT0, .side = "buy", .price = 10, .quantity = 1, .commission = 0, .source = "api_sync",
                    .createdAt = kT0, .updatedAt = kT0});
  // Queued first and expected last, since it is the table that decides the order of sending.
  a.enqueue("user_custom_columns", "cc1");
  // Three entries for one record must end in a single request.
  for (int i = 0; i < 3; ++i) a.enqueue("sheets", "s1");
  a.enqueue("broker_connections", "bc1");
  a.enqueue("no_such_table", "z");
  a.enqueue("table_templates", "tpl1");
  a.enqueue("trades", "t0");
  a.enqueue("trades", "bare");
  a.enqueue("trade_fills", "f1");
  a.enqueue("sheets", "gone");  // hard-deleted locally
  EXPECT_TRUE(pushBatch(a));

  EXPECT_EQ(relay.countRequests("POST /rest/v1/sheets"), 1);
  EXPECT_EQ(relay.countRequests("POST /rest/v1/broker_connections"), 0);
  EXPECT_EQ(relay.countRequests("POST /rest/v1/no_such_table"), 0);
  // In a batch a fill is updated by its id and never inserted. The cloud has no f1, so this
  // request succeeds without changing a row.
  EXPECT_EQ(relay.countRequests("PATCH /rest/v1/trade_fills?id=eq.f1"), 1);
  EXPECT_EQ(relay.countRequests("POST /rest/v1/trade_fills"), 0);
  std::vector<std::string> writes;
  // rfind with position 0 tests for a prefix. It keeps the table writes and drops sign-in and
  // other calls, which would spoil the look at the first and last request.
  for (const auto& line : relay.requestLines())
    if (line.rfind("POST /rest/v1/", 0) == 0 || line.rfind("PATCH /rest/v1/", 0) == 0) writes.push_back(line);
  // front and back may not be called on an empty vector.
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes.front().rfind("POST /rest/v1/table_templates", 0), 0u) << writes.front();
  EXPECT_EQ(writes.back().rfind("POST /rest/v1/user_custom_columns", 0), 0u) << writes.back();
  // Entries are counted before duplicates are merged: one custom column, three for the sheet, the
  // broker connection, the unknown table, the template, two trades, the fill and the deleted
  // sheet.
  EXPECT_NE(log().find("Push: 11 entries for " + user.userId), std::string::npos) << log();

  // What is left: one silent statistics entry of the trade that has statistics.
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_queue"), 1);
  // t0 has statistics and bare has none, hence one entry and not two.
  EXPECT_EQ(a.conn().queryText("SELECT target_table || '/' || record_id FROM sync_queue"), "trade_stats_data/t0");
  EXPECT_EQ(cloudCount("SELECT COUNT(*) FROM public.trade_fills"), 0);  // the update never creates a fill
  EXPECT_TRUE(pushOne(a, "trade_fills", "f1"));
  EXPECT_EQ(cloudCount("SELECT COUNT(*) FROM public.trade_fills WHERE id = 'f1'"), 1);
  // With no local row there is nothing to send.
  EXPECT_FALSE(pushOne(a, "sheets", "gone"));
}

// Two ways of being unable to sync: a client without any namespace, and a service without a
// client. Both must leave the queue as it is.
TEST_F(SyncServiceCloudTest, NoNamespaceOrNoBackendSendsNothing) {
  const auto user = cloud.makeUser();
  Device& local = device(user, "a", {}, SyncService::Namespaces{});
  seed(local);
  EXPECT_FALSE(pushBatch(local));
  // The seventeen entries of seed, neither sent nor dropped, so they can still go out once syncing
  // is on.
  EXPECT_EQ(local.count("SELECT COUNT(*) FROM sync_queue"), 17);
  SyncService offline(*local.db, std::string(user.userId));
  // Called without a callback: the answer is already known when push returns.
  EXPECT_FALSE(offline.push());
  EXPECT_FALSE(wait([&](auto done) { offline.pull(done); }));
}

TEST_F(SyncServiceCloudTest, TheTwentiethFailureDropsTheEntry) {
  const auto user = cloud.makeUser();
  Device& a = device(user, "a");
  seed(a);
  a.conn().run("DELETE FROM sync_queue");
  a.enqueue("sheets", "s1");
  // Starts two short of the limit, so two failing batches show both sides of it: 18 becomes 19 and
  // the entry stays, then the twentieth failure removes it.
  a.conn().run("UPDATE sync_queue SET retry_count = 18");
  // The same session over an address where nothing listens: every request fails on the network.
  QTcpServer probe;
  // Takes a free local port and gives it up again, which leaves an address that nobody answers on.
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const QString nowhere = QString("http://127.0.0.1:%1").arg(probe.serverPort());
  probe.close();
  // The device signed in on the real server first; only the stored session is carried over to the
  // dead address.
  reconnect(a, nowhere);
  // A batch whose sole request failed still answers true.
  EXPECT_TRUE(pushBatch(a));
  EXPECT_EQ(a.count("SELECT retry_count FROM sync_queue"), 19);
  EXPECT_FALSE(a.prefs->getString(SyncService::lastSyncedAtKey(user.userId)));  // nothing went out
  EXPECT_TRUE(pushBatch(a));
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_queue"), 0);
  EXPECT_NE(log().find("Drop stuck queue entry sheets/s1 after 20 retries: "), std::string::npos) << log();
}

TEST_F(SyncServiceCloudTest, AStaleSessionAndADatabaseOutageLoseNothing) {
  const auto user = cloud.makeUser();
  Device& a = device(user, "a");
  seed(a);
  // A token the server refuses: the client refreshes the session and repeats the call.
  backend::AuthSession stale = *a.client->currentSession();
  // Only the access token is spoiled. The rest of the session stays as it was, so it can still be
  // refreshed.
  stale.accessToken = "not-a-token";
  // The running client has its own copy of the session, so the altered one takes effect when
  // reconnect builds a client that reads the storage.
  a.storage->write(CloudClient::kSessionKey, stale.toJson().dump());
  reconnect(a, cloud.baseUrl());
  EXPECT_TRUE(pushBatch(a));
  // The sheet is in the cloud, so the call was repeated with the new token and not given up.
  EXPECT_EQ(cloudCount("SELECT COUNT(*) FROM public.sheets"), 1);

  // With the database down every answer is a server error: each entry stays for later.
  const int64_t queued = a.count("SELECT COUNT(*) FROM sync_queue");
  // The pushed trades left statistics entries. Without any entry here, the outage below would have
  // nothing to hold on to.
  ASSERT_GT(queued, 0);
  cloud.stopPostgres();
  EXPECT_TRUE(pushBatch(a));
  // Started again ahead of the checks, so that a failing one does not leave the database down.
  cloud.startPostgres();
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_queue"), queued);
  // The smallest count is 1, so each remaining entry was tried once and kept.
  EXPECT_EQ(a.count("SELECT MIN(retry_count) FROM sync_queue"), 1);
  pushAll(a);
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM sync_queue"), 0);
  // All three statistics rows arrive after the outage without being queued again.
  EXPECT_EQ(cloudCount("SELECT COUNT(*) FROM public.trade_stats_data"), 3);
  EXPECT_EQ(cloudCount("SELECT COUNT(*) FROM public.research_entries"), 1);
}

// A template "tpl" and a sheet "s" on it.
void journal(Device& d, const std::string& userId) {
  put(*d.db, db::tableTemplatesTable(),
      db::TableTemplate{.id = "tpl", .userId = userId, .name = "T", .createdAt = kT0, .updatedAt = kT0});
  put(*d.db, db::sheetsTable(),
      db::Sheet{.id = "s", .userId = userId, .templateId = "tpl", .name = "S", .type = "journal", .icon = "book",
                .createdAt = kT0, .updatedAt = kT0});
}

TEST_F(SyncServiceCloudTest, MirrorChecksDecideTheSince) {
  // A local state and the pull it should cause: full says whether the cursor is ignored, and line
  // is the reason expected in the log, null when the cursor is followed.
  struct Case {
    const char* name;
    int trades;
    int stats;
    bool full;
    const char* line;
  };
  // The share of statistics alone does not decide: 5 of 12 counts as drift while 1 of 9 does not.
  // With no statistics at all, as few as 3 trades are enough.
  const Case cases[] = {
      {"no trades", 0, 0, true, "pull: local has 0 trades but cursor=2026-01-01 00:00:00.000Z — forcing FULL pull"},
      {"12 trades, 5 statistics", 12, 5, true, "pull: trade_stats_data mirror drifted (5 stats vs 12 trades)"},
      {"9 trades, 1 statistics row", 9, 1, false, nullptr},
      {"3 trades, no statistics", 3, 0, true, "pull: trade_stats_data mirror drifted (0 stats vs 3 trades)"},
  };
  const auto user = cloud.makeUser();
  int n = 0;
  for (const auto& c : cases) {
    // A device of its own for each case, d0 to d3, so no rows carry over from one to the next.
    Device& d = device(user, "d" + std::to_string(n++));
    journal(d, user.userId);
    for (int i = 0; i < c.trades; ++i) {
      const std::string id = "t" + std::to_string(i);
      put(*d.db, db::tradesTable(),
          db::Trade{.id = id, .userId = user.userId, .sheetId = "s", .data = Json::object(), .createdAt = kT0,
                    .updatedAt = kT0, .context = "live", .source = "manual", .isEdited = false});
      // The first c.stats trades get a statistics row, the others none.
      if (i < c.stats)
        put(*d.db, db::tradeStatsDataTable(),
            db::TradeStatsDataData{.tradeId = id, .userId = user.userId, .usePlannedRisk = false});
    }
    // kT0 is in seconds and the cursor in milliseconds.
    d.sync->resetLastPulledAt(kT0 * 1000);
    SyncLogger::resetTrimForTesting();
    // All devices share the log; without removing it, a line of an earlier case could satisfy the
    // checks of this one.
    fs::remove(SyncLogger::logFile());
    EXPECT_TRUE(pull(d)) << c.name;
    // The two starting points differ in form as well: the full pull uses a fixed text without
    // milliseconds, the cursor is printed with them.
    const std::string since = c.full ? "pull: sync_pull since 1970-01-01T00:00:00Z"
                                     : "pull: sync_pull since 2026-01-01T00:00:00.000Z";
    EXPECT_NE(log().find(since), std::string::npos) << c.name << "\n" << log();
    if (c.line) {
      EXPECT_NE(log().find(c.line), std::string::npos) << c.name << "\n" << log();
    }
  }

  // 40 broker trades of a connection and no fills: a full pull naming the connection.
  Device& d = device(user, "broker");
  journal(d, user.userId);
  d.conn().execute("PRAGMA foreign_keys = OFF");
  d.conn().run("INSERT INTO broker_connections (id, user_id, broker_type, display_name, credential_ref, "
               "created_at, updated_at) VALUES ('bc9', ?, 'tradovate', 'T', 'ref', 0, 0)",
               user.userId);
  // Each trade gets its statistics row, 40 against 40, so the statistics check finds nothing and
  // the missing fills are what forces the full pull.
  for (int i = 0; i < 40; ++i) {
    d.conn().run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at, source, "
                 "broker_connection_id) VALUES (?, ?, 's', '{}', 0, 0, 'api_sync', 'bc9')",
                 "b" + std::to_string(i), user.userId);
    d.conn().run("INSERT INTO trade_stats_data (trade_id, user_id) VALUES (?, ?)", "b" + std::to_string(i),
                 user.userId);
  }
  d.sync->resetLastPulledAt(kT0 * 1000);
  // The answer is not looked at, because the log line names the reason for the full pull.
  pull(d);
  EXPECT_NE(log().find("pull: per-connection fills mirror-drift on conn=bc9 — forcing FULL pull"), std::string::npos)
      << log();
}

// A device that pulls right after a push gets its own row back. If the user has edited it again in
// between, the returning older version must not replace the newer text.
TEST_F(SyncServiceCloudTest, AnEditInsideTheEchoWindowSurvives) {
  const auto user = cloud.makeUser();
  Device& a = device(user, "a");
  Device& b = device(user, "b");
  seed(a);
  pushAll(a);
  EXPECT_TRUE(pull(b));

  // Does what a local edit does: changes the cells, sets the time and queues the trade.
  auto edit = [&](const std::string& note, int64_t at) {
    a.conn().run("UPDATE trades SET data = json_set(data, '$.note', ?), updated_at = ? WHERE id = 't1'", note, at);
    a.enqueue("trades", "t1");
  };
  // Taken once for both edits. Times are whole seconds, so the two versions carry the same
  // updated_at and cannot be told apart by it.
  const int64_t now = nowSeconds();
  edit("first", now);
  EXPECT_TRUE(pushBatch(a));
  edit("second", now);  // the same second as the pushed one
  EXPECT_TRUE(pull(a));  // the echo of the first push
  auto note = [](Device& d) {
    return d.conn().queryText("SELECT json_extract(data, '$.note') FROM trades WHERE id = 't1'").value_or("<none>");
  };
  // The pending second edit outlived the pull.
  EXPECT_EQ(note(a), "second");
  pushAll(a);
  EXPECT_TRUE(pull(b));
  EXPECT_EQ(note(a), "second");
  // b gets the second text as well, so it reached the cloud and did not merely stay on a.
  EXPECT_EQ(note(b), "second");
}

// A pull that breaks off must leave the device as it was, so that the next one covers the same
// span again and no row is passed over.
TEST_F(SyncServiceCloudTest, AFailedPullMergesNothingAndHoldsTheCursor) {
  const auto user = cloud.makeUser();
  CuttingRelay relay(portOf(cloud.baseUrl()));
  Device& a = device(user, "a", relay.baseUrl());
  seed(a);
  pushAll(a);
  Device& b = device(user, "b", relay.baseUrl());
  // A known cursor is set by hand, so the check below can tell a held cursor from a moved or
  // cleared one.
  b.sync->resetLastPulledAt(kT0 * 1000);
  relay.cutNextReplyTo("/rest/v1/rpc/sync_pull");
  EXPECT_FALSE(pull(b));
  EXPECT_NE(log().find("pull: sync_pull RPC FAILED — 0 merged, cursor held for retry: "), std::string::npos) << log();
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM trades"), 0);
  EXPECT_EQ(b.sync->_getLastPulledAt(), kT0 * 1000);
  // A failed pull must not show up as a sync in the preferences either.
  EXPECT_FALSE(b.prefs->getString(SyncService::lastSyncedAtKey(user.userId)));
  // The relay cuts a single reply, so the same call gets through this time.
  EXPECT_TRUE(pull(b));
  // The device still has no trades, so the cursor is set aside for a full pull and all three
  // arrive.
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM trades"), 3);
}

}  // namespace
}  // namespace vp::test

#pragma once
// A device of the sync engine's cloud tests: its own journal, preferences and signed-in
// client over the fixture's server (or a relay in front of it).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "data/database/app_database.h"
#include "data/database/tables/sheets.h"
#include "data/database/tables/table_templates.h"
#include "data/database/tables/template_columns.h"
#include "data/logging/sync_logger.h"
#include "data/preferences/preferences_store.h"
#include "services/cloud/cloud_test_support.h"
#include "services/sync_service.h"
#include "services/sync_service_retry.h"

namespace vp::test {

constexpr int64_t kSyncCloudT0 = 1'767'225'600;  // 2026-01-01T00:00:00Z

template <class R, class C>
void putRow(db::AppDatabase& db, const db::Table<R, C>& table, const R& row) {
  table.insert(db.connection(), table.toCompanion(row));
}

struct SyncCloudDevice {
  std::filesystem::path dir;
  std::unique_ptr<db::AppDatabase> db;
  std::shared_ptr<PreferencesStore> prefs;
  std::shared_ptr<backend::SessionStorage> storage =
      std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
  std::shared_ptr<backend::CloudClient> client;
  std::unique_ptr<SyncService> sync;
  std::string userId;

  // Signed in as `user` in `dir`; the sync engine over `namespaces` (the mode's when none).
  static std::unique_ptr<SyncCloudDevice> signedIn(const CloudSession& user, std::filesystem::path dir,
                                                   const QString& baseUrl,
                                                   std::optional<SyncService::Namespaces> namespaces = std::nullopt) {
    auto d = std::make_unique<SyncCloudDevice>();
    d->dir = std::move(dir);
    std::filesystem::create_directories(d->dir);
    d->db = std::make_unique<db::AppDatabase>([dir = d->dir] { return dir; });
    d->prefs = std::make_shared<PreferencesStore>(d->dir / "prefs.json");
    d->client = makeClient(baseUrl, d->storage);
    d->client->initialize();
    EXPECT_FALSE(signIn(*d->client, user.email, user.password).error);
    d->userId = user.userId;
    d->sync = std::make_unique<SyncService>(*d->db, d->client, namespaces, d->prefs);
    return d;
  }

  db::Connection& conn() { return db->connection(); }
  // Template "tpl" whose column "pnl" is the net P&L and sheet "s" on it, queued for the cloud
  // in that order.
  void putNetPnlSheet() {
    putRow(*db, db::tableTemplatesTable(),
           db::TableTemplate{.id = "tpl", .userId = userId, .name = "T", .createdAt = kSyncCloudT0,
                             .updatedAt = kSyncCloudT0});
    putRow(*db, db::templateColumnsTable(),
           db::TemplateColumn{.id = "pnl", .templateId = "tpl", .displayName = "Net P&L", .semanticType = "PNL_NET",
                              .dataType = "number", .sortOrder = 0, .isVisible = true, .width = 120,
                              .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0});
    putRow(*db, db::sheetsTable(),
           db::Sheet{.id = "s", .userId = userId, .templateId = "tpl", .name = "S", .type = "journal", .icon = "book",
                     .createdAt = kSyncCloudT0, .updatedAt = kSyncCloudT0});
    enqueue("table_templates", "tpl");
    enqueue("template_columns", "pnl");
    enqueue("sheets", "s");
  }
  int64_t count(const std::string& sql) { return conn().queryInt(sql).value_or(-1); }
  void enqueue(const std::string& table, const std::string& id) { sync->enqueueRecord(table, id); }
  // "table/id" of every outbox entry, in the order they were queued.
  std::vector<std::string> outbox() {
    std::vector<std::string> out;
    std::lock_guard lock(conn().mutex());
    db::Statement st = conn().prepare("SELECT target_table || '/' || record_id FROM sync_queue ORDER BY rowid");
    while (st.step()) out.push_back(st.columnText(0));
    return out;
  }
};

// The fixture of the sync engine's cloud tests: a temporary folder of devices over the
// fixture's server, the sync log written there.
class SyncCloudTest : public ::testing::Test {
 protected:
  explicit SyncCloudTest(std::string folderPrefix) : _folderPrefix(std::move(folderPrefix)) {}

  CloudFixture& cloud = CloudFixture::instance();
  std::filesystem::path root;
  std::vector<std::unique_ptr<SyncCloudDevice>> devices;

  void SetUp() override {
    cloud.resetData();
    std::random_device rd;
    root = std::filesystem::temp_directory_path() / (_folderPrefix + std::to_string(rd()));
    std::filesystem::create_directories(root);
    SyncLogger::setDirectory(root);
    SyncLogger::resetTrimForTesting();
    SyncRetrySchedule::clearAllForTesting();
  }
  void TearDown() override {
    devices.clear();
    std::filesystem::remove_all(root);
  }

  // A device signed in as the user, over `baseUrl` (the fixture's server when empty).
  SyncCloudDevice& device(const CloudSession& user, const std::string& name, QString baseUrl = {},
                          std::optional<SyncService::Namespaces> namespaces = std::nullopt) {
    devices.push_back(
        SyncCloudDevice::signedIn(user, root / name, baseUrl.isEmpty() ? cloud.baseUrl() : baseUrl, namespaces));
    return *devices.back();
  }
  // A new client on the device's stored session, over `baseUrl`.
  void reconnect(SyncCloudDevice& d, const QString& baseUrl) {
    d.sync.reset();
    d.client = makeClient(baseUrl, d.storage, false);
    d.client->initialize();
    cloud.waitUntil([&] { return d.client->currentSession().has_value(); });
    d.sync = std::make_unique<SyncService>(*d.db, d.client, std::nullopt, d.prefs);
  }

  bool wait(const std::function<void(SyncService::Done)>& start) {
    std::optional<bool> result;
    start([&](bool v) { result = v; });
    cloud.waitUntil([&] { return result.has_value(); });
    return *result;
  }
  bool pushBatch(SyncCloudDevice& d) { return wait([&](auto done) { d.sync->push(done); }); }
  // Batch after batch, each after the wait a failed push set: time passes between them.
  int pushAll(SyncCloudDevice& d) {
    int batches = 0;
    for (;;) {
      SyncRetrySchedule::advanceForTesting(10 * 60'000);
      if (batches >= 100 || !pushBatch(d)) break;
      ++batches;
    }
    return batches;
  }
  bool pull(SyncCloudDevice& d) { return wait([&](auto done) { d.sync->pull(done); }); }
  std::string log() { return SyncLogger::read(); }
  int64_t cloudCount(const std::string& sql) { return std::stoll(cloud.sql(sql).at(0)); }

 private:
  std::string _folderPrefix;
};

}  // namespace vp::test

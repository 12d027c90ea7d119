// Every table a device needs reaches the account's second device: each row is made on the
// first device by the write path the app uses (a new sheet, the first column edit of a
// system template, an import's trades and fills, a merge, a deletion, a study), pushed
// through the outbox to the real server and pulled by the second device. Also: the first
// sheet both devices make at their first sign-in ends as one.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/stats_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/daos/trade_fills_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/database/seed/default_template.h"
#include "presentation/screens/research/study_creation.h"
#include "services/cloud/sync_cloud_device.h"
#include "services/import/inserter/paired_trade_inserter.h"
#include "services/push_scope_helper.h"
#include "services/sheets/sheet_creation_service.h"
#include "services/sync_pull_merge.h"
#include "state/providers/sync_provider.h"

namespace vp::test {
namespace {

using Device = SyncCloudDevice;

class SyncEveryTableCloudTest : public SyncCloudTest {
 protected:
  SyncEveryTableCloudTest() : SyncCloudTest("vp_sync_tables_") {}

  // An imported trade with its fills, as the import writes them (trade, fills, statistics,
  // outbox entries in one transaction).
  static std::string importTrade(Device& d, const std::string& id, const std::string& sheetId,
                                 const std::string& tickerColumn, int fills) {
    db::TradesCompanion t;
    t.id = id;
    t.userId = d.userId;
    t.sheetId = db::Value<std::optional<std::string>>(std::in_place, sheetId);
    t.data = Json{{tickerColumn, "ES"}};
    t.createdAt = kSyncCloudT0;
    t.updatedAt = kSyncCloudT0;
    t.source = std::string("csv_import");
    std::vector<ImportedFill> rows;
    for (int i = 0; i < fills; ++i)
      rows.push_back(
          {id + "-" + std::to_string(i), (kSyncCloudT0 + 60 * i) * 1000, i ? "Sell" : "Buy", 100.0 + i, 1, 0.5});
    return insertTradeAndFills(*d.db, rows, sheetId, t, d.userId).tradeId;
  }

  static std::string columnOfType(db::AppDatabase& db, const std::string& templateId, const std::string& type) {
    for (const auto& c : db.templateDao().getColumnsForTemplate(templateId))
      if (c.semanticType == type) return c.id;
    return {};
  }

  // Pushes until the outbox holds nothing the device may send.
  void send(Device& d) {
    pushAll(d);
    EXPECT_TRUE(d.outbox().empty()) << d.outbox().front();
  }

  void initialPush(Device& d) {
    std::optional<std::optional<std::string>> error;
    d.sync->initialPush([&](std::optional<std::string> e) { error = std::move(e); });
    cloud.waitUntil([&] { return error.has_value(); });
    ASSERT_FALSE(*error) << **error;
  }

  int64_t liveColumns(Device& d, const std::string& templateId) {
    return static_cast<int64_t>(d.db->templateDao().getColumnsForTemplate(templateId).size());
  }
};

TEST_F(SyncEveryTableCloudTest, ARowOfEachWritePathReachesTheSecondDevice) {
  const CloudSession user = cloud.makeUser();
  Device& a = device(user, "a");
  Device& b = device(user, "b");
  db::AppDatabase& db = *a.db;
  const std::string u = user.userId;

  // What the device had when it first pushed: the default template made at sign-in, a
  // sheet on it and three imported trades with their fills.
  const std::string system = db::createDefaultTemplate(db, u);
  const std::string journal = db.sheetsDao().createNewSheet(u, "Journal", system, std::string("USD"));
  const std::string ticker = columnOfType(db, system, "TICKER");
  ASSERT_FALSE(ticker.empty());
  importTrade(a, "t-anchor", journal, ticker, 2);
  importTrade(a, "t-child", journal, ticker, 2);
  importTrade(a, "t-gone", journal, ticker, 1);
  initialPush(a);
  send(a);

  // Then, each through its own write path:
  // a new sheet with its own template of the default columns,
  CreateSheetRequest request;
  request.userId = u;
  request.name = "Futures";
  const CreatedSheet futures = createSheet(db, request, a.sync.get());
  // the first column edit of a sheet on the system template, which moves it onto the
  // user's "(Custom)" copy (imports make the same copy before they add their columns),
  const db::MutableTemplateResult copy = db.templateDao().ensureMutableTemplate(journal, system, u);
  ASSERT_TRUE(copy.wasCopied);
  // a merge, which deletes the child (and with it its statistics row) and moves its fills,
  db.tradesDao().mergeTrades("t-anchor", {"t-child"});
  // a deletion from the grid,
  db.tradesDao().softDeleteTrade("t-gone");
  PushScopeHelper::enqueueWithNamespace(db, "t-gone", u, "delete");
  // and a study made from the trades, with one question column.
  StudyCreationRequest study;
  study.userId = u;
  study.name = "Opening range";
  study.source = "trades";
  study.questions = {StudyQuestion{"Clean?", "boolean"}};
  const CreatedStudy made = createResearchStudy(db, study, a.sync.get());
  send(a);
  ASSERT_TRUE(pull(b));

  db::AppDatabase& other = *b.db;
  // The new sheet shows its columns.
  const auto sheet = other.sheetsDao().getSheet(futures.sheetId);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->templateId, futures.templateId);
  EXPECT_EQ(liveColumns(b, futures.templateId), 33);
  // The copied template with every column, the sheet on it, the trades keyed by its columns.
  const auto moved = other.sheetsDao().getSheet(journal);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->templateId, copy.templateId);
  const auto copied = other.templateDao().getTemplate(copy.templateId);
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->name, db.templateDao().getTemplate(system)->name + " (Custom)");
  EXPECT_EQ(liveColumns(b, copy.templateId), liveColumns(a, system));
  const std::string copiedTicker = columnOfType(other, copy.templateId, "TICKER");
  ASSERT_FALSE(copiedTicker.empty());
  const auto anchor = other.tradesDao().getTradeByIdRaw("t-anchor");
  ASSERT_TRUE(anchor);
  EXPECT_EQ(anchor->data.value(copiedTicker, Json()), Json("ES"));
  // The imported fills, the child's moved onto the anchor.
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM trade_fills WHERE trade_id = 't-anchor' AND deleted_at IS NULL"), 4);
  EXPECT_TRUE(other.statsDao().getStatsByTradeIdRaw("t-anchor"));
  // Deleted trades keep no statistics row, in the cloud or on the second device.
  for (const char* gone : {"t-child", "t-gone"}) {
    SCOPED_TRACE(gone);
    const auto trade = other.tradesDao().getTradeByIdRaw(gone);
    ASSERT_TRUE(trade);
    EXPECT_TRUE(trade->rare->deletedAt);
    EXPECT_FALSE(other.statsDao().getStatsByTradeIdRaw(gone));
    EXPECT_EQ(cloudCount(std::string("SELECT count(*) FROM public.trade_stats_data WHERE trade_id = '") + gone + "'"),
              0);
  }
  // The study with its own template, question column and rows.
  EXPECT_TRUE(other.templateDao().getTemplate(made.templateId));
  EXPECT_EQ(liveColumns(b, made.templateId), 1);
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM research_studies WHERE id = '" + made.studyId + "'"), 1);
  EXPECT_EQ(b.count("SELECT COUNT(*) FROM research_entries WHERE study_id = '" + made.studyId + "'"),
            static_cast<int64_t>(made.entryCount));
  // Both devices hold the same journal.
  for (const char* table :
       {"table_templates", "template_columns", "sheets", "trades", "trade_fills", "trade_stats_data"}) {
    SCOPED_TRACE(table);
    const std::string all = std::string("SELECT COUNT(*) FROM ") + table;
    EXPECT_EQ(b.count(all), a.count(all));
  }

  // Every synced table is checked here or, where it has writers of its own, by the test named.
  const std::set<std::string> here = {"table_templates", "template_columns", "sheets",          "trades",
                                      "trade_fills",     "trade_stats_data", "research_studies", "research_entries"};
  const std::map<std::string, std::string> elsewhere = {
      {"trade_images", "ImageSyncTest.AnAddedScreenshotIsCompressedQueuedWithItsTradeAndUploaded"},
      {"broker_connections", "written in the cloud by the broker core; the device only reads them"},
      {"prop_settings", "no local writer: a mirror of the cloud table"},
      {"csv_import_templates", "CsvImportTemplateStoreTest"},
      {"user_custom_columns", "SyncServiceCloudTest.AFreshDeviceGetsEveryRowAndAStrangerNone"},
      {"setups", "SetupSharingCloudTest"},
      {"setup_images", "SetupSharingCloudTest"},
      {"trade_comments", "MentorServiceCloudTest"},
      {"trade_privacy", "SyncFaultsCloudTest.TradePrivacyTravelsOnItsTradeId"},
      {"mentor_relationships", "MentorServiceCloudTest"},
      {"invite_codes", "MentorServiceCloudTest"},
      {"shared_trade_sheets", "MentorServiceCloudTest"},
      {"shared_setups", "SetupSharingCloudTest"},
      {"shared_studies", "ResearchSharingCloudTest"},
      {"research_groups", "SyncServiceCloudTest.AFreshDeviceGetsEveryRowAndAStrangerNone"},
  };
  for (const auto& table : PullMerge::mergeOrder())
    EXPECT_TRUE(here.count(table) || elsewhere.count(table)) << table << " is synced but no test follows its rows";
}

// Both devices make "My Trades" on a default template of their own at their first sign-in;
// after the second one's first pull the account holds one of each, on both devices.
TEST_F(SyncEveryTableCloudTest, TheFirstSheetOfTwoFirstStartsEndsAsOne) {
  const CloudSession user = cloud.makeUser();
  Device& a = device(user, "a");
  Device& b = device(user, "b");
  auto firstStart = [&](Device& d) {
    const state::LocalInitOutcome made = state::initialiseLocalUser(*d.db, d.userId, std::string("USD"));
    ASSERT_TRUE(made.sheetId && made.templateId);
    d.prefs->setString(state::firstSheetMadeKey(d.userId), *made.sheetId);
    d.prefs->setString(state::firstTemplateMadeKey(d.userId), *made.templateId);
    // The start-up sync: the first push, then the pull, then the adoption.
    initialPush(d);
    send(d);
    ASSERT_TRUE(pull(d));
    state::adoptFirstSheetAfterPull(*d.db, d.prefs.get(), d.userId, d.sync.get());
    send(d);
  };
  firstStart(a);
  firstStart(b);
  ASSERT_TRUE(pull(a));

  const std::string live = "SELECT COUNT(*) FROM sheets WHERE name = 'My Trades' AND deleted_at IS NULL";
  const std::string defaults = "SELECT COUNT(*) FROM table_templates WHERE is_default = 1 AND deleted_at IS NULL";
  for (Device* d : {&a, &b}) {
    SCOPED_TRACE(d == &a ? "first device" : "second device");
    EXPECT_EQ(d->count(live), 1);
    EXPECT_EQ(d->count(defaults), 1);
    EXPECT_NO_THROW(d->db->templateDao().getDefaultTemplate(user.userId));
    const auto sheet = d->db->sheetsDao().getDefaultSheet(user.userId);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->name, "My Trades");
    EXPECT_EQ(d->count("SELECT COUNT(*) FROM template_columns c JOIN sheets s ON s.template_id = c.template_id "
                       "WHERE s.id = '" + sheet->id + "' AND c.deleted_at IS NULL"),
              33);
  }
  EXPECT_EQ(a.db->sheetsDao().getDefaultSheet(user.userId)->id, b.db->sheetsDao().getDefaultSheet(user.userId)->id);
  EXPECT_EQ(cloudCount("SELECT count(*) FROM public.sheets WHERE name = 'My Trades' AND deleted_at IS NULL"), 1);

  // A device that put a trade on its own sheet before it heard of the other keeps it.
  const CloudSession second = cloud.makeUser();
  Device& c = device(second, "c");
  Device& d = device(second, "d");
  firstStart(c);
  const state::LocalInitOutcome made = state::initialiseLocalUser(*d.db, d.userId, std::string("USD"));
  const std::string tickerColumn = d.db->templateDao().getColumnsForTemplate(*made.templateId).front().id;
  importTrade(d, "t-d", *made.sheetId, tickerColumn, 1);
  d.prefs->setString(state::firstSheetMadeKey(d.userId), *made.sheetId);
  d.prefs->setString(state::firstTemplateMadeKey(d.userId), *made.templateId);
  ASSERT_TRUE(pull(d));
  state::adoptFirstSheetAfterPull(*d.db, d.prefs.get(), d.userId, d.sync.get());
  EXPECT_TRUE(d.db->sheetsDao().getSheet(*made.sheetId));
  EXPECT_EQ(d.db->tradesDao().getTradeByIdRaw("t-d")->rare->deletedAt, std::nullopt);
}

}  // namespace
}  // namespace vp::test

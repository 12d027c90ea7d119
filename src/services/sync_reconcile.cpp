// The sync engine's repairs of what the outbox missed: the reconcile with the cloud, the
// orphan scans that queue rows the cloud lacks or holds older, the first push of a device
// and the test whether the cloud holds anything. The cloud is read page by page, since a
// read stops at the server's row cap.
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "data/database/app_database.h"
#include "data/database/daos/research_dao.h"
#include "data/database/daos/setups_dao.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/stats_dao.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/daos/trade_images_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/database/tables/trades.h"
#include "data/logging/sync_logger.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "services/cloud/cloud_client.h"
#include "services/sync_helpers.h"
#include "services/sync_service.h"
#include "services/sync_service_core.h"

namespace vp {

namespace {

using RepairCore = SyncService::Core;
using backend::RestQuery;
using CloudRows = std::vector<backend::ojson>;
using RowsThen = std::function<void(CloudRows rows, std::optional<std::string> error)>;

void repairDebug(const std::string& line) { debugLog("SyncService", line); }

// The session's user when the cloud can be asked at all.
std::optional<std::string> repairUser(const RepairCore& core) {
  // Without a backend there is no user to ask for, so each repair that starts here ends at once
  // and still runs its `done`.
  if (!core.withBackend) return std::nullopt;
  return core.user();
}

// Every row of the query, page after page; ordered so that pages do not overlap.
void readAllPages(const std::shared_ptr<RepairCore>& core, const RestQuery& query, RowsThen then) {
  // The client is held weakly and may be gone by now. `then` runs all the same, with an error
  // text, so that the caller's chain reaches its end.
  auto client = core->client.lock();
  if (!client) {
    then({}, std::string("the backend client is gone"));
    return;
  }
  client->selectAll(query, SyncService::kCloudPageSize,
                    [then = std::move(then)](CloudRows rows, std::optional<backend::CloudError> error) {
                      // On an error the rows are dropped: `then` gets an empty list beside the
                      // text. Callers must look at the error first, since an empty list alone
                      // means that the cloud has no such rows.
                      if (error) return then({}, sync_detail::cloudErrorText(*error));
                      then(std::move(rows), std::nullopt);
                    });
}

// The user's live cloud rows of a table: their ids and update times.
RestQuery liveTimesQuery(const std::string& table, const std::string& userId) {
  // A row the cloud holds as deleted does not come back from this query, so staleInCloud sees it
  // as absent. The order by id is what readAllPages needs to cut pages that do not overlap.
  return RestQuery(table).select("id,updated_at").eq("user_id", userId).isNull("deleted_at").order("id");
}

using CloudTimes = std::unordered_map<std::string, int64_t>;  // id -> updated_at, Unix ms

// Throws on a row whose update time does not parse: the scan cannot tell what is stale.
CloudTimes cloudTimesOf(const CloudRows& rows, const std::string& table) {
  CloudTimes times;
  times.reserve(rows.size());
  for (const auto& row : rows) {
    const auto id = row.find("id");
    // A row without a text id cannot be matched to a local one and is passed over, whereas a bad
    // time on a row with an id ends the scan below.
    if (id == row.end() || !id->is_string()) continue;
    const auto updated = row.find("updated_at");
    // Stays empty for a time that is absent, not a text or not readable; all three end in the same
    // throw.
    std::optional<int64_t> ms;
    if (updated != row.end() && updated->is_string()) ms = parseIso8601Ms(updated->get<std::string>());
    if (!ms) throw std::runtime_error("the cloud's updated_at of " + table + "/" + id->get<std::string>() +
                                      " is not a date-time");
    // emplace keeps the first time should an id come twice.
    times.emplace(id->get<std::string>(), *ms);
  }
  return times;
}

// The record ids already waiting in the outbox for the table.
// All of them: an outbox past any fixed limit would have its later entries queued again.
std::unordered_set<std::string> pendingIdsOf(RepairCore& core, const std::string& userId, const std::string& table) {
  const auto pending = core.db.syncQueueDao().getPendingRecordIds(userId, table);
  return {pending.begin(), pending.end()};
}

// True when the cloud lacks the row or holds it older. Local times are whole seconds, the cloud's
// are milliseconds, hence the factor 1000. A local 100 becomes 100000: against a cloud time of
// 99999 the row is stale, against 100000 or 100450 it is not. A local edit in the same second as
// the cloud's time therefore does not count as newer.
bool staleInCloud(const CloudTimes& cloud, const std::string& id, int64_t localUpdatedSeconds) {
  const auto it = cloud.find(id);
  return it == cloud.end() || localUpdatedSeconds * 1000 > it->second;
}

// ---------------------------------------------------------------- orphan scans

struct LocalStamp {
  std::string id;
  // In seconds, unlike the values of CloudTimes; staleInCloud does the conversion, so pass it on
  // unscaled.
  int64_t updatedAt = 0;  // Unix seconds
};

// Works for any row type with `id` and `updatedAt`. It brings the different DAO rows to one type,
// so that a single runOrphanScan serves sheets, templates, trades and setups.
template <class Row>
std::vector<LocalStamp> stampsOf(const std::vector<Row>& rows) {
  std::vector<LocalStamp> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back({r.id, r.updatedAt});
  return out;
}

// What differs between the scans that compare update times. runOrphanScan calls both functions on
// the worker, inside its transaction, so they must do nothing but read and queue; an exception
// from either ends the scan.
struct OrphanScan {
  // Used three ways: as the cloud table to read, as the outbox's table name and in the error text
  // of an unreadable time.
  std::string table;
  std::string noun;       // in the found line: "trades"
  std::string operation;  // "enqueueOrphanTrades"
  std::function<std::vector<LocalStamp>(db::AppDatabase&, const std::string& userId)> localRows;
  // Queues what goes with a queued row.
  std::function<void(RepairCore&, const std::string& userId, const std::string& id, int64_t stamp)> dependants;
};

// Reads the cloud's ids and times first, then compares them with the local rows on a worker and
// queues those that are missing or older there. Errors are logged and not handed to `done`: the
// caller learns only that the scan is over, and a chain of repairs goes on after a failed one.
void runOrphanScan(const std::shared_ptr<RepairCore>& core, OrphanScan scan, std::function<void()> done) {
  auto finish = [done] {
    if (done) done();
  };
  const auto user = repairUser(*core);
  if (!user) return finish();
  const std::string userId = *user;
  // Taken once, before the cloud is read, so all entries of one scan carry the same time,
  // dependants included.
  const int64_t stamp = nowSeconds();
  // Shared because the two nested callbacks below need it after this function has returned, and
  // copying them then copies a pointer and not the functions inside.
  auto scanPtr = std::make_shared<OrphanScan>(std::move(scan));
  readAllPages(core, liveTimesQuery(scanPtr->table, userId),
               [core, scanPtr, userId, stamp, finish](CloudRows rows, std::optional<std::string> error) {
                 const std::string failed = "SyncService." + scanPtr->operation + " error: ";
                 if (error) {
                   repairDebug(failed + *error);
                   return finish();
                 }
                 // The rows of a whole table can be many; the worker's callback shares them
                 // instead of carrying a copy.
                 auto shared = std::make_shared<CloudRows>(std::move(rows));
                 sync_detail::onWorker<bool>(
                     core,
                     [scanPtr, shared, userId, stamp, failed](RepairCore& c) {
                       try {
                         // Done before the transaction opens: a row with an unreadable time throws
                         // here, and then nothing is queued for the table.
                         const CloudTimes cloud = cloudTimesOf(*shared, scanPtr->table);
                         // The times are all that is needed from here on, so the rows are let go
                         // before the database work begins.
                         shared->clear();
                         // Local rows, outbox and new entries are handled in one transaction, so
                         // the comparison and the queueing see the same state, and a throw half
                         // way leaves no part of the scan queued.
                         const int queued = c.db.transaction([&] {
                           const auto local = scanPtr->localRows(c.db, userId);
                           const auto pending = pendingIdsOf(c, userId, scanPtr->table);
                           int n = 0;
                           for (const auto& row : local) {
                             // A row already waiting will travel anyway. Skipping it also skips
                             // its dependants. With local rows A, B and C, where B is pending and
                             // only C is newer than the cloud's, C alone is queued and n is 1.
                             if (pending.count(row.id) || !staleInCloud(cloud, row.id, row.updatedAt)) continue;
                             sync_detail::enqueueEntry(c, userId, scanPtr->table, row.id, stamp, true);
                             if (scanPtr->dependants) scanPtr->dependants(c, userId, row.id, stamp);
                             ++n;
                           }
                           return n;
                         });
                         if (queued > 0)
                           repairDebug("SyncService: " + std::to_string(queued) + " orphan/stale " + scanPtr->noun +
                                       " found, enqueuing…");
                       } catch (const std::exception& e) {
                         // Caught on the worker, so that the completion below still runs and
                         // `done` is reached.
                         repairDebug(failed + e.what());
                       }
                       // The value carries nothing; the completion ignores it.
                       return true;
                     },
                     [finish](bool) { finish(); });
               });
}

// The live cloud rows of the three research tables, one table after the other, into `maps`.
void readResearchMaps(const std::shared_ptr<RepairCore>& core, const std::string& userId,
                      std::shared_ptr<std::vector<CloudRows>> maps, std::function<void()> then,
                      std::function<void(const std::string&)> failed) {
  // The order is fixed: enqueueOrphanResearch picks the results by position, 0 for groups, 1 for
  // studies, 2 for entries.
  static const char* const kResearchTables[] = {"research_groups", "research_studies", "research_entries"};
  // The number of lists read so far is also the index of the next table. With one list in `maps`
  // the studies are next; with three, `then` runs. The caller must therefore pass an empty vector.
  if (maps->size() == std::size(kResearchTables)) return then();
  readAllPages(core, liveTimesQuery(kResearchTables[maps->size()], userId),
               [core, userId, maps, then, failed](CloudRows rows, std::optional<std::string> error) {
                 // The first failed table ends the reading. `then` is not called, so no comparison
                 // runs on a part of the maps.
                 if (error) return failed(*error);
                 maps->push_back(std::move(rows));
                 readResearchMaps(core, userId, maps, then, failed);
               });
}

// ---------------------------------------------------------------- reconcile

Json idList(const std::vector<std::string>& ids) {
  // Started as an array so that no ids give an empty list and not a JSON null.
  Json list = Json::array();
  for (const auto& id : ids) list.push_back(id);
  return list;
}

template <class Row>
std::vector<std::string> idsOf(const std::vector<Row>& rows) {
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const auto& r : rows) ids.push_back(r.id);
  return ids;
}

// Read as bare ids: a trade whose cells no longer parse is still the device's, and a
// list without it would have the cloud drop it.
std::vector<std::string> liveTradeIds(db::AppDatabase& db, const std::string& userId) {
  std::vector<std::string> ids;
  db::Connection& conn = db.connection();
  // This goes to the connection directly and not through a DAO, so it takes the connection's mutex
  // itself and holds it until the last row is read.
  std::lock_guard lock(conn.mutex());
  db::Statement st = conn.prepare("SELECT id FROM trades WHERE user_id = ? AND deleted_at IS NULL");
  st.bind(1, userId);
  while (st.step()) ids.push_back(st.columnText(0));
  return ids;
}

// The broker rows of the cloud written over the local ones, then the RPC's arguments.
Json reconcileArguments(RepairCore& core, const std::string& userId, const std::vector<std::string>& tradeIdsAtStart,
                        const CloudRows& brokerRows, bool allowEmpty, const std::string& pulledThrough) {
  // The list keeps the order that is sent. `seen` beside it keeps a trade from being listed twice
  // and later decides which statistics rows go along.
  std::vector<std::string> tradeIds = tradeIdsAtStart;
  std::unordered_set<std::string> seen(tradeIds.begin(), tradeIds.end());
  int written = 0;
  // One commit for the mirror; a row that fails rolls back its own savepoint only.
  core.db.transaction([&] {
    // After a failed broker read this list is empty: nothing is written, and the arguments are
    // made from the local rows alone.
    for (const auto& row : brokerRows) {
      const auto id = row.find("id");
      if (id == row.end() || !id->is_string() || id->get<std::string>().empty()) continue;
      const std::string tradeId = id->get<std::string>();
      try {
        core.db.transaction([&] { db::tradesTable().upsert(core.db.connection(), deserializeTrade(row)); });
        // Reached only when the inner transaction went through, so the logged number leaves out
        // the skipped rows.
        ++written;
      } catch (const std::exception& e) {
        SyncLogger::log("Reconcile broker-mirror upsert skip " + tradeId + ": " + e.what());
      }
      // Stands outside the try on purpose of the list: a trade whose write failed is still named,
      // or the cloud could take it for one this device has dropped. With A and B at the start and
      // broker rows B and C, the list becomes A, B, C, even if writing C threw.
      if (seen.insert(tradeId).second) tradeIds.push_back(tradeId);
    }
  });
  if (written > 0)
    SyncLogger::log("Reconcile: broker mirror refreshed (" + std::to_string(written) +
                    " api_sync trades, server-wins)");

  db::AppDatabase& db = core.db;
  // The id lists are read after the mirror's transaction has ended. They are taken later than
  // `pulledThrough`, which is the order the caller relies on.
  const auto templates = idsOf(db.templateDao().getTemplatesForUser(userId));
  const auto sheets = idsOf(db.sheetsDao().getSheetsForUser(userId));
  const auto setups = idsOf(db.setupsDao().getSetupsForUser(userId));
  const auto images = idsOf(db.tradeImagesDao().getAllImagesForUser(userId));
  const auto setupImages = idsOf(db.setupsDao().getAllImagesForUser(userId));
  // This DAO call gives deleted studies too. They are left out here, because an id in the list
  // tells the cloud that the device still has the study.
  std::vector<std::string> studies;
  for (const auto& study : db.researchDao().getAllStudiesForUser(userId))
    if (!study.deletedAt) studies.push_back(study.id);
  // Only statistics of trades that are themselves in the list; a row left over from a trade that
  // is no longer live is not named.
  std::vector<std::string> stats;
  for (const auto& row : db.statsDao().getStatsForUser(userId))
    if (seen.count(row.tradeId)) stats.push_back(row.tradeId);

  SyncLogger::log("Reconcile: sending " + std::to_string(tradeIds.size()) + " trades, " +
                  std::to_string(templates.size()) + " templates, " + std::to_string(sheets.size()) + " sheets, " +
                  std::to_string(setups.size()) + " setups, " + std::to_string(images.size()) + " images, " +
                  std::to_string(studies.size()) + " studies, " + std::to_string(stats.size()) +
                  " stats, allowEmpty=" + (allowEmpty ? "true" : "false"));
  // The keys are the parameter names of the `local_wins_reconcile` function on the server and must
  // match it. `p_pulled_through` goes as ISO text and bounds what the lists may be held against.
  return Json{{"p_trade_ids", idList(tradeIds)},
              {"p_template_ids", idList(templates)},
              {"p_sheet_ids", idList(sheets)},
              {"p_setup_ids", idList(setups)},
              {"p_trade_image_ids", idList(images)},
              {"p_setup_image_ids", idList(setupImages)},
              {"p_study_ids", idList(studies)},
              {"p_stat_trade_ids", idList(stats)},
              {"p_allow_empty", allowEmpty},
              {"p_pulled_through", pulledThrough}};
}

// ---------------------------------------------------------------- first push

// Queues every row of the user, silently, in one transaction; the caller wakes the pusher.
int queueEverything(RepairCore& core, const std::string& userId) {
  // Unlike the orphan scans this neither reads the cloud nor looks at what is already pending. A
  // throw leaves the transaction and reaches initialPush, which then reports it and pushes
  // nothing.
  db::AppDatabase& db = core.db;
  const int64_t stamp = nowSeconds();
  int queued = 0;
  // Counts each entry, columns and statistics included, so the result can exceed the sum of the
  // logged numbers: one template with four columns logs 1 and adds 5. To be called only inside the
  // transaction below.
  auto put = [&](const char* table, const std::string& id) {
    sync_detail::enqueueEntry(core, userId, table, id, stamp, true);
    ++queued;
  };
  auto counted = [](size_t n, const char* label) {
    repairDebug("SyncService.initialPush: " + std::to_string(n) + " " + label);
  };
  // Rows are queued before those that hang on them: a template before its columns, a trade before
  // its statistics and images, setups before their images, research groups before studies and
  // entries. Keep that order when adding a table.
  db.transaction([&] {
    const auto templates = db.templateDao().getTemplatesForUser(userId);
    counted(templates.size(), "templates");
    for (const auto& t : templates) {
      put("table_templates", t.id);
      for (const auto& column : db.templateDao().getColumnsForTemplate(t.id)) put("template_columns", column.id);
    }
    const auto sheets = db.sheetsDao().getAllSheetsForUser(userId);
    counted(sheets.size(), "sheets");
    for (const auto& s : sheets) put("sheets", s.id);
    const auto trades = db.tradesDao().getAllTradesForUser(userId);
    counted(trades.size(), "trades");
    for (const auto& t : trades) {
      put("trades", t.id);
      // The statistics entry goes under the trade's own id, and only where a row exists, so that
      // no entry points at nothing.
      if (db.statsDao().getStatsByTradeIdRaw(t.id)) put("trade_stats_data", t.id);
    }
    const auto images = db.tradeImagesDao().getAllImagesForUser(userId);
    counted(images.size(), "images");
    for (const auto& i : images) put("trade_images", i.id);
    const auto setups = db.setupsDao().getSetupsForUser(userId);
    counted(setups.size(), "setups");
    for (const auto& s : setups) put("setups", s.id);
    const auto setupImages = db.setupsDao().getAllImagesForUser(userId);
    counted(setupImages.size(), "setup images");
    for (const auto& i : setupImages) put("setup_images", i.id);
    const auto groups = db.researchDao().getAllGroupsForUser(userId);
    counted(groups.size(), "research groups");
    for (const auto& g : groups) put("research_groups", g.id);
    const auto studies = db.researchDao().getAllStudiesForUser(userId);
    counted(studies.size(), "research studies");
    for (const auto& s : studies) put("research_studies", s.id);
    const auto entries = db.researchDao().getAllEntriesForUser(userId);
    counted(entries.size(), "research entries");
    for (const auto& e : entries) put("research_entries", e.id);
  });
  return queued;
}

// Upper bound of batches in one initial push. Entries beyond it are not an error; they are simply
// not pushed by this call.
constexpr int kInitialPushBatches = 20;

// Pushes one batch after the other: the next begins only in the callback of the one before, so two
// rounds never run at once. It ends after `left` rounds or at the first batch that reports nothing
// taken, and `finished` is not told which of the two it was.
void pushRounds(std::shared_ptr<RepairCore> core, int left, SyncService::LastSyncStamp stamp,
                std::function<void()> finished) {
  if (left <= 0) return finished();
  sync_detail::pushBatch(
      core,
      [core, left, stamp, finished](bool taken) {
        if (!taken) return finished();
        pushRounds(core, left - 1, stamp, finished);
      },
      stamp);
}

}  // namespace

// ---------------------------------------------------------------- reconcile

void SyncService::reconcileCloudToLocal(std::function<void()> done, bool allowEmpty) {
  // `done` may be empty; it gets no error, so a failed reconcile shows in the sync log only.
  auto finish = [done] {
    if (done) done();
  };
  const auto user = repairUser(*_core);
  if (!user) return finish();
  const std::string userId = *user;
  // Read first: the lists made after it hold every row pulled up to it, so the cloud may
  // drop only rows whose change is not later.
  const auto cursor = _getLastPulledAt();
  // Before a complete pull the cloud may hold rows this device has never seen. Lists made now
  // would lack them, and they would look like rows the device had dropped.
  if (!cursor) {
    SyncLogger::log("Reconcile skipped: no complete pull yet");
    return finish();
  }
  // Fixed here for the whole run. Should a pull move the cursor while the steps below are under
  // way, the earlier time is still the one sent.
  const std::string pulledThrough = isoUtcMs(*cursor);
  auto fail = [finish](const std::string& error) {
    SyncLogger::log("Reconcile ERROR: " + error);
    finish();
  };
  using Ids = std::pair<std::optional<std::vector<std::string>>, std::string>;
  // The run has four steps, each started by the one before: local trade ids on a worker, the
  // broker trades from the cloud, the mirror and the lists on a worker, then the RPC.
  sync_detail::onWorker<Ids>(
      _core,
      [userId](RepairCore& c) -> Ids {
        try {
          return {liveTradeIds(c.db, userId), {}};
        } catch (const std::exception& e) {
          return {std::nullopt, e.what()};
        }
      },
      [core = _core, userId, allowEmpty, pulledThrough, finish, fail](Ids ids) {
        // A missing list means the read failed and ends the run; an empty one means the user has
        // no live trades and goes on. Merging the two would send an empty list after a database
        // error.
        if (!ids.first) return fail(ids.second);
        auto tradeIds = std::make_shared<std::vector<std::string>>(std::move(*ids.first));
        // Whole rows, not just ids, since they are written over the local trades. Only live ones
        // that came from a broker are asked for; trades of other sources are not overwritten.
        const RestQuery brokerQuery = RestQuery("trades")
                                          .select("*")
                                          .eq("user_id", userId)
                                          .eq("source", "api_sync")
                                          .isNull("deleted_at")
                                          .order("id");
        readAllPages(core, brokerQuery, [core, userId, allowEmpty, pulledThrough, finish, fail, tradeIds](
                                            CloudRows rows, std::optional<std::string> error) {
          // Logged, but the run goes on with no broker rows, unlike a failed read of the local
          // ids.
          if (error) SyncLogger::log("Reconcile broker-mirror error: " + *error);
          auto broker = std::make_shared<CloudRows>(std::move(rows));
          using Args = std::pair<std::optional<Json>, std::string>;
          sync_detail::onWorker<Args>(
              core,
              [userId, allowEmpty, pulledThrough, tradeIds, broker](RepairCore& c) -> Args {
                try {
                  return {reconcileArguments(c, userId, *tradeIds, *broker, allowEmpty, pulledThrough), {}};
                } catch (const std::exception& e) {
                  return {std::nullopt, e.what()};
                }
              },
              [core, finish, fail](Args args) {
                if (!args.first) return fail(args.second);
                // Locked anew: the client may have gone while the worker was busy, and holding it
                // through the whole run would keep it alive.
                auto client = core->client.lock();
                if (!client) return fail("the backend client is gone");
                client->rpc("local_wins_reconcile", *args.first, [finish, fail](const backend::CloudReply& reply) {
                  if (!reply.ok()) return fail(sync_detail::cloudErrorText(*reply.error));
                  // The raw text is logged when the reply has no JSON body, so that the server's
                  // answer is seen either way.
                  SyncLogger::log("Reconcile result: " + (reply.body.is_null() ? reply.raw : reply.body.dump()));
                  finish();
                });
              });
        });
      });
}

// ---------------------------------------------------------------- orphan scans

void SyncService::enqueueOrphanSheets(std::function<void()> done) {
  // Sheets have nothing that travels with them, hence the empty last member, which runOrphanScan
  // tests before calling.
  runOrphanScan(_core,
                {"sheets", "sheets", "enqueueOrphanSheets",
                 [](db::AppDatabase& db, const std::string& u) { return stampsOf(db.sheetsDao().getSheetsForUser(u)); },
                 {}},
                std::move(done));
}

void SyncService::enqueueOrphanTemplates(std::function<void()> done) {
  // Columns that never travelled (a template queued without them by an older build) are
  // repaired right after, whatever the template's own times say.
  auto core = _core;
  // The column repair hangs on the scan's completion, so it also runs when the scan failed or
  // found nothing, and the caller's `done` comes after both. It captures the core and not `this`,
  // so the service object may be gone by then. Coming second, it finds the columns the scan has
  // just queued in the outbox and passes over them.
  done = [core, done = std::move(done)] {
    SyncService::enqueueOrphanTemplateColumnsWith(core, done);
  };
  runOrphanScan(_core,
                {"table_templates", "templates", "enqueueOrphanTemplates",
                 [](db::AppDatabase& db, const std::string& u) {
                   return stampsOf(db.templateDao().getTemplatesForUser(u));
                 },
                 [](RepairCore& c, const std::string& u, const std::string& id, int64_t stamp) {
                   // All columns of a queued template go along, whether or not the cloud has them
                   // already.
                   for (const auto& column : c.db.templateDao().getColumnsForTemplate(id))
                     sync_detail::enqueueEntry(c, u, "template_columns", column.id, stamp, true);
                 }},
                std::move(done));
}

void SyncService::enqueueOrphanTemplateColumns(std::function<void()> done) {
  enqueueOrphanTemplateColumnsWith(_core, std::move(done));
}

// Takes the core as an argument so that it can run from a callback without the service object. It
// tests presence only: a column the cloud has under any state counts as there, and update times
// are not compared.
void SyncService::enqueueOrphanTemplateColumnsWith(const std::shared_ptr<Core>& core, std::function<void()> done) {
  auto finish = [done] {
    if (done) done();
  };
  const auto user = repairUser(*core);
  if (!user) return finish();
  const std::string userId = *user;
  const int64_t stamp = nowSeconds();
  const std::string failed = "SyncService.enqueueOrphanTemplateColumns error: ";
  // Every column id of the user in the cloud, deleted ones too: a column deleted there was there.
  readAllPages(core, RestQuery("template_columns").select("id").eq("user_id", userId).order("id"),
               [core, userId, stamp, finish, failed](CloudRows rows, std::optional<std::string> error) {
                 if (error) {
                   repairDebug(failed + *error);
                   return finish();
                 }
                 auto cloud = std::make_shared<std::unordered_set<std::string>>();
                 for (const auto& row : rows)
                   if (auto it = row.find("id"); it != row.end() && it->is_string()) cloud->insert(it->get<std::string>());
                 sync_detail::onWorker<bool>(
                     core,
                     [cloud, userId, stamp, failed](RepairCore& c) {
                       try {
                         c.db.transaction([&] {
                           std::vector<std::string> missing;
                           for (const auto& tpl : c.db.templateDao().getTemplatesForUser(userId))
                             for (const auto& column : c.db.templateDao().getColumnsForTemplate(tpl.id))
                               if (!cloud->count(column.id)) missing.push_back(column.id);
                           // With nothing missing, the usual end for a user in step with the
                           // cloud, the outbox is not read at all.
                           if (missing.empty()) return;
                           const auto pending = pendingIdsOf(c, userId, "template_columns");
                           // Columns already waiting are taken out, and the second test then
                           // avoids a repair line with a zero. Missing c1, c2 and c3 with c2
                           // pending gives a line with 2 and two entries.
                           std::erase_if(missing, [&](const std::string& id) { return pending.count(id) > 0; });
                           if (missing.empty()) return;
                           SyncLogger::log("Repair: " + std::to_string(missing.size()) +
                                           " template columns missing in the cloud, enqueuing");
                           for (const auto& id : missing)
                             sync_detail::enqueueEntry(c, userId, "template_columns", id, stamp, true);
                         });
                       } catch (const std::exception& e) {
                         repairDebug(failed + e.what());
                       }
                       return true;
                     },
                     [finish](bool) { finish(); });
               });
}

void SyncService::enqueueOrphanTrades(std::function<void()> done) {
  runOrphanScan(_core,
                {"trades", "trades", "enqueueOrphanTrades",
                 [](db::AppDatabase& db, const std::string& u) { return stampsOf(db.tradesDao().getAllTradesForUser(u)); },
                 [](RepairCore& c, const std::string& u, const std::string& id, int64_t stamp) {
                   // Statistics are keyed by the trade's id, so the same id serves for both
                   // entries; a trade without a statistics row gets only its own.
                   if (c.db.statsDao().getStatsByTradeIdRaw(id))
                     sync_detail::enqueueEntry(c, u, "trade_stats_data", id, stamp, true);
                 }},
                std::move(done));
}

void SyncService::enqueueOrphanSetups(std::function<void()> done) {
  runOrphanScan(_core,
                {"setups", "setups", "enqueueOrphanSetups",
                 [](db::AppDatabase& db, const std::string& u) { return stampsOf(db.setupsDao().getSetupsForUser(u)); },
                 {}},
                std::move(done));
}

// Finds statistics rows the cloud lacks altogether. The trade scan queues statistics only along
// with a stale or missing trade, so a row missing under an up-to-date trade is caught only here.
// Update times play no part.
void SyncService::enqueueOrphanStats(std::function<void()> done) {
  auto finish = [done] {
    if (done) done();
  };
  const auto user = repairUser(*_core);
  if (!user) return finish();
  const std::string userId = *user;
  const int64_t stamp = nowSeconds();
  const std::string failed = "SyncService.enqueueOrphanStats error: ";
  // The table is read by `trade_id`, the key its outbox entries use too; ordering by that same
  // column keeps the pages apart.
  readAllPages(_core, RestQuery("trade_stats_data").select("trade_id").eq("user_id", userId).order("trade_id"),
               [core = _core, userId, stamp, finish, failed](CloudRows rows, std::optional<std::string> error) {
                 if (error) {
                   repairDebug(failed + *error);
                   return finish();
                 }
                 auto cloud = std::make_shared<std::unordered_set<std::string>>();
                 for (const auto& row : rows)
                   if (auto it = row.find("trade_id"); it != row.end() && it->is_string())
                     cloud->insert(it->get<std::string>());
                 sync_detail::onWorker<bool>(
                     core,
                     [cloud, userId, stamp, failed](RepairCore& c) {
                       try {
                         c.db.transaction([&] {
                           std::vector<std::string> missing;
                           for (const auto& row : c.db.statsDao().getStatsForUser(userId))
                             if (!cloud->count(row.tradeId)) missing.push_back(row.tradeId);
                           if (missing.empty()) return;
                           // Read only once something is missing, and in the same transaction as
                           // the queueing, so an entry made meanwhile cannot slip in between.
                           const auto pending = pendingIdsOf(c, userId, "trade_stats_data");
                           std::erase_if(missing, [&](const std::string& id) { return pending.count(id) > 0; });
                           if (missing.empty()) return;
                           repairDebug("SyncService: " + std::to_string(missing.size()) +
                                       " orphan stats found, enqueuing…");
                           for (const auto& id : missing)
                             sync_detail::enqueueEntry(c, userId, "trade_stats_data", id, stamp, true);
                         });
                       } catch (const std::exception& e) {
                         repairDebug(failed + e.what());
                       }
                       return true;
                     },
                     [finish](bool) { finish(); });
               });
}

void SyncService::enqueueOrphanResearch(std::function<void()> done) {
  auto finish = [done] {
    if (done) done();
  };
  const auto user = repairUser(*_core);
  if (!user) return finish();
  const std::string userId = *user;
  const int64_t stamp = nowSeconds();
  const std::string failed = "SyncService.enqueueOrphanResearch error: ";
  // The three maps one after the other, then one pass over the local rows.
  auto maps = std::make_shared<std::vector<CloudRows>>();
  // Runs once all three lists are in, which is why it may index `maps` without a test. It keeps
  // the core and the lists alive through shared pointers until the worker is through.
  auto compare = [core = _core, userId, stamp, failed, maps, finish] {
    sync_detail::onWorker<bool>(
        core,
        [userId, stamp, failed, maps](RepairCore& c) {
          try {
            // All three are converted before the transaction opens: one unreadable time in any
            // table means that nothing is queued for the other two either.
            const CloudTimes groups = cloudTimesOf((*maps)[0], "research_groups");
            const CloudTimes studies = cloudTimesOf((*maps)[1], "research_studies");
            const CloudTimes entries = cloudTimesOf((*maps)[2], "research_entries");
            // One transaction for the three tables, groups first and entries last. The number it
            // gives is that of the entries alone.
            const int queuedEntries = c.db.transaction([&] {
              for (const auto& g : c.db.researchDao().getAllGroupsForUser(userId))
                if (staleInCloud(groups, g.id, g.updatedAt))
                  sync_detail::enqueueEntry(c, userId, "research_groups", g.id, stamp, true);
              for (const auto& s : c.db.researchDao().getAllStudiesForUser(userId))
                if (staleInCloud(studies, s.id, s.updatedAt))
                  sync_detail::enqueueEntry(c, userId, "research_studies", s.id, stamp, true);
              int n = 0;
              for (const auto& e : c.db.researchDao().getAllEntriesForUser(userId))
                if (staleInCloud(entries, e.id, e.updatedAt)) {
                  sync_detail::enqueueEntry(c, userId, "research_entries", e.id, stamp, true);
                  ++n;
                }
              return n;
            });
            if (queuedEntries > 0)
              repairDebug("SyncService: " + std::to_string(queuedEntries) + " orphan/stale research entries enqueued");
          } catch (const std::exception& e) {
            repairDebug(failed + e.what());
          }
          return true;
        },
        [finish](bool) { finish(); });
  };
  // Exactly one of the two callbacks is taken: `compare`, whose worker step ends in `finish`, or
  // this one, which logs and finishes itself.
  readResearchMaps(_core, userId, maps, compare, [failed, finish](const std::string& error) {
    repairDebug(failed + error);
    finish();
  });
}

// ---------------------------------------------------------------- first push

void SyncService::initialPush(std::function<void(std::optional<std::string>)> done, LastSyncStamp stamp) {
  auto finish = [done](std::optional<std::string> error) {
    if (done) done(std::move(error));
  };
  const auto user = sessionUserId();
  if (!user) {
    repairDebug("SyncService.initialPush: not enabled, skipping");
    // No signed-in user counts as nothing to do and not as a failure, so no error is given.
    return finish(std::nullopt);
  }
  const std::string userId = *user;
  using Queued = std::pair<int, std::optional<std::string>>;
  sync_detail::onWorker<Queued>(
      _core,
      [userId](RepairCore& c) -> Queued {
        try {
          return {queueEverything(c, userId), std::nullopt};
        } catch (const std::exception& e) {
          // The count is 0 because the transaction did not commit; the text is what marks the
          // failure.
          return {0, std::string(e.what())};
        }
      },
      [core = _core, finish, stamp](Queued queued) {
        // When queueing failed no push is started, and the caller gets the text. Later push
        // trouble is not reported this way: pushRounds has no error to hand on.
        if (queued.second) return finish(queued.second);
        // One wake for the lot, after the commit: listeners never run under the write lock.
        if (queued.first > 0) db::SyncQueueDao::onEnqueue().notify();
        // Runs even when nothing was queued just now, since the outbox may hold entries from
        // before.
        pushRounds(core, kInitialPushBatches, stamp, [finish] { finish(std::nullopt); });
      });
}

// Folds "could not be found out" into false. A caller for whom an unreachable cloud must differ
// from an empty one needs remoteDataState.
void SyncService::hasRemoteData(Done done) {
  remoteDataState([done](std::optional<bool> any) {
    if (done) done(any.value_or(false));
  });
}

// Gives true, false or none, where none means that the cloud could not be asked or did not answer
// properly. Only the trades table is asked, for one id at most, and deleted trades count as well
// because there is no filter on `deleted_at`.
void SyncService::remoteDataState(std::function<void(std::optional<bool>)> done) {
  const auto user = repairUser(*_core);
  auto client = _core->client.lock();
  if (!user || !client) {
    if (done) done(std::nullopt);
    return;
  }
  client->select(RestQuery("trades").select("id").eq("user_id", *user).limit(1),
                 [done](const backend::CloudReply& reply) {
                   // A successful reply that is not a list says nothing about the data, so it is
                   // treated as unknown and not as empty.
                   if (!reply.ok() || !reply.body.is_array()) {
                     if (done) done(std::nullopt);
                     return;
                   }
                   if (done) done(!reply.body.empty());
                 });
}

}  // namespace vp

/*
 * Moves rows between a local database and the cloud: edits queued in an outbox go up in batches,
 * and cloud changes since a stored cursor come down. A push reads and thins the outbox on a
 * worker, sends upserts one after the other so parent tables go before their children, then writes
 * the outcomes back in one transaction. Everything asynchronous shares a Core, which holds the
 * database, client, preferences, namespaces and retry schedule, and which callbacks keep alive by
 * shared pointer. The server's clock must be known before a push reads its batch, because edit
 * times are shifted onto it. When the cloud reports later edits, the push ends with a pull.
 */
#include "services/sync_service.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "data/database/app_database.h"
#include "data/database/daos/broker_connections_dao.h"
#include "data/database/daos/csv_import_templates_dao.h"
#include "data/database/daos/mentoring_dao.h"
#include "data/database/daos/research_dao.h"
#include "data/database/daos/setups_dao.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/stats_dao.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/daos/trade_fills_dao.h"
#include "data/database/daos/trade_images_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/database/daos/user_custom_columns_dao.h"
#include "data/database/tables/prop_settings.h"
#include "data/logging/sync_logger.h"
#include "data/preferences/preferences_store.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "services/cloud/cloud_client.h"
#include "services/platform/worker_pool.h"
#include "services/push_scope_helper.h"
#include "services/sync_helpers.h"
#include "services/sync_pull_merge.h"
#include "services/sync_service_core.h"
#include "services/sync_service_retry.h"

namespace vp {

namespace {

using Core = SyncService::Core;
using backend::CloudError;
using backend::CloudReply;

// Spelling out R lets the lambdas passed here convert to std::function; the job gets the Core, and
// its return value is handed to `then`.
template <class R>
void onWorker(std::shared_ptr<Core> core, std::function<R(Core&)> job, std::function<void(R)> then) {
  sync_detail::onWorker<R>(std::move(core), std::move(job), std::move(then));
}

std::string errorText(const CloudError& e) { return sync_detail::cloudErrorText(e); }

// Searching backwards from position 0 can match at the start and nowhere else, so "23505" starts
// with "23" while "12305" does not.
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// ---------------------------------------------------------------- local readers

template <class Row>
std::optional<Json> serialized(const std::optional<Row>& row, Json (*serialize)(const Row&)) {
  if (!row) return std::nullopt;
  return serialize(*row);
}

using Reader = std::function<std::optional<Json>(db::AppDatabase&, const std::string&)>;

// Maps each synced table to a function that reads one row by id and turns it into the JSON that is
// sent. The table is built on the first call and shared afterwards. A table left out here counts
// as having no local row, and readBatchNow then removes its outbox entries unsent, so a new synced
// table needs a reader as well as a place in pushRank.
const std::unordered_map<std::string, Reader>& readers() {
  static const std::unordered_map<std::string, Reader> table = {
      {"sheets", [](db::AppDatabase& db, const std::string& id) { return serialized(db.sheetsDao().getSheetRaw(id), &serializeSheet); }},
      {"trades",
       [](db::AppDatabase& db, const std::string& id) -> std::optional<Json> {
         // A trade's JSON also depends on the template of its sheet, which the trade row does not
         // carry. The template id stays empty when the trade has no sheet, the sheet is not found
         // or the sheet has no template; the trade is still serialized.
         auto trade = db.tradesDao().getTradeByIdRaw(id);
         if (!trade) return std::nullopt;
         std::optional<std::string> templateId;
         if (trade->sheetId)
           if (auto sheet = db.sheetsDao().getSheetRaw(*trade->sheetId)) templateId = sheet->templateId;
         return serializeTrade(*trade, templateId);
       }},
      {"trade_images", [](db::AppDatabase& db, const std::string& id) { return serialized(db.tradeImagesDao().getImageByIdRaw(id), &serializeTradeImage); }},
      {"table_templates", [](db::AppDatabase& db, const std::string& id) { return serialized(db.templateDao().getTemplateRaw(id), &serializeTemplate); }},
      {"template_columns", [](db::AppDatabase& db, const std::string& id) { return serialized(db.templateDao().getColumnRaw(id), &serializeTemplateColumn); }},
      {"trade_stats_data",
       [](db::AppDatabase& db, const std::string& id) -> std::optional<Json> {
         // Statistics are looked up by the id of their trade, so the same id serves for the query
         // on `trades` below.
         auto row = serialized(db.statsDao().getStatsByTradeIdRaw(id), &serializeTradeStats);
         // The row is as new as the edit of the trade it was derived from: the cloud keeps
         // the row of the edit that won, as it keeps the trade.
         if (!row) return row;
         // SQLite's two-argument max gives NULL if either side is NULL, hence the coalesce for
         // trades without a user edit. The columns are in seconds: updated_at 1700000000 with
         // user_edited_at 1700000060 gives 1700000060, passed on as 1700000060000 ms. If the trade
         // itself is not found, the row keeps its own time.
         if (auto edited = db.connection().queryInt(
                 "SELECT max(updated_at, coalesce(user_edited_at, updated_at)) FROM trades WHERE id = ?", id))
           (*row)["updated_at"] = isoUtcMs(*edited * 1000);
         return row;
       }},
      {"trade_fills", [](db::AppDatabase& db, const std::string& id) { return serialized(db.tradeFillsDao().getFillRaw(id), &serializeTradeFill); }},
      {"prop_settings",
       [](db::AppDatabase& db, const std::string& id) {
         return serialized(db::propSettingsTable().selectOne(db.connection(), "WHERE id = ?", id), &serializePropSettings);
       }},
      {"csv_import_templates", [](db::AppDatabase& db, const std::string& id) { return serialized(db.csvImportTemplatesDao().getTemplateRaw(id), &serializeCsvImportTemplate); }},
      {"user_custom_columns", [](db::AppDatabase& db, const std::string& id) { return serialized(db.userCustomColumnsDao().getColumnRaw(id), &serializeUserCustomColumn); }},
      {"setups", [](db::AppDatabase& db, const std::string& id) { return serialized(db.setupsDao().getSetupRaw(id), &serializeSetup); }},
      {"setup_images", [](db::AppDatabase& db, const std::string& id) { return serialized(db.setupsDao().getImageRaw(id), &serializeSetupImage); }},
      {"mentor_relationships", [](db::AppDatabase& db, const std::string& id) { return serialized(db.mentoringDao().getRelationshipRaw(id), &serializeMentorRelationship); }},
      {"invite_codes", [](db::AppDatabase& db, const std::string& id) { return serialized(db.mentoringDao().getInviteCodeRaw(id), &serializeInviteCode); }},
      {"trade_comments", [](db::AppDatabase& db, const std::string& id) { return serialized(db.mentoringDao().getCommentRaw(id), &serializeTradeComment); }},
      {"trade_privacy", [](db::AppDatabase& db, const std::string& id) { return serialized(db.mentoringDao().getTradePrivacyRaw(id), &serializeTradePrivacy); }},
      {"shared_trade_sheets", [](db::AppDatabase& db, const std::string& id) { return serialized(db.mentoringDao().getSharedTradeSheetRaw(id), &serializeSharedTradeSheet); }},
      {"shared_setups", [](db::AppDatabase& db, const std::string& id) { return serialized(db.mentoringDao().getSharedSetupRaw(id), &serializeSharedSetup); }},
      {"shared_studies", [](db::AppDatabase& db, const std::string& id) { return serialized(db.mentoringDao().getSharedStudyRaw(id), &serializeSharedStudy); }},
      {"research_groups", [](db::AppDatabase& db, const std::string& id) { return serialized(db.researchDao().getGroupRaw(id), &serializeResearchGroup); }},
      {"research_studies", [](db::AppDatabase& db, const std::string& id) { return serialized(db.researchDao().getStudyRaw(id), &serializeResearchStudy); }},
      {"research_entries", [](db::AppDatabase& db, const std::string& id) { return serialized(db.researchDao().getEntryRaw(id), &serializeResearchEntry); }},
  };
  return table;
}

// An unknown table and a missing row give the same empty answer, and callers cannot tell them
// apart. A failing read throws instead, which callers treat as an error and not as an absent row.
std::optional<Json> readLocal(db::AppDatabase& db, const std::string& table, const std::string& id) {
  auto it = readers().find(table);
  if (it == readers().end()) return std::nullopt;
  return it->second(db, id);
}

void enqueueOn(Core& core, const std::string& userId, const std::string& table, const std::string& recordId,
               int64_t createdAt, bool silent) {
  sync_detail::enqueueEntry(core, userId, table, recordId, createdAt, silent);
}

// The edit times of a row on the server's clock: the cloud decides conflicts by them.
void onServerClock(Json& row) {
  // The offset is added to the device's time, so with an offset of 1500 ms an edit at 10:00:00.000
  // goes out as 10:00:01.500. Only the copy about to be sent changes; the database row keeps its
  // local times. Running this twice on one row would shift it twice.
  const int64_t offset = SyncServerClock::instance().offsetMs();
  if (offset == 0 || !row.is_object()) return;
  for (const char* key : {"updated_at", "user_edited_at"}) {
    auto it = row.find(key);
    // A null or absent time is left as it is, and so is text that does not parse.
    if (it == row.end() || !it->is_string()) continue;
    if (auto ms = parseIso8601Ms(it->get<std::string>())) *it = isoUtcMs(*ms + offset);
  }
}

void stampLastSynced(Core& core, const std::string& userId) { stampLastSyncedAt(core.preferences.get(), userId); }

// ---------------------------------------------------------------- push

struct PushItem {
  db::SyncQueueData entry;
  // Empty whenever readError is set; the senders check readError before they touch the row.
  std::optional<Json> row;
  std::string readError;  // the local read failed: retried
  bool tooLarge = false;  // the row is past the size any device reads: never sent
};

// `held`: the server did not answer; the entry stays as it was, its try not counted.
enum class Outcome { sent, dropped, retry, held };

// Carries its own copies of the entry's keys, so applyEach can settle the outbox without the
// items. An entry that was not reached before a pause has no result at all and therefore stays
// queued as it was.
struct PushResult {
  std::string entryId;
  std::string table;
  std::string recordId;
  Outcome outcome = Outcome::sent;
  std::string error;
  bool newerInCloud = false;  // refused: the cloud holds a later edit of the row
  bool refused = false;       // a lasting 4xx answer: the row itself is what the server will not take
};

struct PushBatch {
  // True once at least one due entry was found, even if `items` ends up empty because the rows
  // behind the entries are gone. The caller reports a batch as taken by this flag and not by the
  // number of items.
  bool taken = false;
  std::vector<PushItem> items;
};

constexpr int64_t kBatchSize = SyncService::kPushBatchSize;

// Turns the oldest part of the work into a sendable batch: skip waiting entries, keep one entry
// per record, order by table, then read the rows. It deletes from the outbox as it goes, so it has
// to run inside the transaction that readBatch opens.
PushBatch readBatchNow(Core& core, const std::string& userId) {
  PushBatch batch;
  // Entries that failed lately wait their turn; the rest of the outbox goes past them.
  auto& schedule = *core.retries;
  const auto waiting = schedule.waitingEntries();
  // Reads more than a batch so that waiting entries cannot crowd out the due ones. With 3 entries
  // waiting it asks for the batch size plus 3; even if all 3 come back first, a full batch of
  // others can still follow.
  const int64_t asked = kBatchSize + static_cast<int64_t>(waiting.size());
  auto read = core.db.syncQueueDao().getPending(asked, userId, core.namespaces);
  std::unordered_set<std::string> seenWaiting;
  std::vector<db::SyncQueueData> entries;
  for (auto& e : read) {
    if (waiting.count(e.id)) {
      seenWaiting.insert(e.id);
      continue;
    }
    // Entries past the batch size are merely not picked; they remain in the outbox for a later
    // batch.
    if (static_cast<int64_t>(entries.size()) < kBatchSize) entries.push_back(std::move(e));
  }
  if (entries.empty()) {
    // Fewer rows than asked for means the read reached the end of the outbox, so a waiting id that
    // was not seen is no longer queued and its schedule entry can go. After a full read an unseen
    // id may just lie further back, and forgetting it would cut its wait short.
    if (static_cast<int64_t>(read.size()) < asked) schedule.retainOnly(seenWaiting);
    return batch;
  }
  batch.taken = true;
  std::string line = "Push: " + std::to_string(entries.size()) + " entries for " + userId;
  if (core.namespaces) line += " (ns=" + joinTexts({core.namespaces->begin(), core.namespaces->end()}, ",") + ")";
  SyncLogger::log(line);

  // One request per record: the newest entry of a record stays, the older ones go.
  std::vector<std::string> order;
  std::unordered_map<std::string, std::vector<db::SyncQueueData>> groups;
  for (auto& e : entries) {
    const std::string key = e.targetTable + "::" + e.recordId;
    auto [it, fresh] = groups.try_emplace(key);
    if (fresh) order.push_back(key);
    it->second.push_back(std::move(e));
  }
  std::vector<db::SyncQueueData> kept;
  for (const auto& key : order) {
    auto& group = groups[key];
    // Newest first, so the front is the one to keep. Entries of one record created at 100, 130 and
    // 120 become 130, 120, 100, and the last two are dequeued below. Nothing is lost by that: the
    // row is read from the database afterwards, so one request carries the record's present state.
    std::stable_sort(group.begin(), group.end(),
                     [](const auto& a, const auto& b) { return a.createdAt > b.createdAt; });
    for (size_t i = 1; i < group.size(); ++i) core.db.syncQueueDao().dequeue(group[i].id);
    kept.push_back(std::move(group.front()));
  }
  // Parents go before the rows that refer to them, such as sheets before trades and trades before
  // fills. The stable sort keeps the earlier order within a table, and it also brings rows of one
  // table next to each other, which sendUnitsOf relies on to group them.
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
    return SyncService::pushRank(a.targetTable) < SyncService::pushRank(b.targetTable);
  });
  for (auto& e : kept) {
    PushItem item{std::move(e), std::nullopt, {}};
    try {
      item.row = readLocal(core.db, item.entry.targetTable, item.entry.recordId);
      // No local row means there is nothing to send, so the entry is removed here and gets no item
      // or result.
      if (!item.row) {
        core.db.syncQueueDao().dequeue(item.entry.id);
        continue;
      }
      onServerClock(*item.row);
      // A row no device would read (and past what the server takes) is not sent: its upload
      // failed as if the server were away and stopped the push, minute after minute. It stays
      // here as it is; its entry is refused, and a later edit is queued anew.
      if (const size_t bytes = item.row->dump(-1, ' ', false, Json::error_handler_t::replace).size();
          bytes > kMaxPulledRowBytes) {
        // This flag turns the read error from a retry into a refusal in sendSingle. The size is
        // measured after the clock shift, on the text form, with invalid UTF-8 replaced instead of
        // making dump throw.
        item.tooLarge = true;
        item.readError = "the row is " + std::to_string(bytes) + " bytes, past the " +
                         std::to_string(kMaxPulledRowBytes >> 20) + " MB a synced row may have; not sent";
        // Lets go of the oversized row at once; the item travels on with its error text alone.
        item.row.reset();
      }
    } catch (const std::exception& ex) {
      // One row that cannot be read costs only its own entry: the item stays in the batch with the
      // error and is counted as a retry, while the loop goes on.
      item.readError = ex.what();
    }
    batch.items.push_back(std::move(item));
  }
  return batch;
}

// The batch's reads and its deletes of older and orphaned entries in one transaction.
PushBatch readBatch(Core& core, const std::string& userId) {
  return core.db.transaction([&] { return readBatchNow(core, userId); });
}

// Dequeues what went out or was dropped, counts the retries; a sent trade leaves a silent
// entry for its statistics row. True when at least one entry reached the cloud.
bool applyEach(Core& core, const std::string& userId, const std::vector<PushResult>& results) {
  bool anySent = false;
  for (const auto& r : results) {
    // Caught per entry, so that bookkeeping that fails for one result does not keep the others
    // from being settled.
    try {
      switch (r.outcome) {
        case Outcome::sent:
          anySent = true;
          // The entry goes before the statistics are queued. The new entry is not part of the
          // running batch; a later push picks it up, when the trade it belongs to is already in
          // the cloud.
          core.db.syncQueueDao().dequeue(r.entryId);
          if (r.table == "trades" && core.db.statsDao().getStatsByTradeIdRaw(r.recordId))
            enqueueOn(core, userId, "trade_stats_data", r.recordId, nowSeconds(), true);
          break;
        case Outcome::dropped:
          // A later edit in the cloud is no loss: the device pulls it. Any other refusal is.
          if (r.newerInCloud)
            core.db.syncQueueDao().dequeue(r.entryId);
          else
            core.db.syncQueueDao().refuse(r.entryId, r.error);
          break;
        case Outcome::retry: {
          // The try is stored in the outbox and the resulting count given to the schedule, which
          // makes the entry wait. The `continue` belongs to the loop and skips entryDone below,
          // which would end that wait again. Without a positive count there is nothing to wait
          // for, and the entry leaves the schedule.
          const int64_t tries = core.db.syncQueueDao().markRetry(r.entryId, r.error, r.refused);
          if (tries > 0) {
            core.retries->entryFailed(r.entryId, tries);
            continue;
          }
          break;
        }
        // Neither the outbox nor the schedule changes for this entry, so it is due again as soon
        // as the server is asked again.
        case Outcome::held: continue;
      }
      // Reached when the entry was sent, dequeued or refused, or when no try was counted: its
      // waiting time, if it had one, ends.
      core.retries->entryDone(r.entryId);
    } catch (const std::exception& e) {
      debugLog("SyncService", "SyncService._pushEntry: error on " + r.table + "/" + r.recordId + ": " + e.what());
    }
  }
  return anySent;
}

bool applyResults(Core& core, const std::string& userId, const std::vector<PushResult>& results) {
  // One commit for the whole batch rather than one per entry.
  return core.db.transaction([&] { return applyEach(core, userId, results); });
}

// What one reply means for the server's state; `down`: the server did not answer, or
// answered with a server error, and the rest of the batch waits.
using Continue = std::function<void(bool down)>;

// A fill without a `source` key counts as a broker fill because the default is the same text. A
// key that is present but null does not match, so such a fill is sent whole.
bool isApiSyncFillPatch(const PushItem& item) {
  return item.entry.targetTable == "trade_fills" && item.row &&
         item.row->value("source", Json("api_sync")) == Json("api_sync");
}

// Sends one entry's row by itself and records what became of it.
void sendSingle(std::shared_ptr<Core> core, std::shared_ptr<std::vector<PushItem>> items, size_t index,
                std::shared_ptr<std::vector<PushResult>> results, Continue next) {
  // Refers into the shared vector, which no one changes while requests run; `items` is what keeps
  // it valid.
  const PushItem& item = (*items)[index];
  // Starts out as a retry, so a path that sets only an error, such as an unreadable answer, is
  // counted as a failed try and not taken for success.
  PushResult result{item.entry.id, item.entry.targetTable, item.entry.recordId, Outcome::retry, {}};
  // No request is made for a row that could not be read. The chain continues with next(false),
  // since this says nothing about the server.
  if (!item.readError.empty()) {
    debugLog("SyncService", "SyncService._pushEntry: error on " + result.table + "/" + result.recordId + ": " +
                                item.readError);
    result.error = item.readError;
    if (item.tooLarge) {
      result.outcome = Outcome::dropped;
      SyncLogger::log("Push ERROR " + result.table + "/" + result.recordId + ": " + item.readError);
    }
    results->push_back(std::move(result));
    return next(false);
  }
  // The service does not own the client, so it may be gone by the time this entry's turn comes.
  // The lock keeps it alive while the request is being started.
  auto client = core->client.lock();
  if (!client) {
    result.outcome = Outcome::held;
    result.error = "the backend client is gone";
    results->push_back(std::move(result));
    return next(false);
  }
  // Holds its own copy of the result and changes it when the reply comes, hence `mutable`. Each
  // path below ends in exactly one result for the entry and one call of `next`; a second call
  // would send the rest of the batch twice.
  auto onReply = [core, results, next, result](const CloudReply& reply) mutable {
    auto& schedule = *core->retries;
    bool serverDown = false;
    if (reply.ok()) {
      schedule.serverAnswered();
      if (reply.body.is_array()) {
        result.outcome = Outcome::sent;
      } else {
        // A 2xx whose rows cannot be read: nothing says the row arrived as sent.
        result.error = "the answer could not be read (" + std::to_string(reply.raw.size()) + " bytes)";
        SyncLogger::log("Push ERROR " + result.table + "/" + result.recordId + ": " + result.error);
      }
    } else if (reply.error->status == 0 && reply.error->brokenOff) {
      // An answer that broke off: the server is there, but whether the row arrived is
      // unknown. A real try: counted, and the entry waits its turn.
      debugLog("SyncService", "SyncService._pushEntry: error on " + result.table + "/" + result.recordId + ": " +
                                  errorText(*reply.error));
      result.error = errorText(*reply.error);
      schedule.serverAnswered();
    } else if (reply.error->status == 0 || reply.error->status == 401) {
      // No answer, or a session the server no longer takes: the row is fine, the try is
      // not counted, and the rest of the batch waits with it.
      debugLog("SyncService", "SyncService._pushEntry: error on " + result.table + "/" + result.recordId + ": " +
                                  errorText(*reply.error));
      result.outcome = Outcome::held;
      result.error = errorText(*reply.error);
      serverDown = true;
    } else {
      const CloudError& e = *reply.error;
      SyncLogger::log("Push ERROR " + result.table + "/" + result.recordId + ": code=" + e.code + ", msg=" + e.message);
      // A lasting refusal is dropped, everything else retried. A 409 with code "23505" is dropped
      // and the batch goes on; a 503 is retried with its try counted, and the batch stops.
      result.outcome = SyncService::_isNonRetryable(e) ? Outcome::dropped : Outcome::retry;
      result.error = errorText(e);
      result.newerInCloud = SyncService::_isNewerInCloud(e);
      result.refused = db::SyncQueueDao::isRefusalText(result.error);
      // These statuses concern the server and not the row, so the entries behind this one would
      // most likely meet the same answer.
      serverDown = e.status >= 500 || e.status == 408 || e.status == 429;
      if (!serverDown) schedule.serverAnswered();
    }
    // The order matters: the result has to be in the list before `next` may finish the batch, and
    // serverFailed has to come before it as well, because `next` reads the waiting time for its
    // log line.
    results->push_back(std::move(result));
    if (serverDown) schedule.serverFailed();
    next(serverDown);
  };
  const Json& row = *item.row;
  if (isApiSyncFillPatch(item)) {
    // The push only moves a broker fill or marks it deleted; the broker's own copy is the
    // truth. Fills the user imported or split off exist nowhere else: they go whole.
    Json patch = {{"trade_id", row.value("trade_id", Json())},
                  {"updated_at", row.value("updated_at", Json())},
                  {"deleted_at", row.value("deleted_at", Json())}};
    client->update(backend::RestQuery("trade_fills").eq("id", item.entry.recordId), patch, std::move(onReply));
  } else {
    // An upsert on the table's key column, so sending the same row again after an answer that got
    // lost updates it and makes no duplicate.
    client->insert(backend::RestQuery(item.entry.targetTable).onConflict(SyncService::conflictColumn(item.entry.targetTable)),
                   row, std::move(onReply), true);
  }
}

// Entries sent together: rows of one table with the same keys (the server writes a missing
// key as null), in one upsert of an array. The server writes such a body in one statement,
// so a 2xx acknowledges every row of it; a refusal says nothing of which row, so the rows go
// again one by one and each entry gets its own answer.
struct SendUnit {
  // Positions in the batch's item list, in sending order. A unit has at least one member, and
  // `together` is set once a second one joins.
  std::vector<size_t> members;
  bool together = false;
};

// Joins the key names into one text for comparison: a row with `id` and `name` gives "id,name,".
// Values play no part.
std::string keysOf(const Json& row) {
  std::string keys;
  for (const auto& [key, value] : row.items()) keys += key + ",";
  return keys;
}

// Groups neighbours only and so never changes the sending order. Trades A and B with the same keys
// followed by trade C with an extra key give the units {A, B} and {C}; a later row with A's keys
// starts a unit of its own.
std::vector<SendUnit> sendUnitsOf(const std::vector<PushItem>& items) {
  std::vector<SendUnit> units;
  std::string openTable, openKeys;
  for (size_t i = 0; i < items.size(); ++i) {
    const PushItem& item = items[i];
    // Items with a read error, and broker fills that go as a patch, need the separate handling in
    // sendSingle.
    const bool joinable = item.readError.empty() && item.row && item.row->is_object() && !isApiSyncFillPatch(item);
    if (!joinable) {
      units.push_back({{i}, false});
      // Closes the open group, so that a row behind this item cannot join one before it.
      openTable.clear();
      continue;
    }
    const std::string keys = keysOf(*item.row);
    if (!openTable.empty() && openTable == item.entry.targetTable && openKeys == keys) {
      units.back().members.push_back(i);
      units.back().together = true;
      continue;
    }
    units.push_back({{i}, false});
    openTable = item.entry.targetTable;
    openKeys = keys;
  }
  return units;
}

void sendSinglesFrom(std::shared_ptr<Core> core, std::shared_ptr<std::vector<PushItem>> items,
                     std::shared_ptr<std::vector<size_t>> members, size_t at,
                     std::shared_ptr<std::vector<PushResult>> results, Continue next) {
  // Sends one member, waits for its reply and only then starts the next. When the server is down
  // it stops at once; the members behind have no result yet and stay in the outbox untouched.
  if (at >= members->size()) return next(false);
  sendSingle(core, items, (*members)[at], results, [core, items, members, at, results, next](bool down) {
    if (down) return next(true);
    sendSinglesFrom(core, items, members, at + 1, results, next);
  });
}

void sendTogether(std::shared_ptr<Core> core, std::shared_ptr<std::vector<PushItem>> items, const SendUnit& unit,
                  std::shared_ptr<std::vector<PushResult>> results, Continue next) {
  auto client = core->client.lock();
  auto members = std::make_shared<std::vector<size_t>>(unit.members);
  // Without a client the rows take the single path, where each gets its own held result.
  if (!client) return sendSinglesFrom(core, items, members, 0, results, next);
  const std::string table = (*items)[members->front()].entry.targetTable;
  Json rows = Json::array();
  // Copies the rows, because the originals are needed again if the server refuses the array and
  // they go one by one.
  for (size_t i : *members) rows.push_back(*(*items)[i].row);
  // Gives every member the same result, which fits the answers that hold for the whole body: all
  // arrived, unknown for all, or no server for any.
  auto record = [items, members, results](Outcome outcome, const std::string& error) {
    for (size_t i : *members) {
      const PushItem& item = (*items)[i];
      results->push_back(PushResult{item.entry.id, item.entry.targetTable, item.entry.recordId, outcome, error});
    }
  };
  const char* conflict = SyncService::conflictColumn(table);
  // Asks for just the key column back, which keeps the answer small; an array is all that is
  // checked in it.
  client->insert(
      backend::RestQuery(table).onConflict(conflict).select(conflict), rows,
      [core, items, members, results, next, record, table](const CloudReply& reply) {
        auto& schedule = *core->retries;
        const size_t n = members->size();
        if (reply.ok()) {
          schedule.serverAnswered();
          if (reply.body.is_array()) {
            record(Outcome::sent, {});
          } else {
            const std::string error =
                "the answer could not be read (" + std::to_string(reply.raw.size()) + " bytes)";
            SyncLogger::log("Push ERROR " + table + " (" + std::to_string(n) + " rows): " + error);
            record(Outcome::retry, error);
          }
          return next(false);
        }
        const CloudError& e = *reply.error;
        if (e.status == 0 && e.brokenOff) {
          debugLog("SyncService", "SyncService.push: " + table + " (" + std::to_string(n) + " rows): " + errorText(e));
          schedule.serverAnswered();
          record(Outcome::retry, errorText(e));
          return next(false);
        }
        // Held for all members, so none of their tries is counted; the wait is set before `next`
        // reads it.
        if (e.status == 0 || e.status == 401) {
          debugLog("SyncService", "SyncService.push: " + table + " (" + std::to_string(n) + " rows): " + errorText(e));
          record(Outcome::held, errorText(e));
          schedule.serverFailed();
          return next(true);
        }
        // Here the server did answer with an error, so unlike a held row each member has its try
        // counted, and the batch stops.
        if (e.status >= 500 || e.status == 408 || e.status == 429) {
          SyncLogger::log("Push ERROR " + table + " (" + std::to_string(n) + " rows): code=" + e.code +
                          ", msg=" + e.message);
          record(Outcome::retry, errorText(e));
          schedule.serverFailed();
          return next(true);
        }
        // The server refused something in the body: each row on its own, so one refusal
        // (an older edit, a row it will not take) costs no other row.
        schedule.serverAnswered();
        // No result has been recorded for these members yet. Recording one before this call would
        // leave two per entry, and applyEach would settle each twice.
        sendSinglesFrom(core, items, members, 0, results, next);
      },
      true);
}

// Sends the units from `u` on, one after the other, then hands the results over.
void sendUnitsFrom(std::shared_ptr<Core> core, std::shared_ptr<std::vector<PushItem>> items,
                   std::shared_ptr<std::vector<SendUnit>> units, size_t u,
                   std::shared_ptr<std::vector<PushResult>> results, std::function<void()> finished) {
  if (u >= units->size()) return finished();
  Continue next = [core, items, units, u, results, finished](bool down) {
    if (down) {
      // Read after the failed reply has told the schedule. Rounded up to whole seconds: 1500 ms
      // gives (1500 + 999) / 1000 = 2 s, and a short wait does not show as 0.
      const int64_t waitMs = core->retries->serverWaitMs();
      SyncLogger::log("Push paused: the server is not answering; next try in " + std::to_string((waitMs + 999) / 1000) +
                      " s, " + std::to_string(items->size() - results->size()) + " more entries of this batch kept");
      // A paused batch finishes in the same way as a full one, so the results gathered so far are
      // still written to the outbox.
      return finished();
    }
    sendUnitsFrom(core, items, units, u + 1, results, finished);
  };
  const SendUnit& unit = (*units)[u];
  if (unit.together) return sendTogether(core, items, unit, results, std::move(next));
  sendSingle(core, items, unit.members.front(), results, std::move(next));
}

void sendFrom(std::shared_ptr<Core> core, std::shared_ptr<std::vector<PushItem>> items, size_t,
              std::shared_ptr<std::vector<PushResult>> results, std::function<void()> finished) {
  // Grouped once up front; the units hold positions in `items`, so the list must keep its order
  // and length until the batch is finished.
  auto units = std::make_shared<std::vector<SendUnit>>(sendUnitsOf(*items));
  sendUnitsFrom(std::move(core), std::move(items), std::move(units), 0, std::move(results), std::move(finished));
}

}  // namespace

// ---------------------------------------------------------------- construction

SyncService::SyncService(db::AppDatabase& db, std::weak_ptr<backend::CloudClient> client,
                         std::optional<Namespaces> pushNamespaces, std::shared_ptr<PreferencesStore> preferences,
                         std::shared_ptr<void> dbOwner)
    : _core(std::make_shared<Core>(db)) {
  // Kept in the Core and not in the service, so the database's owner lives as long as any callback
  // that still holds the Core.
  _core->dbOwner = std::move(dbOwner);
  // Looked up by the client's address, before `client` is moved away on the next line. With an
  // expired client the Core keeps the schedule it was created with.
  if (auto c = client.lock()) _core->retries = SyncRetrySchedule::forKey(c.get());
  _core->client = std::move(client);
  _core->withBackend = true;
  _core->namespaces = std::move(pushNamespaces);
  _core->preferences = std::move(preferences);
}

// A service without a backend, for a fixed user: edits can be queued, while push and pull answer
// false because withBackend is not set. The namespace set is present but empty, which pushBatch
// also takes as nothing to push.
SyncService::SyncService(db::AppDatabase& db, std::optional<std::string> fixedUserId)
    : _core(std::make_shared<Core>(db)) {
  _core->sessionUserId = [fixedUserId] { return fixedUserId; };
  _core->namespaces = Namespaces{};
}

// Work in flight holds the Core and not the service, so replies may still arrive after this.
SyncService::~SyncService() = default;

std::optional<std::string> SyncService::sessionUserId() const { return _core->user(); }

// An unset and an empty set look the same here, yet they mean different things to a push: unset
// puts no limit on it, empty stops it. Ask hasNamespaceSet to tell them apart.
const SyncService::Namespaces& SyncService::pushNamespaces() const {
  static const Namespaces kNone;
  return _core->namespaces ? *_core->namespaces : kNone;
}

bool SyncService::hasNamespaceSet() const { return _core->namespaces.has_value(); }

// Throws when no one is signed in, and so do the enqueue methods that go through it. Callers that
// may run signed out use sessionUserId and check it.
std::string SyncService::userId() const {
  auto id = sessionUserId();
  if (!id) throw std::logic_error("SyncService.userId: no signed-in user");
  return *id;
}

// Queues only the table and id, not the row; its content is read when the batch is built, so edits
// made until then go along.
void SyncService::enqueueRecord(const std::string& table, const std::string& recordId, bool silent) {
  _enqueue(table, recordId, nowSeconds(), silent);
}

void SyncService::_enqueue(const std::string& table, const std::string& recordId, int64_t createdAt, bool silent) {
  enqueueOn(*_core, userId(), table, recordId, createdAt, silent);
}

// The rank is the position in the list: "table_templates" is 0, "sheets" 2 and "trades" 3. An
// unknown table gets 999 and goes last. A new table belongs behind the ones its rows refer to, or
// the server may see a child before its parent.
int SyncService::pushRank(const std::string& table) {
  static const std::map<std::string, int> ranks = [] {
    static const char* order[] = {"table_templates", "template_columns", "sheets", "trades", "trade_fills",
                                  "trade_stats_data", "trade_images", "prop_settings", "csv_import_templates",
                                  "setups", "setup_images", "research_groups", "research_studies",
                                  "research_entries", "mentor_relationships", "invite_codes", "trade_comments",
                                  "trade_privacy", "shared_trade_sheets", "shared_setups", "shared_studies"};
    std::map<std::string, int> out;
    for (int i = 0; i < int(std::size(order)); ++i) out[order[i]] = i;
    return out;
  }();
  auto it = ranks.find(table);
  return it == ranks.end() ? 999 : it->second;
}

// Both tables keyed by their trade have no `id` of their own.
const char* SyncService::conflictColumn(const std::string& table) {
  return table == "trade_stats_data" || table == "trade_privacy" ? "trade_id" : "id";
}

std::optional<int64_t> SyncService::nextRetryInMs() const { return _core->retries->nextDueInMs(); }

void SyncService::retryNow() { _core->retries->clear(); }

bool SyncService::serverUnreachable() const { return _core->retries->serverUnreachable(); }

// Recognized by the words of the message, so the server's wording is part of the contract. Status
// 0 is left out because then the text does not come from a server's answer.
bool SyncService::_isNewerInCloud(const CloudError& e) {
  return e.status != 0 && (e.message.find("stale") != std::string::npos || e.message.find("older") != std::string::npos);
}

// True when sending the same row again would bring the same refusal. The status is checked before
// the codes, so a 500 is retried even if it carries a code that would otherwise be final.
bool SyncService::_isNonRetryable(const CloudError& e) {
  // An expired session, a time-out, a throttled call or a server down: the row is still good.
  if (e.status == 0 || e.status == 401 || e.status == 408 || e.status == 429 || e.status >= 500) return false;
  // The code PostgreSQL gives to an exception raised by a function or trigger of its own accord,
  // taken here as a deliberate refusal.
  if (e.code == "P0001") return true;
  if (e.message.find("stale") != std::string::npos || e.message.find("older") != std::string::npos) return true;
  // PGRST205 is the exception that stays retryable: PostgREST gives it for a table it does not
  // find in its schema cache, which can change without the row changing.
  if (startsWith(e.code, "PGRST")) return e.code != "PGRST205";
  // Judged by the first two characters: "23505" is final, while an empty or unfamiliar code falls
  // through to false and is tried again.
  return startsWith(e.code, "22") || startsWith(e.code, "23") || startsWith(e.code, "42");
}

std::optional<Json> SyncService::_readLocalRecord(const std::string& table, const std::string& recordId) {
  return readLocal(_core->db, table, recordId);
}

// ---------------------------------------------------------------- push

void SyncService::push(Done done, LastSyncStamp stamp) { sync_detail::pushBatch(_core, std::move(done), stamp); }

// One call handles one batch at most. `done(false)` means no batch was taken, and `done(true)`
// that one was, even if some or all of its rows were refused or held; it does not say that the
// rows arrived. The checks run from cheap to costly, and the outbox is not read until all have
// passed.
void sync_detail::pushBatch(std::shared_ptr<Core> core, SyncService::Done done, SyncService::LastSyncStamp stamp) {
  auto user = core->user();
  if (!user || !core->withBackend || (core->namespaces && core->namespaces->empty())) {
    if (done) done(false);
    return;
  }
  const std::string userId = *user;
  // The server did not answer lately: nothing is asked before its wait is over.
  if (core->retries->serverWaitMs() > 0) {
    if (done) done(false);
    return;
  }
  // Before the first push of a run the server's clock is not known yet (a pull tells it):
  // ask for it, so the edits go with times on the server's clock from the first one.
  if (!SyncServerClock::instance().observed()) {
    auto client = core->client.lock();
    if (!client) {
      if (done) done(false);
      return;
    }
    // Needed to place the server's reading between question and answer: asked at 1000 and heard at
    // 1400, it is matched with local time 1200, which leaves at most half the round trip as error.
    const int64_t askedAt = nowMs();
    client->rpc("sync_server_time", Json::object(), [core, done, stamp, askedAt](const CloudReply& reply) {
      if (reply.ok()) {
        core->retries->serverAnswered();
        std::optional<int64_t> serverMs;
        if (reply.body.is_object() && reply.body.contains("server_now") && reply.body["server_now"].is_string())
          serverMs = parseIso8601Ms(reply.body["server_now"].get<std::string>());
        // Halfway between asking and hearing: the server's clock was read about then.
        if (serverMs) SyncServerClock::instance().observe(*serverMs, askedAt + (nowMs() - askedAt) / 2);
      } else if (reply.error->status == 0 || reply.error->status >= 500 || reply.error->status == 401) {
        // No server to tell the time: no push either, whose times could be off.
        if (reply.error->status != 401) core->retries->serverFailed();
        SyncLogger::log("Push paused: the server's clock could not be read: " + errorText(*reply.error));
        if (done) done(false);
        return;
      } else {
        // A server without the call: the first pull sets the clock.
        SyncServerClock::instance().observe(nowMs(), nowMs());
      }
      // Starts again from the top, because the user, the client or the server's wait may have
      // changed during the round trip.
      pushBatch(core, done, stamp);
    });
    return;
  }
  using Read = std::pair<std::optional<PushBatch>, std::string>;
  onWorker<Read>(
      core,
      [userId](Core& c) -> Read {
        // The exception is turned into a value, since the part that has to call `done` runs later,
        // in the second lambda.
        try {
          return {readBatch(c, userId), {}};
        } catch (const std::exception& e) {
          return {std::nullopt, e.what()};
        }
      },
      [core, userId, done, stamp](Read read) {
        if (!read.first) {
          debugLog("SyncService", "push: the outbox could not be read: " + read.second);
          if (done) done(false);
          return;
        }
        // Nothing due right now: the outbox is empty or all its entries are waiting their turn.
        if (!read.first->taken) {
          if (done) done(false);
          return;
        }
        auto items = std::make_shared<std::vector<PushItem>>(std::move(read.first->items));
        auto results = std::make_shared<std::vector<PushResult>>();
        // Called once when the units are through or the batch is paused. Until then no outcome is
        // in the database; if the process ends before this, the entries are still queued and go
        // again, which the upsert allows.
        sendFrom(core, items, 0, results, [core, userId, results, done, stamp] {
          onWorker<bool>(
              core,
              [userId, results, stamp](Core& c) {
                // applyResults has to stand first: behind the stamp test it would be skipped for
                // any other stamp, and the entries already sent would stay in the outbox. The time
                // is stamped only if at least one entry reached the cloud.
                if (applyResults(c, userId, *results) && stamp == SyncService::LastSyncStamp::byPush)
                  stampLastSynced(c, userId);
                return true;
              },
              [core, results, done](bool) {
                // A row the cloud holds a later edit of comes down instead of going up.
                const bool newer = std::any_of(results->begin(), results->end(),
                                               [](const PushResult& r) { return r.newerInCloud; });
                if (!newer) {
                  if (done) done(true);
                  return;
                }
                SyncLogger::log("Push: the cloud holds later edits of some rows; pulling them");
                // Starts after the outcomes are stored, when the outdated entries have already
                // left the outbox. Its own result is ignored: the batch was taken, which is what
                // `done` reports.
                pullWith(core, [done](bool) {
                  if (done) done(true);
                });
              });
        });
      });
}

// Waits for the asynchronous push while a local event loop keeps delivering events, so other
// handlers on this thread can run before it returns. The callback refers to locals of this
// function, which is valid because the function does not return before the callback has run.
bool SyncService::push() {
  if (!isEnabled() || !_core->withBackend) return false;
  QEventLoop loop;
  std::optional<bool> result;
  push([&](bool taken) {
    result = taken;
    loop.quit();
  });
  // The callback may already have run inside push(), for instance while the server's wait is on. A
  // quit before exec has no effect, so entering the loop then would wait for ever.
  if (!result) loop.exec();
  return result.value_or(false);
}

// Sends one record straight away, past the outbox: no entry is added or removed, no try is counted
// and the server's wait is not consulted. A failed send is therefore reported to the caller and
// not repeated from here.
void SyncService::pushOne(const std::string& table, const std::string& recordId, Done done) {
  if (!isEnabled() || !_core->withBackend) {
    if (done) done(false);
    return;
  }
  using Read = std::pair<std::optional<Json>, std::string>;
  auto fail = [table, recordId, done](const std::string& error) {
    SyncLogger::log("pushOne " + table + "/" + recordId + " failed: " + error);
    if (done) done(false);
  };
  onWorker<Read>(
      _core,
      [table, recordId](Core& core) -> Read {
        try {
          return {readLocal(core.db, table, recordId), {}};
        } catch (const std::exception& e) {
          return {std::nullopt, e.what()};
        }
      },
      [core = _core, table, done, fail](Read read) {
        // A read error is logged, while a row that does not exist ends quietly with false.
        if (!read.second.empty()) return fail(read.second);
        if (!read.first) {
          if (done) done(false);
          return;
        }
        auto client = core->client.lock();
        if (!client) return fail("the backend client is gone");
        client->insert(backend::RestQuery(table).onConflict(conflictColumn(table)), *read.first,
                       [done, fail](const CloudReply& reply) {
                         if (!reply.ok()) return fail(errorText(*reply.error));
                         if (done) done(true);
                       },
                       true);
      });
}

// ---------------------------------------------------------------- pull

namespace {

// The starting point of a full pull, used when there is no usable cursor or the local copy looks
// damaged.
constexpr const char* kEpoch = "1970-01-01T00:00:00Z";

// "2025-01-31 10:15:02.123Z"
std::string plainUtcText(int64_t epochMs) {
  std::string text = isoUtcMs(epochMs);
  if (auto t = text.find('T'); t != std::string::npos) text[t] = ' ';
  return text;
}

// Empty without preferences, without a stored value or when the text does not parse. pullWith
// reads each of these as a first pull and starts from the epoch, so a broken value costs a longer
// pull and not missed rows.
std::optional<int64_t> storedCursor(const Core& core, const std::string& userId) {
  if (!core.preferences) return std::nullopt;
  auto text = core.preferences->getString(SyncService::lastPulledAtKey(userId));
  if (!text) return std::nullopt;
  return parseIso8601Ms(*text);
}

// The first sign of a damaged local mirror, logged; true drops the cursor for this pull.
bool mirrorDamaged(db::AppDatabase& db, const std::string& userId, int64_t cursorMs) {
  // Compares what the cursor claims with what is in the database. A cursor says that everything
  // older is already here; if rows are missing after all, pulling from it would not bring them
  // back. The checks stop at the first sign found.
  const int64_t trades = db.tradesDao().countAllUserTrades(userId);
  if (trades == 0) {
    SyncLogger::log("pull: local has 0 trades but cursor=" + plainUtcText(cursorMs) +
                    " — forcing FULL pull from epoch (fresh-device safety net)");
    return true;
  }
  const int64_t stats = db.statsDao().countStatsForUser(userId);
  // From 10 trades on, fewer than half with statistics counts as damage: 4 of 10 gives 8 < 10,
  // true, while 5 of 10 gives 10 < 10, false. With 1 to 9 trades only a complete lack of
  // statistics counts, as a few missing rows would weigh too much there.
  if (stats == 0 || (trades > 9 && stats * 2 < trades)) {
    SyncLogger::log("pull: trade_stats_data mirror drifted (" + std::to_string(stats) + " stats vs " +
                    std::to_string(trades) +
                    " trades) — forcing FULL pull from epoch to repair (entry_time deserialize-bug recovery)");
    return true;
  }
  try {
    // Looks at each connection by itself, because fills of one connection would hide from a count
    // over the whole user that another has none.
    for (const auto& connection : db.brokerConnectionsDao().getConnectionsForUser(userId)) {
      if (db.tradesDao().countApiSyncTradesForConnection(userId, connection.id) > 0 &&
          db.tradeFillsDao().countFillsForConnection(userId, connection.id) == 0) {
        SyncLogger::log("pull: per-connection fills mirror-drift on conn=" + connection.id +
                        " — forcing FULL pull from epoch to repair (fills-mirror safety net v2)");
        return true;
      }
    }
  } catch (const std::exception&) {
    // A scan that fails finds no drift.
  }
  // Covers what the loop above cannot see, such as trades of a connection that is no longer listed
  // or a scan that was broken off by an exception.
  const int64_t apiSync = db.tradesDao().countApiSyncTradesForUser(userId);
  if (apiSync > 0 && db.tradeFillsDao().countAllUserFills(userId) == 0) {
    SyncLogger::log("pull: api_sync trades=" + std::to_string(apiSync) +
                    " but 0 local trade_fills — forcing FULL pull from epoch to repair (fills-mirror safety net v1, "
                    "user-scope)");
    return true;
  }
  return false;
}

}  // namespace

std::optional<int64_t> SyncService::_getLastPulledAt() const {
  auto user = sessionUserId();
  return user ? storedCursor(*_core, *user) : std::nullopt;
}

// An earlier time makes the next pull fetch again from there; a later one skips what lies between.
// With preferences present it throws when no one is signed in, and without them it does nothing.
void SyncService::resetLastPulledAt(int64_t epochMs) {
  if (_core->preferences) _core->preferences->setString(lastPulledAtKey(userId()), isoUtcMs(epochMs));
}

void SyncService::pull(Done done) { sync_detail::pullWith(_core, std::move(done)); }

// Three stages: the worker picks the starting time, the request goes out, and the worker merges
// the answer. A failure at any stage ends in `done(false)`, and the code here leaves the stored
// cursor as it was, so the next pull asks for the same span again.
void sync_detail::pullWith(std::shared_ptr<Core> core, SyncService::Done done) {
  auto user = core->user();
  if (!user || !core->withBackend) {
    if (done) done(false);
    return;
  }
  const std::string userId = *user;
  auto unexpected = [](const std::string& error) {
    SyncLogger::log("pull: unexpected error, cursor NOT advanced: " + error);
  };
  using Since = std::pair<std::optional<std::string>, std::string>;
  onWorker<Since>(
      core,
      [userId](Core& core) -> Since {
        try {
          std::string since = kEpoch;
          // The damage check runs only when there is a cursor; without one `since` is already the
          // epoch. A damaged copy changes the starting time of this pull alone, not the stored
          // value.
          if (auto cursor = storedCursor(core, userId); cursor && !mirrorDamaged(core.db, userId, *cursor))
            since = isoUtcMs(*cursor);
          SyncLogger::log("pull: sync_pull since " + since);
          return {since, {}};
        } catch (const std::exception& e) {
          return {std::nullopt, e.what()};
        }
      },
      [core, userId, done, unexpected](Since since) {
        if (!since.first) {
          unexpected(since.second);
          if (done) done(false);
          return;
        }
        auto client = core->client.lock();
        if (!client) {
          SyncLogger::log("pull: sync_pull RPC FAILED — 0 merged, cursor held for retry: the backend client is gone");
          if (done) done(false);
          return;
        }
        Json arguments{{"p_last_pulled_at", *since.first}};
        // Only while rows are held back, so that a server without the argument is asked as before.
        const auto held = heldBackRows(core->preferences.get(), userId);
        // The reply handler remembers whether the argument was sent, as the held-back list may
        // have changed by the time the answer arrives.
        if (!held.empty()) arguments["p_held_back"] = heldBackArgument(held);
        // The body is taken as raw text and not parsed here, since parsing a large answer is left
        // to the worker.
        client->rpcRaw("sync_pull", arguments,
                       [core, userId, done, unexpected, named = !held.empty()](CloudReply reply) {
                         if (!reply.ok()) {
                           SyncLogger::log("pull: sync_pull RPC FAILED — 0 merged, cursor held for retry: " +
                                           errorText(*reply.error));
                           // A server that knows no such argument: the next pull asks without it.
                           if (named && reply.error->code == "PGRST202" && core->preferences)
                             core->preferences->remove(heldBackKey(userId));
                           // Records the failed attempt along with its time, so that a failure is
                           // known even to those who did not pass a `done`.
                           recordPullOutcome(userId, PullOutcome{false, false, 0, nowMs()});
                           if (done) done(false);
                           return;
                         }
                         // The whole answer: moved to the worker, never copied on this thread.
                         auto raw = std::make_shared<std::string>(std::move(reply.raw));
                         // The text is held by a shared pointer because std::function needs
                         // copyable lambdas, and each copy would otherwise duplicate the whole
                         // answer.
                         onWorker<bool>(
                             core,
                             [userId, raw, unexpected](Core& c) {
                               try {
                                 return mergePullAnswer(c.db, userId, *raw, c.preferences.get());
                               } catch (const std::exception& e) {
                                 // A merge that throws is reported as a failed pull, in the same
                                 // form as a failed request.
                                 unexpected(e.what());
                                 recordPullOutcome(userId, PullOutcome{false, false, 0, nowMs()});
                                 return false;
                               }
                             },
                             [done](bool ok) {
                               if (done) done(ok);
                             });
                       });
      });
}

}  // namespace vp

#include "services/sync_pull_merge.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "data/database/app_database.h"
#include "data/database/connection.h"
#include "data/database/daos/mentoring_dao.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/stats_dao.h"
#include "data/database/daos/sync_queue_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/daos/trade_fills_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/database/helpers/sync_trade_stats.h"
#include "data/database/tables/broker_connections.h"
#include "data/database/tables/csv_import_templates.h"
#include "data/database/tables/invite_codes.h"
#include "data/database/tables/mentor_relationships.h"
#include "data/database/tables/prop_settings.h"
#include "data/database/tables/research_entries.h"
#include "data/database/tables/research_groups.h"
#include "data/database/tables/research_studies.h"
#include "data/database/tables/setup_images.h"
#include "data/database/tables/setups.h"
#include "data/database/tables/shared_setups.h"
#include "data/database/tables/shared_studies.h"
#include "data/database/tables/shared_trade_sheets.h"
#include "data/database/tables/sheets.h"
#include "data/database/tables/table_templates.h"
#include "data/database/tables/template_columns.h"
#include "data/database/tables/trade_comments.h"
#include "data/database/tables/trade_fills.h"
#include "data/database/tables/trade_images.h"
#include "data/database/tables/trade_privacy.h"
#include "data/database/tables/trade_stats_data.h"
#include "data/database/tables/trades.h"
#include "data/database/tables/user_custom_columns.h"
#include "data/logging/sync_logger.h"
#include "data/preferences/preferences_store.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "services/sync_helpers.h"
#include "services/sync_service.h"
#include "services/sync_service_retry.h"

namespace vp {

namespace {

using Rule = std::function<void(db::AppDatabase&, const Json&)>;

// The cloud row always wins: insert, or overwrite the local row of the same key.
template <class R, class C>
Rule upsertWith(const db::Table<R, C>& (*table)(), C (*deserialize)(const Json&)) {
  return [table, deserialize](db::AppDatabase& db, const Json& row) { table().upsert(db.connection(), deserialize(row)); };
}

std::optional<std::string> textMember(const Json& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A missing, null or unparseable stamp counts as none; whole seconds, as stored locally.
std::optional<int64_t> lenientSeconds(const Json& row, const char* key) {
  auto text = textMember(row, key);
  if (!text) return std::nullopt;
  auto ms = parseIso8601Ms(*text);
  if (!ms) return std::nullopt;
  return *ms >= 0 ? *ms / 1000 : -((-*ms + 999) / 1000);
}

std::string requireId(const Json& row, const char* table) {
  auto id = textMember(row, "id");
  if (!id || id->empty()) throw CloudRowError(table, "id", "missing");
  return *id;
}

// A local tombstone wins over an older cloud row; a cloud deletion takes the sheet's live
// trades with it, locally only.
void mergeSheet(db::AppDatabase& db, const Json& row) {
  const std::string id = requireId(row, "sheets");
  auto companion = deserializeSheet(row);
  const auto local = db.sheetsDao().getSheetRaw(id);
  const auto pulledUpdated = lenientSeconds(row, "updated_at");
  const auto pulledDeleted = lenientSeconds(row, "deleted_at");
  if (local && local->deletedAt && (!pulledUpdated || *local->deletedAt > *pulledUpdated)) return;
  db.transaction([&] {
    if (pulledDeleted && (!local || !local->deletedAt)) {
      std::vector<std::string> live;
      {
        db::Connection& conn = db.connection();
        std::lock_guard lock(conn.mutex());
        db::Statement st = conn.prepare(
            "SELECT id FROM trades WHERE sheet_id = ? AND deleted_at IS NULL ORDER BY created_at DESC");
        st.bind(1, id);
        while (st.step()) live.push_back(st.columnText(0));
      }
      for (const auto& tradeId : live) db.tradesDao().softDeleteTrade(tradeId);
    }
    db::sheetsTable().upsert(db.connection(), companion);
  });
}

// A trade the user organised stays as it is; a trade naming a connection this machine
// does not know is kept without it. True when a live trade was written whose cells were
// not the ones held here: its figures are then derived again.
bool mergeTrade(db::AppDatabase& db, const Json& row) {
  // Cells that are not a map are not this trade's cells: read as none they would blank it.
  if (auto data = row.find("data"); data != row.end() && !data->is_null() && !data->is_object() && !data->is_string())
    throw CloudRowError("trades", "data", std::string("is a ") + data->type_name() + ", not a map");
  auto companion = deserializeTrade(row);
  const auto id = textMember(row, "id");
  const auto pulledSource = textMember(row, "source");
  // Only the local row's source, and whether its cells are these, are asked for: the whole
  // row (cells and all) for each pulled trade cost as much as writing it.
  bool sameCells = false;
  if (id) {
    std::optional<std::string> localSource;
    {
      db::Connection& conn = db.connection();
      std::lock_guard lock(conn.mutex());
      db::Statement st = conn.prepare("SELECT source, data IS ? FROM trades WHERE id = ?");
      st.bindJson(1, companion.data ? *companion.data : Json::object());
      st.bind(2, *id);
      if (st.step()) {
        localSource = st.columnOptText(0);
        sameCells = st.columnInt(1) != 0;
      }
    }
    if (pulledSource.value_or("") != "user_organized" && localSource == std::optional<std::string>("user_organized")) {
      debugLog("sync", "[sync] skip cloud overwrite of user_organized trade " + *id +
                           " (cloud source=" + pulledSource.value_or("null") + ")");
      return false;
    }
  }
  const bool hasConnection = companion.brokerConnectionId && companion.brokerConnectionId->has_value();
  // One statement: a failed write leaves nothing behind to roll back.
  try {
    db::tradesTable().upsert(db.connection(), companion);
  } catch (const std::exception&) {
    if (!hasConnection) throw;
    companion.brokerConnectionId = db::present<std::string>(std::nullopt);
    db::tradesTable().upsert(db.connection(), companion);
  }
  // A deleted trade keeps no statistics row, here as on the device that deleted it.
  if (id && companion.deletedAt && companion.deletedAt->has_value()) {
    db.statsDao().deleteStatsForTrade(*id);
    return false;
  }
  return id.has_value() && !sameCells;
}

// A statistics row of a trade deleted here is not brought back. A row of a trade held here
// stands when it is of the edit the trade holds here (or says of none, as older apps sent
// it); any other row was derived from other cells, and the trade's id is answered: its
// figures are then derived from the cells held here. A row whose trade has a queued edit
// here is left to that edit.
std::optional<std::string> mergeTradeStats(db::AppDatabase& db, const Json& row,
                                           const std::unordered_set<std::string>& queuedTrades,
                                           std::unordered_set<std::string>& applied) {
  auto companion = deserializeTradeStats(row);
  if (!companion.tradeId) {
    db::tradeStatsDataTable().upsert(db.connection(), companion);
    return std::nullopt;
  }
  const std::string& tradeId = *companion.tradeId;
  std::optional<int64_t> deleted, edited;
  std::optional<std::string> sheetId;
  {
    db::Connection& conn = db.connection();
    std::lock_guard lock(conn.mutex());
    db::Statement st = conn.prepare(
        "SELECT deleted_at IS NOT NULL, max(updated_at, coalesce(user_edited_at, updated_at)), sheet_id FROM trades "
        "WHERE id = ?");
    st.bind(1, tradeId);
    if (st.step()) {
      deleted = st.columnInt(0);
      edited = st.columnInt(1);
      sheetId = st.columnOptText(2);
    }
  }
  if (deleted && *deleted) return std::nullopt;
  // Its trade is not here: this journal keeps no statistics row without its trade, and the
  // figures are derived from the cells when the trade comes. Left, not failed: a cursor held
  // for a row no trade ever follows would send every later change again on every pull.
  if (!deleted) return std::nullopt;
  if (queuedTrades.count(tradeId)) return std::nullopt;
  const auto pulledEdit = lenientSeconds(row, "updated_at");
  if (!pulledEdit || *pulledEdit == *edited) {
    // The row's sheet is not read from the cloud: it is the trade's here, or a row new to
    // this device would belong to no sheet (and be missed by every per-sheet read).
    companion.sheetId = sheetId;
    db::tradeStatsDataTable().upsert(db.connection(), companion);
    applied.insert(tradeId);
    return std::nullopt;
  }
  return tradeId;
}

// A relationship new to this machine, naming the user as the active mentor, starts with
// none of that mentee's items hidden.
void mergeRelationship(const std::string& userId, db::AppDatabase& db, const Json& row) {
  auto companion = deserializeMentorRelationship(row);
  // The mentor's private notes stay with the mentor: another party's copy holds none.
  if (textMember(row, "mentor_id") != std::optional<std::string>(userId)) companion.mentorNotes.emplace(std::nullopt);
  const auto id = textMember(row, "id");
  const auto student = textMember(row, "student_id");
  db.transaction([&] {
    if (textMember(row, "status") == std::optional<std::string>("active") &&
        textMember(row, "mentor_id") == std::optional<std::string>(userId) && id && student &&
        !db.mentoringDao().getRelationshipRaw(*id)) {
      db.mentoringDao().deleteAllHiddenForMentee(userId, *student);
    }
    db::mentorRelationshipsTable().upsert(db.connection(), companion);
  });
}

// Tables whose rows carry `updated_at` and are keyed by `id`: a pulled row older than a
// queued local edit of the same row is left for the push to overwrite.
const std::set<std::string>& editGuardedTables() {
  static const std::set<std::string> tables = {
      "table_templates", "sheets",          "trades",          "trade_fills",     "prop_settings",
      "csv_import_templates", "user_custom_columns", "setups", "setup_images",  "trade_comments",
      "mentor_relationships", "research_groups", "research_studies", "research_entries"};
  return tables;
}

size_t rowCount(const Json& answer, const char* table) {
  auto it = answer.find(table);
  return it != answer.end() && it->is_array() ? it->size() : 0;
}

}  // namespace

namespace {

std::mutex& outcomesMutex() {
  static std::mutex m;
  return m;
}

std::map<std::string, PullOutcome>& outcomes() {
  static std::map<std::string, PullOutcome> byUser;
  return byUser;
}

}  // namespace

void recordPullOutcome(const std::string& userId, const PullOutcome& outcome) {
  {
    std::lock_guard lock(outcomesMutex());
    outcomes()[userId] = outcome;
  }
  pullOutcomeSignal().notify();
}

db::EnqueueSignal& pullOutcomeSignal() {
  static db::EnqueueSignal signal;
  return signal;
}

std::optional<PullOutcome> lastPullOutcome(const std::string& userId) {
  std::lock_guard lock(outcomesMutex());
  auto it = outcomes().find(userId);
  if (it == outcomes().end()) return std::nullopt;
  return it->second;
}

std::string joinTexts(const std::vector<std::string>& items, const char* separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? separator : "") + items[i];
  return out;
}

const std::vector<std::string>& PullMerge::mergeOrder() {
  static const std::vector<std::string> order = {
      "table_templates", "template_columns", "sheets",         "broker_connections", "trades",
      "trade_fills",     "trade_stats_data", "trade_images",   "prop_settings",      "csv_import_templates",
      "user_custom_columns", "setups",       "setup_images",   "trade_comments",     "trade_privacy",
      "mentor_relationships", "invite_codes", "shared_trade_sheets", "shared_setups", "shared_studies",
      "research_groups", "research_studies", "research_entries"};
  return order;
}

int PullMerge::mergeRows(const std::string& table, const Json* rows, size_t from, size_t to) {
  static const std::map<std::string, Rule> rules = {
      {"table_templates", upsertWith(&db::tableTemplatesTable, &deserializeTemplate)},
      {"template_columns",
       [](db::AppDatabase& db, const Json& row) { db.templateDao().upsertColumnFromCloud(deserializeTemplateColumn(row)); }},
      {"sheets", &mergeSheet},
      {"broker_connections", upsertWith(&db::brokerConnectionsTable, &deserializeBrokerConnection)},
      {"trade_fills",
       [](db::AppDatabase& db, const Json& row) { db.tradeFillsDao().upsertFromCloud(deserializeTradeFill(row)); }},
      {"trade_images", upsertWith(&db::tradeImagesTable, &deserializeTradeImage)},
      {"prop_settings", upsertWith(&db::propSettingsTable, &deserializePropSettings)},
      {"csv_import_templates", upsertWith(&db::csvImportTemplatesTable, &deserializeCsvImportTemplate)},
      {"user_custom_columns", upsertWith(&db::userCustomColumnsTable, &deserializeUserCustomColumn)},
      {"setups", upsertWith(&db::setupsTable, &deserializeSetup)},
      {"setup_images", upsertWith(&db::setupImagesTable, &deserializeSetupImage)},
      {"trade_comments", upsertWith(&db::tradeCommentsTable, &deserializeTradeComment)},
      {"trade_privacy", upsertWith(&db::tradePrivacyTableTable, &deserializeTradePrivacy)},
      {"invite_codes", upsertWith(&db::inviteCodesTable, &deserializeInviteCode)},
      {"shared_trade_sheets", upsertWith(&db::sharedTradeSheetsTable, &deserializeSharedTradeSheet)},
      {"shared_setups", upsertWith(&db::sharedSetupsTable, &deserializeSharedSetup)},
      {"shared_studies", upsertWith(&db::sharedStudiesTable, &deserializeSharedStudy)},
      {"research_groups", upsertWith(&db::researchGroupsTable, &deserializeResearchGroup)},
      {"research_studies", upsertWith(&db::researchStudiesTable, &deserializeResearchStudy)},
      {"research_entries", upsertWith(&db::researchEntriesTable, &deserializeResearchEntry)},
  };
  if (!rows) return 0;
  static const Json kNoRows = Json::array();
  const Json& list = rows->is_array() ? *rows : kNoRows;
  Rule rule;
  if (table == "mentor_relationships") {
    rule = [this](db::AppDatabase& db, const Json& row) { mergeRelationship(_userId, db, row); };
  } else if (table == "trades") {
    rule = [this](db::AppDatabase& db, const Json& row) {
      if (mergeTrade(db, row)) _statsToRebuild.push_back(*textMember(row, "id"));
    };
  } else if (table == "trade_stats_data") {
    rule = [this](db::AppDatabase& db, const Json& row) {
      if (auto tradeId = mergeTradeStats(db, row, _queuedTrades, _statsApplied)) _statsToRebuild.push_back(std::move(*tradeId));
    };
  } else if (auto it = rules.find(table); it != rules.end()) {
    rule = it->second;
  } else {
    return 0;
  }

  // The trades with a queued local edit: their statistics rows follow that edit.
  if (table == "trade_stats_data" && !list.empty()) {
    _queuedTrades.clear();
    db::Connection& conn = _db.connection();
    std::lock_guard lock(conn.mutex());
    db::Statement st = conn.prepare("SELECT record_id FROM sync_queue WHERE target_table = 'trades' AND user_id = ?");
    st.bind(1, _userId);
    while (st.step()) _queuedTrades.insert(st.columnText(0));
  }
  // Rows of this table with a queued local edit: the only ones the edit guard reads.
  std::unordered_set<std::string> queued;
  const bool guarded = editGuardedTables().count(table) > 0;
  if (guarded && !list.empty()) {
    db::Connection& conn = _db.connection();
    std::lock_guard lock(conn.mutex());
    db::Statement st = conn.prepare("SELECT record_id FROM sync_queue WHERE target_table = ? AND user_id = ?");
    st.bind(1, table);
    st.bind(2, _userId);
    while (st.step()) queued.insert(st.columnText(0));
  }
  // The table name comes from the fixed list above, never from the answer.
  const std::string localStampSql = "SELECT updated_at FROM " + table + " WHERE id = ?";

  int failed = 0;
  const size_t end = std::min(to, list.size());
  for (size_t index = from; index < end; ++index) {
    const Json& element = list[index];
    if (!element.is_object()) throw std::runtime_error("a row of " + table + " is not a map");
    try {
      if (auto over = element.find(kOverSizeCapKey); over != element.end())
        throw std::runtime_error("the row is " + over->dump() + " bytes, past the " +
                                 std::to_string(kMaxPulledRowBytes >> 20) + " MB a pulled row may have; not read");
      if (!queued.empty()) {
        if (auto id = textMember(element, "id"); id && queued.count(*id)) {
          auto local = _db.connection().queryInt(localStampSql, *id);
          const auto pulled = lenientSeconds(element, "updated_at");
          // The queued edit's time on the server's clock, as the push will send it.
          if (local) *local += SyncServerClock::instance().offsetMs() / 1000;
          // Local stamps are whole seconds: an edit in the same second as the pushed one
          // is still the later one.
          if (local && (!pulled || *local >= *pulled)) continue;
        }
      }
      rule(_db, element);
    } catch (const std::exception& e) {
      std::string id = textMember(element, "id").value_or(textMember(element, "trade_id").value_or("?"));
      SyncLogger::log("Merge skip " + table + "/" + id + ": " + e.what());
      ++failed;
    }
  }
  return failed;
}

int PullMerge::rebuildStats() {
  std::vector<std::string> ids = std::move(_statsToRebuild);
  _statsToRebuild.clear();
  // A row of the trade's own edit came with the pull: it is the one the editing device
  // derived, and stands.
  const std::unordered_set<std::string> applied = std::move(_statsApplied);
  _statsApplied.clear();
  ids.erase(std::remove_if(ids.begin(), ids.end(), [&](const std::string& id) { return applied.count(id) > 0; }),
            ids.end());
  if (ids.empty()) return 0;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  db::Connection::HeldChangeNotices heldNotices(_db.connection());
  int failed = 0;
  for (size_t from = 0; from < ids.size(); from += kMergeSlice) {
    if (from > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::vector<std::string> slice(ids.begin() + static_cast<std::ptrdiff_t>(from),
                                         ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), from + kMergeSlice)));
    try {
      _db.transaction([&] { db::TradeStatsRebuilder(_db.connection()).rebuildAll(slice); });
    } catch (const std::exception& e) {
      SyncLogger::log("Merge skip trade_stats_data: " + std::to_string(slice.size()) +
                      " statistics rows could not be derived from their trades: " + e.what());
      failed += static_cast<int>(slice.size());
    }
  }
  return failed;
}

void PullMerge::backfillMissingBrokerStats(db::AppDatabase& db) {
  try {
    std::vector<std::string> ids;
    {
      db::Connection& conn = db.connection();
      std::lock_guard lock(conn.mutex());
      db::Statement st = conn.prepare(
          "SELECT t.id FROM trades t LEFT JOIN trade_stats_data s ON s.trade_id = t.id "
          "WHERE t.source = 'api_sync' AND t.deleted_at IS NULL AND s.trade_id IS NULL");
      while (st.step()) ids.push_back(st.columnText(0));
    }
    if (ids.empty()) return;
    for (const auto& id : ids) db::syncTradeStats(db, id);
    SyncLogger::log("pull: computed stats for " + std::to_string(ids.size()) +
                    " broker trade(s) that arrived without a trade_stats_data row");
  } catch (const std::exception& e) {
    SyncLogger::log(std::string("pull: broker stats backfill skipped: ") + e.what());
  }
}

// ---------------------------------------------------------------- the answer's parse

namespace {

constexpr size_t kNoEnd = std::string_view::npos;

size_t skipSpace(std::string_view s, size_t at) {
  while (at < s.size() && (s[at] == ' ' || s[at] == '\n' || s[at] == '\r' || s[at] == '\t')) ++at;
  return at;
}

// One past the closing quote of the string opening at `at`; kNoEnd when the text ends first.
size_t skipString(std::string_view s, size_t at) {
  for (size_t from = at + 1;;) {
    const void* found = from < s.size() ? std::memchr(s.data() + from, '"', s.size() - from) : nullptr;
    if (!found) return kNoEnd;
    const size_t quote = static_cast<size_t>(static_cast<const char*>(found) - s.data());
    size_t backslashes = 0;
    while (quote - backslashes > at + 1 && s[quote - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return quote + 1;
    from = quote + 1;
  }
}

// One past the value starting at `at`, found by its brackets and strings only (the parse of
// the value checks the rest); kNoEnd when the text ends first.
size_t skipValue(std::string_view s, size_t at) {
  if (at >= s.size()) return kNoEnd;
  const char first = s[at];
  if (first == '"') return skipString(s, at);
  if (first != '{' && first != '[') {
    while (at < s.size() && !std::strchr(",]} \n\r\t", s[at])) ++at;
    return at;
  }
  size_t depth = 0;
  for (size_t i = at; i < s.size();) {
    const char c = s[i];
    if (c == '"') {
      i = skipString(s, i);
      if (i == kNoEnd) return kNoEnd;
      continue;
    }
    if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) return i + 1;
    }
    ++i;
  }
  return kNoEnd;
}

struct Span {
  size_t begin = 0, end = 0;
};

// The answer's members in order: a list keeps the spans of its elements, anything else the
// span of its value.
struct Member {
  std::string key;
  Span value;
  bool list = false;
  std::vector<Span> elements;
};

std::optional<std::vector<Member>> scanMembers(std::string_view s) {
  std::vector<Member> members;
  size_t i = skipSpace(s, 0);
  if (i >= s.size() || s[i] != '{') return std::nullopt;
  i = skipSpace(s, i + 1);
  if (i < s.size() && s[i] == '}') return skipSpace(s, i + 1) == s.size() ? std::optional(members) : std::nullopt;
  for (;;) {
    if (i >= s.size() || s[i] != '"') return std::nullopt;
    const size_t keyEnd = skipString(s, i);
    if (keyEnd == kNoEnd) return std::nullopt;
    Json key = Json::parse(s.substr(i, keyEnd - i), nullptr, false);
    if (!key.is_string()) return std::nullopt;
    Member member{key.get<std::string>(), {}, false, {}};
    i = skipSpace(s, keyEnd);
    if (i >= s.size() || s[i] != ':') return std::nullopt;
    i = skipSpace(s, i + 1);
    member.value.begin = i;
    if (i < s.size() && s[i] == '[') {
      member.list = true;
      i = skipSpace(s, i + 1);
      if (i < s.size() && s[i] == ']') {
        ++i;
      } else {
        for (;;) {
          const size_t end = skipValue(s, i);
          if (end == kNoEnd || end == i) return std::nullopt;
          member.elements.push_back({i, end});
          i = skipSpace(s, end);
          if (i >= s.size()) return std::nullopt;
          if (s[i] == ']') {
            ++i;
            break;
          }
          if (s[i] != ',') return std::nullopt;
          i = skipSpace(s, i + 1);
        }
      }
    } else {
      i = skipValue(s, i);
      if (i == kNoEnd || i == member.value.begin) return std::nullopt;
    }
    member.value.end = i;
    members.push_back(std::move(member));
    i = skipSpace(s, i);
    if (i >= s.size()) return std::nullopt;
    if (s[i] == '}') return skipSpace(s, i + 1) == s.size() ? std::optional(std::move(members)) : std::nullopt;
    if (s[i] != ',') return std::nullopt;
    i = skipSpace(s, i + 1);
  }
}

}  // namespace

namespace {

// What stands in for a row over the size cap: its size and, when its first bytes name it,
// its id (or its trade's), so the skip can say which row it was.
Json overSizeRow(std::string_view row) {
  Json marker = Json::object();
  marker[kOverSizeCapKey] = row.size();
  const std::string_view head = row.substr(0, 512);
  for (const char* key : {"id", "trade_id"}) {
    const std::string quoted = std::string("\"") + key + "\":";
    const size_t at = head.find(quoted);
    if (at == std::string_view::npos) continue;
    const size_t open = skipSpace(row, at + quoted.size());
    if (open >= row.size() || row[open] != '"') continue;
    const size_t close = skipString(row, open);
    if (close == kNoEnd) continue;
    Json id = Json::parse(row.substr(open, close - open), nullptr, false);
    if (id.is_string()) {
      marker[key] = std::move(id);
      break;
    }
  }
  return marker;
}

}  // namespace

std::optional<Json> parsePullAnswer(std::string_view raw, size_t parallelFrom, size_t maxRowBytes) {
  if (raw.size() < parallelFrom) {
    std::optional<Json> parsed = parseJson(raw);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return parsed;
  }
  auto members = scanMembers(raw);
  if (!members) return std::nullopt;
  // Every element of every list, cut into runs of about equal size, one run a thread.
  struct Place {
    size_t member, element;
  };
  std::vector<Place> places;
  std::vector<std::vector<Json>> lists(members->size());
  for (size_t m = 0; m < members->size(); ++m) {
    lists[m].resize((*members)[m].elements.size());
    for (size_t e = 0; e < (*members)[m].elements.size(); ++e) places.push_back({m, e});
  }
  const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
  const size_t perRun = raw.size() / threads + 1;
  std::vector<std::pair<size_t, size_t>> runs;  // [first, last) places
  for (size_t first = 0, bytes = 0, at = 0; at < places.size(); ++at) {
    const Span& span = (*members)[places[at].member].elements[places[at].element];
    bytes += span.end - span.begin;
    if (bytes >= perRun || at + 1 == places.size()) {
      runs.emplace_back(first, at + 1);
      first = at + 1;
      bytes = 0;
    }
  }
  std::atomic<bool> broken = false;
  auto parseRun = [&](std::pair<size_t, size_t> run) {
    for (size_t at = run.first; at < run.second && !broken; ++at) {
      const Span& span = (*members)[places[at].member].elements[places[at].element];
      if (span.end - span.begin > maxRowBytes) {
        lists[places[at].member][places[at].element] = overSizeRow(raw.substr(span.begin, span.end - span.begin));
        continue;
      }
      Json value = Json::parse(raw.substr(span.begin, span.end - span.begin), nullptr, false);
      if (value.is_discarded()) broken = true;
      lists[places[at].member][places[at].element] = std::move(value);
    }
  };
  std::vector<std::thread> helpers;
  for (size_t r = 1; r < runs.size(); ++r) {
    try {
      helpers.emplace_back(parseRun, runs[r]);
    } catch (const std::system_error&) {
      parseRun(runs[r]);  // no thread to be had: this one parses the run itself
    }
  }
  if (!runs.empty()) parseRun(runs.front());
  for (auto& helper : helpers) helper.join();
  if (broken) return std::nullopt;
  Json answer = Json::object();
  // The map keeps its members in a vector whose growth copies them (a member's key cannot
  // move): without the room, each doubling copied every table parsed so far.
  answer.get_ref<Json::object_t&>().reserve(members->size());
  for (size_t m = 0; m < members->size(); ++m) {
    Member& member = (*members)[m];
    if (member.list) {
      Json list = Json::array();
      list.get_ref<Json::array_t&>() = std::move(lists[m]);
      answer[member.key] = std::move(list);
    } else {
      Json value = Json::parse(raw.substr(member.value.begin, member.value.end - member.value.begin), nullptr, false);
      if (value.is_discarded()) return std::nullopt;
      answer[member.key] = std::move(value);
    }
  }
  return answer;
}

std::string heldBackKey(const std::string& userId) { return "sync_held_back_" + userId; }

std::vector<HeldBackRow> heldBackRows(const PreferencesStore* preferences, const std::string& userId) {
  std::vector<HeldBackRow> out;
  if (!preferences) return out;
  const auto text = preferences->getString(heldBackKey(userId));
  if (!text) return out;
  const Json list = Json::parse(*text, nullptr, false);
  if (!list.is_array()) return out;
  for (const Json& item : list) {
    if (!item.is_object()) continue;
    auto table = textMember(item, "table"), id = textMember(item, "id"), seen = textMember(item, "seen");
    // A stored time the server could not read would fail every pull: such an entry is dropped.
    if (!table || !id || !seen || !parseIso8601Ms(*seen)) continue;
    out.push_back({*table, *id, *seen});
    if (out.size() == kMaxHeldBackRows) break;
  }
  return out;
}

Json heldBackArgument(const std::vector<HeldBackRow>& rows) {
  Json list = Json::array();
  for (const auto& row : rows) list.push_back(Json{{"table", row.table}, {"id", row.id}, {"seen", row.seen}});
  return list;
}

namespace {

// The rows held back after this answer: those it skipped for their size (at its time), then
// those held back before that it says still stand unchanged. Gives how many of the latter it
// did not send, which hold the cursor as skipped rows do.
int holdBackOverSizeRows(const Json& answer, const std::string& serverNow, PreferencesStore* preferences,
                         const std::string& userId) {
  if (!preferences) return 0;
  std::vector<HeldBackRow> next;
  std::set<std::pair<std::string, std::string>> named;
  for (const auto& table : PullMerge::mergeOrder()) {
    const auto it = answer.find(table);
    if (it == answer.end() || !it->is_array()) continue;
    for (const Json& row : *it) {
      if (!row.is_object() || !row.contains(kOverSizeCapKey)) continue;
      auto id = textMember(row, "id");
      if (!id) id = textMember(row, "trade_id");
      if (!id || next.size() >= kMaxHeldBackRows || !named.insert({table, *id}).second) continue;
      next.push_back({table, *id, serverNow});
    }
  }
  std::set<std::pair<std::string, std::string>> standing;
  if (const auto it = answer.find("held_back"); it != answer.end() && it->is_array())
    for (const Json& row : *it)
      if (auto table = textMember(row, "table"), id = textMember(row, "id"); table && id) standing.insert({*table, *id});
  int unsent = 0;
  for (const auto& row : heldBackRows(preferences, userId)) {
    const std::pair<std::string, std::string> key{row.table, row.id};
    if (!standing.count(key) || named.count(key) || next.size() >= kMaxHeldBackRows) continue;
    named.insert(key);
    next.push_back(row);
    ++unsent;
  }
  if (next.empty()) {
    if (preferences->containsKey(heldBackKey(userId))) preferences->remove(heldBackKey(userId));
  } else {
    preferences->setString(heldBackKey(userId), heldBackArgument(next).dump());
  }
  return unsent;
}

}  // namespace

void stampLastSyncedAt(PreferencesStore* preferences, const std::string& userId) {
  if (preferences) preferences->setString(SyncService::lastSyncedAtKey(userId), isoUtcMs(nowSeconds() * 1000));
}

bool mergePullAnswer(db::AppDatabase& db, const std::string& userId, std::string_view raw,
                     PreferencesStore* preferences) {
  std::optional<Json> parsed = parsePullAnswer(raw);
  if (!parsed) {
    SyncLogger::log("pull: sync_pull RPC FAILED — 0 merged, cursor held for retry: the answer is not a map");
    recordPullOutcome(userId, PullOutcome{false, false, 0, nowMs()});
    return false;
  }
  const Json& answer = *parsed;
  auto nowIt = answer.find("server_now");
  std::optional<int64_t> nextMs;
  if (nowIt != answer.end() && nowIt->is_string()) nextMs = parseIso8601Ms(nowIt->get<std::string>());
  if (!nextMs) throw std::runtime_error("server_now is missing or not a date-time");

  std::vector<std::string> sent;
  for (const char* table : {"trades", "trade_fills", "broker_connections", "sheets", "table_templates",
                            "trade_stats_data", "setups"})
    sent.push_back(std::string(table) + "=" + std::to_string(rowCount(answer, table)));
  SyncLogger::log("pull: server sent " + joinTexts(sent, ", "));

  // How far this machine's clock is from the server's, for the times the push sends.
  SyncServerClock::instance().observe(*nextMs, nowMs());

  PullMerge merge(db, userId);
  std::vector<std::string> failed, skipped;
  int unreadable = 0;
  // Tables this build does not know: their rows cannot be read, and say so.
  for (const auto& [key, value] : answer.items()) {
    if (key == "server_now" || key == "held_back" || !value.is_array() || value.empty()) continue;
    const auto& order = PullMerge::mergeOrder();
    if (std::find(order.begin(), order.end(), key) != order.end()) continue;
    unreadable += static_cast<int>(value.size());
    SyncLogger::log("pull: " + std::to_string(value.size()) + " rows of the unknown table \"" + key +
                    "\" could not be read — skipped");
  }
  // Another writer held the database past the busy time-out: every later table would wait
  // as long again, so the tables with rows left fail without being tried.
  bool locked = false;
  for (const auto& table : PullMerge::mergeOrder()) {
    auto it = answer.find(table);
    const Json* rows = it == answer.end() ? nullptr : &*it;
    if (locked) {
      if (rows && rows->is_array() && !rows->empty()) failed.push_back(table);
      continue;
    }
    try {
      // Every element is checked first: a table with a row that is not a map fails whole,
      // before any slice of it is written.
      if (rows && rows->is_array())
        for (const Json& element : *rows)
          if (!element.is_object()) throw std::runtime_error("a row of " + table + " is not a map");
      const size_t n = rows && rows->is_array() ? rows->size() : 0;
      int count = 0;
      if (n <= PullMerge::kMergeSlice) {
        count = db.transaction([&] { return merge.mergeRows(table, rows); });
      } else {
        // The screens hear of the table once, when its last slice is in: told of each one,
        // every screen watching trades read its table again 200 times in a pull of 50,000.
        db::Connection::HeldChangeNotices heldNotices(db.connection());
        for (size_t from = 0; from < n; from += PullMerge::kMergeSlice) {
          // The lock is not fair: without a pause the next slice takes it again at once and
          // a reader waiting on the UI thread waits for the whole table after all.
          if (from > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          count += db.transaction([&] { return merge.mergeRows(table, rows, from, from + PullMerge::kMergeSlice); });
        }
      }
      if (count > 0) skipped.push_back(table + "(" + std::to_string(count) + ")");
      unreadable += count;
    } catch (const std::exception& e) {
      failed.push_back(table);
      if (rows && rows->is_array()) unreadable += static_cast<int>(rows->size());
      SyncLogger::log("pull: merge FAILED for \"" + table +
                      "\" — other tables continue. Likely a schema mismatch between this build and the server: " +
                      e.what());
      if (auto* sqlError = dynamic_cast<const db::SqlError*>(&e); sqlError && (sqlError->code() & 0xff) == SQLITE_BUSY)
        locked = true;
    }
  }
  // The figures follow the cells this device now holds, whatever statistics rows came (or
  // did not come yet) with them.
  if (!locked) {
    if (const int count = merge.rebuildStats(); count > 0) {
      skipped.push_back("trade_stats_data(" + std::to_string(count) + ")");
      unreadable += count;
    }
  }
  PullMerge::backfillMissingBrokerStats(db);
  // Rows too large to read are not sent again until they change; while they stand, the
  // cursor stays where it is and they are still reported.
  if (const int unsent = holdBackOverSizeRows(answer, nowIt->get<std::string>(), preferences, userId); unsent > 0) {
    skipped.push_back("held back for their size(" + std::to_string(unsent) + ")");
    unreadable += unsent;
  }
  if (!failed.empty() || !skipped.empty()) {
    SyncLogger::log("pull: cursor held back for retry — failed=[" + joinTexts(failed, ", ") + "] skipped=[" +
                    joinTexts(skipped, ", ") + "]");
    recordPullOutcome(userId, PullOutcome{false, true, unreadable, nowMs()});
    return false;
  }
  const std::string next = isoUtcMs(*nextMs);
  if (preferences) preferences->setString(SyncService::lastPulledAtKey(userId), next);
  stampLastSyncedAt(preferences, userId);
  SyncLogger::log("pull: OK — all tables merged, cursor → " + next);
  // Told last: whoever hears of it reads the cursor and the stamp as they now stand.
  recordPullOutcome(userId, PullOutcome{true, false, unreadable, nowMs()});
  return true;
}

}  // namespace vp

/*
 * Stores research studies, their entries and their groups, fills studies from the trade
 * statistics, and serves lists that are read again when their tables change. Writes that touch
 * several rows run in one transaction, and those that add or delete an entry finish with
 * recountStudy, so entry_count follows the live rows. Deleting only stamps deleted_at, so list
 * queries filter on it, while the raw and all-rows reads return deleted rows too. The entry watch
 * keeps its last list and merges changed rows into it, which works only while its sort matches
 * that of the plain read. Populating a study turns a JSON filter into bound SQL conditions, trims
 * the matches by period and writes them in batches.
 */
#include "data/database/daos/research_dao.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <unordered_map>
#include <variant>

#include "data/database/app_database.h"
#include "data/database/helpers/id_chunks.h"
#include "data/database/helpers/select_in_ids.h"
#include "domain/models/research_answer.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/ulid.h"
#include "data/database/daos/dao_sql.h"

namespace vp::db {

namespace {

using ResearchEntriesTable = Table<ResearchEntry, ResearchEntriesCompanion>;

// Live, with a local screenshot not uploaded yet.
constexpr const char* kPendingScreenshotOfUser =
    "user_id = ? AND deleted_at IS NULL AND screenshot_path IS NOT NULL AND screenshot_storage_path IS NULL";

// A row whose data cannot be read names itself, so the broken row can be found.
ResearchEntry readEntry(Statement& st) {
  try {
    return researchEntriesTable().readRow(st);
  } catch (const InvalidDataError& e) {
    // Column 0 is taken as the id, so this reader suits only statements whose select list starts
    // with the table's own columns.
    throw InvalidDataError(std::string(e.what()) + " (row id " + st.columnText(0) + ")");
  }
}

// `expected` rows are room made at once: entries are large, and growing the list moves them.
template <class... A>
std::vector<ResearchEntry> selectEntries(Connection& db, size_t expected, const std::string& tail, const A&... binds) {
  // Held until the last row is read, because the statement steps on a connection that other
  // threads may share.
  std::lock_guard lock(db.mutex());
  Statement st = db.prepare(researchEntriesTable().selectSql() + " " + tail);
  st.bindAll(binds...);
  std::vector<ResearchEntry> rows;
  // Only a hint: 0 reserves nothing, and a wrong count costs a reallocation, not rows.
  rows.reserve(expected);
  while (st.step()) rows.push_back(readEntry(st));
  return rows;
}

// The study's live entries in display order: sort_order ascending (none first), then entry
// date descending (none last), then stored order. Sorted here rather than by SQLite, whose
// sorter would copy every row's answers through its temporary records.
std::vector<ResearchEntry> liveEntriesOfStudy(Connection& db, const std::string& studyId) {
  // Covers the count and the read together, so that the reserved size fits. selectEntries takes
  // the same mutex again, which works only because it can be locked twice by one thread.
  std::lock_guard lock(db.mutex());
  const auto count = db.queryInt("SELECT COUNT(*) FROM research_entries WHERE study_id = ? AND deleted_at IS NULL",
                                 studyId);
  auto rows = selectEntries(db, static_cast<size_t>(count.value_or(0)),
                            "WHERE study_id = ? AND deleted_at IS NULL ORDER BY rowid", studyId);
  const auto before = [](const ResearchEntry& a, const ResearchEntry& b) {
    // An empty optional compares below any value, which puts entries without a sort order first
    // here and entries without a date last on the next line.
    if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
    return a.entryDate > b.entryDate;
  };
  // Entries mostly stand in stored order already.
  if (!std::is_sorted(rows.begin(), rows.end(), before)) std::stable_sort(rows.begin(), rows.end(), before);
  return rows;
}

// ---- the entry watch's rows ----

// What an entry watch last delivered, with each entry's rowid and the change sequence and
// data version it was read at, so that a rerun re-reads only the rows written since: an
// edit of one answer then costs one row's read instead of the whole study's.
struct StudyEntriesWatchRows {
  // Being recursive, it lets a rerun that starts on the same thread during a delivery go on
  // instead of deadlocking.
  std::recursive_mutex mutex;  // held from the read through the delivery
  // The change sequence the list is current to. Empty before the first run, after a failed run and
  // after a run inside a transaction; each of these makes the next run read everything.
  std::optional<uint64_t> sequence;
  int64_t dataVersion = -1;
  std::vector<ResearchEntry> list;  // display order
  // Every change to list must be made here too, since the merge finds an entry's position through
  // its rowid.
  std::vector<int64_t> rowids;      // parallel to list
};

// Above this many changed rows (or a quarter of the list) the whole study is read again.
constexpr size_t kStudyEntriesFullReadFloor = 64;

// The display order of liveEntriesOfStudy: sort order ascending (none first), entry date
// descending (none last), then stored order.
bool studyEntryBefore(const ResearchEntry& a, int64_t rowidA, const ResearchEntry& b, int64_t rowidB) {
  if (a.sortOrder != b.sortOrder) return a.sortOrder < b.sortOrder;
  if (a.entryDate != b.entryDate) return a.entryDate > b.entryDate;
  // The rowid settles ties, so no two rows compare equal and the unstable std::sort still gives
  // one fixed order, the same as the stable sort over rows read by rowid.
  return rowidA < rowidB;
}

const std::string& studyEntryRowSql() {
  // Puts the rowid in front of the table's columns, so they start at index 1. Callers append their
  // own WHERE, using the alias e.
  static const std::string sql =
      "SELECT e.rowid, " + researchEntriesTable().selectColumnsSql("e") + " FROM research_entries e ";
  return sql;
}

ResearchEntry readEntryAfterRowid(Statement& st) {
  try {
    // The 1 skips the leading rowid; for the same reason the id in the error text is column 1 and
    // not 0.
    return researchEntriesTable().readRow(st, 1);
  } catch (const InvalidDataError& e) {
    throw InvalidDataError(std::string(e.what()) + " (row id " + st.columnText(1) + ")");
  }
}

// Brings list and rowids into display order together. Positions are sorted first and the entries
// then moved once each, so the large rows are not swapped around during the sort.
void sortStudyEntryRows(StudyEntriesWatchRows& w) {
  const size_t n = w.list.size();
  bool sorted = true;
  for (size_t i = 1; i < n && sorted; ++i)
    sorted = studyEntryBefore(w.list[i - 1], w.rowids[i - 1], w.list[i], w.rowids[i]);
  // The usual case after an edit that touches neither sort order nor date: nothing is moved.
  if (sorted) return;
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return studyEntryBefore(w.list[a], w.rowids[a], w.list[b], w.rowids[b]);
  });
  std::vector<ResearchEntry> list;
  std::vector<int64_t> rowids;
  list.reserve(n);
  rowids.reserve(n);
  for (size_t i : order) {
    list.push_back(std::move(w.list[i]));
    rowids.push_back(w.rowids[i]);
  }
  w.list = std::move(list);
  w.rowids = std::move(rowids);
}

// Replaces the kept list with a fresh read of the study's live entries. The caller holds the
// connection's lock and clears the list if a row cannot be read halfway through.
void readAllStudyEntryRows(Connection& db, const std::string& studyId, StudyEntriesWatchRows& w) {
  const auto count = db.queryInt("SELECT COUNT(*) FROM research_entries WHERE study_id = ? AND deleted_at IS NULL",
                                 studyId);
  Statement st = db.prepare(studyEntryRowSql() + "WHERE e.study_id = ? AND e.deleted_at IS NULL ORDER BY e.rowid");
  st.bindAll(studyId);
  w.list.clear();
  w.rowids.clear();
  w.list.reserve(static_cast<size_t>(count.value_or(0)));
  w.rowids.reserve(static_cast<size_t>(count.value_or(0)));
  while (st.step()) {
    w.rowids.push_back(st.columnInt(0));
    w.list.push_back(readEntryAfterRowid(st));
  }
  sortStudyEntryRows(w);
}

// Each changed row read again: kept, replaced, added or dropped by whether it is now a live
// entry of the study.
void mergeStudyEntryRows(Connection& db, const std::string& studyId, const std::set<int64_t>& changed,
                         StudyEntriesWatchRows& w) {
  std::unordered_map<int64_t, size_t> at;
  at.reserve(w.rowids.size());
  // Maps each rowid to its position. Positions stay valid through the loop below because new rows
  // go to the end and dropped ones are only marked.
  for (size_t i = 0; i < w.rowids.size(); ++i) at.emplace(w.rowids[i], i);
  std::vector<bool> dropped(w.list.size(), false);
  bool anyDropped = false;
  for (int64_t rowid : changed) {
    Statement st = db.prepare(studyEntryRowSql() + "WHERE e.rowid = ?");
    st.bindAll(rowid);
    std::optional<ResearchEntry> row;
    if (st.step()) row = readEntryAfterRowid(st);
    // The change set covers the whole table, so it may name other studies' entries. Those are not
    // live here and not in the list, so they fall through all three branches. An entry moved to
    // another study counts as dropped.
    const bool live = row && row->studyId == studyId && !row->deletedAt;
    auto found = at.find(rowid);
    if (live && found != at.end()) {
      // Replaced in place even if its sort order or date changed; the sort at the end moves it
      // where it belongs.
      w.list[found->second] = std::move(*row);
    } else if (live) {
      at.emplace(rowid, w.list.size());
      w.list.push_back(std::move(*row));
      w.rowids.push_back(rowid);
      // Keeps the marks as long as the list, since the compaction below reads one for every
      // position.
      dropped.push_back(false);
    } else if (found != at.end()) {
      dropped[found->second] = true;
      anyDropped = true;
    }
  }
  if (anyDropped) {
    // Closes the gaps in one pass. With A, B, C and B dropped, C moves from position 2 to 1, kept
    // ends at 2 and both vectors are cut to that length.
    size_t kept = 0;
    for (size_t i = 0; i < w.list.size(); ++i) {
      if (dropped[i]) continue;
      // Skips moving an entry onto itself, which could leave it emptied.
      if (kept != i) {
        w.list[kept] = std::move(w.list[i]);
        w.rowids[kept] = w.rowids[i];
      }
      ++kept;
    }
    w.list.resize(kept);
    w.rowids.resize(kept);
  }
  sortStudyEntryRows(w);
}

// Brings the kept list up to date, by merging the rows changed since the last run where the log
// can vouch for them and by a full read otherwise. The sequence is stored only after the rows were
// read without error.
void refreshStudyEntryRows(Connection& db, const std::string& studyId, StudyEntriesWatchRows& w) {
  // The sequence and the rows are read under one hold of the lock: no commit falls between.
  std::lock_guard lock(db.mutex());
  // The log holds committed writes only: inside an open transaction this read and the
  // next read everything.
  const bool inTransaction = db.inTransaction();
  // Taken before the rows are read and stored as the point that the next run asks for changes
  // from.
  const uint64_t sequence = db.changeSequence();
  // Another connection's commits are not in this connection's log.
  const int64_t dataVersion = db.queryInt("PRAGMA data_version").value_or(-1);
  std::optional<std::set<int64_t>> changed;
  if (!inTransaction && w.sequence && dataVersion == w.dataVersion)
    changed = db.rowsChangedSince("research_entries", *w.sequence);
  try {
    // A list of 100 entries merges up to 64 changed rows, one of 1000 up to 250. An empty set
    // leaves the list as it is, and a missing set, where the changes are not known, leads to the
    // full read.
    if (changed && changed->size() <= std::max(kStudyEntriesFullReadFloor, w.list.size() / 4)) {
      if (!changed->empty()) mergeStudyEntryRows(db, studyId, *changed, w);
    } else {
      readAllStudyEntryRows(db, studyId, w);
    }
  } catch (...) {
    // A half-merged list is worth nothing: the next run reads everything.
    w.sequence.reset();
    w.list.clear();
    w.rowids.clear();
    throw;
  }
  // Rows read inside a transaction may still be rolled back, so the list is not used as a base for
  // the next merge.
  if (inTransaction) w.sequence.reset();
  else w.sequence = sequence;
  w.dataVersion = dataVersion;
}

// entry_count from the live entries, and updated_at.
void recountStudy(Connection& db, const std::string& studyId, int64_t now) {
  // Counts afresh instead of adding or subtracting one, so a wrong earlier count is mended. It has
  // to run after the entry change and in the same transaction, or the stored count would miss that
  // change.
  db.run(
      "UPDATE research_studies SET entry_count = (SELECT COUNT(*) FROM research_entries "
      "WHERE study_id = ? AND deleted_at IS NULL), updated_at = ? WHERE id = ?",
      studyId, now, studyId);
}

// Stored data must read back as a map of answers.
const Json& entryData(const Json& data) {
  if (!data.is_object()) throw InvalidDataError("Invalid data: a research entry's data must be a JSON object");
  return data;
}

// Writes only the answers and updated_at; fields left unset in the companion keep their stored
// values.
void writeEntryData(Connection& db, const std::string& entryId, const Json& data, int64_t now) {
  ResearchEntriesCompanion c;
  c.data = data;
  c.updatedAt = now;
  researchEntriesTable().update(db, c, "id = ?", entryId);
}

// ---- the trade filter of a study ----

const Json& member(const Json& filter, const char* key) { return jsonMember(filter, key); }

// A text value; other kinds count as absent.
std::optional<std::string> textMember(const Json& filter, const char* key) {
  const Json& v = member(filter, key);
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

// A whole number above 0, else the default.
int64_t countMember(const Json& filter, const char* key, int64_t fallback) {
  const Json& v = member(filter, key);
  if (v.is_number_integer()) {
    const auto n = v.get<int64_t>();
    return n > 0 ? n : fallback;
  }
  if (v.is_number_unsigned()) return static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), INT64_MAX));
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // A whole float such as 20.0 counts as 20, while 20.5 and 0.5 give the default. The upper
    // bound keeps the cast within int64_t.
    if (d >= 1 && d < 9e18 && std::floor(d) == d) return static_cast<int64_t>(d);
  }
  return fallback;
}

// Filters on equal texts: filter key and statistics column (names of ours, never input).
struct TextFilter {
  const char* key;
  const char* column;
};
// The s alias is the one populateFromTrades gives trade_stats_data in its query; the two must stay
// the same.
constexpr TextFilter kTextFilters[] = {
    {"ticker", "s.ticker"},         {"sheetId", "s.sheet_id"},
    {"setup", "s.setup"},           {"session", "s.session"},
    {"style", "s.style"},           {"stopType", "s.stop_type"},
    {"scenarioResult", "s.scenario_result"}, {"tradeResult", "s.trade_result"},
};

struct PeriodDays {
  const char* period;
  // Fixed 86400-second days, so 7 days are 604800 seconds even across a clock change.
  int64_t seconds;
};
constexpr PeriodDays kPeriods[] = {
    {"Last 7 days", 604800}, {"Last 30 days", 2592000}, {"Last 90 days", 7776000}};

using Bind = std::variant<std::string, int64_t>;

// The WHERE clause of the filters present, every value bound.
struct FilterQuery {
  // Each condition starts with " AND ", so the text can only follow a WHERE that already holds
  // one.
  std::string where;
  // In the order of the question marks in where. Conditions without a value are appended to where
  // directly and must not contain a question mark.
  std::vector<Bind> binds;
  void add(std::string_view condition, Bind value) {
    where.append(" AND ").append(condition);
    binds.push_back(std::move(value));
  }
};

// A non-empty "dateFrom"/"dateTo" text as an instant in ms; it must parse.
std::optional<int64_t> dateBound(const Json& filter, const char* key) {
  auto text = textMember(filter, key);
  if (!text || text->empty()) return std::nullopt;
  // A text without an offset is given the local zone to be read in.
  auto ms = parseIso8601Ms(*text, localZone());
  if (!ms) throw TradeFilterError("Invalid trade filter: \"" + std::string(key) + "\" is not an ISO-8601 date: " + *text);
  return ms;
}

// Rounds up, also below zero: 1500 ms gives 2 and -1500 ms gives -1. Plain division would cut both
// towards zero.
int64_t ceilDiv1000(int64_t ms) { return ms >= 0 ? (ms + 999) / 1000 : -((-ms) / 1000); }
// Rounds down, also below zero: 1500 ms gives 1 and -1500 ms gives -2.
int64_t floorDiv1000(int64_t ms) { return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000); }

// Builds the conditions for the filter members that are present. An absent, empty or non-text
// member adds nothing, and so does an unknown value of result, oneToOne or period, which widens
// the selection instead of failing. Only a date that does not parse throws.
FilterQuery filterQuery(const Json& filter, int64_t now) {
  FilterQuery q;
  for (const TextFilter& f : kTextFilters) {
    auto value = textMember(filter, f.key);
    if (!value || value->empty()) continue;
    q.add(std::string(f.column) + " = ?", *value);
  }
  if (auto direction = textMember(filter, "direction"); direction && !direction->empty() && *direction != "All") {
    q.add("s.direction = ?", *direction);
  }
  if (auto result = textMember(filter, "result")) {
    // Trades with an r_value of 0 or NULL are in neither group, as a comparison with NULL is not
    // true in SQL.
    if (*result == "Winners") q.where += " AND s.r_value > 0";
    else if (*result == "Losers") q.where += " AND s.r_value < 0";
  }
  if (auto oneToOne = textMember(filter, "oneToOne")) {
    if (*oneToOne == "Yes") q.where += " AND s.one_to_one = 1";
    else if (*oneToOne == "No") q.where += " AND s.one_to_one = 0";
  }
  const auto from = dateBound(filter, "dateFrom");
  const auto to = dateBound(filter, "dateTo");
  // Stored dates are whole seconds, so the lower bound is rounded up and the upper one down. A
  // range from 1500 ms to 3500 ms keeps seconds 2 and 3, both of which lie inside it.
  if (from) q.add("s.entry_date >= ?", ceilDiv1000(*from));
  if (to) q.add("s.entry_date <= ?", floorDiv1000(*to));
  // An explicit date on either side switches the named period off. The "Last N" periods match no
  // table row here; populateFromTrades applies them to the rows it has read.
  if (!from && !to) {
    if (auto period = textMember(filter, "period")) {
      for (const PeriodDays& p : kPeriods) {
        // Counts back from the present second, not from the start of a day.
        if (*period == p.period) q.add("s.entry_date >= ?", now - p.seconds);
      }
    }
  }
  return q;
}

// One statistics row that the filter kept, with its trade's creation time.
struct MatchedTrade {
  std::string tradeId;
  std::optional<int64_t> entryDate;
  std::optional<int64_t> entryTime;
  std::optional<std::string> ticker;
  std::optional<std::string> session;
  std::optional<std::string> direction;
  std::optional<std::string> scenarioResult;
  std::optional<std::string> tradeResult;
  // None when the column is NULL, so that an unknown flag is not taken for "No".
  std::optional<bool> oneToOne;
  std::optional<std::string> setup;
  std::optional<std::string> style;
  std::optional<std::string> stopType;
  // Not set by readMatched; populateFromTrades fills it from its extra column, and in the backfill
  // it stays 0 and is not used.
  int64_t tradeCreatedAt = 0;
};

// readMatched reads these by position, 0 to 11. A column added here needs the same change there
// and moves the created_at that populateFromTrades reads at 12.
constexpr const char* kMatchedColumns =
    "s.trade_id, s.entry_date, s.entry_time, s.ticker, s.session, s.direction, s.scenario_result, "
    "s.trade_result, s.one_to_one, s.setup, s.style, s.stop_type";

MatchedTrade readMatched(Statement& st) {
  MatchedTrade m;
  m.tradeId = st.columnText(0);
  m.entryDate = st.columnOptInt(1);
  m.entryTime = st.columnOptInt(2);
  m.ticker = st.columnOptText(3);
  m.session = st.columnOptText(4);
  m.direction = st.columnOptText(5);
  m.scenarioResult = st.columnOptText(6);
  m.tradeResult = st.columnOptText(7);
  if (auto flag = st.columnOptInt(8)) m.oneToOne = *flag != 0;
  m.setup = st.columnOptText(9);
  m.style = st.columnOptText(10);
  m.stopType = st.columnOptText(11);
  return m;
}

const char* yesNo(bool flag) { return flag ? "Yes" : "No"; }

// The meta keys a new trade entry starts with, in their order; absent values left out.
Json metaData(const MatchedTrade& m) {
  Json data = Json::object();
  auto put = [&](const char* key, const std::optional<std::string>& v) {
    // An absent value leaves its key out altogether, and backfillTradeMetadata can add it later
    // because it fills only missing keys.
    if (v) data[key] = *v;
  };
  put("_direction", m.direction);
  put("_result", m.tradeResult);
  put("_scenarioResult", m.scenarioResult);
  if (m.oneToOne) data["_oneToOne"] = yesNo(*m.oneToOne);
  put("_session", m.session);
  put("_setup", m.setup);
  put("_style", m.style);
  put("_stopType", m.stopType);
  return data;
}

// The entry's day (a stored local midnight) at the entry's local time of day.
int64_t dateAtTimeOfDay(int64_t date, int64_t time) {
  // Both instants are split in the local zone, because the date is a local midnight. Only the
  // clock part of the time is used: a date of 3 May and a time of 14:30 on some other day give 3
  // May 14:30.
  const date::time_zone* zone = localZone();
  DateTimeFields day = fieldsAt(date * 1000, zone);
  const DateTimeFields clock = fieldsAt(time * 1000, zone);
  day.hour = clock.hour;
  day.minute = clock.minute;
  day.second = clock.second;
  day.millisecond = 0;
  return floorDiv1000(epochMsFromFields(day, zone));
}

// The best instant known for the trade: day with time of day, else the day alone, else when the
// trade was created. A time without a date is ignored.
int64_t entryInstant(const MatchedTrade& m) {
  if (m.entryDate && m.entryTime) return dateAtTimeOfDay(*m.entryDate, *m.entryTime);
  if (m.entryDate) return *m.entryDate;
  return m.tradeCreatedAt;
}

// Keeps the rows of the N most recent distinct entry dates; rows come newest date first,
// those without a date last.
void keepLastSessions(std::vector<MatchedTrade>& rows, int64_t sessions) {
  size_t keep = 0;
  int64_t seen = 0;
  std::optional<int64_t> current;
  for (; keep < rows.size(); ++keep) {
    const auto& date = rows[keep].entryDate;
    // The undated rows all stand at the end, so stopping here drops every one of them, even when
    // fewer than the wanted number of dates was found.
    if (!date) break;
    if (date != current) {
      // Raised only when the date changes. With 2 sessions and dates 9, 9, 8, 7 the count reaches
      // 3 at the 7, so the first three rows stay.
      if (++seen > sessions) break;
      current = date;
    }
  }
  rows.resize(keep);
}

}  // namespace

// A linear search that returns a pointer into keys, or null for an unknown key. The pointer holds
// only while keys is not changed.
const StudyStatistics::KeyCounts* StudyStatistics::find(std::string_view key) const {
  for (const auto& k : keys) {
    if (k.key == key) return &k;
  }
  return nullptr;
}

// ---- studies ----

std::vector<ResearchStudy> ResearchDao::getStudies(const std::string& userId) {
  // The id comes last so that studies with equal times, which have one-second precision, keep the
  // same order in every read.
  return researchStudiesTable().select(
      _db.connection(), "WHERE user_id = ? AND deleted_at IS NULL ORDER BY updated_at DESC, created_at DESC, id DESC",
      userId);
}

std::unique_ptr<WatchQuery> ResearchDao::watchStudies(const std::string& userId, StudiesListener onRows,
                                                      ErrorListener onError) {
  // The read captures this, so the DAO must outlive the returned watch.
  return _db.watchRows<std::vector<ResearchStudy>>(
      {"research_studies"}, [this, userId] { return getStudies(userId); }, std::move(onRows), std::move(onError));
}

std::optional<ResearchStudy> ResearchDao::getStudy(const std::string& studyId) { return getStudyRaw(studyId); }

// Looks up by id alone, so a deleted study is found as well, with its deletedAt set; getStudy
// passes the same result on.
std::optional<ResearchStudy> ResearchDao::getStudyRaw(const std::string& studyId) {
  return researchStudiesTable().selectOne(_db.connection(), "WHERE id = ?", studyId);
}

std::vector<ResearchStudy> ResearchDao::getAllStudiesForUser(const std::string& userId) {
  return researchStudiesTable().select(_db.connection(), "WHERE user_id = ? ORDER BY rowid", userId);
}

int64_t ResearchDao::countStudiesForUser(const std::string& userId) {
  return researchStudiesTable().count(_db.connection(), kLiveOfUser, userId);
}

std::string ResearchDao::createStudy(const NewStudy& study) {
  const int64_t now = nowSeconds();
  ResearchStudiesCompanion c;
  // The ULID is made from the same second as created_at, so sorting by id agrees with sorting by
  // creation time down to the second.
  c.id = newUlidAt(now * 1000);
  c.userId = study.userId;
  c.name = study.name;
  c.description = study.description;
  c.groupId = study.groupId;
  c.templateId = study.templateId;
  // An empty inner optional is a present field holding NULL, unlike a field left unset, which is
  // not written at all.
  c.ticker = std::optional<std::string>();
  c.dateFrom = std::optional<int64_t>();
  c.dateTo = std::optional<int64_t>();
  c.source = study.source;
  c.tradeFilter = study.tradeFilter;
  c.icon = "bar_chart";
  c.color = std::optional<std::string>();
  c.entryCount = 0;
  c.createdAt = now;
  c.updatedAt = now;
  researchStudiesTable().insert(_db.connection(), c);
  return *c.id;
}

void ResearchDao::updateStudy(const std::string& studyId, const StudyChanges& changes) {
  ResearchStudiesCompanion c;
  c.name = changes.name;
  // Assigning an empty optional to a nullable field would make it a present NULL and wipe the
  // column, hence the test first. A new description wins over clearDescription when both are
  // given.
  if (changes.description) c.description = changes.description;
  else if (changes.clearDescription) c.description = std::optional<std::string>();
  if (changes.tradeFilter) c.tradeFilter = changes.tradeFilter;
  c.updatedAt = nowSeconds();
  researchStudiesTable().update(_db.connection(), c, "id = ?", studyId);
}

void ResearchDao::deleteStudy(const std::string& studyId) {
  const int64_t now = nowSeconds();
  Connection& db = _db.connection();
  // The study and its entries are stamped with the same second, and both or neither are marked.
  db.transaction([&] {
    db.run("UPDATE research_studies SET deleted_at = ? WHERE id = ?", now, studyId);
    db.run("UPDATE research_entries SET deleted_at = ? WHERE study_id = ?", now, studyId);
  });
}

size_t ResearchDao::populateFromTrades(const Json& tradeFilter, const std::string& studyId,
                                       const std::string& userId) {
  const int64_t now = nowSeconds();
  // Built before the transaction opens, so a bad date throws with nothing read or written.
  const FilterQuery filter = filterQuery(tradeFilter, now);
  const std::string period = textMember(tradeFilter, "period").value_or("");
  Connection& db = _db.connection();
  return db.transaction([&]() -> size_t {
    // An unknown study gives 0 and no entries.
    if (!db.queryInt("SELECT 1 FROM research_studies WHERE id = ?", studyId)) return 0;
    // Trades soft-deleted (or gone) keep their statistics rows; they must not take the
    // place of live trades in "Last N" selections.
    std::vector<MatchedTrade> rows;
    {
      std::string sql = std::string("SELECT ") + kMatchedColumns +
                        ", t.created_at FROM trade_stats_data s JOIN trades t ON t.id = s.trade_id "
                        "WHERE s.user_id = ? AND t.deleted_at IS NULL" +
                        filter.where + " ORDER BY s.entry_date DESC, s.entry_time DESC, t.created_at DESC, s.trade_id";
      Statement st = db.prepare(sql);
      // The user is the first question mark in the text; the filter's values follow from 2 in the
      // order their conditions were added.
      st.bind(1, userId);
      int index = 2;
      for (const Bind& b : filter.binds) std::visit([&](const auto& v) { st.bind(index++, v); }, b);
      while (st.step()) {
        rows.push_back(readMatched(st));
        // Index 12 is t.created_at, right after the twelve columns of kMatchedColumns.
        rows.back().tradeCreatedAt = st.columnInt(12);
      }
    }
    if (period == "Last N sessions") {
      // Counts distinct entry dates, not trades, and relies on the query's order of newest date
      // first. Without a usable sessionCount it keeps 10.
      keepLastSessions(rows, countMember(tradeFilter, "sessionCount", 10));
    } else if (period == "Last N trades") {
      const auto n = static_cast<uint64_t>(countMember(tradeFilter, "tradeCount", 50));
      // The cut goes by the query's entry order; only afterwards are the kept trades put in order
      // of creation.
      if (rows.size() > n) rows.resize(n);
    }
    if (rows.empty()) return 0;
    // Newest created first; trades created together keep the newest entry first.
    std::vector<uint32_t> order(rows.size());
    // Positions are sorted instead of the rows, which hold many strings. Trades created at 100,
    // 300 and 200 give the order 1, 2, 0.
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return rows[a].tradeCreatedAt > rows[b].tradeCreatedAt; });
    // Written a batch at a time, so the rows never all sit in memory as companions.
    std::vector<ResearchEntriesCompanion> batch;
    batch.reserve(ResearchEntriesTable::kMaxBatchRows);
    auto flush = [&] {
      researchEntriesTable().insertBatch(db, batch.data(), batch.size());
      batch.clear();
    };
    for (size_t i = 0; i < order.size(); ++i) {
      const MatchedTrade& m = rows[order[i]];
      ResearchEntriesCompanion& c = batch.emplace_back();
      c.id = newUlidAt(now * 1000);
      c.studyId = studyId;
      c.userId = userId;
      c.tradeId = std::optional<std::string>(m.tradeId);
      c.entryDate = std::optional<int64_t>(entryInstant(m));
      // A trade without a ticker gets an empty text here, while a missing session stays NULL.
      c.ticker = std::optional<std::string>(m.ticker.value_or(""));
      c.session = m.session;
      c.data = metaData(m);
      // The newest created trade gets 0 and so heads the study's display order.
      c.sortOrder = std::optional<int64_t>(static_cast<int64_t>(i));
      c.createdAt = now;
      c.updatedAt = now;
      if (batch.size() == ResearchEntriesTable::kMaxBatchRows) flush();
    }
    // Writes the last, partly filled batch. It has to come before the recount, which would
    // otherwise miss these entries.
    if (!batch.empty()) flush();
    recountStudy(db, studyId, now);
    return rows.size();
  });
}

// Adds trade metadata that is missing from the answers of the study's live entries. Existing
// answers stay as they are, so running it again changes nothing unless the statistics have gained
// values.
void ResearchDao::backfillTradeMetadata(const std::string& studyId) {
  const int64_t now = nowSeconds();
  // Thousands of entries are read and written in one transaction: on a connection of its
  // own, so the open page's reads on the shared one do not wait for all of it.
  _db.connection();  // opened (created, upgraded) first
  std::unique_ptr<Connection> own = Connection::open(_db.filePath().string());
  Connection& db = *own;
  bool wrote = false;
  db.transaction([&] {
    std::vector<ResearchEntry> entries;
    std::vector<std::string> tradeIds;
    for (auto& e : liveEntriesOfStudy(db, studyId)) {
      // Entries not made from a trade have no statistics to copy from.
      if (!e.tradeId) continue;
      tradeIds.push_back(*e.tradeId);
      entries.push_back(std::move(e));
    }
    std::unordered_map<std::string, MatchedTrade> stats;
    // Split into chunks because SQLite limits how many values one statement can bind; repeated
    // trade ids are asked for once.
    forEachIdChunk(distinctIds(tradeIds), [&](auto first, auto last) {
      Statement st = db.prepare(std::string("SELECT ") + kMatchedColumns + " FROM trade_stats_data s WHERE s.trade_id IN (" +
                                placeholders(static_cast<size_t>(last - first)) + ")");
      bindIds(st, 1, first, last);
      while (st.step()) {
        MatchedTrade m = readMatched(st);
        std::string id = m.tradeId;
        stats.emplace(std::move(id), std::move(m));
      }
    });
    for (ResearchEntry& e : entries) {
      auto found = stats.find(*e.tradeId);
      // No statistics row for this trade: the entry stays untouched.
      if (found == stats.end()) continue;
      const MatchedTrade& m = found->second;
      bool added = false;
      auto add = [&](const char* key, const std::optional<std::string>& v) {
        // The presence of the key decides, not its value, so an answer that was edited or emptied
        // is not overwritten.
        if (!v || e.data.contains(key)) return;
        e.data[key] = *v;
        added = true;
      };
      add("_direction", m.direction);
      add("_result", m.tradeResult);
      add("_scenarioResult", m.scenarioResult);
      add("_session", m.session);
      add("_setup", m.setup);
      add("_style", m.style);
      add("_stopType", m.stopType);
      if (m.oneToOne) add("_oneToOne", std::string(yesNo(*m.oneToOne)));
      // An entry that gained nothing is not written and keeps its updated_at.
      if (added) writeEntryData(db, e.id, e.data, now);
      wrote = wrote || added;
    }
  });
  // Closed before the shared connection is told of the change. The commit came from another
  // connection, so the data version differs and the entry watch reads its whole study again.
  own.reset();
  // The shared connection's watchers have not seen that commit.
  if (wrote) _db.connection().markWritten("research_entries");
}

// ---- entries ----

std::vector<ResearchEntry> ResearchDao::getEntriesForStudy(const std::string& studyId) {
  return liveEntriesOfStudy(_db.connection(), studyId);
}

std::unique_ptr<WatchQuery> ResearchDao::watchEntries(const std::string& studyId, EntriesListener onRows,
                                                      ErrorListener onError) {
  // Shared by the copies of the run function, so that the first call below and later reruns work
  // on one list.
  auto rows = std::make_shared<StudyEntriesWatchRows>();
  // The function holds the database and not the DAO, so this watch depends only on the database
  // staying alive.
  AppDatabase* database = &_db;
  // The same list as getEntriesForStudy, kept between runs and handed over without a copy.
  auto run = [database, studyId, rows, onRows = std::move(onRows), onError = std::move(onError)] {
    std::lock_guard hold(rows->mutex);
    try {
      refreshStudyEntryRows(database->connection(), studyId, *rows);
    } catch (...) {
      // The failed refresh has already cleared the kept list, so the next change starts from a
      // full read. Without an error listener the failure is dropped.
      if (onError) onError(std::current_exception());
      return;
    }
    // The listener gets a reference to the kept list, which later runs change; it must copy what
    // it needs beyond the call. Each successful run delivers, even if the study's entries did not
    // change.
    onRows(rows->list);
  };
  // Registered before the first run, so a write that falls between the two still leads to a rerun.
  auto watch = _db.watchTables({"research_entries"}, run);
  run();
  return watch;
}

std::vector<std::string> ResearchDao::getEntryIdsForStudy(const std::string& studyId) {
  Connection& db = _db.connection();
  // Selects ids only, so no answers are read or parsed. Its ORDER BY must be changed together with
  // the two sorts above, or ids and entries would come in different orders.
  std::lock_guard lock(db.mutex());
  // The display order of liveEntriesOfStudy: no sort order first, no entry date last.
  Statement st = db.prepare(
      "SELECT id FROM research_entries WHERE study_id = ? AND deleted_at IS NULL "
      "ORDER BY sort_order IS NOT NULL, sort_order, entry_date IS NULL, entry_date DESC, rowid");
  st.bindAll(studyId);
  std::vector<std::string> ids;
  while (st.step()) ids.push_back(st.columnText(0));
  return ids;
}

std::optional<ResearchEntry> ResearchDao::getEntryRaw(const std::string& entryId) {
  // Finds deleted entries too, as only the id is compared.
  auto rows = selectEntries(_db.connection(), 1, "WHERE id = ?", entryId);
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

std::vector<ResearchEntry> ResearchDao::getAllEntriesForUser(const std::string& userId) {
  return selectEntries(_db.connection(), 0, "WHERE user_id = ? ORDER BY rowid", userId);
}

std::string ResearchDao::createEntry(const Json& data, const std::string& studyId, const std::string& userId,
                                     const std::optional<int64_t>& entryDate, const std::optional<std::string>& ticker) {
  const int64_t now = nowSeconds();
  ResearchEntriesCompanion c;
  c.id = newUlidAt(now * 1000);
  c.studyId = studyId;
  c.userId = userId;
  c.tradeId = std::optional<std::string>();
  c.entryDate = entryDate;
  c.ticker = ticker;
  c.session = std::optional<std::string>();
  // Checked while the companion is filled, so data that is not an object throws before the
  // transaction starts.
  c.data = entryData(data);
  c.screenshotPath = std::optional<std::string>();
  c.notes = std::optional<std::string>();
  c.createdAt = now;
  c.updatedAt = now;
  Connection& db = _db.connection();
  db.transaction([&] {
    // Read inside the transaction, so no other write can take the same place in between. MAX is
    // NULL without live entries or sort orders and gives 0; a highest value of 4 gives 5.
    const auto highest =
        db.queryInt("SELECT MAX(sort_order) FROM research_entries WHERE study_id = ? AND deleted_at IS NULL", studyId);
    c.sortOrder = std::optional<int64_t>(highest ? *highest + 1 : 0);
    researchEntriesTable().insert(db, c);
    recountStudy(db, studyId, now);
  });
  return *c.id;
}

// Changes only what is set. The date and the ticker can be replaced but not emptied here; the
// session and the screenshot path can be, through their extra flags.
void ResearchDao::updateEntry(const std::string& entryId, const EntryChanges& changes) {
  ResearchEntriesCompanion c;
  if (changes.data) c.data = entryData(*changes.data);
  if (changes.entryDate) c.entryDate = changes.entryDate;
  if (changes.ticker) c.ticker = changes.ticker;
  // With updateSession set and no session given, this assigns a present NULL, which empties the
  // column.
  if (changes.session || changes.updateSession) c.session = changes.session;
  if (changes.screenshotPath || changes.clearScreenshot) c.screenshotPath = changes.screenshotPath;
  c.updatedAt = nowSeconds();
  researchEntriesTable().update(_db.connection(), c, "id = ?", entryId);
}

void ResearchDao::deleteEntry(const std::string& entryId) {
  const int64_t now = nowSeconds();
  Connection& db = _db.connection();
  db.transaction([&] {
    // The study must be known for the recount. An unknown entry id ends here without a write.
    const auto studyId = db.queryText("SELECT study_id FROM research_entries WHERE id = ?", entryId);
    if (!studyId) return;
    db.run("UPDATE research_entries SET deleted_at = ? WHERE id = ?", now, entryId);
    recountStudy(db, *studyId, now);
  });
}

void ResearchDao::renameOptionInEntries(const std::string& studyId, const std::string& columnId,
                                        const std::string& oldOption, const std::string& newOption) {
  const int64_t now = nowSeconds();
  Connection& db = _db.connection();
  db.transaction([&] {
    for (ResearchEntry& e : liveEntriesOfStudy(db, studyId)) {
      auto found = e.data.find(columnId);
      // An entry that has no answer for this column is left alone.
      if (found == e.data.end()) continue;
      bool changed = false;
      if (found->is_string()) {
        if (found->get_ref<const std::string&>() == oldOption) {
          *found = newOption;
          changed = true;
        }
      } else if (found->is_array()) {
        for (Json& item : *found) {
          // Items are compared by their text form, so one that is not stored as a text also
          // matches when its text is the old option; it becomes a text then.
          if (researchAnswerText(item) == oldOption) {
            item = newOption;
            changed = true;
          }
        }
      }
      // Only entries that really changed are written and get a new updated_at.
      if (changed) writeEntryData(db, e.id, e.data, now);
    }
  });
}

// Applies all renames in one pass and returns the ids of the entries written, in display order.
// Each answer is looked up once by its old text, so swapping A and B works, and with A to B and B
// to C an A becomes B, not C.
std::vector<std::string> ResearchDao::renameOptionsInEntries(const std::string& studyId, const std::string& columnId,
                                                             const std::map<std::string, std::string>& renames) {
  std::vector<std::string> written;
  if (renames.empty()) return written;
  const int64_t now = nowSeconds();
  Connection& db = _db.connection();
  auto mapped = [&](Json& item) {
    // A null item has no option to rename and is passed over.
    if (item.is_null()) return false;
    auto to = renames.find(researchAnswerText(item));
    if (to == renames.end()) return false;
    item = to->second;
    return true;
  };
  db.transaction([&] {
    for (ResearchEntry& e : liveEntriesOfStudy(db, studyId)) {
      auto found = e.data.find(columnId);
      if (found == e.data.end()) continue;
      bool changed = false;
      if (found->is_string()) {
        changed = mapped(*found);
      } else if (found->is_array()) {
        // The call stands left of the || on purpose: the other way round, the first hit would
        // short-circuit it and leave the remaining items unrenamed.
        for (Json& item : *found) changed = mapped(item) || changed;
      }
      if (!changed) continue;
      writeEntryData(db, e.id, e.data, now);
      written.push_back(e.id);
    }
  });
  return written;
}

void ResearchDao::updateEntryAnnotations(const std::string& entryId, const std::optional<std::string>& annotationsJson,
                                         bool visible) {
  ResearchEntriesCompanion c;
  c.annotationsJson = annotationsJson;
  // Written on each call together with the annotations, so the caller must pass the current
  // visibility even when only the drawing changed.
  c.annotationsVisible = visible;
  c.updatedAt = nowSeconds();
  researchEntriesTable().update(_db.connection(), c, "id = ?", entryId);
}

void ResearchDao::setScreenshotStoragePath(const std::string& entryId, const std::string& storagePath) {
  ResearchEntriesCompanion c;
  // Filling this column takes the entry out of both pending-screenshot queries.
  c.screenshotStoragePath = std::optional<std::string>(storagePath);
  c.updatedAt = nowSeconds();
  researchEntriesTable().update(_db.connection(), c, "id = ?", entryId);
}

std::vector<ResearchEntry> ResearchDao::getEntriesWithPendingScreenshots(const std::string& userId) {
  // Returns one batch, earliest stored first. Entries leave the selection once their storage path
  // is set, so calling again after the uploads gives the next ones; those that failed come back.
  return selectEntries(_db.connection(), kUploadBatchSize, "WHERE user_id = ? AND deleted_at IS NULL AND screenshot_path IS NOT NULL AND "
                       "screenshot_storage_path IS NULL ORDER BY rowid LIMIT ?",
                       userId, kUploadBatchSize);
}

std::vector<ResearchEntry> ResearchDao::getEntriesWithPendingScreenshotsForStudies(
    const std::string& userId, const std::vector<std::string>& studyIds) {
  // Goes through readEntry, so an unreadable row is named by its id here as well.
  return selectWhereIdIn(_db.connection(), researchEntriesTable(), kPendingScreenshotOfUser, userId, "study_id",
                         studyIds, readEntry);
}

// Counts how often each answer occurs per key over the live entries. Keys and answers stand in the
// order first met. Entries with ["A", "B"] and "A" under one key give A 2 and B 1.
StudyStatistics ResearchDao::getStudyStatistics(const std::string& studyId) {
  StudyStatistics out;
  // Positions in `out` by key, and in each key's answers by answer text.
  std::unordered_map<std::string, size_t> keyAt;
  std::vector<std::unordered_map<std::string, size_t>> answerAt;
  auto count = [&](size_t k, std::string answer) {
    // Offers the next free position; it is stored only when the answer is new, and the answer is
    // then appended at exactly that position.
    auto [it, isNew] = answerAt[k].try_emplace(answer, out.keys[k].answers.size());
    if (isNew) out.keys[k].answers.push_back({std::move(answer), 0});
    ++out.keys[k].answers[it->second].count;
  };
  for (const ResearchEntry& e : getEntriesForStudy(studyId)) {
    for (const auto& [key, value] : e.data.items()) {
      auto [it, isNew] = keyAt.try_emplace(key, out.keys.size());
      if (isNew) {
        out.keys.push_back({key, {}});
        // Keeps answerAt parallel to out.keys, since one index is used for both.
        answerAt.emplace_back();
      }
      const size_t k = it->second;
      if (value.is_array()) {
        // Each item of a list counts on its own, so a key's counts can add up to more than the
        // number of entries. An empty list adds the key without answers.
        for (const Json& item : value) count(k, researchAnswerText(item));
      } else {
        count(k, researchAnswerText(value));
      }
    }
  }
  return out;
}

// ---- groups ----

std::vector<ResearchGroup> ResearchDao::getGroups(const std::string& userId) {
  // Groups with equal sort_order follow by creation time and then id, which is the normal case
  // since createGroup gives each one 0.
  return researchGroupsTable().select(
      _db.connection(), "WHERE user_id = ? AND deleted_at IS NULL ORDER BY sort_order, created_at, id", userId);
}

std::unique_ptr<WatchQuery> ResearchDao::watchGroups(const std::string& userId, GroupsListener onRows,
                                                     ErrorListener onError) {
  return _db.watchRows<std::vector<ResearchGroup>>(
      {"research_groups"}, [this, userId] { return getGroups(userId); }, std::move(onRows), std::move(onError));
}

std::optional<ResearchGroup> ResearchDao::getGroupRaw(const std::string& groupId) {
  return researchGroupsTable().selectOne(_db.connection(), "WHERE id = ?", groupId);
}

std::vector<ResearchGroup> ResearchDao::getAllGroupsForUser(const std::string& userId) {
  return researchGroupsTable().select(_db.connection(), "WHERE user_id = ? ORDER BY rowid", userId);
}

std::string ResearchDao::createGroup(const std::string& name, const std::string& userId) {
  const int64_t now = nowSeconds();
  ResearchGroupsCompanion c;
  c.id = newUlidAt(now * 1000);
  c.userId = userId;
  c.name = name;
  c.sortOrder = 0;
  c.createdAt = now;
  c.updatedAt = now;
  researchGroupsTable().insert(_db.connection(), c);
  return *c.id;
}

void ResearchDao::updateGroup(const std::string& groupId, const std::string& name) {
  ResearchGroupsCompanion c;
  c.name = name;
  c.updatedAt = nowSeconds();
  // An unknown id matches no row and is not reported.
  researchGroupsTable().update(_db.connection(), c, "id = ?", groupId);
}

void ResearchDao::deleteGroup(const std::string& groupId) {
  const int64_t now = nowSeconds();
  Connection& db = _db.connection();
  // The studies are released, not deleted: they lose their group_id in the same transaction, so
  // none is left pointing to a deleted group.
  db.transaction([&] {
    db.run("UPDATE research_groups SET deleted_at = ? WHERE id = ?", now, groupId);
    db.run("UPDATE research_studies SET group_id = NULL, updated_at = ? WHERE group_id = ?", now, groupId);
  });
}

std::vector<ResearchStudy> ResearchDao::getStudiesInGroup(const std::string& groupId) {
  // The same order as getStudies, so a study list looks alike with and without a group.
  return researchStudiesTable().select(
      _db.connection(), "WHERE group_id = ? AND deleted_at IS NULL ORDER BY updated_at DESC, created_at DESC, id DESC",
      groupId);
}

void ResearchDao::addStudiesToGroup(const std::vector<std::string>& studyIds, const std::string& groupId) {
  const int64_t now = nowSeconds();
  Connection& db = _db.connection();
  // One transaction for all the studies: either all move or none does. An id without a row changes
  // nothing, and a study already in another group is moved out of it.
  db.transaction([&] {
    for (const std::string& id : studyIds) {
      db.run("UPDATE research_studies SET group_id = ?, updated_at = ? WHERE id = ?", groupId, now, id);
    }
  });
}

void ResearchDao::removeStudyFromGroup(const std::string& studyId) {
  // Changes updated_at even when the study was in no group, as the condition tests only the id.
  _db.connection().run("UPDATE research_studies SET group_id = NULL, updated_at = ? WHERE id = ?", nowSeconds(),
                       studyId);
}

}  // namespace vp::db

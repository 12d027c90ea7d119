/*
 * Holds what the tools share: reading arguments, resolving user and sheet, loading and filtering
 * trade records, and turning a JSON answer into a result of bounded size. makeTool wraps a body so
 * that helpers may simply throw; its handler encodes the answer, shortens it when it is over the
 * cap and turns exceptions into error results. Record reads go through a one-entry cache that is
 * valid only while the journal's commit marks stay the same. Its lock is taken inside the
 * connection's lock, and that order has to be kept.
 */
#include "mcp/tools/tool_conventions.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_set>

#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/stats_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/mappers/trade_stats_mapper.h"
#include "domain/statistics/statistics_engine.h"
#include "domain/utils/time_utils.h"
#include "domain/utils/unicode.h"
#include "mcp/tools/answer_size.h"

namespace vp::mcp {

namespace {

const char* typeName(const Json& v) {
  if (v.is_string()) return "a string";
  if (v.is_boolean()) return "a boolean";
  if (v.is_number()) return "a number";
  if (v.is_array()) return "an array";
  if (v.is_object()) return "an object";
  // Reached for null, the one JSON type left after the tests above.
  return "null";
}

[[noreturn]] void wrongType(const std::string& name, const char* expected, const Json& got) {
  throw ToolError("Invalid argument \"" + name + "\": expected " + expected + ", got " + typeName(got));
}

// Treats a null value and arguments that are no object like a missing argument, so optional
// arguments need a single test. The pointer leads into arguments and is valid only as long as they
// are.
const Json* presentArgument(const Json& arguments, const std::string& name) {
  if (!arguments.is_object()) return nullptr;
  auto it = arguments.find(name);
  if (it == arguments.end() || it->is_null()) return nullptr;
  return &*it;
}

// The first number in the tree that JSON cannot hold, as text; none when all can.
std::optional<std::string> firstUnencodable(const Json& v) {
  // Only floating-point numbers can be NaN or infinite; integers and text fall through to none,
  // and arrays and objects are searched depth first.
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    return std::nullopt;
  }
  if (v.is_structured())
    for (const auto& item : v)
      if (auto bad = firstUnencodable(item)) return bad;
  return std::nullopt;
}

}  // namespace

ToolResult errorResult(const std::string& text) { return {text, true}; }

ToolResult jsonResult(const Json& answer) {
  // Checked before encoding, so the caller gets an error naming the value rather than an answer
  // with a figure that JSON cannot express.
  if (auto bad = firstUnencodable(answer)) throw ToolError("Cannot encode " + *bad + " as JSON");
  return {toCompactJson(answer), false};
}

namespace {

std::string overCapMessage(size_t sent, size_t cap) {
  return "The answer would take " + std::to_string(sent) + " bytes, more than the " + std::to_string(cap) +
         " an answer may take. Ask for less: a sheet, a symbol, a period, dates or a smaller limit.";
}

// The member holding the answer's list (an array, or the CSV text): the largest one.
std::optional<std::string> listMember(const Json& answer) {
  std::optional<std::string> best;
  size_t bestSize = 0;
  for (const auto& [key, value] : answer.items()) {
    if (!value.is_array() && !value.is_string()) continue;
    const size_t size = sentSize(value);
    // Measured in sent bytes, so heavily escaped text counts for what it really costs. On a tie
    // the earlier member stays.
    if (size > bestSize) {
      best = key;
      bestSize = size;
    }
  }
  return best;
}

// Drops the list's last entries (array items, or CSV lines after the header) until the
// answer, flagged `truncated`, takes at most `budget` sent. False when even none fit.
bool trimToBudget(Json& answer, const std::string& key, size_t budget) {
  // Added first: a new key may move the others.
  answer["truncated"] = true;
  // The reference is used to the end of the function, so no key may be added to answer after this
  // point.
  Json& list = answer[key];
  const bool lines = list.is_string();
  std::vector<std::string> kept;
  if (lines) {
    const std::string text = list.get<std::string>();
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      // The line feed stays with its line, so joining the pieces gives the text back: "a\nb"
      // splits into "a\n" and "b".
      const size_t next = end == std::string::npos ? text.size() : end + 1;
      kept.push_back(text.substr(at, next - at));
      at = next;
    }
  }
  const size_t first = lines ? 1 : 0;  // the CSV header stays
  size_t count = lines ? kept.size() : list.size();
  std::vector<size_t> sizes(count);
  // A CSV piece loses the 4 bytes that sentStringSize adds for the quotes around a whole string;
  // an array item gains 1 for the comma after it. Subtracting these sizes from the total avoids
  // encoding the answer again for each entry dropped.
  for (size_t i = 0; i < count; ++i)
    sizes[i] = lines ? sentStringSize(kept[i]) - 4 : sentSize(list[i]) + 1;
  size_t total = sentSize(answer);
  while (total > budget && count > first) total -= sizes[--count];
  // The sums above are exact but for a comma; the real text decides.
  for (;;) {
    if (lines) {
      std::string text;
      for (size_t i = 0; i < count; ++i) text += kept[i];
      list = text;
      // The header is not a row: 5 kept lines give a rowCount of 4. Testing contains first also
      // keeps a new key from being added, which could move list.
      if (answer.contains("rowCount")) answer["rowCount"] = count > first ? count - first : 0;
    } else {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(count), list.end());
      if (answer.contains("rowCount")) answer["rowCount"] = count;
    }
    // Measured on the answer as it now stands, flag and new rowCount included. If the estimate was
    // slightly low, the loop drops one more entry and measures again.
    if (sentSize(answer) <= budget) return true;
    // Nothing but the header, or an empty array, is left and it still does not fit. The caller
    // then discards this answer and returns an error.
    if (count <= first) return false;
    --count;
  }
}

}  // namespace

// Takes the answer by value because trimming changes it in place.
ToolResult cappedJsonResult(Json answer, size_t cap) {
  ToolResult result = jsonResult(answer);
  // The envelope's 256 bytes come off first: a cap of 1000 leaves 744 for the text, and a cap of
  // 256 or less leaves 0.
  const size_t budget = textBudget(cap);
  // The text is already encoded, so its escaped length equals sentSize of the answer without
  // encoding it a second time.
  const size_t sent = escapedSize(result.text);
  if (sent <= budget) return result;
  // Only an object can carry the truncated flag, so an oversized answer that is a bare array goes
  // straight to the error.
  auto key = answer.is_object() ? listMember(answer) : std::nullopt;
  if (!key || !trimToBudget(answer, *key, budget)) return errorResult(overCapMessage(sent, cap));
  return jsonResult(answer);
}

McpTool makeTool(std::string name, std::string description, Json inputSchema,
                 std::function<Json(const Json& arguments)> body, size_t maxAnswerBytes) {
  // The lane keeps its default, typed; a tool meant for the query pool has to change it
  // afterwards.
  McpTool tool{std::move(name), std::move(description), std::move(inputSchema), {}};
  tool.handler = [body = std::move(body), maxAnswerBytes](const Json& arguments) -> ToolResult {
    try {
      // Encoding and trimming happen inside the try as well, so a number that cannot be encoded
      // ends as an error result just like a failure in the body.
      return cappedJsonResult(body(arguments), maxAnswerBytes);
    } catch (const std::exception& e) {
      return errorResult(e.what());
    } catch (...) {
      // Catches whatever is not a std::exception. The handler runs on a pool thread, where nothing
      // above it would turn an exception into an answer.
      return errorResult("Unknown error");
    }
  };
  return tool;
}

Json objectSchema(Json properties, std::vector<std::string> required) {
  Json schema = {{"type", "object"}, {"properties", std::move(properties)}};
  // Left out when nothing is required, so the schema carries no empty list.
  if (!required.empty()) schema["required"] = required;
  return schema;
}

Json stringProperty(const std::string& description) {
  return {{"type", "string"}, {"description", description}};
}

Json integerProperty(const std::string& description) {
  return {{"type", "integer"}, {"description", description}};
}

std::optional<std::string> textArgument(const Json& arguments, const std::string& name) {
  const Json* v = presentArgument(arguments, name);
  if (!v) return std::nullopt;
  // A value of another type is refused, not converted: the number 5 for a text argument is an
  // error. An empty string is a string and comes back as present.
  if (!v->is_string()) wrongType(name, "a string", *v);
  return v->get<std::string>();
}

std::optional<double> numberArgument(const Json& arguments, const std::string& name) {
  const Json* v = presentArgument(arguments, name);
  if (!v) return std::nullopt;
  if (!v->is_number()) wrongType(name, "a number", *v);
  return v->get<double>();
}

std::optional<int64_t> integerArgument(const Json& arguments, const std::string& name) {
  const Json* v = presentArgument(arguments, name);
  if (!v) return std::nullopt;
  // Tested before the signed case because an unsigned number also counts as an integer, and one
  // above INT64_MAX would turn negative when read as signed.
  if (v->is_number_unsigned()) return static_cast<int64_t>(std::min<uint64_t>(v->get<uint64_t>(), INT64_MAX));
  if (v->is_number_integer()) return v->get<int64_t>();
  // A real beyond the 64-bit range saturates: it asks for more than there is either way.
  const double cut = std::trunc(numberArgument(arguments, name).value());
  // 9.2e18 lies just below 2^63, about 9.223e18, so what reaches the cast below always fits;
  // casting a double outside the range is undefined. Smaller reals lose their fraction: 2.9 gives
  // 2 and -2.9 gives -2.
  if (cut >= 9.2e18) return INT64_MAX;
  if (cut <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(cut);
}

std::optional<std::string> resolveUserId(db::AppDatabase& db, const std::optional<std::string>& explicitUserId,
                                         const CurrentUserFn& currentUser) {
  // An id given in the call wins over the signed-in user, and the database is asked only when
  // neither is there.
  if (explicitUserId) return explicitUserId;
  if (currentUser) {
    auto current = currentUser();
    // An empty id counts as nobody signed in, so the search goes on to the database.
    if (current && !current->empty()) return current;
  }
  auto& conn = db.connection();
  // Templates are asked before trades, so a journal that has a template but no trade yet still
  // yields its user.
  if (auto u = conn.queryText("SELECT user_id FROM table_templates LIMIT 1")) return u;
  if (auto u = conn.queryText("SELECT user_id FROM trades LIMIT 1")) return u;
  return std::nullopt;
}

std::string requireUser(db::AppDatabase& db, const Json& arguments, const CurrentUserFn& currentUser) {
  auto user = resolveUserId(db, textArgument(arguments, "userId"), currentUser);
  // Thrown for the makeTool handler to turn into an error result, so callers can go on with a
  // plain id.
  if (!user) throw ToolError("No user found in database");
  return *user;
}

std::optional<std::string> activeSheetTemplateId(db::AppDatabase& db, const std::optional<std::string>& userId) {
  auto& conn = db.connection();
  // Picks the template of the sheet whose live trade was updated last; the sheet's creation time
  // and then its rowid settle ties. Deleted sheets and sheets without a template do not count.
  const std::string sql =
      "SELECT s.template_id FROM trades t JOIN sheets s ON s.id = t.sheet_id "
      "WHERE t.deleted_at IS NULL AND s.deleted_at IS NULL AND s.template_id IS NOT NULL" +
      std::string(userId ? " AND t.user_id = ?" : "") +
      " ORDER BY t.updated_at DESC, s.created_at DESC, s.rowid DESC LIMIT 1";
  // The placeholder is in the SQL only when there is a user, so the bound value has to follow the
  // same condition.
  return userId ? conn.queryText(sql, *userId) : conn.queryText(sql);
}

std::optional<std::string> resolveSheetId(db::AppDatabase& db, const std::string& userId,
                                          const std::string& sheet) {
  // Matches go from strict to loose: the exact id, the whole name, then a part of the name. With
  // sheets "Futures 2" and "Futures", " futures " finds the second by its whole name, while "fut"
  // finds the first in list order.
  const auto sheets = db.sheetsDao().getSheetsForUser(userId);
  for (const auto& s : sheets)
    if (s.id == sheet) return s.id;
  // The text must not be blank: an empty needle is found in every name and would select the first
  // sheet. Both callers below test for that first.
  const std::string needle = toLowerUtf8(trimUtf8(sheet));
  std::vector<std::string> names;
  names.reserve(sheets.size());
  for (const auto& s : sheets) names.push_back(toLowerUtf8(s.name));
  for (size_t i = 0; i < sheets.size(); ++i)
    if (names[i] == needle) return sheets[i].id;
  for (size_t i = 0; i < sheets.size(); ++i)
    if (names[i].find(needle) != std::string::npos) return sheets[i].id;
  return std::nullopt;
}

std::optional<std::vector<db::TradeStatsDataData>> fetchActiveStats(db::AppDatabase& db, const std::string& userId,
                                                                    const std::optional<std::string>& sheet) {
  // A blank sheet means the same as none: the user's whole journal.
  if (!sheet || isBlankUtf8(*sheet)) return db.statsDao().getActiveStatsForUser(userId);
  auto sheetId = resolveSheetId(db, userId, *sheet);
  // None says that the sheet was not found, which differs from an empty list for a sheet without
  // live trades.
  if (!sheetId) return std::nullopt;
  return db.statsDao().getActiveStatsForSheet(*sheetId);
}

std::vector<TradeStats> activeTradeStats(db::AppDatabase& db, const std::string& userId,
                                         const std::optional<std::string>& sheet) {
  // Copies the shared records, so the caller may sort or filter them freely.
  return *sharedActiveTradeStats(db, userId, sheet);
}

namespace {

// Where the journal stands: SQLite's count of other connections' commits to the file, and
// this connection's own latest commit. Equal marks mean no row has changed in between.
struct JournalMark {
  int64_t otherCommits = -1;
  uint64_t ownCommit = 0;
  bool operator==(const JournalMark&) const = default;
};

// Both halves are needed: SQLite's data_version does not change for commits made on the same
// connection, so those are covered by changeSequence.
JournalMark markOf(db::Connection& conn) {
  return {conn.queryInt("PRAGMA data_version").value_or(-1), conn.changeSequence()};
}

// The records of the latest read; a chat's tools ask about one user's journal in a row.
struct StatsCache {
  // Guards all the fields below, which describe one read and are meaningful only together.
  std::mutex mutex;
  const db::AppDatabase* db = nullptr;
  std::string userId;
  std::optional<std::string> sheetId;  // none: all the user's live trades
  JournalMark mark;
  // Shared and const, so a call still working on these records keeps them when a later read
  // replaces the entry.
  std::shared_ptr<const std::vector<TradeStats>> trades;
};

StatsCache& statsCache() {
  static StatsCache cache;
  return cache;
}

}  // namespace

std::shared_ptr<const std::vector<TradeStats>> sharedActiveTradeStats(db::AppDatabase& db, const std::string& userId,
                                                                      const std::optional<std::string>& sheet) {
  db::Connection& conn = db.connection();
  // Held across the mark and the read, so no write of this connection falls between them.
  std::lock_guard connLock(conn.mutex());
  std::optional<std::string> sheetId;
  if (sheet && !isBlankUtf8(*sheet)) {
    // Resolved before the cache is searched, so the key is the sheet's id: two spellings of one
    // name share an entry, and a renamed sheet is looked up under its new name.
    sheetId = resolveSheetId(db, userId, *sheet);
    if (!sheetId)
      throw ToolError("Sheet not found: \"" + *sheet + "\". Call list_sheets to see the available tables.");
  }
  StatsCache& cache = statsCache();
  const JournalMark before = markOf(conn);
  {
    // Held only for the comparison and the pointer copy, not during the database read.
    std::lock_guard lock(cache.mutex);
    // Every part of the key has to match, the mark included; after any commit to the journal the
    // records are read again.
    if (cache.trades && cache.db == &db && cache.userId == userId && cache.sheetId == sheetId && cache.mark == before)
      return cache.trades;
  }
  // Reached on a miss. No sheet id at this point means that none was asked for, since an unknown
  // one has already thrown.
  auto rows = sheetId ? db.statsDao().getActiveStatsForSheet(*sheetId) : db.statsDao().getActiveStatsForUser(userId);
  auto trades = std::make_shared<const std::vector<TradeStats>>(toTradeStats(rows));
  // Kept only when the journal did not move during the read.
  if (markOf(conn) == before) {
    // Another connection may commit during the read; the marks then differ, and the records go to
    // this caller without being kept for the next. When they are kept, the new entry replaces the
    // old one whole.
    std::lock_guard lock(cache.mutex);
    cache.db = &db;
    cache.userId = userId;
    cache.sheetId = sheetId;
    cache.mark = before;
    cache.trades = trades;
  }
  return trades;
}

std::vector<TradeStats> toTradeStats(const std::vector<db::TradeStatsDataData>& rows) {
  std::vector<TradeStats> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(db::TradeStatsMapper::toDomain(r));
  return out;
}

void keepTemplateTrades(db::AppDatabase& db, std::vector<TradeStats>& trades, const std::string& templateId,
                        const std::string& userId) {
  std::unordered_set<std::string> ids;
  for (const auto& t : db.tradesDao().getTradesForTemplate(templateId, userId)) ids.insert(t.id);
  // Keeps the records whose trade belongs to the template. The ids are collected in a set first,
  // so each record costs one lookup and not a query.
  std::erase_if(trades, [&](const TradeStats& t) { return !ids.count(t.tradeId); });
}

void keepSymbol(std::vector<TradeStats>& trades, const std::string& symbol) {
  const std::string wanted = toLowerUtf8(symbol);
  // Compares the whole ticker without regard to case: "mnq" keeps MNQ but not MNQZ. Trades without
  // a ticker are dropped.
  std::erase_if(trades, [&](const TradeStats& t) { return !t.ticker || toLowerUtf8(*t.ticker) != wanted; });
}

namespace {

// 23:59:59 local time of the parsed value's calendar date. A text with a zone names its
// date in UTC, one without in local time; where both read alike, either date is the same.
int64_t endOfDateMs(const std::string& text, int64_t parsedMs) {
  // Read again as UTC to learn whether the text named a zone. With local time at UTC+2,
  // "2026-01-31" gives two different instants, so its date is taken locally;
  // "2026-01-31T23:30:00Z" gives the same one twice, so its date is 31 January in UTC although it
  // is already 1 February locally.
  const auto asUtc = parseIso8601Ms(text, utcZone());
  DateTimeFields f = asUtc && *asUtc == parsedMs ? utcFields(parsedMs) : fieldsAt(parsedMs, localZone());
  f.hour = 23;
  f.minute = 59;
  f.second = 59;
  f.millisecond = 0;
  // The end of the day is local in both cases, whichever zone the date was read in.
  return epochMsFromFields(f, localZone());
}

}  // namespace

void keepEntryDates(std::vector<TradeStats>& trades, const std::optional<std::string>& dateFrom,
                    const std::optional<std::string>& dateTo) {
  // Without bounds undated trades stay; as soon as either bound is given they are dropped, because
  // they cannot be placed in a range.
  if (!dateFrom && !dateTo) return;
  std::optional<int64_t> from, to;
  // The start is the exact instant the text names, while the end is stretched to the end of its
  // day. A text that does not parse leaves its side open.
  if (dateFrom) from = parseIso8601Ms(*dateFrom);
  if (dateTo)
    if (auto parsed = parseIso8601Ms(*dateTo)) to = endOfDateMs(*dateTo, *parsed);
  std::erase_if(trades, [&](const TradeStats& t) {
    if (!t.entryDate) return true;
    if (from && *t.entryDate < *from) return true;
    return to && *t.entryDate > *to;
  });
}

void sortByEntryDate(std::vector<TradeStats>& trades, bool newestFirst) {
  // Stable, so trades with equal dates, and undated ones among themselves, keep the order they
  // came in.
  std::stable_sort(trades.begin(), trades.end(), [newestFirst](const TradeStats& a, const TradeStats& b) {
    // Undated trades go last in both directions. Two undated ones compare as equal, which the sort
    // needs for a consistent order.
    if (!a.entryDate || !b.entryDate) return a.entryDate.has_value() && !b.entryDate.has_value();
    return newestFirst ? *a.entryDate > *b.entryDate : *a.entryDate < *b.entryDate;
  });
}

Json isoUtcOrNull(const std::optional<int64_t>& epochMs) {
  if (!epochMs) return nullptr;
  return isoUtcMs(*epochMs);
}

Json finiteOrNull(double value) {
  // Turns NaN and the infinities into null, since jsonResult would refuse the whole answer for one
  // of them.
  if (!std::isfinite(value)) return nullptr;
  return value;
}

Json summaryJson(const std::vector<TradeStats>& trades) {
  const SummaryMetrics s = StatisticsEngine::computeSummary(trades);
  // maxWinSequence is computed by a call of its own over the same trades; the other figures come
  // from the summary. profitFactor alone may turn into null, so any other figure that is not
  // finite makes the whole call an error.
  return {
      {"tradesCount", s.tradesCount},
      {"winRateScenario", s.winRateScenario},
      {"winRateTrades", s.winRateTrades},
      {"oneToOneRate", s.oneToOneRate},
      {"totalR", s.totalR},
      {"rLong", s.rLong},
      {"rShort", s.rShort},
      {"rslt1k1", s.rslt1k1},
      {"profitFactor", finiteOrNull(s.profitFactor)},
      {"expectancy", s.expectancy},
      {"avgWin", s.avgWin},
      {"avgLoss", s.avgLoss},
      {"maxLossSequence", s.maxLossSequence},
      {"maxWinSequence", StatisticsEngine::maxWinSequence(trades)},
      {"maxDrawdown", s.maxDrawdown},
      {"sharpe", s.sharpe},
      {"bestFixedR",
       {{"optimalR", s.bestFixedR.optimalR},
        {"totalResult", s.bestFixedR.totalResult},
        {"tradesUsed", s.bestFixedR.tradesUsed}}},
  };
}

}  // namespace vp::mcp

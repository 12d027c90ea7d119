/*
 * Answers the statistics, equity curve, streak and CSV export calls from per-trade records. Each
 * call resolves the user first, then loads the records, narrows them by its arguments and passes
 * them to StatisticsEngine or the CSV writer. Statistics, curve and streaks start from the cached
 * read in sharedActiveTradeStats, whose vector is shared and must not be changed, so filtering and
 * sorting work on copies. The handlers return plain JSON and report failure by throwing; makeTool
 * adds the size cap and turns exceptions into error results.
 */
#include "mcp/tools/statistics_tools.h"

#include <algorithm>

#include "data/database/app_database.h"
#include "data/database/daos/stats_dao.h"
#include "domain/statistics/period.h"
#include "domain/statistics/statistics_engine.h"
#include "domain/utils/iso_instant.h"
#include "domain/utils/number_text.h"
#include "domain/utils/time_utils.h"
#include "mcp/tools/tool_conventions.h"

namespace vp::mcp {

namespace {

// These words go into the schema's enum. periodOf must know each of them except "all", which needs
// no case because it means no filter.
const char* const kPeriodValues[] = {"today", "this_week", "this_month", "this_quarter", "all"};

Json periodProperty(const std::string& description) {
  Json p = stringProperty(description);
  p["enum"] = Json::array();
  for (const char* v : kPeriodValues) p["enum"].push_back(v);
  return p;
}

// None means no period filter; "all" reaches it by matching none of the cases.
std::optional<Period> periodOf(const std::string& text) {
  if (text == "today") return Period::today;
  if (text == "this_week") return Period::thisWeek;
  if (text == "this_month") return Period::thisMonth;
  if (text == "this_quarter") return Period::thisQuarter;
  return std::nullopt;
}

// The trades get_statistics and get_equity_curve work on: the shared read itself when no
// filter applies, else a filtered copy.
std::shared_ptr<const std::vector<TradeStats>> selectTrades(db::AppDatabase& db, const CurrentUserFn& currentUser,
                                                            const Json& args) {
  // The user comes before the sheet, since a sheet is looked up by name among this user's sheets
  // only.
  const std::string user = requireUser(db, args, currentUser);
  auto all = sharedActiveTradeStats(db, user, textArgument(args, "sheet"));
  const auto symbol = textArgument(args, "symbol");
  std::optional<Period> period;
  if (auto text = textArgument(args, "period")) period = periodOf(*text);
  // With neither filter the cached vector itself is handed on, which spares a copy of the whole
  // journal.
  if (!symbol && !period) return all;
  // The cache and other calls may hold the same vector, so the filters below need a copy of their
  // own.
  std::vector<TradeStats> trades = *all;
  if (symbol) keepSymbol(trades, *symbol);
  // The period is resolved against the clock at the time of the call, so "today" moves on while
  // the server keeps running.
  if (period) trades = PeriodResolver::filterByDateRange(trades, PeriodResolver::resolve(*period, nowMs()));
  return std::make_shared<const std::vector<TradeStats>>(std::move(trades));
}

Json getStatistics(db::AppDatabase& db, const CurrentUserFn& currentUser, const Json& args) {
  const auto selected = selectTrades(db, currentUser, args);
  const auto& trades = *selected;
  Json answer = summaryJson(trades);
  const auto groupBy = textArgument(args, "groupBy");
  std::optional<GroupedMetrics> grouped;
  // An absent groupBy compares unequal to each of the three words, so grouped stays empty and the
  // answer is the summary alone.
  if (groupBy == "direction") grouped = StatisticsEngine::winRateByDirection(trades);
  if (groupBy == "session") grouped = StatisticsEngine::winRateBySession(trades);
  if (groupBy == "entry_quality") grouped = StatisticsEngine::winRateByEntryQuality(trades);
  if (grouped) {
    Json groups = Json::array();
    // Of the group's figures only the profit factor goes through finiteOrNull: it becomes null
    // when it is not finite, where jsonResult would otherwise refuse the whole answer.
    for (const auto& g : grouped->groups)
      groups.push_back({{"groupValue", g.key},
                        {"tradesCount", g.tradesCount},
                        {"winRate", g.winRate},
                        {"totalR", g.totalR},
                        {"profitFactor", finiteOrNull(g.profitFactor)},
                        {"expectancy", g.expectancy}});
    answer["groupedBy"] = grouped->label;
    answer["groups"] = std::move(groups);
  }
  return answer;
}

Json getEquityCurve(db::AppDatabase& db, const CurrentUserFn& currentUser, const Json& args) {
  const auto trades = selectTrades(db, currentUser, args);
  const auto curve = StatisticsEngine::computeEquityCurve(*trades);
  Json points = Json::array();
  // Points are appended straight to the underlying array, so the space for the whole curve can be
  // reserved at once.
  auto& list = points.get_ref<Json::array_t&>();
  list.reserve(curve.size());
  for (const auto& p : curve) {
    // Local wall time, as the curve's own points carry it.
    const int64_t seconds = p.exitTime >= 0 ? p.exitTime / 1000 : -((-p.exitTime + 999) / 1000);
    // Filled member by member: a braced list of pairs copies every value once more.
    Json& point = list.emplace_back(Json::object());
    point["tradeIndex"] = p.tradeIndex;
    point["tradeId"] = p.tradeId;
    // The seconds above are rounded down rather than toward zero, so times before 1970 stay in the
    // right second: 1999 ms gives 1, and -1500 ms gives -((1500 + 999) / 1000) = -2.
    point["exitTime"] = isoLocalSeconds(seconds);
    point["rValue"] = p.rValue;
    point["cumulativeR"] = p.cumulativeR;
  }
  // The answer is a bare array with no room for a truncated flag, so a curve over the cap becomes
  // an error result instead of being shortened.
  return points;
}

Json getStreaks(db::AppDatabase& db, const CurrentUserFn& currentUser, const Json& args) {
  const std::string user = requireUser(db, args, currentUser);
  // A private copy, because the sort below must not reorder the cached records.
  auto trades = activeTradeStats(db, user, std::nullopt);
  // A streak depends on the order of the trades, so they are put in entry order before they are
  // counted.
  std::sort(trades.begin(), trades.end(), [](const TradeStats& a, const TradeStats& b) {
    if (a.entryDate != b.entryDate) {
      // The two dates differ here, so at most one is missing; the trade that has a date goes first
      // and undated trades end up last.
      if (!a.entryDate || !b.entryDate) return a.entryDate.has_value();
      return *a.entryDate < *b.entryDate;
    }
    // Breaking ties by id gives trades with the same entry date a fixed order, so repeated calls
    // return the same streaks.
    return a.tradeId < b.tradeId;
  });
  return {{"maxWinSequence", StatisticsEngine::maxWinSequence(trades)},
          {"maxLossSequence", StatisticsEngine::maxLossSequence(trades)},
          {"totalTrades", static_cast<int64_t>(trades.size())}};
}

// Writes the last two decimal digits with a leading zero: 7 gives "07" and 12 gives "12". It
// expects a value that is not negative.
void pad2(std::string& out, int v) {
  out.push_back(static_cast<char>('0' + v / 10 % 10));
  out.push_back(static_cast<char>('0' + v % 10));
}

// One CSV field per kind of value; absent values are empty fields.
std::string field(const SharedText& text) { return text ? csvEscape(*text) : std::string(); }
std::string field(const std::optional<double>& v) { return v ? doubleText(*v) : std::string(); }
std::string field(const std::optional<int64_t>& v) { return v ? intText(*v) : std::string(); }
// Tests for presence before value, so a known false is written as "false" and only an unknown one
// leaves the field empty.
std::string field(const std::optional<bool>& v) { return v ? (*v ? "true" : "false") : std::string(); }

Json exportCsv(db::AppDatabase& db, const CurrentUserFn& currentUser, const Json& args) {
  const std::string user = requireUser(db, args, currentUser);
  auto trades = toTradeStats(db.statsDao().getStatsForUser(user));
  if (auto templateId = textArgument(args, "templateId")) keepTemplateTrades(db, trades, *templateId, user);
  // Filtering comes before the sort, so only the records that stay are ordered.
  keepEntryDates(trades, textArgument(args, "dateFrom"), textArgument(args, "dateTo"));
  // Oldest first also decides what is lost when the CSV is over the cap: lines are dropped from
  // the end, so the latest entries go first.
  sortByEntryDate(trades, /*newestFirst=*/false);
  return {{"rowCount", static_cast<int64_t>(trades.size())}, {"csv", statsCsv(trades)}};
}

}  // namespace

std::string csvEscape(const std::optional<std::string>& text) {
  if (!text) return {};
  // Text without a comma, a double quote or a line feed is returned as it is.
  if (text->find_first_of(",\"\n") == std::string::npos) return *text;
  std::string out = "\"";
  for (char c : *text) {
    // A double quote inside a quoted field is written twice: a"b becomes "a""b".
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string statsCsv(const std::vector<TradeStats>& trades) {
  std::string out =
      "entryDate,entryTime,ticker,direction,session,rValue,scenarioResult,tradeResult,oneToOne,entryQuality,maxR,"
      "style,stopType,riskDollars,quantity,fee,pnlGross,pnlNet,rDollars\n";
  // Looked up once for all rows; dates and times are local, like those on the equity curve.
  const auto* zone = localZone();
  for (const auto& t : trades) {
    std::string date, time;
    // entryDate and entryTime are separate instants and either may be missing, which leaves just
    // that column empty.
    if (t.entryDate) {
      const DateTimeFields f = fieldsAt(*t.entryDate, zone);
      date = std::to_string(f.year) + "-";
      pad2(date, f.month);
      date.push_back('-');
      pad2(date, f.day);
    }
    if (t.entryTime) {
      const DateTimeFields f = fieldsAt(*t.entryTime, zone);
      pad2(time, f.hour);
      time.push_back(':');
      pad2(time, f.minute);
    }
    // The order must match the header line above name for name, as nothing else links a value to
    // its column. Both hold 19 entries, so a new column has to be added in both places.
    const std::string fields[] = {
        date, time, field(t.ticker), field(t.direction), field(t.session), field(t.rValue),
        field(t.scenarioResult), field(t.tradeResult), field(t.oneToOne), field(t.entryQuality), field(t.maxR),
        field(t.style), field(t.stopType), field(t.riskDollars), field(t.quantity), field(t.fee),
        field(t.pnlGross), field(t.pnlNet), field(t.rDollars),
    };
    for (size_t i = 0; i < std::size(fields); ++i) {
      if (i) out.push_back(',');
      out += fields[i];
    }
    // The last row ends with a line feed too, and an empty list gives the header line alone.
    out.push_back('\n');
  }
  return out;
}

void registerStatisticsTools(ToolList& tools, db::AppDatabase& db, CurrentUserFn currentUser,
                             size_t maxAnswerBytes) {
  // Each handler captures db by reference and its own copy of currentUser, so the tools can
  // outlive this call but not the database.
  tools.push_back(makeTool(
      "get_statistics",
      "Get summary statistics for trades. Supports filtering by symbol, time period, and optional groupBy analysis "
      "(direction, session, entry_quality).",
      objectSchema({
          {"sheet", stringProperty("Scope to one table/sheet by name or id (use list_sheets).")},
          {"symbol", stringProperty("Filter by ticker symbol (e.g. MNQ)")},
          {"period", periodProperty("Time period filter: today, this_week, this_month, this_quarter, all")},
          {"groupBy",
           [] {
             // A lambda called on the spot, because the enum has to be added to the property
             // before it goes into the braced list.
             Json p = stringProperty("Group results by: direction, session, entry_quality");
             p["enum"] = {"direction", "session", "entry_quality"};
             return p;
           }()},
      }),
      [&db, currentUser](const Json& args) { return getStatistics(db, currentUser, args); }, maxAnswerBytes));
  tools.push_back(makeTool(
      "get_equity_curve", "Get the equity curve (cumulative R over time) as a JSON array of points.",
      objectSchema({
          {"sheet", stringProperty("Scope to one table/sheet by name or id (use list_sheets).")},
          {"symbol", stringProperty("Filter by ticker symbol (e.g. MNQ)")},
          {"period", periodProperty("Time period filter")},
      }),
      [&db, currentUser](const Json& args) { return getEquityCurve(db, currentUser, args); }, maxAnswerBytes));
  // An explicit empty object, so that properties is encoded as {} and not as null for a tool
  // without arguments.
  tools.push_back(makeTool("get_streaks", "Get max win streak and max loss streak for the user's trades.",
                           objectSchema(Json::object()),
                           [&db, currentUser](const Json& args) { return getStreaks(db, currentUser, args); },
                           maxAnswerBytes));
}

void registerExportImportTools(ToolList& tools, db::AppDatabase& db, CurrentUserFn currentUser,
                               size_t maxAnswerBytes) {
  tools.push_back(makeTool(
      "export_csv",
      "Export trades as CSV. Returns the CSV content as text. Columns are based on semantic types (entryDate, "
      "ticker, etc).",
      objectSchema({
          {"templateId", stringProperty("Filter by template ID (optional)")},
          {"dateFrom", stringProperty("Start date ISO 8601 (e.g. 2026-01-01)")},
          {"dateTo", stringProperty("End date ISO 8601 (e.g. 2026-01-31)")},
      }),
      [&db, currentUser](const Json& args) { return exportCsv(db, currentUser, args); }, maxAnswerBytes));
}

}  // namespace vp::mcp

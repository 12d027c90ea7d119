/*
 * Answers read-only questions about a journal's trades, sheets and templates, and wraps each as a
 * tool. The handlers read their arguments by name, look rows up through the DAOs and build a JSON
 * object. Bad input and failed look-ups leave as exceptions, which makeTool turns into error
 * results, so no handler builds one itself. The register functions bind the handlers to one
 * database and add them to the caller's list. Only the trade list pages its result and watches the
 * answer's size while building it.
 */
#include "mcp/tools/trades_tools.h"

#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/stats_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/daos/trades_dao.h"
#include "data/mappers/trade_stats_mapper.h"
#include "mcp/tools/answer_size.h"
#include "mcp/tools/tool_conventions.h"

namespace vp::mcp {

namespace {

// Row times such as createdAt are in seconds while isoUtcOrNull takes milliseconds, hence the
// factor: 1700000000 becomes 1700000000000. Entry dates of statistics records are already in
// milliseconds and must not pass through here.
Json isoSecondsOrNull(const std::optional<int64_t>& seconds) {
  if (!seconds) return nullptr;
  return isoUtcOrNull(*seconds * 1000);
}

// Shared by list_trades and the typedData of get_trade, so both give a trade the same keys. An
// absent value stays as a null key instead of being left out.
Json tradeStatsToJson(const TradeStats& t) {
  return {
      {"tradeId", t.tradeId},
      {"userId", t.userId},
      {"entryDate", isoUtcOrNull(t.entryDate)},
      {"entryTime", isoUtcOrNull(t.entryTime)},
      {"ticker", orNull(t.ticker)},
      {"session", orNull(t.session)},
      {"direction", orNull(t.direction)},
      {"scenarioResult", orNull(t.scenarioResult)},
      {"tradeResult", orNull(t.tradeResult)},
      {"rValue", orNull(t.rValue)},
      {"oneToOne", orNull(t.oneToOne)},
      {"entryQuality", orNull(t.entryQuality)},
      {"maxR", orNull(t.maxR)},
      {"style", orNull(t.style)},
      {"stopType", orNull(t.stopType)},
      {"riskDollars", orNull(t.riskDollars)},
      {"quantity", orNull(t.quantity)},
      {"fee", orNull(t.fee)},
      {"pnlGross", orNull(t.pnlGross)},
      {"pnlNet", orNull(t.pnlNet)},
      {"rDollars", orNull(t.rDollars)},
  };
}

int64_t nonNegative(const Json& arguments, const std::string& name, int64_t fallback) {
  const int64_t v = integerArgument(arguments, name).value_or(fallback);
  if (v < 0) throw ToolError("Invalid argument \"" + name + "\": must not be negative");
  return v;
}

// The order matters: filters first, then the sort, then the count and the page, so that offset and
// total both refer to the filtered list.
Json listTrades(db::AppDatabase& db, const CurrentUserFn& currentUser, const Json& args, size_t maxAnswerBytes) {
  const std::string user = requireUser(db, args, currentUser);
  // This needs its own vector, not the shared const one, because the filters and the sort below
  // change it in place.
  std::vector<TradeStats> trades = activeTradeStats(db, user, textArgument(args, "sheet"));
  if (auto templateId = textArgument(args, "templateId")) keepTemplateTrades(db, trades, *templateId, user);
  if (auto symbol = textArgument(args, "symbol")) keepSymbol(trades, *symbol);
  keepEntryDates(trades, textArgument(args, "dateFrom"), textArgument(args, "dateTo"));
  sortByEntryDate(trades, /*newestFirst=*/true);
  const int64_t limit = nonNegative(args, "limit", 50);
  const int64_t offset = nonNegative(args, "offset", 0);
  Json page = Json::array();
  // Counted after the filters and before paging, so a caller can tell how much is left: total 120
  // with offset 100 and limit 50 returns 20 trades.
  const auto total = static_cast<int64_t>(trades.size());
  // A page past the answer's cap stops being built there (the cap then cuts it exactly).
  const size_t budget = textBudget(maxAnswerBytes);
  size_t sent = 0;
  bool cut = false;
  // Written as i - offset < limit because offset + limit could overflow when either is near the
  // 64-bit maximum. An offset at or past total, or a limit of 0, gives an empty page that still
  // reports total.
  for (int64_t i = offset; i < total && i - offset < limit; ++i) {
    Json trade = tradeStatsToJson(trades[i]);
    // The extra byte stands for the comma between two entries.
    sent += sentSize(trade) + 1;
    // The trade that crosses the budget is left out, so a first trade that is too large alone
    // gives an empty page marked as truncated.
    if (sent > budget) {
      cut = true;
      break;
    }
    page.push_back(std::move(trade));
  }
  Json answer = {{"total", total}, {"offset", offset}, {"limit", limit}, {"trades", std::move(page)}};
  // Set only when the size ended the page. A page ended by its limit carries no mark here; the
  // caller sees that from total.
  if (cut) answer["truncated"] = true;
  return answer;
}

Json getTrade(db::AppDatabase& db, const Json& args) {
  auto id = textArgument(args, "tradeId");
  // textArgument gives none for an absent and for a null argument, so both end in this message. An
  // empty string passes and goes to the look-up.
  if (!id) throw ToolError("Invalid argument \"tradeId\": expected a string, got null");
  auto trade = db.tradesDao().getTradeById(*id);
  if (!trade) throw ToolError("Trade not found: " + *id);
  auto stats = db.statsDao().getStatsByTradeIdRaw(*id);
  std::optional<db::Sheet> sheet;
  // The template is known through the sheet, so templateId is null both for a trade without a
  // sheet and for a sheet that is not found.
  if (trade->sheetId) sheet = db.sheetsDao().getSheet(*trade->sheetId);
  Json answer = {
      {"id", trade->id},
      {"userId", trade->userId},
      {"sheetId", orNull(trade->sheetId)},
      {"templateId", sheet ? Json(sheet->templateId) : Json(nullptr)},
      {"data", trade->data.toJson()},
      {"sortOrder", orNull(trade->sortOrder)},
      {"createdAt", isoSecondsOrNull(trade->createdAt)},
      {"updatedAt", isoSecondsOrNull(trade->updatedAt)},
      {"deletedAt", isoSecondsOrNull(trade->rare->deletedAt)},
  };
  // Without a statistics row the typedData key is missing altogether, not null.
  if (stats) answer["typedData"] = tradeStatsToJson(db::TradeStatsMapper::toDomain(*stats));
  return answer;
}

// The count joins statistics rows to trades, so a trade without a statistics row is not counted.
// It runs one query per sheet.
Json listSheets(db::AppDatabase& db, const CurrentUserFn& currentUser, const Json& args) {
  const std::string user = requireUser(db, args, currentUser);
  Json sheets = Json::array();
  for (const auto& s : db.sheetsDao().getSheetsForUser(user)) {
    // The rows getActiveStatsForSheet gives, counted where they lie rather than read.
    const int64_t count = db.connection()
                              .queryInt("SELECT COUNT(*) FROM trade_stats_data s JOIN trades t ON t.id = s.trade_id "
                                        "WHERE t.sheet_id = ? AND t.deleted_at IS NULL",
                                        s.id)
                              .value_or(0);
    sheets.push_back({{"id", s.id}, {"name", s.name}, {"type", s.type}, {"tradesCount", count}});
  }
  return {{"sheets", std::move(sheets)}};
}

Json getTemplate(db::AppDatabase& db, const CurrentUserFn& currentUser, const Json& args) {
  // Having no user is no error at this point, since an explicit templateId can be answered without
  // one.
  const auto user = resolveUserId(db, textArgument(args, "userId"), currentUser);
  auto& dao = db.templateDao();
  std::optional<db::TableTemplate> tpl;
  if (auto id = textArgument(args, "templateId")) {
    tpl = dao.getTemplate(*id);
  } else if (auto active = user ? activeSheetTemplateId(db, *user) : std::nullopt) {
    // The template the user's trades are keyed by, which may be a sheet's own copy.
    tpl = dao.getTemplate(*active);
  }
  // Also reached when the active sheet names a template that is not found. The repeated check of
  // the argument keeps an unknown templateId from being answered with some other template. The
  // default comes first, then the first of the user's templates.
  if (!tpl && !textArgument(args, "templateId") && user) {
    tpl = dao.getDefaultTemplate(*user);
    if (!tpl) {
      auto all = dao.getTemplatesForUser(*user);
      if (!all.empty()) tpl = all.front();
    }
  }
  // Covers an unknown templateId, no user, and a user without templates.
  if (!tpl) throw ToolError("No template found");
  Json columns = Json::array();
  for (const auto& c : dao.getColumnsForTemplate(tpl->id)) {
    // The id is what get_dropdown_options takes as columnId.
    columns.push_back({
        {"id", c.id},
        {"displayName", c.displayName},
        {"semanticType", orNull(c.semanticType)},
        {"dataType", c.dataType},
        {"sortOrder", c.sortOrder},
        {"isVisible", c.isVisible},
        {"isRequired", c.isRequired},
        {"dropdownOptions", orNull(c.dropdownOptions)},
        {"defaultValue", orNull(c.defaultValue)},
        {"width", c.width},
    });
  }
  return {
      {"id", tpl->id},
      {"userId", tpl->userId},
      {"name", tpl->name},
      {"isDefault", tpl->isDefault},
      {"createdAt", isoSecondsOrNull(tpl->createdAt)},
      {"updatedAt", isoSecondsOrNull(tpl->updatedAt)},
      {"columns", std::move(columns)},
  };
}

// A column without options answers an empty array here, where get_template gives null for the same
// column.
Json getDropdownOptions(db::AppDatabase& db, const Json& args) {
  auto id = textArgument(args, "columnId");
  if (!id) throw ToolError("Invalid argument \"columnId\": expected a string, got null");
  auto column = db.templateDao().getColumnRaw(*id);
  if (!column) throw ToolError("Column not found: " + *id);
  return {
      {"columnId", *id},
      {"displayName", column->displayName},
      {"dataType", column->dataType},
      {"options", column->dropdownOptions.value_or(Json::array())},
  };
}

}  // namespace

// The lambdas hold db by reference but their own copy of currentUser, so they stay usable after
// this call returns, and the user is resolved at each tool call rather than at registration.
void registerTradesTools(ToolList& tools, db::AppDatabase& db, CurrentUserFn currentUser,
                         size_t maxAnswerBytes) {
  // The cap is passed twice: listTrades uses it to stop building early, makeTool to enforce it on
  // the finished answer.
  tools.push_back(makeTool(
      "list_trades",
      "List trades with optional filtering by template, symbol, date range. Returns typed trade data (ticker, "
      "rValue, direction, etc).",
      objectSchema({
          {"sheet", stringProperty("Scope to one table/sheet by name or id (use list_sheets). Excludes other sheets.")},
          {"templateId", stringProperty("Filter by template ID")},
          {"symbol", stringProperty("Filter by ticker symbol (e.g. MNQ)")},
          {"dateFrom", stringProperty("Start date ISO 8601 (e.g. 2026-01-01)")},
          {"dateTo", stringProperty("End date ISO 8601 (e.g. 2026-01-31)")},
          {"limit", integerProperty("Max results (default 50)")},
          {"offset", integerProperty("Offset for pagination")},
      }),
      [&db, currentUser, maxAnswerBytes](const Json& args) { return listTrades(db, currentUser, args, maxAnswerBytes); },
      maxAnswerBytes));
  // The schema marks tradeId as required, yet getTrade checks it again, so a call that ignores the
  // schema still gets a clear message.
  tools.push_back(makeTool("get_trade", "Get a single trade by ID with full data and metadata.",
                           objectSchema({{"tradeId", stringProperty("Trade ID (required)")}}, {"tradeId"}),
                           [&db](const Json& args) { return getTrade(db, args); }, maxAnswerBytes));
  tools.push_back(makeTool(
      "list_sheets",
      "List the user's tables (sheets) with a trade count each. Use this to find a table by name, then pass that "
      "name to get_statistics(sheet:) or list_trades(sheet:) to scope a query to one table. Counts exclude "
      "soft-deleted trades, matching the app.",
      objectSchema(Json::object()),
      [&db, currentUser](const Json& args) { return listSheets(db, currentUser, args); }, maxAnswerBytes));
}

void registerTemplateTools(ToolList& tools, db::AppDatabase& db, CurrentUserFn currentUser,
                           size_t maxAnswerBytes) {
  tools.push_back(makeTool(
      "get_template",
      "Get a template with its columns. If no templateId is provided, returns the default template. Columns carry "
      "the semantic types that explain what each key in a trade's data blob means.",
      objectSchema({{"templateId", stringProperty("Template ID (optional)")}}),
      [&db, currentUser](const Json& args) { return getTemplate(db, currentUser, args); }, maxAnswerBytes));
  // As with get_trade, the handler repeats the check for the required argument.
  tools.push_back(makeTool("get_dropdown_options", "Get dropdown options for a template column.",
                           objectSchema({{"columnId", stringProperty("Column ID (required)")}}, {"columnId"}),
                           [&db](const Json& args) { return getDropdownOptions(db, args); }, maxAnswerBytes));
}

}  // namespace vp::mcp

#pragma once
// What every journal tool shares: the error guard and JSON answer, argument readers, the
// user and sheet look-ups, the statistics rows of a scope, the entry-date filter and sort,
// and the summary object that get_statistics and the summary resource answer.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/database/tables/trade_stats_data.h"
#include "domain/statistics/trade_stats.h"
#include "domain/utils/json.h"
#include "domain/utils/optional_double.h"
#include "domain/utils/shared_text.h"
#include "mcp/tools/answer_size.h"
#include "mcp/tools/mcp_tool.h"

namespace vp::db {
class AppDatabase;
}

namespace vp::mcp {

// A failure whose text is the whole answer ("No user found in database").
class ToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

ToolResult errorResult(const std::string& text);
// The compact JSON of an answer. Throws ToolError when a number in it is NaN or infinite:
// the encoder would write null and pass a broken figure off as a missing one.
ToolResult jsonResult(const Json& answer);
// jsonResult within the cap on the bytes sent: an answer past it loses the last entries of
// its list (the largest array, or the CSV text's last lines) and says `truncated`; one
// without a list to shorten is an error result saying how to ask for less.
ToolResult cappedJsonResult(Json answer, size_t maxAnswerBytes);
// A tool whose body answers JSON within the cap; any exception it throws becomes an error
// result.
McpTool makeTool(std::string name, std::string description, Json inputSchema,
                 std::function<Json(const Json& arguments)> body, size_t maxAnswerBytes = kMaxAnswerBytes);
// The schema object of a tool: {"type": "object", "properties": ..., "required": ...}.
// A value, or JSON null when it is absent.
template <class T>
Json orNull(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}
inline Json orNull(const SharedText& v) { return Json(v); }
inline Json orNull(const OptionalDouble& v) { return Json(v); }
inline Json orNull(const OptionalInt64& v) { return Json(v); }

Json objectSchema(Json properties, std::vector<std::string> required = {});
Json stringProperty(const std::string& description);
Json integerProperty(const std::string& description);

// Arguments by name; absent or null reads as none, any other wrong type throws.
std::optional<std::string> textArgument(const Json& arguments, const std::string& name);
std::optional<double> numberArgument(const Json& arguments, const std::string& name);
// A number cut toward zero, saturated to the 64-bit range.
std::optional<int64_t> integerArgument(const Json& arguments, const std::string& name);

// Explicit id (even an empty one), the current user, the first template row's user, the
// first trade row's user, or none.
std::optional<std::string> resolveUserId(db::AppDatabase& db, const std::optional<std::string>& explicitUserId,
                                         const CurrentUserFn& currentUser);
// resolveUserId with the "userId" argument; throws "No user found in database" for none.
std::string requireUser(db::AppDatabase& db, const Json& arguments, const CurrentUserFn& currentUser);
// The template the user's trades are keyed by: that of the live sheet (live template or
// not) whose live trade was written last, ties to the newest sheet. None without a live
// trade. A sheet on its own "(Custom)" copy names the copy, not the template it came from.
std::optional<std::string> activeSheetTemplateId(db::AppDatabase& db, const std::optional<std::string>& userId);
// The user's live sheets, newest first: exact id, then name equal ignoring case, then
// name containing the text (both trimmed and lower-cased).
std::optional<std::string> resolveSheetId(db::AppDatabase& db, const std::string& userId,
                                          const std::string& sheet);
// All live trades' rows of the user for no or a blank sheet text, else those of the
// matched sheet; none for a sheet that does not match.
std::optional<std::vector<db::TradeStatsDataData>> fetchActiveStats(db::AppDatabase& db, const std::string& userId,
                                                                    const std::optional<std::string>& sheet);
// fetchActiveStats as records; throws the sheet-not-found error for an unmatched sheet.
std::vector<TradeStats> activeTradeStats(db::AppDatabase& db, const std::string& userId,
                                         const std::optional<std::string>& sheet);
// The same records, shared: read once and kept while the journal stays unchanged (no
// commit of this connection nor of another since), so a run of tool calls over one
// journal reads its statistics rows once.
std::shared_ptr<const std::vector<TradeStats>> sharedActiveTradeStats(db::AppDatabase& db, const std::string& userId,
                                                                      const std::optional<std::string>& sheet);
std::vector<TradeStats> toTradeStats(const std::vector<db::TradeStatsDataData>& rows);

// Keeps the records whose trade is among the user's live trades in live sheets of the template.
void keepTemplateTrades(db::AppDatabase& db, std::vector<TradeStats>& trades, const std::string& templateId,
                        const std::string& userId);
// The ticker equal to the symbol, ignoring case; records without a ticker go.
void keepSymbol(std::vector<TradeStats>& trades, const std::string& symbol);
// With either bound given: records without an entry date go, as do those before the
// from-instant and those after 23:59:59 local time of the to-date. A text that does not
// parse sets no bound. Texts without a zone are local time.
void keepEntryDates(std::vector<TradeStats>& trades, const std::optional<std::string>& dateFrom,
                    const std::optional<std::string>& dateTo);
// By entry date (stable), records without one last.
void sortByEntryDate(std::vector<TradeStats>& trades, bool newestFirst);

// ISO-8601 in UTC ending in "Z" of epoch milliseconds, or null.
Json isoUtcOrNull(const std::optional<int64_t>& epochMs);
// A number, or null when it is NaN or infinite.
Json finiteOrNull(double value);
// The summary object of StatisticsEngine::computeSummary over the records.
Json summaryJson(const std::vector<TradeStats>& trades);

}  // namespace vp::mcp

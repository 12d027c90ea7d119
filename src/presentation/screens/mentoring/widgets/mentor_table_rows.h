#pragma once
// The rows of the mentor's read-only table of a mentee's sheet: which trade maps show, in
// which order (filters, hidden trades, the latest N, the sort), and a trade map read as a
// `Trade` row for the fills dialog. Pure; the table runs it only when an input changes.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/database/tables/trades.h"
#include "domain/mentoring/mentor_filter.h"
#include "domain/utils/json.h"
#include "state/providers/mentee_snapshot_provider.h"

namespace vp {

struct MentorRowsInput {
  const std::vector<Json>* trades = nullptr;   // the sheet's trade maps, snapshot order; not owned
  const std::vector<Json>* columns = nullptr;  // all template columns; not owned
  mentoring::MentorFilterState filters;
  std::set<std::string> hiddenTradeIds;
  std::optional<state::MentorSortState> sort;
};

// `_processedTrades`: pointers into `*input.trades`, in display order. Filters on columns
// of data type "time" (other than holding time) do not apply in this table.
std::vector<const Json*> mentorProcessedTrades(const MentorRowsInput& input);

// The entry time (epoch ms) of a trade map for the latest-N rule, from the last
// ENTRY_DATETIME column, else the last ENTRY_DATE column with the last ENTRY_TIME one.
struct MentorEntryColumns {
  std::optional<std::string> dateTime, date, time;
};
MentorEntryColumns mentorEntryColumns(const std::vector<Json>& columns);
std::optional<int64_t> mentorEntryTime(const Json& trade, const MentorEntryColumns& columns);

// How the sort orders two cells under the column (negative: a first); missing cells last
// when ascending and first when descending.
int mentorCompareCells(const Json* a, const Json* b, const std::string& dataType, bool ascending);

// `_menteeTradeFromJson`: none without `id` or `user_id`.
std::optional<db::Trade> menteeTradeFromJson(const Json& map);

// The trade map's `id`, the empty text when missing or not a text.
std::string mentorTradeId(const Json& trade);
// The trade's cells: `data` when it is a map, else an empty map.
const Json& mentorTradeCells(const Json& trade);

}  // namespace vp

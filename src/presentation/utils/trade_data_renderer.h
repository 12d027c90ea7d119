#pragma once
// The trade panel a live session shows beside its screenshot, built from a trade of the
// local journal or from a mentee's trade as the mentor sees it. Pure: no widget, no state.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/template_columns.h"
#include "data/database/tables/trades.h"
#include "domain/models/setup_conditions.h"
#include "domain/utils/json.h"
#include "services/live_session/trade_data_payload.h"

namespace vp {
class DateTimeFormatter;

// One row per column in column order; an empty cell is filled by the cell fallback
// (no active risk, no excluded fees) before the column's type decides the row.
live::TradeDataPayload renderFromTrade(const db::Trade& trade, const std::vector<db::TemplateColumn>& columns,
                                       const SetupConditions& conditions, const DateTimeFormatter& formatter,
                                       int64_t indexInList, int64_t totalInList,
                                       const std::optional<std::string>& source);

// `columns`: objects with "id", "display_name", "data_type" and "semantic_type"; `trade`: an
// object with "id" and "data" (column id to value). No fallback and no chips.
live::TradeDataPayload renderFromMentorMap(const Json& columns, const DateTimeFormatter& formatter,
                                           int64_t indexInList, int64_t totalInList, const Json& trade);

// A column name in sentence case: "ENTRY PRICE" reads "Entry price".
std::string sentenceCaseText(const std::string& name);

}  // namespace vp

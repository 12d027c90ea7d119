#pragma once
// What a mentor's views read of one mentee's pulled data, each a family keyed by the
// mentee's user id. Only these least forms exist so far: no snapshot is pulled yet, so
// every family is empty (tests and the mentor's scope override them).
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/statistics/trade_stats.h"
#include "domain/utils/json.h"
#include "state/container/provider_container.h"

namespace vp::state {

// The dashboard's shared list type, kept free of its heavy header.
using TradeStatsList = std::vector<TradeStats>;
using TradeStatsListPtr = std::shared_ptr<const TradeStatsList>;

using JsonMapList = std::vector<Json>;
// Key (template id or sheet id) -> its list of maps.
using JsonMapListById = std::map<std::string, JsonMapList>;

// The mentee's statistics for the selected sheet (else the first shared one), after the
// mentor's filters and hidden trades, sorted.
extern const Family<TradeStatsListPtr, std::string> menteeDomainTradeStatsProvider;
// The mentee's shared sheets as maps ("id", "template_id"), without hidden ones.
extern const Family<JsonMapList, std::string> menteeSheetsProvider;
// The sheet the mentor selected, or none.
extern const NotifierFamily<ValueNotifier<std::optional<std::string>>, std::string> menteeSelectedSheetIdProvider;
// Template id -> its column maps by "sort_order" ("id", "semantic_type", "deleted_at",
// "dropdown_option_categories").
extern const Family<JsonMapListById, std::string> menteeTemplateColumnsProvider;
// Sheet id -> its live, shown trade maps ("id", "data").
extern const Family<JsonMapListById, std::string> menteeTradesBySheetProvider;

}  // namespace vp::state

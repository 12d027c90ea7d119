#include "state/providers/mentee_snapshot_provider.h"

namespace vp::state {

const Family<TradeStatsListPtr, std::string> menteeDomainTradeStatsProvider(
    "menteeDomainTradeStatsProvider",
    [](Ref&, const std::string&) { return std::make_shared<const TradeStatsList>(); });
const Family<JsonMapList, std::string> menteeSheetsProvider("menteeSheetsProvider",
                                                            [](Ref&, const std::string&) { return JsonMapList{}; });
const NotifierFamily<ValueNotifier<std::optional<std::string>>, std::string> menteeSelectedSheetIdProvider(
    "menteeSelectedSheetIdProvider",
    [](Ref&, const std::string&) { return std::make_shared<ValueNotifier<std::optional<std::string>>>(); });
const Family<JsonMapListById, std::string> menteeTemplateColumnsProvider(
    "menteeTemplateColumnsProvider", [](Ref&, const std::string&) { return JsonMapListById{}; });
const Family<JsonMapListById, std::string> menteeTradesBySheetProvider(
    "menteeTradesBySheetProvider", [](Ref&, const std::string&) { return JsonMapListById{}; });

}  // namespace vp::state

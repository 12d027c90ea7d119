#include "services/live_session/trade_data_payload.h"

namespace vp::live {

Json TradeDataPayload::toJson() const {
  Json h{{"indexInList", header.indexInList}, {"totalInList", header.totalInList}};
  if (header.source) h["source"] = *header.source;
  Json rowsJson = Json::array();
  for (const auto& r : rows) {
    Json row{{"label", r.label}, {"kind", r.kind}, {"display", r.display}};
    if (r.valueColor) row["valueColor"] = *r.valueColor;
    if (r.chips) {
      Json chips = Json::array();
      for (const auto& c : *r.chips) {
        Json chip{{"label", c.label}, {"color", c.color}};
        if (c.badge) chip["badge"] = *c.badge;
        chips.push_back(std::move(chip));
      }
      row["chips"] = std::move(chips);
    }
    rowsJson.push_back(std::move(row));
  }
  return Json{{"tradeId", tradeId}, {"header", std::move(h)}, {"rows", std::move(rowsJson)}};
}

}  // namespace vp::live

/*
 * Converts the trade panel between its structs and JSON. toJson() and fromJson() mirror each other
 * key by key, so a field added to one needs its counterpart in the other. Reading is all or
 * nothing: the first bad value in a header, row or chip throws out of fromJson(), and no partly
 * filled payload is returned.
 */
#include "services/live_session/trade_data_payload.h"

#include "services/live_session/live_json.h"

namespace vp::live {

Json TradeDataPayload::toJson() const {
  Json h{{"indexInList", header.indexInList}, {"totalInList", header.totalInList}};
  if (header.source) h["source"] = *header.source;
  Json rowsJson = Json::array();
  for (const auto& r : rows) {
    Json row{{"label", r.label}, {"kind", r.kind}, {"display", r.display}};
    if (r.valueColor) row["valueColor"] = *r.valueColor;
    // A set but empty list is written as "chips": [], which keeps it distinct from a row without
    // chips.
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

namespace {

TradeDataChip chipFromJson(const Json& map) {
  wire::requireObject(map, "a chip");
  return {wire::requireText(map, "label"), wire::requireTruncatedColor(map, "color"),
          wire::optionalText(map, "badge")};
}

TradeDataRow rowFromJson(const Json& map) {
  wire::requireObject(map, "a row");
  // The kind is taken as any text and is not checked against the known ones.
  TradeDataRow row{wire::requireText(map, "label"), wire::requireText(map, "kind"),
                   wire::requireText(map, "display"), std::nullopt, std::nullopt};
  // A null colour counts as unset; any other value has to be a valid number.
  if (!wire::member(map, "valueColor").is_null()) row.valueColor = wire::requireTruncatedColor(map, "valueColor");
  const Json& chips = wire::member(map, "chips");
  if (!chips.is_null()) {
    if (!chips.is_array()) throw LiveTypeError("\"chips\" must be an array");
    // Created before the loop so that an empty array reads back as a set, empty list.
    row.chips.emplace();
    for (const auto& c : chips) row.chips->push_back(chipFromJson(c));
  }
  return row;
}

}  // namespace

TradeDataPayload TradeDataPayload::fromJson(const Json& map) {
  wire::requireObject(map, "a trade data payload");
  TradeDataPayload p;
  p.tradeId = wire::requireText(map, "tradeId");
  const Json& h = wire::member(map, "header");
  wire::requireObject(h, "\"header\"");
  p.header.indexInList = wire::requireTruncated(h, "indexInList");
  p.header.totalInList = wire::requireTruncated(h, "totalInList");
  p.header.source = wire::optionalText(h, "source");
  const Json& rows = wire::member(map, "rows");
  if (!rows.is_array()) throw LiveTypeError("\"rows\" must be an array");
  for (const auto& r : rows) p.rows.push_back(rowFromJson(r));
  return p;
}

}  // namespace vp::live

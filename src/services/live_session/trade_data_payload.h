#pragma once
// The trade panel a live session shows its viewers beside the screenshot, in its wire form.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/utils/json.h"

namespace vp::live {

struct TradeDataHeader {
  int64_t indexInList = 0;
  int64_t totalInList = 0;
  std::optional<std::string> source;
  bool operator==(const TradeDataHeader&) const = default;
};

struct TradeDataChip {
  std::string label;
  uint32_t color = 0;  // ARGB
  std::optional<std::string> badge;
  bool operator==(const TradeDataChip&) const = default;
};

struct TradeDataRow {
  std::string label;
  std::string kind;  // "text", "number", "bool", "date", "chip", "multichip", "conditions"
  std::string display;
  std::optional<uint32_t> valueColor;
  std::optional<std::vector<TradeDataChip>> chips;
  bool operator==(const TradeDataRow&) const = default;
};

struct TradeDataPayload {
  std::string tradeId;
  TradeDataHeader header;
  std::vector<TradeDataRow> rows;
  bool operator==(const TradeDataPayload&) const = default;

  // Optional keys are written only when set.
  Json toJson() const;
  // Throws LiveTypeError for a missing or mistyped key; counts and colours may be any
  // number and are truncated.
  static TradeDataPayload fromJson(const Json& map);
};

}  // namespace vp::live

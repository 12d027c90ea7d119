/*
 * Declares the row type that holds a trade's statistics in memory, the companion built from
 * standard types, and the accessor for the mapping that joins them. The row is laid out for size
 * and cheap copies, so its member order and types differ from the companion's.
 */
#pragma once
// One flat, typed copy of a trade's semantic cells, rebuilt from the trade.

#include <cstdint>
#include <optional>
#include <string>

#include "data/database/table.h"
#include "domain/utils/optional_double.h"
#include "domain/utils/optional_int64.h"
#include "domain/utils/shared_text.h"

namespace vp::db {

struct TradeStatsDataData {
  // Shared with the domain records made from the row: a copy counts a reference.
  SharedString tradeId;
  SharedString userId;
  SharedText sheetId{};
  // The three entry fields can be absent independently, so the presence of one says nothing about
  // the others.
  OptionalInt64 entryDate{};
  OptionalInt64 entryTime{};
  OptionalInt64 entryAt{};
  SharedText ticker{};
  SharedText session{};
  SharedText direction{};
  SharedText scenarioResult{};
  SharedText tradeResult{};
  OptionalDouble rValue{};
  OptionalDouble rValueNet{};
  // The flags together, not each padded to 8 bytes between the texts and numbers.
  std::optional<bool> oneToOne{};
  // The one flag here that cannot be null; its initial false agrees with the column's SQL default
  // of 0.
  bool usePlannedRisk = false;
  // Three states: true, false and not recorded. Test for a value first, since treating null as
  // false would count unanswered trades as plans not followed.
  std::optional<bool> followedPlan{};
  OptionalInt64 entryQuality{};
  OptionalDouble maxR{};
  OptionalDouble maeR{};
  SharedText style{};
  SharedText stopType{};
  OptionalDouble riskDollars{};
  OptionalDouble plannedRiskDollars{};
  OptionalInt64 quantity{};
  OptionalDouble fee{};
  OptionalDouble totalFee{};
  OptionalDouble pnlGross{};
  OptionalDouble pnlNet{};
  OptionalDouble rDollars{};
  SharedText setup{};
  SharedText emotionBefore{};
  SharedText mistakeTags{};
  SharedText conditions{};
  OptionalDouble plannedRr{};
  SharedText higherTfBias{};
  OptionalInt64 exitTime{};
  SharedText asset{};
  // Member by member, so adding a field to the struct extends the comparison without further
  // edits.
  bool operator==(const TradeStatsDataData&) const = default;
};

// Members follow the column order, with usePlannedRisk after plannedRiskDollars, while the row
// keeps its flags together. Positional or designated initialisers written for one struct therefore
// do not carry over to the other.
struct TradeStatsDataCompanion {
  Value<std::string> tradeId;
  Value<std::string> userId;
  Value<std::optional<std::string>> sheetId;
  Value<std::optional<int64_t>> entryDate;
  Value<std::optional<int64_t>> entryTime;
  Value<std::optional<int64_t>> entryAt;
  Value<std::optional<std::string>> ticker;
  Value<std::optional<std::string>> session;
  Value<std::optional<std::string>> direction;
  Value<std::optional<std::string>> scenarioResult;
  Value<std::optional<std::string>> tradeResult;
  Value<std::optional<double>> rValue;
  Value<std::optional<double>> rValueNet;
  // Value wraps an optional bool here, so passing a null and passing false are different inputs.
  Value<std::optional<bool>> oneToOne;
  Value<std::optional<int64_t>> entryQuality;
  Value<std::optional<double>> maxR;
  Value<std::optional<double>> maeR;
  Value<std::optional<std::string>> style;
  Value<std::optional<std::string>> stopType;
  Value<std::optional<double>> riskDollars;
  Value<std::optional<double>> plannedRiskDollars;
  Value<bool> usePlannedRisk;
  Value<std::optional<int64_t>> quantity;
  Value<std::optional<double>> fee;
  Value<std::optional<double>> totalFee;
  Value<std::optional<double>> pnlGross;
  Value<std::optional<double>> pnlNet;
  Value<std::optional<double>> rDollars;
  Value<std::optional<std::string>> setup;
  Value<std::optional<bool>> followedPlan;
  Value<std::optional<std::string>> emotionBefore;
  Value<std::optional<std::string>> mistakeTags;
  Value<std::optional<std::string>> conditions;
  Value<std::optional<double>> plannedRr;
  Value<std::optional<std::string>> higherTfBias;
  Value<std::optional<int64_t>> exitTime;
  Value<std::optional<std::string>> asset;
};

const Table<TradeStatsDataData, TradeStatsDataCompanion>& tradeStatsDataTable();

}  // namespace vp::db

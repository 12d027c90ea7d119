#pragma once
// The denormalised values of one closed trade that every statistic reads. Immutable
// once built; lists of it are handed to the statistics functions, which only read them.
// Date-times are instants in Unix epoch milliseconds; "local" below means the
// machine's zone (vp::localZone()).
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "domain/utils/json.h"
#include "domain/utils/optional_int64.h"
#include "domain/utils/optional_double.h"
#include "domain/utils/shared_text.h"

namespace vp {

// A JSON map whose text or boolean field holds a value of another kind.
class TradeStatsFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TradeStats {
  // Fields in the order the passes over many records read them, so that each pass reads a
  // few cache lines of a record, not all of its 264 bytes: those every summary and
  // breakdown reads,
  OptionalDouble rValueNet;
  OptionalDouble pnlNet;
  OptionalDouble plannedRiskDollars;
  OptionalDouble riskDollars;
  SharedText tradeResult;
  SharedText direction;
  // those the summary reads,
  SharedText scenarioResult;
  SharedText higherTfBias;
  OptionalInt64 entryDate;  // local midnight of the entry day
  OptionalInt64 exitTime;
  OptionalDouble maxR;
  OptionalDouble maeR;
  OptionalDouble plannedRr;
  OptionalDouble fee;
  OptionalDouble totalFee;
  OptionalDouble pnlGross;
  std::optional<bool> oneToOne;
  std::optional<bool> followedPlan;
  // the breakdowns' group keys,
  SharedText session;  // one text or the JSON text of a list
  OptionalInt64 entryQuality;
  SharedText style;  // one text or the JSON text of a list
  SharedText emotionBefore;
  SharedText mistakeTags;  // one text or the JSON text of a list
  SharedText setup;
  // and the rest.
  SharedString tradeId;  // the statistics row's block
  SharedString userId;
  OptionalInt64 entryTime;  // full entry date-time (time-only: 1 Jan 1970 local)
  SharedText ticker;
  OptionalDouble rValue;
  SharedText stopType;
  OptionalInt64 quantity;
  OptionalDouble rDollars;
  SharedText conditions;   // JSON text
  SharedText asset;

  // Net result in R as every R statistic reads it: rValueNet, else pnlNet over the
  // planned risk, else over the actual risk; a zero risk is skipped, never divided by.
  std::optional<double> effectiveNetR() const {
    if (rValueNet) return rValueNet;
    if (!pnlNet) return std::nullopt;
    if (plannedRiskDollars && *plannedRiskDollars != 0) return *pnlNet / *plannedRiskDollars;
    if (riskDollars && *riskDollars != 0) return *pnlNet / *riskDollars;
    return std::nullopt;
  }

  // Snake_case keys. Lenient: unreadable numbers, dates and times become absent.
  // Throws TradeStatsFormatError when a text or boolean field holds another kind.
  static TradeStats fromJson(const Json& map);
  // Snake_case keys; date-times as ISO-8601 UTC text, "entry_at" carrying the full
  // entry time so that fromJson reads the record back.
  Json toJson() const;

  bool operator==(const TradeStats&) const = default;
};

}  // namespace vp

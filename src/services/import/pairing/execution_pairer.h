#pragma once
// Turns a statement's executions (any number of symbols) into round-trip trades with
// their fills. Pure functions; the input is never changed.
//
// Both strategies order the executions by time, keeping the file's order for equal
// times, so the same file always pairs the same way. Executions whose quantity is not a
// positive finite number are ignored, and positions still open when the list ends give
// no round trip.
#include <vector>

#include "services/import/records/import_records.h"

namespace vp {

// First-in-first-out lot matching: each part of a closing execution that closes part of
// an open lot is a round trip of its own, with one entry and one exit fill; commissions
// are apportioned by quantity. Round trips come in the order they closed. Only a side
// "sell" (any case) sells.
std::vector<PairedTrade> pairExecutionsFifo(const std::vector<Execution>& executions);

// Position cycles: a round trip lasts from the position leaving zero until it is back at
// zero (positions rounded to 8 decimals). An execution that takes the position through
// zero is split: |old position| units, with that share of its commission, close the
// cycle; the rest opens the next one in the other direction. Round trips come ordered by
// entry time. Only a side "buy" (any case) buys.
std::vector<PairedTrade> pairExecutionsByPosition(const std::vector<Execution>& executions);

}  // namespace vp

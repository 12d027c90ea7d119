#pragma once
// How long a trade was held.
#include <chrono>
#include <optional>

#include "domain/columns/column_ref.h"
#include "domain/utils/json.h"
#include "domain/utils/trade_cells.h"

namespace vp {

// Exit minus entry from the last ENTRY_DATETIME and EXIT_DATETIME columns (ISO-8601
// texts; without a zone in the machine's zone). nullopt when either is missing or
// unreadable, or the exit is not after the entry.
std::optional<std::chrono::microseconds> computeHoldingDuration(CellsRef cells, const ColumnRefs& columns);

}  // namespace vp

#pragma once
// What the time analysis reads of the sheet.
#include <set>
#include <string>

#include "state/container/provider_container.h"
#include "state/providers/trades_table_columns.h"

namespace vp::state {

// The semantic types of every column of the current template (empty while they load).
inline const Provider<std::set<std::string>> timeAnalysisColumnsProvider(
    "timeAnalysisColumnsProvider", [](Ref& ref) { return ref.watch(availableSemanticTypesProvider); });

}  // namespace vp::state

#pragma once
// Trades hidden from a grid for this run: the user's own sheet (hiddenTradeIdsProvider)
// and, per mentee, the mentor's read-only tables. Never stored.
#include <memory>
#include <string>

#include "state/container/provider_container.h"
#include "state/providers/trades_table_selection.h"

namespace vp::state {

// Keyed by the mentee's user id.
inline const NotifierFamily<ValueNotifier<TextSet>, std::string> mentorHiddenTradeIdsProvider(
    "mentorHiddenTradeIdsProvider",
    [](Ref&, const std::string&) { return std::make_shared<ValueNotifier<TextSet>>(); });

}  // namespace vp::state

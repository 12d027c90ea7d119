#pragma once
// The wait for a container's first read of the sheet's statistics rows, which runs on a
// worker when an application runs and the sheet is large.
#include <cstddef>

#include "event_loop_wait.h"
#include "state/container/provider_container.h"
#include "state/providers/trades_table_currency.h"

namespace vp::bench {

// The rows the stream holds once its first read is done; 0 when it never comes.
inline size_t loadedStatsRows(state::ProviderContainer& c) {
  waitUntil([&] { return !c.read(state::tradeStatsStreamProvider).isLoading(); });
  const auto& rows = c.read(state::tradeStatsStreamProvider).value;
  return rows ? rows->size() : 0;
}

}  // namespace vp::bench

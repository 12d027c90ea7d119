#pragma once
// A trade's live screenshots, newest first, following the table; and how many there are.
#include <cstdint>
#include <string>
#include <vector>

#include "data/database/tables/trade_images.h"
#include "state/container/provider_container.h"
#include "state/providers/stream_notifier.h"

namespace vp::state {

using TradeImageList = std::vector<db::TradeImage>;

// Keyed by trade id.
extern const NotifierFamily<StreamNotifier<TradeImageList>, std::string> tradeImagesProvider;
// The length of the trade's latest screenshot list; 0 until one has arrived.
extern const Family<int64_t, std::string> tradeImageCountProvider;

}  // namespace vp::state

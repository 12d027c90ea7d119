#pragma once
// A trade's live screenshots, newest first, following the table; and how many there are.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "data/database/tables/setup_images.h"
#include "data/database/tables/trade_images.h"
#include "state/container/provider_container.h"
#include "state/providers/stream_notifier.h"

namespace vp::state {

using TradeImageList = std::vector<db::TradeImage>;

// Keyed by trade id.
extern const NotifierFamily<StreamNotifier<TradeImageList>, std::string> tradeImagesProvider;
// The length of the trade's latest screenshot list; 0 until one has arrived.
extern const Family<int64_t, std::string> tradeImageCountProvider;

// The screenshot files (of trades and of setups) this machine is fetching from the cloud
// after a pull: a screen shows a placeholder for them rather than "Image not available",
// and the picture once it lands.
struct TradeImageFetches {
  std::set<std::string> fetching;  // image ids queued or under way
  std::set<std::string> failed;    // the last try failed; tried again after a later pull
  int64_t landed = 0;              // files landed so far: a change means "read the file again"
  bool operator==(const TradeImageFetches&) const = default;
};

class TradeImageFetchesNotifier : public Notifier<TradeImageFetches> {
 public:
  void queued(const std::string& imageId);
  void landed(const std::string& imageId);
  void failed(const std::string& imageId);
};

extern const NotifierProvider<TradeImageFetchesNotifier> tradeImageFetchesProvider;

// Whether a screenshot whose file is not here yet is on its way: being fetched, or in the
// cloud and not failed lately while cloud storage is on (`cloudStorageOn`).
bool tradeImageOnItsWay(const TradeImageFetches& fetches, const db::TradeImage& image, bool cloudStorageOn);
// The same for a setup's image, whose file the same fetch brings.
bool setupImageOnItsWay(const TradeImageFetches& fetches, const db::SetupImage& image, bool cloudStorageOn);

}  // namespace vp::state

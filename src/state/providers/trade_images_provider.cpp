#include "state/providers/trade_images_provider.h"

#include "data/database/app_database.h"
#include "data/database/daos/trade_images_dao.h"
#include "state/providers/database_provider.h"

namespace vp::state {

const NotifierFamily<StreamNotifier<TradeImageList>, std::string> tradeImagesProvider(
    "tradeImagesProvider", [](Ref& ref, const std::string& tradeId) {
      auto db = ref.watch(databaseProvider);
      return StreamNotifier<TradeImageList>::start([db, tradeId](auto onRows, auto onError) {
        return db->tradeImagesDao().watchImagesForTrade(tradeId, onRows, onError);
      });
    });

const Family<int64_t, std::string> tradeImageCountProvider(
    "tradeImageCountProvider", [](Ref& ref, const std::string& tradeId) {
      return static_cast<int64_t>(StreamNotifier<TradeImageList>::liveValue(ref.watch(tradeImagesProvider(tradeId))).size());
    });

void TradeImageFetchesNotifier::queued(const std::string& imageId) {
  TradeImageFetches next = state();
  next.fetching.insert(imageId);
  next.failed.erase(imageId);
  setState(std::move(next));
}

void TradeImageFetchesNotifier::landed(const std::string& imageId) {
  TradeImageFetches next = state();
  next.fetching.erase(imageId);
  next.failed.erase(imageId);
  ++next.landed;
  setState(std::move(next));
}

void TradeImageFetchesNotifier::failed(const std::string& imageId) {
  TradeImageFetches next = state();
  next.fetching.erase(imageId);
  next.failed.insert(imageId);
  setState(std::move(next));
}

const NotifierProvider<TradeImageFetchesNotifier> tradeImageFetchesProvider(
    "tradeImageFetchesProvider", [](Ref&) { return std::make_shared<TradeImageFetchesNotifier>(); });

namespace {

bool imageOnItsWay(const TradeImageFetches& fetches, const std::string& id, bool named, bool uploaded,
                   bool cloudStorageOn) {
  if (fetches.fetching.count(id)) return true;
  return cloudStorageOn && named && uploaded && !fetches.failed.count(id);
}

}  // namespace

bool tradeImageOnItsWay(const TradeImageFetches& fetches, const db::TradeImage& image, bool cloudStorageOn) {
  return imageOnItsWay(fetches, image.id, image.localPath.has_value(), image.uploadedAt.has_value(), cloudStorageOn);
}

bool setupImageOnItsWay(const TradeImageFetches& fetches, const db::SetupImage& image, bool cloudStorageOn) {
  return imageOnItsWay(fetches, image.id, image.localPath.has_value(), image.uploadedAt.has_value(), cloudStorageOn);
}

}  // namespace vp::state

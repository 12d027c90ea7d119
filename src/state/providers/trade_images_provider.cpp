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

}  // namespace vp::state

#include "state/providers/trade_detail_provider.h"

#include <cstdio>

#include "data/database/app_database.h"
#include "data/database/daos/trades_dao.h"
#include "domain/compute/cell_readers.h"
#include "domain/utils/unicode.h"
#include "state/providers/trades_table_columns.h"
#include "state/providers/trades_table_provider.h"

namespace vp::state {

namespace {

std::string keyOf(const void* db, const std::string& tradeId) {
  char address[32];
  std::snprintf(address, sizeof address, "%p", db);
  return std::string(address) + "/" + tradeId;
}

// Unreadable text is no value, never an error.
std::optional<Json> decoded(const SharedText& text) {
  if (!text || text->empty()) return std::nullopt;
  Json value = Json::parse(*text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

const Json* provenanceOf(const db::Trade& trade) {
  if (!trade.data.is_object()) return nullptr;
  auto it = trade.data.find("_provenance");
  if (it == trade.data.end() || !it->is_object()) return nullptr;
  return &*it;
}

bool provenanceKindIs(const Json* provenance, const char* kind) {
  if (!provenance) return false;
  auto it = provenance->find("kind");
  return it != provenance->end() && it->is_string() && it->get<std::string>() == kind;
}

template <class T, class F>
AsyncValue<T> guarded(F&& read) {
  try {
    return AsyncValue<T>::data(read());
  } catch (const std::exception& e) {
    return AsyncValue<T>::failure(e.what());
  }
}

std::optional<std::string> anchorCell(Ref& ref, const char* semanticType, bool lowerCase) {
  const auto& anchorId = ref.watch(mergeAnchorIdProvider);
  if (!anchorId) return std::nullopt;
  const auto& trades = StreamNotifier<TradeList>::liveValue(ref.watch(rawTradesProvider));
  const db::Trade* anchor = nullptr;
  for (const auto& t : trades)
    if (t->id == *anchorId) {
      anchor = t.get();
      break;
    }
  if (!anchor) return std::nullopt;
  const auto& columns = StreamNotifier<ColumnList>::liveValue(ref.watch(allColumnsProvider));
  const db::TemplateColumn* column = nullptr;
  for (const auto& c : columns)
    if (c.semanticType && *c.semanticType == semanticType) {
      column = &c;
      break;
    }
  if (!column) return std::nullopt;
  auto text = cellTextAt(anchor->data, column->id);
  if (!text) return std::nullopt;
  std::string value = trimUtf8(*text);
  if (lowerCase) value = toLowerUtf8(value);
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::string toKeyText(const FillsForTradeArgs& k) { return keyOf(k.db.get(), k.tradeId); }
std::string toKeyText(const VerifiedFillCountArgs& k) { return keyOf(k.db.get(), k.tradeId); }
std::string toKeyText(const TradeProvenanceArgs& k) { return keyOf(k.db.get(), k.tradeId); }

std::optional<std::string> mergedIntoIdOf(const db::Trade& trade) {
  auto value = decoded(trade.rare->linkedTradeIds);
  if (!value || !value->is_object()) return std::nullopt;
  auto it = value->find("mergedInto");
  if (it == value->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<TradeProvenance> loadTradeProvenance(db::AppDatabase& db, const std::string& tradeId) {
  auto& trades = db.tradesDao();
  auto trade = trades.getTradeById(tradeId);
  if (!trade) return std::nullopt;

  const Json* provenance = provenanceOf(*trade);
  if (provenanceKindIs(provenance, "split_child")) {
    auto it = provenance->find("parent");
    if (it == provenance->end()) return std::nullopt;
    auto parentId = cellValueText(*it);
    if (!parentId) return std::nullopt;
    auto parent = trades.getTradeById(*parentId);
    if (!parent) return std::nullopt;
    return SplitChildProvenance{std::move(*parent)};
  }

  auto linked = decoded(trade->rare->linkedTradeIds);
  if (!linked || !linked->is_array()) return std::nullopt;
  std::vector<std::string> ids;
  for (const auto& element : *linked)
    if (auto text = cellValueText(element)) ids.push_back(*text);
  if (ids.empty()) return std::nullopt;

  MergeAnchorProvenance result;
  for (const auto& id : ids) {
    auto child = trades.getTradeById(id);
    if (!child || !child->rare->deletedAt) continue;
    auto into = mergedIntoIdOf(*child);
    if (!into || *into != trade->id) continue;
    const Json* marker = provenanceOf(*child);
    bool complete = provenanceKindIs(marker, "merge_child");
    if (complete) {
      auto fills = marker->find("fillIds");
      complete = fills != marker->end() && fills->is_array();
    }
    if (!complete) result.canUnmerge = false;
    result.children.push_back(std::move(*child));
  }
  if (result.children.empty()) return std::nullopt;
  return result;
}

const NotifierFamily<StreamNotifier<FillList>, FillsForTradeArgs> fillsForTradeProvider(
    "fillsForTradeProvider", [](Ref&, const FillsForTradeArgs& key) {
      auto db = key.db;
      const std::string tradeId = key.tradeId;
      return StreamNotifier<FillList>::start([db, tradeId](auto onRows, auto onError) {
        return db->tradeFillsDao().watchFillsForTrade(tradeId, onRows, onError);
      });
    });

const Family<AsyncValue<db::VerifiedFillCount>, VerifiedFillCountArgs> verifiedFillCountProvider(
    "verifiedFillCountProvider", [](Ref&, const VerifiedFillCountArgs& key) {
      return guarded<db::VerifiedFillCount>([&] { return key.db->tradeFillsDao().countVerifiedForTrade(key.tradeId); });
    });

const Family<AsyncValue<bool>, VerifiedFillCountArgs> isMergeAnchorProvider(
    "isMergeAnchorProvider", [](Ref&, const VerifiedFillCountArgs& key) {
      return guarded<bool>([&] { return key.db->tradesDao().hasMergedChildrenFor(key.tradeId); });
    });

const Family<AsyncValue<std::optional<TradeProvenance>>, TradeProvenanceArgs> tradeProvenanceProvider(
    "tradeProvenanceProvider", [](Ref&, const TradeProvenanceArgs& key) {
      return guarded<std::optional<TradeProvenance>>([&] { return loadTradeProvenance(*key.db, key.tradeId); });
    });

const Provider<std::optional<std::string>> mergeAnchorTickerProvider(
    "mergeAnchorTickerProvider", [](Ref& ref) { return anchorCell(ref, "TICKER", false); });
const Provider<std::optional<std::string>> mergeAnchorDirectionProvider(
    "mergeAnchorDirectionProvider", [](Ref& ref) { return anchorCell(ref, "DIRECTION", true); });

void invalidateTradeDetailFor(ProviderContainer& container, const std::shared_ptr<db::AppDatabase>& db,
                              const std::vector<std::string>& tradeIds) {
  for (const auto& id : tradeIds) {
    container.invalidate(tradeProvenanceProvider(TradeProvenanceArgs{db, id}));
    container.invalidate(isMergeAnchorProvider(VerifiedFillCountArgs{db, id}));
    container.invalidate(verifiedFillCountProvider(VerifiedFillCountArgs{db, id}));
  }
}

}  // namespace vp::state

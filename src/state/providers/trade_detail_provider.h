#pragma once
// What the trade detail and the trades grid know of one trade's executions and of its
// merge and split history, and the trades grid's merge mode.
//
// The keyed families take the database instance in their key: two keys are equal only for
// the very same database and an equal trade id, so a scoped override that supplies another
// database's fills (a mentee's) never shares a value with the local one.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "data/database/daos/trade_fills_dao.h"
#include "data/database/tables/trade_fills.h"
#include "data/database/tables/trades.h"
#include "state/container/provider_container.h"
#include "state/providers/stream_notifier.h"

namespace vp::db {
class AppDatabase;
}

namespace vp::state {

// Family keys: the database (not owned, compared by identity) and the trade id.
struct FillsForTradeArgs {
  std::shared_ptr<db::AppDatabase> db;
  std::string tradeId;
  bool operator==(const FillsForTradeArgs& o) const { return db.get() == o.db.get() && tradeId == o.tradeId; }
};
struct VerifiedFillCountArgs {
  std::shared_ptr<db::AppDatabase> db;
  std::string tradeId;
  bool operator==(const VerifiedFillCountArgs& o) const { return db.get() == o.db.get() && tradeId == o.tradeId; }
};
struct TradeProvenanceArgs {
  std::shared_ptr<db::AppDatabase> db;
  std::string tradeId;
  bool operator==(const TradeProvenanceArgs& o) const { return db.get() == o.db.get() && tradeId == o.tradeId; }
};
std::string toKeyText(const FillsForTradeArgs& k);
std::string toKeyText(const VerifiedFillCountArgs& k);
std::string toKeyText(const TradeProvenanceArgs& k);

// The trades this trade was combined from, in the anchor's link order (never empty).
struct MergeAnchorProvenance {
  std::vector<db::Trade> children;
  bool canUnmerge = true;  // every child carries a full merge-child marker
  bool operator==(const MergeAnchorProvenance&) const = default;
};
struct SplitChildProvenance {
  db::Trade parent;
  bool operator==(const SplitChildProvenance&) const = default;
};
using TradeProvenance = std::variant<MergeAnchorProvenance, SplitChildProvenance>;

using FillList = std::vector<db::TradeFill>;

// Live fills of the trade, earliest first, following the fills table.
extern const NotifierFamily<StreamNotifier<FillList>, FillsForTradeArgs> fillsForTradeProvider;
// Read once per key and held for the run.
extern const Family<AsyncValue<db::VerifiedFillCount>, VerifiedFillCountArgs> verifiedFillCountProvider;
extern const Family<AsyncValue<bool>, VerifiedFillCountArgs> isMergeAnchorProvider;
extern const Family<AsyncValue<std::optional<TradeProvenance>>, TradeProvenanceArgs> tradeProvenanceProvider;

// The provenance of the trade as stored now (one read per linked trade).
std::optional<TradeProvenance> loadTradeProvenance(db::AppDatabase& db, const std::string& tradeId);

// Merge mode of the trades grid: on while an anchor id is held.
inline const NotifierProvider<ValueNotifier<std::optional<std::string>>> mergeAnchorIdProvider(
    "mergeAnchorIdProvider", [](Ref&) { return std::make_shared<ValueNotifier<std::optional<std::string>>>(); });
// The trades chosen to merge into the anchor, in the order they were chosen.
inline const NotifierProvider<ValueNotifier<std::vector<std::string>>> mergeSelectedChildrenIdsProvider(
    "mergeSelectedChildrenIdsProvider", [](Ref&) { return std::make_shared<ValueNotifier<std::vector<std::string>>>(); });
// Whether merged trades show their child trades, for this run.
inline const NotifierProvider<ValueNotifier<bool>> showMergedChildrenProvider(
    "showMergedChildrenProvider", [](Ref&) { return std::make_shared<ValueNotifier<bool>>(false); });

// The anchor's TICKER cell trimmed, and its DIRECTION cell trimmed and lower-cased; none
// outside merge mode, for an anchor not among the raw trades, without such a column or
// for blank text.
extern const Provider<std::optional<std::string>> mergeAnchorTickerProvider;
extern const Provider<std::optional<std::string>> mergeAnchorDirectionProvider;

// The anchor a merged child was folded into: `linked_trade_ids` as a JSON object whose
// "mergedInto" is text. Anything else, unreadable JSON included, gives none.
std::optional<std::string> mergedIntoIdOf(const db::Trade& trade);
inline bool isMergedChildRow(const db::Trade& trade) { return mergedIntoIdOf(trade).has_value(); }

// The once-per-key values above (provenance, merge anchor, verified count) are held for the
// run; every merge, unmerge, split and unsplit calls this right after it commits, with the
// ids it touched, so that the banner, the grid's merge icon and the share card follow.
void invalidateTradeDetailFor(ProviderContainer& container, const std::shared_ptr<db::AppDatabase>& db,
                              const std::vector<std::string>& tradeIds);

}  // namespace vp::state

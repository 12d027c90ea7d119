#pragma once
// Summary metrics and the detailed breakdown of the trades the grid shows.
//
// One change of the trades in view hands the banner's figures (summary, breakdown and every
// chip's text) to BannerFiguresNotifier, which makes them on a worker for a large list: changes that come while one is being made are taken
// together into the next one, results are applied in the order they were asked for, and
// the last change always wins.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/trade_stats_data.h"
#include "domain/statistics/breakdown_index.h"
#include "domain/statistics/breakdown_parts.h"
#include "domain/statistics/group_metrics.h"
#include "domain/statistics/metric_chip_data.h"
#include "domain/statistics/metrics_banner_model.h"
#include "domain/statistics/statistics_engine.h"
#include "domain/statistics/summary_metrics.h"
#include "state/container/provider_container.h"

namespace vp::state {

// The statistics rows of the trades in view: matched against the displayed trades only
// while a filter or selection is active, minus hidden trades, in the effective currencies.
extern const Provider<std::vector<db::TradeStatsDataData>> filteredTradeStatsProvider;

// The right level, bias and setup answers of every trade of the raw list, in one table (only
// trades with an answer are held: a missing one reads as no answer), null when the template
// has none of these columns. Kept between makes and changed only for the trades whose row
// changed. A large list's table made whole is left to the worker that makes the banner's
// figures: until then `pending` stands in for it, and `made()` gives it, made first when
// needed.
class FlagMapsMake;
struct TradeFlagMaps {
  // Bits of the flags the template has a column for, as the answers hold them (a yes and a
  // no each).
  static constexpr uint8_t kLevel = 3u << FlagAnswers::kLevelShift, kBias = 3u << FlagAnswers::kBiasShift,
                           kSetup = 3u << FlagAnswers::kSetupShift;
  std::shared_ptr<const FlagAnswers> answers;
  uint8_t columns = 0;
  // How many workers read the answers now: while any does, a change is made in a copy.
  std::shared_ptr<std::atomic<int>> readers;
  std::shared_ptr<FlagMapsMake> pending;
  // The answers, made here first while pending (once, whichever thread asks first).
  TradeFlagMaps made() const;
};
extern const Provider<TradeFlagMaps> tradeFlagMapsProvider;
// Lets go of the trades the flag answers were last made from (they are made whole next time).
void forgetFlagMapsTrades(ProviderContainer& container);

// What the banner's figures are made from: the records in view (the domain list itself
// when nothing narrows it), the flag answers and the currency the banner shows. Shared;
// the flag answers may still change on this thread until a worker takes them.
struct BannerInputs {
  std::shared_ptr<const StatisticsEngine::List> trades;
  // The trades' ids as the breakdown's index takes them, place for place, where the records
  // keep them (null: the make works them out, a pass over every trade's id).
  std::shared_ptr<const std::vector<uint64_t>> idHashes;
  TradeFlagMaps flags;
  std::optional<std::string> currencySymbol;
  // What the banner's model is made with: the current sheet's pins and the mixed-currency
  // rule.
  std::vector<MetricId> pins;
  bool mixedCurrency = false;
};
extern const Provider<std::shared_ptr<const BannerInputs>> bannerInputsProvider;

// The banner's figures of one change of its inputs.
struct BannerFigures {
  SummaryMetrics summary;
  DetailedBreakdown breakdown;
  ChipList chips;  // every chip the banner reads, with its text (buildBannerChips)
  // The banner's model of the chips, made beside them (with a group per trade it is some
  // 100,000 chips: no work for the UI thread), with the pins and the rule it was made
  // with: without the mixed-currency rule it holds `chips` itself, not a copy. Null in
  // figures made before any inputs.
  std::shared_ptr<const MetricsBannerModel> model;
  std::vector<MetricId> modelPins;
  bool modelMixedCurrency = false;
  // The figures themselves; the model follows from them.
  bool operator==(const BannerFigures& o) const {
    return summary == o.summary && breakdown == o.breakdown && chips == o.chips;
  }
};

// A large list's figures kept with the groups they were made from, so that the next make
// after a change of a few trades makes again only the groups those trades left or joined.
struct FollowedFigures {
  BreakdownIndex index;
  std::shared_ptr<const BannerFigures> figures;  // what the index was last made or moved on with
  bool patched = false;  // the last make copied the groups it did not reach from before
};

// The figures of the latest inputs: made at once for a small list, else on a worker.
class BannerFiguresNotifier : public Notifier<std::shared_ptr<const BannerFigures>> {
 public:
  // Lists of at least this many trades are made on a worker (on the application's thread
  // only); 0 sends every list there.
  static constexpr size_t kDefaultMinTradesOnWorker = 2000;
  static void setMinTradesOnWorker(size_t trades);

  BannerFiguresNotifier();
  ~BannerFiguresNotifier() override;

  // Makes the figures of `inputs`, replacing any asked for before.
  void submit(std::shared_ptr<const BannerInputs> inputs);
  // While `hold` answers true, nothing new is started (the rows are being read again, or a
  // commit's trades are in and its statistics rows not yet, and the figures would be made
  // twice).
  void setHoldWhile(std::function<bool()> hold) { _hold = std::move(hold); }
  // The change the state holds the figures of, and the latest asked for.
  uint64_t appliedSerial() const { return _applied; }
  uint64_t submittedSerial() const { return _submitted; }
  bool settled() const { return _applied == _submitted; }

  static BannerFigures make(const BannerInputs& inputs);
  // What a make reads of a list alone (the trades' ids as the breakdown's index takes them,
  // and the summary), made on a thread of its own while the make is held: a make waits for a
  // commit's trades as well as its records. The list is held meanwhile, so it cannot change
  // in place under them.
  struct EarlyFigures {
    std::shared_ptr<const StatisticsEngine::List> trades;
    std::shared_future<std::vector<uint64_t>> ids;
    std::shared_future<SummaryMetrics> summary;
  };
  // The same figures, made from `followed` (the last ones and their groups; null: none)
  // when few trades changed since, which is then moved on (or made anew, or let go). The
  // ids and summary are `early`'s when it is of the inputs' very list.
  static std::shared_ptr<const BannerFigures> make(const BannerInputs& inputs,
                                                   std::shared_ptr<FollowedFigures>& followed,
                                                   const EarlyFigures* early = nullptr);

 private:
  struct Alive;
  void _startNext();
  void _trimSoon();
  void _startEarly(const std::shared_ptr<const BannerInputs>& inputs);

  // The quiet after the last make before its leftovers go back to the system.
  static constexpr int kTrimAfterMs = 1000;
  uint64_t _trimsAsked = 0;

  std::shared_ptr<Alive> _alive;
  // Not held while waiting: the holder's own value keeps it alive until a newer one
  // replaces it (and is submitted), so that the lists it shares can change in place.
  std::weak_ptr<const BannerInputs> _latest;
  uint64_t _submitted = 0;
  uint64_t _applied = 0;
  bool _running = false;
  bool _scheduled = false;
  bool _holdLookPending = false;
  std::function<bool()> _hold;
  // Handed to the worker with each make and back with its figures.
  std::shared_ptr<FollowedFigures> _followed;
  // Of the latest list while the make was held, until a make takes it.
  std::shared_ptr<const EarlyFigures> _early;
};
extern const NotifierProvider<BannerFiguresNotifier> bannerFiguresProvider;

// A banner model of at least this many chips is let go on a worker when its holder is the
// last one.
inline constexpr size_t kMinChipsLetGoOffThread = 4096;

extern const Provider<SummaryMetrics> summaryMetricsProvider;
extern const Provider<DetailedBreakdown> detailedBreakdownProvider;

}  // namespace vp::state

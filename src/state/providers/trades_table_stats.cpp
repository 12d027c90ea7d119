#include "state/providers/trades_table_stats.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "data/database/helpers/parallel_slices.h"
#include "domain/statistics/breakdown_parts.h"
#include "domain/statistics/report/best_worst_breakdown.h"
#include "domain/statistics/metric_definitions.h"
#include "domain/statistics/statistics_engine.h"
#include "domain/utils/log.h"
#include "services/platform/worker_pool.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/hidden_trades_provider.h"
#include "state/providers/idle_memory.h"
#include "state/providers/pinned_metrics_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/stream_notifier.h"
#include "state/providers/trade_stats_stream.h"
#include "state/providers/trades_table_columns.h"
#include "state/providers/trades_table_currency.h"
#include "state/providers/trades_display_pipeline.h"
#include "state/providers/trades_table_provider.h"

namespace vp::state {

namespace {

bool anyFilterOrSelection(Ref& ref) {
  for (const auto& [key, text] : ref.watch(filterStateProvider))
    if (!text.empty()) return true;
  return !ref.watch(selectedContextProvider).empty() || !ref.watch(selectedSourceProvider).empty() ||
         !ref.watch(selectedAssetClassProvider).empty();
}

}  // namespace

namespace {

// Hands the place of each statistics record in view to `take`, in the order the rows are
// read (newest entry date first): matched against the displayed trades only while a filter
// or selection is active, minus hidden trades, in the effective currencies. Both holders
// below read the records through it, so what they make is made without a copy in between.
template <class Take>
void forEachRowInView(Ref& ref, Take take) {
  const auto& records = StreamNotifier<TradeStatsRecords>::liveValue(ref.watch(tradeStatsStreamProvider));
  const TradeStatsList& list = records.list();
  std::optional<std::unordered_set<std::string_view>> shown;
  if (anyFilterOrSelection(ref)) {
    shown.emplace();
    for (const auto& t : ref.watch(displayTradesProvider)) shown->insert(t->id);
  }
  const auto& hidden = ref.watch(hiddenTradeIdsProvider);
  const auto& effective = ref.watch(effectiveCurrencyProvider);
  for (const uint32_t place : records.newestFirst()) {
    const TradeStats& r = list[place];
    if (shown && !shown->count(r.tradeId)) continue;
    if (!hidden.empty() && hidden.count(r.tradeId)) continue;
    if (!effective.empty() &&
        (!r.asset || std::find(effective.begin(), effective.end(), *r.asset) == effective.end()))
      continue;
    take(records, place);
  }
}

}  // namespace

const Provider<std::vector<db::TradeStatsDataData>> filteredTradeStatsProvider(
    "filteredTradeStatsProvider", [](Ref& ref) {
      std::vector<db::TradeStatsDataData> rows;
      forEachRowInView(ref, [&](const TradeStatsRecords& records, size_t place) { rows.push_back(records.rowAt(place)); });
      return rows;
    });

namespace {

// The flag answers last made and what they were made from, kept between makes (owned by
// the container), so that a commit that changed a few trades reads only those again: in
// the same table when nothing else holds it, else in a copy.
struct FlagMapsCache {
  std::string columnIds[3];  // empty: the template has no such column
  // The raw list the answers are of, shared with a whole make handed on: one copy of a
  // large list's pointers (each counts a reference on every trade, on the UI thread).
  std::shared_ptr<const TradeList> trades = std::make_shared<const TradeList>();
  std::shared_ptr<FlagAnswers> answers;
  std::shared_ptr<std::atomic<int>> readers = std::make_shared<std::atomic<int>>(0);
  // The whole make of `trades` handed on instead of the answers; taken up once made.
  std::shared_ptr<FlagMapsMake> pending;
};

const Provider<std::shared_ptr<FlagMapsCache>> flagMapsCacheProvider(
    "flagMapsCacheProvider", [](Ref&) { return std::make_shared<FlagMapsCache>(); });

// Past this many changed trades the answers are made again from the whole list.
constexpr size_t kMaxFlagTradesFollowed = 256;

// The flags the columns found are of.
uint8_t columnsOf(const std::string (&columnIds)[3]) {
  constexpr uint8_t kBits[3] = {TradeFlagMaps::kLevel, TradeFlagMaps::kBias, TradeFlagMaps::kSetup};
  uint8_t columns = 0;
  for (int i = 0; i < 3; ++i)
    if (!columnIds[i].empty()) columns |= kBits[i];
  return columns;
}

// Reads the answers of the trades' cells.
class AnswerCells {
 public:
  explicit AnswerCells(const std::string (&columnIds)[3]) {
    for (int i = 0; i < 3; ++i)
      if (!columnIds[i].empty()) _cells[i].emplace(columnIds[i]);
  }
  uint8_t of(const db::Trade& t) const {
    constexpr unsigned kShifts[3] = {FlagAnswers::kLevelShift, FlagAnswers::kBiasShift, FlagAnswers::kSetupShift};
    uint8_t bits = 0;
    for (int i = 0; i < 3; ++i)
      if (_cells[i]) bits |= FlagAnswers::bitsOf(toBoolOrNull(_cells[i]->find(t.data)), kShifts[i]);
    return bits;
  }

 private:
  std::optional<CellLocator> _cells[3];
};

// Only answers are held: the breakdown reads a missing one as no answer.
template <class Trades>
void putAnswers(const std::string (&columnIds)[3], FlagAnswers& answers, const Trades& trades) {
  const AnswerCells cells(columnIds);
  for (const auto& t : trades) answers.set(t->id, cells.of(*t));
}

}  // namespace

class FlagMapsMake {
 public:
  FlagMapsMake(const std::string (&columnIds)[3], std::shared_ptr<const TradeList> trades)
      : _trades(std::move(trades)) {
    for (int i = 0; i < 3; ++i) _columnIds[i] = columnIds[i];
  }
  // Makes the answers once; a second caller waits for the first.
  void run() {
    std::call_once(_once, [this] {
      // Every trade read first: the table is then made to its size at once.
      const AnswerCells cells(_columnIds);
      const TradeList& trades = *_trades;
      std::vector<uint8_t> bits(trades.size());
      size_t held = 0, text = 0;
      for (size_t i = 0; i < trades.size(); ++i)
        if ((bits[i] = cells.of(*trades[i]))) {
          ++held;
          text += trades[i]->id.size();
        }
      answers = std::make_shared<FlagAnswers>();
      answers->reserve(held, text);
      for (size_t i = 0; i < trades.size(); ++i)
        if (bits[i]) answers->set(trades[i]->id, bits[i]);
      _trades.reset();
      _done = true;
    });
  }
  bool done() const { return _done.load(); }

  std::shared_ptr<FlagAnswers> answers;

 private:
  std::string _columnIds[3];
  std::shared_ptr<const TradeList> _trades;
  std::once_flag _once;
  std::atomic<bool> _done{false};
};

TradeFlagMaps TradeFlagMaps::made() const {
  if (!pending) return *this;
  pending->run();
  return TradeFlagMaps{pending->answers, columns, readers, nullptr};
}

namespace {

// Lists of at least this many trades have their figures, and their flag answers made whole,
// made on a worker.
std::atomic<size_t> minTradesOnWorker{BannerFiguresNotifier::kDefaultMinTradesOnWorker};

// Brings the cache's answers up to date with `raw` (null while nothing is read).
TradeFlagMaps updateFlagMaps(FlagMapsCache& cache, const ColumnList& columns, const TradeList* raw) {
  static const char* const kTypes[3] = {"RIGHT_LEVEL", "RIGHT_BIAS", "RIGHT_SETUP"};
  std::string ids[3];
  bool anyFlag = false;
  for (int i = 0; i < 3; ++i)
    if (const auto* column = firstOfType(columns, kTypes[i])) {
      ids[i] = column->id;
      anyFlag = true;
    }
  if (!raw || !anyFlag) {
    cache = {};
    return TradeFlagMaps{};
  }
  const TradeList& trades = *raw;
  // A whole make handed on is taken up once made; one still to be made is made again from
  // the latest list.
  if (cache.pending) {
    cache.answers = cache.pending->done() ? cache.pending->answers : nullptr;
    cache.pending.reset();
  }

  // The trades whose record is not the one the answers were made from, and those gone.
  std::vector<const db::Trade*> added, removed;
  bool whole = !cache.answers;
  for (int i = 0; i < 3 && !whole; ++i) whole = cache.columnIds[i] != ids[i];
  const TradeList& before = *cache.trades;
  if (!whole && before.sharesItemsWith(trades)) {
    // The very list the answers are of.
  } else if (!whole && before.size() == trades.size()) {
    for (size_t k = 0; k < trades.size() && !whole; ++k)
      if (trades[k] != before[k]) {
        added.push_back(trades[k].get());
        removed.push_back(before[k].get());
        whole = added.size() > kMaxFlagTradesFollowed;
      }
  } else if (!whole) {
    // Mostly a row more or less (a deletion, its undo): the lists are walked side by side.
    // A place where they part is taken as a row gone, joined or replaced; the answers end
    // right whichever it was, as the removed are taken out before the added go in.
    size_t i = 0, j = 0;
    while (i < before.size() && j < trades.size() && !whole) {
      if (before[i] == trades[j]) {
        ++i, ++j;
        continue;
      }
      if (j + 1 < trades.size() && trades[j + 1] == before[i]) {
        added.push_back(trades[j++].get());
      } else if (i + 1 < before.size() && before[i + 1] == trades[j]) {
        removed.push_back(before[i++].get());
      } else {
        added.push_back(trades[j++].get());
        removed.push_back(before[i++].get());
      }
      whole = added.size() + removed.size() > kMaxFlagTradesFollowed;
    }
    for (; i < before.size() && !whole; ++i) {
      removed.push_back(before[i].get());
      whole = added.size() + removed.size() > kMaxFlagTradesFollowed;
    }
    for (; j < trades.size() && !whole; ++j) {
      added.push_back(trades[j].get());
      whole = added.size() + removed.size() > kMaxFlagTradesFollowed;
    }
  }

  std::shared_ptr<const TradeList> list;
  if (whole) {
    cache.readers = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < 3; ++i) cache.columnIds[i] = ids[i];
    list = std::make_shared<const TradeList>(trades);
    auto make = std::make_shared<FlagMapsMake>(ids, list);
    auto* app = QCoreApplication::instance();
    if (trades.size() >= minTradesOnWorker.load() && app && QThread::currentThread() == app->thread()) {
      // 150,000 answers held the thread for 100 ms: the worker making the banner's figures
      // makes them, or whoever reads them first.
      cache.answers.reset();
      cache.pending = std::move(make);
      cache.trades = std::move(list);
      return TradeFlagMaps{nullptr, columnsOf(ids), cache.readers, cache.pending};
    }
    make->run();
    cache.answers = make->answers;
  } else if (!added.empty() || !removed.empty()) {
    // Read by a worker making the banner: change a copy.
    if (cache.readers->load() > 0) {
      cache.answers = std::make_shared<FlagAnswers>(*cache.answers);
      cache.readers = std::make_shared<std::atomic<int>>(0);
    }
    for (const db::Trade* t : removed) cache.answers->set(t->id, 0);
    putAnswers(ids, *cache.answers, added);
  }
  cache.trades = list ? std::move(list) : std::make_shared<const TradeList>(trades);
  return TradeFlagMaps{cache.answers, columnsOf(ids), cache.readers, nullptr};
}

}  // namespace

const Provider<TradeFlagMaps> tradeFlagMapsProvider("tradeFlagMapsProvider", [](Ref& ref) {
  const auto& columns = StreamNotifier<ColumnList>::liveValue(ref.watch(allColumnsProvider));
  const auto& raw = ref.watch(rawTradesProvider);
  return updateFlagMaps(*ref.read(flagMapsCacheProvider), columns, raw.value ? &*raw.value : nullptr);
});

void forgetFlagMapsTrades(ProviderContainer& container) { container.invalidate(flagMapsCacheProvider); }

const Provider<std::shared_ptr<const BannerInputs>> bannerInputsProvider("bannerInputsProvider", [](Ref& ref) {
  auto inputs = std::make_shared<BannerInputs>();
  inputs->flags = ref.watch(tradeFlagMapsProvider);
  // With no filter or selection, and at most one effective currency, the trades in view
  // are the domain list's (the rows minus hidden trades, in that currency): its records
  // are read as they are instead of a copy of every one.
  if (!anyFilterOrSelection(ref) && ref.watch(effectiveCurrencyProvider).size() <= 1) {
    static const auto kNone = std::make_shared<const StatisticsEngine::List>();
    const TradeStatsListPtr domain = ref.watch(domainTradeStatsProvider);
    inputs->trades = domain ? domain : kNone;
    inputs->idHashes = ref.watch(domainTradeIdHashesProvider);
  } else {
    auto trades = std::make_shared<StatisticsEngine::List>();
    forEachRowInView(ref, [&](const TradeStatsRecords& records, size_t place) { trades->push_back(records[place]); });
    inputs->trades = std::move(trades);
  }
  inputs->currencySymbol = ref.watch(activeCurrencySymbolProvider);
  // The banner's pins are kept per sheet (the empty scope without one).
  const auto& sheet = ref.watch(currentSheetProvider);
  inputs->pins = ref.watch(pinnedMetricIdsProvider(sheet.value && *sheet.value ? (*sheet.value)->id : std::string()));
  inputs->mixedCurrency = ref.watch(isMixedCurrencyProvider);
  return std::shared_ptr<const BannerInputs>(std::move(inputs));
});

// ---- the breakdown, made once per change, on a worker for a large list ----

// The notifier as a finished worker finds it: null once it has gone.
struct BannerFiguresNotifier::Alive {
  BannerFiguresNotifier* self = nullptr;
};

void BannerFiguresNotifier::setMinTradesOnWorker(size_t trades) { minTradesOnWorker = trades; }

BannerFiguresNotifier::BannerFiguresNotifier()
    : Notifier(std::make_shared<const BannerFigures>()), _alive(std::make_shared<Alive>()) {
  _alive->self = this;
}

BannerFiguresNotifier::~BannerFiguresNotifier() {
  _alive->self = nullptr;
  letGoOnWorker(std::exchange(_early, nullptr));
  // A large list's groups took the thread a while to free.
  if (_followed) vp::workerPool().start([followed = std::move(_followed)]() mutable { followed.reset(); });
}

namespace {

// Past this many trades the summary and the breakdown's parts, each with its chips, are
// made at once on several threads: a text column with a new text on most trades (notes)
// held one thread 120-160 ms at 50,000 trades for the breakdown and its chips. The parts
// whose texts may be new on most trades are made in shares of their keys besides.
constexpr size_t kMinTradesForParts = 8000;
constexpr uint32_t kSharesOfTextPart = 4;

// The parts made side by side, in the order their chips follow each other in the list;
// the flags' part also makes the flag answers when they are still to be made.
constexpr uint32_t kPartsApart[] = {
    kBreakdownDirections | kBreakdownSessions | kBreakdownEntryPoints,
    kBreakdownStyles,
    kBreakdownSetups,
    kBreakdownEmotions,
    kBreakdownMistakes,
    kBreakdownRightFlags,  // one look-up of a trade's answers for the three
};

bool madeInShares(uint32_t part) {
  return part == kBreakdownSetups || part == kBreakdownEmotions || part == kBreakdownMistakes;
}

}  // namespace

namespace {

BannerFigures withModel(BannerFigures figures, const BannerInputs& inputs) {
  figures.model = std::make_shared<const MetricsBannerModel>(
      buildMetricsBannerModel(figures.chips, inputs.mixedCurrency, inputs.pins));
  figures.modelPins = inputs.pins;
  figures.modelMixedCurrency = inputs.mixedCurrency;
  return figures;
}

}  // namespace

namespace {

// The chips each group of a part made in shares gives in the banner's list.
size_t chipsPerGroup(uint32_t part) { return part & kBreakdownPartsShownAsRows ? 0 : 1; }

// The chips of a share's groups, in the share's order.
std::vector<MetricChipData> chipsOfShare(std::vector<GroupMetrics>& groups, uint32_t part) {
  if (chipsPerGroup(part) == 0) return {};
  // Only the setups' groups give chips.
  DetailedBreakdown b;
  b.rBySetup = GroupedMetrics{"Setup", std::move(groups)};
  std::vector<MetricChipData> chips;
  chips.reserve(b.rBySetup->groups.size());
  appendTextPartChips(chips, b, kBreakdownSetups, 0, b.rBySetup->groups.size());
  groups = std::move(b.rBySetup->groups);
  return chips;
}

// One share of a part made in shares, with its groups' chips.
struct ShareMade {
  BreakdownShare share;
  std::vector<MetricChipData> chips;
};

// Where each group of a part made in shares goes: its share and its place there, in the
// order mergeBreakdownShares puts them (first met; mistakes then by total R, ties as met).
std::vector<std::pair<uint32_t, uint32_t>> mergedOrder(const std::vector<ShareMade>& shares, uint32_t part) {
  size_t count = 0;
  for (const auto& s : shares) count += s.share.groups.size();
  std::vector<std::pair<uint32_t, uint32_t>> order;
  order.reserve(count);
  // Each share holds its groups in the order met: the shares are merged. Keys are unique
  // across shares, so no two groups share a first place.
  std::vector<uint32_t> next(shares.size(), 0);
  for (size_t n = 0; n < count; ++n) {
    uint32_t best = 0;
    uint64_t bestSeen = UINT64_MAX;
    for (uint32_t k = 0; k < shares.size(); ++k)
      if (next[k] < shares[k].share.firstSeen.size() && shares[k].share.firstSeen[next[k]] < bestSeen) {
        best = k;
        bestSeen = shares[k].share.firstSeen[next[k]];
      }
    order.emplace_back(best, next[best]++);
  }
  if (part == kBreakdownMistakes)
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
      return shares[a.first].share.groups[a.second].totalR < shares[b.first].share.groups[b.second].totalR;
    });
  return order;
}

// Pieces of the put-together lists small enough to even out the threads that fill them.
constexpr size_t kPlacedPerSlice = 4096;

}  // namespace

namespace {

// The figures made whole; a large list's groups go into `index` besides when one is given,
// the trades' ids being `ids`.
BannerFigures makeWhole(const BannerInputs& inputs, BreakdownIndex* index, std::vector<uint64_t>* ids,
                        const std::shared_future<SummaryMetrics>* summary = nullptr) {
  BannerFigures figures;
  const auto& trades = *inputs.trades;
  if (trades.size() >= kMinTradesForParts) {
    constexpr size_t kParts = std::size(kPartsApart);
    DetailedBreakdown made[kParts];
    std::vector<MetricChipData> chipsOf[kParts];
    std::vector<ShareMade> sharesOf[kParts];
    // The jobs: the summary, each part made whole, and each share of a part made in
    // shares, each with its chips.
    struct Job {
      size_t part;  // kParts: the summary
      uint32_t share;
    };
    // kParts + 1: the index's trades (then its parts side by side), kParts + 2: one of
    // its parts.
    std::vector<Job> jobs{{kParts, 0}};
    if (index) {
      jobs.push_back({kParts + 1, 0});
      for (uint32_t k = 0; k < BreakdownIndex::kParts.size(); ++k) jobs.push_back({kParts + 2, k});
    }
    for (size_t i = 0; i < kParts; ++i) {
      if (!madeInShares(kPartsApart[i])) {
        jobs.push_back({i, 0});
        continue;
      }
      sharesOf[i].resize(kSharesOfTextPart);
      for (uint32_t k = 0; k < kSharesOfTextPart; ++k) jobs.push_back({i, k});
    }
    db::forEachSlice(jobs.size(), 1, [&](size_t begin, size_t end) {
      for (size_t j = begin; j < end; ++j) {
        const Job job = jobs[j];
        if (job.part == kParts) {
          figures.summary = summary ? summary->get() : StatisticsEngine::computeSummary(trades);
          continue;
        }
        if (job.part == kParts + 1) {
          index->makeTrades(trades, std::move(*ids));
          continue;
        }
        if (job.part == kParts + 2) {
          index->makePart(job.share, trades);
          continue;
        }
        const uint32_t part = kPartsApart[job.part];
        if (madeInShares(part)) {
          ShareMade& share = sharesOf[job.part][job.share];
          share.share = computeBreakdownShare(trades, part, job.share, kSharesOfTextPart);
          share.chips = chipsOfShare(share.share.groups, part);
        } else if (part & kBreakdownRightFlags) {
          const TradeFlagMaps flags = inputs.flags.made();
          made[job.part] = computeBreakdownParts(trades, flags.answers.get(), part);
          appendBreakdownChips(chipsOf[job.part], made[job.part], part);
        } else {
          made[job.part] = computeBreakdownParts(trades, nullptr, nullptr, nullptr, part);
          appendBreakdownChips(chipsOf[job.part], made[job.part], part);
        }
      }
    });
    // The shares' order put together, a part per thread.
    std::vector<size_t> shared;
    for (size_t i = 0; i < kParts; ++i)
      if (madeInShares(kPartsApart[i])) shared.push_back(i);
    std::vector<std::pair<uint32_t, uint32_t>> orderOf[kParts];
    db::forEachSlice(shared.size(), 1, [&](size_t begin, size_t end) {
      for (size_t j = begin; j < end; ++j) orderOf[shared[j]] = mergedOrder(sharesOf[shared[j]], kPartsApart[shared[j]]);
    });
    // Every chip's place in the whole list: the leading chips, then each part's in turn.
    std::vector<MetricChipData> leading =
        buildLeadingChips(figures.summary, made[0].wrLong, made[0].wrShort, inputs.currencySymbol);
    size_t offsetOf[kParts];
    size_t count = leading.size();
    std::vector<GroupMetrics> groupsOf[kParts];
    for (size_t i = 0; i < kParts; ++i) {
      offsetOf[i] = count;
      if (madeInShares(kPartsApart[i])) {
        groupsOf[i].resize(orderOf[i].size());
        count += orderOf[i].size() * chipsPerGroup(kPartsApart[i]);
      } else {
        count += chipsOf[i].size();
      }
    }
    std::vector<MetricChipData> chips(count);
    std::move(leading.begin(), leading.end(), chips.begin());
    // The groups and chips moved to their places, in pieces side by side.
    struct Piece {
      size_t part, begin, end;
    };
    std::vector<Piece> pieces;
    for (size_t i = 0; i < kParts; ++i) {
      const size_t n = madeInShares(kPartsApart[i]) ? orderOf[i].size() : chipsOf[i].size();
      for (size_t at = 0; at < n; at += kPlacedPerSlice) pieces.push_back({i, at, std::min(n, at + kPlacedPerSlice)});
    }
    db::forEachSlice(pieces.size(), 1, [&](size_t begin, size_t end) {
      for (size_t p = begin; p < end; ++p) {
        const Piece& piece = pieces[p];
        const uint32_t part = kPartsApart[piece.part];
        auto place = [&](size_t to, MetricChipData& chip) { chips[to] = std::move(chip); };
        if (!madeInShares(part)) {
          for (size_t c = piece.begin; c < piece.end; ++c)
            place(offsetOf[piece.part] + c, chipsOf[piece.part][c]);
          continue;
        }
        const size_t per = chipsPerGroup(part);
        for (size_t r = piece.begin; r < piece.end; ++r) {
          const auto [k, at] = orderOf[piece.part][r];
          ShareMade& share = sharesOf[piece.part][k];
          groupsOf[piece.part][r] = std::move(share.share.groups[at]);
          for (size_t c = 0; c < per; ++c) place(offsetOf[piece.part] + r * per + c, share.chips[at * per + c]);
        }
      }
    });
    for (size_t i = 0; i < kParts; ++i) {
      const uint32_t part = kPartsApart[i];
      if (madeInShares(part) && !groupsOf[i].empty()) {
        if (part == kBreakdownEmotions)
          made[i].wrByEmotion = std::move(groupsOf[i]);
        else if (part == kBreakdownMistakes)
          made[i].ddByMistake = std::move(groupsOf[i]);
        else
          made[i].rBySetup = GroupedMetrics{"Setup", std::move(groupsOf[i])};
      }
      takeBreakdownParts(figures.breakdown, std::move(made[i]), part);
    }
    figures.chips = ChipList(std::move(chips));
    return withModel(std::move(figures), inputs);
  }
  figures.summary = StatisticsEngine::computeSummary(trades);
  // Nothing in view: the breakdown is empty whatever the flags say.
  const TradeFlagMaps flags = trades.empty() ? TradeFlagMaps{} : inputs.flags.made();
  figures.breakdown = computeBreakdownParts(trades, flags.answers.get(), kBreakdownAllParts);
  // A text per group: with many groups this costs as much as the breakdown.
  figures.chips = buildBannerChips(figures.summary, figures.breakdown, inputs.currencySymbol);
  return withModel(std::move(figures), inputs);
}

}  // namespace

BannerFigures BannerFiguresNotifier::make(const BannerInputs& inputs) { return makeWhole(inputs, nullptr, nullptr); }

namespace {

// Past this many trades come, gone or changed the figures are made whole again: each
// group reached is made from its own trades, and many reached cost as much as a whole make.
constexpr size_t kMaxTradesPatched = 512;

// The pieces of the chip list after the leading chips, in their order: the parts the index
// follows and those made whole each time (few groups, from one pass).
constexpr uint32_t kPiecesInOrder[] = {
    kBreakdownSessions, kBreakdownDirections | kBreakdownEntryPoints, kBreakdownStyles, kBreakdownSetups,
    kBreakdownEmotions, kBreakdownMistakes, kBreakdownRightLevel, kBreakdownRightBias, kBreakdownRightSetup,
};
constexpr size_t kPieceCount = std::size(kPiecesInOrder);
// Every chip of a piece is a breakdown row, of one metric per chip of its groups (none for
// the parts the banner shows as rows).
constexpr size_t kChipsPerGroupOfPiece[kPieceCount] = {2, 2, 2, 1, 0, 0, 1, 1, 1};

int followedPartOf(uint32_t piece) {
  for (size_t p = 0; p < BreakdownIndex::kParts.size(); ++p)
    if (BreakdownIndex::kParts[p] == piece) return static_cast<int>(p);
  return -1;
}

size_t chipsOfPiece(const DetailedBreakdown& b, uint32_t piece) {
  size_t n = 0;
  for (uint32_t bit = 1; bit <= piece; bit <<= 1)
    if (piece & bit) n += BreakdownIndex::chipCount(b, bit);
  return n;
}

// The figures of `inputs` made from `followed`'s, which the change reached only in a few
// trades: null when it reached more, or the index could not follow it (then it is spent).
std::shared_ptr<const BannerFigures> patchedFigures(const BannerInputs& inputs, FollowedFigures& followed,
                                                    std::vector<uint64_t>& ids, const std::shared_future<SummaryMetrics>& summary,
                                                    bool& spent) {
  const auto& trades = *inputs.trades;
  BreakdownIndex& index = followed.index;
  std::optional<BreakdownIndex::Change> change = index.align(ids, kMaxTradesPatched);
  if (!change) return nullptr;
  std::mutex foundLock;
  std::vector<uint32_t> changed;
  db::forEachSlice(trades.size(), 4096, [&](size_t begin, size_t end) {
    std::vector<uint32_t> found;
    index.findChanged(trades, *change, begin, end, found);
    if (found.empty()) return;
    std::lock_guard lock(foundLock);
    changed.insert(changed.end(), found.begin(), found.end());
  });
  if (changed.size() + change->gone + (trades.size() + change->gone - index.size()) > kMaxTradesPatched) return nullptr;
  BreakdownIndex::setTouched(*change, std::move(changed));
  // From here the index is moved on: it is spent unless every part follows.
  spent = true;
  index.takeTrades(trades, *change, std::move(ids));

  const BannerFigures& before = *followed.figures;
  size_t chipsAt[kPieceCount];
  {
    size_t after = 0;
    for (uint32_t piece : kPiecesInOrder) after += chipsOfPiece(before.breakdown, piece);
    size_t at = before.chips.size() - after;
    for (size_t k = 0; k < kPieceCount; ++k) {
      chipsAt[k] = at;
      at += chipsOfPiece(before.breakdown, kPiecesInOrder[k]);
    }
  }
  BannerFigures figures;
  DetailedBreakdown made[kPieceCount];
  // The pieces made whole give their chips; the parts followed where each chip comes from.
  std::vector<MetricChipData> chipsOf[kPieceCount];
  BreakdownIndex::PartMove moves[kPieceCount];
  std::atomic<bool> followedAll{true};

  // Side by side: the parts followed moved on; the flag answers read again for every trade
  // (a change of one touches no record): two bits per flag, level first; and the lists and
  // the followed parts' rows made to the size they had, as their first touch of so much
  // memory costs (what a part gained or lost is made up after).
  const TradeFlagMaps flags = inputs.flags.made();
  const FlagAnswers* held = flags.answers && !flags.answers->empty() ? flags.answers.get() : nullptr;
  std::vector<uint8_t> answers(held ? trades.size() : 0, 0);
  const std::vector<uint64_t>& idHashes = index.ids();  // the trades' ids hashed as the answers hash them
  constexpr size_t kAnswersPerJob = 4096, kRoomToGrow = 4096;
  std::vector<MetricChipData> chips;
  std::vector<std::pair<std::vector<MetricChipData>*, size_t>> lists{{&chips, before.chips.size()}};
  const size_t answerJobs = (answers.size() + kAnswersPerJob - 1) / kAnswersPerJob;
  // The jobs: each piece, each followed part's rows, each list, each share of the answers.
  const size_t listsFrom = 2 * kPieceCount, answersFrom = listsFrom + lists.size();
  const size_t jobs = answersFrom + answerJobs;
  db::forEachSlice(jobs, 1, [&](size_t begin, size_t end) {
    for (size_t j = begin; j < end; ++j) {
      if (j >= answersFrom) {
        const size_t from = (j - answersFrom) * kAnswersPerJob;
        for (size_t t = from; t < std::min(answers.size(), from + kAnswersPerJob); ++t)
          answers[t] = held->find(trades[t].tradeId, static_cast<size_t>(idHashes[t]));
        continue;
      }
      if (j >= listsFrom) {
        auto [list, size] = lists[j - listsFrom];
        list->reserve(size + kRoomToGrow);
        db::touchPages(list->data(), list->capacity() * sizeof(MetricChipData));
        list->resize(size);
        continue;
      }
      if (j >= kPieceCount) {
        if (const int part = followedPartOf(kPiecesInOrder[j - kPieceCount]); part >= 0) {
          const size_t k = j - kPieceCount, groups = BreakdownIndex::rowCount(static_cast<size_t>(part), before.breakdown);
          // Room for what the change may add (more takes a move of the rows, still right).
          const auto [room, bytes] = BreakdownIndex::reserveRows(static_cast<size_t>(part),
                                                                 groups + std::min(groups, kMaxTradesPatched), made[k]);
          db::touchPages(room, bytes);
          BreakdownIndex::sizeRows(static_cast<size_t>(part), groups, made[k]);
        }
        continue;
      }
      const uint32_t piece = kPiecesInOrder[j];
      if (const int part = followedPartOf(piece); part >= 0) {
        if (!index.movePart(static_cast<size_t>(part), trades, *change, moves[j])) followedAll = false;
      } else if (!(piece & kBreakdownRightFlags)) {
        index.directionsAndGrades(made[j]);
        appendBreakdownChips(chipsOf[j], made[j], piece);
      }
    }
  });
  if (!followedAll) return nullptr;
  for (size_t k = 0; k < kPieceCount; ++k)
    if (const int part = followedPartOf(kPiecesInOrder[k]); part >= 0)
      BreakdownIndex::sizeRows(static_cast<size_t>(part), moves[k].from.size(), made[k]);
  // The three flags side by side: each is a pass over every trade's answers.
  db::forEachSlice(kPieceCount, 1, [&](size_t begin, size_t end) {
    for (size_t j = begin; j < end; ++j) {
      const uint32_t piece = kPiecesInOrder[j];
      if (!(piece & kBreakdownRightFlags)) continue;
      if (!answers.empty()) {
        const unsigned shift = piece == kBreakdownRightLevel  ? FlagAnswers::kLevelShift
                               : piece == kBreakdownRightBias ? FlagAnswers::kBiasShift
                                                              : FlagAnswers::kSetupShift;
        auto& field = piece == kBreakdownRightLevel  ? made[j].wrRightLevel
                      : piece == kBreakdownRightBias ? made[j].wrRightBias
                                                     : made[j].wrRightSetup;
        field = index.flagGroups(answers, shift);
      }
      appendBreakdownChips(chipsOf[j], made[j], piece);
    }
  });
  figures.summary = summary.get();

  std::vector<MetricChipData> leading =
      buildLeadingChips(figures.summary, made[1].wrLong, made[1].wrShort, inputs.currencySymbol);
  size_t offsetOf[kPieceCount], groupsOf[kPieceCount];
  size_t count = leading.size();
  for (size_t k = 0; k < kPieceCount; ++k) {
    offsetOf[k] = count;
    groupsOf[k] = followedPartOf(kPiecesInOrder[k]) >= 0 ? moves[k].from.size() : chipsOf[k].size() / kChipsPerGroupOfPiece[k];
    count += groupsOf[k] * kChipsPerGroupOfPiece[k];
  }
  chips.resize(count);
  std::copy(leading.begin(), leading.end(), chips.begin());
  struct Piece {
    size_t piece, begin, end;
  };
  std::vector<Piece> pieces;
  for (size_t k = 0; k < kPieceCount; ++k)
    for (size_t at = 0; at < groupsOf[k]; at += kPlacedPerSlice)
      pieces.push_back({k, at, std::min(groupsOf[k], at + kPlacedPerSlice)});
  db::forEachSlice(pieces.size(), 1, [&](size_t begin, size_t end) {
    for (size_t p = begin; p < end; ++p) {
      const size_t k = pieces[p].piece, per = kChipsPerGroupOfPiece[k];
      const int part = followedPartOf(kPiecesInOrder[k]);
      if (part >= 0) BreakdownIndex::copyRows(static_cast<size_t>(part), moves[k], before.breakdown, made[k], pieces[p].begin, pieces[p].end);
      for (size_t r = pieces[p].begin; r < pieces[p].end; ++r)
        for (size_t c = 0; c < per; ++c) {
          const MetricChipData* chip;
          if (part < 0) {
            chip = &chipsOf[k][r * per + c];
          } else if (const uint32_t from = moves[k].from[r]; from & BreakdownIndex::PartMove::kFresh) {
            chip = &moves[k].freshChips[(from & ~BreakdownIndex::PartMove::kFresh) * per + c];
          } else {
            chip = &before.chips[chipsAt[k] + from * per + c];
          }
          chips[offsetOf[k] + r * per + c] = *chip;
        }
    }
  });
  for (size_t k = 0; k < kPieceCount; ++k) takeBreakdownParts(figures.breakdown, std::move(made[k]), kPiecesInOrder[k]);
  spent = false;
  figures.chips = ChipList(std::move(chips));
  return std::make_shared<const BannerFigures>(withModel(std::move(figures), inputs));
}

}  // namespace

namespace {

// `sideBySide`: in slices on several threads. Made ahead, they are made on one: the
// application's thread is then still taking the commit in, and more threads made it wait.
std::vector<uint64_t> idsOf(const StatisticsEngine::List& trades, bool sideBySide = true) {
  std::vector<uint64_t> ids(trades.size());
  db::forEachSlice(trades.size(), sideBySide ? 8192 : trades.size(), [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) ids[i] = BreakdownIndex::idOf(trades[i]);
  });
  return ids;
}

// The inputs' ids kept beside the records, when they are of the inputs' very list.
const std::shared_ptr<const std::vector<uint64_t>>& keptIds(const BannerInputs& inputs) {
  static const std::shared_ptr<const std::vector<uint64_t>> kNone;
  return inputs.idHashes && inputs.trades && inputs.idHashes->size() == inputs.trades->size() ? inputs.idHashes : kNone;
}

}  // namespace

std::shared_ptr<const BannerFigures> BannerFiguresNotifier::make(const BannerInputs& inputs,
                                                                 std::shared_ptr<FollowedFigures>& followed,
                                                                 const EarlyFigures* early) {
  const auto& trades = *inputs.trades;
  if (trades.size() < kMinTradesForParts) {
    followed.reset();
    return std::make_shared<const BannerFigures>(make(inputs));
  }
  std::optional<std::shared_future<SummaryMetrics>> summary;
  std::vector<uint64_t> ids;
  if (early && early->trades == inputs.trades) summary = early->summary;
  if (const auto& kept = keptIds(inputs)) {
    ids = *kept;
  } else if (summary) {
    ids = early->ids.get();
  } else {
    ids = idsOf(trades);
  }
  if (followed && followed->figures) {
    bool spent = false;
    // The summary is no part of the groups: made beside them from the start.
    if (!summary)
      summary = std::async(std::launch::async, [&trades] { return StatisticsEngine::computeSummary(trades); }).share();
    if (auto figures = patchedFigures(inputs, *followed, ids, *summary, spent)) {
      followed->figures = figures;
      followed->patched = true;
      return figures;
    }
    if (spent) followed.reset();
  }
  auto next = std::make_shared<FollowedFigures>();
  auto figures = std::make_shared<const BannerFigures>(
      makeWhole(inputs, &next->index, &ids, summary ? &*summary : nullptr));
  if (next->index.matches(figures->breakdown)) {
    next->figures = figures;
    followed = std::move(next);
  } else {
    followed.reset();
  }
  return figures;
}

void BannerFiguresNotifier::_startEarly(const std::shared_ptr<const BannerInputs>& inputs) {
  const auto& trades = inputs->trades;
  if (_early && _early->trades == trades) return;
  // One still being made is waited for there, not here.
  letGoOnWorker(std::exchange(_early, nullptr));
  if (!trades || trades->size() < kMinTradesForParts) return;
  // On a thread of its own, as the make's own summary: a worker of the pool that made the
  // summary of a long list kept its scratch arrays (some 8 MB at 200,000 trades) for good.
  auto ids = std::make_shared<std::promise<std::vector<uint64_t>>>();
  std::shared_future<std::vector<uint64_t>> idsMade = ids->get_future().share();
  std::shared_future<SummaryMetrics> summary;
  try {
    summary = std::async(std::launch::async, [ids, trades, kept = keptIds(*inputs)] {
                try {
                  // Kept beside the records: copied, not hashed again.
                  ids->set_value(kept ? *kept : idsOf(*trades, false));
                } catch (...) {
                  ids->set_exception(std::current_exception());
                }
                return StatisticsEngine::computeSummary(*trades);
              }).share();
  } catch (const std::system_error&) {
    return;  // no thread to be had: the make makes its own
  }
  _early = std::make_shared<const EarlyFigures>(EarlyFigures{trades, std::move(idsMade), std::move(summary)});
}

void BannerFiguresNotifier::submit(std::shared_ptr<const BannerInputs> inputs) {
  if (!inputs) return;
  const uint64_t serial = ++_submitted;
  auto* app = QCoreApplication::instance();
  const bool onWorker = app && QThread::currentThread() == app->thread() &&
                        inputs->trades->size() >= minTradesOnWorker.load();
  if (!onWorker) {
    _latest.reset();
    // Anything still on a worker is older and is dropped when it comes back.
    _applied = serial;
    setState(std::make_shared<const BannerFigures>(make(*inputs)));
    return;
  }
  _latest = inputs;
  // The signals of one commit (its statistics rows, its trades) come in one turn of the
  // event loop: the breakdown is made once, from what the last of them left.
  if (_scheduled) return;
  _scheduled = true;
  std::weak_ptr<Alive> weak = _alive;
  QMetaObject::invokeMethod(
      app,
      [weak] {
        auto alive = weak.lock();
        if (alive && alive->self) {
          alive->self->_scheduled = false;
          alive->self->_startNext();
        }
      },
      Qt::QueuedConnection);
}

void BannerFiguresNotifier::_trimSoon() {
  // What the makes went through is free now and goes back to the system, but only once
  // the edits have paused: a trim holds each heap's lock in turn, and the application's
  // thread waited on it while it put the figures on screen.
  const uint64_t asked = ++_trimsAsked;
  std::weak_ptr<Alive> weak = _alive;
  QTimer::singleShot(kTrimAfterMs, QCoreApplication::instance(), [weak, asked] {
    auto alive = weak.lock();
    if (!alive || !alive->self || alive->self->_trimsAsked != asked || alive->self->_running) return;
    vp::workerPool().start([] { trimFreedMemory(); });
  });
}

void BannerFiguresNotifier::_startNext() {
  // One at a time: what is asked for meanwhile waits, and only its latest goes next.
  if (_running || _latest.expired()) return;
  std::weak_ptr<Alive> weak = _alive;
  if (_hold && _hold()) {
    // What the make reads of the records alone is made meanwhile.
    if (auto latest = _latest.lock()) _startEarly(latest);
    // Looked at again shortly: the end of the hold need not change the inputs. A submit
    // meanwhile (the held rows coming in) looks at once, not at the next look.
    if (!_holdLookPending) {
      _holdLookPending = true;
      QTimer::singleShot(10, QCoreApplication::instance(), [weak] {
        auto alive = weak.lock();
        if (alive && alive->self) {
          alive->self->_holdLookPending = false;
          alive->self->_startNext();
        }
      });
    }
    return;
  }
  _running = true;
  const uint64_t serial = _submitted;
  const void* owner = detail::currentThreadToken();
  std::shared_ptr<const BannerInputs> inputs = _latest.lock();
  _latest.reset();
  // Taken by this make or let go: held, it would keep its list from changing in place.
  std::shared_ptr<const EarlyFigures> early = std::exchange(_early, nullptr);
  if (early && early->trades != inputs->trades) letGoOnWorker(std::exchange(early, nullptr));
  std::shared_ptr<std::atomic<int>> readers = inputs->flags.readers;
  if (readers) ++*readers;
  vp::workerPool().start([weak, owner, serial, readers, inputs = std::move(inputs), early = std::move(early),
                          followed = std::move(_followed)]() mutable {
    auto made = std::make_shared<std::shared_ptr<const BannerFigures>>();
    std::string failed;
    try {
      *made = make(*inputs, followed, early.get());
    } catch (...) {
      failed = detail::exceptionText(std::current_exception());
      followed.reset();  // it may have been moved on halfway
    }
    // Let go here: the lists it shared may then be changed in place again.
    inputs.reset();
    early.reset();
    if (readers) --*readers;
    detail::runOnThreadOf(owner, [weak, serial, made, failed, followed] {
      auto alive = weak.lock();
      BannerFiguresNotifier* self = alive ? alive->self : nullptr;
      if (!self) {
        // A large list's groups took the thread a while to free.
        if (followed) vp::workerPool().start([followed]() mutable { followed.reset(); });
        return;
      }
      self->_followed = followed;
      self->_running = false;
      self->_trimSoon();
      if (!failed.empty()) errorLog("Trades", "making the banner's figures failed: " + failed);
      // Results come back in the order they were asked for; a newer one already shown
      // (made in place meanwhile) is not replaced by this older one.
      if (*made && serial > self->_applied) {
        self->_applied = serial;
        std::shared_ptr<const BannerFigures> replaced = self->state();
        self->setState(*made);
        // Figures made on a worker are a large list's: their groups, with or without chips
        // (the parts shown as rows have none), took the thread milliseconds to free.
        letGoOnWorker(std::move(replaced));
      } else if (serial > self->_applied && self->_latest.expired()) {
        self->_applied = serial;
      }
      self->_startNext();
    });
  });
}

const NotifierProvider<BannerFiguresNotifier> bannerFiguresProvider(
    "bannerFiguresProvider", [](Ref& ref) {
      // Lives in the scope that made it first: the trades screen's, which reads the
      // current sheet itself, not a mentor's scope.
      auto notifier = std::make_shared<BannerFiguresNotifier>();
      BannerFiguresNotifier* raw = notifier.get();  // alive as long as the subscription
      ProviderContainer* container = &ref.container();  // outlives the notifier
      notifier->setHoldWhile([container] {
        const auto* stream = dynamic_cast<const TradeStatsStream*>(&container->notifier(tradeStatsStreamProvider));
        return stream && (stream->readingWhole() || stream->updatesQueued());
      });
      ref.listen(bannerInputsProvider, [raw](const std::shared_ptr<const BannerInputs>& in) { raw->submit(in); });
      notifier->submit(ref.read(bannerInputsProvider));
      return notifier;
    });

// Made when read (the banner takes the summary its worker made with the rest).
const Provider<SummaryMetrics> summaryMetricsProvider("summaryMetricsProvider", [](Ref& ref) {
  return StatisticsEngine::computeSummary(*ref.watch(bannerInputsProvider)->trades);
});

const Provider<DetailedBreakdown> detailedBreakdownProvider(
    "detailedBreakdownProvider", [](Ref& ref) { return ref.watch(bannerFiguresProvider)->breakdown; });

}  // namespace vp::state

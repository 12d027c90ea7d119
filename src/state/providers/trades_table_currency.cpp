#include "state/providers/trades_table_currency.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "data/database/app_database.h"
#include "data/database/daos/stats_dao.h"
#include "data/database/daos/trades_dao.h"
#include "state/providers/database_provider.h"
#include "state/providers/first_read_on_worker.h"
#include "state/providers/default_currency_provider.h"
#include "state/providers/sheets_provider.h"
#include "services/platform/worker_pool.h"

namespace vp::state {

void SelectedCurrencyNotifier::set(CurrencyCodes codes) {
  CurrencyCodes unique;
  for (auto& code : codes)
    if (std::find(unique.begin(), unique.end(), code) == unique.end()) unique.push_back(std::move(code));
  setState(std::move(unique));
}

const NotifierProvider<SelectedCurrencyNotifier> selectedCurrencyProvider(
    "selectedCurrencyProvider", [](Ref&) { return std::make_shared<SelectedCurrencyNotifier>(); });

// A large sheet's first read runs on a worker while the stream stays loading. Its rows are
// handed over on the container's thread if nothing was committed meanwhile; otherwise that
// hand-over reads again. Commits during the load need no run of their own.
const NotifierProvider<StreamNotifier<TradeStatsRows>> tradeStatsStreamProvider(
    "tradeStatsStreamProvider", [](Ref& ref) {
      const auto& sheet = ref.watch(currentSheetProvider);
      auto db = ref.watch(databaseProvider);
      if (sheet.isLoading()) return StreamNotifier<TradeStatsRows>::loading();
      if (!sheet.value || !*sheet.value) return StreamNotifier<TradeStatsRows>::single({});
      std::string sheetId = (*sheet.value)->id;
      return StreamNotifier<TradeStatsRows>::start([db, sheetId](auto onRows, auto onError) {
        if (!firstReadOnWorker(*db, sheetId)) return db->statsDao().watchStatsForSheet(sheetId, onRows, onError);

        auto read = [db, sheetId] { return db->statsDao().getStatsForSheetNewestFirst(sheetId); };
        auto deliver = db::rowsDelivery<TradeStatsRows>(read, onRows, onError);
        auto loading = std::make_shared<std::atomic<bool>>(true);
        auto watch = db->watchTables({"trades", "trade_stats_data"}, [loading, deliver] {
          if (!*loading) deliver();
        });
        const void* owner = detail::currentThreadToken();
        // Started once the screen that asked is built: the read holds the connection while
        // SQLite scans and sorts, and the build's own small reads would wait for it.
        auto begin = [db, sheetId, deliver, onRows, loading, owner] {
        vp::workerPool().start([db, sheetId, deliver, onRows, loading, owner] {
          auto rows = std::make_shared<std::optional<TradeStatsRows>>();
          uint64_t sequence = 0;
          try {
            *rows = db->statsDao().getStatsForSheetNewestFirst(sheetId, sequence);
          } catch (...) {
            // The hand-over read meets the same failure and reports it.
          }
          detail::runOnThreadOf(owner, [db, deliver, onRows, loading, rows, sequence] {
            *loading = false;
            bool current = false;
            try {
              current = rows->has_value() && db->connection().changeSequence() == sequence;
            } catch (...) {
            }
            if (current) {
              onRows(**rows);
            } else {
              deliver();
            }
          });
        });
        };
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(begin), Qt::QueuedConnection);
        return watch;
      });
    });

const Provider<CurrencyCodes> availableCurrenciesProvider("availableCurrenciesProvider", [](Ref& ref) {
  std::set<std::string> codes;
  for (const auto& row : StreamNotifier<TradeStatsRows>::liveValue(ref.watch(tradeStatsStreamProvider)))
    if (row.asset && !row.asset->empty()) codes.insert(*row.asset);
  return CurrencyCodes(codes.begin(), codes.end());
});

const Provider<CurrencyCodes> effectiveCurrencyProvider("effectiveCurrencyProvider", [](Ref& ref) {
  const auto& selected = ref.watch(selectedCurrencyProvider);
  if (selected.empty()) return CurrencyCodes{};
  const auto& available = ref.watch(availableCurrenciesProvider);
  CurrencyCodes effective;
  for (const auto& code : selected)
    if (std::binary_search(available.begin(), available.end(), code)) effective.push_back(code);
  return effective;
});

const Provider<std::optional<std::string>> singleEffectiveCurrencyProvider(
    "singleEffectiveCurrencyProvider", [](Ref& ref) -> std::optional<std::string> {
      const auto& effective = ref.watch(effectiveCurrencyProvider);
      if (effective.size() != 1) return std::nullopt;
      return effective.front();
    });

const Provider<std::optional<std::string>> activeCurrencySymbolProvider(
    "activeCurrencySymbolProvider", [](Ref& ref) -> std::optional<std::string> {
      const auto& effective = ref.watch(effectiveCurrencyProvider);
      if (effective.size() == 1) return effective.front();
      if (!effective.empty()) return std::nullopt;
      const auto& available = ref.watch(availableCurrenciesProvider);
      if (available.size() == 1) return available.front();
      if (!available.empty()) return std::nullopt;
      const auto& fallback = ref.watch(defaultCurrencyProvider);
      return fallback.value;
    });

const Provider<bool> isMixedCurrencyProvider("isMixedCurrencyProvider", [](Ref& ref) {
  const auto& effective = ref.watch(effectiveCurrencyProvider);
  if (!effective.empty()) return effective.size() > 1;
  return ref.watch(availableCurrenciesProvider).size() > 1;
});

}  // namespace vp::state

#pragma once
// A 50,000-trade sheet on the default template whose statistics rows are written directly
// (two trades a day backwards from now), for the analytics state benchmarks. The newest
// kEditable trades also hold the cells their rows come from, rebuilt from them, so that an
// edit of one of their cells leaves the rest of its row as it was.
#include <filesystem>
#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "bench_support.h"
#include "loaded_stats_rows.h"
#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/helpers/sync_trade_stats.h"
#include "data/database/seed/default_template.h"
#include "data/database/tables/trade_stats_data.h"
#include "data/database/tables/trades.h"
#include "data/preferences/preferences_store.h"
#include "domain/utils/json.h"
#include "domain/utils/time_utils.h"
#include "state/container/provider_container.h"
#include "state/providers/database_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/sheets_provider.h"

namespace vp::bench {

namespace db = vp::db;
namespace state = vp::state;

constexpr int kTrades = 50000;
constexpr int kEditable = 10;

struct BenchSheet {
  TempFolder folder{"stats_rows_sheet"};
  std::filesystem::path root = folder.path();
  std::shared_ptr<db::AppDatabase> database;
  std::string sheetId;
  std::string pnlColumn;
  std::map<std::string, std::string> columnOfType;

  // `withR` false: no trade has an R value (a journal without risk columns, as many
  // imports are), so every R-mode view that needs R is locked.
  // `trades` rows, `kTrades` unless a case asks for more.
  explicit BenchSheet(bool withR = true, int trades = kTrades) {
    database = std::make_shared<db::AppDatabase>([this] { return root; });
    const std::string templateId = db::createDefaultTemplate(*database, "u");
    sheetId = database->sheetsDao().createNewSheet("u", "Bench", templateId);
    for (const auto& c : database->templateDao().getColumnsForTemplate(templateId))
      if (c.semanticType) columnOfType[*c.semanticType] = c.id;
    pnlColumn = columnOfType.at("PNL_NET");
    std::mt19937_64 rng(5);
    const char* results[] = {"take", "stop", "breakeven", "manual_tp", "manual_sl"};
    const char* tickers[] = {"ES", "NQ", "CL", "GC", R"(["ES","NQ"])"};
    const char* sessions[] = {"London", "NY AM", "Asian"};
    // Two trades a day backwards from now, so this month holds a slice of them; a larger
    // sheet spans the same years with more trades a day, as an active trader's does.
    const int64_t nowSec = vp::nowSeconds();
    const int64_t spacing = int64_t(43200) * kTrades / std::max(trades, kTrades);
    auto& conn = database->connection();
    conn.transaction([&] {
      for (int i = 0; i < trades; ++i) {
        const std::string id = "t" + std::to_string(i);
        const double pnl = static_cast<double>(static_cast<int64_t>(rng() % 2000) - 900) / 4;
        db::TradesCompanion t;
        t.id = id;
        t.userId = std::string("u");
        t.sheetId = std::optional<std::string>(sheetId);
        t.data = vp::Json{{pnlColumn, std::to_string(pnl)}};
        const int64_t entry = nowSec - int64_t(i) * spacing;
        if (i < kEditable) {
          t.data = vp::Json{{pnlColumn, std::to_string(pnl)},
                            {columnOfType.at("ENTRY_DATETIME"), vp::isoUtcMs(entry * 1000)},
                            {columnOfType.at("EXIT_DATETIME"), vp::isoUtcMs((entry + 1800) * 1000)},
                            {columnOfType.at("TICKER"), tickers[i % 4]},
                            {columnOfType.at("SESSION"), sessions[i % 3]},
                            {columnOfType.at("EXIT_REASON"), "Take Profit"}};
        }
        t.createdAt = int64_t(1700000000) + i;
        t.updatedAt = int64_t(1700000000) + i;
        db::tradesTable().insert(conn, t);

        db::TradeStatsDataCompanion s;
        s.tradeId = id;
        s.userId = std::string("u");
        s.sheetId = std::optional<std::string>(sheetId);
        s.entryTime = std::optional<int64_t>(entry);
        s.entryDate = std::optional<int64_t>(entry - entry % 86400);
        s.exitTime = std::optional<int64_t>(entry + 1800);
        s.tradeResult = std::optional<std::string>(results[i % 5]);
        s.pnlNet = std::optional<double>(pnl);
        if (withR) s.rValueNet = std::optional<double>(pnl / 100);
        s.ticker = std::optional<std::string>(tickers[i % 5]);
        s.asset = std::optional<std::string>("USD");
        s.session = std::optional<std::string>(sessions[i % 3]);
        db::tradeStatsDataTable().insert(conn, s);
      }
      db::TradeStatsRebuilder rebuilder(conn);
      for (int i = 0; i < kEditable; ++i) rebuilder.rebuild("t" + std::to_string(i));
    });
  }
  ~BenchSheet() {
    database.reset();
  }
};

inline BenchSheet& sheet() {
  static BenchSheet s;
  return s;
}

inline BenchSheet& sheetWithoutR() {
  static BenchSheet s(false);
  return s;
}

// `extra`: further overrides, for a screen that needs services of the app's root.
inline std::unique_ptr<state::ProviderContainer> containerFor(BenchSheet& s, std::vector<state::Override> extra = {}) {
  auto prefs = std::make_shared<vp::PreferencesStore>(s.root / "bench_prefs.json");
  std::vector<state::Override> overrides{state::databaseProvider.overrideWithValue(s.database),
                                         state::preferencesStoreProvider.overrideWithValue(prefs)};
  for (auto& o : extra) overrides.push_back(std::move(o));
  auto c = std::make_unique<state::ProviderContainer>(std::move(overrides));
  c->notifier(state::selectedSheetIdProvider).set(s.sheetId);
  // With an application running the rows are read on a worker, as in the app: the
  // benchmarks start from them.
  loadedStatsRows(*c);
  return c;
}

}  // namespace vp::bench

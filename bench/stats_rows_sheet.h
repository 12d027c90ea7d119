#pragma once
// A 50,000-trade sheet on the default template whose statistics rows are written directly
// (two trades a day backwards from now), for the analytics state benchmarks.
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/template_dao.h"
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

struct BenchSheet {
  std::filesystem::path root;
  std::shared_ptr<db::AppDatabase> database;
  std::string sheetId;
  std::string pnlColumn;

  BenchSheet() {
    std::random_device rd;
    root = std::filesystem::temp_directory_path() / ("vp_stats_rows_sheet_" + std::to_string(rd()));
    database = std::make_shared<db::AppDatabase>([this] { return root; });
    const std::string templateId = db::createDefaultTemplate(*database, "u");
    sheetId = database->sheetsDao().createNewSheet("u", "Bench", templateId);
    for (const auto& c : database->templateDao().getColumnsForTemplate(templateId))
      if (c.semanticType == "PNL_NET") pnlColumn = c.id;
    std::mt19937_64 rng(5);
    const char* results[] = {"take", "stop", "breakeven", "manual_tp", "manual_sl"};
    const char* tickers[] = {"ES", "NQ", "CL", "GC", R"(["ES","NQ"])"};
    // Two trades a day backwards from now, so this month holds a slice of them.
    const int64_t nowSec = vp::nowSeconds();
    auto& conn = database->connection();
    conn.transaction([&] {
      for (int i = 0; i < kTrades; ++i) {
        const std::string id = "t" + std::to_string(i);
        const double pnl = static_cast<double>(static_cast<int64_t>(rng() % 2000) - 900) / 4;
        db::TradesCompanion t;
        t.id = id;
        t.userId = std::string("u");
        t.sheetId = std::optional<std::string>(sheetId);
        t.data = vp::Json{{pnlColumn, std::to_string(pnl)}};
        t.createdAt = int64_t(1700000000) + i;
        t.updatedAt = int64_t(1700000000) + i;
        db::tradesTable().insert(conn, t);

        const int64_t entry = nowSec - int64_t(i) * 43200;
        db::TradeStatsDataCompanion s;
        s.tradeId = id;
        s.userId = std::string("u");
        s.sheetId = std::optional<std::string>(sheetId);
        s.entryTime = std::optional<int64_t>(entry);
        s.entryDate = std::optional<int64_t>(entry - entry % 86400);
        s.exitTime = std::optional<int64_t>(entry + 1800);
        s.tradeResult = std::optional<std::string>(results[i % 5]);
        s.pnlNet = std::optional<double>(pnl);
        s.rValueNet = std::optional<double>(pnl / 100);
        s.ticker = std::optional<std::string>(tickers[i % 5]);
        s.asset = std::optional<std::string>("USD");
        db::tradeStatsDataTable().insert(conn, s);
      }
    });
  }
  ~BenchSheet() {
    database.reset();
    std::filesystem::remove_all(root);
  }
};

inline BenchSheet& sheet() {
  static BenchSheet s;
  return s;
}

inline std::unique_ptr<state::ProviderContainer> containerFor(BenchSheet& s) {
  auto prefs = std::make_shared<vp::PreferencesStore>(s.root / "bench_prefs.json");
  auto c = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
      state::databaseProvider.overrideWithValue(s.database), state::preferencesStoreProvider.overrideWithValue(prefs)});
  c->notifier(state::selectedSheetIdProvider).set(s.sheetId);
  return c;
}

}  // namespace vp::bench

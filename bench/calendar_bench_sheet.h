#pragma once
// A 50,000-trade sheet over three years (New York time) whose statistics rows are written
// directly, for the calendar benchmarks.
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "bench_support.h"
#include "data/database/app_database.h"
#include "data/database/daos/sheets_dao.h"
#include "data/database/daos/template_dao.h"
#include "data/database/seed/default_template.h"
#include "data/database/tables/trade_stats_data.h"
#include "data/database/tables/trades.h"
#include "domain/utils/json.h"
#include "domain/utils/time_utils.h"
#include "offscreen_app.h"

namespace vp::bench {

namespace calendar_sheet {
namespace db = vp::db;
constexpr int kTrades = 50000;
constexpr int64_t kSpanSeconds = int64_t(3) * 365 * 86400;

struct CalendarBenchSheet {
  TempFolder folder;
  std::filesystem::path root = folder.path();
  std::shared_ptr<db::AppDatabase> database;
  std::string sheetId;

  explicit CalendarBenchSheet(const std::string& name) : folder(name) {
    vp::bench::offscreenApp(name.c_str());
    vp::setLocalZoneForTesting(vp::findZone("America/New_York").zone);
    database = std::make_shared<db::AppDatabase>([this] { return root; });
    const std::string templateId = db::createDefaultTemplate(*database, "u");
    sheetId = database->sheetsDao().createNewSheet("u", "Bench", templateId);
    std::string pnlColumn;
    for (const auto& c : database->templateDao().getColumnsForTemplate(templateId))
      if (c.semanticType == "PNL_NET") pnlColumn = c.id;
    std::mt19937_64 rng(11);
    const char* results[] = {"take", "stop", "breakeven", "manual_tp", "manual_sl"};
    const int64_t nowSec = vp::nowSeconds();
    const int64_t step = kSpanSeconds / kTrades;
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
        const int64_t entry = nowSec - int64_t(i) * step;
        db::TradeStatsDataCompanion s;
        s.tradeId = id;
        s.userId = std::string("u");
        s.sheetId = std::optional<std::string>(sheetId);
        s.entryTime = std::optional<int64_t>(entry);
        s.entryDate = std::optional<int64_t>(entry - entry % 86400);
        s.exitTime = std::optional<int64_t>(entry + 900);
        s.tradeResult = std::optional<std::string>(results[i % 5]);
        s.pnlNet = std::optional<double>(pnl);
        s.rValueNet = std::optional<double>(pnl / 100);
        s.asset = std::optional<std::string>("USD");
        db::tradeStatsDataTable().insert(conn, s);
      }
    });
  }
  ~CalendarBenchSheet() {
    database.reset();
  }
};

}  // namespace calendar_sheet

using calendar_sheet::CalendarBenchSheet;

}  // namespace vp::bench

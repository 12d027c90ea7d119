#pragma once
// A journal of `trades` trades of user "u" in one sheet "s" of template "tpl", each with a
// statistics row: what the MCP benchmarks read.
#include <optional>
#include <random>
#include <string>

#include "data/database/connection.h"

namespace vp::bench {

// The journal's size in both MCP benchmarks.
inline constexpr int kMcpJournalTrades = 50000;
// One call reads the whole journal, so the default half second runs it once and the first
// run pays for growing the heap: a few runs a case keep each pair comparable.
inline constexpr double kMcpPairSeconds = 1.5;

inline void seedMcpJournal(db::Connection& conn, int trades) {
  conn.run("INSERT INTO table_templates (id, user_id, name, is_default, created_at, updated_at) "
           "VALUES ('tpl', 'u', 'T', 1, 0, 0)");
  conn.run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
           "VALUES ('s', 'u', 'tpl', 'Main', 0, 0)");
  std::mt19937_64 rng(7);
  const char* results[] = {"take", "stop", "breakeven", "manual_tp", "manual_sl"};
  const char* tickers[] = {"ES", "NQ", "CL", "GC, Dec", "MNQ"};
  const char* directions[] = {"long", "short", "long", "short", ""};
  const char* sessions[] = {"London", "NY AM", "Asian"};
  conn.transaction([&] {
    auto trade = conn.prepare(
        "INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at) VALUES (?, 'u', 's', '{}', ?, ?)");
    auto stats = conn.prepare(
        "INSERT INTO trade_stats_data (trade_id, user_id, sheet_id, entry_date, entry_time, ticker, session, "
        "direction, trade_result, r_value, r_value_net, one_to_one, entry_quality, risk_dollars, quantity, fee, "
        "pnl_net, exit_time) VALUES (?, 'u', 's', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < trades; ++i) {
      const std::string id = "t" + std::to_string(100000 + i);
      const int64_t entry = 1'700'000'000 + int64_t(i) * 43'200;
      trade.bindAll(id, entry, entry);
      trade.run();
      trade.reset();
      const double r = static_cast<double>(static_cast<int64_t>(rng() % 700) - 300) / 100;
      const char* direction = directions[i % 5];
      stats.bindAll(id, entry - entry % 86'400, entry, tickers[i % 5], sessions[i % 3],
                    *direction ? std::optional<std::string>(direction) : std::nullopt, results[rng() % 5], r, r,
                    r >= 1, int64_t(i % 5), 100.0, int64_t(1 + i % 3), 1.25, r * 100, entry + 1800);
      stats.run();
      stats.reset();
    }
  });
}

}  // namespace vp::bench

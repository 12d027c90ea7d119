#pragma once
// A journal of `trades` trades of user "u1" on sheet "s1", each with its statistics row, for
// the research benchmarks: four trades a day, sessions and directions in turn.
#include <cstdint>
#include <string>

#include "data/database/connection.h"

namespace vp::bench {

inline std::string researchTemplateSql() {
  return "INSERT INTO table_templates (id, user_id, name, created_at, updated_at) VALUES ('tpl', 'u1', 'T', 0, 0);"
         "INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) "
         "VALUES ('s1', 'u1', 'tpl', 'S', 0, 0)";
}

inline void writeResearchTrades(vp::db::Connection& c, int trades) {
  c.execute(researchTemplateSql());
  static const char* kDirections[] = {"Long", "Short"};
  static const char* kSessions[] = {"NY", "London", "Asia"};
  c.transaction([&] {
    for (int i = 0; i < trades; ++i) {
      const std::string id = "trade" + std::to_string(100000 + i);
      const int64_t day = 1600000000 + (i / 4) * 86400;
      c.run("INSERT INTO trades (id, user_id, sheet_id, data, created_at, updated_at) VALUES (?, 'u1', 's1', '{}', ?, ?)",
            id, int64_t{1700000000} + i, int64_t{1700000000} + i);
      c.run("INSERT INTO trade_stats_data (trade_id, user_id, sheet_id, entry_date, entry_time, ticker, session, "
            "direction, scenario_result, trade_result, r_value, one_to_one, setup, style, stop_type) "
            "VALUES (?, 'u1', 's1', ?, ?, 'ES', ?, ?, 'win', 'take', ?, ?, 'ORB', 'Scalp', 'Hard')",
            id, day, day + 34200 + i % 4 * 600, std::string(kSessions[i % 3]), std::string(kDirections[i % 2]),
            (i % 5) - 2.0, i % 2 == 0);
    }
  });
}

}  // namespace vp::bench

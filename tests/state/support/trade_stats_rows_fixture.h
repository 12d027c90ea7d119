#pragma once
// Statistics rows written as given (no template needed), with the machine's zone pinned to
// America/New_York and a settable clock, for the analytics state tests.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "domain/statistics/trade_stats.h"
#include "domain/utils/time_utils.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {

inline const date::time_zone* newYork() { return findZone("America/New_York").zone; }

// Wall clock in a zone (New York unless given) to epoch ms.
inline int64_t at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0,
                  const date::time_zone* zone = nullptr) {
  DateTimeFields f;
  f.year = y;
  f.month = mo;
  f.day = d;
  f.hour = h;
  f.minute = mi;
  f.second = s;
  f.millisecond = ms;
  return epochMsFromFields(f, zone ? zone : newYork());
}

struct Stat {
  std::string id;
  std::optional<int64_t> entryMs;  // the entry date follows as its local midnight
  std::optional<std::string> result = std::nullopt;
  std::optional<double> pnl = std::nullopt;
  std::optional<double> rNet = std::nullopt;
  std::optional<std::string> asset = std::nullopt;
  std::optional<std::string> ticker = std::nullopt;
  std::string context = "live";
  bool dateOnly = false;
  std::optional<int64_t> exitMs = std::nullopt;
  std::optional<double> riskDollars = std::nullopt;
};

inline std::vector<std::string> ids(const std::vector<TradeStats>& list) {
  std::vector<std::string> out;
  for (const auto& t : list) out.push_back(t.tradeId);
  return out;
}

class TradeStatsRowsTest : public StateDbTest {
 protected:
  void SetUp() override {
    StateDbTest::SetUp();
    setLocalZoneForTesting(newYork());
    setClockForTesting([this] { return now; });
  }
  void TearDown() override {
    setClockForTesting({});
    setLocalZoneForTesting(nullptr);
    StateDbTest::TearDown();
  }

  // A trade and its statistics row exactly as given.
  void add(const Stat& s) {
    addTrade(s.id, Json::object(), 1, "s1", "manual", s.context);
    std::optional<int64_t> entrySec, dateSec, exitSec;
    if (s.entryMs) {
      DateTimeFields f = fieldsAt(*s.entryMs, newYork());
      f.hour = f.minute = f.second = f.millisecond = 0;
      dateSec = epochMsFromFields(f, newYork()) / 1000;
      if (!s.dateOnly) entrySec = *s.entryMs / 1000;
    }
    if (s.exitMs) exitSec = *s.exitMs / 1000;
    conn().run("INSERT OR REPLACE INTO trade_stats_data (trade_id, user_id, sheet_id, entry_date, entry_time, "
               "trade_result, pnl_net, r_value_net, asset, ticker, exit_time, risk_dollars) "
               "VALUES (?, ?, 's1', ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               s.id, std::string(kUser), dateSec, entrySec, s.result, s.pnl, s.rNet, s.asset, s.ticker, exitSec,
               s.riskDollars);
  }

  int64_t now = at(2026, 5, 13, 12);  // a Wednesday
};

}  // namespace vp::state_tests

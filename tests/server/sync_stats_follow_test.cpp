#include "sync_test_support.h"

// A trade's statistics row follows the trade's edit that won: a row of an older edit than its
// trade, or than the stored row, is refused as stale; a later edit of the trade takes the row
// of its older edit away; a row sent before its trade, or without an edit time (an older app),
// is kept as the trade's.
namespace vp::test::sync {
namespace {

using vp::test::CloudSession;
using vp::test::HttpReply;

constexpr const char* kFollowedTrade = "01JTRD00000000000000000001";

class SyncStatsFollow : public ::testing::Test {
 protected:
  void SetUp() override {
    cloud().resetData();
    owner = cloud().makeUser();
  }
  void trade(const std::string& editedAt) {
    push(owner, "trades", rowOf("trades", owner, kFollowedTrade, {{"updated_at", editedAt}, {"user_edited_at", nullptr}}));
  }
  HttpReply stats(std::optional<std::string> editedAt, double pnl) {
    Json row = rowOf("trade_stats_data", owner, kFollowedTrade, {{"pnl_net", pnl}});
    if (editedAt) row["updated_at"] = *editedAt;
    return upsert(owner, "trade_stats_data", row);
  }
  std::string cloudPnl() {
    return cloud().sql("SELECT coalesce(string_agg(pnl_net::text, ','), 'none') FROM public.trade_stats_data").at(0);
  }
  CloudSession owner;
};

TEST_F(SyncStatsFollow, TheRowOfTheWinningEditStandsWhateverTheOrder) {
  struct Step {
    char kind;            // 't' a trade's edit, 's' a statistics row
    const char* at;       // the edit's time; "" for a row sent without one
    double pnl;           // the row's figure
    int status;           // the answer to a statistics row
    const char* after;    // the cloud's figures after the step
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const char* t8 = "2025-02-01T08:00:00.000Z";
  const char* t9 = "2025-02-01T09:00:00.000Z";
  const Case cases[] = {
      {"the row of the edit that lost comes last",
       {{'t', t8, 0, 0, "none"}, {'s', t8, 1, 201, "1"}, {'t', t9, 0, 0, "none"}, {'s', t9, 2, 201, "2"},
        {'s', t8, 1, 400, "2"}}},
      {"a row of the losing edit after the winning trade, before its row",
       {{'t', t9, 0, 0, "none"}, {'s', t8, 1, 400, "none"}, {'s', t9, 2, 201, "2"}}},
      {"a row sent before its trade",
       {{'s', t9, 2, 201, "2"}, {'t', t9, 0, 0, "2"}, {'t', "2025-02-01T10:00:00.000Z", 0, 0, "none"}}},
      {"an older app sends its row without an edit time",
       {{'t', t8, 0, 0, "none"}, {'s', "", 3, 201, "3"}, {'t', t9, 0, 0, "none"}, {'s', t8, 1, 400, "none"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cloud().resetData();
    owner = cloud().makeUser();
    for (const auto& step : c.steps) {
      SCOPED_TRACE(std::string(1, step.kind) + " " + step.at);
      if (step.kind == 't') {
        trade(step.at);
      } else {
        const HttpReply reply = stats(*step.at ? std::optional<std::string>(step.at) : std::nullopt, step.pnl);
        EXPECT_EQ(reply.status, step.status) << reply.body.toStdString();
        if (step.status == 400) {
          EXPECT_NE(reply.body.toStdString().find("stale"), std::string::npos);
        }
      }
      EXPECT_EQ(cloudPnl(), step.after);
    }
  }
}

}  // namespace
}  // namespace vp::test::sync

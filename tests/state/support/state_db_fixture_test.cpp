/*
 * Smoke test that the fixture's helpers write real rows and that the container hands out the
 * fixture's own database object.
 */
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

using FixtureSmoke = StateDbTest;

TEST_F(FixtureSmoke, SeedsATemplateASheetAndTrades) {
  addColumn("c1", "TICKER", "text", 0);
  addTrade("t1", Json{{"c1", "ES"}}, 10);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trades WHERE sheet_id = 's1'"), 1);
  EXPECT_EQ(c().read(state::databaseProvider), db);
}

}  // namespace
}  // namespace vp::state_tests

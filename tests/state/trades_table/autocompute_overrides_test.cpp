/*
 * Checks that the set of excluded commission types survives a round trip through the preferences
 * store: what is stored becomes the provider's set, and what setExcluded is given reaches both
 * listeners and the store. Dropping the container between steps makes the next read start from the
 * stored value.
 */
#include "state/providers/auto_compute_overrides_provider.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

using Set = std::set<std::string>;

class ExcludedCommissionSemsTest : public StateDbTest {};

TEST_F(ExcludedCommissionSemsTest, HydratesFromTheStoredListAndIgnoresOtherTypes) {
  // The repeated SWAP collapses because the state is a set: three stored entries give two.
  ASSERT_TRUE(prefs->setStringList(state::kExcludedCommissionSemsKey, {"SWAP", "COMMISSIONS", "SWAP"}));
  EXPECT_EQ(c().read(state::excludedCommissionSemsProvider), (Set{"COMMISSIONS", "SWAP"}));

  container.reset();
  // A plain string under the key is not a list, so it reads as an empty set.
  ASSERT_TRUE(prefs->setString(state::kExcludedCommissionSemsKey, "SWAP"));
  EXPECT_EQ(c().read(state::excludedCommissionSemsProvider), Set{});
}

TEST_F(ExcludedCommissionSemsTest, SetExcludedReplacesTheStateAndStoresIt) {
  int changes = 0;
  auto sub = c().listen(state::excludedCommissionSemsProvider, [&](const Set&) { ++changes; });
  c().notifier(state::excludedCommissionSemsProvider).setExcluded({"FEE", "FUNDING_FEE"});
  EXPECT_EQ(c().read(state::excludedCommissionSemsProvider), (Set{"FEE", "FUNDING_FEE"}));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(prefs->getStringList(state::kExcludedCommissionSemsKey), (std::vector<std::string>{"FEE", "FUNDING_FEE"}));

  // A later run starts from what was stored.
  sub.cancel();
  container.reset();
  EXPECT_EQ(c().read(state::excludedCommissionSemsProvider), (Set{"FEE", "FUNDING_FEE"}));
  c().notifier(state::excludedCommissionSemsProvider).setExcluded({});
  EXPECT_EQ(prefs->getStringList(state::kExcludedCommissionSemsKey), std::vector<std::string>{});
}

}  // namespace
}  // namespace vp::state_tests

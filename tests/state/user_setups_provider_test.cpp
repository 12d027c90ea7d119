#include "state/providers/user_setups_provider.h"

#include <gtest/gtest.h>

#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

class UserSetupsTest : public StateDbTest {
 protected:
  void addSetup(const std::string& id, const std::string& userId, int64_t sortOrder,
                std::optional<int64_t> deletedAt = std::nullopt) {
    conn().run("INSERT INTO setups (id, user_id, identifier, name, sort_order, created_at, updated_at, deleted_at) "
               "VALUES (?, ?, ?, ?, ?, 0, 0, ?)",
               id, userId, id, id, sortOrder, deletedAt);
  }
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const auto& s : state::StreamNotifier<state::SetupList>::liveValue(c().read(state::userSetupsProvider)))
      out.push_back(s.identifier);
    return out;
  }
};

TEST_F(UserSetupsTest, OnlyTheUsersLiveSetupsInSortOrderAndFollowsChanges) {
  addSetup("B", kUser, 2);
  addSetup("A", kUser, 1);
  addSetup("gone", kUser, 0, 5);
  addSetup("theirs", "someone-else", 0);
  state::Subscription sub = c().listen(state::userSetupsProvider, [](const auto&) {});
  EXPECT_EQ(ids(), (std::vector<std::string>{"A", "B"}));
  addSetup("C", kUser, 3);
  EXPECT_EQ(ids(), (std::vector<std::string>{"A", "B", "C"}));
}

}  // namespace
}  // namespace vp::state_tests

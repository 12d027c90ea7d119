/*
 * Checks that the sets of shared setup and study ids, and the per-relationship lists of share
 * rows, follow the database. Relationships and share rows are written by SQL or removed through
 * the DAO while a listener is open, and the provider is then read again without a refresh. The
 * table kKinds runs one scenario over both kinds of share, pairing each table with its provider
 * and its DAO delete method.
 */
#include "state/providers/mentoring_provider.h"

#include <gtest/gtest.h>

#include "data/database/daos/mentoring_dao.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

class MentoringProviderTest : public StateDbTest {
 protected:
  // share_trades isn't given here, so it takes the column's default; the tests of this file don't
  // depend on it.
  void addRelationship(const std::string& id, const std::string& mentor, const std::string& mentee,
                       const std::string& status = "active") {
    conn().run("INSERT INTO mentor_relationships (id, mentor_id, student_id, invite_code, status, created_at, "
               "updated_at) VALUES (?, ?, ?, '', ?, 0, 0)",
               id, mentor, mentee, status);
  }
};

// The setup and study share rows behave alike; each case names its table and provider.
struct ShareKind {
  const char* table;
  // The column holding the shared item's id, the only column name that differs between the two
  // tables.
  const char* itemColumn;
  // A pointer to the provider object, dereferenced for each listen and read.
  const state::Provider<std::set<std::string>>* ids;
  // A pointer to a DAO member function, called on the DAO with the id of the share row, not the id
  // of the shared item.
  void (db::MentoringDao::*remove)(const std::string&);
};
const ShareKind kKinds[] = {
    {"shared_setups", "setup_id", &state::sharedSetupIdsProvider, &db::MentoringDao::deleteSharedSetup},
    {"shared_studies", "study_id", &state::sharedStudyIdsProvider, &db::MentoringDao::deleteSharedStudy},
};

TEST_F(MentoringProviderTest, SharedIdsFollowTheShareRowsOfTheUsersActiveMenteeRelationships) {
  // Both kinds run against one database, so ids carry the table name to stay distinct.
  for (const ShareKind& kind : kKinds) {
    SCOPED_TRACE(kind.table);
    // No relationship yet: empty, also with a share row on someone else's relationship.
    addRelationship(std::string("theirs-") + kind.table, "m", "someone-else");
    // Table and column names can't be bound as SQL parameters, so they are joined into the text;
    // the values are bound.
    const std::string insert = std::string("INSERT INTO ") + kind.table + " (id, connection_id, " + kind.itemColumn +
                               ", created_at) VALUES (?, ?, ?, 0)";
    conn().run(insert, std::string("x-") + kind.table, std::string("theirs-") + kind.table, std::string("X"));
    state::Subscription sub = c().listen(*kind.ids, [](const auto&) {});
    EXPECT_TRUE(c().read(*kind.ids).empty());

    const std::string r1 = std::string("r1-") + kind.table, r2 = std::string("r2-") + kind.table;
    const std::string asMentor = std::string("mine-") + kind.table, ended = std::string("ended-") + kind.table;
    addRelationship(r1, "m1", kUser);
    addRelationship(r2, "m2", kUser);
    addRelationship(asMentor, kUser, "student");
    addRelationship(ended, "m3", kUser, "disconnected");
    conn().run(insert, "a-" + r1, r1, std::string("A"));
    conn().run(insert, "b-" + r2, r2, std::string("B"));
    conn().run(insert, "c-" + asMentor, asMentor, std::string("C"));
    conn().run(insert, "d-" + ended, ended, std::string("D"));
    // Only A and B count. C hangs on a relationship where the user is the mentor, and D on one
    // that is disconnected.
    EXPECT_EQ(c().read(*kind.ids), (std::set<std::string>{"A", "B"}));

    conn().run(insert, "e-" + r1, r1, std::string("E"));
    EXPECT_EQ(c().read(*kind.ids), (std::set<std::string>{"A", "B", "E"}));
    (db->mentoringDao().*kind.remove)("a-" + r1);
    EXPECT_EQ(c().read(*kind.ids), (std::set<std::string>{"B", "E"}));

    // The relationships go (share rows first): the set empties.
    conn().execute(std::string("DELETE FROM ") + kind.table + "; DELETE FROM mentor_relationships");
    // The listener has been open since before the first matching row, so this also shows that the
    // set can return to empty.
    EXPECT_TRUE(c().read(*kind.ids).empty());
  }
}

// Each family member is keyed by a relationship id. The setup and the study share r1 but come from
// separate tables, so each list holds one row.
TEST_F(MentoringProviderTest, FamiliesHoldTheShareRowsOfOneRelationship) {
  addRelationship("r1", "m1", kUser);
  conn().execute(
      "INSERT INTO shared_setups (id, connection_id, setup_id, created_at) VALUES ('a', 'r1', 'A', 1);"
      "INSERT INTO shared_studies (id, connection_id, study_id, created_at) VALUES ('b', 'r1', 'B', 1)");
  const std::string r1 = "r1";
  state::Subscription s1 = c().listen(state::sharedSetupsProvider(r1), [](const auto&) {});
  state::Subscription s2 = c().listen(state::sharedStudiesProvider(r1), [](const auto&) {});
  const auto& setups =
      state::StreamNotifier<state::SharedSetupList>::liveValue(c().read(state::sharedSetupsProvider(r1)));
  ASSERT_EQ(setups.size(), 1u);
  EXPECT_EQ(setups[0].setupId, "A");
  const auto& studies =
      state::StreamNotifier<state::SharedStudyList>::liveValue(c().read(state::sharedStudiesProvider(r1)));
  ASSERT_EQ(studies.size(), 1u);
  EXPECT_EQ(studies[0].studyId, "B");
  // An id with no relationship behind it gives an empty list.
  const auto& none =
      state::StreamNotifier<state::SharedSetupList>::liveValue(c().read(state::sharedSetupsProvider(std::string("x"))));
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace vp::state_tests

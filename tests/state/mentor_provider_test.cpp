// The mentee's share sets with the share-all flag, the connection a mentor's views start
// on, display names and the mentor account.
#include "state/providers/mentor_provider.h"

#include <gtest/gtest.h>

#include "data/database/daos/mentoring_dao.h"
#include "services/mentor_service.h"
#include "state/providers/mentor_prompt_provider.h"
#include "state/providers/mentoring_provider.h"
#include "state/providers/profile_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trade_comments_provider.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

// Only the role is set; every other field keeps its default, so a case built on this profile can
// differ from another by role alone.
Profile mentorStateProfileWithRole(const std::string& role) {
  Profile p;
  p.role = role;
  return p;
}


// Rows are written by plain SQL through conn(), so a test can set up statuses and timestamps of
// its choice. Whether kUser is passed as mentor or as mentee decides which side of a relationship
// the providers see.
class MentorStateTest : public StateDbTest {
 protected:
  // The mentee lands in the student_id column. createdAt fills both timestamps and matters where a
  // test depends on which relationship is older.
  void relationship(const std::string& id, const std::string& mentor, const std::string& mentee, bool shareTrades,
                    int64_t createdAt = 0, const std::string& status = "active") {
    conn().run("INSERT INTO mentor_relationships (id, mentor_id, student_id, invite_code, status, share_trades, "
               "created_at, updated_at) VALUES (?, ?, ?, '', ?, ?, ?, ?)",
               id, mentor, mentee, status, shareTrades ? 1 : 0, createdAt, createdAt);
  }
  // rel is the relationship's id and goes into connection_id. With shared false the row still
  // exists but is marked as not shared, which is a different state from having no row.
  void sheetShare(const std::string& id, const std::string& rel, const std::string& sheet, bool shared = true) {
    conn().run("INSERT INTO shared_trade_sheets (id, connection_id, sheet_id, is_shared, created_at) "
               "VALUES (?, ?, ?, ?, 0)",
               id, rel, sheet, shared ? 1 : 0);
  }
  void sheet(const std::string& id) {
    conn().run("INSERT INTO sheets (id, user_id, template_id, name, created_at, updated_at) VALUES (?, ?, 'tpl', ?, "
               "1, 1)",
               id, std::string(kUser), id);
  }
  // The first call opens a listener and keeps it in sub, so later calls read a provider that is
  // still being listened to and can show database changes. After a container reset sub must be
  // empty, or no listener would be opened on the new container.
  std::set<std::string> sharedSheets() {
    if (!sub) sub = std::make_unique<state::Subscription>(c().listen(state::sharedSheetIdsProvider, [](const auto&) {}));
    return c().read(state::sharedSheetIdsProvider);
  }
  std::unique_ptr<state::Subscription> sub;
  void TearDown() override {
    // The subscription belongs to the container, so it is dropped before the base fixture takes
    // its own state down.
    sub.reset();
    StateDbTest::TearDown();
  }
};

// The sheet s1 comes with the fixture, so adding s2 makes "every sheet" the set {s1, s2}. In the
// last case the flag is on and one row exists with is_shared 0: the row's presence switches the
// flag off as a source, and the row itself adds nothing, so the set is empty.
TEST_F(MentorStateTest, TheShareAllFlagCoversOnlyRelationshipsWithoutSheetRows) {
  sheet("s2");
  struct Case {
    const char* name;
    bool shareTrades;
    std::vector<std::pair<std::string, bool>> rows;  // sheet, is_shared
    std::set<std::string> want;
  } cases[] = {
      {"no rows, flag on: every sheet", true, {}, {"s1", "s2"}},
      {"no rows, flag off: none", false, {}, {}},
      {"a row: only its sheet, whatever the flag", true, {{"s2", true}}, {"s2"}},
      {"an unshared row counts for nothing", true, {{"s2", false}}, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case reuses the id r1, so the rows of the case before must go first, share rows ahead
    // of the relationships they point to.
    conn().execute("DELETE FROM shared_trade_sheets; DELETE FROM mentor_relationships");
    relationship("r1", "m1", kUser, k.shareTrades);
    int n = 0;
    for (const auto& [s, shared] : k.rows) sheetShare("x" + std::to_string(n++), "r1", s, shared);
    // The listener goes before its container; the next sharedSheets() call then subscribes afresh
    // and computes the set from this case's rows.
    sub.reset();
    container.reset();
    EXPECT_EQ(sharedSheets(), k.want);
  }
}

TEST_F(MentorStateTest, RemovingTheLastSheetShareLeavesNoSheetCounted) {
  sheet("s2");
  // The flag starts on, yet only s2 is counted, because a sheet row exists.
  relationship("r1", "m1", kUser, true);
  sheetShare("x1", "r1", "s2");
  EXPECT_EQ(sharedSheets(), std::set<std::string>{"s2"});
  // A service without a backend client still writes the local side.
  auto svc = std::make_shared<MentorService>(db, nullptr, nullptr, nullptr);
  // Deleting the row alone would leave "no rows, flag on", which means every sheet, so the mentee
  // would suddenly share s1 and s2. The removal therefore has to clear share_trades as well, which
  // the last check reads from the raw relationship.
  svc->removeSharedSheet("x1");
  EXPECT_TRUE(sharedSheets().empty());
  EXPECT_FALSE(db->mentoringDao().getRelationshipRaw("r1")->shareTrades);
}

// Two share rows with different ids and relationships name the same setup S. The provider yields a
// set of setup ids, not of share rows, so S appears once.
TEST_F(MentorStateTest, OneSetupSharedWithTwoMentorsIsOneId) {
  relationship("r1", "m1", kUser, false);
  relationship("r2", "m2", kUser, false);
  conn().execute("INSERT INTO shared_setups (id, connection_id, setup_id, created_at) VALUES ('a', 'r1', 'S', 0);"
                 "INSERT INTO shared_setups (id, connection_id, setup_id, created_at) VALUES ('b', 'r2', 'S', 0)");
  state::Subscription s = c().listen(state::sharedSetupIdsProvider, [](const auto&) {});
  EXPECT_EQ(c().read(state::sharedSetupIdsProvider), std::set<std::string>{"S"});
}

// The user's own id gives "You". Otherwise a text display_name wins, and failing that the first
// eight characters of the id: "abcdefghijkl" becomes "abcdefgh", while "abc" is shorter than eight
// and stays whole.
TEST_F(MentorStateTest, DisplayNamesAreYouTheProfileNameOrTheIdsStart) {
  // The override replaces the profile lookup for every id and is added before this test first
  // calls c().
  extraOverrides.push_back(state::mentorProfileProvider.overrideWith([](state::Ref&, const std::string& id) {
    if (id == "named-user-0001")
      return std::make_shared<state::MentorProfileNotifier>(state::MentorProfile(Json{{"display_name", "Ada"}}));
    if (id == "numbered-user-01")
      return std::make_shared<state::MentorProfileNotifier>(state::MentorProfile(Json{{"display_name", 7}}));
    return std::make_shared<state::MentorProfileNotifier>(state::MentorProfile());
  }));
  struct Case {
    std::string id, want;
  } cases[] = {
      {kUser, "You"},
      {"named-user-0001", "Ada"},
      {"numbered-user-01", "numbered"},  // a name that is not a text
      {"abcdefghijkl", "abcdefgh"},      // no profile row
      {"abc", "abc"},
  };
  for (const auto& k : cases) EXPECT_EQ(c().read(state::userDisplayNameProvider(k.id)), k.want) << k.id;
}

TEST_F(MentorStateTest, WithoutABackendClientThereIsNoServiceAndNoProfileCall) {
  EXPECT_EQ(c().read(state::mentorServiceProvider), nullptr);
  const auto& profile = c().read(state::mentorProfileProvider(std::string("someone")));
  // The absent client shows up as finished data with nothing in it, not as an error or as endless
  // loading.
  EXPECT_EQ(profile.kind, state::AsyncValue<state::MentorProfile>::Kind::data);
  EXPECT_FALSE(profile.value && *profile.value);
  const auto& code = c().read(state::mentorInviteCodeProvider);
  // Stricter than the profile check above: the outer value must be present and the inner one
  // empty, so a state still loading would fail here.
  EXPECT_TRUE(code.value && !*code.value);
  EXPECT_EQ(c().read(state::userDisplayNameProvider(std::string(kUser))), "You");
}

// For "student" the candidates were created at 200 and 100, so the one from 100 is chosen. The
// relationship from 50 is older still but belongs to another mentee and must not be picked.
TEST_F(MentorStateTest, TheSelectedConnectionStartsAtTheOlderOneAndStartsAgainWhenTheListChanges) {
  relationship("newer", kUser, "student", false, 200);
  relationship("older", kUser, "student", false, 100);
  relationship("other", kUser, "someone", false, 50);
  const std::string student = "student";
  state::Subscription s = c().listen(state::selectedConnectionIdProvider(student), [](const auto&) {});
  EXPECT_EQ(c().read(state::selectedConnectionIdProvider(student)), std::optional<std::string>("older"));
  c().notifier(state::selectedConnectionIdProvider(student)).set(std::string("newer"));
  EXPECT_EQ(c().read(state::selectedConnectionIdProvider(student)), std::optional<std::string>("newer"));
  // The deleted row has nothing to do with this student, but it changes the relationship list, and
  // that alone discards the manual choice of "newer" and returns to "older".
  conn().run("DELETE FROM mentor_relationships WHERE id = 'other'");
  EXPECT_EQ(c().read(state::selectedConnectionIdProvider(student)), std::optional<std::string>("older"));
  EXPECT_EQ(c().read(state::selectedConnectionIdProvider(std::string("nobody"))), std::nullopt);
}

TEST_F(MentorStateTest, TheMentorAccountIsTheProfilesRoleAndFalseWhileUnknown) {
  struct Case {
    const char* name;
    state::ProfileValue profile;
    bool mentor;
  } cases[] = {
      {"loading", state::ProfileValue::loading(), false},
      {"no profile", state::ProfileValue::data(std::nullopt), false},
      {"a trader", state::ProfileValue::data(mentorStateProfileWithRole("trader")), false},
      {"a mentor", state::ProfileValue::data(mentorStateProfileWithRole("mentor")), true},
      {"a failed read", state::ProfileValue::failure("offline"), false},
  };
  // An active relationship as mentor alone does not make a mentor account.
  relationship("r1", kUser, "student", false);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // A new container is needed for each case so that the profile override set next takes effect.
    container.reset();
    // Assigned, not appended, so exactly one profile override is in force per case.
    extraOverrides = {state::overrideProfile(k.profile)};
    EXPECT_EQ(c().read(state::isMentorProvider), k.mentor);
  }
}

// Rows a, d, p and x have the user as mentor, and the archived x is left out of the mentor list.
// Rows in and mine have the user as mentee; both are in the mentee list, and only the one awaiting
// a reconnect is in the incoming list.
TEST_F(MentorStateTest, TheWiderRelationshipStreamsHoldTheirStatuses) {
  relationship("a", kUser, "s1", false, 1, "active");
  relationship("d", kUser, "s2", false, 2, "disconnected");
  relationship("p", kUser, "s3", false, 3, "pending");
  relationship("x", kUser, "s4", false, 4, "archived");
  relationship("in", "m1", kUser, false, 5, "pending_mentor_reconnect");
  relationship("mine", "m2", kUser, false, 6, "active");
  // The listener lives until the lambda returns, so the provider is active while it is read. The
  // ids are copied out, so the result doesn't depend on the list afterwards.
  auto ids = [&](const auto& provider) {
    state::Subscription s = c().listen(provider, [](const auto&) {});
    std::vector<std::string> out;
    for (const auto& r : state::StreamNotifier<state::MentorRelationshipList>::liveValue(c().read(provider)))
      out.push_back(r.id);
    return out;
  };
  EXPECT_EQ(ids(state::allMentorRelationshipsProvider), (std::vector<std::string>{"a", "d", "p"}));
  EXPECT_EQ(ids(state::allMenteeMentorsProvider), (std::vector<std::string>{"in", "mine"}));
  EXPECT_EQ(ids(state::incomingMentorReconnectsProvider), (std::vector<std::string>{"in"}));
}

}  // namespace
}  // namespace vp::state_tests

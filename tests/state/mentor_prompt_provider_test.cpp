/*
 * Adds trades and mentor relationships to a test database and checks when the mentor prompt is
 * shown. The answer depends on the number of live trades, an active mentor, the profile's role,
 * the user id and a dismissal kept in the preferences. It is computed once per container, so a
 * test that changes the data has to invalidate the provider or drop the container before it reads
 * again.
 */
#include "state/providers/mentor_prompt_provider.h"

#include <gtest/gtest.h>

#include <fstream>

#include "state/providers/current_user_provider.h"
#include "state/providers/profile_provider.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

Profile promptProfileWithRole(const std::string& role) {
  Profile p;
  p.role = role;
  return p;
}


using namespace vp::state;

class MentorPromptTest : public StateDbTest {
 protected:
  void addTrades(int n, int from = 0) {
    conn().transaction([&] {
      // The ids continue at "from", so a second call can add trades without repeating an id.
      for (int i = from; i < from + n; ++i) addTrade("t" + std::to_string(i), Json::object(), i + 1);
    });
  }
  void addRelationship(const std::string& mentor, const std::string& mentee, const std::string& status = "active") {
    conn().run("INSERT INTO mentor_relationships (id, mentor_id, student_id, invite_code, status, created_at, "
               "updated_at) VALUES (?, ?, ?, 'code', ?, 0, 0)",
               mentor + "-" + mentee, mentor, mentee, status);
  }
  // The prompt as the banner reads it: shown only for a loaded true.
  bool shown() {
    const auto& v = c().read(showMentorPromptProvider);
    return v.kind == AsyncValue<bool>::Kind::data && v.value.value_or(false);
  }
};

TEST_F(MentorPromptTest, ShownFromTheTwentiethLiveTradeOnceEvaluatedAgain) {
  addTrades(19);
  // With this one the table has 20 rows but only 19 live trades, so counting deleted rows would
  // show the prompt too early.
  addTrade("gone", Json::object(), 100);
  conn().run("UPDATE trades SET deleted_at = 5 WHERE id = 'gone'");
  EXPECT_FALSE(shown());
  addTrades(1, 19);
  EXPECT_FALSE(shown());  // computed once, not watched
  c().invalidate(showMentorPromptProvider);
  EXPECT_TRUE(shown());
}

TEST_F(MentorPromptTest, MentorsMenteesAndEmptyUsersNeverSeeIt) {
  addTrades(25);
  struct Case {
    const char* name;
    std::string mentor, mentee, status;
    bool prompt;
  } cases[] = {
      {"has an active mentor", "m1", kUser, "active", false},
      // A mentor account is the profile's role; a relationship as mentor alone is not one.
      {"is an active mentor on a trader account", kUser, "s1", "active", true},
      {"a disconnected mentor does not count", kUser, "s2", "disconnected", true},
      {"someone else's relationship", "m9", "s9", "active", true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    conn().run("DELETE FROM mentor_relationships");
    addRelationship(k.mentor, k.mentee, k.status);
    // Drops the answer computed for the previous case; the 25 trades stay in the database.
    container.reset();
    EXPECT_EQ(shown(), k.prompt);
  }
  conn().run("DELETE FROM mentor_relationships");
  container.reset();
  extraOverrides.push_back(overrideProfile(ProfileValue::data(promptProfileWithRole("mentor"))));
  EXPECT_FALSE(shown());  // a mentor account
  extraOverrides.clear();
  container.reset();
  // Overrides are pushed after the reset, so that the next container is built with them.
  extraOverrides.push_back(currentUserIdProvider.overrideWithValue(std::string()));
  EXPECT_FALSE(shown());
  EXPECT_FALSE(c().read(isMentorProvider));
}

TEST_F(MentorPromptTest, DismissHidesItNowAndInANewContainerOnTheSamePreferences) {
  addTrades(20);
  EXPECT_TRUE(shown());
  EXPECT_TRUE(dismissMentorPrompt(c()));
  EXPECT_FALSE(shown());
  // The dismissal has to be in the store, or the new container below would show the prompt again.
  EXPECT_EQ(prefs->getBool(kMentorPromptDismissedKey), true);
  container.reset();
  prefs = std::make_shared<PreferencesStore>(root / "prefs.json");  // read again from the file
  EXPECT_FALSE(shown());
}

TEST_F(MentorPromptTest, AFailingWriteIsReportedAndTheBannerStaysHiddenForTheRun) {
  addTrades(20);
  std::ofstream(root / "blocker") << "x";  // a file where the folder should be
  prefs = std::make_shared<PreferencesStore>(root / "blocker" / "prefs.json");
  EXPECT_TRUE(shown());
  // False reports the failed write, since no folder can be made beneath a plain file. The prompt
  // is hidden all the same, in this container.
  EXPECT_FALSE(dismissMentorPrompt(c()));
  EXPECT_FALSE(shown());
}

}  // namespace
}  // namespace vp::state_tests

// Comment counters of a trade and marking its comments read.
#include <gtest/gtest.h>

#include "state/providers/broker_connections_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trade_comments_provider.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

// Checks how a trade's comment count and unread flag follow the trade_comments table, and how
// marking comments read moves the stored mark. Comments go in by plain SQL and the providers are
// read again without invalidation, so their values must follow the inserts. The mark lives in
// preferences, one key per trade, and the mentor service records which trades had their
// notifications cleared. The last test covers the broker type of the current sheet.
struct RecordingMentor : MentorService {
  std::vector<std::string> cleared;
  void deleteCommentNotificationsForTrade(const std::string& tradeId) override { cleared.push_back(tradeId); }
  std::string postComment(const std::string&, const std::string&) override { return {}; }
  void editComment(const std::string&, const std::string&) override {}
  void deleteComment(const std::string&) override {}
};

class TradeCommentsTest : public StateDbTest {
 protected:
  // createdAt is in seconds, while the stored mark is in milliseconds. Each row belongs to t1, so
  // a test adds that trade first.
  void addComment(const std::string& id, const std::string& author, int64_t createdAt) {
    conn().run("INSERT INTO trade_comments (id, trade_id, author_id, content, created_at, updated_at) "
               "VALUES (?, 't1', ?, 'hi', ?, ?)",
               id, author, createdAt, createdAt);
  }
};

TEST_F(TradeCommentsTest, CountsUnreadAndMarkRead) {
  auto mentor = std::make_shared<RecordingMentor>();
  extraOverrides.push_back(state::mentorServiceProvider.overrideWithValue(mentor));
  addTrade("t1", Json::object(), 1);
  EXPECT_EQ(c().read(state::tradeCommentCountProvider("t1")), 0);
  EXPECT_FALSE(c().read(state::tradeHasUnreadCommentsProvider("t1")));

  addComment("mine", kUser, 100);
  EXPECT_EQ(c().read(state::tradeCommentCountProvider("t1")), 1);
  EXPECT_FALSE(c().read(state::tradeHasUnreadCommentsProvider("t1")));  // own comments are never unread

  addComment("theirs", "mentor-1", 100);
  EXPECT_EQ(c().read(state::tradeCommentCountProvider("t1")), 2);
  EXPECT_TRUE(c().read(state::tradeHasUnreadCommentsProvider("t1")));  // never read

  // One call does two things checked below: it stores the current time as the mark and asks the
  // service to clear t1's notifications.
  c().notifier(state::commentLastReadProvider).markRead("t1");
  EXPECT_FALSE(c().read(state::tradeHasUnreadCommentsProvider("t1")));
  const auto stored = prefs->getInt("comment_last_read_t1");
  ASSERT_TRUE(stored);
  // A clock in seconds, near 1.7 billion, would fail this bound.
  EXPECT_GT(*stored, 1'000'000'000'000);  // milliseconds
  EXPECT_EQ(mentor->cleared, std::vector<std::string>{"t1"});

  // A comment written after the last read is unread again.
  addComment("later", "mentor-1", *stored / 1000 + 60);
  // Dividing by 1000 drops less than a second, so adding 60 still puts the comment at least 59
  // seconds past the mark.
  EXPECT_TRUE(c().read(state::tradeHasUnreadCommentsProvider("t1")));
}

TEST_F(TradeCommentsTest, LastReadComesFromThePreferencesAndNoBackendMeansNoService) {
  prefs->setInt("comment_last_read_t1", 500'000);
  addTrade("t1", Json::object(), 1);
  addComment("old", "mentor-1", 400);  // 400 s = 400,000 ms, before the last read
  EXPECT_EQ(c().read(state::mentorServiceProvider), nullptr);
  EXPECT_FALSE(c().read(state::tradeHasUnreadCommentsProvider("t1")));
  c().notifier(state::commentLastReadProvider).markRead("t1");  // no service: nothing to call
  EXPECT_GT(*prefs->getInt("comment_last_read_t1"), 500'000);
}

TEST_F(TradeCommentsTest, RithmicSheet) {
  EXPECT_FALSE(c().read(state::currentSheetIsRithmicProvider));
  conn().run("UPDATE sheets SET broker_type = 'rithmic' WHERE id = 's1'");
  // The sheet was already read above, so it has to be loaded again before the new broker type
  // shows.
  c().invalidate(state::currentSheetProvider);
  EXPECT_TRUE(c().read(state::currentSheetIsRithmicProvider));
}

}  // namespace
}  // namespace vp::state_tests

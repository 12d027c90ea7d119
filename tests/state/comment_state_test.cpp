// Which trades have unread comments: per trade, in the list of unread trades, per sheet, and
// how many comments by others came since mentoring was last opened.
#include <gtest/gtest.h>

#include <chrono>

#include "state/providers/mentoring_provider.h"
#include "state/providers/trade_comments_provider.h"
#include "state/providers/trade_comments_unread_provider.h"
#include "state/support/state_db_fixture.h"

namespace vp::state_tests {
namespace {

// Seconds since the epoch, the unit of created_at; read and opened times in the preferences are
// milliseconds, so the cases multiply by 1000.
constexpr int64_t kCommentStateSecond = 1'700'000'000;

// Records the trades whose comment notifications were asked to be cleared, so a test can check
// that marking a trade read does so.
struct CommentStateMentor : MentorService {
  std::vector<std::string> cleared;
  void deleteCommentNotificationsForTrade(const std::string& tradeId) override { cleared.push_back(tradeId); }
};

class CommentStateTest : public StateDbTest {
 protected:
  int next = 0;
  // Writes the row straight to the database under a fresh id (k1, k2, ...). A deleted comment
  // keeps its row and gets a deleted_at one second after its creation.
  void comment(const std::string& trade, const std::string& author, int64_t createdAt, bool deleted = false) {
    conn().run("INSERT INTO trade_comments (id, trade_id, author_id, content, created_at, updated_at, deleted_at) "
               "VALUES (?, ?, ?, 'words', ?, ?, ?)",
               "k" + std::to_string(++next), trade, author, createdAt, createdAt,
               deleted ? std::optional<int64_t>(createdAt + 1) : std::nullopt);
  }
  bool unread(const std::string& trade) { return c().read(state::tradeHasUnreadCommentsProvider(trade)); }
  // Keeps the provider's order, so comparisons also check it. A state without a value gives an
  // empty list; the loading check keeps that from passing for "nothing unread".
  std::vector<std::string> unreadTrades() {
    const auto& v = c().read(state::unreadCommentTradesProvider);
    EXPECT_FALSE(v.isLoading());
    std::vector<std::string> ids;
    if (v.value)
      for (const auto& t : *v.value) ids.push_back(t.tradeId);
    return ids;
  }
  static int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

// Times are compared in whole seconds: a read at s * 1000 + 999 counts as second s, so a comment
// at s is read and one at s + 1 is unread. With no read time, one live comment by someone else is
// enough.
TEST_F(CommentStateTest, AtradeIsUnreadOnlyForSomeoneElsesLiveCommentAfterTheSecondOfTheLastRead) {
  const int64_t s = kCommentStateSecond;
  struct Written {
    std::string author;
    int64_t at;
    bool deleted = false;
  };
  struct Case {
    const char* name;
    std::vector<Written> comments;
    std::optional<int64_t> lastReadMs;
    bool unread;
  } cases[] = {
      {"only the user's own comments", {{kUser, s}}, std::nullopt, false},
      {"someone else's, never read", {{"mentor", s}}, std::nullopt, true},
      {"read after the newest", {{"mentor", s}}, (s + 5) * 1000, false},
      {"written in the second of the read, after it", {{"mentor", s}}, s * 1000 + 100, false},
      {"the second after the read", {{"mentor", s + 1}}, s * 1000 + 999, true},
      {"someone else's, deleted", {{"mentor", s, true}}, std::nullopt, false},
      {"a newer own comment does not count", {{"mentor", s}, {kUser, s + 100}}, (s + 1) * 1000, false},
      {"a newer comment by someone else", {{"mentor", s}, {"mentor", s + 100}}, (s + 1) * 1000, true},
  };
  int i = 0;
  for (const auto& k : cases) {
    const std::string trade = "t" + std::to_string(i++);
    addTrade(trade, Json::object(), i);
    for (const auto& w : k.comments) comment(trade, w.author, w.at, w.deleted);
    if (k.lastReadMs) prefs->setInt(std::string("comment_last_read_") + trade, *k.lastReadMs);
  }
  i = 0;
  std::vector<std::string> expected;
  for (const auto& k : cases) {
    const std::string trade = "t" + std::to_string(i++);
    EXPECT_EQ(unread(trade), k.unread) << k.name;
    if (k.unread) expected.push_back(trade);
  }
  // Cases 1, 4 and 7 are the unread ones, so this expects t1, t4, t7 in the order they were added,
  // and the sheet count below is 3.
  EXPECT_EQ(unreadTrades(), expected);
  EXPECT_TRUE(c().read(state::hasUnreadTradeCommentsProvider));
  EXPECT_EQ(c().read(state::unreadCommentsBySheetProvider), (std::map<std::string, int>{{"s1", int(expected.size())}}));
}

TEST_F(CommentStateTest, MarkReadHoldsUntilANewerCommentAndSurvivesANewRun) {
  auto mentor = std::make_shared<CommentStateMentor>();
  // The override has to be in place before c() builds the container.
  extraOverrides.push_back(state::mentorServiceProvider.overrideWithValue(mentor));
  addTrade("t1", Json::object(), 1);
  comment("t1", "mentor", kCommentStateSecond);
  EXPECT_TRUE(unread("t1"));
  EXPECT_EQ(unreadTrades(), std::vector<std::string>{"t1"});

  c().notifier(state::commentLastReadProvider).markRead("t1");
  EXPECT_FALSE(unread("t1"));
  EXPECT_TRUE(unreadTrades().empty());
  EXPECT_FALSE(c().read(state::hasUnreadTradeCommentsProvider));
  EXPECT_EQ(mentor->cleared, std::vector<std::string>{"t1"});

  // A new run over the same preferences: still read.
  container.reset();
  // The next c() builds a fresh container, so this entry must come from what markRead stored, not
  // from memory.
  EXPECT_EQ(c().read(state::commentLastReadProvider).count("t1"), 1u);
  EXPECT_FALSE(unread("t1"));
  EXPECT_TRUE(unreadTrades().empty());

  // A newer comment by someone else makes it unread again, at once.
  comment("t1", "mentor", nowMs() / 1000 + 2);
  // The new comment is dated two seconds past now because one in the same second as the read would
  // still count as read.
  EXPECT_TRUE(unread("t1"));
  EXPECT_EQ(unreadTrades(), std::vector<std::string>{"t1"});
}

TEST_F(CommentStateTest, TradesWithoutASheetCountInTheTotalOnlyAndDeletedCommentsStayInTheThread) {
  addTrade("t1", Json::object(), 1);
  addTrade("t2", Json::object(), 2);
  conn().run("UPDATE trades SET sheet_id = NULL WHERE id = 't2'");
  comment("t1", "mentor", kCommentStateSecond);
  comment("t2", "mentor", kCommentStateSecond);
  comment("t2", "mentor", kCommentStateSecond + 1, true);
  EXPECT_EQ(c().read(state::unreadCommentsBySheetProvider), (std::map<std::string, int>{{"s1", 1}}));
  c().notifier(state::commentLastReadProvider).markRead("t1");
  // A sheet with nothing unread drops out of the map instead of staying with 0.
  EXPECT_TRUE(c().read(state::unreadCommentsBySheetProvider).empty());
  EXPECT_TRUE(c().read(state::hasUnreadTradeCommentsProvider));  // t2 has no sheet but is unread

  const auto& thread = c().read(state::tradeCommentsIncludingDeletedProvider("t2"));
  ASSERT_TRUE(thread.value);
  ASSERT_EQ(thread.value->size(), 2u);
  // The thread runs oldest first, so the deleted comment, written a second later, is at the back;
  // the count below leaves it out and gives 1.
  EXPECT_TRUE(thread.value->back().deletedAt.has_value());
  EXPECT_EQ(c().read(state::tradeCommentCountProvider("t2")), 1);
}

// Of the first five comments only those at s and s + 10 can count: the others are the user's own,
// deleted, or on a deleted trade. Opening at s + 5 leaves one; opening within second s + 10 leaves
// none, since times are compared in whole seconds.
TEST_F(CommentStateTest, CommentsByOthersSinceMentoringWasLastOpened) {
  const int64_t s = kCommentStateSecond;
  addTrade("t1", Json::object(), 1);
  addTrade("gone", Json::object(), 2);
  conn().run("UPDATE trades SET deleted_at = 9 WHERE id = 'gone'");
  comment("t1", "mentor", s);
  comment("t1", "mentor", s + 10);
  comment("t1", kUser, s + 20);
  comment("t1", "mentor", s + 30, true);
  comment("gone", "mentor", s + 40);
  struct Case {
    const char* name;
    std::optional<int64_t> lastOpenedMs;
    int64_t count;
  } cases[] = {
      {"never opened", std::nullopt, 2},
      {"opened between them", (s + 5) * 1000, 1},
      {"opened in the second of the newest", (s + 10) * 1000 + 500, 0},
  };
  for (const auto& k : cases) {
    if (k.lastOpenedMs)
      prefs->setInt("mentoring_last_opened", *k.lastOpenedMs);
    else
      prefs->remove("mentoring_last_opened");
    // The container must be rebuilt after the preference changes, or the providers would keep the
    // values read for the previous case.
    container.reset();
    EXPECT_EQ(c().read(state::mentoringLastOpenedProvider), k.lastOpenedMs) << k.name;
    const auto& v = c().read(state::unreadCommentCountProvider);
    ASSERT_TRUE(v.value) << k.name;
    EXPECT_EQ(*v.value, k.count) << k.name;
  }
  // Computed once: a new comment shows after an invalidation.
  comment("t1", "mentor", s + 50);
  EXPECT_EQ(*c().read(state::unreadCommentCountProvider).value, 0);
  c().invalidate(state::unreadCommentCountProvider);
  // The last case left the opening time in second s + 10, so the comment at s + 50 is the one
  // counted.
  EXPECT_EQ(*c().read(state::unreadCommentCountProvider).value, 1);
}

}  // namespace
}  // namespace vp::state_tests

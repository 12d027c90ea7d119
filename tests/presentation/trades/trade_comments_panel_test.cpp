/*
 * Drives the comments dialog of one trade inside a real window and checks what reaches the screen,
 * the database and the mentor service. The fixture stores trade t1, open() shows its dialog, and
 * the tests then type, click or call the dialog's methods and look results up by widget name or
 * text. With FakeMentor overriding the provider, comments go to the service; without it they go to
 * the local table, so that choice comes before open(). One separate test covers the time text.
 */
#include "presentation/screens/trades/widgets/trade_comments_panel.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "data/database/daos/mentoring_dao.h"
#include "domain/utils/time_utils.h"
#include "presentation/widgets/primary_button.h"
#include "sheet_dialogs_fixture.h"
#include "state/providers/trade_comments_provider.h"

namespace vp::state_tests {
namespace {

using namespace vp::state;

// Midnight must read 12 AM and noon 12 PM, with the hour unpadded and the minute padded: 21:05
// becomes 9:05 PM. Each wall time is turned into an epoch in the same zone that is set as local,
// so the offset must cancel out.
TEST(CommentTime, TwelveHourClockInTheMachinesZone) {
  struct Case {
    const char* zone;
    int month, day, hour, minute;
    const char* expected;
  } cases[] = {
      {"Europe/Berlin", 3, 7, 0, 15, "3/7 12:15 AM"},     {"Europe/Berlin", 3, 7, 12, 15, "3/7 12:15 PM"},
      {"Europe/Berlin", 3, 7, 21, 5, "3/7 9:05 PM"},      {"America/New_York", 3, 7, 0, 15, "3/7 12:15 AM"},
      {"America/New_York", 11, 30, 12, 15, "11/30 12:15 PM"}, {"America/New_York", 3, 7, 21, 5, "3/7 9:05 PM"},
  };
  for (const auto& c : cases) {
    const auto* zone = findZone(c.zone).zone;
    setLocalZoneForTesting(zone);
    DateTimeFields f;
    f.year = 2026;
    f.month = c.month;
    f.day = c.day;
    f.hour = c.hour;
    f.minute = c.minute;
    EXPECT_EQ(formatCommentTime(epochMsFromFields(f, zone) / 1000), c.expected) << c.zone;
  }
  // The zone is process-wide state; left set, the last case's zone would leak into later tests.
  setLocalZoneForTesting(nullptr);
}

// Records what the dialog sends and stores nothing in the database, so a test can tell the service
// path from the local one. Only postComment can be made to fail; edits and deletes go through even
// while failWith is set.
struct FakeMentor : MentorService {
  std::vector<std::pair<std::string, std::string>> posted, edited;
  std::vector<std::string> deleted;
  std::optional<std::string> failWith;
  void deleteCommentNotificationsForTrade(const std::string&) override {}
  std::string postComment(const std::string& tradeId, const std::string& text) override {
    if (failWith) throw std::runtime_error(*failWith);
    posted.emplace_back(tradeId, text);
    return "new";
  }
  void editComment(const std::string& id, const std::string& text) override { edited.emplace_back(id, text); }
  void deleteComment(const std::string& id) override { deleted.push_back(id); }
};

class TradeCommentsPanelTest : public SheetDialogsTest {
 protected:
  void SetUp() override {
    SheetDialogsTest::SetUp();
    addTrade("t1", Json::object(), 1);
  }
  // Keeps a typed pointer to the same object the provider hands out, so the test can read the
  // recorded calls. Call it before open().
  void withMentor() {
    mentor = std::make_shared<FakeMentor>();
    extraOverrides.push_back(mentorServiceProvider.overrideWithValue(std::shared_ptr<MentorService>(mentor)));
  }
  // Inserts the row by SQL, past the panel, the DAO and the service, which lets a test create
  // comments by other authors or already deleted ones. The one time serves as both created_at and
  // updated_at.
  void addComment(const std::string& id, const std::string& author, const std::string& content, int64_t at,
                  std::optional<int64_t> deletedAt = std::nullopt) {
    conn().run("INSERT INTO trade_comments (id, trade_id, author_id, content, created_at, updated_at, deleted_at) "
               "VALUES (?, 't1', ?, ?, ?, ?, ?)",
               id, author, content, at, at, deletedAt);
  }
  // Returns null when no dialog appeared, so callers that use the result assert on it first. The
  // wait keeps the event loop running while the dialog comes up.
  TradeCommentsDialog* open() {
    showTradeCommentsPanel(&window, c(), "t1");
    QTest::qWait(200);
    test::settle();
    return window.findChild<TradeCommentsDialog*>();
  }
  QStringList texts(const QString& name) {
    QStringList out;
    for (auto* l : window.findChildren<QLabel*>(name)) out << l->text();
    return out;
  }
  int count(const char* name) { return static_cast<int>(window.findChildren<QWidget*>(QString::fromLatin1(name)).size()); }
  void typeInto(CommentField* field, const QString& t) {
    field->setFocus();
    field->setPlainText(t);
    test::settle();
  }
  std::shared_ptr<FakeMentor> mentor;
};

TEST_F(TradeCommentsPanelTest, EmptyAndDeletedThreads) {
  auto* dialog = open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(window.findChild<QLabel*>(QStringLiteral("commentsEmpty"))->isVisible());
  grab("trade_comments_empty");
  // Deleting the parent takes the dialog with it. Otherwise the window-wide searches below would
  // find the widgets of both dialogs.
  delete dialog->parentWidget();
  test::settle();

  addComment("a", "someone-else", "x", 100, 200);
  // An own comment that is deleted must show the same placeholder as another's and have no edit
  // button.
  addComment("b", kUser, "y", 110, 210);
  open();
  int deletedCards = 0;
  for (auto* l : window.findChildren<QLabel*>())
    if (l->text() == QStringLiteral("Comment was deleted")) ++deletedCards;
  EXPECT_EQ(deletedCards, 2);
  EXPECT_EQ(count("commentEdit"), 0);
}

TEST_F(TradeCommentsPanelTest, OnlyOwnLiveCommentsCanBeEditedAndTheServiceGetsTrimmedTexts) {
  withMentor();
  addComment("mine", kUser, "first note", 1'700'000'000);
  addComment("theirs", "mentor-7654321", "looks good", 1'700'000'600);
  auto* dialog = open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(count("commentEdit"), 1);
  EXPECT_EQ(count("commentDelete"), 1);
  grab("trade_comments_thread");

  // Spaces trim down to nothing, so send must not reach the service.
  typeInto(dialog->input(), QStringLiteral("   "));
  dialog->send();
  EXPECT_TRUE(mentor->posted.empty());
  typeInto(dialog->input(), QStringLiteral(" hi "));
  QTest::keyClick(dialog->input(), Qt::Key_Return);
  ASSERT_EQ(mentor->posted.size(), 1u);
  EXPECT_EQ(mentor->posted[0].second, "hi");
  EXPECT_TRUE(dialog->input()->toPlainText().isEmpty());

  mentor->failWith = "backend down";
  typeInto(dialog->input(), QStringLiteral("again"));
  dialog->send();
  EXPECT_EQ(dialog->input()->toPlainText(), QStringLiteral("again"));
  EXPECT_TRUE(snackTexts().contains(QStringLiteral("Error: backend down")));

  QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("commentEdit")), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(dialog->editingId(), "mine");
  EXPECT_EQ(count("commentEdit"), 0);  // not on the comment in edit
  grab("trade_comments_editing");
  typeInto(dialog->editField(), QStringLiteral("  "));
  dialog->saveEdit("mine");
  EXPECT_EQ(dialog->editingId(), "mine");  // empty after trimming: still in edit
  // failWith is still set, but the fake's editComment ignores it, so this save succeeds and ends
  // the edit.
  typeInto(dialog->editField(), QStringLiteral(" better "));
  dialog->saveEdit("mine");
  ASSERT_EQ(mentor->edited.size(), 1u);
  EXPECT_EQ(mentor->edited[0].second, "better");
  EXPECT_EQ(dialog->editingId(), std::nullopt);
}

TEST_F(TradeCommentsPanelTest, ACommentPastTenThousandCharactersIsRefusedAndKeptInItsField) {
  const QString tooLong(10'001, QLatin1Char('x'));
  const QString refused = QStringLiteral("Error: Comment is too long: 10,001 characters, at most 10,000 are allowed");
  withMentor();
  {
    addComment("mine", kUser, "first note", 1'700'000'000);
    auto* dialog = open();
    ASSERT_NE(dialog, nullptr);
    typeInto(dialog->input(), tooLong);
    dialog->send();
    EXPECT_EQ(dialog->input()->toPlainText(), tooLong);
    EXPECT_TRUE(snackTexts().contains(refused)) << snackTexts().join("|").toStdString();
    EXPECT_TRUE(mentor->posted.empty());
    // Exactly the limit goes.
    typeInto(dialog->input(), QString(10'000, QLatin1Char('y')));
    // The size of 1 below counts this post alone, since the refused one never reached the service.
    dialog->send();
    EXPECT_TRUE(dialog->input()->toPlainText().isEmpty());
    EXPECT_EQ(mentor->posted.size(), 1u);

    // The edit gives the same refusal text as the post, so an old snack would satisfy the check
    // below.
    clearSnacks();
    QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("commentEdit")), Qt::LeftButton);
    test::settle();
    typeInto(dialog->editField(), tooLong);
    dialog->saveEdit("mine");
    EXPECT_EQ(dialog->editingId(), "mine");  // still in edit, with the text
    EXPECT_EQ(dialog->editField()->toPlainText(), tooLong);
    EXPECT_TRUE(snackTexts().contains(refused));
    // Neither the local row nor the service may see the refused edit.
    EXPECT_EQ(*conn().queryText("SELECT content FROM trade_comments WHERE id = 'mine'"), "first note");
    EXPECT_TRUE(mentor->edited.empty());
    grab("trade_comments_too_long");
  }
}

// No mentor override is set here, so send, edit and delete must land in the local table.
TEST_F(TradeCommentsPanelTest, AloneTheThreadIsKeptLocallyAndReadMarksAreWritten) {
  auto* dialog = open();
  ASSERT_NE(dialog, nullptr);
  // Opening alone writes the read mark, under a key made of the prefix and the trade id.
  EXPECT_TRUE(prefs->getInt(std::string(CommentLastReadNotifier::kPrefPrefix) + "t1").has_value());
  typeInto(dialog->input(), QStringLiteral(" hi "));
  dialog->send();
  test::settle();
  auto rows = db->mentoringDao().getAllCommentsForTrade("t1");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].content, "hi");
  EXPECT_EQ(rows[0].authorId, kUser);
  EXPECT_TRUE(texts(QStringLiteral("commentText")).contains(QStringLiteral("hi")));
  EXPECT_TRUE(dialog->input()->toPlainText().isEmpty());

  dialog->startEdit(rows[0]);
  typeInto(dialog->editField(), QStringLiteral("hello"));
  dialog->saveEdit(rows[0].id);
  EXPECT_EQ(db->mentoringDao().getAllCommentsForTrade("t1")[0].content, "hello");

  dialog->confirmDelete(rows[0].id);
  QTest::qWait(200);
  grab("trade_comments_delete_question");
  auto* confirm = window.findChild<PrimaryButton*>(QStringLiteral("commentDeleteConfirm"));
  ASSERT_NE(confirm, nullptr);
  QTest::mouseClick(confirm, Qt::LeftButton);
  QTest::qWait(200);
  test::settle();
  // Deletion is soft: the row is still returned, now with deletedAt set.
  EXPECT_TRUE(db->mentoringDao().getAllCommentsForTrade("t1")[0].deletedAt.has_value());
  bool shownDeleted = false;
  for (auto* l : window.findChildren<QLabel*>())
    shownDeleted = shownDeleted || l->text() == QStringLiteral("Comment was deleted");
  EXPECT_TRUE(shownDeleted);

  // Only the author's own comment changes.
  addComment("other", "someone-else", "theirs", 5);
  // The last argument is the user who asks. Both calls must return false because the row belongs
  // to someone else.
  EXPECT_FALSE(db->mentoringDao().updateCommentContent("other", "mine now", std::string(kUser)));
  EXPECT_FALSE(db->mentoringDao().softDeleteComment("other", std::string(kUser)));
}

TEST_F(TradeCommentsPanelTest, ANewCommentMovesAScrolledUpListToItsEnd) {
  for (int i = 0; i < 30; ++i) addComment("c" + std::to_string(100 + i), "someone-else", "note " + std::to_string(i), 1000 + i);
  auto* dialog = open();
  ASSERT_NE(dialog, nullptr);
  auto* bar = dialog->list()->verticalScrollBar();
  // Without overflow the maximum would be 0 and both end-of-list checks would pass on their own.
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  bar->setValue(0);
  // Written straight to the table while the panel is open, so the panel has to notice the change
  // by itself. Time 5000 is past the last one, 1029, which puts the comment at the end.
  addComment("late", "someone-else", "arrived", 5000);
  QTest::qWait(50);
  test::settle();
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(c().read(userDisplayNameProvider(std::string(kUser))), "You");
  EXPECT_EQ(c().read(userDisplayNameProvider(std::string("abc"))), "abc");
}

}  // namespace
}  // namespace vp::state_tests

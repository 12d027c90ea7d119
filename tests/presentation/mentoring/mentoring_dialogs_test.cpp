// The mentoring dialogs over a real database and a recording mentor service: the accept
// invite dialog, the three share dialogs with their save steps, the mentor selection, the
// disconnect warning with its run, and the access-only gate card.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "../trades/sheet_dialogs_fixture.h"
#include "presentation/screens/mentoring/accept_invite_dialog.h"
#include "presentation/screens/mentoring/mentor_select_dialog.h"
#include "presentation/screens/mentoring/share_dialogs.h"
#include "presentation/screens/mentoring/widgets/access_only_storage_gate_card.h"
#include "presentation/screens/mentoring/widgets/mentor_initials.h"
#include "presentation/widgets/mentor_disconnect_warning_dialog.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/round_checkbox.h"
#include "presentation/widgets/secondary_button.h"
#include "presentation/widgets/selectable_row.h"
#include "data/database/daos/sync_queue_dao.h"
#include "services/mentor_service.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/sync_mode_provider.h"
#include "state/providers/team_provider.h"

namespace vp::state_tests {
namespace {

using Json = nlohmann::ordered_json;

// Records every call; the share calls write the local rows as the real service does, so the
// dialogs' live maps follow.
class RecordingShareMentor : public MentorService {
 public:
  explicit RecordingShareMentor(std::shared_ptr<db::AppDatabase> db) : _db(std::move(db)) {}
  void getMentorInfo(const std::string& code, ResponseDone done) override {
    lookups.push_back(code);
    if (lookupError) return done(Json(), std::make_exception_ptr(std::runtime_error(*lookupError)));
    done(info, nullptr);
  }
  void acceptInvite(const std::string& code, const std::optional<std::string>& mentorId, ResponseDone done) override {
    accepts.push_back(code + "/" + mentorId.value_or("-"));
    if (holdAccept) {
      heldAccept = [done] { done(Json::object(), nullptr); };
      return;
    }
    if (acceptError) return done(Json(), std::make_exception_ptr(std::runtime_error(*acceptError)));
    done(Json::object(), nullptr);
  }
  void setSheetSharing(const std::string& shareId, const std::string& relationshipId,
                       const std::string& sheetId) override {
    if (failingConnections.count(relationshipId)) throw std::runtime_error("relationship refused");
    calls.push_back("sheet " + relationshipId + "/" + sheetId);
    _db->connection().run(
        "INSERT INTO shared_trade_sheets (id, connection_id, sheet_id, is_shared, created_at) VALUES (?, ?, ?, 1, 0)",
        shareId, relationshipId, sheetId);
  }
  void setSheetSharing(const std::string& shareId, const std::string& relationshipId, const std::string& sheetId,
                       Done done, Progress progress) override {
    if (holdSheetShare) {
      calls.push_back("held " + relationshipId + "/" + sheetId);
      heldShare = {std::move(done), std::move(progress)};
      return;
    }
    try {
      setSheetSharing(shareId, relationshipId, sheetId);
    } catch (...) {
      return done(std::current_exception());
    }
    if (progress) progress(1, 1);
    done(nullptr);
  }
  void updateShareSettings(const std::string& relationshipId) override { calls.push_back("settings " + relationshipId); }
  void removeSharedSheet(const std::string& shareId) override {
    calls.push_back("unshare " + shareId);
    _db->connection().run("DELETE FROM shared_trade_sheets WHERE id = ?", shareId);
  }
  void shareSetups(const std::string& relationshipId, const std::vector<std::string>& ids, Done done,
                   Progress progress) override {
    shareItems("setups", "shared_setups", "setup_id", relationshipId, ids, std::move(done), std::move(progress));
  }
  void shareStudies(const std::string& relationshipId, const std::vector<std::string>& ids, Done done,
                    Progress progress) override {
    shareItems("studies", "shared_studies", "study_id", relationshipId, ids, std::move(done), std::move(progress));
  }
  void removeSharedSetup(const std::string& shareId, Done done) override {
    calls.push_back("unshare " + shareId);
    _db->connection().run("DELETE FROM shared_setups WHERE id = ?", shareId);
    if (done) done(nullptr);
  }
  void deleteCommentNotificationsForTrade(const std::string&) override {}
  std::string postComment(const std::string&, const std::string&) override { return {}; }
  void editComment(const std::string&, const std::string&) override {}
  void deleteComment(const std::string&) override {}

  Json info = Json{{"displayName", "Dana Coach"}, {"bio", "Futures since 2012."},
                   {"specialties", Json::array({"Futures", "Risk"})}, {"mentorId", "mentor-1"}};
  std::optional<std::string> lookupError, acceptError;
  bool holdAccept = false;
  std::function<void()> heldAccept;
  bool holdSheetShare = false, holdItemShare = false;
  std::pair<Done, Progress> heldShare;
  std::set<std::string> failingConnections;
  std::vector<std::string> lookups, accepts, calls;

 private:
  void shareItems(const char* what, const char* table, const char* key, const std::string& relationshipId,
                  const std::vector<std::string>& ids, Done done, Progress progress) {
    if (holdItemShare) {
      calls.push_back(std::string("held ") + what + " " + relationshipId);
      heldShare = {std::move(done), std::move(progress)};
      return;
    }
    if (failingConnections.count(relationshipId))
      return done(std::make_exception_ptr(std::runtime_error("relationship refused")));
    std::string line = std::string(what) + " " + relationshipId + ":";
    for (const auto& id : ids) {
      line += " " + id;
      _db->connection().run(std::string("INSERT INTO ") + table + " (id, connection_id, " + key +
                                ", created_at) VALUES (?, ?, ?, 0)",
                            "share-" + relationshipId + "-" + id, relationshipId, id);
    }
    calls.push_back(line);
    done(nullptr);
  }
  std::shared_ptr<db::AppDatabase> _db;
};

// Counts pushes and answers none, as an outbox of thousands keeps a push busy: a share that
// waited for the outbox would wait for ever.
class CountingPushSync : public SyncService {
 public:
  CountingPushSync(db::AppDatabase& db, std::optional<std::string> user) : SyncService(db, std::move(user)) {}
  void push(Done, LastSyncStamp) override { ++pushes; }
  bool push() override { return false; }
  int pushes = 0;
};

class MentoringDialogsTest : public SheetDialogsTest {
 protected:
  void SetUp() override {
    SheetDialogsTest::SetUp();
    mentor = std::make_shared<RecordingShareMentor>(db);
    storeMode(state::StorageMode::fullCloud);
  }
  void storeMode(state::StorageMode mode) {
    prefs->setString(std::string(state::kStorageModeKeyPrefix) + kUser, state::storageModeName(mode));
    prefs->setInt(std::string(state::kStorageModeVersionKeyPrefix) + kUser, state::kStorageModeVersion);
  }
  void mentorCloudOn() { extraOverrides.push_back(state::mentorCloudEnabledProvider.overrideWithValue(true)); }
  state::ProviderContainer& withMentor() {
    extraOverrides.push_back(
        state::mentorServiceProvider.overrideWithValue(std::shared_ptr<MentorService>(mentor)));
    extraOverrides.push_back(state::mentorProfileProvider.overrideWith([](state::Ref&, const std::string& id) {
      if (id == "mentor-nameless-0001") return std::make_shared<state::MentorProfileNotifier>(state::MentorProfile{});
      return std::make_shared<state::MentorProfileNotifier>(
          state::MentorProfile(Json{{"display_name", id == "mentor-a" ? "Anna Maria Smith" : "Bob"}}));
    }));
    return c();
  }
  std::shared_ptr<CountingPushSync> withSync(bool signedIn = true) {
    auto sync = std::make_shared<CountingPushSync>(*db, signedIn ? std::optional<std::string>("u1") : std::nullopt);
    extraOverrides.push_back(state::syncServiceProvider.overrideWithValue(std::shared_ptr<SyncService>(sync)));
    return sync;
  }
  db::MentorRelationship relationship(const std::string& id, const std::string& mentorId = "mentor-a",
                                      const std::string& menteeId = kUser, bool shareTrades = false) {
    conn().run("INSERT OR IGNORE INTO mentor_relationships (id, mentor_id, student_id, invite_code, status, "
               "share_trades, created_at, updated_at) VALUES (?, ?, ?, 'code', 'active', ?, 0, 0)",
               id, mentorId, menteeId, int64_t(shareTrades));
    db::MentorRelationship r;
    r.id = id;
    r.mentorId = mentorId;
    r.menteeId = menteeId;
    r.status = "active";
    r.shareTrades = shareTrades;
    return r;
  }
  template <class D>
  D* openDialog() {
    test::settle();
    D* d = window.findChild<D*>();
    EXPECT_NE(d, nullptr);
    return d;
  }
  std::vector<std::string> queued() {
    std::vector<std::string> out;
    for (const auto& e : db->syncQueueDao().getPending(10'000, "u1")) out.push_back(e.targetTable + ":" + e.recordId);
    return out;
  }
  void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton);
    test::settle();
  }

  std::shared_ptr<RecordingShareMentor> mentor;
};

// ---- initials ---------------------------------------------------------------------------

TEST(MentorInitials, TwoWordsGiveTheirFirstLettersElseTheFirstTwoCharacters) {
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"Anna Maria Smith", "AM"}, {"Bob", "BO"}, {"x", "X"}, {"", ""},
      {"  dana\t lee ", "DL"},    {"mentor-n", "ME"}, {" bob", " B"},
  };
  for (const auto& k : cases) EXPECT_EQ(mentorInitials(QString::fromUtf8(k.name)), QString::fromUtf8(k.expected)) << k.name;
  EXPECT_EQ(mentorShortUserId("0123456789abcdef"), QStringLiteral("01234567"));
  EXPECT_EQ(mentorShortUserId("abc"), QStringLiteral("abc"));
  EXPECT_EQ(mentorDisplayName(Json{{"display_name", ""}}, "0123456789"), QStringLiteral("01234567"));
  EXPECT_EQ(mentorDisplayName(Json{{"display_name", "Dana"}}, "0123456789"), QStringLiteral("Dana"));
}

// ---- accept invite ----------------------------------------------------------------------

TEST_F(MentoringDialogsTest, TheAcceptDialogLooksUpTheTrimmedCodeAsTypedThenConnects) {
  mentorCloudOn();
  withMentor();
  std::optional<bool> closed;
  showAcceptInviteDialog(&window, c(), [&](bool ok) { closed = ok; });
  auto* dialog = openDialog<AcceptInviteDialog>();
  ASSERT_NE(dialog, nullptr);
  // The field has the keyboard from the start: what is typed lands in it.
  EXPECT_EQ(QApplication::focusWidget(), dialog->codeField());
  // Enter in an empty field asks for a code and calls nothing.
  QTest::keyClick(dialog->codeField(), Qt::Key_Return);
  EXPECT_EQ(dialog->errorLabel()->text(), QStringLiteral("Please enter an invite code"));
  EXPECT_TRUE(mentor->lookups.empty());
  window.resize(1280, 800);
  test::settle();
  grab("accept_invite_dialog_entry");

  QTest::keyClicks(dialog->codeField(), QStringLiteral("  k7qp2x "));
  QTest::keyClick(dialog->codeField(), Qt::Key_Return);
  test::settle();
  EXPECT_EQ(mentor->lookups, std::vector<std::string>{"k7qp2x"});
  ASSERT_TRUE(dialog->confirming());
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("acceptInviteMentorName"))->text(), QStringLiteral("Dana Coach"));
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("acceptInviteSpecialties"))->text(),
            QStringLiteral("Futures, Risk"));
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("acceptInviteBio"))->text(), QStringLiteral("Futures since 2012."));
  grab("accept_invite_dialog_confirmation");
  // The taller confirmation sits in the middle of the layer, as the entry view did.
  EXPECT_NEAR(dialog->geometry().center().x(), dialog->parentWidget()->width() / 2, 1);
  EXPECT_NEAR(dialog->geometry().center().y(), dialog->parentWidget()->height() / 2, 1);

  // A refused accept shows the server's text without "Exception: " and can be tried again.
  mentor->acceptError = "Exception: Invite code expired";
  click(dialog->connectButton());
  EXPECT_EQ(dialog->errorLabel()->text(), QStringLiteral("Invite code expired"));
  EXPECT_FALSE(closed);
  mentor->acceptError.reset();
  click(dialog->connectButton());
  EXPECT_EQ(mentor->accepts, (std::vector<std::string>{"k7qp2x/mentor-1", "k7qp2x/mentor-1"}));
  ASSERT_TRUE(closed);
  EXPECT_TRUE(*closed);
}

TEST_F(MentoringDialogsTest, TheAcceptDialogCopesWithOddAnswersAndFailures) {
  // No service at all.
  {
    showAcceptInviteDialog(&window, c(), {}, QStringLiteral("ABC123"));
    auto* dialog = openDialog<AcceptInviteDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->confirming());
    EXPECT_EQ(dialog->errorLabel()->text(), QStringLiteral("Not authenticated"));
    click(dialog->findChild<SecondaryButton*>(QStringLiteral("acceptInviteCancel")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.findChild<AcceptInviteDialog*>(); }));
  }
  container.reset();
  mentorCloudOn();
  withMentor();
  const struct {
    const char* name;
    Json info;
    const char* shownName;
    bool specialties, bio;
  } cases[] = {
      {"no display name", Json{{"mentorId", "m"}}, "Unknown", false, false},
      {"specialties not a list", Json{{"displayName", "Eli"}, {"specialties", "Futures"}}, "Eli", false, false},
      {"empty specialties", Json{{"displayName", "Eli"}, {"specialties", Json::array()}, {"bio", "b"}}, "Eli", false, true},
      {"not an object", Json::array({1, 2}), "Unknown", false, false},
  };
  for (const auto& k : cases) {
    mentor->info = k.info;
    // An initial code goes straight to the lookup.
    showAcceptInviteDialog(&window, c(), {}, QStringLiteral("CODE1"));
    auto* dialog = openDialog<AcceptInviteDialog>();
    ASSERT_NE(dialog, nullptr) << k.name;
    ASSERT_TRUE(dialog->confirming()) << k.name;
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("acceptInviteMentorName"))->text(), QString::fromUtf8(k.shownName))
        << k.name;
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("acceptInviteSpecialties")) != nullptr, k.specialties) << k.name;
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("acceptInviteBio")) != nullptr, k.bio) << k.name;
    delete window.findChild<QWidget*>(QStringLiteral("vpBlurredDialogLayer"));
    test::settle();
  }
  // A refused lookup stays on the entry view.
  mentor->lookupError = "Exception: Invalid invite code";
  showAcceptInviteDialog(&window, c(), {}, QStringLiteral("NOPE"));
  auto* dialog = openDialog<AcceptInviteDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->confirming());
  EXPECT_EQ(dialog->errorLabel()->text(), QStringLiteral("Invalid invite code"));
  // A double tap on "Connect" while the accept is under way sends one accept.
  mentor->lookupError.reset();
  mentor->holdAccept = true;
  click(dialog->connectButton());
  ASSERT_TRUE(dialog->confirming());
  click(dialog->connectButton());
  click(dialog->connectButton());
  EXPECT_EQ(mentor->accepts.size(), 1u);
  EXPECT_TRUE(dialog->busy());
  mentor->heldAccept();
  test::settle();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.findChild<AcceptInviteDialog*>(); }));
}

TEST_F(MentoringDialogsTest, ConnectWithMentorCloudOffAsksFirstAndDecliningAcceptsNothing) {
  storeMode(state::StorageMode::localOnly);
  withMentor();
  std::optional<bool> closed;
  showAcceptInviteDialog(&window, c(), [&](bool ok) { closed = ok; }, QStringLiteral("ABC123"));
  auto* dialog = openDialog<AcceptInviteDialog>();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->confirming());
  click(dialog->connectButton());
  QWidget* ask = window.findChild<QWidget*>(QStringLiteral("cloudRequiredDialog"));
  ASSERT_NE(ask, nullptr);
  click(ask->findChild<QWidget*>(QStringLiteral("cloudRequiredCancel")));
  EXPECT_TRUE(mentor->accepts.empty());
  EXPECT_NE(window.findChild<AcceptInviteDialog*>(), nullptr);
  EXPECT_FALSE(closed);

  click(dialog->connectButton());
  ask = nullptr;
  for (auto* w : window.findChildren<QWidget*>(QStringLiteral("cloudRequiredDialog")))
    if (w->isVisible()) ask = w;
  ASSERT_NE(ask, nullptr);
  click(ask->findChild<QWidget*>(QStringLiteral("cloudRequiredConfirm")));
  EXPECT_EQ(mentor->accepts, std::vector<std::string>{"ABC123/mentor-1"});
  ASSERT_TRUE(closed);
  EXPECT_TRUE(*closed);
}

// ---- share dialogs ------------------------------------------------------------------------

TEST_F(MentoringDialogsTest, TheTableDialogShowsSharedRowsCountsTheSelectionAndSharesEverywhere) {
  addSheet("s2", "Swing", "tpl", 5);
  addSheet("s3", "Scalps", "tpl", 9);
  addColumn("col-a", "", "text", 0);
  auto sync = withSync();
  withMentor();
  const auto main = relationship("rel-1");
  relationship("rel-2", "mentor-b");
  relationship("rel-3", "mentor-c");
  mentor->setSheetSharing("old-share", "rel-1", "s1");
  mentor->calls.clear();
  mentor->failingConnections = {"rel-3"};
  showShareTableDialog(&window, c(), main, {"rel-2", "rel-3"});
  auto* dialog = openDialog<ShareTableDialog>();
  ASSERT_NE(dialog, nullptr);
  // Newest first; the shared sheet ticked, greyed and with its link.
  ASSERT_NE(dialog->rowFor("s1"), nullptr);
  EXPECT_TRUE(dialog->checkboxFor("s1")->value());
  EXPECT_FALSE(dialog->rowFor("s1")->interactive());
  EXPECT_NE(dialog->unshareLinkFor("s1"), nullptr);
  EXPECT_EQ(dialog->unshareLinkFor("s2"), nullptr);
  EXPECT_EQ(dialog->shareLabel(), QStringLiteral("Share (0)"));
  EXPECT_FALSE(dialog->shareButton()->interactive());

  click(dialog->rowFor("s2"));
  click(dialog->checkboxFor("s3"));
  click(dialog->rowFor("s1"));  // disabled: no change
  EXPECT_EQ(dialog->selection(), (std::vector<std::string>{"s2", "s3"}));
  click(dialog->rowFor("s3"));
  EXPECT_EQ(dialog->selection(), std::vector<std::string>{"s2"});
  EXPECT_EQ(dialog->shareLabel(), QStringLiteral("Share (1)"));
  click(dialog->rowFor("s3"));
  grab("share_table_dialog");
  // A sheet that vanishes before the save is not queued but still shared.
  conn().run("DELETE FROM sheets WHERE id = 's3'");
  test::settle();
  QPointer<ShareTableDialog> alive(dialog);
  click(dialog->shareButton());
  EXPECT_EQ(queued(), (std::vector<std::string>{"sheets:s2", "table_templates:tpl", "template_columns:col-a"}));
  EXPECT_EQ(sync->pushes, 0);  // the queued rows wake the app's pusher; the share sends what it needs
  EXPECT_EQ(mentor->calls, (std::vector<std::string>{"settings rel-1", "sheet rel-1/s2", "sheet rel-1/s3",
                                                      "sheet rel-2/s2", "sheet rel-2/s3"}));
  EXPECT_EQ(snackTexts(), QStringList{QStringLiteral("Shared; 1 other Team mentor(s) failed — reopen to retry")});
  EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }));
}

TEST_F(MentoringDialogsTest, TheTableDialogCountsTheRowsOfAShareAndStaysOpenWhenItFails) {
  withMentor();
  const auto main = relationship("rel-1", "mentor-a", kUser, true);
  mentor->holdSheetShare = true;
  showShareTableDialog(&window, c(), main);
  auto* dialog = openDialog<ShareTableDialog>();
  ASSERT_NE(dialog, nullptr);
  click(dialog->rowFor("s1"));
  click(dialog->shareButton());
  ASSERT_EQ(mentor->calls, std::vector<std::string>{"held rel-1/s1"});
  EXPECT_TRUE(dialog->saving());
  EXPECT_EQ(dialog->progressText(), QStringLiteral("Sharing…"));
  mentor->heldShare.second(500, 10'021);
  EXPECT_EQ(dialog->progressText(), QStringLiteral("Sharing… 500 of 10,021 rows sent"));
  grab("share_table_dialog_sharing");
  // The event loop turns while the rows go: the dialog answers, Cancel stays off.
  click(dialog->cancelButton());
  EXPECT_NE(window.findChild<ShareTableDialog*>(), nullptr);

  QPointer<ShareTableDialog> alive(dialog);
  mentor->heldShare.first(std::make_exception_ptr(std::runtime_error("the server did not answer")));
  test::settle();
  ASSERT_FALSE(alive.isNull());
  EXPECT_FALSE(dialog->saving());
  EXPECT_EQ(dialog->progressText(), QString());
  EXPECT_EQ(dialog->selection(), std::vector<std::string>{"s1"});
  EXPECT_TRUE(snackTexts().contains(QStringLiteral("Error: the server did not answer"))) << snackTexts().join("|").toStdString();
}

TEST_F(MentoringDialogsTest, TheTableDialogUnsharesAndKnowsWhenNothingIsLeftToShare) {
  withMentor();
  const auto main = relationship("rel-1", "mentor-a", kUser, true);
  mentor->setSheetSharing("old-share", "rel-1", "s1");
  showShareTableDialog(&window, c(), main);
  auto* dialog = openDialog<ShareTableDialog>();
  ASSERT_NE(dialog, nullptr);
  // Every item shared: all disabled and ticked, nothing to press.
  EXPECT_TRUE(dialog->checkboxFor("s1")->value());
  EXPECT_EQ(dialog->shareLabel(), QStringLiteral("Share (0)"));
  EXPECT_FALSE(dialog->shareButton()->interactive());
  click(dialog->unshareLinkFor("s1"));
  EXPECT_EQ(mentor->calls.back(), "unshare old-share");
  ASSERT_NE(dialog->rowFor("s1"), nullptr);
  EXPECT_TRUE(dialog->rowFor("s1")->interactive());
  EXPECT_FALSE(dialog->checkboxFor("s1")->value());
  click(dialog->rowFor("s1"));
  EXPECT_EQ(dialog->selection(), std::vector<std::string>{"s1"});
  EXPECT_TRUE(dialog->shareButton()->interactive());
  // No sync: nothing queued, and a relationship already sharing trades keeps its settings.
  mentor->calls.clear();
  click(dialog->shareButton());
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(mentor->calls, std::vector<std::string>{"sheet rel-1/s1"});

  // No live sheets at all.
  conn().run("UPDATE sheets SET deleted_at = 5");
  showShareTableDialog(&window, c(), main);
  dialog = openDialog<ShareTableDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->placeholderText(), QStringLiteral("No tables available"));
  EXPECT_EQ(dialog->shareLabel(), QStringLiteral("Share (0)"));
  EXPECT_FALSE(dialog->shareButton()->interactive());
}

TEST_F(MentoringDialogsTest, TheSetupAndStudyDialogsShareTheWholeSelectionAndReportFailures) {
  conn().run("INSERT INTO setups (id, user_id, identifier, name, sort_order, created_at, updated_at) VALUES "
             "('st-1', ?, 'ORB', 'Opening range', 0, 0, 0), ('st-2', ?, '', 'Fade', 1, 0, 0), "
             "('st-3', ?, 'x', 'Pullback', 2, 0, 0)",
             std::string(kUser), std::string(kUser), std::string(kUser));
  conn().run("INSERT INTO setup_images (id, setup_id, user_id, storage_path, file_name, category, sort_order, "
             "created_at) VALUES ('img-1', 'st-1', ?, 'p', 'f.png', 'general', 0, 0)",
             std::string(kUser));
  auto sync = withSync();
  withMentor();
  const auto main = relationship("rel-1");
  relationship("rel-2", "mentor-b");
  conn().run("INSERT INTO shared_setups (id, connection_id, setup_id, created_at) VALUES ('old', 'rel-1', 'st-3', 0)");
  showShareSetupDialog(&window, c(), main, {"rel-2"});
  auto* dialog = openDialog<ShareSetupDialog>();
  ASSERT_NE(dialog, nullptr);
  test::settle();
  ASSERT_NE(dialog->rowFor("st-1"), nullptr);
  QStringList badges;
  for (auto* b : dialog->findChildren<QWidget*>(QStringLiteral("shareSetupBadge"))) badges << b->accessibleName();
  EXPECT_EQ(badges, (QStringList{"OR", "?", "x"}));
  EXPECT_NE(dialog->unshareLinkFor("st-3"), nullptr);
  click(dialog->rowFor("st-2"));
  click(dialog->rowFor("st-1"));
  grab("share_setup_dialog");
  QPointer<ShareSetupDialog> alive(dialog);
  click(dialog->shareButton());
  EXPECT_EQ(queued(), (std::vector<std::string>{"setups:st-2", "setups:st-1", "setup_images:img-1"}));
  EXPECT_EQ(sync->pushes, 0);
  EXPECT_EQ(mentor->calls, (std::vector<std::string>{"setups rel-1: st-2 st-1", "setups rel-2: st-2 st-1"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }));
  EXPECT_TRUE(snackTexts().isEmpty());

  // A failure on the main relationship keeps the dialog open with its selection.
  conn().run("DELETE FROM shared_setups");
  mentor->calls.clear();
  mentor->failingConnections = {"rel-1"};
  showShareSetupDialog(&window, c(), main);
  dialog = openDialog<ShareSetupDialog>();
  test::settle();
  click(dialog->rowFor("st-2"));
  click(dialog->shareButton());
  EXPECT_EQ(snackTexts(), QStringList{QStringLiteral("Error: relationship refused")});
  // Said in the dialog too, until the next save starts.
  EXPECT_EQ(dialog->errorText(), QStringLiteral("Error: relationship refused"));
  EXPECT_NE(window.findChild<ShareSetupDialog*>(), nullptr);
  EXPECT_EQ(dialog->selection(), std::vector<std::string>{"st-2"});
  EXPECT_FALSE(dialog->saving());
  EXPECT_TRUE(dialog->cancelButton()->interactive());
}

TEST_F(MentoringDialogsTest, TheStudyDialogQueuesTheStudyWithItsTemplateGroupAndEntries) {
  conn().run("INSERT INTO research_groups (id, user_id, name, created_at, updated_at) VALUES ('g1', ?, 'G', 0, 0)",
             std::string(kUser));
  conn().run("INSERT INTO research_studies (id, user_id, group_id, template_id, name, ticker, created_at, updated_at) "
             "VALUES ('rs-1', ?, 'g1', 'tpl', 'Gap fills', 'ES', 0, 9), ('rs-2', ?, NULL, 'tpl', 'Opens', '', 0, 3)",
             std::string(kUser), std::string(kUser));
  conn().run("INSERT INTO research_entries (id, study_id, user_id, data, created_at, updated_at) "
             "VALUES ('e1', 'rs-1', ?, '{}', 0, 0)",
             std::string(kUser));
  addColumn("col-a", "", "text", 0);
  auto sync = withSync();
  withMentor();
  const auto main = relationship("rel-1");
  showShareStudyDialog(&window, c(), main);
  auto* dialog = openDialog<ShareStudyDialog>();
  ASSERT_NE(dialog, nullptr);
  test::settle();
  ASSERT_NE(dialog->rowFor("rs-1"), nullptr);
  EXPECT_EQ(dialog->rowFor("rs-1")->shownLabel(), QStringLiteral("Gap fills  ·  ES"));
  EXPECT_EQ(dialog->rowFor("rs-2")->shownLabel(), QStringLiteral("Opens"));
  click(dialog->rowFor("rs-1"));
  grab("share_study_dialog");
  click(dialog->shareButton());
  EXPECT_EQ(queued(), (std::vector<std::string>{"table_templates:tpl", "template_columns:col-a", "research_groups:g1",
                                                "research_studies:rs-1", "research_entries:e1"}));
  EXPECT_EQ(mentor->calls, std::vector<std::string>{"studies rel-1: rs-1"});

  // Sync off: nothing queued or pushed, the share still made.
  container.reset();
  extraOverrides.clear();
  auto off = withSync(false);
  withMentor();
  mentor->calls.clear();
  showShareStudyDialog(&window, c(), main);
  dialog = openDialog<ShareStudyDialog>();
  test::settle();
  click(dialog->rowFor("rs-2"));
  click(dialog->shareButton());
  EXPECT_EQ(off->pushes, 0);
  EXPECT_EQ(mentor->calls, std::vector<std::string>{"studies rel-1: rs-2"});
}

// The setup and study dialogs count the rows of a share as the sheet dialog does.
TEST_F(MentoringDialogsTest, TheSetupAndStudyDialogsCountTheRowsOfAShare) {
  conn().run("INSERT INTO setups (id, user_id, identifier, name, sort_order, created_at, updated_at) VALUES "
             "('st-1', ?, 'ORB', 'Opening range', 0, 0, 0)",
             std::string(kUser));
  conn().run("INSERT INTO research_studies (id, user_id, template_id, name, created_at, updated_at) "
             "VALUES ('rs-1', ?, 'tpl', 'Gap fills', 0, 9)",
             std::string(kUser));
  withSync();
  withMentor();
  mentor->holdItemShare = true;
  const auto main = relationship("rel-1");
  struct Case {
    const char* name;
    std::function<ShareItemsDialog*()> open;
    const char* item;
  };
  const Case cases[] = {
      {"setups", [&]() -> ShareItemsDialog* { showShareSetupDialog(&window, c(), main); return openDialog<ShareSetupDialog>(); }, "st-1"},
      {"studies", [&]() -> ShareItemsDialog* { showShareStudyDialog(&window, c(), main); return openDialog<ShareStudyDialog>(); }, "rs-1"},
  };
  for (const auto& k : cases) {
    mentor->calls.clear();
    ShareItemsDialog* dialog = k.open();
    ASSERT_NE(dialog, nullptr) << k.name;
    test::settle();
    click(dialog->rowFor(k.item));
    click(dialog->shareButton());
    ASSERT_EQ(mentor->calls, std::vector<std::string>{std::string("held ") + k.name + " rel-1"}) << k.name;
    EXPECT_TRUE(dialog->saving()) << k.name;
    EXPECT_EQ(dialog->progressText(), QStringLiteral("Sharing…")) << k.name;
    mentor->heldShare.second(1'200, 2'345);
    EXPECT_EQ(dialog->progressText(), QStringLiteral("Sharing… 1,200 of 2,345 rows sent")) << k.name;
    grab(QStringLiteral("share_%1_dialog_sharing").arg(k.name));
    QPointer<ShareItemsDialog> alive(dialog);
    mentor->heldShare.first(nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); })) << k.name;
  }
}

TEST_F(MentoringDialogsTest, FiveHundredSheetsListAndShare) {
  conn().transaction([&] {
    for (int i = 0; i < 500; ++i) addSheet("bulk-" + std::to_string(i), "Sheet " + std::to_string(i), "tpl", 10 + i);
  });
  withMentor();
  showShareTableDialog(&window, c(), relationship("rel-1"));
  auto* dialog = openDialog<ShareTableDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(dialog->rowFor("bulk-499"), nullptr);
  EXPECT_EQ(dialog->findChildren<SelectableRow*>().size(), 501);
  // The list changes while the dialog is open.
  addSheet("late", "Late", "tpl", 9'999);
  test::settle();
  ASSERT_NE(dialog->rowFor("late"), nullptr);
  click(dialog->rowFor("late"));
  EXPECT_EQ(dialog->selection(), std::vector<std::string>{"late"});
}

// ---- mentor selection ----------------------------------------------------------------------

TEST_F(MentoringDialogsTest, MentorSelectionPicksWithoutADialogForNoneOrOneAndByNameOtherwise) {
  withMentor();
  std::vector<std::optional<db::MentorRelationship>> picked;
  auto record = [&](std::optional<db::MentorRelationship> r) { picked.push_back(std::move(r)); };
  showMentorSelectDialog(&window, c(), {}, record);
  showMentorSelectDialog(&window, c(), {relationship("rel-1")}, record);
  ASSERT_EQ(picked.size(), 2u);
  EXPECT_FALSE(picked[0]);
  ASSERT_TRUE(picked[1]);
  EXPECT_EQ(picked[1]->id, "rel-1");
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("mentorSelectDialog")), nullptr);

  showMentorSelectDialog(&window, c(),
                         {relationship("rel-1"), relationship("rel-2", "mentor-b"),
                          relationship("rel-3", "mentor-nameless-0001")},
                         record);
  test::settle();
  auto* dialog = window.findChild<QWidget*>(QStringLiteral("mentorSelectDialog"));
  ASSERT_NE(dialog, nullptr);
  QStringList names, initials;
  for (auto* l : dialog->findChildren<QLabel*>(QStringLiteral("mentorSelectName"))) names << l->text();
  for (auto* a : dialog->findChildren<QWidget*>(QStringLiteral("mentorSelectAvatar"))) initials << a->accessibleName();
  EXPECT_EQ(names, (QStringList{"Anna Maria Smith", "Bob", "mentor-n"}));
  EXPECT_EQ(initials, (QStringList{"AM", "BO", "ME"}));
  grab("mentor_select_dialog");
  click(dialog->findChildren<QWidget*>(QStringLiteral("mentorSelectRow"))[1]);
  ASSERT_EQ(picked.size(), 3u);
  ASSERT_TRUE(picked[2]);
  EXPECT_EQ(picked[2]->id, "rel-2");
}

// ---- disconnect warning --------------------------------------------------------------------

TEST_F(MentoringDialogsTest, TheDisconnectWarningSpeaksFromTheUsersSide) {
  extraOverrides.push_back(state::currentUserIdProvider.overrideWithValue(std::string("me")));
  withMentor();
  const struct {
    const char* name;
    std::vector<db::MentorRelationship> rels;
    const char* title;
    const char* lead;
    const char* explanationStart;
  } cases[] = {
      {"one mentee", {relationship("r1", "me", "mentor-a")}, "Disconnect all mentee?", "You have 1 active mentee:",
       "Disconnecting ends each session"},
      {"three mentors",
       {relationship("r2", "mentor-a", "me"), relationship("r3", "mentor-b", "me"),
        relationship("r4", "mentor-nameless-0001", "me")},
       "Disconnect all mentors?", "You have 3 active mentors:", "Disconnecting ends the session and removes the mentor's"},
  };
  for (const auto& k : cases) {
    std::optional<MentorToggleOffResult> result;
    int calls = 0;
    MentorDisconnectWarningDialog::show(
        &window, c(), k.rels,
        MentorDisconnect([&](const std::string&, std::function<void(std::optional<std::string>)> done) {
          ++calls;
          done(std::nullopt);
        }),
        [&](MentorToggleOffResult r) { result = r; });
    test::settle();
    auto* dialog = window.findChild<QWidget*>(QStringLiteral("mentorDisconnectWarningDialog"));
    ASSERT_NE(dialog, nullptr) << k.name;
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("mentorDisconnectTitle"))->text(), QString::fromUtf8(k.title));
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("mentorDisconnectLead"))->text().contains(QString::fromUtf8(k.lead)))
        << k.name;
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("mentorDisconnectExplanation"))
                    ->text()
                    .contains(QString::fromUtf8(k.explanationStart)))
        << k.name;
    if (k.rels.size() == 3) {
      QStringList names;
      for (auto* l : dialog->findChildren<QLabel*>(QStringLiteral("mentorDisconnectRelationship"))) names << l->text();
      EXPECT_EQ(names, (QStringList{"Anna Maria Smith", "Bob", "mentor-n"}));
      grab("mentor_disconnect_warning_choice");
    }
    // The barrier does not close it; Cancel answers (cancel, 0, 0).
    QTest::mouseClick(barrier(), Qt::LeftButton, {}, QPoint(5, 5));
    test::settle();
    EXPECT_FALSE(result);
    click(dialog->findChild<QWidget*>(QStringLiteral("mentorDisconnectCancel")));
    ASSERT_TRUE(result) << k.name;
    EXPECT_EQ(*result, (MentorToggleOffResult{MentorToggleOffChoice::cancel, 0, 0}));
    EXPECT_EQ(calls, 0);
    test::settle();
  }
}

TEST_F(MentoringDialogsTest, TheDisconnectRunGoesOneByOneAndCountsAlreadyDisconnected) {
  withMentor();
  const struct {
    const char* name;
    std::vector<std::optional<std::string>> errors;
    MentorToggleOffResult expected;
  } cases[] = {
      {"second dropped", {std::nullopt, std::string("Connection closed")}, {MentorToggleOffChoice::confirm, 1, 2}},
      {"already, in any case", {std::string("Relationship ALREADY Disconnected"), std::nullopt},
       {MentorToggleOffChoice::confirm, 2, 2}},
  };
  for (const auto& k : cases) {
    std::optional<MentorToggleOffResult> result;
    std::vector<std::function<void()>> pending;
    std::vector<std::string> asked;
    size_t at = 0;
    MentorDisconnectWarningDialog::show(
        &window, c(), {relationship("r1"), relationship("r2", "mentor-b")},
        MentorDisconnect([&](const std::string& id, std::function<void(std::optional<std::string>)> done) {
          asked.push_back(id);
          const auto error = k.errors[at++];
          pending.push_back([done, error] { done(error); });
        }),
        [&](MentorToggleOffResult r) { result = r; });
    test::settle();
    auto* dialog = window.findChild<QWidget*>(QStringLiteral("mentorDisconnectWarningDialog"));
    ASSERT_NE(dialog, nullptr);
    click(dialog->findChild<QWidget*>(QStringLiteral("mentorDisconnectConfirm")));
    // One at a time: the second waits for the first.
    EXPECT_EQ(asked, std::vector<std::string>{"r1"});
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("mentorDisconnectTitle"))->text(), QStringLiteral("Disconnecting…"));
    EXPECT_FALSE(dialog->findChild<QWidget*>(QStringLiteral("mentorDisconnectCancel"))->isVisible());
    QTest::keyClick(dialog, Qt::Key_Escape);
    pending[0]();
    test::settle();
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("mentorDisconnectProgress"))->text(),
              QStringLiteral("Disconnecting 1 of 2…"));
    if (std::string(k.name) == "second dropped") grab("mentor_disconnect_warning_progress");
    EXPECT_FALSE(result);
    ASSERT_EQ(pending.size(), 2u);
    pending[1]();
    test::settle();
    ASSERT_TRUE(result) << k.name;
    EXPECT_EQ(*result, k.expected) << k.name;
  }
}

// ---- the access-only gate -----------------------------------------------------------------

teams::TeamMembershipSelf gateMembership(std::vector<std::pair<teams::TeamGroupKind, bool>> groups) {
  teams::TeamMembershipSelf m;
  m.teamName = "Northside Traders";
  for (const auto& [kind, disabled] : groups) {
    teams::TeamMembershipGroupInfo g;
    g.kind = kind;
    g.disabled = disabled;
    m.groups.push_back(g);
  }
  return m;
}

TEST_F(MentoringDialogsTest, TheGateCardShowsOnlyForAnEnabledAccessGroupOutsideFullCloud) {
  using K = teams::TeamGroupKind;
  const struct {
    const char* name;
    std::optional<teams::TeamMembershipSelf> membership;
    state::StorageMode mode;
    bool shows;
  } cases[] = {
      {"no team", std::nullopt, state::StorageMode::localOnly, false},
      {"disabled access groups", gateMembership({{K::access, true}, {K::access, true}}), state::StorageMode::localOnly,
       false},
      {"mentorship only", gateMembership({{K::mentorship, false}}), state::StorageMode::localPlusMentor, false},
      {"full cloud", gateMembership({{K::access, false}}), state::StorageMode::fullCloud, false},
      {"access group", gateMembership({{K::mentorship, false}, {K::access, false}}), state::StorageMode::localOnly, true},
  };
  for (const auto& k : cases) {
    container.reset();
    extraOverrides.clear();
    extraOverrides.push_back(state::effectiveStorageModeProvider.overrideWithValue(k.mode));
    auto membership = k.membership;
    extraOverrides.push_back(state::teamMembershipSelfProvider.overrideWith([membership](state::Ref& ref) {
      auto n = std::make_shared<state::TeamMembershipSelfNotifier>(ref);
      n->setData(membership);
      return n;
    }));
    auto* card = new AccessOnlyStorageGateCard(c(), &window);
    card->setFixedWidth(900);
    card->show();
    test::settle();
    EXPECT_EQ(card->showing(), k.shows) << k.name;
    EXPECT_EQ(card->sizeHint().height() > 0 && card->height() > 0, k.shows) << k.name;
    if (k.shows) {
      EXPECT_EQ(card->titleText(), QStringLiteral("You've been added to Northside Traders as an oversight member"));
      QTest::qWait(50);
      EXPECT_TRUE(card->grab().save(test::screensDir() + "/access_only_storage_gate_card.png"));
      // Switching stores Full Cloud and says so.
      click(card->switchButton());
      EXPECT_EQ(prefs->getString(std::string(state::kStorageModeKeyPrefix) + kUser), "fullCloud");
      EXPECT_EQ(snackTexts(), QStringList{QStringLiteral("Storage switched to Full Cloud")});
    }
    delete card;
  }
}

}  // namespace
}  // namespace vp::state_tests

// The mentoring hub, its tables and sections, and the invite list, driven offscreen over a
// real database and a scripted mentor service. Pictures go to build/tests/screens.
#include "presentation/screens/mentoring/mentoring_screen.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "../trades/sheet_dialogs_fixture.h"
#include "domain/mentoring/mentee_snapshot.h"
#include "presentation/screens/mentoring/invite_management_screen.h"
#include "presentation/screens/mentoring/widgets/analytics_table.h"
#include "presentation/screens/mentoring/widgets/mentor_dashboard_sections.h"
#include "presentation/screens/mentoring/widgets/mentor_code_pill.h"
#include "presentation/screens/mentoring/widgets/mentorship_tables.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/elided_label.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/mentor_service.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/mentor_dashboard_provider.h"
#include "state/providers/mentor_prompt_provider.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/team_provider.h"
#include "support/screens_dir.h"

namespace vp::state_tests {
namespace {

using teams::TeamGroupKind;
using teams::TeamMembershipGroupInfo;
using teams::TeamMembershipSelf;

// Records the calls of the hub's actions; pulls answer from a script, removals write the
// local rows as the real service does.
class HubScriptedMentor : public MentorService {
 public:
  // Takes the test's own database, because a removal must delete from the same rows the screen
  // reads.
  explicit HubScriptedMentor(std::shared_ptr<db::AppDatabase> db) : _db(std::move(db)) {}
  // Passes no removal flag, so the row keeps its status even on success. The same holds for both
  // accept calls: tests of these actions can check the recorded call and the message, but not a
  // changed row.
  void disconnect(const std::string& id, Done done) override { _lifecycle("disconnect", id, std::move(done)); }
  void deleteRelationship(const std::string& id, Done done) override {
    _lifecycle("delete", id, std::move(done), true);
  }
  void acceptReconnectRequest(const std::string& id, Done done) override { _lifecycle("acceptRequest", id, std::move(done)); }
  void rejectReconnectRequest(const std::string& id, Done done) override { _lifecycle("rejectRequest", id, std::move(done), true); }
  void acceptMentorReconnect(const std::string& id, Done done) override { _lifecycle("acceptMentor", id, std::move(done)); }
  void rejectMentorReconnect(const std::string& id, Done done) override {
    _lifecycle("rejectMentor", id, std::move(done), true);
  }
  // Doesn't go through _lifecycle because its callback also carries a reply. The reply is an empty
  // object on success and on failure alike, so a caller has to look at the error first. The
  // callback is called unchecked and must be set.
  void reconnect(const std::string& id, ResponseDone done) override {
    calls.push_back("reconnect " + id);
    done(Json::object(), failWith.empty() ? nullptr : std::make_exception_ptr(std::runtime_error(failWith)));
  }
  // Answers before it returns, so a caller's next step may run inside this call. An id in failPull
  // gets a null snapshot with an error; another id gets an empty but non-null snapshot, which is
  // how a test tells the two apart.
  void pullMenteeSnapshot(const std::string& id, SnapshotDone done) override {
    calls.push_back("pull " + id);
    if (failPull.count(id)) return done(nullptr, std::make_exception_ptr(std::runtime_error("pull failed")));
    done(std::make_shared<const mentoring::MenteeSnapshot>(), nullptr);
  }
  // One entry per call in the order made, as "verb id", for example "disconnect r1". Tests compare
  // the whole list, so an extra or reordered call fails them too.
  std::vector<std::string> calls;
  // Empty means success. A text stays in force for each later lifecycle call and reconnect until
  // it is cleared; pulls ignore it and follow failPull.
  std::string failWith;
  // Relationship ids, not mentee ids, whose pull is to fail.
  std::set<std::string> failPull;

 private:
  // Shared body of the lifecycle actions. The call is recorded even when it is set to fail, and
  // the row is deleted before the callback runs, so whoever is called back already finds it gone.
  // With failWith set the row stays. An empty callback is allowed here.
  void _lifecycle(const char* what, const std::string& id, Done done, bool removes = false) {
    calls.push_back(std::string(what) + " " + id);
    if (failWith.empty() && removes) hardDeleteRelationshipLocal(*_db, id);
    if (done) done(failWith.empty() ? nullptr : std::make_exception_ptr(std::runtime_error(failWith)));
  }
  std::shared_ptr<db::AppDatabase> _db;
};

// In seconds, the unit these tests write to the relationship rows. The date formatter used further
// down takes milliseconds, hence the factor of 1000 there.
constexpr int64_t kHubDay = 1'741'910'400;  // 14 March 2025, 00:00 UTC

// Fixture for both the hub and the invite list. Each test queues its overrides first and only then
// touches c(), seeds rows and opens a screen; keep that order in new tests.
class MentoringHubTest : public SheetDialogsTest {
 public:
  // The screens are built over c() and parented to the window, so they go before the base class
  // takes its part down. Setting the pointers to null lets this run twice: one test calls it
  // between its cases and the framework calls it again at the end, when deleting null does
  // nothing.
  void TearDown() override {
    delete screen;
    delete invites;
    screen = nullptr;
    invites = nullptr;
    SheetDialogsTest::TearDown();
  }
  // Pins the role whatever the relationship rows say, so a test can pair either role with any set
  // of links.
  void asMentor(bool mentor = true) { extraOverrides.push_back(state::isMentorProvider.overrideWithValue(mentor)); }
  // Keeps the concrete type in the service field for scripting and reading calls, while the
  // provider is given the same object as its base type. The returned reference lives as long as
  // that field holds the object.
  HubScriptedMentor& withService() {
    service = std::make_shared<HubScriptedMentor>(db);
    extraOverrides.push_back(state::mentorServiceProvider.overrideWithValue(std::shared_ptr<MentorService>(service)));
    return *service;
  }
  // Inserts straight into the table and so bypasses the service. Mind the order: mentor first,
  // then mentee, which lands in student_id. A code of the form "TEAM:g1" makes the link belong to
  // team group g1; other codes stand for a personal link. Times are in seconds.
  void addRel(const std::string& id, const std::string& mentor, const std::string& mentee, const std::string& status,
              const std::string& code = "CODE", int64_t created = kHubDay, int64_t updated = kHubDay,
              std::optional<int64_t> disconnectedAt = std::nullopt) {
    conn().run("INSERT INTO mentor_relationships (id, mentor_id, student_id, invite_code, status, share_trades, "
               "created_at, updated_at, disconnected_at) VALUES (?, ?, ?, ?, ?, 0, ?, ?, ?)",
               id, mentor, mentee, code, status, created, updated, disconnectedAt);
  }
  // An active link in which the signed-in user is the mentor. The first argument is the
  // relationship's id, the second the other person's.
  void mentee(const std::string& id, const std::string& menteeId, const std::string& code = "CODE") {
    addRel(id, kUser, menteeId, "active", code);
  }
  // Replaces the whole membership, groups included, then settles so that an open screen has taken
  // it in before the next check. It also works before a screen is opened.
  void setMembership(std::optional<TeamMembershipSelf> m) {
    c().notifier(state::teamMembershipSelfProvider).setData(std::move(m));
    test::settle();
  }
  // Sets no dates, which is why a row made from such a group reads "— – No end" in the trader
  // table test.
  static TeamMembershipGroupInfo group(const std::string& id, const std::string& name,
                                       TeamGroupKind kind = TeamGroupKind::mentorship, bool disabled = false) {
    TeamMembershipGroupInfo g;
    g.id = id;
    g.name = name;
    g.kind = kind;
    g.disabled = disabled;
    return g;
  }
  // Navigation is caught in locations instead of going anywhere. The pointer is simply
  // overwritten, so a test that opens the hub a second time deletes the first screen beforehand.
  MentoringScreen* open(const std::string& location = "/mentoring") {
    screen = new MentoringScreen(c(), location, [this](const std::string& l) { locations.push_back(l); }, &window);
    screen->setGeometry(window.rect());
    screen->show();
    test::settle();
    return screen;
  }
  // Shares the locations list with the hub, so back() is the latest request from either screen.
  InviteManagementScreen* openInvites() {
    invites = new InviteManagementScreen(c(), [this](const std::string& l) { locations.push_back(l); }, &window);
    invites->setGeometry(window.rect());
    invites->show();
    test::settle();
    return invites;
  }
  template <class W = QWidget>
  std::vector<W*> all(const QString& name, QWidget* in = nullptr) {
    std::vector<W*> out;
    for (W* w : (in ? in : &window)->findChildren<W*>(name))
      if (!w->property("vpGone").toBool()) out.push_back(w);
    return out;
  }
  // The live widgets named so, under the screen's current sections.
  int countOf(const QString& name) {
    // Counts hidden widgets as well, at any depth. A count of 0 therefore means the widget was not
    // built, not merely that it is out of sight. The sections are asked for anew on each call,
    // since the screen may have replaced them.
    return int(screen->sections()->findChildren<QWidget*>(name).size());
  }
  // An elided label is read by its full text, so the result doesn't depend on how wide the window
  // happens to be. Hidden and nested labels are included.
  QStringList labelTexts(QWidget* in) {
    QStringList out;
    for (auto* l : in->findChildren<QLabel*>()) {
      if (auto* e = qobject_cast<ElidedLabel*>(l)) out << e->fullText();
      else out << l->text();
    }
    return out;
  }
  // Answers the open question: the primary button confirms, the secondary one cancels. The
  // assertion leaves only this helper, so the test itself runs on after a missing dialog. The wait
  // at the end matters because the lookup takes the first widget of that name: an answered dialog
  // still around would be mistaken for the next one.
  void confirmDialog(bool yes) {
    test::settle();
    auto* dialog = window.findChild<QWidget*>(QStringLiteral("teamConfirmDialog"));
    ASSERT_NE(dialog, nullptr);
    if (yes) QTest::mouseClick(dialog->findChild<PrimaryButton*>(), Qt::LeftButton);
    else QTest::mouseClick(dialog->findChild<SecondaryButton*>(), Qt::LeftButton);
    test::settle();
    QTest::qWait(250);
  }
  // Reads without settling, as the tests ask right after the click that opens the dialog. With no
  // dialog it gives an empty string, so the comparison fails instead of the test crashing.
  QString dialogTitle() {
    auto* dialog = window.findChild<QWidget*>(QStringLiteral("teamConfirmDialog"));
    return dialog ? dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text() : QString();
  }
  // Builds the raw data a mentee would send and runs it through the real normaliser. Trades are
  // numbered across both sheets: snapshotWith(7, 5) puts t0 to t6 on "sa" and t7 to t11 on "sb".
  // There are always two sheets and one setup. Without a name there is no profile, and the screens
  // then show a name taken from the mentee's id.
  static mentoring::MenteeSnapshotPtr snapshotWith(int tradesA, int tradesB, const Json& stats = Json::array(),
                                                   std::optional<std::string> name = std::nullopt) {
    Json raw = {{"sheets", Json::array({Json{{"id", "sa"}}, Json{{"id", "sb"}}})},
                {"trades", Json::array()},
                {"trade_stats_data", Json::array()},
                {"setups", Json::array({Json{{"id", "su1"}}})}};
    for (int i = 0; i < tradesA + tradesB; ++i)
      raw["trades"].push_back({{"id", "t" + std::to_string(i)}, {"sheet_id", i < tradesA ? "sa" : "sb"}});
    // The statistics rows are tied to trades by position, the first to t0, the second to t1. Pass
    // no more rows than trades, or the last ones name a trade that isn't in the snapshot.
    int k = 0;
    for (const Json& row : stats) {
      Json r = row;
      r["trade_id"] = "t" + std::to_string(k++);
      raw["trade_stats_data"].push_back(r);
    }
    if (name) raw["profile"] = {{"display_name", *name}};
    return mentoring::normalizeMenteeSnapshot(raw);
  }
  // One statistics row per value, holding nothing but the R. The trade id is added by
  // snapshotWith.
  static Json rStats(std::initializer_list<double> rs) {
    Json rows = Json::array();
    for (double r : rs) rows.push_back({{"r_value", r}});
    return rows;
  }

  MentoringScreen* screen = nullptr;
  InviteManagementScreen* invites = nullptr;
  // Null until withService() is called; tests that never do so run without the scripted service.
  std::shared_ptr<HubScriptedMentor> service;
  // Every location a screen asked to go to, in order. An empty list proves that a click did not
  // navigate.
  std::vector<std::string> locations;
};

// The role alone picks the mentor's or the trader's side. Within the trader's side, a membership
// or a link to a mentor brings the table, otherwise the dashboard shows. Within the mentor's side
// only personal mentees count, so a mentor with nothing but a team link gets the empty state.
TEST_F(MentoringHubTest, TheSideFollowsTheRoleOnly) {
  struct Case {
    const char* name;
    bool mentor;
    std::function<void(MentoringHubTest&)> seed;
    // When true, the user belongs to the team "Desk", which has no groups.
    bool membership;
    // Object name of the widget that must be there exactly once; the names in absent must not be
    // built at all.
    const char* shown;
    std::vector<const char*> absent;
  };
  const Case cases[] = {
      {"no mentors and no team", false, [](auto&) {}, false, "_TraderDashboard", {"mentorshipTable"}},
      {"a membership without links", false, [](auto&) {}, true, "mentorshipTable", {"_TraderDashboard"}},
      {"only team links while the membership is unknown", false,
       [](auto& t) { t.addRel("r1", "m1", kUser, "active", "TEAM:g1"); }, false, "mentorshipTable", {"_TraderDashboard"}},
      {"a trader named as someone's mentor", false, [](auto& t) { t.mentee("r1", "x1"); }, false, "_TraderDashboard",
       {"mineMenteesTable"}},
      {"a mentor who is also a mentee", true,
       [](auto& t) {
         t.addRel("r1", "m1", kUser, "active");
         t.mentee("r2", "x2");
       },
       false, "mineMenteesTable", {"mentorshipTable", "_TraderDashboard"}},
      {"a mentor without own mentees", true, [](auto& t) { t.mentee("r1", "x1", "TEAM:g1"); }, false, "_MentorEmptyState",
       {"mineMenteesTable"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case starts from a fresh fixture. The cases reuse ids such as "r1" and need different
    // roles, so rows or overrides left by the previous case would decide the next one. The
    // overrides are cleared by hand before the new role is queued.
    TearDown();
    SetUp();
    extraOverrides.clear();
    asMentor(k.mentor);
    k.seed(*this);
    if (k.membership) setMembership(TeamMembershipSelf{"Desk", std::nullopt, {}});
    open();
    EXPECT_EQ(countOf(QString::fromUtf8(k.shown)), 1);
    for (const char* a : k.absent) EXPECT_EQ(countOf(QString::fromUtf8(a)), 0) << a;
    if (std::string(k.shown) == "mentorshipTable") {
      // The table can show without rows. A team link whose membership is still unknown brings the
      // table but leaves it empty, while a membership with no links at all is enough to give it
      // content.
      EXPECT_EQ(screen->sections()->findChild<MentorshipTable*>()->isEmpty(), !k.membership);
    }
  }
}

// A team's invitation shows as a card on either side naming the team, the role and what the
// team will see; an answer that cannot be sent says so and leaves the card.
TEST_F(MentoringHubTest, ATeamInvitationShowsAsACardOnEitherSide) {
  open();
  EXPECT_EQ(countOf("_TeamInvitationCard"), 0);
  teams::TeamInvitation both;
  both.teamId = "t1";
  both.teamName = "Desk";
  // Oversight and mentorship each add a sentence of their own to the card's text, so this
  // invitation covers both. The role is left at its default, which the card words as a trader.
  both.oversight = true;
  both.mentorship = true;
  teams::TeamInvitation plain;
  plain.teamId = "t2";
  plain.teamName = "Other desk";
  plain.role = teams::TeamRole::mentor;
  plain.mentorship = true;  // a coach's card says what a coach does, not the trader's text
  c().notifier(state::teamInvitationsProvider).setData(std::vector<teams::TeamInvitation>{both, plain});
  test::settle();
  ASSERT_EQ(countOf("_TeamInvitationCard"), 2) << "each team asks apart";
  // The order of these lists follows the order of the invitations, so index 0 is "Desk" and index
  // 1 is "Other desk".
  auto titles = screen->sections()->findChildren<QLabel*>("teamInvitationTitle");
  auto bodies = screen->sections()->findChildren<QLabel*>("teamInvitationBody");
  ASSERT_EQ(titles.size(), 2);
  EXPECT_EQ(titles[0]->text(), "Desk invites you to join as a trader");
  EXPECT_EQ(titles[1]->text(), "Other desk invites you to join as a mentor");
  EXPECT_EQ(bodies[0]->text(),
            "The team's owner will see your live sheets, trades and setups while your access lasts.\n"
            "Your team mentors will see what you share with them.\n"
            "Nothing of yours is shared with the team unless you accept.");
  // Although mentorship is set here too, the sentence about team mentors is missing: the mentor
  // role replaces the trader's sentences, and only the closing line is common to both.
  EXPECT_EQ(bodies[1]->text(),
            "You will mentor your group's traders and see what they share with you.\n"
            "Nothing of yours is shared with the team unless you accept.");
  window.resize(1280, 800);
  screen->setGeometry(window.rect());
  test::settle();
  window.grab().save(vp::test::screensDir() + "/mentoring_team_invitation_card.png");

  // Without a signed-in client the answer cannot go: a message, and the card stays.
  auto* accept = screen->sections()->findChildren<QWidget*>("teamInvitationAccept").at(0);
  // Answers the first card only. The click is given the button's centre, and the message is read
  // after settling.
  QTest::mouseClick(accept, Qt::LeftButton, {}, accept->rect().center());
  test::settle();
  EXPECT_EQ(snackTexts(), (QStringList{"Could not send your answer: Not signed in"}));

  // The team deleted meanwhile: the next read has no invitation and the card goes.
  c().notifier(state::teamInvitationsProvider).setData(std::vector<teams::TeamInvitation>{});
  test::settle();
  EXPECT_EQ(countOf("_TeamInvitationCard"), 0);
}

// The same provider feeds both sides, so only the role differs from the test above and the card's
// presence is all there is to check. The invitation has no team name.
TEST_F(MentoringHubTest, ATeamInvitationShowsOnTheMentorSideToo) {
  asMentor();
  open();
  teams::TeamInvitation invitation;
  invitation.teamId = "t1";
  invitation.role = teams::TeamRole::mentor;
  c().notifier(state::teamInvitationsProvider).setData(std::vector<teams::TeamInvitation>{invitation});
  test::settle();
  EXPECT_EQ(countOf("_TeamInvitationCard"), 1);
}

TEST_F(MentoringHubTest, TeamScopeGroupsByNameAndFallsBackToMine) {
  asMentor();
  mentee("own", "mentee-own");
  mentee("t1", "mentee-t1", "TEAM:gb");
  mentee("t2", "mentee-t2", "TEAM:ga");
  mentee("t3", "mentee-t3", "TEAM:unknown");
  mentee("t4", "mentee-t4", "TEAM:ga");
  // Of these four groups two count for the scope: "Old" is disabled and "Watch" only gives access.
  // Link t3 names a group that isn't in the list.
  setMembership(TeamMembershipSelf{"Desk", std::nullopt,
                                   {group("gb", "beta"), group("ga", "Alpha"), group("gx", "Old", TeamGroupKind::mentorship, true),
                                    group("acc", "Watch", TeamGroupKind::access)}});
  open();
  auto* team = screen->header()->findChild<QWidget*>(QStringLiteral("scopeTeam"));
  ASSERT_NE(team, nullptr);
  // Only the link without a team code counts as Mine. The team segment reads 2 · 4: two enabled
  // mentorship groups, "beta" and "Alpha", and four team links, the one with the unknown group
  // included.
  EXPECT_TRUE(labelTexts(screen->header()->findChild<QWidget*>(QStringLiteral("scopeMine"))).contains("Mine 1"));
  EXPECT_TRUE(labelTexts(team).contains("Desk"));
  EXPECT_TRUE(labelTexts(team).contains("2 · 4"));
  EXPECT_EQ(team->findChild<QWidget*>(QStringLiteral("scopeSharedIcon"))->toolTip(), "Your trades are shared with Desk");
  QTest::mouseClick(team, Qt::LeftButton);
  test::settle();
  // Asserted, not just expected, because the sections below exist only while the team scope is in
  // effect.
  ASSERT_TRUE(screen->teamScopeInEffect());
  QStringList names;
  std::vector<int> sizes;
  for (auto* s : screen->sections()->findChildren<TeamGroupSection*>()) {
    names << s->findChild<ElidedLabel*>(QStringLiteral("groupName"))->fullText();
    sizes.push_back(int(s->findChildren<QWidget*>(QStringLiteral("menteeRow")).size()));
  }
  // The sections come by name, not in the order of the membership, which lists "beta" first.
  // Mentees of an unknown group are not dropped but gathered under "Team" at the end. So "Alpha"
  // holds t2 and t4, "beta" holds t1 and "Team" holds t3.
  EXPECT_EQ(names, (QStringList{"Alpha", "beta", "Team"}));
  EXPECT_EQ(sizes, (std::vector<int>{2, 1, 1}));
  // One row for the whole scope, not one per section, of which there are three here.
  EXPECT_EQ(countOf("mentorOversightRow"), 1);
  // Collapsing hides the rows and the labels.
  auto* alpha = screen->sections()->findChildren<TeamGroupSection*>().front();
  QTest::mouseClick(alpha->header(), Qt::LeftButton);
  EXPECT_FALSE(alpha->expanded());
  // The row is still found after collapsing: it is hidden, not deleted. If collapsing came to
  // delete the rows, this lookup would return null and the test would crash here.
  EXPECT_FALSE(alpha->findChild<QWidget*>(QStringLiteral("menteeRow"))->isVisible());
  EXPECT_FALSE(alpha->findChild<QWidget*>(QStringLiteral("columnLabel"))->isVisible());
  // The only active mentorship groups disabled: Mine again, one segment, no oversight row.
  setMembership(TeamMembershipSelf{"Desk", std::nullopt,
                                   {group("gb", "beta", TeamGroupKind::mentorship, true),
                                    group("ga", "Alpha", TeamGroupKind::mentorship, true)}});
  // The choice and its effect are kept apart. The user's pick of the team scope is remembered, but
  // with no enabled group it does not apply, and the hub shows the one personal mentee.
  EXPECT_FALSE(screen->teamScopeInEffect());
  EXPECT_TRUE(screen->teamScopeSelected());
  EXPECT_EQ(screen->header()->findChild<QWidget*>(QStringLiteral("scopeTeam")), nullptr);
  EXPECT_EQ(countOf("mentorOversightRow"), 0);
  EXPECT_EQ(countOf("menteeRow"), 1);
}

// A failed pull is passed over quietly: it doesn't stop the mentees after it, shows no message and
// still lets the whole refresh report that it is done.
TEST_F(MentoringHubTest, RefreshPullsEachMenteeInTurnAndSkipsFailures) {
  asMentor();
  auto& svc = withService();
  for (const char* id : {"r1", "r2", "r3"}) mentee(id, std::string("mentee-") + id);
  svc.failPull = {"r2"};
  open();
  bool done = false;
  screen->refreshAllMenteeData([&] { done = true; });
  // Keeps the event loop running until the callback comes, since the refresh may finish after the
  // call has returned. The flag is captured by reference, so the test must not go on before this.
  QTRY_VERIFY(done);
  EXPECT_EQ(svc.calls, (std::vector<std::string>{"pull r1", "pull r2", "pull r3"}));
  EXPECT_NE(c().read(state::menteeDataProvider("r1")), nullptr);
  // The failed mentee has no snapshot at all, while its neighbours hold an empty one. That is why
  // the checks are for null and not for content.
  EXPECT_EQ(c().read(state::menteeDataProvider("r2")), nullptr);
  EXPECT_NE(c().read(state::menteeDataProvider("r3")), nullptr);
  EXPECT_FALSE(screen->refreshing());
  EXPECT_TRUE(snackTexts().isEmpty());
  // The button is back in the header, so another refresh can be started.
  EXPECT_NE(screen->header()->findChild<QWidget*>(QStringLiteral("refreshButton")), nullptr);
}

// An empty code neither opens the dialog nor counts as handled.
TEST_F(MentoringHubTest, AnInviteParameterOpensTheDialogOncePerCode) {
  open("/mentoring?invite=");
  test::settle();
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("acceptInviteDialog")), nullptr);
  EXPECT_FALSE(screen->inviteHandled());
  delete screen;
  screen = nullptr;
  // The code carries an escaped null character in its middle. The dialog has to open even so; the
  // test says nothing about what text it shows.
  open("/mentoring?invite=AB%00C");
  QTRY_VERIFY(window.findChild<QWidget*>(QStringLiteral("acceptInviteDialog")) != nullptr);
  EXPECT_TRUE(screen->inviteHandled());
  // Rebuilding reads the same location again. Without the memory that this code was handled, each
  // rebuild would put one more dialog on top, and the count below would be 3.
  screen->rebuild();
  screen->rebuild();
  test::settle();
  EXPECT_EQ(window.findChildren<QWidget*>(QStringLiteral("acceptInviteDialog")).size(), 1u);
}

TEST_F(MentoringHubTest, MenteeRowsCountFromTheSnapshotAndOpenTheMentee) {
  asMentor();
  withService();
  mentee("r1", "mentee-abcdefgh");
  mentee("r2", "short");
  open();
  auto rows = screen->sections()->findChildren<QWidget*>(QStringLiteral("menteeRow"));
  ASSERT_EQ(rows.size(), 2u);
  const auto counts = [](QWidget* row) {
    QStringList out;
    for (auto* l : row->findChildren<QLabel*>(QStringLiteral("countCell"))) out << l->text();
    return out;
  };
  // Dashes mean that no snapshot has come yet, which differs from a mentee with zero trades.
  EXPECT_EQ(counts(rows[0]), (QStringList{"—", "—", "—"}));
  // With no profile, the first eight characters of the mentee's id serve as the name:
  // "mentee-abcdefgh" becomes "mentee-a". A shorter id is shown whole, as the next check has it.
  EXPECT_EQ(rows[0]->findChild<ElidedLabel*>(QStringLiteral("nameLabel"))->fullText(), "mentee-a");
  EXPECT_EQ(rows[1]->findChild<ElidedLabel*>(QStringLiteral("nameLabel"))->fullText(), "short");
  state::storeMenteeSnapshot(c(), "r1", snapshotWith(7, 5));
  test::settle();
  // The trades of both sheets are added up, 7 + 5 = 12, and the one setup gives the 1. The row
  // widgets were fetched before the snapshot was stored, so the row has to update in place; a
  // rebuilt row would leave these pointers dangling.
  EXPECT_EQ(counts(rows[0]), (QStringList{"12", "1", "—"}));
  // A point near the left end, clear of the row's middle and right. A click on a button inside the
  // row belongs to that button and would not open the mentee.
  QTest::mouseClick(rows[1], Qt::LeftButton, {}, QPoint(40, rows[1]->height() / 2));
  // The address is made of the mentee's id, not of the relationship's id "r2".
  EXPECT_EQ(locations, (std::vector<std::string>{"/mentoring/mentee/short"}));
}

TEST_F(MentoringHubTest, DisconnectAsksFirstAndShowsTheFailureWithoutItsPrefix) {
  asMentor();
  auto& svc = withService();
  mentee("r1", "mentee-1");
  open();
  // Used again for the second click, so cancelling the question must leave the row and its button
  // as they are.
  auto* button = screen->sections()->findChild<QWidget*>(QStringLiteral("disconnectButton"));
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(dialogTitle(), "Disconnect mentee?");
  confirmDialog(false);
  EXPECT_TRUE(svc.calls.empty());
  EXPECT_TRUE(locations.empty());  // the button's tap never opens the mentee
  // Only the leading "Exception: " is cut. The rest goes to the message as it stands, markup
  // included.
  svc.failWith = "Exception: <html><body>502 Bad Gateway</body></html>";
  QTest::mouseClick(button, Qt::LeftButton);
  confirmDialog(true);
  // Two clicks but one entry: the cancelled question never reached the service.
  EXPECT_EQ(svc.calls, (std::vector<std::string>{"disconnect r1"}));
  EXPECT_EQ(snackTexts(), (QStringList{"Disconnect failed: <html><body>502 Bad Gateway</body></html>"}));
}

TEST_F(MentoringHubTest, TraderTableRows) {
  auto& svc = withService();
  addRel("p1", "mentor-1234567890", kUser, "active");
  // Three links to the same group, created a second apart, so that t1 is the oldest. They must end
  // up in one row and not in three.
  for (int i = 1; i <= 3; ++i) addRel("t" + std::to_string(i), "team-mentor", kUser, "active", "TEAM:gm", kHubDay + i);
  TeamMembershipGroupInfo dated = group("gm", "Mentors");
  TeamMembershipGroupInfo lonely = group("g2", "Second");
  TeamMembershipGroupInfo watch = group("ga", "Watch", TeamGroupKind::access);
  setMembership(TeamMembershipSelf{"Desk", std::nullopt, {dated, lonely, watch, group("off", "Off", TeamGroupKind::mentorship, true)}});
  open();
  auto* table = screen->sections()->findChild<MentorshipTable*>();
  ASSERT_NE(table, nullptr);
  const auto teamRows = table->findChildren<QWidget*>(QStringLiteral("teamGroupRow"));
  // Three rows from four groups, as the disabled one gets none.
  ASSERT_EQ(teamRows.size(), 3u);
  auto* share = teamRows[0]->findChild<QWidget*>(QStringLiteral("shareControls"));
  ASSERT_NE(share, nullptr);
  // One set of share controls serves all the links of a group. The oldest link is the main one and
  // the others travel along as extra connections, so a change of sharing can reach all three.
  EXPECT_EQ(share->property("relationshipId").toString(), "t1");
  EXPECT_EQ(share->property("extraConnectionIds").toStringList(), (QStringList{"t2", "t3"}));
  EXPECT_TRUE(labelTexts(teamRows[0]).contains("— – No end"));
  EXPECT_TRUE(labelTexts(teamRows[0]).contains(" (Mentorship)"));
  // "Second" is an enabled mentorship group with no link to a mentor yet, so its row says that the
  // mentor is still to come.
  EXPECT_TRUE(labelTexts(teamRows[1]).contains("Mentor syncing…"));
  // An access group has no mentor to choose sharing for; the row states the automatic sharing
  // instead.
  EXPECT_TRUE(labelTexts(teamRows[2]).contains("Trades and Setups shared automatically"));
  EXPECT_TRUE(labelTexts(teamRows[2]).contains(" (Oversight)"));
  auto* personal = table->findChild<QWidget*>(QStringLiteral("personalMentorRow"));
  ASSERT_NE(personal, nullptr);
  // Again the first eight characters of the id, here of the mentor's: "mentor-1234567890" becomes
  // "mentor-1".
  EXPECT_EQ(personal->findChild<ElidedLabel*>(QStringLiteral("nameLabel"))->fullText(), "mentor-1");
  grab(QStringLiteral("mentoring_trader_table"));
  QTest::mouseClick(personal->findChild<QWidget*>(QStringLiteral("disconnectButton")), Qt::LeftButton);
  EXPECT_EQ(dialogTitle(), "Disconnect from mentor?");
  confirmDialog(true);
  EXPECT_EQ(svc.calls, (std::vector<std::string>{"disconnect p1"}));
  // Every group disabled: one paused row with the team's name.
  setMembership(TeamMembershipSelf{"Desk", std::nullopt, {group("gm", "Mentors", TeamGroupKind::mentorship, true)}});
  // Looked up anew, as the membership change may have replaced the sections and with them the old
  // table.
  table = screen->sections()->findChild<MentorshipTable*>();
  const auto paused = table->findChildren<QWidget*>(QStringLiteral("teamPausedRow"));
  ASSERT_EQ(paused.size(), 1u);
  EXPECT_TRUE(labelTexts(paused[0]).contains("Desk"));
  EXPECT_TRUE(labelTexts(paused[0]).contains("Team access paused"));
}

TEST_F(MentoringHubTest, ReconnectCardsAcceptAndReject) {
  auto& svc = withService();
  // Here the user is the mentee and the mentor has asked to reconnect, so the answer is the user's
  // to give.
  addRel("q1", "mentor-a", kUser, "pending_mentor_reconnect");
  addRel("q2", "mentor-b", kUser, "pending_mentor_reconnect");
  open();
  auto cards = screen->sections()->findChildren<QWidget*>(QStringLiteral("_IncomingMentorReconnectCard"));
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0]->findChild<ElidedLabel*>(QStringLiteral("reconnectTitle"))->fullText(), "Your mentor wants to reconnect");
  // A link that waits for an answer is not yet a mentorship: the cards stand above the trader's
  // dashboard, and the table doesn't appear.
  EXPECT_EQ(countOf("_TraderDashboard"), 1);
  grab(QStringLiteral("mentoring_trader_dashboard"));
  QTest::mouseClick(cards[0]->findChild<QWidget*>(QStringLiteral("reconnectReject")), Qt::LeftButton);
  EXPECT_EQ(dialogTitle(), "Reject reconnect request?");
  confirmDialog(true);
  // The rejection deleted the row of q1 and its card with it, so the old list holds a dead
  // pointer. It has to be fetched again before a card is touched.
  cards = screen->sections()->findChildren<QWidget*>(QStringLiteral("_IncomingMentorReconnectCard"));
  ASSERT_EQ(cards.size(), 1u);
  // Set only now: had it been set earlier, the rejection would have failed too and both cards
  // would still be there.
  svc.failWith = "Exception: gone";
  QTest::mouseClick(cards[0]->findChild<QWidget*>(QStringLiteral("reconnectAccept")), Qt::LeftButton);
  EXPECT_EQ(dialogTitle(), "Accept reconnect?");
  confirmDialog(true);
  EXPECT_EQ(svc.calls, (std::vector<std::string>{"rejectMentor q1", "acceptMentor q2"}));
  EXPECT_EQ(snackTexts(), (QStringList{"Failed to accept: gone"}));
}

TEST_F(MentoringHubTest, AnalyticsTableFiguresAndSorting) {
  asMentor();
  mentee("r1", "mentee-1");
  mentee("r2", "mentee-2");
  mentee("r3", "mentee-3");
  open();
  screen->setAnalyticsView(true);
  auto* table = screen->sections()->findChild<AnalyticsTable*>();
  ASSERT_NE(table, nullptr);
  // Figures to follow: two of four values are above zero, so the rate is 50.0% and the zero counts
  // among the four. Gains of 3.5 over losses of 1 give 3.50, and the sum is +2.5R.
  state::storeMenteeSnapshot(c(), "r1", snapshotWith(4, 0, rStats({2, -1, 0, 1.5}), "adam"));
  state::storeMenteeSnapshot(c(), "r2", snapshotWith(1, 0, rStats({-3.25}), "Zed"));
  test::settle();
  ASSERT_EQ(table->rows().size(), 3u);
  // Names sort by character code, where "Z" comes before "a". The third mentee has no snapshot and
  // sorts under "mentee-3".
  EXPECT_EQ(table->rows()[0].displayName, "Zed");  // capitals first
  EXPECT_EQ(table->rows()[1].displayName, "adam");
  const auto adam = AnalyticsTable::rowTexts(c(), table->rows()[1]);
  EXPECT_EQ(adam.cells.mid(0, 5), (QStringList{"adam", "4", "50.0%", "3.50", "+2.5R"}));
  EXPECT_EQ(adam.totalRColor, colors::accent);
  const auto zed = AnalyticsTable::rowTexts(c(), table->rows()[0]);
  // With losses only there is no ratio to show, so the cell has dashes rather than 0.00.
  EXPECT_EQ(zed.cells[3], "--");
  EXPECT_EQ(zed.cells[4], "-3.25R");
  EXPECT_EQ(zed.totalRColor, colors::error);
  const auto none = AnalyticsTable::rowTexts(c(), table->rows()[2]);
  // A mentee without a snapshot still gets a row. The counts are zero, and a zero total carries a
  // plus sign.
  EXPECT_EQ(none.cells.mid(0, 5), (QStringList{"mentee-3", "0", "0.0%", "--", "+0R"}));
  grab(QStringLiteral("mentoring_analytics_table"));
  QTest::mouseClick(table->headerCell(mentoring::AnalyticsSortColumn::trades), Qt::LeftButton);
  // The first click on a new column sorts upwards, so the mentee with 0 trades leads. The second
  // click on the same column turns the order round and brings the one with 4 to the front.
  EXPECT_EQ(table->sort(), (mentoring::AnalyticsSort{mentoring::AnalyticsSortColumn::trades, true}));
  EXPECT_EQ(table->rows().front().tradeCount, 0);
  QTest::mouseClick(table->headerCell(mentoring::AnalyticsSortColumn::trades), Qt::LeftButton);
  EXPECT_EQ(table->rows().front().tradeCount, 4);
  QTest::mouseClick(table->headerCell(mentoring::AnalyticsSortColumn::name), Qt::LeftButton);
  EXPECT_EQ(table->sort(), (mentoring::AnalyticsSort{mentoring::AnalyticsSortColumn::name, true}));
  // The first row found is the top one. Sorted by name again that is "Zed", whose mentee id is
  // mentee-2.
  auto* row = table->findChild<QWidget*>(QStringLiteral("analyticsRow"));
  QTest::mouseClick(row, Qt::LeftButton);
  EXPECT_EQ(locations.back(), "/mentoring/mentee/mentee-2");
  // Back to the grid: the table is made anew, sorted by name again.
  screen->setAnalyticsView(false);
  EXPECT_EQ(countOf("mineMenteesTable"), 1);
}

TEST_F(MentoringHubTest, DashboardSectionsHideWhenEmpty) {
  asMentor();
  mentee("r1", "mentee-1");
  mentee("r2", "mentee-2");
  open();
  // These three pointers are kept through the whole test. The sections must show and hide in place
  // when data comes, not be made anew.
  auto* cohort = screen->sections()->findChild<_CohortOverview*>();
  auto* insights = screen->sections()->findChild<_AnalyticsInsights*>();
  auto* board = screen->sections()->findChild<_LeaderboardSection*>();
  EXPECT_FALSE(cohort->isShown());
  // Hidden is not enough: an empty section must also take up no room in the column.
  EXPECT_EQ(cohort->height(), 0);
  EXPECT_FALSE(insights->isShown());
  EXPECT_FALSE(board->isShown());
  state::storeMenteeSnapshot(c(), "r1", snapshotWith(2, 0, rStats({1, -1}), "Ann"));
  state::storeMenteeSnapshot(c(), "r2", snapshotWith(3, 0, rStats({2, 0.5, -1}), "Ben"));
  std::vector<mentoring::LeaderboardEntry> entries;
  // Only the first entry has a handle. The totals run 3.25, 2.25, 1.25, 0.25 and then -1.5, so
  // that one negative figure is covered.
  for (int i = 0; i < 5; ++i)
    entries.push_back({"Mentor " + std::to_string(i + 1), i == 0 ? std::optional<std::string>("top") : std::nullopt, i, 10 * i,
                       i == 4 ? -1.5 : 3.25 - i, 55.55});
  c().notifier(state::leaderboardProvider).setData(entries);
  test::settle();
  EXPECT_TRUE(cohort->isShown());
  // Ann's values add up to 0 and Ben's to 1.5, and the cohort shows the sum of both.
  EXPECT_EQ(cohort->findChild<QLabel*>(QStringLiteral("cohortTotalR"))->text(), "+1.5");
  // The mean of the mentees' own rates, (50 + 66.7) / 2 = 58.3. Pooling all five trades would give
  // 3 of 5, or 60%, so the figure tells the two ways apart.
  EXPECT_EQ(cohort->findChild<QLabel*>(QStringLiteral("cohortWinRate"))->text(), "58%");  // 50 and 66.7
  EXPECT_EQ(cohort->findChild<QLabel*>(QStringLiteral("cohortTrades"))->text(), "5");
  EXPECT_EQ(insights->findChildren<QWidget*>(QStringLiteral("insightCard")).size(), 2u);
  ASSERT_TRUE(board->isShown());
  QStringList places;
  std::vector<QColor> placeColours;
  for (auto* l : board->findChildren<QLabel*>(QStringLiteral("leaderboardPlace"))) {
    places << l->text();
    placeColours.push_back(l->palette().color(QPalette::WindowText));
  }
  EXPECT_EQ(places, (QStringList{"#1", "#2", "#3", "#4", "#5"}));
  // Third and fourth place are checked because the colour changes between them.
  EXPECT_EQ(placeColours[2], colors::accent);
  EXPECT_EQ(placeColours[3], colors::secondaryText);
  EXPECT_EQ(board->findChildren<QWidget*>(QStringLiteral("leaderboardHandle")).size(), 1u);
  EXPECT_EQ(board->findChildren<QLabel*>(QStringLiteral("leaderboardTotalR")).back()->text(), "-1.5");
  grab(QStringLiteral("mentoring_mentor_side"));
  EXPECT_EQ(_CohortOverview::signedTotal(0), "+0");
  // A failed leaderboard shows nothing.
  c().notifier(state::leaderboardProvider).setError("boom");
  test::settle();
  EXPECT_FALSE(board->isShown());
}

// Mentees who journal results but no R: the cohort's win rate is theirs by result (wins
// among wins and losses), not the share of rows with a positive R, which is 0.
TEST_F(MentoringHubTest, TheCohortWinRateComesFromTheMenteesTradeResults) {
  asMentor();
  mentee("r1", "mentee-1");
  mentee("r2", "mentee-2");
  open();
  const auto results = [](std::initializer_list<const char*> codes) {
    Json rows = Json::array();
    // Every row has the same positive profit, the stops included, and no R. A rate taken from the
    // profit would come out at 100%, so only the result code can lead to the expected figure.
    for (const char* code : codes) rows.push_back({{"trade_result", code}, {"pnl_net", 10}});
    return rows;
  };
  // 2 of 4 decided (the break-even does not count) and 1 of 3.
  state::storeMenteeSnapshot(c(), "r1", snapshotWith(5, 0, results({"take", "stop", "be", "take", "stop"})));
  state::storeMenteeSnapshot(c(), "r2", snapshotWith(3, 0, results({"stop", "take", "manual_sl"})));
  test::settle();
  auto* cohort = screen->sections()->findChild<_CohortOverview*>();
  ASSERT_TRUE(cohort->isShown());
  // The mean is 41.7. Pooled, it would be 3 wins of 7 decided trades, or 43%. In the second
  // mentee's rows "manual_sl" counts as a loss.
  EXPECT_EQ(cohort->findChild<QLabel*>(QStringLiteral("cohortWinRate"))->text(), "42%");  // 50 and 33.3
  // All 5 + 3 trades are counted, the break-even too, although it is left out of the rate.
  EXPECT_EQ(cohort->findChild<QLabel*>(QStringLiteral("cohortTrades"))->text(), "8");
}

// The mentor code pill in the hub's header shows its whole code however many mentees the
// header counts, also when the code arrives after the header was built, and beside a team
// coach's scope toggle.
TEST_F(MentoringHubTest, TheCodePillShowsItsWholeCodeAtAnyCount) {
  asMentor();
  // The notifier is built without a source of its own, so the test decides when the code arrives.
  extraOverrides.push_back(state::mentorInviteCodeProvider.overrideWith(
      [](state::Ref&) { return std::make_shared<state::InviteCodeNotifier>(nullptr); }));
  window.resize(1280, 800);
  test::settle();
  struct Case {
    const char* name;
    int mentees;
    bool team;
  };
  const Case cases[] = {{"no mentee", 0, false}, {"one mentee", 1, false}, {"twenty mentees", 20, false},
                        {"a team coach", 20, true}};
  // Lives outside the loop because the cases share one database: the rows pile up from 0 to 1 to
  // 20. The last case finds its 20 mentees already there and adds only the team's.
  int added = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    for (; added < k.mentees; ++added) mentee("r" + std::to_string(added), "mentee-" + std::to_string(added));
    if (k.team) {
      for (int i = 0; i < 3; ++i) mentee("t" + std::to_string(i), "team-mentee-" + std::to_string(i), "TEAM:g1");
      TeamMembershipSelf m;
      m.teamName = "Northwind Capital Desk";
      m.groups = {group("g1", "Morning cohort")};
      setMembership(m);
    }
    // The old screen goes first, so that each case has a header built from the start for its own
    // count of mentees.
    delete screen;
    screen = nullptr;
    test::settle();
    open();
    // The code comes after the header: first loading, then the row.
    db::InviteCode row;
    row.id = "code-1";
    row.code = "NW69AQ";
    c().notifier(state::mentorInviteCodeProvider).setData(row);
    test::settle();
    // Real time passes between the two settles, so that a layout step put off by a timer is done
    // before widths are measured.
    QTest::qWait(50);
    test::settle();
    auto* pill = screen->findChild<MentorCodePill*>(QStringLiteral("mentorCodePill"));
    ASSERT_NE(pill, nullptr);
    auto* code = pill->findChild<QLabel*>(QStringLiteral("mentorCodePillCode"));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(pill->shownCode().size(), 6);
    // At least as wide as the label asks for, which means that no character is cut. The number of
    // characters alone would not show that.
    EXPECT_GE(code->width(), code->sizeHint().width()) << code->text().toStdString();
    // The label's rectangle in the pill's coordinates. A label can have its full width and still
    // stick out of its parent, so the position is checked as well.
    const QRect inPill(code->mapTo(pill, QPoint(0, 0)), code->size());
    EXPECT_TRUE(pill->rect().contains(inPill)) << "label " << inPill.x() << "+" << inPill.width() << " in a pill "
                                               << pill->width() << " wide";
    const QRect inWindow(pill->mapTo(&window, QPoint(0, 0)), pill->size());
    EXPECT_TRUE(window.rect().contains(inWindow));
    if (k.mentees == 1 || k.team)
      grab(QStringLiteral("mentoring_code_pill_") + (k.team ? QStringLiteral("team_coach") : QStringLiteral("one_mentee")));
  }
}

TEST_F(MentoringHubTest, AnUnknownInsightKindShowsItsKindAsTitle) {
  asMentor();
  // The insights are given ready-made, so no mentee and no snapshot is needed to bring up a card
  // of this kind.
  extraOverrides.push_back(state::analyticsInsightsProvider.overrideWithValue(
      std::vector<mentoring::AnalyticsInsight>{{"streak_breaker", "Ann", "+1.0R", "Total R"}}));
  open();
  auto* card = screen->sections()->findChild<QWidget*>(QStringLiteral("insightCard"));
  ASSERT_NE(card, nullptr);
  // A kind the card has no wording for is neither dropped nor left blank: its raw name stands in
  // as the title, in the neutral text colour.
  EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("insightTitle"))->text(), "streak_breaker");
  EXPECT_EQ(card->findChild<QLabel*>(QStringLiteral("insightTitle"))->palette().color(QPalette::WindowText),
            colors::secondaryText);
}

// ---- invite management ----

class InviteManagementTest : public MentoringHubTest {
 protected:
  // Finds a section by its title property and gives null when it isn't built. It is looked up on
  // each use, so a rebuilt list does no harm; toggle() and rowIds() rely on the section being
  // there.
  QWidget* section(const QString& title) {
    for (auto* s : invites->body()->findChildren<QWidget*>(QStringLiteral("_ConnectionsSection")))
      if (s->property("title").toString() == title) return s;
    return nullptr;
  }
  // Flips the section, so a test has to know whether it is open beforehand.
  void toggle(const QString& title) {
    QTest::mouseClick(section(title)->findChild<QWidget*>(QStringLiteral("sectionHeader")), Qt::LeftButton);
    test::settle();
  }
  // Ids in the order the rows are found. A collapsed section has no row widgets, so an empty list
  // can mean collapsed as well as empty.
  QStringList rowIds(const QString& title) {
    QStringList out;
    for (auto* r : section(title)->findChildren<QWidget*>(QStringLiteral("_RelationshipRow")))
      out << r->property("relationshipId").toString();
    return out;
  }
};

TEST_F(InviteManagementTest, NoRelationshipsShowTwoCollapsedSections) {
  openInvites();
  // The pending section exists only while there are requests; the two others are there even
  // without rows.
  EXPECT_EQ(section("Pending Requests"), nullptr);
  ASSERT_NE(section("Active"), nullptr);
  // Even the text for an empty section is missing, because a collapsed section doesn't build its
  // content.
  EXPECT_EQ(section("Active")->findChild<QLabel*>(QStringLiteral("sectionEmpty")), nullptr);
  // A row arriving later leaves "Active" collapsed until the user opens it.
  addRel("a1", kUser, "mentee-a", "active");
  test::settle();
  EXPECT_TRUE(rowIds("Active").isEmpty());
  toggle("Active");
  toggle("Disconnected");
  EXPECT_EQ(rowIds("Active"), (QStringList{"a1"}));
  EXPECT_EQ(section("Disconnected")->findChild<QLabel*>(QStringLiteral("sectionEmpty"))->text(),
            "No disconnected sessions.");
  // Deleted behind the service's back. The list follows the database, and the opened sections stay
  // open and change to their empty text.
  conn().run("DELETE FROM mentor_relationships");
  test::settle();
  EXPECT_EQ(section("Active")->findChild<QLabel*>(QStringLiteral("sectionEmpty"))->text(),
            "No active mentees yet. Share your invite code above.");
}

TEST_F(InviteManagementTest, SectionsRowsAndActions) {
  auto& svc = withService();
  addRel("p1", kUser, "mentee-p", "pending");
  addRel("a1", kUser, "mentee-a", "active");
  // d1 has no time of disconnection, so its subtitle takes the time of the last update, two days
  // on. For d2 the recorded time, one day on, wins over the update time.
  addRel("d1", kUser, "mentee-d", "disconnected", "CODE", kHubDay + 10, kHubDay + 86'400 * 2);
  addRel("d2", kUser, "mentee-e", "disconnected", "CODE", kHubDay + 20, kHubDay, kHubDay + 86'400);
  // Waits for the mentee's answer, not the user's. The checks below show that it is in none of the
  // three sections.
  addRel("w1", kUser, "mentee-w", "pending_mentor_reconnect");
  openInvites();
  // Pending and active requests had rows at the start and stand open. The disconnected section has
  // rows too, but begins collapsed.
  EXPECT_EQ(rowIds("Pending Requests"), (QStringList{"p1"}));
  EXPECT_EQ(rowIds("Active"), (QStringList{"a1"}));
  toggle("Disconnected");
  EXPECT_EQ(rowIds("Disconnected"), (QStringList{"d1", "d2"}));
  const auto subtitle = [&](const QString& title, int i) {
    return section(title)->findChildren<QWidget*>(QStringLiteral("_RelationshipRow"))[i]
        ->findChild<ElidedLabel*>(QStringLiteral("rowSubtitle"))->fullText();
  };
  // Formats the expected date with the same provider the app uses, so the test doesn't depend on a
  // fixed date style.
  const auto date = [&](int64_t s) { return QString::fromStdString(c().read(state::dateTimeFormatterProvider).date(s * 1000)); };
  EXPECT_EQ(subtitle("Disconnected", 0), "Disconnected " + date(kHubDay + 86'400 * 2));
  EXPECT_EQ(subtitle("Disconnected", 1), "Disconnected " + date(kHubDay + 86'400));
  EXPECT_EQ(subtitle("Pending Requests", 0), "Requested " + date(kHubDay));
  EXPECT_EQ(subtitle("Active", 0), "Connected " + date(kHubDay));
  grab(QStringLiteral("mentoring_invites"));

  // Reject, then Cancel: nothing.
  QTest::mouseClick(section("Pending Requests")->findChild<QWidget*>(QStringLiteral("rejectButton")), Qt::LeftButton);
  EXPECT_EQ(dialogTitle(), "Reject reconnect request?");
  confirmDialog(false);
  EXPECT_TRUE(svc.calls.empty());
  // The same failure: the disconnect drops its first "Exception: ", the reconnect keeps it.
  svc.failWith = "Exception: refused";
  QTest::mouseClick(section("Active")->findChild<QWidget*>(QStringLiteral("_DisconnectButton")), Qt::LeftButton);
  EXPECT_EQ(dialogTitle(), "Disconnect mentee?");
  confirmDialog(true);
  EXPECT_EQ(snackTexts(), (QStringList{"Disconnect failed: refused"}));
  // Removes the message just checked, so that the next comparison sees only its own.
  clearSnacks();
  // Reconnecting asks no question first. The lookup takes the first row, which is d1.
  QTest::mouseClick(section("Disconnected")->findChild<QWidget*>(QStringLiteral("reconnectButton")), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(snackTexts(), (QStringList{"Reconnect failed: Exception: refused"}));
  clearSnacks();
  // "Delete from archive" removes the row.
  svc.failWith.clear();
  auto* del = section("Disconnected")->findChild<QWidget*>(QStringLiteral("deleteButton"));
  EXPECT_EQ(del->toolTip(), "Delete from archive");
  QTest::mouseClick(del, Qt::LeftButton);
  EXPECT_EQ(dialogTitle(), "Delete archive?");
  confirmDialog(true);
  EXPECT_EQ(rowIds("Disconnected"), (QStringList{"d2"}));
  QTest::mouseClick(section("Pending Requests")->findChild<QWidget*>(QStringLiteral("acceptButton")), Qt::LeftButton);
  test::settle();
  EXPECT_EQ(snackTexts(), (QStringList{"Request accepted — connection active"}));
  // The full record of the test. The cancelled rejection is missing from it, while the two failed
  // calls are there, as they did reach the service.
  EXPECT_EQ(svc.calls, (std::vector<std::string>{"disconnect a1", "reconnect d1", "delete d1", "acceptRequest p1"}));
  QTest::mouseClick(invites->findChild<QWidget*>(QStringLiteral("backButton")), Qt::LeftButton);
  EXPECT_EQ(locations.back(), "/mentoring");
}

}  // namespace
}  // namespace vp::state_tests

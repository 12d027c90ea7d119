// The people screen over a team on the real server: the filters, the sorting, the column
// menus, the KPI cards and the banner, copying from the name cell, adding people, the
// member actions checked at once and after the server's answer, the team dialogs, bad
// input, and pictures of the screen and its dialogs.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

#include "app/router/route_screens.h"
#include "domain/teams/team_roster.h"
#include "domain/utils/log.h"
#include "presentation/screens/people/add_people_dialog.h"
#include "presentation/screens/people/member_actions_menu.h"
#include "presentation/screens/people/people_screen.h"
#include "presentation/screens/people/team_kpi_bar.h"
#include "presentation/screens/team/team_dialogs.h"
#include "presentation/theme/app_theme.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/app_menu.h"
#include "presentation/widgets/pickers/date_time_picker_dialog.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/cloud/cloud_test_support.h"
#include "state/providers/clipboard_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/team_provider.h"
#include "support/screens_dir.h"
#include "presentation/people/people_test_support.h"

namespace vp::test {
namespace {

using teams::Json;
using teams::TeamGroupKind;
using teams::TeamMember;
using teams::TeamMemberStatus;
using teams::TeamPeopleFilter;
using teams::TeamRole;
using teams::TeamState;
using teams::TeamTime;
using teams::TeamTypeFilter;
using Names = std::vector<std::string>;

// The admin calls take times as UTC text. The offset is counted from the moment of the call, so
// two calls with the same offset give slightly different times.
std::string isoIn(std::chrono::hours h) { return teams::teamIsoUtc(teams::teamNow() + h); }

// A seeded team on the server and the app signed in as its owner, showing the screen.
class PeopleScreenTest : public ::testing::Test {
 protected:
  CloudFixture& cloud = CloudFixture::instance();
  CloudSession owner;
  std::string teamId;
  std::shared_ptr<backend::CloudClient> client;
  // The test and the app share this object: start() puts it in place of the app's clipboard, and a
  // test then reads from it what was copied.
  std::shared_ptr<MemoryClipboard> clipboard = std::make_shared<MemoryClipboard>();
  // Holds the app's state, and with it the filters. It lives longer than a screen, so one test can
  // replace the screen and check what was kept.
  std::unique_ptr<state::ProviderContainer> container;
  std::unique_ptr<QWidget> window;
  // Turns null when the screen is deleted, which lets showScreen() and TearDown delete it without
  // asking whether there is one.
  QPointer<PeopleScreen> screen;
  std::map<std::string, std::string> ids;    // e-mail name part -> server user id
  std::map<std::string, std::string> groups;  // group name -> id
  // Keeps the app's debug lines so that a test can search them. They are printed only when the
  // test has failed.
  std::vector<std::string> debugLines;

  void SetUp() override {
    cloud.resetData();
    // The function stored here points to this fixture, so it has to be replaced before the fixture
    // is gone; TearDown does that as its last step.
    setDebugLogSinkForTesting([this](const std::string& line) { debugLines.push_back(line); });
    owner = cloud.makeUser();
    teamId = cloud.makeTeam(owner.userId, "Alpha");
  }
  void TearDown() override {
    if (HasFailure())
      for (const auto& line : debugLines) std::fprintf(stderr, "debug: %s\n", line.c_str());
    // An open menu is closed while the screen it belongs to still exists. The screen, the window,
    // the container and the client follow in that order, because the screen holds a reference to
    // the container and the container was given the client.
    dismissAppMenu();
    delete screen.data();
    window.reset();
    peopleSettle();
    container.reset();
    client.reset();
    setDebugLogSinkForTesting({});
  }

  TeamAdminSeed seed() { return {cloud, owner, ids}; }
  // Sends a request to the server as the owner, past the app. The app learns of the change when it
  // next loads the team.
  Json admin(const Json& body) { return seed().admin(body); }
  std::string add(const std::string& who, const std::string& name, TeamRole role = TeamRole::trader) {
    return seed().add(who, name, role);
  }
  void makeGroup(const std::string& name, const char* kind, std::vector<std::string> traders,
                 std::vector<std::string> mentors = {}) {
    seed().makeGroup(name, kind, traders, mentors, nullptr, nullptr, nullptr);
  }
  // Reads the team from the server past the app, but converts it to the same type as the app's own
  // state, so the two can be compared with ==.
  TeamState serverView() { return teams::mapList(admin({{"action", "list"}})); }

  // Two mentors; seven traders, of them two expiring, one expired, one suspended, one in no
  // group; two mentorship groups and two access groups.
  void seedTeam() {
    add("mara", "Mara Quinn", TeamRole::mentor);
    add("owen", "Owen Park", TeamRole::mentor);
    for (const auto& [who, name] : std::vector<std::pair<std::string, std::string>>{
             {"ana", "Ana Bell"}, {"ben", "Ben Cole"}, {"cy", "Cy Dunn"}, {"dee", "Dee Fox"},
             {"eli", "Eli Gray"}, {"fay", "Fay Hart"}, {"gus", "Gus Ives"}})
      add(who, name);
    makeGroup("Morning", "mentorship", {"ana", "ben"}, {"mara"});
    makeGroup("Evening", "mentorship", {"cy"}, {"owen"});
    makeGroup("Course", "access", {"ana", "dee"});
    makeGroup("Bootcamp", "access", {});
    // Ana ends in 3 days and Dee in 5, both inside the 14-day window that the banner and the card
    // use. Ben's 100 days lie outside it, so he has an end but is not expiring.
    admin({{"action", "extend-access"}, {"userId", ids["ana"]}, {"until", isoIn(std::chrono::hours(72))}});
    admin({{"action", "extend-access"}, {"userId", ids["dee"]}, {"until", isoIn(std::chrono::hours(24 * 5))}});
    admin({{"action", "extend-access"}, {"userId", ids["ben"]}, {"until", isoIn(std::chrono::hours(24 * 100))}});
    admin({{"action", "assign-mentor"}, {"userId", ids["ben"]}, {"mentorUserId", ids["mara"]}});
    // Fay becomes expired and Eli, removed from the team, becomes suspended. Both stay on the
    // roster, so there are nine members but seven active ones.
    admin({{"action", "end-access-now"}, {"userId", ids["fay"]}});
    admin({{"action", "remove-from-team"}, {"userId", ids["eli"]}});
    // The group ids are made by the server, so they are read back once all groups exist.
    for (const auto& g : serverView().groups) groups[g.name] = g.id;
  }

  // Signs the app in as the owner, waits for the roster and shows the screen.
  void start(size_t expectedMembers) {
    auto storage = std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
    client = makeClient(cloud.baseUrl(), storage, false);
    client->initialize();
    ASSERT_TRUE(signIn(*client, owner.email, owner.password).session);
    // The real client and the clipboard of the test are put in when the container is made, before
    // the first provider is read.
    container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::supabaseClientProvider.overrideWithValue(client),
        state::clipboardProvider.overrideWithValue(std::shared_ptr<Clipboard>(clipboard))});
    container->read(state::teamProvider);
    cloud.waitUntil([&] { return shown().members.size() == expectedMembers; });
    window = std::make_unique<QWidget>();
    window->resize(1280, 900);
    showScreen();
    window->show();
    peopleSettle();
  }
  // Builds a new screen on the same container. The filters live in the container and survive this;
  // the sort lives in the table and starts again.
  void showScreen() {
    delete screen.data();
    screen = new PeopleScreen(*container, window.get());
    screen->setGeometry(window->rect());
    screen->show();
    peopleSettle();
  }
  const TeamState& shown() { return container->read(state::teamProvider); }
  state::TeamNotifier& team() { return container->notifier(state::teamProvider); }
  // Looks people up by address rather than by id, because somebody just added has a local id that
  // is replaced later. The result refers into the app's state, so copy what is needed before the
  // state changes.
  const TeamMember& member(const std::string& who) {
    for (const auto& m : shown().members)
      if (m.email == who + "@example.com") return m;
    // Static, so that the returned reference stays valid when nobody is found. The failure is
    // recorded and the test goes on with this empty member.
    static const TeamMember kMissing;
    ADD_FAILURE() << "no member " << who;
    return kMissing;
  }
  // Returns a copy, since the server's view it is found in is gone when the function ends. The
  // result is empty for somebody the server no longer lists.
  std::optional<TeamMember> onServer(const std::string& who) {
    for (const auto& m : serverView().members)
      if (m.email == who + "@example.com") return m;
    return std::nullopt;
  }
  // Waits until the app shows the server's view and `done` holds.
  void settle(const std::function<bool()>& done = {}) {
    // The two views would also be equal if the app had fallen back to the server's old view after
    // a refused change. A caller who waits for a change therefore passes a condition that holds
    // only once it has arrived.
    cloud.waitUntil([&] {
      const TeamState view = serverView();
      return shown().members == view.members && shown().groups == view.groups && (!done || done());
    });
    peopleSettle();
  }
  PeopleTable* table() { return screen->table(); }
  Names rows() {
    Names out;
    for (const auto& r : table()->sortedRows()) out.push_back(r.member.displayName);
    return out;
  }
  // handle() may open a dialog and return at once, while callers drop this pointer at the end of
  // the same statement. The answer to the dialog comes later, so it cannot rely on the caller to
  // keep the menu alive.
  std::shared_ptr<MemberActionsMenu> actionsFor(const std::string& who) {
    return std::make_shared<MemberActionsMenu>(*container, screen.data(), member(who));
  }
  void setStatus(TeamPeopleFilter f) {
    container->notifier(state::teamPeopleFilterProvider).set(f);
    peopleSettle();
  }
  // Gives null for a column without a menu, so callers check the result before they use it.
  TeamColumnMenu* openMenu(int column) {
    table()->openColumnMenu(column);
    peopleSettle();
    return openTeamColumnMenu();
  }
  std::vector<std::pair<QString, bool>> menuEntries(int column) {
    std::vector<std::pair<QString, bool>> out;
    TeamColumnMenu* m = openMenu(column);
    if (!m) return out;
    for (const auto& e : m->entries()) out.emplace_back(e.label, e.ticked);
    // The menu is closed by deleting the widget around it, without picking anything, so reading
    // the entries leaves the filters as they are.
    m->parentWidget()->deleteLater();
    peopleSettle();
    return out;
  }
  // Returns nothing because ASSERT_NE can only be used in a void function. After the pick it
  // leaves at once: the pick closes the menu, and the loop must not touch it again.
  void pickMenu(int column, const QString& label) {
    TeamColumnMenu* m = openMenu(column);
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < int(m->entries().size()); ++i)
      if (m->entries()[i].label == label) {
        m->pick(i);
        peopleSettle();
        return;
      }
    ADD_FAILURE() << "no entry " << label.toStdString();
  }
  // A person is in a group as trader or as mentor; both lists are searched. An unknown group gives
  // false, while an unknown name throws, because ids.at() does not add entries.
  bool inGroup(const TeamState& s, const std::string& group, const std::string& who) {
    for (const auto& g : s.groups)
      if (g.name == group)
        return std::count(g.traderUserIds.begin(), g.traderUserIds.end(), ids.at(who)) > 0 ||
               std::count(g.mentorUserIds.begin(), g.mentorUserIds.end(), ids.at(who)) > 0;
    return false;
  }
};

// The nine seeded people without Eli, who is suspended, and Fay, who is expired.
const Names kActiveByName = {"Ana Bell", "Ben Cole", "Cy Dunn", "Dee Fox", "Gus Ives", "Mara Quinn", "Owen Park"};

TEST_F(PeopleScreenTest, StatusFilterKpiCardsAndTheStatusMenu) {
  seedTeam();
  start(9);
  EXPECT_EQ(rows(), kActiveByName) << "active by default, sorted by name";
  // This refers to the cards of the current screen, so it is not used any more once showScreen()
  // has replaced it near the end.
  const auto& cards = screen->kpiBar()->cards();
  ASSERT_EQ(cards.size(), 4u);
  // Users are the seven active people. Traders are six of the seven seeded: the expired Fay
  // counts, the suspended Eli does not. Expiring are Ana and Dee, and a figure above zero there is
  // drawn as a warning.
  const struct {
    const char* label;
    const char* value;
    bool warning;
  } expectCards[] = {{"Users", "7", false}, {"Mentors", "2", false}, {"Traders", "6", false}, {"Expiring", "2", true}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(cards[i]->label(), expectCards[i].label);
    EXPECT_EQ(cards[i]->valueText(), expectCards[i].value) << expectCards[i].label;
    EXPECT_EQ(cards[i]->warning(), expectCards[i].warning) << expectCards[i].label;
  }
  EXPECT_TRUE(cards[0]->selected());
  using Entries = std::vector<std::pair<QString, bool>>;
  // The menu offers four of the seven statuses a filter can have. Mentors, traders and expiring
  // can be reached through the cards alone.
  EXPECT_EQ(menuEntries(PeopleScreen::status),
            (Entries{{"Active", true}, {"Suspended", false}, {"Expired", false}, {"All", false}}));
  EXPECT_FALSE(table()->captionShowsFilterMark(PeopleScreen::status)) << "active is the default";

  // The cards: a tap applies, a second tap goes back to active.
  const struct {
    int card;
    Names rows;
  } taps[] = {
      {1, {"Mara Quinn", "Owen Park"}},
      {2, {"Ana Bell", "Ben Cole", "Cy Dunn", "Dee Fox", "Fay Hart", "Gus Ives"}},
      {3, {"Ana Bell", "Dee Fox"}},
  };
  // Each round ends with the second tap, so the next card starts from the active filter again.
  for (const auto& t : taps) {
    peopleTap(cards[t.card]);
    EXPECT_EQ(rows(), t.rows) << cards[t.card]->label().toStdString();
    EXPECT_TRUE(cards[t.card]->selected());
    EXPECT_EQ(menuEntries(PeopleScreen::status),
              (Entries{{"Active", false}, {"Suspended", false}, {"Expired", false}, {"All", false}}))
        << "no status entry is ticked for a card's filter";
    // The mark stays off although the filter is not the default one: here it goes with a choice
    // from the menu, and the selected card already shows this filter.
    EXPECT_FALSE(table()->captionShowsFilterMark(PeopleScreen::status));
    peopleTap(cards[t.card]);
    EXPECT_EQ(rows(), kActiveByName);
  }
  // Here the active filter is already on, and the tap must leave it on rather than switch to
  // something else.
  peopleTap(cards[0]);
  EXPECT_EQ(rows(), kActiveByName) << "Users always leads to active";

  // The status menu's entries.
  const struct {
    const char* entry;
    Names rows;
  } statuses[] = {
      {"Suspended", {"Eli Gray"}},
      {"Expired", {"Fay Hart"}},
      {"All", {"Ana Bell", "Ben Cole", "Cy Dunn", "Dee Fox", "Eli Gray", "Fay Hart", "Gus Ives", "Mara Quinn",
               "Owen Park"}},
  };
  for (const auto& s : statuses) {
    pickMenu(PeopleScreen::status, QString::fromUtf8(s.entry));
    EXPECT_EQ(rows(), s.rows) << s.entry;
    EXPECT_TRUE(table()->captionShowsFilterMark(PeopleScreen::status)) << s.entry;
    // Exactly one entry is ticked, the one that was picked; the others are checked to be off.
    for (const auto& [label, ticked] : menuEntries(PeopleScreen::status))
      EXPECT_EQ(ticked, label == s.entry) << s.entry << " " << label.toStdString();
  }
  pickMenu(PeopleScreen::status, "Active");
  EXPECT_EQ(rows(), kActiveByName);

  // The filters outlive the screen.
  pickMenu(PeopleScreen::status, "Expired");
  // "Expired" is left on purpose as a filter that is not the default, so a new screen that fell
  // back to active would show other rows.
  showScreen();
  EXPECT_EQ(rows(), Names{"Fay Hart"});
}

TEST_F(PeopleScreenTest, TypeAndGroupFiltersWithTheirMenusAndMarks) {
  seedTeam();
  start(9);
  using Entries = std::vector<std::pair<QString, bool>>;
  EXPECT_EQ(menuEntries(PeopleScreen::type),
            (Entries{{"All", true}, {"Mentorship", false}, {"Access-only", false}, {"Both", false}}));
  // The status filter is still active, so Eli and Fay cannot appear. Ana is in "Morning" and
  // "Course" and passes all three; Dee is in "Course" alone. Mara and Owen count as mentorship
  // because they mentor in such a group.
  const struct {
    const char* entry;
    Names rows;
  } types[] = {
      {"Mentorship", {"Ana Bell", "Ben Cole", "Cy Dunn", "Mara Quinn", "Owen Park"}},
      {"Access-only", {"Ana Bell", "Dee Fox"}},
      {"Both", {"Ana Bell"}},
  };
  for (const auto& t : types) {
    pickMenu(PeopleScreen::type, QString::fromUtf8(t.entry));
    EXPECT_EQ(rows(), t.rows) << t.entry;
    EXPECT_TRUE(table()->captionShowsFilterMark(PeopleScreen::type));
  }
  pickMenu(PeopleScreen::type, "All");
  EXPECT_FALSE(table()->captionShowsFilterMark(PeopleScreen::type));

  // Groups by name, then "(no group)"; each pick toggles one id and closes the menu.
  EXPECT_EQ(menuEntries(PeopleScreen::group), (Entries{{"All", true},
                                                       {"Bootcamp", false},
                                                       {"Course", false},
                                                       {"Evening", false},
                                                       {"Morning", false},
                                                       {"(no group)", false}}));
  EXPECT_FALSE(table()->captionShowsFilterMark(PeopleScreen::group));
  pickMenu(PeopleScreen::group, "Course");
  // The pick closed the menu, so choosing a second group means opening it again.
  EXPECT_EQ(openTeamColumnMenu(), nullptr);
  EXPECT_EQ(rows(), (Names{"Ana Bell", "Dee Fox"}));
  EXPECT_TRUE(table()->captionShowsFilterMark(PeopleScreen::group));
  // The second pick is added to the first. "Morning" brings Ben and its mentor Mara; Ana is in
  // both groups and still gets one row.
  pickMenu(PeopleScreen::group, "Morning");
  EXPECT_EQ(rows(), (Names{"Ana Bell", "Ben Cole", "Dee Fox", "Mara Quinn"})) << "either group";
  // Gus is the only active person without a group. Eli and Fay have none either, but the status
  // filter hides them.
  pickMenu(PeopleScreen::group, "(no group)");
  EXPECT_EQ(rows(), (Names{"Ana Bell", "Ben Cole", "Dee Fox", "Gus Ives", "Mara Quinn"}));
  EXPECT_EQ(menuEntries(PeopleScreen::group), (Entries{{"All", false},
                                                       {"Bootcamp", false},
                                                       {"Course", true},
                                                       {"Evening", false},
                                                       {"Morning", true},
                                                       {"(no group)", true}}));
  // Picking a ticked group a second time takes it out of the filter, so after these two only the
  // "(no group)" entry is left.
  pickMenu(PeopleScreen::group, "Course");
  pickMenu(PeopleScreen::group, "Morning");
  EXPECT_EQ(rows(), Names{"Gus Ives"}) << "only (no group)";
  // "All" empties the whole set in one step, whatever was ticked.
  pickMenu(PeopleScreen::group, "All");
  EXPECT_EQ(rows(), kActiveByName);

  // A filter on a group that no longer exists matches nobody through it; "All" clears it.
  container->notifier(state::teamPeopleGroupFilterProvider).set({"no-such-group"});
  peopleSettle();
  EXPECT_TRUE(rows().empty());
  // The table keeps its place and shows a text instead of rows. The same text is used for an empty
  // roster.
  EXPECT_EQ(table()->emptyText(), "No members match this filter.");
  pickMenu(PeopleScreen::group, "All");
  EXPECT_EQ(rows(), kActiveByName);

  // The cells of a member in groups of both kinds, and of one in none.
  const auto all = table()->sortedRows();
  // Row 0 is Ana, with "Morning" of the one kind and "Course" of the other.
  EXPECT_EQ(all[0].kinds, (people::PeopleKinds{true, true}));
  EXPECT_EQ(all[0].groupIndexes.size(), 2u);
  // Row 4 is Gus, who is in no group.
  EXPECT_TRUE(all[4].groupIndexes.empty());
}

// The sort key a column sorts by, computed by the test from the row.
TeamSortKey peopleTestKey(const people::PeopleRow& r, int column, const std::vector<teams::TeamGroup>& groups) {
  // The ranks are widened to int64_t, the number type the sort keys use besides text. The last
  // case stands for the status column, which sorts by the status shown, so an expiring member
  // differs from an active one.
  switch (column) {
    case PeopleScreen::name: return people::nameSortKey(r.member);
    case PeopleScreen::role: return people::roleText(r.member);
    case PeopleScreen::group: return people::groupSortKey(r, groups);
    case PeopleScreen::type: return int64_t(people::_typeRank(r.kinds));
    case PeopleScreen::mentor: return people::mentorSortKey(r.member);
    case PeopleScreen::accessUntil: return people::accessUntilSortKey(r.member);
    default: return int64_t(people::statusRank(r.shown));
  }
}

TEST_F(PeopleScreenTest, EveryColumnSortsBothWaysAndKeepsItsStateAcrossNewRows) {
  seedTeam();
  start(9);
  // Everyone is shown, so the sort also meets the expired and the suspended, and members without a
  // mentor, a group or an end.
  setStatus(TeamPeopleFilter::all);
  // A copy, kept for the whole loop: the group indexes of the rows are looked up in it.
  const auto groupsNow = shown().groups;
  // The table starts with column 0 ascending, so the first round must not tap: that would turn it
  // to descending. Each other column starts ascending with its first tap.
  for (int c = 0; c < 7; ++c) {
    if (c != 0) table()->tapCaption(c);
    for (const bool ascending : {true, false}) {
      EXPECT_EQ(table()->sortState(), (TeamSortState{c, ascending}));
      const auto sorted = table()->sortedRows();
      ASSERT_EQ(sorted.size(), 9u);
      // If every neighbouring pair is in order, the whole list is. Equal keys are allowed, as
      // several members share a role, a status or no mentor at all.
      for (size_t i = 1; i < sorted.size(); ++i) {
        const int cmp = compareTeamSortKeys(peopleTestKey(sorted[i - 1], c, groupsNow), peopleTestKey(sorted[i], c, groupsNow));
        EXPECT_TRUE(ascending ? cmp <= 0 : cmp >= 0) << "column " << c << " row " << i;
      }
      // Tapped after the ascending pass only, so the second pass finds the column descending.
      if (ascending) table()->tapCaption(c);
    }
  }
  // "No expiry" goes last ascending and first descending.
  table()->tapCaption(PeopleScreen::accessUntil);
  // The loop ended on the status column, so this tap moves to another column and starts it
  // ascending.
  EXPECT_EQ(table()->sortState(), (TeamSortState{PeopleScreen::accessUntil, true}));
  auto sorted = table()->sortedRows();
  EXPECT_FALSE(sorted.back().member.accessUntil.has_value());
  EXPECT_EQ(sorted.front().member.displayName, "Fay Hart") << "the earliest end: access ended at seeding";
  table()->tapCaption(PeopleScreen::accessUntil);
  EXPECT_FALSE(table()->sortedRows().front().member.accessUntil.has_value());
  // New rows keep the sort; a new screen starts again at the name, ascending.
  setStatus(TeamPeopleFilter::active);
  EXPECT_EQ(table()->sortState(), (TeamSortState{PeopleScreen::accessUntil, false}));
  showScreen();
  // The direction and the column belong to the table and go with it, while the filters are kept in
  // the container.
  EXPECT_EQ(table()->sortState(), (TeamSortState{0, true}));

  // The arrow shows only under the pointer; the pointer shows the clicking hand there.
  const QPoint over = table()->captionRect(PeopleScreen::role).center();
  // The arrow depends on where the pointer is, so the pointer is really moved and the events are
  // run before the caption is asked.
  QTest::mouseMove(table(), over);
  peopleSettle();
  EXPECT_TRUE(table()->captionShowsSortArrow(PeopleScreen::role));
  EXPECT_FALSE(table()->captionShowsSortArrow(PeopleScreen::name)) << "not even on the sort column";
  EXPECT_EQ(table()->cursor().shape(), Qt::PointingHandCursor);
  // The state was column 0, so this first click on another caption selects that column, ascending.
  QTest::mouseClick(table(), Qt::LeftButton, {}, over);
  EXPECT_EQ(table()->sortState(), (TeamSortState{PeopleScreen::role, true}));
  QTest::mouseClick(table(), Qt::RightButton, {}, over);
  peopleSettle();
  EXPECT_EQ(openTeamColumnMenu(), nullptr) << "the role column has no menu";
  // The type column does have a menu, with its four entries, which shows that the right click
  // itself works.
  QTest::mouseClick(table(), Qt::RightButton, {}, table()->captionRect(PeopleScreen::type).center());
  peopleSettle();
  ASSERT_NE(openTeamColumnMenu(), nullptr);
  EXPECT_EQ(openTeamColumnMenu()->entries().size(), 4u);
}

TEST_F(PeopleScreenTest, BannerPluralReviewAndDismissalForTheRun) {
  seedTeam();
  start(9);
  // This banner belongs to the first screen. After showScreen() it has to be fetched again, as is
  // done at the end.
  ExpiringBanner* banner = screen->banner();
  EXPECT_TRUE(banner->showing());
  EXPECT_EQ(banner->text(), "2 members lose access within the next 14 days.");
  // Review sets the same filter as the Expiring card, but pressing it twice keeps it on, where a
  // second tap on the card would go back to active.
  banner->review();
  peopleSettle();
  EXPECT_EQ(rows(), (Names{"Ana Bell", "Dee Fox"}));
  banner->review();
  peopleSettle();
  EXPECT_EQ(container->read(state::teamPeopleFilterProvider), TeamPeopleFilter::expiring) << "Review does not toggle";

  // Sixty days is outside the 14-day window, so Dee leaves the count and the list. Both are
  // checked before the server's answer is waited for.
  team().extendAccess(member("dee").userId, teams::teamNow() + std::chrono::hours(24 * 60));
  peopleSettle();
  EXPECT_EQ(banner->text(), "1 member loses access within the next 14 days.");
  EXPECT_EQ(rows(), Names{"Ana Bell"});
  // The clock has moved on since the change, so Dee's end is now a little less than 60 days away.
  // Comparing with 59 days leaves room for that.
  settle([&] { return onServer("dee")->accessUntil > teams::teamNow() + std::chrono::hours(24 * 59); });

  peopleTap(banner->closeButton());
  EXPECT_FALSE(banner->showing());
  EXPECT_FALSE(banner->isVisible());
  setStatus(TeamPeopleFilter::all);
  // Gus now ends in one day, so there are two people the banner could warn about again. That it
  // stays closed on a new screen shows that the dismissal is not kept in the screen.
  team().extendAccess(member("gus").userId, teams::teamNow() + std::chrono::hours(24));
  showScreen();
  EXPECT_FALSE(screen->banner()->showing()) << "closed for the rest of the run";
  // Closing the banner does not touch the count: Ana and Gus are still on the card.
  EXPECT_EQ(screen->kpiBar()->cards()[3]->valueText(), "2");
}

TEST_F(PeopleScreenTest, TheNameCellCopiesTheNameOrTheEmail) {
  seedTeam();
  start(9);
  // By mouse over the painted line, and by its part directly.
  const auto nameRect = table()->partRect(0, PeopleScreen::name, 0);
  // A part that is not painted has no rectangle, and the lines below read it. Part 0 is the name
  // and part 1 the address.
  ASSERT_TRUE(nameRect.has_value());
  // The rectangle is in screen coordinates, while the mouse helpers take a position inside the
  // table, hence the conversion.
  QTest::mouseMove(table(), table()->mapFromGlobal(nameRect->center()));
  peopleSettle();
  EXPECT_EQ(table()->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseClick(table(), Qt::LeftButton, {}, table()->mapFromGlobal(nameRect->center()));
  peopleSettle();
  EXPECT_EQ(clipboard->text(), "Ana Bell");
  EXPECT_TRUE(peopleSnacks(window.get()).contains("Name copied"));
  table()->clickPart(0, PeopleScreen::name, 1);
  peopleSettle();
  EXPECT_EQ(clipboard->text(), "ana@example.com");
  EXPECT_TRUE(peopleSnacks(window.get()).contains("Email copied"));
  // A little longer than the second a snack bar lasts, so that both have run out.
  QTest::qWait(1300);
  peopleSettle();
  EXPECT_TRUE(peopleSnacks(window.get()).isEmpty()) << "the snack bars last a second";
}

TEST_F(PeopleScreenTest, AddPeopleChecksTheAddressAndTellsEachOutcome) {
  seedTeam();
  start(9);
  peopleTap(screen->addButton());
  AddPeopleDialog* d = peopleDialog<AddPeopleDialog>(window.get());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->role(), TeamRole::trader);
  for (const char* bad : {"sam@example", "sa m@example.com", "@example.com", "sam@@example.com", "  "}) {
    d->emailField()->setText(QString::fromUtf8(bad));
    d->submit();
    peopleSettle();
    EXPECT_EQ(d->errorText(), "Enter a valid email address.") << bad;
    // The same dialog must still be open, because the next round goes on using this pointer.
    ASSERT_EQ(window->findChild<AddPeopleDialog*>(), d) << "stays open: " << bad;
  }
  // None of the refused addresses reached the roster.
  EXPECT_EQ(shown().members.size(), 9u);
  QTest::qWait(50);
  // Blanks around the address are cut off and capitals are lowered, as the message and the lookup
  // below show.
  d->emailField()->setText("  New.Person@Mail.Example.com ");
  d->nameField()->setText("   ");
  peopleTap(d->roleChip(TeamRole::mentor));
  EXPECT_EQ(d->role(), TeamRole::mentor);
  // The Return key in the name field submits the dialog, just as its button does.
  QTest::keyClick(d->nameField(), Qt::Key_Return);
  peopleSettle();
  EXPECT_EQ(window->findChild<AddPeopleDialog*>(), nullptr);
  EXPECT_TRUE(peopleSnacks(window.get()).contains(QString::fromUtf8(
      "Invited new.person@mail.example.com — a new account will be provisioned with a temporary password.")));
  // At once under a local id; after the refresh under the server's.
  const auto findNew = [&](const TeamState& s) -> std::optional<TeamMember> {
    for (const auto& m : s.members)
      if (m.email == "new.person@mail.example.com") return m;
    return std::nullopt;
  };
  ASSERT_TRUE(findNew(shown()));
  // The member is added before the server has answered, under an id made by the app that starts
  // with "u_". The server's id takes its place with the next view, which is why the lookup goes by
  // address.
  EXPECT_TRUE(findNew(shown())->userId.starts_with("u_"));
  // Without a usable name, the part of the address before the "@" is shown.
  EXPECT_EQ(findNew(shown())->displayName, "new.person") << "a name of blanks is no name";
  EXPECT_EQ(findNew(shown())->role, TeamRole::mentor);
  EXPECT_TRUE(screen->showsMember(findNew(shown())->userId));
  // Both views can be equal only after the local entry was replaced, since the server knows the
  // member under its own id.
  settle([&] { return findNew(shown()).has_value(); });
  EXPECT_FALSE(findNew(shown())->userId.starts_with("u_"));
  EXPECT_TRUE(screen->showsMember(findNew(shown())->userId));

  const struct {
    const char* email;
    const char* snack;
  } outcomes[] = {
      {"ben@example.com", "ben@example.com is already on the team."},
      {"ELI@example.com", "Eli Gray linked to the team."},
  };
  // Ben is active on the team, so nothing changes for him. Eli was removed earlier, so adding his
  // address links him again; it is typed in capitals and still finds him.
  for (const auto& o : outcomes) {
    peopleTap(screen->addButton());
    d = peopleDialog<AddPeopleDialog>(window.get());
    ASSERT_NE(d, nullptr);
    d->emailField()->setText(QString::fromUtf8(o.email));
    // Clicked directly, so that the next checks run on the state as the click left it, before the
    // queued events are handled.
    QTest::mouseClick(d->addButton(), Qt::LeftButton, {}, d->addButton()->rect().center());
    const bool linking = o.email[0] == 'E';
    // At once, before an older refresh's answer may bring back the server's earlier view.
    EXPECT_EQ(member("eli").status, linking ? TeamMemberStatus::active : TeamMemberStatus::suspended) << o.email;
    EXPECT_EQ(screen->showsMember(member("eli").userId), linking) << o.email;
    peopleSettle();
    EXPECT_TRUE(peopleSnacks(window.get()).contains(QString::fromUtf8(o.snack))) << o.email;
    // After Ben the test waits for both views to agree, so no answer from this round is still
    // under way when Eli is added. Eli's own change is waited for after the loop.
    if (!linking) settle();
  }
  // Agreement between the two views is not enough here, as both could still have him suspended.
  // The condition asks for active on both sides.
  settle([&] { return onServer("eli")->status == TeamMemberStatus::active && member("eli").status == TeamMemberStatus::active; });
  EXPECT_TRUE(screen->showsMember(member("eli").userId));

  // Cancel and the barrier add nobody.
  peopleTap(screen->addButton());
  d = peopleDialog<AddPeopleDialog>(window.get());
  d->emailField()->setText("kept.out@example.com");
  // The address was valid, so it is the cancelling that keeps this person off the roster.
  peopleTap(d->cancelButton());
  EXPECT_EQ(window->findChild<AddPeopleDialog*>(), nullptr);
  EXPECT_FALSE(std::any_of(shown().members.begin(), shown().members.end(),
                           [](const auto& m) { return m.email == "kept.out@example.com"; }));
}

TEST_F(PeopleScreenTest, MemberActionsChangeTheStateAtOnceAndOnTheServer) {
  seedTeam();
  start(9);
  // The kebab opens the five entries.
  const int gusRow = 4;
  // The number is a position in the list sorted by name, so it is checked before the kebab in that
  // row is used. The column -1 below stands for the kebab, which is in no sortable column.
  ASSERT_EQ(table()->rowAt(gusRow).member.displayName, "Gus Ives");
  table()->clickPart(gusRow, -1, 0);
  peopleSettle();
  ASSERT_NE(openAppMenuPanel(), nullptr);
  EXPECT_EQ(openAppMenuPanel()->findChildren<QWidget*>("vpAppMenuRow").size(), 5);
  QStringList labels;
  for (const auto& item : MemberActionsMenu::items()) labels << item.label;
  // There are six items but five rows in the panel: the one with an empty label gets no row. Its
  // place matters for the index of the last item.
  EXPECT_EQ(labels, (QStringList{"Extend access", "End access now", "Assign / change mentor", "Add to a group", "",
                                 "Remove from team"}));
  EXPECT_TRUE(MemberActionsMenu::items()[5].destructive);
  dismissAppMenu();
  peopleSettle();

  // Extend without an end: the picker proposes 30 days ahead.
  const TeamTime before = teams::teamNow();
  actionsFor("gus")->handle("extend");
  auto* picker = peopleDialog<DateTimePickerDialog>(window.get());
  ASSERT_NE(picker, nullptr);
  // Submitting without a change accepts the proposed time.
  picker->submit();
  peopleSettle();
  ASSERT_TRUE(member("gus").accessUntil.has_value());
  // Thirty days are 2,592,000 seconds. The allowance of 120 covers the time since "before" was
  // taken and a picker that does not keep the exact second.
  EXPECT_NEAR(std::chrono::duration<double>(*member("gus").accessUntil - before).count(), 30 * 86400.0, 120);
  // Copied, because the state is replaced while settle() waits and the reference from member()
  // would refer to the old one.
  const TeamTime gusEnd = *member("gus").accessUntil;
  settle([&] { return onServer("gus")->accessUntil == gusEnd; });

  // End access.
  actionsFor("ben")->handle("end");
  auto* confirm = peopleDialog<TeamConfirmDialog>(window.get());
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->title(), "End access now?");
  EXPECT_EQ(confirm->message(), "Ben Cole will lose access immediately. Their own data is unaffected.");
  peopleTap(confirm->confirmButton());
  // Checked before the server has answered: the app changes its own state first and sends the
  // request along.
  EXPECT_EQ(member("ben").status, TeamMemberStatus::expired);
  EXPECT_FALSE(screen->showsMember(member("ben").userId)) << "the default filter hides the expired";
  settle([&] { return onServer("ben")->status == TeamMemberStatus::expired; });

  // Assign a mentor, then none.
  actionsFor("cy")->handle("mentor");
  auto* pick = peopleDialog<TeamPickDialog>(window.get());
  ASSERT_NE(pick, nullptr);
  EXPECT_EQ(pick->title(), "Assign mentor");
  // One row for no mentor and one for each of the two mentors. Cy has no mentor yet, so the first
  // row is the marked one.
  ASSERT_EQ(pick->rowWidgets().size(), 3u);
  EXPECT_EQ(pick->rowWidgets()[0]->row().label, "Unassigned");
  EXPECT_TRUE(pick->rowWidgets()[0]->row().marked);
  EXPECT_EQ(pick->rowWidgets()[1]->row().label, "Mara Quinn");
  EXPECT_EQ(pick->rowWidgets()[1]->row().subtitle, "mara@example.com");
  peopleTap(pick->rowWidgets()[2]);
  // The member carries the mentor's name besides the id, and both must change, as the mentor
  // column sorts by the name.
  EXPECT_EQ(member("cy").mentorUserId, ids["owen"]);
  EXPECT_EQ(member("cy").mentorName, "Owen Park");
  settle([&] { return onServer("cy")->mentorUserId == ids["owen"]; });
  actionsFor("cy")->handle("mentor");
  pick = peopleDialog<TeamPickDialog>(window.get());
  ASSERT_NE(pick, nullptr);
  // Opened a second time, the dialog marks the mentor just chosen and no longer the "Unassigned"
  // row.
  EXPECT_FALSE(pick->rowWidgets()[0]->row().marked);
  EXPECT_TRUE(pick->rowWidgets()[2]->row().marked);
  peopleTap(pick->rowWidgets()[0]);
  EXPECT_EQ(member("cy").mentorUserId, std::nullopt);
  settle([&] { return !onServer("cy")->mentorUserId.has_value(); });

  // Into a mentorship group: no question, the access group stays.
  actionsFor("dee")->handle("group");
  pick = peopleDialog<TeamPickDialog>(window.get());
  ASSERT_NE(pick, nullptr);
  EXPECT_EQ(pick->title(), "Add to a group");
  // The first row takes the member out of all groups, and the four groups follow. "Morning" is row
  // 1 and "Bootcamp" row 4, so they are not sorted by name as they are in the column menu.
  ASSERT_EQ(pick->rowWidgets().size(), 5u);
  EXPECT_EQ(pick->rowWidgets()[0]->row().label, "Remove from all groups");
  EXPECT_EQ(pick->rowWidgets()[1]->row().label, "Morning");
  EXPECT_EQ(pick->rowWidgets()[1]->row().subtitle, QString::fromUtf8("2 traders · 1 mentors"));
  peopleTap(pick->rowWidgets()[1]);
  EXPECT_EQ(window->findChild<TeamConfirmDialog*>(), nullptr);
  // A member can be in a group of each kind at once, so joining "Morning" leaves "Course" alone
  // and nothing has to be asked.
  EXPECT_TRUE(inGroup(shown(), "Morning", "dee"));
  EXPECT_TRUE(inGroup(shown(), "Course", "dee"));
  settle([&] { return inGroup(serverView(), "Morning", "dee"); });

  // Into another access group: the replace question first.
  actionsFor("dee")->handle("group");
  pick = peopleDialog<TeamPickDialog>(window.get());
  peopleTap(pick->rowWidgets()[4]);  // Bootcamp
  confirm = peopleDialog<TeamConfirmDialog>(window.get());
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->title(), "Replace access-only group?");
  EXPECT_EQ(confirm->message(), QString::fromUtf8("Dee Fox is in the access-only group \"Course\". Moving them to "
                                                  "\"Bootcamp\" replaces it — their other group (if any) is unaffected."));
  // The second round repeats the same steps and confirms, so the answer is the only difference
  // between the two.
  peopleTap(confirm->cancelButton());
  EXPECT_TRUE(inGroup(shown(), "Course", "dee")) << "not confirmed: nothing happens";
  actionsFor("dee")->handle("group");
  pick = peopleDialog<TeamPickDialog>(window.get());
  peopleTap(pick->rowWidgets()[4]);
  confirm = peopleDialog<TeamConfirmDialog>(window.get());
  peopleTap(confirm->confirmButton());
  // The old group of the same kind is left and the new one joined in one step, while the
  // mentorship group stays.
  EXPECT_TRUE(inGroup(shown(), "Bootcamp", "dee"));
  EXPECT_FALSE(inGroup(shown(), "Course", "dee"));
  EXPECT_TRUE(inGroup(shown(), "Morning", "dee"));
  settle([&] { return inGroup(serverView(), "Bootcamp", "dee"); });
  EXPECT_FALSE(inGroup(serverView(), "Course", "dee"));

  // Out of every group.
  actionsFor("dee")->handle("group");
  pick = peopleDialog<TeamPickDialog>(window.get());
  peopleTap(pick->rowWidgets()[0]);
  for (const char* g : {"Morning", "Course", "Bootcamp", "Evening"}) EXPECT_FALSE(inGroup(shown(), g, "dee")) << g;
  // The group noted on the member itself is cleared too, not only the lists of the groups.
  EXPECT_EQ(member("dee").groupId, std::nullopt);
  settle([&] { return !inGroup(serverView(), "Morning", "dee") && !inGroup(serverView(), "Bootcamp", "dee"); });

  // Remove from the team.
  actionsFor("gus")->handle("remove");
  confirm = peopleDialog<TeamConfirmDialog>(window.get());
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->title(), "Remove from team?");
  EXPECT_EQ(confirm->message(), "Gus Ives will be detached from the team. Their own trading data stays with them.");
  peopleTap(confirm->confirmButton());
  // Removing does not delete the member: they stay on the roster as suspended and are hidden by
  // the default filter. That is why the same address can be linked again later.
  EXPECT_EQ(member("gus").status, TeamMemberStatus::suspended);
  EXPECT_FALSE(screen->showsMember(member("gus").userId));
  settle([&] { return onServer("gus")->status == TeamMemberStatus::suspended; });
  EXPECT_TRUE(peopleSnacks(window.get()).isEmpty()) << "the actions show no messages";
}

// With fifty groups the Group menu keeps to the window and scrolls to its last entry; a
// person who has not answered the invitation reads as such on their row.
TEST_F(PeopleScreenTest, AGroupMenuTallerThanTheWindowScrollsAndAnUnansweredPersonShowsInvited) {
  add("ana", "Ana Bell");
  // The names run from 100 to 149, all of one length, so sorting them as text gives the same order
  // as counting.
  for (int i = 0; i < 50; ++i) makeGroup("Group " + std::to_string(100 + i), "access", {"ana"});
  // The request is sent as it is, because people added through the helper come out as having
  // accepted, as Ana does below. This one stays unanswered.
  const Json asked = admin({{"action", "add-by-email"}, {"email", "newbie@example.com"}, {"name", "Nia Bold"},
                            {"role", "trader"}});
  ids["newbie"] = asked.value("userId", std::string());
  start(2);
  EXPECT_EQ(member("newbie").consent, teams::TeamConsent::pending);
  EXPECT_EQ(member("ana").consent, teams::TeamConsent::accepted);
  table()->update();
  window->grab().save(screensDir() + "/people_invited_row.png");

  TeamColumnMenu* menu = openMenu(PeopleScreen::group);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->entries().size(), 52u) << "All, fifty groups and (no group)";
  // The menu's rectangle is converted to the window's coordinates, so the check covers its
  // position as well as its height.
  const QRect inWindow(menu->mapTo(window.get(), QPoint(0, 0)), menu->size());
  EXPECT_TRUE(window->rect().contains(inWindow)) << inWindow.y() << " + " << inWindow.height();
  // Without something to scroll, the loop below would do nothing and the check after it would hold
  // without proving anything.
  ASSERT_GT(menu->maxScroll(), 0);
  // One turn of the wheel may move less than an entry, so it is repeated. The limit of 200 ends
  // the loop if the menu does not react.
  for (int i = 0; i < 200 && menu->scrollOffset() < menu->maxScroll(); ++i) {
    QWheelEvent wheel(QPointF(40, 40), menu->mapToGlobal(QPointF(40, 40)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // The event is delivered before the call returns, so it may live on the stack.
    QApplication::sendEvent(menu, &wheel);
  }
  EXPECT_EQ(menu->scrollOffset(), menu->maxScroll());
  peopleSettle();
  window->grab().save(screensDir() + "/people_group_menu_50.png");
  // The last entry, now at the bottom, is the one a click there picks.
  QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(60, menu->height() - 8 - TeamColumnMenu::kEntryHeight / 2));
  peopleSettle();
  EXPECT_EQ(openTeamColumnMenu(), nullptr);
  // The last entry is "(no group)", so the filter must hold its marker and none of the fifty
  // groups.
  EXPECT_EQ(container->read(state::teamPeopleGroupFilterProvider), (std::set<std::string>{state::kUngroupedFilterId}));
}

TEST_F(PeopleScreenTest, BadInput) {
  // An empty roster: the header and the empty text, no banner, zero figures.
  start(0);
  // No one has been seeded yet, so the owner, who is not on the list, is the only one on the team.
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(table()->emptyText(), "No members match this filter.");
  EXPECT_EQ(table()->captionText(0), "NAME");
  EXPECT_FALSE(screen->banner()->showing());
  EXPECT_EQ(screen->kpiBar()->cards()[3]->valueText(), "0");
  // The Expiring card warns only when its figure is above zero.
  EXPECT_FALSE(screen->kpiBar()->cards()[3]->warning());
  // The same order as in TearDown, since start() is called a second time and makes a new window,
  // container and client.
  delete screen.data();
  window.reset();
  container.reset();

  seedTeam();
  start(9);
  // Deletes the row in the database itself, so the app does not know of it until it is told to
  // refresh.
  const auto leaveOnServer = [&](const std::string& who) {
    cloud.sql("delete from public.team_members where user_id = '" + ids.at(who) + "'");
  };
  // A member who left the roster while its menu was open: the action stops.
  auto menu = actionsFor("ana");
  leaveOnServer("ana");
  team().refresh();
  cloud.waitUntil([&] { return !screen->showsMember(ids["ana"]); });
  // The menu was made while Ana was on the roster. It has to look again when an entry is chosen,
  // and here it opens no question.
  menu->handle("end");
  peopleSettle();
  EXPECT_EQ(window->findChild<TeamConfirmDialog*>(), nullptr);
  // ... or while its question was open: the answer changes nothing.
  auto cyMenu = actionsFor("cy");
  cyMenu->handle("remove");
  auto* confirm = peopleDialog<TeamConfirmDialog>(window.get());
  ASSERT_NE(confirm, nullptr);
  leaveOnServer("cy");
  team().refresh();
  cloud.waitUntil([&] { return !screen->showsMember(ids["cy"]); });
  // The dialog stays open through the refresh, so its button can still be pressed. The member is
  // looked up again on the answer, which must neither change anything nor bring Cy back.
  peopleTap(confirm->confirmButton());
  EXPECT_FALSE(std::any_of(shown().members.begin(), shown().members.end(),
                           [&](const auto& m) { return m.userId == ids["cy"]; }));

  // A mentor id that is not on the roster marks no row of the picker.
  team().assignMentor(member("gus").userId, ids["owen"]);
  // The assignment has to reach the server before Owen is deleted there, otherwise it would name
  // somebody the server no longer has.
  settle([&] { return onServer("gus")->mentorUserId == ids["owen"]; });
  leaveOnServer("owen");
  team().refresh();
  settle([&] { return !screen->showsMember(ids["owen"]); });
  // Gus keeps the id of a mentor who is gone, which is the state the dialog is tested with.
  ASSERT_EQ(member("gus").mentorUserId, ids["owen"]);
  actionsFor("gus")->handle("mentor");
  auto* pick = peopleDialog<TeamPickDialog>(window.get());
  ASSERT_NE(pick, nullptr);
  ASSERT_EQ(pick->rowWidgets().size(), 2u) << "Unassigned and Mara";
  // "Unassigned" is not marked either: Gus does have a mentor id, even though no row stands for
  // it.
  for (auto* row : pick->rowWidgets()) EXPECT_FALSE(row->row().marked) << row->row().label.toStdString();
  peopleTap(pick->cancelButton());

  // A picked end in the past is taken as picked: the member shows as active, not expiring.
  setStatus(TeamPeopleFilter::expired);
  actionsFor("fay")->handle("extend");
  auto* picker = peopleDialog<DateTimePickerDialog>(window.get());
  ASSERT_NE(picker, nullptr);
  // Fay already has an end, set when she was expired, and accepting the proposal leaves it in the
  // past. The proposal of 30 days ahead was for a member without one.
  picker->submit();
  peopleSettle();
  // Extending sets the status to active without looking at the date that was chosen.
  EXPECT_EQ(member("fay").status, TeamMemberStatus::active);
  ASSERT_TRUE(member("fay").accessUntil.has_value());
  EXPECT_LT(*member("fay").accessUntil, teams::teamNow());
  setStatus(TeamPeopleFilter::active);
  ASSERT_TRUE(screen->showsMember(member("fay").userId));
  // The past end does not make her expiring, which covers only ends between now and the edge of
  // the window.
  for (const auto& r : table()->sortedRows())
    if (r.member.displayName == "Fay Hart") { EXPECT_EQ(r.shown, TeamMemberStatus::active); }
  settle([&] { return onServer("fay")->status == TeamMemberStatus::active; });

  // A server that refuses: the state returns to the server's view, and nothing is shown.
  leaveOnServer("dee");
  // No refresh was asked for, so the app still shows Dee and offers the action, while the server
  // will refuse it.
  actionsFor("dee")->handle("end");
  confirm = peopleDialog<TeamConfirmDialog>(window.get());
  ASSERT_NE(confirm, nullptr);
  peopleTap(confirm->confirmButton());
  EXPECT_EQ(member("dee").status, TeamMemberStatus::expired) << "at once";
  // Dee disappears from the app because its state is replaced by the server's view, not because
  // her old status is put back.
  settle([&] { return !std::any_of(shown().members.begin(), shown().members.end(),
                                   [&](const auto& m) { return m.userId == ids["dee"]; }); });
  // The refusal leaves its trace in the debug log and nowhere on the screen.
  EXPECT_TRUE(std::any_of(debugLines.begin(), debugLines.end(),
                          [](const auto& l) { return l.find("team mutation failed") != std::string::npos; }));
  EXPECT_TRUE(peopleSnacks(window.get()).isEmpty());
}

// ---- the dialogs on their own ----

class TeamDialogsTest : public ::testing::Test {
 protected:
  // The test framework makes a new fixture for each test, so each gets a new window. No server or
  // container is needed, since these dialogs report through a callback.
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  void SetUp() override {
    window->resize(900, 700);
    window->show();
    peopleSettle();
  }
  void TearDown() override {
    window.reset();
    peopleSettle();
  }
};

TEST_F(TeamDialogsTest, PickOneTellsNoneFromCancelAndTheBarrier) {
  using Result = std::optional<TeamPickResult<std::string>>;
  // There are two levels: an empty outer value means the dialog was cancelled, while a result with
  // an empty inner value means the none row was chosen. Merging them would make cancelling clear a
  // choice.
  std::vector<Result> answers;
  const std::vector<TeamPickOption<std::string>> options = {{"a", "Alpha", QString("a@example.com")},
                                                            {"b", "Beta", std::nullopt}};
  // Returns the widget of the layer that holds the dialog, which the barrier check below needs as
  // the place to click.
  const auto open = [&](std::optional<std::string> current) {
    return teamPickOne<std::string>(window.get(), "Pick", "None", options, current,
                                    [&](Result r) { answers.push_back(std::move(r)); });
  };
  // The none row: a result without a value.
  open(std::nullopt);
  auto* d = peopleDialog<TeamPickDialog>(window.get());
  ASSERT_NE(d, nullptr);
  // Row 0 is the none row and is marked when there is no current value; the options follow from
  // row 1.
  EXPECT_TRUE(d->rowWidgets()[0]->row().marked);
  EXPECT_LT(d->rowWidgets()[2]->sizeHint().height(), d->rowWidgets()[1]->sizeHint().height())
      << "a row without a subtitle is lower";
  peopleTap(d->rowWidgets()[0]);
  // An option: its value.
  open(std::string("b"));
  d = peopleDialog<TeamPickDialog>(window.get());
  EXPECT_TRUE(d->rowWidgets()[2]->row().marked);
  EXPECT_FALSE(d->rowWidgets()[0]->row().marked);
  peopleTap(d->rowWidgets()[2]);
  // Cancel and the barrier: no result.
  open(std::string("zzz"));
  d = peopleDialog<TeamPickDialog>(window.get());
  // A current value that is not among the options marks nothing, and the none row is not used in
  // its place.
  for (auto* r : d->rowWidgets()) EXPECT_FALSE(r->row().marked);
  peopleTap(d->cancelButton());
  QPointer<QWidget> layer = open(std::nullopt);
  peopleSettle();
  // A point in the corner lies on the layer but outside the dialog in its middle, so the click
  // meets the barrier.
  QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
  peopleSettle();
  // Four dialogs must give exactly four answers; one that answered both on a tap and on closing
  // would give more.
  ASSERT_EQ(answers.size(), 4u);
  ASSERT_TRUE(answers[0].has_value());
  EXPECT_FALSE(answers[0]->value.has_value());
  ASSERT_TRUE(answers[1].has_value());
  EXPECT_EQ(answers[1]->value, "b");
  EXPECT_FALSE(answers[2].has_value());
  EXPECT_FALSE(answers[3].has_value());
  EXPECT_EQ(window->findChild<TeamPickDialog*>(), nullptr);

  // No options: the none row and "Cancel".
  teamPickOne<std::string>(window.get(), "Empty", "Nothing", {}, std::nullopt, [](Result) {});
  d = peopleDialog<TeamPickDialog>(window.get());
  ASSERT_EQ(d->rowWidgets().size(), 1u);
  EXPECT_LE(d->height(), 460);
  peopleTap(d->cancelButton());
}

TEST_F(TeamDialogsTest, ConfirmIsDestructiveExactlyForTheRed) {
  std::vector<bool> answers;
  // The question answers with a plain yes or no, so cancelling and clicking the barrier both come
  // back as false.
  const auto open = [&](const QColor& c) {
    return teamConfirm(window.get(), "Title", "Message", "Go", [&](bool yes) { answers.push_back(yes); }, c);
  };
  open(kTeamConfirmDefaultColor);
  auto* d = peopleDialog<TeamConfirmDialog>(window.get());
  ASSERT_NE(d, nullptr);
  // The colour is copied before the tap, because the button goes away with the dialog.
  const QColor ordinary = d->confirmButton()->fillColor();
  peopleTap(d->confirmButton());
  open(kTeamDestructiveColor);
  d = peopleDialog<TeamConfirmDialog>(window.get());
  const QColor red = d->confirmButton()->fillColor();
  EXPECT_NE(red, ordinary);
  peopleTap(d->cancelButton());
  open(QColor(0xF0, 0x66, 0x67));  // near the red is not the red
  d = peopleDialog<TeamConfirmDialog>(window.get());
  EXPECT_EQ(d->confirmButton()->fillColor(), ordinary);
  QPointer<QWidget> layer = window->findChild<OverlayLayer*>();
  QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
  peopleSettle();
  // One answer for each dialog: confirmed, cancelled, and closed through the barrier.
  EXPECT_EQ(answers, (std::vector<bool>{true, false, false}));
}

TEST(PeopleRoute, ThePeoplePathShowsTheScreen) {
  // Nothing is overridden here, so the container holds the demo roster. It is declared before the
  // page and so outlives it, as the page reads from it.
  state::ProviderContainer c;
  std::unique_ptr<QWidget> page(app::buildRouteScreen(&c, "/people", nullptr));
  // The cast gives null for any other kind of page, so the next line is what proves the route.
  auto* people = qobject_cast<PeopleScreen*>(page.get());
  ASSERT_NE(people, nullptr);
  EXPECT_EQ(people->table()->rowCount(), c.read(state::teamKpiProvider).active) << "the demo roster's active members";
  EXPECT_EQ(people->table()->rowCount(), 19);
}

// ---- pictures ----

// A local team of 2,000 members in 50 groups, built through the notifier without a backend.
void buildLargeTeam(state::ProviderContainer& c, int members, int groupCount) {
  auto& n = c.notifier(state::teamProvider);
  std::vector<std::string> userIds;
  const auto now = teams::teamNow();
  for (int i = 0; i < members; ++i) {
    // Every twentieth person is a mentor, which makes 100 among 2,000.
    const bool mentor = i % 20 == 0;
    // The numbers start at 10000 so that they all have five digits and the names sort in the order
    // of i.
    const auto r = n.addByEmail("person" + std::to_string(i) + "@example.com",
                                "Person " + std::to_string(10000 + i), mentor ? TeamRole::mentor : TeamRole::trader);
    // The ids are kept at the index of their person, so userIds[i] is person i in the loops below.
    userIds.push_back(r.member.userId);
    // Every seventh person gets an end 2 to 11 days away and is expiring. Of the rest, every fifth
    // gets one 30 to 329 days away, outside the window. The others have no end.
    if (i % 7 == 0) n.extendAccess(r.member.userId, now + std::chrono::hours(24 * (2 + i % 10)));
    else if (i % 5 == 0) n.extendAccess(r.member.userId, now + std::chrono::hours(24 * (30 + i % 300)));
    // Ending comes after extending so that it has the last word, and removing comes after both.
    // Person 0 goes through all of them and ends up suspended.
    if (i % 31 == 0) n.endAccessNow(r.member.userId);
    if (i % 43 == 0) n.removeFromTeam(r.member.userId);
  }
  for (int g = 0; g < groupCount; ++g) {
    std::vector<std::string> traders, mentors;
    // Each group takes every fiftieth person, starting with its own number: group 1 gets 1, 51,
    // 101 and so on, 40 in all. The steps do not overlap, so nobody lands in two of these groups
    // and no assignment pushes out another.
    for (int i = g; i < members; i += groupCount) (i % 20 == 0 ? mentors : traders).push_back(userIds[i]);
    n.createGroup("Group " + std::to_string(g + 1), std::nullopt,
                  g % 3 == 0 ? TeamGroupKind::access : TeamGroupKind::mentorship, traders, mentors, std::nullopt,
                  std::nullopt);
  }
  // The mentor is the nearest one at or below the person's number: for 28, 28 / 20 is 1 in whole
  // numbers, so it is person 20. Mentors themselves are skipped.
  for (int i = 1; i < members; i += 9)
    if (i % 20) n.assignMentor(userIds[i], userIds[(i / 20) * 20]);
}

TEST(PeopleScreenPictures, TwoThousandMembersFiltersBannerAndEachDialog) {
  state::ProviderContainer c;
  buildLargeTeam(c, 2000, 50);
  // "At least", because a container without a backend already holds the demo roster before these
  // people are added.
  ASSERT_GE(c.read(state::teamMembersProvider).size(), 2000u);
  QWidget window;
  window.resize(1280, 800);
  // The window owns the screen and deletes it. The container was declared before the window, so it
  // is still there at that moment.
  auto* screen = new PeopleScreen(c, &window);
  screen->setGeometry(window.rect());
  window.show();
  peopleSettle();
  const QString dir = screensDir();
  EXPECT_TRUE(screen->banner()->showing());
  // 65 of the 2,000 were ended and 47 removed, with two people in both groups, 0 and 1333. That
  // leaves 1,890 who pass the default filter, well above the limit here.
  EXPECT_GE(screen->table()->rowCount(), 1500);
  window.grab().save(dir + "/people_screen_2000.png");

  // Filters on: one access group, the mentorship kind, everyone of any status.
  c.notifier(state::teamPeopleFilterProvider).set(TeamPeopleFilter::all);
  c.notifier(state::teamPeopleTypeProvider).set(TeamTypeFilter::mentorship);
  // This refers into the state and is used again by the pictures below. They open dialogs without
  // confirming them, so the groups stay as they are.
  const auto& gs = c.read(state::teamGroupsProvider);
  c.notifier(state::teamPeopleGroupFilterProvider).set({gs[0].id, gs[1].id});
  peopleSettle();
  // The pointer is put on a caption so that its sort arrow is in the picture as well.
  QTest::mouseMove(screen->table(), screen->table()->captionRect(PeopleScreen::accessUntil).center());
  peopleSettle();
  window.grab().save(dir + "/people_screen_filters.png");
  screen->table()->openColumnMenu(PeopleScreen::group);
  peopleSettle();
  window.grab().save(dir + "/people_column_menu.png");
  openTeamColumnMenu()->parentWidget()->deleteLater();
  peopleSettle();

  // A copy of the first member that passes the filters, on whom the dialogs below are opened.
  const auto row0 = screen->table()->rowAt(0).member;
  struct Shot {
    const char* file;
    std::function<void()> open;
  };
  const Shot shots[] = {
      {"people_add_dialog.png",
       [&] {
         // The dialog is filled and submitted with an address it refuses, so the picture shows it
         // open with its error text.
         showAddPeopleDialog(screen, c.notifier(state::teamProvider));
         peopleSettle();
         auto* d = window.findChild<AddPeopleDialog*>();
         d->emailField()->setText("not-an-address");
         d->submit();
       }},
      {"people_end_access_confirm.png",
       [&] { std::make_shared<MemberActionsMenu>(c, screen, row0)->handle("end"); }},
      {"people_replace_group_confirm.png",
       [&] {
         // The question is opened directly with two of the groups. Going through the menu would
         // need a member who is already in an access group.
         teamConfirm(screen, MemberActionsMenu::replaceTitle(TeamGroupKind::access),
                     MemberActionsMenu::replaceMessage(row0, gs[0], gs[3]), "Replace", [](bool) {});
       }},
      {"people_mentor_pick.png", [&] { std::make_shared<MemberActionsMenu>(c, screen, row0)->handle("mentor"); }},
      {"people_group_pick.png", [&] { std::make_shared<MemberActionsMenu>(c, screen, row0)->handle("group"); }},
      {"people_extend_picker.png", [&] { std::make_shared<MemberActionsMenu>(c, screen, row0)->handle("extend"); }},
      {"people_actions_menu.png", [&] { screen->table()->clickPart(0, -1, 0); }},
  };
  for (const auto& s : shots) {
    s.open();
    peopleSettle();
    QTest::qWait(400);  // the barrier's blur fades in
    window.grab().save(dir + "/" + s.file);
    dismissAppMenu();
    // The list was made before the loop starts, so layers can be deleted while going through it.
    // No dialog is answered, and the next picture begins with a window without layers.
    for (auto* layer : window.findChildren<OverlayLayer*>()) delete layer;
    peopleSettle();
  }
}

}  // namespace
}  // namespace vp::test

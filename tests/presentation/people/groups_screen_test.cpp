// The groups screen over a team on the real server: the roster select, the group editor's
// checks and question, the group actions, ticking members in place, the sorting, bad input,
// and pictures of the screen and its editor.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include "domain/teams/team_roster.h"
#include "domain/utils/date_time_formatter.h"
#include "domain/utils/log.h"
#include "domain/utils/time_utils.h"
#include "presentation/screens/groups/group_actions_menu.h"
#include "presentation/screens/groups/group_editor_dialog.h"
#include "presentation/screens/groups/groups_screen.h"
#include "presentation/screens/groups/roster_collapsible_select.h"
#include "presentation/screens/team/team_dialogs.h"
#include "presentation/theme/app_theme.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/app_menu.h"
#include "presentation/widgets/pickers/date_time_picker_dialog.h"
#include "presentation/widgets/pickers/picker_parts.h"
#include "presentation/widgets/pickers/time_entry.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/round_checkbox.h"
#include "presentation/widgets/secondary_button.h"
#include "services/cloud/cloud_test_support.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/team_provider.h"
#include "support/screens_dir.h"
#include "presentation/people/people_test_support.h"

namespace vp::test {
namespace {

using teams::Json;
using teams::TeamGroup;
using teams::TeamGroupKind;
using teams::TeamMember;
using teams::TeamMemberStatus;
using teams::TeamRole;
using teams::TeamState;
using teams::TeamTime;

// The parse result is dereferenced unchecked, so pass only well-formed ISO literals, as the tests
// here do.
TeamTime groupsAt(const char* iso) { return *teams::parseTeamIso(iso); }

// Drives the open date-and-time picker: types the wall clock in its zone and submits.
void groupsPick(QWidget* window, int y, int mo, int d, int h, int mi) {
  // An ASSERT returns from the function it stands in, so a missing picker ends only this helper;
  // the calling test runs on with a recorded failure. The macro's bare return is also why the
  // helper has to be void.
  auto* picker = peopleDialog<DateTimePickerDialog>(window);
  ASSERT_NE(picker, nullptr);
  picker->switchMode();
  // Date and time go in as text formatted by the app's own helpers, so the caller gives plain
  // numbers and need not know what the fields accept. The hour is on the 24-hour clock, as in 20
  // or 17.
  picker->dateField()->setText(formatDateForText(CalendarDate{y, mo, d}));
  picker->timeField()->setText(formatTimeForTextInput(h, mi, 0, true));
  picker->submit();
  peopleSettle();
}

// Builds a member in memory only. Fields not set here, the status among them, keep the defaults of
// TeamMember.
TeamMember groupsMember(const std::string& id, const std::string& name, const std::string& email,
                        TeamRole role = TeamRole::trader) {
  TeamMember m;
  m.userId = id;
  m.displayName = name;
  m.email = email;
  m.role = role;
  return m;
}

// ---- the roster select, on its own -----------------------------------------------------------------

std::vector<std::string> groupsShownNames(const RosterCollapsibleSelect& s) {
  // Names come back in the order of the rows, so comparing with a list checks the order as well as
  // the filter.
  std::vector<std::string> out;
  for (const auto& m : s.shownMembers()) out.push_back(m.displayName);
  return out;
}

// One select is used for the whole table, so each query must also undo the filter left by the one
// before it.
TEST(RosterSelect, SearchIsPlainCaseInsensitiveTextOverNameAndEmail) {
  // The data splits the two sources: "ann" is inside Joanna's name but only in Bob's address, and
  // Dana's name holds characters that mean something in a regular expression.
  const std::vector<TeamMember> roster = {
      groupsMember("1", "Joanna Reed", "jr@example.com"), groupsMember("2", "Bob Hill", "ann.b@example.com"),
      groupsMember("3", "Carl Moss", "carl@example.com", TeamRole::mentor),
      groupsMember("4", "Dana (x.*)", "dana@example.com")};
  // Blanks around a query are ignored, so three spaces act like no query. ".*" finds only the name
  // that contains it and "[a-z]" finds nobody; read as patterns, both would match every row. The
  // third column is the text shown in place of rows, empty while there are rows.
  const struct {
    const char* query;
    std::vector<std::string> shown;
    const char* empty;
  } cases[] = {
      {"", {"Joanna Reed", "Bob Hill", "Carl Moss", "Dana (x.*)"}, ""},
      {"   ", {"Joanna Reed", "Bob Hill", "Carl Moss", "Dana (x.*)"}, ""},
      {"ANN", {"Joanna Reed", "Bob Hill"}, ""},
      {"  carl@EX ", {"Carl Moss"}, ""},
      {"(x.*)", {"Dana (x.*)"}, ""},
      {".*", {"Dana (x.*)"}, ""},
      {"[a-z]", {}, "No matches"},
      {"zzz", {}, "No matches"},
  };
  RosterSelectParams p;
  p.title = "Members";
  p.roster = roster;
  RosterCollapsibleSelect select(p);
  select.toggleOpen();
  ASSERT_TRUE(select.isOpen());
  for (const auto& c : cases) {
    select.searchField()->setText(QString::fromUtf8(c.query));
    EXPECT_EQ(groupsShownNames(select), c.shown) << c.query;
    EXPECT_EQ(select.emptyText(), c.empty) << c.query;
  }
  // Closing keeps the query; reopening shows the same rows.
  select.searchField()->setText("ANN");
  select.toggleOpen();
  EXPECT_FALSE(select.isOpen());
  select.toggleOpen();
  EXPECT_EQ(select.searchField()->text(), "ANN");
  EXPECT_EQ(groupsShownNames(select).size(), 2u);
  // A new roster from the owner is filtered at once with the same query.
  p.roster.push_back(groupsMember("5", "Hannah Ash", "h@example.com"));
  // "Hannah" contains "ann" while her address does not, so she joins the two earlier hits, last
  // because she was appended last. The query is not typed again in between.
  select.setParams(p);
  EXPECT_EQ(groupsShownNames(select), (std::vector<std::string>{"Joanna Reed", "Bob Hill", "Hannah Ash"}));
}

TEST(RosterSelect, BadgeRolesEmptyRosterAndTapsGoToTheOwner) {
  std::vector<std::string> tapped;
  RosterSelectParams p;
  p.title = "Mentors";
  p.roster = {groupsMember("m", "Mia Lane", "mia@example.com", TeamRole::mentor),
              groupsMember("t", "Tom Ray", "tom@example.com")};
  // Just one of the two members counts as ticked here, so a badge reading 0 or 7 can only come
  // from selectedCount.
  p.isSelected = [](const TeamMember& m) { return m.userId == "m"; };
  // The callback only records the id. The lambda holds a reference to tapped, which is declared
  // before the selects that receive it and so outlives them.
  p.onToggle = [&](const TeamMember& m) { tapped.push_back(m.userId); };
  // Zero has a colour of its own, and the other counts share one: 1 and 7 must look the same.
  const struct {
    int count;
    QColor text;
  } badges[] = {{0, QColor(0x9E, 0x9E, 0xA3)}, {1, QColor(0x4D, 0x9C, 0x76)}, {7, QColor(0x4D, 0x9C, 0x76)}};
  for (const auto& b : badges) {
    p.selectedCount = b.count;
    RosterCollapsibleSelect s(p);
    EXPECT_EQ(s.badgeText(), QString::number(b.count) + " selected") << "the owner's number, not the ticked rows";
    EXPECT_EQ(s.badgeTextColor(), b.text) << b.count;
  }
  // The flag adds the role after the address; without it the line is the address alone.
  EXPECT_EQ(rosterSelectSecondLine(p.roster[0], true), QString::fromUtf8("mia@example.com · Mentor"));
  EXPECT_EQ(rosterSelectSecondLine(p.roster[1], true), QString::fromUtf8("tom@example.com · Trader"));
  EXPECT_EQ(rosterSelectSecondLine(p.roster[0], false), "mia@example.com");

  QWidget host;
  host.resize(400, 400);
  // The host owns the select through Qt's parent link and deletes it at the end of the test.
  auto* s = new RosterCollapsibleSelect(p, nullptr, &host);
  // No layout manages the host, so the size is set by hand. The maximum height depends on whether
  // the list is open, which is why the geometry is set again after the tap on the header.
  s->setGeometry(0, 0, 400, s->maximumHeight());
  host.show();
  peopleSettle();
  EXPECT_FALSE(s->listArea()->isVisible()) << "closed at first";
  peopleTap(s->header());
  EXPECT_TRUE(s->isOpen());
  s->setGeometry(0, 0, 400, s->maximumHeight());
  peopleSettle();
  // The rectangle is in the coordinates of the list widget, so the click must go to the list and
  // not to the select. Row 1 is Tom, whose id "t" is expected below.
  const QRect row = s->list()->rowRect(1);
  QTest::mouseClick(s->list(), Qt::LeftButton, {}, row.center());
  peopleSettle();
  EXPECT_EQ(tapped, std::vector<std::string>{"t"});

  p.roster.clear();
  RosterCollapsibleSelect empty(p);
  empty.toggleOpen();
  // This select is never shown on screen, so isVisible() would be false whatever the roster.
  // isVisibleTo asks whether the field would show if its parent did.
  EXPECT_FALSE(empty.searchField()->isVisibleTo(&empty)) << "no search field without a roster";
  EXPECT_EQ(empty.emptyText(), "No members");
}

TEST(RosterSelect, TwoThousandMembersScrollInsideTheListArea) {
  RosterSelectParams p;
  p.title = "Traders";
  for (int i = 0; i < 2000; ++i)
    p.roster.push_back(groupsMember(std::to_string(i), "Person " + std::to_string(i), "p" + std::to_string(i) + "@x.com"));
  RosterCollapsibleSelect s(p);
  s.toggleOpen();
  EXPECT_EQ(s.shownMembers().size(), 2000u);
  EXPECT_LE(s.listArea()->maximumHeight(), 200);
  // More than 20 pixels a row makes the inner list over 40,000 pixels tall, while the area around
  // it stays at 200 or less; the difference is what scrolls.
  EXPECT_GT(s.list()->height(), 2000 * 20);
  // The search runs over all members, not just the rows in view. The number has four digits and
  // the roster stops at 1999, so exactly one name can contain it.
  s.searchField()->setText("person 1999");
  EXPECT_EQ(groupsShownNames(s), std::vector<std::string>{"Person 1999"});
}

// ---- the checks and texts of the editor, pure ---------------------------------------------------------

TEST(GroupEditorTexts, TheMoveQuestionAndTheWindowLabel) {
  EXPECT_EQ(groupMoveTitle(TeamGroupKind::mentorship), "Move traders between mentorship groups?");
  EXPECT_EQ(groupMoveTitle(TeamGroupKind::access), "Move traders between access-only groups?");
  // Up to three names are written out and the rest become a number: five names give three and "+2
  // more". One name takes "is", several take "are".
  const struct {
    std::vector<QString> names;
    const char* message;
  } cases[] = {
      {{"Ana"},
       "Ana is already in another mentorship group. Saving moves them into \"New\" — each trader's other-kind group, "
       "if any, is unaffected."},
      {{"Ana", "Ben"}, "Ana, Ben are already in another mentorship group."},
      {{"Ana", "Ben", "Cy"}, "Ana, Ben, Cy are already"},
      {{"Ana", "Ben", "Cy", "Dee", "Eli"}, "Ana, Ben, Cy +2 more are already"},
  };
  // Only the beginning is compared, so the later cases can stop once their names and verb are
  // covered; the first one carries the longer sentence.
  for (const auto& c : cases)
    EXPECT_TRUE(groupMoveMessage(c.names, TeamGroupKind::mentorship, "New").startsWith(QString::fromUtf8(c.message)))
        << groupMoveMessage(c.names, TeamGroupKind::mentorship, "New").toStdString();

  // The formatters differ only in the order of day and month. 7 March tells them apart:
  // "03.07.2026" from the first, "07.03.2026" from the second. UTC keeps the day from shifting
  // with the machine's zone.
  const DateTimeFormatter mdy(ResolvedDateFormat::mmddyyyy, ResolvedTimeFormat::twentyFourHour, utcZone());
  const DateTimeFormatter dmy(ResolvedDateFormat::ddmmyyyy, ResolvedTimeFormat::twentyFourHour, utcZone());
  // One group passes through the four window states in turn: neither date, end only, both, start
  // only. The sort key at the end relies on the end having been reset just before.
  TeamGroup g;
  EXPECT_EQ(windowLabel(g, mdy), "No window");
  g.accessEnd = groupsAt("2026-03-07T10:00:00Z");
  EXPECT_EQ(windowLabel(g, dmy), "Until 07.03.2026");
  g.accessStart = groupsAt("2026-02-01T10:00:00Z");
  EXPECT_EQ(windowLabel(g, mdy), QString::fromUtf8("02.01.2026 – 03.07.2026"));
  g.accessEnd.reset();
  EXPECT_EQ(windowLabel(g, mdy), "From 02.01.2026");
  // A group without an end gets a huge key instead of none, so an ascending sort by window puts it
  // after the dated groups. Its start plays no part in the key.
  EXPECT_EQ(groupWindowSortKey(g), int64_t(1) << 62);
}

// ---- over the server ------------------------------------------------------------------------------

class GroupsScreenTest : public ::testing::Test {
 protected:
  // The server fixture is one shared instance, which is why SetUp has to wipe its data before each
  // test.
  CloudFixture& cloud = CloudFixture::instance();
  CloudSession owner;
  std::shared_ptr<backend::CloudClient> client;
  std::unique_ptr<state::ProviderContainer> container;
  std::unique_ptr<QWidget> window;
  // A QPointer turns null once its widget is destroyed. TearDown can therefore delete through it
  // even when start() never ran, since deleting null does nothing.
  QPointer<GroupsScreen> screen;
  // Maps the short names used in the tests, such as "ana", to the user ids on the server. Lookups
  // use at(), which throws for a name that was never added.
  std::map<std::string, std::string> ids;
  std::vector<std::string> debugLines;

  void SetUp() override {
    cloud.resetData();
    // The sink captures this fixture, so it must be taken out again in TearDown, or a later log
    // line would write into a destroyed object.
    setDebugLogSinkForTesting([this](const std::string& line) { debugLines.push_back(line); });
    owner = cloud.makeUser();
    // The owner is not among the members the app shows: a test that adds two people starts with
    // start(2).
    cloud.makeTeam(owner.userId, "Alpha");
  }
  // The order matters: overlays, screen and window go first, and only then the container the
  // screen was built on, followed by the client given to that container. The collected log is
  // printed only for a failed test.
  void TearDown() override {
    if (HasFailure())
      for (const auto& line : debugLines) std::fprintf(stderr, "debug: %s\n", line.c_str());
    // Tests that set a zone do not restore it themselves; left in place, it would carry over into
    // the next test.
    setLocalZoneForTesting(nullptr);
    if (window) peopleCloseOverlays(window.get());
    delete screen.data();
    window.reset();
    // Events still queued by the closed widgets run here, while the container is alive.
    peopleSettle();
    container.reset();
    client.reset();
    setDebugLogSinkForTesting({});
  }

  TeamAdminSeed seed() { return {cloud, owner, ids}; }
  // Requests made here go to the server and bypass the app's state. A test that changes something
  // this way calls refresh() on the notifier before it expects the app to show it.
  Json admin(const Json& body) { return seed().admin(body); }
  std::string add(const std::string& who, const std::string& name, TeamRole role = TeamRole::trader) {
    return seed().add(who, name, role);
  }
  // Dates and description are passed as Json so that null and a value stay distinct. For the
  // description, null and "" are different cases, which the sorting test depends on.
  void makeGroup(const std::string& name, const char* kind, std::vector<std::string> traders,
                 std::vector<std::string> mentors = {}, Json start = nullptr, Json end = nullptr,
                 Json description = nullptr) {
    seed().makeGroup(name, kind, traders, mentors, start, end, description);
  }
  // Each call is a new request to the server. Take the result once into a variable when several
  // checks should look at the same moment.
  TeamState serverView() { return teams::mapList(admin({{"action", "list"}})); }

  // Two mentors, five traders; "Morning" and "Evening" (mentorship), "Course" (access).
  void seedTeam() {
    // Seven members in all, hence start(7) after it. All five traders begin in "Morning" and
    // "Evening" has only its mentor, so ticking a trader for another mentorship group is a move;
    // Ana is also in "Course", the group of the other kind.
    add("mara", "Mara Quinn", TeamRole::mentor);
    add("owen", "Owen Park", TeamRole::mentor);
    for (const auto& [who, name] : std::vector<std::pair<std::string, std::string>>{
             {"ana", "Ana Bell"}, {"ben", "Ben Cole"}, {"cy", "Cy Dunn"}, {"dee", "Dee Fox"}, {"eli", "Eli Gray"}})
      add(who, name);
    makeGroup("Morning", "mentorship", {"ana", "ben", "cy", "dee", "eli"}, {"mara"}, nullptr, nullptr, "Early desk");
    makeGroup("Evening", "mentorship", {}, {"owen"});
    makeGroup("Course", "access", {"ana"});
  }

  // Call it after the seeding, with the number of members added; it waits until the app shows
  // exactly that many. An ASSERT failing in here leaves only this helper, not the test.
  void start(size_t members) {
    auto storage = std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
    client = makeClient(cloud.baseUrl(), storage, false);
    client->initialize();
    // Signing in comes before the container is made, so the team provider starts with a session
    // already in place.
    ASSERT_TRUE(signIn(*client, owner.email, owner.password).session);
    container = std::make_unique<state::ProviderContainer>(
        std::vector<state::Override>{state::supabaseClientProvider.overrideWithValue(client)});
    container->read(state::teamProvider);
    // Only the members are awaited. A test that needs its groups on view straight away has to wait
    // for them too, as the sorting test does.
    cloud.waitUntil([&] { return shown().members.size() == members; });
    window = std::make_unique<QWidget>();
    window->resize(1280, 900);
    screen = new GroupsScreen(*container, window.get());
    screen->setGeometry(window->rect());
    window->show();
    peopleSettle();
  }
  // Returns a reference to the state of the moment. The tests call it anew after each change
  // instead of holding on to the result.
  const TeamState& shown() { return container->read(state::teamProvider); }
  // Gives a copy of the first group with that name, or nothing. A copy taken before a change does
  // not follow it, so ask again afterwards.
  std::optional<TeamGroup> group(const TeamState& s, const std::string& name) {
    for (const auto& g : s.groups)
      if (g.name == name) return g;
    return std::nullopt;
  }
  std::optional<TeamMember> memberIn(const TeamState& s, const std::string& who) {
    for (const auto& m : s.members)
      if (m.userId == ids.at(who)) return m;
    return std::nullopt;
  }
  // True when the member is in either list of the group. It is also false when there is no group,
  // so a negative check alone does not show that the group still exists.
  bool lists(const std::optional<TeamGroup>& g, const std::string& who) {
    if (!g) return false;
    const std::string& id = ids.at(who);
    return std::count(g->traderUserIds.begin(), g->traderUserIds.end(), id) +
               std::count(g->mentorUserIds.begin(), g->mentorUserIds.end(), id) >
           0;
  }
  // Waits until the app shows the server's view and `done` holds.
  void settle(const std::function<bool()>& done = {}) {
    // Polls until the app and the server agree on all groups and members. One server view serves
    // both comparisons, so they cannot mix two moments.
    cloud.waitUntil([&] {
      const TeamState view = serverView();
      // The extra condition is asked only once both sides agree. It is needed because agreement
      // alone can come too early or the wrong way: a change dropped by the app and absent on the
      // server would also match.
      return shown().groups == view.groups && shown().members == view.members && (!done || done());
    });
    peopleSettle();
  }
  // Makes the menu directly, without opening it on screen. The group must be on view now, because
  // the lookup is dereferenced.
  std::shared_ptr<GroupActionsMenu> actions(const std::string& name) {
    return std::make_shared<GroupActionsMenu>(*container, screen.data(), *group(shown(), name));
  }
  // An existing group is opened through the menu's "edit" and a new one through the screen, so
  // both real entry points are used.
  GroupEditorDialog* openEditor(const std::optional<std::string>& existing = std::nullopt) {
    if (existing) actions(*existing)->handle("edit");
    else screen->openNewGroup();
    return peopleDialog<GroupEditorDialog>(window.get());
  }
  // Ticks a member in a select by name, opening it first.
  void tick(RosterCollapsibleSelect* s, const std::string& name) {
    // Works on the rows the current query leaves, and the index passed to tapShown counts those
    // rows only. It returns right after the tap, since a tap can rebuild the list. Ticking a
    // ticked member takes them out again.
    ASSERT_NE(s, nullptr);
    if (!s->isOpen()) s->toggleOpen();
    const auto shownNow = s->shownMembers();
    for (int i = 0; i < int(shownNow.size()); ++i)
      if (shownNow[i].displayName == name) return s->tapShown(i);
    ADD_FAILURE() << "no row " << name;
  }
  // The index holds for the current sort and contents only, so look it up again after either
  // changes; -1 means no such row.
  int rowOf(const std::string& name) {
    for (int i = 0; i < screen->table()->rowCount(); ++i)
      if (screen->table()->rowAt(i).name == name) return i;
    return -1;
  }
};

// One group goes through its whole life, and each step starts from the name the last one left:
// "Morning", "Morning desk", "Morning" again, then "Dawn".
TEST_F(GroupsScreenTest, AGroupIsCreatedEditedRenamedDisabledEnabledAndDeleted) {
  add("mara", "Mara Quinn", TeamRole::mentor);
  add("ana", "Ana Bell");
  start(2);
  EXPECT_TRUE(screen->showsEmptyState());
  // The empty state's button opens the same editor as the header's.
  peopleTap(screen->emptyStateButton());
  auto* d = peopleDialog<GroupEditorDialog>(window.get());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->title(), "New group");
  EXPECT_EQ(d->kind(), TeamGroupKind::mentorship);
  EXPECT_EQ(d->kindHint(), "Mentors see their assigned traders; traders get sponsored access.");
  EXPECT_EQ(d->startRow()->valueText(), "Not set");
  // The blanks on both sides are there to be trimmed; the group is looked up as "Morning" below.
  d->nameField()->setText("  Morning  ");
  d->descriptionField()->setPlainText("Early desk");
  tick(d->mentorsSelect(), "Mara Quinn");
  tick(d->tradersSelect(), "Ana Bell");
  EXPECT_EQ(d->mentorsSelect()->badgeText(), "1 selected");
  peopleTap(d->saveButton());
  // The editor is gone right after the tap and the group is already in the app's state, so saving
  // does not wait for the server. settle() then checks that the server has it too.
  EXPECT_EQ(window->findChild<GroupEditorDialog*>(), nullptr);
  ASSERT_TRUE(group(shown(), "Morning")) << "at once, trimmed";
  EXPECT_TRUE(group(shown(), "Morning")->id.starts_with("g_"));
  EXPECT_FALSE(screen->showsEmptyState());
  settle([&] { return group(serverView(), "Morning").has_value(); });
  auto g = group(serverView(), "Morning");
  EXPECT_EQ(g->description, "Early desk");
  EXPECT_TRUE(lists(g, "ana"));
  EXPECT_TRUE(lists(g, "mara"));
  EXPECT_EQ(screen->table()->rowCount(), 1);

  // Edit: the name changes, the description is emptied and gone after the refresh.
  d = openEditor("Morning");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->title(), "Edit group");
  EXPECT_EQ(d->nameField()->text(), "Morning");
  EXPECT_EQ(d->descriptionField()->toPlainText(), "Early desk");
  d->nameField()->setText("Morning desk");
  // Blanks count as no description: the stored value becomes absent, not an empty string.
  d->descriptionField()->setPlainText("   ");
  peopleTap(d->saveButton());
  EXPECT_EQ(group(shown(), "Morning desk")->description, std::nullopt) << "cleared at once";
  settle([&] { return group(serverView(), "Morning desk").has_value(); });
  EXPECT_EQ(group(serverView(), "Morning desk")->description, std::nullopt) << "and on the server";
  EXPECT_EQ(group(shown(), "Morning desk")->description, std::nullopt) << "and after the refresh";

  // A description left alone stays as it is.
  admin({{"action", "update-group"}, {"groupId", group(shown(), "Morning desk")->id}, {"description", "Kept"}});
  // The description was set on the server behind the app's back, so the app has to fetch it before
  // the editor opens; otherwise the editor would start from the empty one.
  container->notifier(state::teamProvider).refresh();
  settle([&] { return group(shown(), "Morning desk")->description == "Kept"; });
  d = openEditor("Morning desk");
  // Only the name is touched. The description must come through the save unchanged, which
  // separates "left alone" from "emptied" in the step before.
  d->nameField()->setText("Morning");
  peopleTap(d->saveButton());
  settle([&] { return group(serverView(), "Morning").has_value(); });
  EXPECT_EQ(group(serverView(), "Morning")->description, "Kept");

  // Rename: blanks and Cancel change nothing; Enter answers the field.
  actions("Morning")->handle("rename");
  auto* r = peopleDialog<GroupRenameDialog>(window.get());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->field()->text(), "Morning");
  r->field()->setText("   ");
  peopleTap(r->saveButton());
  EXPECT_TRUE(group(shown(), "Morning"));
  // Each round opens a new dialog and looks it up again, because the old pointer belongs to one
  // that has been answered.
  actions("Morning")->handle("rename");
  r = peopleDialog<GroupRenameDialog>(window.get());
  r->field()->setText("Other");
  peopleTap(r->cancelButton());
  EXPECT_TRUE(group(shown(), "Morning"));
  actions("Morning")->handle("rename");
  r = peopleDialog<GroupRenameDialog>(window.get());
  r->field()->setText("  Dawn ");
  QTest::keyClick(r->field(), Qt::Key_Return);
  peopleSettle();
  EXPECT_TRUE(group(shown(), "Dawn"));
  settle([&] { return group(serverView(), "Dawn").has_value(); });

  // Disable asks; Cancel and the barrier keep the group active.
  QStringList labels;
  // The empty label holds a place in the list, so "Disable" is at index 2 and "Delete group…" at
  // index 4; the indexed checks below count it.
  for (const auto& item : GroupActionsMenu::items(*group(shown(), "Dawn"))) labels << item.label;
  EXPECT_EQ(labels, (QStringList{"Edit group", "Rename", "Disable", "", QString::fromUtf8("Delete group…")}));
  EXPECT_TRUE(GroupActionsMenu::items(*group(shown(), "Dawn"))[4].destructive);
  actions("Dawn")->handle("toggle");
  auto* confirm = peopleDialog<TeamConfirmDialog>(window.get());
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->title(), "Disable group?");
  EXPECT_EQ(confirm->message(), QString::fromUtf8("“Dawn” will be suspended. Members keep their data; re-enable any time."));
  peopleTap(confirm->cancelButton());
  EXPECT_FALSE(group(shown(), "Dawn")->disabled);
  actions("Dawn")->handle("toggle");
  confirm = peopleDialog<TeamConfirmDialog>(window.get());
  peopleTap(confirm->confirmButton());
  EXPECT_TRUE(group(shown(), "Dawn")->disabled);
  settle([&] { return group(serverView(), "Dawn")->disabled; });
  // The items are worked out from the group passed in, so the same entry reads "Enable" once the
  // group is disabled.
  EXPECT_EQ(GroupActionsMenu::items(*group(shown(), "Dawn"))[2].label, "Enable");
  actions("Dawn")->handle("toggle");
  peopleSettle();
  EXPECT_EQ(window->findChild<TeamConfirmDialog*>(), nullptr) << "enabling asks nothing";
  EXPECT_FALSE(group(shown(), "Dawn")->disabled);
  settle([&] { return !group(serverView(), "Dawn")->disabled; });

  // Delete: cancel keeps it; "Delete group only" keeps the members.
  actions("Dawn")->handle("delete");
  auto* del = peopleDialog<DeleteGroupDialog>(window.get());
  ASSERT_NE(del, nullptr);
  EXPECT_EQ(del->title(), QString::fromUtf8("Delete “Dawn”?"));
  peopleTap(del->cancelButton());
  EXPECT_TRUE(group(shown(), "Dawn"));
  actions("Dawn")->handle("delete");
  del = peopleDialog<DeleteGroupDialog>(window.get());
  // Delete is pressed without touching the choices, which tests the default: the group goes, and
  // Ana stays an active member.
  peopleTap(del->deleteButton());
  EXPECT_FALSE(group(shown(), "Dawn"));
  settle([&] { return serverView().groups.empty(); });
  EXPECT_EQ(memberIn(serverView(), "ana")->status, TeamMemberStatus::active);
  EXPECT_TRUE(screen->showsEmptyState());
}

// Three mentors and five traders make the eight for start(8). "Other" is never deleted; it shows
// whether a removed member also leaves groups that were not the one deleted.
TEST_F(GroupsScreenTest, DeletingWithAndWithoutMembersAndEachRoleChoice) {
  add("mara", "Mara Quinn", TeamRole::mentor);
  add("owen", "Owen Park", TeamRole::mentor);
  add("ivy", "Ivy Lee", TeamRole::mentor);
  for (const char* who : {"ana", "ben", "cy", "dee", "eli"}) add(who, std::string(who) + " Trader");
  makeGroup("Keep", "mentorship", {"ana"}, {"mara"});
  makeGroup("Mentors", "mentorship", {"ben"}, {"owen"});
  makeGroup("Traders", "mentorship", {"cy"}, {"ivy"});
  makeGroup("Access", "access", {"dee"}, {"mara"});
  makeGroup("Empty", "access", {});
  makeGroup("Other", "access", {"ana", "ben", "cy"}, {"owen", "ivy"});
  start(8);

  // The dialog's rows and its guard.
  actions("Keep")->handle("delete");
  auto* d = peopleDialog<DeleteGroupDialog>(window.get());
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->rolesShown());
  EXPECT_TRUE(d->radioRow(false)->selected());
  EXPECT_EQ(d->radioRow(true)->subtitleText(), "Pick which roles to remove below.");
  peopleTap(d->radioRow(true));
  EXPECT_TRUE(d->rolesShown());
  EXPECT_TRUE(d->mentorsBox()->value());
  EXPECT_TRUE(d->tradersBox()->value());
  // One role is unticked by its row and the other by its box, so both ways of tapping are covered.
  peopleTap(d->mentorsRow());
  peopleTap(d->tradersBox());
  EXPECT_FALSE(d->deleteEnabled());
  EXPECT_TRUE(d->warningShown());
  EXPECT_EQ(d->warningText(), "Pick at least one role.");
  // Calls the handler directly, past the disabled button, to show that the guard is in confirm()
  // as well.
  d->confirm();
  peopleSettle();
  EXPECT_TRUE(window->findChild<DeleteGroupDialog*>()) << "a disabled Delete closes nothing";
  peopleTap(d->radioRow(false));
  EXPECT_FALSE(d->rolesShown());
  EXPECT_TRUE(d->deleteEnabled());
  // The first flag follows the radio choice. The other two stay false from the unticking above,
  // although the role rows are hidden again.
  EXPECT_EQ(d->choice(), (GroupDeleteChoice{false, false, false})) << "the role flags keep their values";
  peopleCloseOverlays(window.get());

  // Each case deletes its own group. The order counts, because suspensions last: "Access" suspends
  // Mara, whom "Keep" expects to be active. In "Mentors" the traders are unticked, so Owen is
  // suspended and Ben stays.
  const struct {
    const char* group;
    bool removeMembers;
    bool untickMentors;
    bool untickTraders;
    std::vector<std::string> suspended;
    std::vector<std::string> stay;
  } cases[] = {
      {"Keep", false, false, false, {}, {"ana", "mara"}},
      {"Mentors", true, false, true, {"owen"}, {"ben"}},
      {"Traders", true, true, false, {"cy"}, {"ivy"}},
      {"Access", true, false, false, {"dee", "mara"}, {}},
      {"Empty", true, false, false, {}, {}},
  };
  for (const auto& c : cases) {
    actions(c.group)->handle("delete");
    d = peopleDialog<DeleteGroupDialog>(window.get());
    ASSERT_NE(d, nullptr) << c.group;
    if (std::string(c.group) == "Access" || std::string(c.group) == "Empty") {
      EXPECT_EQ(d->radioRow(true)->subtitleText(), "Every member of this Access-only group will be removed from the Team.");
    }
    // The radio comes first, because the role rows are shown only after removing members is
    // chosen.
    if (c.removeMembers) peopleTap(d->radioRow(true));
    if (std::string(c.group) == "Access") {
      EXPECT_FALSE(d->rolesShown()) << "no role rows for an access group";
    }
    if (c.untickMentors) peopleTap(d->mentorsRow());
    if (c.untickTraders) peopleTap(d->tradersRow());
    peopleTap(d->deleteButton());
    EXPECT_FALSE(group(shown(), c.group)) << c.group;
    // The app shows the suspension before the server confirms it. The check on "Other" bites for
    // Owen and Cy, who were in it; Dee and Mara never were.
    for (const auto& who : c.suspended) {
      EXPECT_EQ(memberIn(shown(), who)->status, TeamMemberStatus::suspended) << c.group << " " << who;
      EXPECT_FALSE(lists(group(shown(), "Other"), who)) << "out of every other group: " << who;
    }
    settle([&] { return !group(serverView(), c.group).has_value(); });
    const TeamState view = serverView();
    for (const auto& who : c.suspended)
      EXPECT_EQ(memberIn(view, who)->status, TeamMemberStatus::suspended) << c.group << " " << who;
    for (const auto& who : c.stay) EXPECT_EQ(memberIn(view, who)->status, TeamMemberStatus::active) << c.group << " " << who;
  }
}

// The cases run in order over one team and build on each other: "Solo" takes Ana, "Five" then
// takes her and four more, and later cases use "Five". Moving or dropping a case changes the names
// the following questions list. Seven seeded members and two added here make nine.
TEST_F(GroupsScreenTest, TheChecksOfASaveAsOneTable) {
  seedTeam();
  add("fay", "Fay Hart");
  add("gus", "Gus Ives");
  start(9);
  // pickStart returns with the picker open, so the values can be entered in the next statement.
  const auto startOf = [](GroupEditorDialog* d, int y, int mo, int day, int h, int mi, QWidget* w) {
    d->pickStart();
    groupsPick(w, y, mo, day, h, mi);
  };
  const auto endOf = [](GroupEditorDialog* d, int y, int mo, int day, int h, int mi, QWidget* w) {
    d->pickEnd();
    groupsPick(w, y, mo, day, h, mi);
  };
  // With UTC as the local zone, the clock time typed is the instant expected: 10:00 becomes
  // 10:00Z.
  setLocalZoneForTesting(utcZone());
  const QString tail = QString::fromUtf8(" — each trader's other-kind group, if any, is unaffected.");
  // An empty error or question means that none may appear, and the loop checks that too. An empty
  // saved means there is nothing to wait for on the server.
  struct Case {
    const char* what;
    // The group to reopen, or nothing for a new one. "Five" is reopened with only its name
    // changed: its own five traders are not in another group, so no question may come.
    std::optional<std::string> existing;
    std::function<void(GroupEditorDialog*)> fill;
    QString error;         // stays open with this error
    QString question;      // the move question's message
    bool yes = true;       // the answer to it
    std::function<bool(const TeamState&)> saved;  // on the server afterwards
  };
  QWidget* w = window.get();
  const Case cases[] = {
      {"blanks only", std::nullopt, [](GroupEditorDialog* d) { d->nameField()->setText("   "); },
       "Group name is required.", {}, true, {}},
      {"an end equal to the start", std::nullopt,
       [&](GroupEditorDialog* d) {
         // The boundary case: an end equal to the start is accepted, and one minute less, in the
         // next case, is refused.
         d->nameField()->setText("Same");
         startOf(d, 2026, 3, 1, 10, 0, w);
         endOf(d, 2026, 3, 1, 10, 0, w);
       },
       {}, {}, true,
       [&](const TeamState& s) {
         return group(s, "Same") && group(s, "Same")->accessEnd == groupsAt("2026-03-01T10:00:00Z") &&
                group(s, "Same")->accessStart == groupsAt("2026-03-01T10:00:00Z");
       }},
      {"an end a minute before the start", std::nullopt,
       [&](GroupEditorDialog* d) {
         d->nameField()->setText("Early");
         startOf(d, 2026, 3, 1, 10, 0, w);
         endOf(d, 2026, 3, 1, 9, 59, w);
       },
       "Access end must be after the start date.", {}, true, {}},
      {"both errors at once", std::nullopt,
       [&](GroupEditorDialog* d) {
         // The name is left blank on top of the wrong dates. Only one error is shown, and the
         // name's comes first.
         startOf(d, 2026, 3, 1, 10, 0, w);
         endOf(d, 2026, 3, 1, 9, 59, w);
       },
       "Group name is required.", {}, true, {}},
      {"one trader in another mentorship group", std::nullopt,
       [&](GroupEditorDialog* d) {
         // Ana leaves "Morning" for "Solo" but keeps her place in "Course", because a move
         // concerns groups of the same kind only.
         d->nameField()->setText("Solo");
         tick(d->tradersSelect(), "Ana Bell");
       },
       {}, "Ana Bell is already in another mentorship group. Saving moves them into \"Solo\"" + tail, true,
       [&](const TeamState& s) { return lists(group(s, "Solo"), "ana") && !lists(group(s, "Morning"), "ana") && lists(group(s, "Course"), "ana"); }},
      {"five traders, declined", std::nullopt,
       [&](GroupEditorDialog* d) {
         // Five are ticked, but Fay is in no group and is not counted. That leaves four: three
         // names and "+1 more".
         d->nameField()->setText("Five");
         for (const char* n : {"Ben Cole", "Cy Dunn", "Dee Fox", "Eli Gray", "Fay Hart"}) tick(d->tradersSelect(), n);
       },
       {}, "Ben Cole, Cy Dunn, Dee Fox +1 more are already in another mentorship group. Saving moves them into \"Five\"" + tail,
       false, {}},
      {"five traders", std::nullopt,
       [&](GroupEditorDialog* d) {
         // The declined save moved nobody, so Ben, Cy, Dee and Eli are still in "Morning" and Ana
         // is in "Solo". All five count now: three names and "+2 more".
         d->nameField()->setText("Five");
         for (const char* n : {"Ana Bell", "Ben Cole", "Cy Dunn", "Dee Fox", "Eli Gray"}) tick(d->tradersSelect(), n);
       },
       {}, "Ana Bell, Ben Cole, Cy Dunn +2 more are already in another mentorship group. Saving moves them into \"Five\"" + tail,
       true, [&](const TeamState& s) { return group(s, "Five") && group(s, "Five")->traderUserIds.size() == 5; }},
      {"a trader in a group of the other kind", std::nullopt,
       [&](GroupEditorDialog* d) {
         // Cy is in a mentorship group and this one is an access group, so saving asks nothing and
         // he ends up in both. The kind is switched back and forth between the ticks.
         d->nameField()->setText("Second access");
         d->setKind(TeamGroupKind::access);
         tick(d->membersSelect(), "Gus Ives");
         d->setKind(TeamGroupKind::mentorship);
         d->setKind(TeamGroupKind::access);
         tick(d->membersSelect(), "Cy Dunn");  // in "Five", a mentorship group
       },
       {}, {}, true, [&](const TeamState& s) { return lists(group(s, "Second access"), "cy") && lists(group(s, "Five"), "cy"); }},
      {"keeping a group's own traders", std::string("Five"),
       [&](GroupEditorDialog* d) { d->nameField()->setText("Five kept"); }, {}, {}, true,
       [&](const TeamState& s) { return group(s, "Five kept").has_value(); }},
      {"switching the kind keeps both selections", std::nullopt,
       [&](GroupEditorDialog* d) {
         d->nameField()->setText("Switched");
         tick(d->mentorsSelect(), "Owen Park");
         tick(d->tradersSelect(), "Fay Hart");
         // An access group has one list for everybody, so the mentor and the trader ticked
         // separately show up there together as 2.
         d->setKind(TeamGroupKind::access);
         EXPECT_EQ(d->membersSelect()->badgeText(), "2 selected");
         EXPECT_TRUE(d->membersSelect()->params().isSelected(*memberIn(shown(), "owen")));
       },
       {}, {}, true,
       [&](const TeamState& s) {
         const auto g = group(s, "Switched");
         return g && g->kind == TeamGroupKind::access && lists(g, "owen") && lists(g, "fay");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto* d = openEditor(c.existing);
    ASSERT_NE(d, nullptr);
    c.fill(d);
    peopleTap(d->saveButton());
    // A plain findChild, because finding no question is a valid result here. A null QString equals
    // an empty one, so the comparison covers both outcomes.
    auto* question = window->findChild<TeamConfirmDialog*>();
    EXPECT_EQ(question ? question->message() : QString(), c.question);
    if (question) {
      EXPECT_EQ(question->title(), "Move traders between mentorship groups?");
      // The cast gives both arms of the conditional one type, QWidget*.
      peopleTap(c.yes ? static_cast<QWidget*>(question->confirmButton()) : question->cancelButton());
    }
    // A declined question leaves the editor open as well, but with no error text. Closing the
    // overlays then drops the unsaved editor, so the next case begins without it.
    if (!c.error.isEmpty() || !c.yes) {
      ASSERT_EQ(window->findChild<GroupEditorDialog*>(), d) << "stays open";
      EXPECT_EQ(d->errorText(), c.error);
      peopleCloseOverlays(window.get());
      continue;
    }
    EXPECT_EQ(window->findChild<GroupEditorDialog*>(), nullptr);
    if (c.saved) settle([&] { return c.saved(serverView()); });
  }
  // The refused group must not have reached the server either.
  EXPECT_FALSE(group(serverView(), "Early"));
}

TEST_F(GroupsScreenTest, DatesShowTheLocalDayPickedAndClicksOutsideSaveNothing) {
  seedTeam();
  start(7);
  const auto* tokyo = findZone("Asia/Tokyo").zone;
  const auto* newYork = findZone("America/New_York").zone;
  // Both zones must be found before use, since a null zone is what TearDown passes to undo the
  // setting.
  ASSERT_TRUE(tokyo && newYork);
  setLocalZoneForTesting(tokyo);
  auto* d = openEditor();
  d->nameField()->setText("Zones");
  d->pickStart();
  groupsPick(window.get(), 2026, 3, 2, 8, 0);  // 1 March 23:00 UTC
  EXPECT_EQ(d->startRow()->valueText(), "2026-03-02") << "the day picked, not the day in UTC";
  EXPECT_EQ(d->accessStart(), groupsAt("2026-03-01T23:00:00Z"));
  // An end picked in another zone: its day reads earlier, its instant is later.
  setLocalZoneForTesting(newYork);
  // New York is five hours behind UTC on this date, so 20:00 is 01:00 UTC the next day. The end
  // row reads 1 March and the start row 2 March, yet the end is two hours later.
  d->pickEnd();
  groupsPick(window.get(), 2026, 3, 1, 20, 0);  // 2 March 01:00 UTC
  EXPECT_EQ(d->endRow()->valueText(), "2026-03-01");
  d->save();
  peopleSettle();
  EXPECT_EQ(window->findChild<GroupEditorDialog*>(), nullptr) << "instants are compared, not days";
  settle([&] { return group(serverView(), "Zones").has_value(); });
  EXPECT_EQ(group(serverView(), "Zones")->accessEnd, groupsAt("2026-03-02T01:00:00Z"));

  // The reverse: the end's instant before the start's.
  d = openEditor("Zones");
  // 17:00 in New York is 22:00 UTC, one hour before the stored start of 23:00 UTC, so the same
  // check now refuses.
  d->pickEnd();
  groupsPick(window.get(), 2026, 3, 1, 17, 0);  // 1 March 22:00 UTC
  d->save();
  peopleSettle();
  EXPECT_EQ(d->errorText(), "Access end must be after the start date.");
  // Clearing a date, then a click outside: nothing saved.
  ASSERT_TRUE(d->startRow()->clearButton()->isVisible());
  peopleTap(d->startRow()->clearButton());
  EXPECT_EQ(d->startRow()->valueText(), "Not set");
  EXPECT_FALSE(d->startRow()->clearButton()->isVisible());
  auto* layer = window->findChild<OverlayLayer*>();
  ASSERT_NE(layer, nullptr);
  // The point is in the corner of the layer, outside the dialog, so this is the click that
  // dismisses it. The start cleared in the editor must still be set on the group.
  QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
  peopleSettle();
  EXPECT_EQ(window->findChild<GroupEditorDialog*>(), nullptr);
  EXPECT_TRUE(group(shown(), "Zones")->accessStart.has_value()) << "dismissed: nothing saved";
}

// The names run A to E so that the order by name is known, and each group covers one form of the
// window: none, end only, both, start only. "E empty" has an empty description where "A none" has
// no description at all.
TEST_F(GroupsScreenTest, TheTableSortsByTheWindowAndTheStatus) {
  add("ana", "Ana Bell");
  makeGroup("A none", "mentorship", {});
  makeGroup("B until", "access", {}, {}, nullptr, "2026-05-01T12:00:00Z");
  makeGroup("C both", "mentorship", {}, {}, "2026-01-10T12:00:00Z", "2026-02-01T12:00:00Z");
  makeGroup("D from", "access", {}, {}, "2026-01-05T12:00:00Z");
  makeGroup("E empty", "mentorship", {}, {}, nullptr, nullptr, "");
  start(1);
  // start(1) returns once the single member is there, so the groups need a wait of their own.
  cloud.waitUntil([&] { return shown().groups.size() == 5; });
  peopleSettle();
  auto* t = screen->table();
  const auto names = [&] {
    std::vector<std::string> out;
    for (const auto& g : t->sortedRows()) out.push_back(g.name);
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"A none", "B until", "C both", "D from", "E empty"}));
  // Ascending by the end date: "C both" ends on 1 February and "B until" on 1 May. "D from" starts
  // before either but has no end, so it goes with the undated ones.
  t->tapCaption(GroupsScreen::window);
  // Only the first two places are compared by name, because the three groups without an end share
  // one key; for the rest it is enough that they have none.
  const auto sorted = names();
  EXPECT_EQ(std::vector<std::string>(sorted.begin(), sorted.begin() + 2), (std::vector<std::string>{"C both", "B until"}));
  for (size_t i = 2; i < sorted.size(); ++i) EXPECT_FALSE(group(shown(), sorted[i])->accessEnd) << "no end: after the dated";
  t->tapCaption(GroupsScreen::window);
  EXPECT_FALSE(group(shown(), names()[0])->accessEnd) << "descending: no end first";
  EXPECT_EQ(names().back(), "C both");

  container->notifier(state::teamProvider).setGroupDisabled(group(shown(), "A none")->id, true);
  container->notifier(state::teamProvider).setGroupDisabled(group(shown(), "C both")->id, true);
  peopleSettle();
  // Enabled groups come first and ties go by name. The second tap brings the disabled ones to the
  // top but leaves the names within each part ascending.
  t->tapCaption(GroupsScreen::status);
  EXPECT_EQ(names(), (std::vector<std::string>{"B until", "D from", "E empty", "A none", "C both"}));
  t->tapCaption(GroupsScreen::status);
  EXPECT_EQ(names(), (std::vector<std::string>{"A none", "C both", "B until", "D from", "E empty"}));

  // The cells: the window label and an empty description's second line.
  t->tapCaption(GroupsScreen::group);
  const auto emptyRow = rowOf("E empty");
  ASSERT_GE(emptyRow, 0);
  // Part 1 of the cell is the second line. It exists for an empty description and not for an
  // absent one, so the two must stay distinct all the way from the server to the table.
  const auto twoLines = t->partRect(emptyRow, GroupsScreen::group, 1);
  EXPECT_TRUE(twoLines.has_value()) << "a present but empty description keeps its line";
  EXPECT_FALSE(t->partRect(rowOf("A none"), GroupsScreen::group, 1).has_value());
  // Lets the two disable requests arrive at the server before TearDown drops the client.
  settle();
}

TEST_F(GroupsScreenTest, TickingInPlaceMovesATraderOutOfItsOtherMentorshipGroup) {
  seedTeam();
  start(7);
  auto* t = screen->table();
  const int evening = rowOf("Evening");
  ASSERT_GE(evening, 0);
  t->toggleRow(evening);
  peopleSettle();
  // The panel is looked up by the group's id, which stays the same while row numbers can change.
  // The pointer is good only until the next rebuild, hence the repeated lookups in this test.
  GroupExpansionPanel* panel = screen->panelFor(group(shown(), "Evening")->id);
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->selects().size(), 2u);
  EXPECT_EQ(panel->selects()[0]->params().title, "Mentors");
  EXPECT_EQ(panel->selects()[1]->params().title, "Traders");
  panel->selects()[1]->toggleOpen();
  // The query has to keep Ana among the rows, since tick() finds only what is shown. It is also
  // the state that must survive the rebuild after the tick.
  panel->selects()[1]->searchField()->setText("an");
  peopleSettle();
  // A refresh arriving meanwhile rebuilds the row (keeping its state): tick in the one on view.
  panel = screen->panelFor(group(shown(), "Evening")->id);
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->selects().size(), 2u);
  tick(panel->selects()[1], "Ana Bell");
  peopleSettle();
  // At once: into Evening, out of Morning, still in the access group.
  EXPECT_TRUE(lists(group(shown(), "Evening"), "ana"));
  EXPECT_FALSE(lists(group(shown(), "Morning"), "ana"));
  EXPECT_TRUE(lists(group(shown(), "Course"), "ana"));
  panel = screen->panelFor(group(shown(), "Evening")->id);
  ASSERT_NE(panel, nullptr) << "the row stays open across the rebuild";
  EXPECT_TRUE(panel->selects()[1]->isOpen()) << "and its list keeps its state";
  EXPECT_EQ(panel->selects()[1]->searchField()->text(), "an");
  EXPECT_EQ(panel->selects()[1]->badgeText(), "1 selected");
  // The first checks read what the app did by itself. Here the server must have made the same
  // move, and the refresh must not put Ana back into "Morning".
  settle([&] { return lists(group(serverView(), "Evening"), "ana"); });
  EXPECT_FALSE(lists(group(serverView(), "Morning"), "ana")) << "after the refresh too";
  EXPECT_TRUE(lists(group(serverView(), "Course"), "ana"));
  EXPECT_TRUE(lists(group(shown(), "Evening"), "ana"));

  // Ticked again: out.
  tick(screen->panelFor(group(shown(), "Evening")->id)->selects()[1], "Ana Bell");
  EXPECT_FALSE(lists(group(shown(), "Evening"), "ana"));
  settle([&] { return !lists(group(serverView(), "Evening"), "ana"); });

  // An access group's panel: a mentor goes into its mentors, a trader into its traders.
  t->toggleRow(rowOf("Course"));
  peopleSettle();
  panel = screen->panelFor(group(shown(), "Course")->id);
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->selects().size(), 1u);
  EXPECT_EQ(panel->selects()[0]->params().title, "Members");
  EXPECT_TRUE(panel->selects()[0]->params().showRole);
  tick(panel->selects()[0], "Owen Park");
  // Ticking Owen can rebuild the row, so the panel is fetched again instead of using the pointer
  // from before.
  tick(screen->panelFor(group(shown(), "Course")->id)->selects()[0], "Ben Cole");
  const auto course = group(shown(), "Course");
  // Looks in one particular list, because lists() would also accept a mentor filed among the
  // traders.
  EXPECT_NE(std::find(course->mentorUserIds.begin(), course->mentorUserIds.end(), ids["owen"]), course->mentorUserIds.end());
  EXPECT_NE(std::find(course->traderUserIds.begin(), course->traderUserIds.end(), ids["ben"]), course->traderUserIds.end());
  EXPECT_TRUE(lists(group(shown(), "Morning"), "ben")) << "an access group moves nobody out of a mentorship group";
  settle([&] { return lists(group(serverView(), "Course"), "owen") && lists(group(serverView(), "Course"), "ben"); });

  // A row closed and opened again starts with its lists closed.
  const int eveningNow = rowOf("Evening");
  // Closing the row discards the open list and the query, unlike a rebuild of an open row, which
  // keeps both.
  t->toggleRow(eveningNow);
  t->toggleRow(eveningNow);
  peopleSettle();
  panel = screen->panelFor(group(shown(), "Evening")->id);
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->selects()[1]->isOpen());
  EXPECT_TRUE(panel->selects()[1]->searchField()->text().isEmpty());
}

// The editor and the menu must both be made before the deletion: actions() needs the group on
// view, and the aim is to use them after it has gone.
TEST_F(GroupsScreenTest, AGroupDeletedWhileItsEditorOrMenuIsOpen) {
  seedTeam();
  start(7);
  auto* d = openEditor("Evening");
  ASSERT_NE(d, nullptr);
  auto menu = actions("Evening");
  const std::string id = group(shown(), "Evening")->id;
  admin({{"action", "delete-group"}, {"groupId", id}, {"removeMembers", false}, {"removeMentors", true},
         {"removeTraders", true}});
  container->notifier(state::teamProvider).refresh();
  cloud.waitUntil([&] { return !group(shown(), "Evening").has_value(); });
  d->nameField()->setText("Evening again");
  // Drops the log so far, so a failure from here on prints only what the save and the menu wrote.
  debugLines.clear();
  d->save();
  peopleSettle();
  // Saving closes the editor without an error and does not create the group under the new name.
  EXPECT_EQ(window->findChild<GroupEditorDialog*>(), nullptr);
  EXPECT_FALSE(group(shown(), "Evening again"));
  // Checking for an overlay layer, and not one dialog type, covers all four actions with the same
  // line.
  for (const char* v : {"rename", "toggle", "delete", "edit"}) {
    menu->handle(v);
    peopleSettle();
    EXPECT_EQ(window->findChild<OverlayLayer*>(), nullptr) << v << ": no question about a group that is gone";
  }
  settle();
  EXPECT_FALSE(group(serverView(), "Evening again"));
  // "Morning" and "Course" are left of the three seeded groups.
  EXPECT_EQ(serverView().groups.size(), 2u);
}

// ---- pictures ------------------------------------------------------------------------------------------

TEST(GroupsScreenPictures, PanelEditorQuestionAndLongNames) {
  // No server here: the notifier is used straight away, without signing in or waiting. The
  // container is declared before the window, so it is destroyed after the screen that uses it.
  state::ProviderContainer c;
  auto& n = c.notifier(state::teamProvider);
  std::vector<std::string> traders, mentors;
  for (int i = 0; i < 2000; ++i) {
    // Every 25th person is a mentor, starting with the first: 80 mentors and 1,920 traders. The
    // first five traders are therefore Person 10001 to 10005, which the move question below relies
    // on.
    const bool mentor = i % 25 == 0;
    const auto r = n.addByEmail("person" + std::to_string(i) + "@example.com", "Person " + std::to_string(10000 + i),
                                mentor ? TeamRole::mentor : TeamRole::trader);
    (mentor ? mentors : traders).push_back(r.member.userId);
  }
  const TeamTime now = teams::teamNow();
  n.createGroup(std::string(500, 'L') + " cohort", std::string("A very long description ") + std::string(300, 'd'),
                TeamGroupKind::mentorship, {traders[0], traders[1]}, {mentors[0]}, now, now + std::chrono::hours(24 * 60));
  n.createGroup("Spring intake", std::string("Sponsored access"), TeamGroupKind::access, {traders[2], traders[3]}, {},
                std::nullopt, now + std::chrono::hours(24 * 90));
  n.createGroup("Night desk", std::nullopt, TeamGroupKind::mentorship, {traders[4]}, {mentors[1]}, std::nullopt,
                std::nullopt);
  QWidget window;
  window.resize(1280, 860);
  window.setAutoFillBackground(true);
  QPalette scaffold = window.palette();
  scaffold.setColor(QPalette::Window, QColor(0x13, 0x15, 0x19));
  window.setPalette(scaffold);
  auto* screen = new GroupsScreen(c, &window);
  screen->setGeometry(window.rect());
  window.show();
  peopleSettle();
  auto* t = screen->table();
  // The 500-character name is cut on one line: the table keeps the window's width.
  int longRow = -1;
  // The long group is recognised by its length: 500 letters and the seven characters of " cohort".
  for (int i = 0; i < t->rowCount(); ++i)
    if (t->rowAt(i).name.size() == 507u) longRow = i;
  ASSERT_GE(longRow, 0);
  EXPECT_LE(t->width(), window.width());
  // Compared with some other row, row 1 if the long one is row 0. Equal heights mean that the name
  // did not wrap.
  EXPECT_EQ(t->rowRect(longRow).height(), t->rowRect(longRow == 0 ? 1 : 0).height());

  int night = -1;
  for (int i = 0; i < t->rowCount(); ++i)
    if (t->rowAt(i).name == "Night desk") night = i;
  ASSERT_GE(night, 0);
  t->toggleRow(night);
  peopleSettle();
  auto* panel = screen->panelFor(t->rowAt(night).id);
  ASSERT_NE(panel, nullptr);
  panel->selects()[1]->toggleOpen();
  // Matches the names from Person 10000 to 10009, so at most ten rows stay in the list.
  panel->selects()[1]->searchField()->setText("person 1000");
  peopleSettle();
  EXPECT_LE(panel->selects()[1]->listArea()->height(), 200);
  const QString dir = screensDir();
  window.grab().save(dir + "/groups_screen_panel.png");

  // The editor with the move question over it.
  showGroupEditorDialog(screen, c.read(state::teamMembersProvider), n, std::nullopt);
  peopleSettle();
  auto* d = window.findChild<GroupEditorDialog*>();
  ASSERT_NE(d, nullptr);
  d->nameField()->setText("Evening cohort");
  d->descriptionField()->setPlainText("Traders who review after the close");
  d->tradersSelect()->toggleOpen();
  // Picks people by the whole address, so "person1" does not also match "person10".
  for (int i = 1; i <= 5; ++i)
    for (const auto& m : c.read(state::teamMembersProvider))
      if (m.email == "person" + std::to_string(i) + "@example.com") d->toggleMember(m);
  // Keeps the event loop running for a moment, so that pending timers and repaints are done before
  // the picture.
  QTest::qWait(400);
  window.grab().save(dir + "/groups_editor.png");
  d->save();
  peopleSettle();
  QTest::qWait(400);
  auto* q = window.findChild<TeamConfirmDialog*>();
  ASSERT_NE(q, nullptr);
  // Of the five ticked, 10001 and 10002 are in the long-named group and 10005 is in "Night desk".
  // 10003 and 10004 are only in the access group, so they are not named.
  EXPECT_TRUE(q->message().startsWith("Person 10001, Person 10002, Person 10005 are already in another mentorship"))
      << q->message().toStdString();
  window.grab().save(dir + "/groups_editor_question.png");
  peopleCloseOverlays(&window);
  // The delete dialog with the roles shown.
  showDeleteGroupDialog(screen, c.read(state::teamGroupsProvider)[0], [](auto) {});
  peopleSettle();
  auto* del = window.findChild<DeleteGroupDialog*>();
  ASSERT_NE(del, nullptr);
  // Members are to be removed but both roles are off, the state in which the dialog warns that at
  // least one must be picked.
  del->setRemoveMembers(true);
  del->setRemoveMentors(false);
  del->setRemoveTraders(false);
  QTest::qWait(400);
  window.grab().save(dir + "/groups_delete_dialog.png");
  peopleCloseOverlays(&window);
}

TEST(GroupsScreenPictures, TheEmptyState) {
  state::ProviderContainer c;
  auto& n = c.notifier(state::teamProvider);
  // A copy, because each deletion changes the list in the provider while the loop goes over this
  // one.
  const auto demo = c.read(state::teamGroupsProvider);
  for (const auto& g : demo) n.deleteGroup(g.id, false, false, false);
  QWidget window;
  window.resize(1280, 800);
  window.setAutoFillBackground(true);
  auto* screen = new GroupsScreen(c, &window);
  screen->setGeometry(window.rect());
  window.show();
  peopleSettle();
  EXPECT_TRUE(screen->showsEmptyState());
  // Every line of the empty state whole: each wrapped text as tall as its lines need.
  int wrapped = 0;
  for (auto* l : screen->findChildren<QLabel*>()) {
    // Only labels that wrap and would be seen are measured; a hidden one may have no proper size.
    if (!l->isVisibleTo(&window) || !l->wordWrap()) continue;
    ++wrapped;
    EXPECT_GE(l->height(), l->heightForWidth(l->width())) << l->text().toStdString();
  }
  // Without this the loop could pass by finding no label at all.
  EXPECT_GE(wrapped, 2);
  window.grab().save(screensDir() + "/groups_screen_empty.png");
  peopleTap(screen->emptyStateButton());
  EXPECT_NE(window.findChild<GroupEditorDialog*>(), nullptr);
  peopleCloseOverlays(&window);
}

}  // namespace
}  // namespace vp::test

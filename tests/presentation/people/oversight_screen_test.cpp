// The oversight page: which access groups get a section and who is in each, the stat cells'
// texts and colours, the initials and currency prefixes, folding a section, a row's route,
// both empty states, and a picture, over a team seeded on the fixture's server.
#include <QDir>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "domain/utils/date_time_formatter.h"
#include "presentation/people/people_test_support.h"
#include "presentation/screens/oversight/oversight_rules.h"
#include "presentation/screens/oversight/oversight_screen.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/team_provider.h"
#include "support/screens_dir.h"

namespace vp::test {
namespace {

using teams::Json;
using teams::TeamGroup;
using teams::TeamTime;
using teams::TeamGroupKind;
using teams::TeamMember;
using teams::TeamMemberStatus;
using teams::TeamOversightStat;
using teams::TeamRole;

// These calls need neither a window nor a server. Stats are built by hand, so the signs, roundings
// and colours can be checked at their edges.
TEST(OversightRules, InitialsCurrencyPrefixesAndStatCells) {
  // Two words give the first letter of each, and a third is ignored: "Anna Maria Smith" is "AM",
  // not "AS". A single word gives its first two letters, or one if it has no more. Extra blanks
  // around and between words do not count, and an empty name gives an empty text.
  const std::pair<const char*, const char*> initials[] = {
      {"Ada Lovelace", "AL"}, {"  ada   lovelace  ", "AL"}, {"Plato", "PL"}, {"x", "X"}, {"", ""},
      {"Anna Maria Smith", "AM"},
  };
  for (const auto& [name, want] : initials)
    EXPECT_EQ(oversight::_initials(QString::fromUtf8(name)), QString::fromUtf8(want)) << name;
  // A name that starts with an emoji gives that character's first code unit.
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80 Bob");
  // The emoji takes two UTF-16 units in a QString, so at(0) is the first half of a surrogate pair.
  // The expected text is built from that unit because half a pair cannot be written as a UTF-8
  // literal.
  EXPECT_EQ(oversight::_initials(emoji), QString(emoji.at(0)) + QStringLiteral("B"));

  // The lookup ignores case, so "hkd" finds "$". A code without a symbol becomes its own prefix
  // with a blank after it, in the case it was given: "xyz" stays "xyz ", which keeps the code
  // apart from the amount.
  const std::pair<const char*, const char*> symbols[] = {
      {"USD", "$"}, {"hkd", "$"}, {"EUR", "€"}, {"GBP", "£"}, {"CNH", "¥"}, {"CHF", "CHF "},
      {"ETH", "Ξ"}, {"XYZ", "XYZ "}, {"xyz", "xyz "},
  };
  for (const auto& [code, want] : symbols)
    EXPECT_EQ(oversight::_curSymbol(QString::fromUtf8(code)), QString::fromUtf8(want)) << code;

  using oversight::kOversightNegative;
  using oversight::kOversightPositive;
  // The stat is taken by value so that a case can be written as a braced list, while netPnlLines
  // gets its address. A null pointer is the separate "no stat" case further down.
  const auto lines = [](TeamOversightStat s) {
    QStringList out;
    // The colour is turned into a word so that text and colour are compared in one go. A colour
    // that is neither of the two ends in " ?" and fails the comparison.
    for (const auto& l : oversight::netPnlLines(&s))
      out << l.text + (l.color == kOversightPositive ? " green" : l.color == kOversightNegative ? " red" : " ?");
    return out;
  };
  // With amounts per currency there is one line for each, and the plain total of 90 appears
  // nowhere. -30.6 rounds to 31 and 120.4 to 120; the euro line comes first although the dollars
  // were listed first.
  EXPECT_EQ(lines({3, 90, {{"USD", 120.4}, {"EUR", -30.6}}, 0}), (QStringList{"-€31 red", "+$120 green"}));
  // Without currencies a single line is made from the plain total, with "$" in front. Zero counts
  // as positive, so it has a plus and is green.
  EXPECT_EQ(lines({0, 0, {}, 0}), (QStringList{"+$0 green"}));
  EXPECT_EQ(lines({1, 5, {{"usd", 5}}, 0}), (QStringList{"+$5 green"}));
  // The sign goes before the whole prefix, also when the prefix is a code: "+XYZ 5", not "XYZ +5".
  EXPECT_EQ(lines({1, 5, {{"XYZ", 5}}, 0}), (QStringList{"+XYZ 5 green"}));
  EXPECT_EQ(lines({1, -0.4, {}, 0}), (QStringList{"-$0 red"})) << "the sign comes before the rounding";
  // A half rounds away from zero on both sides: 2.5 gives 3 and -2.5 gives -3. Rounding halves to
  // the even number would give 2 for both.
  EXPECT_EQ(lines({1, 2.5, {}, 0}), (QStringList{"+$3 green"}));
  EXPECT_EQ(lines({1, -2.5, {}, 0}), (QStringList{"-$3 red"}));

  // One decimal, with halves going away from zero: 2.25 is exact in binary, so it is a true tie
  // and must give 2.3, where half-to-even would give 2.2. The sign comes from the unrounded value,
  // so -0.04 reads "-0.0R".
  const std::pair<double, const char*> rs[] = {{0, "+0.0R"}, {-2.25, "-2.3R"}, {2.25, "+2.3R"}, {1.5, "+1.5R"},
                                               {-0.04, "-0.0R"}};
  for (const auto& [r, want] : rs) {
    TeamOversightStat s;
    s.totalR = r;
    const auto line = oversight::totalRLine(&s);
    EXPECT_EQ(line.text, QString::fromUtf8(want)) << r;
    // The colour follows the unrounded value as well: 0 is green, while -0.04 is red although its
    // digits are zeros.
    EXPECT_EQ(line.color, r >= 0 ? kOversightPositive : kOversightNegative) << r;
  }
  // No stat is not the same as a stat of zeros: it reads as a dash, where zeros read "+0.0R". The
  // profit list still holds one line for it, so reading at(0) is valid.
  EXPECT_EQ(oversight::totalRLine(nullptr).text, QStringLiteral("—"));
  EXPECT_EQ(oversight::netPnlLines(nullptr).at(0).text, QStringLiteral("—"));
  EXPECT_EQ(oversight::tradesLine(nullptr).color, oversight::kOversightDim);
}

// The list shows only whom the server lets the owner read: an accepted member whose access
// has not ended, in a group whose window is open.
TEST(OversightRules, OnlyReadableMembersAreListed) {
  // The current time is fixed and handed to the rule, so the cases do not depend on the day the
  // test runs.
  const TeamTime now = *teams::parseTeamIso("2026-06-01T12:00:00.000Z");
  const TeamTime before = *teams::parseTeamIso("2026-05-01T00:00:00.000Z");
  const TeamTime after = *teams::parseTeamIso("2026-07-01T00:00:00.000Z");
  // "until" is the end of the member's own access, while "start" and "end" are the window of the
  // group. An empty value means no limit on that side.
  struct Case {
    const char* what;
    teams::TeamConsent consent;
    TeamMemberStatus status;
    std::optional<TeamTime> until, start, end;
    bool listed;
  };
  const auto accepted = teams::TeamConsent::accepted;
  // An end equal to the current time already counts as ended. In "access end passed" the status is
  // still active, so it is the date that drops the member. The two closed-window rows do the same
  // for the group, with an accepted, active member whose own access has no end.
  const Case cases[] = {
      {"accepted, open", accepted, TeamMemberStatus::active, after, std::nullopt, std::nullopt, true},
      {"not yet answered", teams::TeamConsent::pending, TeamMemberStatus::active, {}, {}, {}, false},
      {"declined", teams::TeamConsent::declined, TeamMemberStatus::active, {}, {}, {}, false},
      {"access ended now", accepted, TeamMemberStatus::expired, now, {}, {}, false},
      {"access end passed", accepted, TeamMemberStatus::active, before, {}, {}, false},
      {"group window ended", accepted, TeamMemberStatus::active, {}, before - std::chrono::hours(24), before, false},
      {"group window not begun", accepted, TeamMemberStatus::active, {}, after, {}, false},
      {"group window open", accepted, TeamMemberStatus::active, {}, before, after, true},
  };
  for (const Case& c : cases) {
    TeamMember m;
    m.userId = "u1";
    m.displayName = "Ana";
    m.consent = c.consent;
    m.status = c.status;
    m.accessUntil = c.until;
    TeamGroup g;
    g.id = "g1";
    g.name = "Watch";
    g.kind = TeamGroupKind::access;
    g.traderUserIds = {"u1"};
    g.accessStart = c.start;
    g.accessEnd = c.end;
    const auto shown = oversight::oversightGroups({m}, {g}, now);
    // The section stays in every case, even with nobody in it; only its member list changes. The
    // assertion also stops the test before shown[0] is read from an empty result.
    ASSERT_EQ(shown.size(), 1u) << c.what;
    EXPECT_EQ(shown[0].members.size(), c.listed ? 1u : 0u) << c.what;
  }
}

TEST(OversightRules, SectionsTheirMembersAndPeriods) {
  // The consent is left at its default. The sections below list these members, so that default has
  // to count as accepted.
  const auto member = [](std::string id, std::string name, TeamMemberStatus status = TeamMemberStatus::active) {
    TeamMember m;
    m.userId = std::move(id);
    m.displayName = std::move(name);
    m.status = status;
    return m;
  };
  const std::vector<TeamMember> roster = {member("u1", "zoe"), member("u2", "Adam"), member("u3", "bea"),
                                          member("u4", "Sue", TeamMemberStatus::suspended)};
  const auto group = [](std::string name, TeamGroupKind kind, std::vector<std::string> traders,
                        std::vector<std::string> mentors = {}, bool disabled = false) {
    TeamGroup g;
    // The id is built before the name is moved. In the other order it would be built from a
    // moved-from string.
    g.id = "g_" + name;
    g.name = std::move(name);
    g.kind = kind;
    g.traderUserIds = std::move(traders);
    g.mentorUserIds = std::move(mentors);
    g.disabled = disabled;
    return g;
  };
  const auto access = TeamGroupKind::access;
  // The access groups are given in reverse order, so the expected order must come from sorting.
  // "gamma" holds a suspended member and an id that is not on the roster, and "beta" names u1 as
  // both trader and mentor. The last two groups are of the wrong kind and disabled, and must give
  // no section.
  const std::vector<TeamGroup> groups = {
      group("gamma", access, {"u4", "nobody"}),
      group("beta", access, {"u1", "u3"}, {"u1", "u2"}),
      group("Alpha", access, {"u3"}),
      group("Mentoring", TeamGroupKind::mentorship, {"u1"}),
      group("Paused", access, {"u2"}, {}, true),
  };
  const auto shown = oversight::oversightGroups(roster, groups);
  std::vector<std::string> names;
  for (const auto& g : shown) names.push_back(g.group.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  std::vector<std::string> beta;
  for (const auto& m : shown[1].members) beta.push_back(m.displayName);
  EXPECT_EQ(beta, (std::vector<std::string>{"Adam", "bea", "zoe"})) << "each member once, by name in lower case";
  EXPECT_TRUE(shown[2].members.empty()) << "suspended and unknown ids are dropped";
  // Only the mentorship group and the disabled group are passed here, so each of the two reasons
  // has to be enough on its own.
  EXPECT_TRUE(oversight::oversightGroups(roster, {groups[3], groups[4]}).empty());

  const DateTimeFormatter formatter;
  TeamGroup g;
  // A group with neither start nor end has a label for its period, but its "since" text is empty.
  EXPECT_EQ(oversight::_periodLabel(g, formatter), QStringLiteral("No window"));
  EXPECT_EQ(oversight::sinceLabel(g, formatter), QString());
  g.accessStart = *teams::parseTeamIso("2026-03-01T12:00:00.000Z");
  // Only the fixed words around the date are compared. How the date itself reads is left to the
  // formatter.
  EXPECT_TRUE(oversight::_periodLabel(g, formatter).endsWith(QStringLiteral(" – ongoing")));
  EXPECT_TRUE(oversight::sinceLabel(g, formatter).startsWith(QStringLiteral("since ")));
  // The start is cleared first, so that the next label sees an end alone. With both set it would
  // be a different case.
  g.accessStart.reset();
  g.accessEnd = *teams::parseTeamIso("2026-09-01T12:00:00.000Z");
  EXPECT_TRUE(oversight::_periodLabel(g, formatter).startsWith(QStringLiteral("until ")));
}

// A test seeds the team first and calls start() afterwards, because start() waits until the app
// has loaded the number of members it is given.
class OversightScreenTest : public ::testing::Test {
 protected:
  CloudFixture& cloud = CloudFixture::instance();
  CloudSession owner;
  std::string teamId;
  std::shared_ptr<backend::CloudClient> client;
  std::unique_ptr<state::ProviderContainer> container;
  std::unique_ptr<QWidget> window;
  // The pointer turns null when the screen is deleted. A test may therefore delete the screen
  // itself, and the delete in TearDown then does nothing.
  QPointer<OversightScreen> screen;
  // Maps the short name used in a test, such as "ana", to the user id the server gave out. The
  // seeding helper fills it, so ids.at() works only after that person was added.
  std::map<std::string, std::string> ids;
  std::vector<std::string> routes;

  void SetUp() override {
    cloud.resetData();
    owner = cloud.makeUser();
    teamId = cloud.makeTeam(owner.userId, "Alpha");
  }
  void TearDown() override {
    // The screen was built on a reference to the container, so it goes first, then its window.
    // Events still queued are run next, and the container and the client follow.
    delete screen.data();
    window.reset();
    peopleSettle();
    container.reset();
    client.reset();
  }
  TeamAdminSeed seed() { return {cloud, owner, ids}; }

  // The count does not include the owner: a test that adds three people passes 3. A failed ASSERT
  // in here leaves this helper but not the test that called it.
  void start(size_t members) {
    auto storage = std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
    client = makeClient(cloud.baseUrl(), storage, false);
    client->initialize();
    ASSERT_TRUE(signIn(*client, owner.email, owner.password).session);
    container = std::make_unique<state::ProviderContainer>(
        std::vector<state::Override>{state::supabaseClientProvider.overrideWithValue(client)});
    container->read(state::teamProvider);
    cloud.waitUntil([&] { return container->read(state::teamMembersProvider).size() == members; });
    window = std::make_unique<QWidget>();
    window->resize(1200, 720);
    screen = new OversightScreen(*container, [this](const std::string& to) { routes.push_back(to); }, window.get());
    screen->setGeometry(window->rect());
    window->show();
    // The stat cells are filled from the summary, which loads apart from the roster. Reading the
    // labels before it is there would find cells without figures.
    cloud.waitUntil([&] { return !container->read(state::teamOversightSummaryProvider).isLoading(); });
    peopleSettle();
  }
  // findChildren goes through all levels and also returns hidden labels. A text found here is
  // therefore not proof that it can be seen; the folding checks ask isVisibleTo for that.
  QStringList texts(QWidget* w) {
    QStringList out;
    for (auto* l : w->findChildren<QLabel*>()) out << l->text();
    return out;
  }
};

TEST_F(OversightScreenTest, SectionsShowTheSummaryAndARowOpensTheMember) {
  seed().add("ana", "Ana Bell", TeamRole::trader);
  seed().add("ben", "Ben Cole", TeamRole::trader);
  seed().add("cy", "Cy Dunn", TeamRole::mentor);
  // A trader belongs to one access group at a time: the server moves Ben to the later one.
  seed().makeGroup("beta cohort", "access", {"ana", "ben"}, {"cy"}, "2026-03-01T12:00:00.000Z", nullptr, nullptr);
  seed().makeGroup("Alpha cohort", "access", {"ben"}, {}, nullptr, nullptr, nullptr);
  seed().makeGroup("Morning", "mentorship", {"ana"}, {"cy"}, nullptr, nullptr, nullptr);
  const std::string u = "'" + ids.at("ana") + "'";
  // Each trade takes its currency from its sheet: A is +120.4 on the dollar sheet, B is -30.6 on
  // the euro sheet. The R values add up to 0.5 - 2.75 = -2.25, which is shown as "-2.3R".
  cloud.sql("insert into public.sheets (id, user_id, template_id, name, default_currency, created_at, updated_at)"
            " values ('S1', " + u + ", 'T', 'US', 'USD', now(), now()), ('S2', " + u + ", 'T', 'EU', 'EUR', now(), now());"
            "insert into public.trades (id, user_id, sheet_id, created_at, updated_at, context) values"
            " ('A', " + u + ", 'S1', now(), now(), 'live'), ('B', " + u + ", 'S2', now(), now(), 'live');"
            "insert into public.trade_stats_data (trade_id, user_id, sheet_id, pnl_net, r_value) values"
            " ('A', " + u + ", 'S1', 120.4, 0.5), ('B', " + u + ", 'S2', -30.6, -2.75)");
  start(3);
  // "Morning" is a mentorship group and gives no section, so two of the three groups remain, with
  // "Alpha cohort" sorted before "beta cohort".
  ASSERT_EQ(screen->sections().size(), 2u);
  EXPECT_TRUE(texts(screen->sections()[0]).contains("Alpha cohort"));
  auto* beta = screen->sections()[1];
  const QStringList shown = texts(beta);
  // Cy's row: a member with no live rows has a stat of zeros.
  for (const char* want : {"beta cohort", "2", "TRADES", "NET P&L", "TOTAL R", "Ana Bell", "ana@example.com", "-€31",
                           "+$120", "-2.3R", "Cy Dunn", "0", "+0.0R", "+$0"})
    EXPECT_TRUE(shown.contains(QString::fromUtf8(want))) << want << " in " << shown.join('|').toStdString();
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString& t) { return t.endsWith(" – ongoing"); }));

  // The directory is made first because saving a picture does not create it.
  QDir().mkpath(screensDir());
  window->grab().save(screensDir() + "/oversight_screen.png");

  // A row opens its member; folding hides the rows and the captions, not the header.
  ASSERT_EQ(beta->rows().size(), 2u);
  // The rows are sorted by name, so row 0 is Ana, whose id the route must end in.
  peopleTap(beta->rows()[0]);
  EXPECT_EQ(routes, (std::vector<std::string>{"/oversight/" + ids.at("ana")}));
  peopleTap(beta->header());
  EXPECT_FALSE(beta->expanded());
  // isVisibleTo asks whether the row would be seen if the window were, so the answer does not hang
  // on the state of the window itself.
  EXPECT_FALSE(beta->rows()[0]->isVisibleTo(window.get()));
  for (auto* l : beta->header()->findChildren<QLabel*>())
    if (l->text() == "TRADES") { EXPECT_FALSE(l->isVisibleTo(window.get())); }
  EXPECT_TRUE(texts(beta->header()).contains("beta cohort"));
}

TEST_F(OversightScreenTest, BothEmptyStates) {
  seed().add("ana", "Ana Bell", TeamRole::trader);
  seed().makeGroup("Morning", "mentorship", {"ana"}, {}, nullptr, nullptr, nullptr);
  start(1);
  // A mentorship group alone gives no section, so the page is in its first empty state, the one
  // that asks for a group.
  EXPECT_TRUE(screen->sections().empty());
  EXPECT_EQ(screen->emptyTitle(), QStringLiteral("Oversight starts with a group"));
  window->resize(1280, 800);
  screen->setGeometry(window->rect());
  peopleSettle();
  window->grab().save(screensDir() + "/oversight_empty.png");
  // The old screen goes before the team changes, so the second title is read from a screen built
  // on the new state.
  delete screen.data();
  seed().makeGroup("Cohort", "access", {}, {}, nullptr, nullptr, nullptr);
  // Each round asks the server again, until the app knows both "Morning" and the new "Cohort".
  cloud.waitUntil([&] {
    container->notifier(state::teamProvider).refresh();
    peopleSettle();
    return container->read(state::teamGroupsProvider).size() == 2;
  });
  screen = new OversightScreen(*container, {}, window.get());
  screen->setGeometry(window->rect());
  // A child added to a window that is already visible stays hidden until it is shown. In start()
  // this is not needed, because the screen is created before the window is shown.
  screen->show();
  peopleSettle();
  // Now there is an access group, but with nobody in it, which calls for the other title.
  EXPECT_EQ(screen->emptyTitle(), QStringLiteral("No members to oversee yet"));
}

}  // namespace
}  // namespace vp::test

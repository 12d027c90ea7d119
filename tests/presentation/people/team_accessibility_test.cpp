// What a screen reader meets on the team's screens over a team on the real server: People
// (an active, an invited and a declined member), Groups, Oversight and Access Codes, and the
// dialogs their main buttons open; every control Tab reaches has a role and a name.
#include <QAccessible>
#include <QApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <functional>

#include "presentation/accessibility_walk.h"
#include "presentation/people/people_test_support.h"
#include "presentation/screens/access_codes/access_codes_screen.h"
#include "presentation/screens/groups/group_editor_dialog.h"
#include "presentation/screens/groups/groups_screen.h"
#include "presentation/screens/groups/roster_collapsible_select.h"
#include "presentation/screens/oversight/oversight_screen.h"
#include "presentation/screens/people/add_people_dialog.h"
#include "presentation/screens/people/people_screen.h"
#include "presentation/screens/people/team_kpi_bar.h"
#include "presentation/widgets/app_menu.h"
#include "presentation/widgets/pickers/date_time_picker_dialog.h"
#include "services/cloud/cloud_test_support.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/team_provider.h"

namespace vp::test {
namespace team_a11y {

using teams::TeamRole;

class TeamScreensAccessibilityTest : public ::testing::Test {
 protected:
  CloudFixture& cloud = CloudFixture::instance();
  CloudSession owner;
  std::shared_ptr<backend::CloudClient> client;
  std::unique_ptr<state::ProviderContainer> container;
  std::unique_ptr<QWidget> window;
  std::map<std::string, std::string> ids;

  void SetUp() override {
    cloud.resetData();
    owner = cloud.makeUser();
    cloud.makeTeam(owner.userId, "Alpha");
    TeamAdminSeed seed{cloud, owner, ids};
    seed.add("mara", "Mara Quinn", TeamRole::mentor);
    seed.add("ana", "Ana Bell", TeamRole::trader);
    seed.add("dora", "Dora Vale", TeamRole::trader);
    cloud.sql("update public.team_members set consent = 'declined' where user_id = '" + ids["dora"] + "'");
    // Asked and not yet answered.
    ids["nia"] = seed.admin({{"action", "add-by-email"}, {"email", "nia@example.com"}, {"name", "Nia Bold"},
                             {"role", "trader"}})
                     .value("userId", std::string());
    seed.makeGroup("Cohort", "access", {"ana", "nia"}, {"mara"}, nullptr, nullptr, "Spring intake");
    seed.makeGroup("Morning", "mentorship", {"ana"}, {"mara"}, nullptr, nullptr, nullptr);
    // Ana's access ends within days: People shows its banner.
    seed.admin({{"action", "extend-access"}, {"userId", ids["ana"]},
                {"until", teams::teamIsoUtc(teams::teamNow() + std::chrono::hours(72))}});

    auto storage = std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
    client = makeClient(cloud.baseUrl(), storage, false);
    client->initialize();
    ASSERT_TRUE(signIn(*client, owner.email, owner.password).session);
    container = std::make_unique<state::ProviderContainer>(
        std::vector<state::Override>{state::supabaseClientProvider.overrideWithValue(client)});
    container->read(state::teamProvider);
    cloud.waitUntil([&] {
      const auto& s = container->read(state::teamProvider);
      return s.members.size() == 4 && s.groups.size() == 2;
    });
    cloud.waitUntil([&] { return !container->read(state::teamOversightSummaryProvider).isLoading(); });
    state::TeamNotifier& team = container->notifier(state::teamProvider);
    team.generateCode("Desk", TeamRole::trader, std::nullopt, std::nullopt, std::nullopt);
    team.generateCode("Coach", TeamRole::mentor, std::nullopt, std::nullopt, std::nullopt);
    window = std::make_unique<QWidget>();
    window->resize(1280, 900);
    window->show();
    peopleSettle();
  }
  void TearDown() override {
    if (window) peopleCloseOverlays(window.get());
    window.reset();
    peopleSettle();
    container.reset();
    client.reset();
  }
  // The dialog layer on top of the window, where a dialog shows.
  QWidget* dialogLayer() const {
    QWidget* top = nullptr;
    for (auto* l : window->findChildren<QWidget*>(QStringLiteral("vpBlurredDialogLayer"), Qt::FindDirectChildrenOnly))
      if (l->isVisible()) top = l;
    return top;
  }
};

TEST_F(TeamScreensAccessibilityTest, EveryTeamScreenAndItsMainDialogsNameEachOfTheirControls) {
  using Make = std::function<QWidget*(QWidget*)>;
  const Make people = [&](QWidget* w) { return new PeopleScreen(*container, w); };
  const Make groups = [&](QWidget* w) { return new GroupsScreen(*container, w); };
  const Make oversight = [&](QWidget* w) { return new OversightScreen(*container, [](const std::string&) {}, w); };
  const Make codes = [&](QWidget* w) { return new AccessCodesScreen(*container, w); };
  // Opens every group's row and every list in it.
  const auto openRows = [this](QWidget* s) {
    auto* screen = static_cast<GroupsScreen*>(s);
    for (const auto& g : container->read(state::teamProvider).groups) {
      for (int i = 0; i < screen->table()->rowCount(); ++i)
        if (screen->table()->rowAt(i).name == g.name) screen->table()->toggleRow(i);
      peopleSettle();
      GroupExpansionPanel* panel = screen->panelFor(g.id);
      ASSERT_NE(panel, nullptr) << g.name;
      for (RosterCollapsibleSelect* select : panel->selects())
        if (!select->isOpen()) select->toggleOpen();
    }
  };
  const auto newGroup = [this](bool listsOpen) {
    return [this, listsOpen](QWidget* s) {
      static_cast<GroupsScreen*>(s)->openNewGroup();
      peopleSettle();
      auto* d = window->findChild<GroupEditorDialog*>();
      ASSERT_NE(d, nullptr);
      if (listsOpen)
        for (RosterCollapsibleSelect* select : {d->mentorsSelect(), d->tradersSelect(), d->membersSelect()})
          if (select && select->isVisibleTo(d) && !select->isOpen()) select->toggleOpen();
    };
  };
  // Opens the generate dialog; `made` runs it to its list of codes.
  const auto generate = [this](const char* how, bool made = false) {
    return [this, how, made](QWidget* s) {
      static_cast<AccessCodesScreen*>(s)->generate(QString::fromLatin1(how));
      peopleSettle();
      if (!made) return;
      auto* d = window->findChild<GenerateCodeDialog*>();
      ASSERT_NE(d, nullptr);
      d->labelField()->setText("Intake");
      d->generate();
      ASSERT_TRUE(d->showsSuccess());
    };
  };
  struct Case {
    const char* name;
    Make make;
    // What to open on the shown screen first, if anything.
    std::function<void(QWidget*)> open;
    bool dialog;  // walked on the dialog's own layer
  };
  const Case cases[] = {
      {"People", people,
       [this](QWidget* s) {
         for (const char* who : {"ana", "nia", "dora"})
           EXPECT_TRUE(static_cast<PeopleScreen*>(s)->showsMember(ids.at(who))) << who << " has a row";
         EXPECT_TRUE(static_cast<PeopleScreen*>(s)->banner()->isVisibleTo(s)) << "the banner is walked too";
       },
       false},
      {"People: Add people", people, [](QWidget* s) { peopleTap(static_cast<PeopleScreen*>(s)->addButton()); }, true},
      {"Groups", groups, {}, false},
      {"Groups: every row and its lists open", groups, openRows, false},
      {"Groups: New group", groups, newGroup(false), true},
      {"Groups: New group, its lists open", groups, newGroup(true), true},
      {"Oversight", oversight, {}, false},
      {"Access Codes", codes, {}, false},
      {"Access Codes: Generate code", codes, generate("single"), true},
      {"Access Codes: Bulk generate codes", codes, generate("bulk"), true},
      {"Access Codes: the codes generated", codes, generate("bulk", true), true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    QPointer<QWidget> screen = k.make(window.get());
    screen->setGeometry(window->rect());
    screen->show();
    peopleSettle();
    if (k.open) k.open(screen);
    peopleSettle();
    QWidget* walked = k.dialog ? dialogLayer() : screen.data();
    ASSERT_NE(walked, nullptr) << "a dialog shows";
    int stops = 0;
    for (QWidget* w : walked->findChildren<QWidget*>())
      stops += (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(walked) && w->isEnabled();
    EXPECT_GT(stops, 0) << "the walk meets controls";
    const QStringList nameless = namelessControls(walked);
    EXPECT_TRUE(nameless.isEmpty()) << nameless.join("\n").toStdString();
    peopleCloseOverlays(window.get());
    delete screen.data();
    peopleSettle();
  }
}

// The team screens' add buttons are buttons to the keyboard too: Tab reaches Generate, Space
// opens its menu and Return on an entry opens that dialog.
TEST_F(TeamScreensAccessibilityTest, TheGenerateButtonIsReachedByTabAndOpensItsMenuByKeys) {
  auto* screen = new AccessCodesScreen(*container, window.get());
  screen->setGeometry(window->rect());
  screen->show();
  window->activateWindow();
  peopleSettle();
  QWidget* button = screen->generateButton();
  ASSERT_TRUE(tabUntil([&] { return QApplication::focusWidget() == button; }, 40));
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::Button);
  EXPECT_EQ(iface->text(QAccessible::Name), "Generate");
  press(Qt::Key_Space);
  ASSERT_NE(openAppMenuPanel(), nullptr) << "the menu opens";
  press(Qt::Key_Return);
  auto* d = window->findChild<GenerateCodeDialog*>();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->title(), "Generate access code");
  delete screen;
}

// The group editor's type choice, its lists and its access window are reached by Tab: the
// arrow keys choose the type, as radio buttons do, Space opens a list or a window's picker.
TEST_F(TeamScreensAccessibilityTest, TheGroupEditorsTypeAndWindowAreChosenByKeys) {
  auto* screen = new GroupsScreen(*container, window.get());
  screen->setGeometry(window->rect());
  screen->show();
  window->activateWindow();
  peopleSettle();
  screen->openNewGroup();
  peopleSettle();
  auto* d = window->findChild<GroupEditorDialog*>();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->kind(), teams::TeamGroupKind::mentorship);
  GroupTypeSegment* mentorship = d->typeSegment(teams::TeamGroupKind::mentorship);
  ASSERT_TRUE(tabUntil([&] { return QApplication::focusWidget() == mentorship; }, 40));
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(mentorship);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::RadioButton);
  EXPECT_EQ(iface->text(QAccessible::Name), "Mentorship");
  EXPECT_TRUE(iface->state().checked);
  press(Qt::Key_Right);
  EXPECT_EQ(d->kind(), teams::TeamGroupKind::access);
  EXPECT_EQ(QApplication::focusWidget(), d->typeSegment(teams::TeamGroupKind::access));
  // The access group's members list: its header opens it by Space.
  RosterCollapsibleSelect* members = d->membersSelect();
  ASSERT_NE(members, nullptr);
  QWidget* header = members->findChild<QWidget*>(QStringLiteral("rosterSelectHeader"));
  ASSERT_TRUE(tabUntil([&] { return QApplication::focusWidget() == header; }, 40));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(header)->text(QAccessible::Name), "Members, 0 selected");
  press(Qt::Key_Space);
  EXPECT_TRUE(members->isOpen());
  ASSERT_TRUE(tabUntil([&] { return QApplication::focusWidget() == d->startRow(); }, 40));
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(d->startRow())->text(QAccessible::Name).startsWith("Starts: "));
  press(Qt::Key_Space);
  EXPECT_NE(window->findChild<DateTimePickerDialog*>(), nullptr) << "the picker opens";
  peopleCloseOverlays(window.get());
  delete screen;
}

// Add people's role chips are radio buttons to the keyboard: Tab reaches Mentor, Space picks it.
TEST_F(TeamScreensAccessibilityTest, AddPeoplesRoleIsChosenByKeys) {
  auto* screen = new PeopleScreen(*container, window.get());
  screen->setGeometry(window->rect());
  screen->show();
  window->activateWindow();
  peopleSettle();
  peopleTap(screen->addButton());
  auto* d = window->findChild<AddPeopleDialog*>();
  ASSERT_NE(d, nullptr);
  const auto named = [](const QString& name) {
    QWidget* w = QApplication::focusWidget();
    QAccessibleInterface* iface = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
    return iface && iface->role() == QAccessible::RadioButton && iface->text(QAccessible::Name) == name;
  };
  ASSERT_TRUE(tabUntil([&] { return named("Mentor"); }, 40));
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(QApplication::focusWidget())->state().checked);
  press(Qt::Key_Space);
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(QApplication::focusWidget())->state().checked);
  peopleCloseOverlays(window.get());
  delete screen;
}

// People's figure cards are toggle buttons to the keyboard: Tab reaches one, Space sets its
// filter, and a screen reader hears its figure, its label and that it is on.
TEST_F(TeamScreensAccessibilityTest, PeoplesFigureCardsFilterByKeys) {
  auto* screen = new PeopleScreen(*container, window.get());
  screen->setGeometry(window->rect());
  screen->show();
  window->activateWindow();
  peopleSettle();
  const auto onCard = [] { return qobject_cast<KpiCard*>(QApplication::focusWidget()); };
  ASSERT_TRUE(tabUntil([&] { return onCard() && !onCard()->selected(); }, 40));
  KpiCard* card = onCard();
  const teams::TeamPeopleFilter before = container->read(state::teamPeopleFilterProvider);
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(card);
  ASSERT_NE(iface, nullptr);
  EXPECT_EQ(iface->role(), QAccessible::Button);
  EXPECT_EQ(iface->text(QAccessible::Name), card->valueText() + " " + card->label());
  press(Qt::Key_Space);
  EXPECT_NE(container->read(state::teamPeopleFilterProvider), before);
  EXPECT_TRUE(card->selected());
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(card)->state().checked);
  delete screen;
}

}  // namespace team_a11y
}  // namespace vp::test

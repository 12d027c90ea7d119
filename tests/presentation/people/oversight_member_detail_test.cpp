// The oversight member detail: against the real server a member's snapshot reaches the
// mentor views under "oversight:" and the user id (loading, then ready with the Tables and
// Setups tabs and their pictures; a member with nothing shows the empty text; a retry pulls
// again; a user missing from the roster); with a pull the test holds, a broken answer, a
// load that ends after the page closed, and a snapshot of setups only. And the canvas rule.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QThread>

#include <filesystem>

#include <gtest/gtest.h>

#include "presentation/people/people_test_support.h"
#include "server_config.h"
#include "services/cloud/image_cloud_support.h"
#include "presentation/screens/mentoring/mentee_detail_screen.h"
#include "presentation/screens/mentoring/tabs/mentee_screenshot_panel.h"
#include "presentation/screens/mentoring/tabs/mentee_setups_tab.h"
#include "presentation/screens/mentoring/tabs/mentee_tables_tab.h"
#include "presentation/screens/oversight/oversight_member_detail_screen.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "presentation/widgets/primary_button.h"
#include "services/cloud/cloud_storage_service.h"
#include "state/providers/cloud_storage_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/team_provider.h"
#include "support/screens_dir.h"

namespace vp::test {
namespace {

using Phase = OversightMemberDetailScreen::Phase;
using teams::Json;
using teams::TeamRole;

// A database of the test's own: the mentoring holders read the user's relationships.
struct OversightTestDatabase {
  std::filesystem::path root = freshFolder("oversight_db");
  std::shared_ptr<db::AppDatabase> db = std::make_shared<db::AppDatabase>([r = root] { return r; });
  ~OversightTestDatabase() {
    db.reset();
    std::filesystem::remove_all(root);
  }
};

const char* const kNothingShared = "Nothing shared yet — this member hasn't logged any trades or setups.";

TEST(OversightCanvas, WidthsFollowTheTableOnlyOnItsTableView) {
  struct Case {
    bool wide;
    double content;
    int available;
    MenteeCanvasFrame want;
  } const cases[] = {
      {true, 1400, 1200, {0, 1200}},   {true, 1400, 1800, {200, 1400}}, {true, 800, 1800, {400, 1000}},
      {true, 800, 900, {0, 900}},      {true, 1500, 900, {0, 900}},     {false, 1400, 1800, {400, 1000}},
      {false, 0, 700, {0, 700}},       {true, 0, 1000, {0, 1000}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(menteeCanvasFrame(c.wide, c.content, c.available), c.want)
        << c.wide << " " << c.content << " in " << c.available;
}

TEST(OversightChips, ItemsOfSheetsAndSetups) {
  const state::JsonMapList sheets = {{{"id", "s1"}, {"name", "Live"}, {"created_at", "2026-03-01T10:00:00Z"}},
                                     {{"id", "s2"}, {"broker_connection_id", "c9"}, {"updated_at", "soon"}}};
  state::JsonMapListById trades;
  trades["s1"] = state::JsonMapList{{{"id", "a"}}, {{"id", "b"}}};
  const auto items = oversightSheetItems(sheets, trades);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].name, "Live");
  EXPECT_EQ(items[0].countText, "2");
  EXPECT_EQ(items[0].badge, "Manual");
  EXPECT_TRUE(items[0].createdAt.has_value());
  EXPECT_EQ(items[1].name, "Untitled");
  EXPECT_EQ(items[1].countText, "0");
  EXPECT_EQ(items[1].badge, "Broker");
  EXPECT_FALSE(items[1].updatedAt.has_value()) << "text that is no date";
  EXPECT_EQ(_oversightParseIso(Json(12)), std::nullopt);
  EXPECT_EQ(_oversightParseIso(Json("")), std::nullopt);
  const auto setups = oversightSetupItems({{{"id", "p1"}}, {{"id", "p2"}, {"name", "ORB"}}});
  ASSERT_EQ(setups.size(), 2u);
  EXPECT_EQ(setups[0].name, "Untitled");
  EXPECT_EQ(setups[1].name, "ORB");
  EXPECT_FALSE(setups[1].countText.has_value());
}

class OversightMemberDetailTest : public ::testing::Test {
 protected:
  CloudFixture& cloud = CloudFixture::instance();
  CloudSession owner;
  std::string teamId;
  std::unique_ptr<CuttingRelay> relay;
  OversightTestDatabase database;
  std::shared_ptr<backend::CloudClient> client;
  std::unique_ptr<state::ProviderContainer> container;
  std::unique_ptr<QWidget> window;
  QPointer<OversightMemberDetailScreen> screen;
  std::map<std::string, std::string> ids;
  int pops = 0;
  std::vector<std::string> routes;

  void SetUp() override {
    cloud.resetData();
    owner = cloud.makeUser();
    teamId = cloud.makeTeam(owner.userId, "Alpha");
  }
  void TearDown() override {
    delete screen.data();
    window.reset();
    peopleSettle();
    container.reset();
    client.reset();
  }
  TeamAdminSeed seed() { return {cloud, owner, ids}; }

  void signInOwner(size_t members) {
    relay = std::make_unique<CuttingRelay>(portOf(cloud.baseUrl()));
    auto storage = std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
    client = makeClient(relay->baseUrl(), storage, false);
    client->initialize();
    ASSERT_TRUE(signIn(*client, owner.email, owner.password).session);
    container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::supabaseClientProvider.overrideWithValue(client),
        state::imageViewerCloudProvider.overrideWithValue(std::make_shared<CloudStorageService>(client)),
        state::databaseProvider.overrideWithValue(database.db)});
    container->read(state::teamProvider);
    cloud.waitUntil([&] { return container->read(state::teamMembersProvider).size() == members; });
  }
  void open(const std::string& userId, bool canPop = true) {
    if (!window) {
      window = std::make_unique<QWidget>();
      window->resize(1280, 800);
    }
    OversightNavigation nav;
    nav.pop = [this, canPop] {
      ++pops;
      return canPop;
    };
    nav.go = [this](const std::string& to) { routes.push_back(to); };
    screen = new OversightMemberDetailScreen(*container, userId, std::move(nav), window.get());
    screen->setGeometry(window->rect());
    screen->show();
    window->show();
  }
  void waitPhase(Phase phase) {
    cloud.waitUntil([&] {
      peopleSettle();
      return screen->phase() == phase;
    });
  }
  int pulls() const { return relay->countRequests("POST /rest/v1/rpc/team_oversight_pull"); }
  std::string objectKey(const std::string& userId, const std::string& name) const {
    return "users/" + userId + "/setups/P1/" + name + ".png";
  }
  // Ana shares a sheet with two trades on a three-column template and a setup with two
  // images; Ben has nothing.
  void seedMembers() {
    seed().add("ana", "Ana Bell", TeamRole::trader);
    seed().add("ben", "Ben Cole", TeamRole::trader);
    seed().makeGroup("Cohort", "access", {"ana", "ben"}, {}, nullptr, nullptr, nullptr);
    const std::string a = ids.at("ana");
    const std::string u = "'" + a + "'";
    cloud.sql(
        "insert into public.sheets (id, user_id, template_id, name, default_currency, created_at, updated_at) values"
        " ('S1', " + u + ", 'T1', 'Futures', 'USD', now(), now());"
        "insert into public.template_columns (id, template_id, display_name, semantic_type, data_type, sort_order,"
        " width, created_at, updated_at, user_id) values"
        " ('c1', 'T1', 'Ticker', 'TICKER', 'text', 0, 120, now(), now(), " + u + "),"
        " ('c2', 'T1', 'Net P&L', 'PNL_NET', 'number', 1, 120, now(), now(), " + u + "),"
        " ('c3', 'T1', 'Setup', 'SETUP', 'text', 2, 120, now(), now(), " + u + ");"
        "insert into public.trades (id, user_id, sheet_id, data, created_at, updated_at, context) values"
        " ('A', " + u + ", 'S1', '{\"c1\":\"ES\",\"c2\":120,\"c3\":\"ORB\"}', now(), now(), 'live'),"
        " ('B', " + u + ", 'S1', '{\"c1\":\"NQ\",\"c2\":-40,\"c3\":\"ORB\"}', now(), now(), 'live');"
        "insert into public.trade_stats_data (trade_id, user_id, sheet_id, pnl_net, r_value, setup, trade_result)"
        " values ('A', " + u + ", 'S1', 120, 2, 'ORB', 'take'), ('B', " + u + ", 'S1', -40, -1, 'ORB', 'stop');"
        "insert into public.setups (id, user_id, identifier, name, color, description, entry_rules, created_at,"
        " updated_at) values ('P1', " + u + ", 'ORB', 'Opening range', '#6FA8DC', 'The first 15 minutes.',"
        " 'Close above the range.', now(), now());"
        "insert into public.setup_images (id, setup_id, user_id, storage_path, file_name, category, caption,"
        " created_at) values ('I1', 'P1', " + u + ", '" + objectKey(a, "one") + "', 'one.png', 'good_entry',"
        " 'Clean break', now()), ('I2', 'P1', " + u + ", '" + objectKey(a, "two") + "', 'two.png', 'good_entry',"
        " null, now())");
    QImage img(320, 200, QImage::Format_ARGB32);
    for (const char* name : {"one", "two"}) {
      img.fill(std::string(name) == "one" ? QColor(0x4D, 0x9C, 0x76) : QColor(0x6F, 0xA8, 0xDC));
      QByteArray bytes;
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      img.save(&buffer, "PNG");
      const std::filesystem::path file =
          cloud.serverConfig().dataDir.toStdString() + "/objects/" + objectKey(a, name);
      std::filesystem::create_directories(file.parent_path());
      QFile out(QString::fromStdString(file.string()));
      ASSERT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(bytes);
    }
  }
};

TEST_F(OversightMemberDetailTest, AMembersSnapshotReachesTheMentorViews) {
  seedMembers();
  signInOwner(2);
  const std::string ana = ids.at("ana");
  open(ana);
  EXPECT_EQ(screen->phase(), Phase::loading) << "the spinner first";
  EXPECT_FALSE(screen->navTabs()->isVisibleTo(screen));
  waitPhase(Phase::ready);
  EXPECT_EQ(pulls(), 1);
  EXPECT_EQ(screen->connectionId(), "oversight:" + ana);
  EXPECT_EQ(container->read(state::selectedConnectionIdProvider(ana)), std::optional<std::string>("oversight:" + ana));
  const auto& snapshot = container->read(state::menteeDataProvider("oversight:" + ana));
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->list("sheets").size(), 1u);
  EXPECT_EQ(container->read(state::menteeSheetsProvider(ana)).size(), 1u);

  EXPECT_EQ(screen->title(), "Ana Bell");
  EXPECT_EQ(screen->subtitle(), "ana@example.com");
  EXPECT_EQ(screen->pillLabels(), (QStringList{"Trader", "Cohort"}));
  EXPECT_TRUE(screen->navTabs()->isVisibleTo(screen));
  ASSERT_NE(screen->picker(), nullptr);
  ASSERT_EQ(screen->picker()->items().size(), 1u);
  EXPECT_EQ(screen->picker()->items()[0].name, "Futures");
  EXPECT_EQ(screen->picker()->items()[0].countText, "2");
  EXPECT_EQ(screen->picker()->items()[0].badge, "Manual");
  auto* tables = qobject_cast<MenteeTablesTab*>(screen->tabWidget(0));
  ASSERT_NE(tables, nullptr);
  EXPECT_TRUE(tables->isVisibleTo(screen));
  EXPECT_TRUE(screen->stripHost()->isVisibleTo(screen));
  cloud.waitUntil([&] {
    peopleSettle();
    return tables->table() != nullptr;
  });
  peopleSettle();
  // The Table sub-tab: the canvas follows the table's width within the page.
  EXPECT_TRUE(screen->workspaceCanvas()->framed());
  const double content = container->read(state::menteeTableContentWidthProvider(ana));
  EXPECT_EQ(screen->canvas()->child()->width(), menteeCanvasFrame(true, content, screen->canvas()->width()).width);
  QDir().mkpath(screensDir());
  window->grab().save(screensDir() + "/oversight_member_tables.png");

  screen->setCurrentTab(OversightMemberDetailScreen::setupsTab);
  peopleSettle();
  EXPECT_FALSE(screen->workspaceCanvas()->framed());
  EXPECT_LE(screen->canvas()->child()->width(), 1000);
  EXPECT_FALSE(screen->stripHost()->isVisibleTo(screen));
  ASSERT_NE(screen->picker(), nullptr);
  EXPECT_EQ(screen->picker()->items()[0].name, "Opening range");
  auto* setups = qobject_cast<MenteeSetupsTab*>(screen->tabWidget(1));
  ASSERT_NE(setups, nullptr);
  ASSERT_NE(setups->detail(), nullptr);
  EXPECT_TRUE(setups->detail()->statsBanner()->hasTrades());
  EXPECT_EQ(setups->detail()->statsBanner()->items()[0].value, "2");
  auto* good = setups->detail()->blockWidgets()[0];
  good->toggle();
  peopleSettle();
  ASSERT_EQ(good->tiles().size(), 2u);
  // The owner signs the member's objects that the snapshot names.
  cloud.waitUntil([&] {
    peopleSettle();
    return std::none_of(good->tiles().begin(), good->tiles().end(),
                        [](QWidget* t) { return t->findChild<MenteeScreenshotPanel*>()->isLoading(); });
  });
  for (QWidget* t : good->tiles()) EXPECT_FALSE(t->findChild<MenteeScreenshotPanel*>()->hasError());
  window->grab().save(screensDir() + "/oversight_member_setups.png");

  // Opening the member again shows the pull kept; a retry pulls again.
  delete screen.data();
  open(ana);
  waitPhase(Phase::ready);
  EXPECT_EQ(pulls(), 1);
  screen->_retry();
  EXPECT_EQ(screen->phase(), Phase::loading) << "the spinner at once";
  waitPhase(Phase::ready);
  EXPECT_EQ(pulls(), 2);

  // Back pops; with nothing to pop it goes to the oversight page.
  screen->goBack();
  EXPECT_EQ(pops, 1);
  EXPECT_TRUE(routes.empty());
  delete screen.data();
  open(ana, false);
  screen->goBack();
  EXPECT_EQ(routes, std::vector<std::string>{"/oversight"});
}

TEST_F(OversightMemberDetailTest, NothingSharedAndAUserMissingFromTheRoster) {
  seedMembers();
  signInOwner(2);
  open(ids.at("ben"));
  waitPhase(Phase::empty);
  ASSERT_NE(screen->messageLabel(), nullptr);
  EXPECT_EQ(screen->messageLabel()->text(), QString::fromUtf8(kNothingShared));
  EXPECT_FALSE(screen->navTabs()->isVisibleTo(screen));
  EXPECT_EQ(container->read(state::selectedConnectionIdProvider(ids.at("ben"))), std::nullopt);
  window->grab().save(screensDir() + "/oversight_member_empty.png");
  delete screen.data();

  // Not on the roster: the server refuses the pull, which is no error here.
  const CloudSession stranger = cloud.makeUser();
  open(stranger.userId);
  EXPECT_FALSE(screen->memberKnown());
  EXPECT_EQ(screen->title(), "Unknown member");
  EXPECT_EQ(screen->subtitle(), QString::fromStdString(stranger.userId));
  EXPECT_TRUE(screen->pillLabels().isEmpty());
  EXPECT_TRUE(screen->unknownText()->isVisibleTo(screen));
  EXPECT_EQ(screen->unknownText()->text(),
            "This Access-only member isn't part of the company anymore (or the roster hasn't loaded yet).");
  EXPECT_FALSE(screen->canvas()->isVisibleTo(screen));
  waitPhase(Phase::empty);
  EXPECT_FALSE(screen->navTabs()->isVisibleTo(screen));
  window->grab().save(screensDir() + "/oversight_member_unknown.png");
}

// ---- with a pull the test answers --------------------------------------------------------

// The team's pull, answered when the test says.
class HeldOversightPull : public state::TeamOversightPullNotifier {
 public:
  HeldOversightPull(state::Ref& ref, const std::string& id) : TeamOversightPullNotifier(ref, id) { setLoading(); }
};

class OversightMemberHeldTest : public ::testing::Test {
 protected:
  std::vector<std::shared_ptr<HeldOversightPull>> held;
  OversightTestDatabase database;
  std::unique_ptr<state::ProviderContainer> container;
  std::unique_ptr<QWidget> window;
  QPointer<OversightMemberDetailScreen> screen;

  OversightMemberHeldTest() {
    teams::TeamMember member;
    member.userId = "u1";
    member.displayName = "Cy Dunn";
    member.email = "cy@example.com";
    member.role = TeamRole::mentor;
    container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
        state::supabaseClientProvider.overrideWithValue(nullptr),
        state::databaseProvider.overrideWithValue(database.db),
        state::teamMembersProvider.overrideWithValue(std::vector<teams::TeamMember>{member}),
        state::teamOversightPullProvider.overrideWith([this](state::Ref& ref, const std::string& id) {
          auto pull = std::make_shared<HeldOversightPull>(ref, id);
          held.push_back(pull);
          return pull;
        }),
    });
    window = std::make_unique<QWidget>();
    window->resize(1100, 700);
  }
  ~OversightMemberHeldTest() override {
    delete screen.data();
    window.reset();
    peopleSettle();
  }
  void open() {
    screen = new OversightMemberDetailScreen(*container, "u1", {}, window.get());
    screen->setGeometry(window->rect());
    screen->show();
    window->show();
    peopleSettle();
  }
  void answer(std::optional<Json> snapshot) {
    held.back()->setData(std::move(snapshot));
    CloudFixture::instance().waitUntil([&] {
      peopleSettle();
      return !screen || screen->phase() != Phase::loading;
    });
  }
  bool handedOver() {
    return container->read(state::selectedConnectionIdProvider("u1")).has_value() ||
           container->read(state::menteeDataProvider("oversight:u1")) != nullptr;
  }
};

TEST_F(OversightMemberHeldTest, ANonListSheetsIsAnErrorAndRetryPullsAgain) {
  open();
  ASSERT_EQ(held.size(), 1u);
  answer(Json{{"sheets", "not a list"}, {"trades", Json::array()}});
  EXPECT_EQ(screen->phase(), Phase::error);
  ASSERT_NE(screen->messageLabel(), nullptr);
  EXPECT_EQ(screen->messageLabel()->text(), "Couldn't load this member's data.");
  EXPECT_TRUE(screen->retryButton()->isVisibleTo(screen));
  EXPECT_FALSE(handedOver());
  window->grab().save(screensDir() + "/oversight_member_error.png");

  peopleTap(screen->retryButton());
  EXPECT_EQ(screen->phase(), Phase::loading);
  ASSERT_EQ(held.size(), 2u) << "a fresh pull, though a result was kept";
  answer(Json{{"setups", Json::array({{{"id", "p1"}, {"name", "ORB"}}})}});
  EXPECT_EQ(screen->phase(), Phase::ready) << "setups alone are something shared";
  EXPECT_EQ(screen->picker(), nullptr) << "the Tables tab has no sheets to pick";
  EXPECT_EQ(screen->pillLabels(), QStringList{"Mentor"}) << "no group, no second pill";
  screen->setCurrentTab(OversightMemberDetailScreen::setupsTab);
  peopleSettle();
  ASSERT_NE(screen->picker(), nullptr);
  EXPECT_EQ(screen->picker()->items().size(), 1u);
  EXPECT_EQ(screen->picker()->items()[0].name, "ORB");
}

TEST_F(OversightMemberHeldTest, ALoadEndingAfterThePageClosedChangesNothing) {
  // Closed while the pull is out.
  open();
  delete screen.data();
  held.back()->setData(Json{{"setups", Json::array({{{"id", "p1"}}})}});
  peopleSettle();
  EXPECT_FALSE(handedOver());

  // Closed while the answer is being tidied on the worker.
  container->invalidate(state::teamOversightPullProvider("u1"));
  open();
  held.back()->setData(Json{{"setups", Json::array({{{"id", "p1"}}})}});
  QApplication::processEvents();  // the answer reaches the page, which hands it to the worker
  delete screen.data();
  for (int i = 0; i < 20; ++i) {
    QThread::msleep(10);
    peopleSettle();
  }
  EXPECT_FALSE(handedOver());

  // No snapshot at all, and lists that are all empty, are nothing shared.
  container->invalidate(state::teamOversightPullProvider("u1"));
  open();
  answer(std::nullopt);
  EXPECT_EQ(screen->phase(), Phase::empty);
  delete screen.data();
  container->invalidate(state::teamOversightPullProvider("u1"));
  open();
  answer(Json{{"sheets", Json::array()}, {"trades", nullptr}, {"setups", Json::array()}});
  EXPECT_EQ(screen->phase(), Phase::empty);
}

}  // namespace
}  // namespace vp::test

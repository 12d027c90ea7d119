// Mailed links reaching the app against the real server: the reset link from the outbox
// handed to the running app over its link channel, the set-password page and the new
// password; a link used twice; links of another server or scheme; the confirmation link;
// and an account a team provisioned, from its mail to its first sign-in.
#include <QApplication>
#include <QDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <thread>

#include "app/auth_links.h"
#include "app/link_channel.h"
#include "app/router/app_router.h"
#include "app/router/route_screens.h"
#include "data/preferences/preferences_store.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/auth/register_screen.h"
#include "presentation/screens/auth/set_password_screen.h"
#include "presentation/theme/app_theme.h"
#include "presentation/widgets/auth_button.h"
#include "presentation/widgets/auth_form_field.h"
#include "server_config.h"
#include "services/cloud/auth_link_service.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/fallback_credential_store.h"
#include "services/cloud/cloud_test_support.h"
#include "state/providers/account_links_provider.h"
#include "state/providers/preferences_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "support/live_session_fakes.h"
#include "support/screens_dir.h"

namespace vp::test {
namespace {

using ojson = nlohmann::ordered_json;
using Outcome = backend::AuthLinkService::Outcome;
namespace fs = std::filesystem;

// Runs during static initialisation, before any test body, because widgets need a QApplication
// first. Only one application object may exist, so one that is already there is kept. The
// offscreen platform is chosen only when the environment names none, which lets the tests run
// without a display.
[[maybe_unused]] const bool kLinksGuiApplication = [] {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Static because QApplication keeps references to argc and argv for as long as it lives.
  static int argc = 1;
  static char name[] = "vp_cloud_client_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) AppTheme::installDark(*new QApplication(argc, argv));
  return true;
}();

class AuthLinksCloudTest : public ::testing::Test {
 protected:
  CloudFixture& cloud = CloudFixture::instance();
  // Belongs to the fixture and not to the client, so a second start() finds what the previous run
  // stored.
  std::shared_ptr<backend::SessionStorage> storage =
      std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
  std::shared_ptr<backend::CloudClient> client;
  std::shared_ptr<PreferencesStore> prefs;
  std::unique_ptr<state::ProviderContainer> container;
  // Listens on the container, so it has to be cleared before the container is reset, as start()
  // and TearDown() both do.
  std::vector<state::Subscription> subscriptions;
  fs::path root;

  void SetUp() override {
    cloud.resetData();
    std::random_device rd;
    // The random suffix keeps runs apart. The link channel's name is derived from this folder too,
    // so it also differs between runs.
    root = fs::temp_directory_path() / ("vp_links_" + std::to_string(rd()));
    fs::create_directories(root);
    prefs = std::make_shared<PreferencesStore>(root / "preferences.json");
  }
  void TearDown() override {
    subscriptions.clear();
    container.reset();
    std::error_code ec;
    // The error_code overload keeps a file that cannot be deleted from throwing out of the
    // teardown.
    fs::remove_all(root, ec);
  }
  // The running app: a root container over a client of `url`, its router listened to.
  void start(const QString& url) {
    subscriptions.clear();
    container.reset();
    client = makeClient(url, storage);
    container = std::make_unique<state::ProviderContainer>(
        std::vector<state::Override>{state::supabaseClientProvider.overrideWithValue(client),
                                     state::preferencesStoreProvider.overrideWithValue(prefs)});
    // The callback is empty; the subscription itself is the point, as it keeps the router in use
    // for the whole test.
    subscriptions.push_back(container->listen(app::routerProvider, [](const auto&) {}));
    client->initialize();
    // The wait ends on the sign-in page only, so start() expects storage without a live session.
    cloud.waitUntil([&] { return location() == "/auth/login"; });
  }
  std::string location() { return container->read(app::routerProvider)->location(); }
  // Hands a link to the app as the system would and waits for its verdict. The callback writes to
  // a local by reference, so the wait must not be dropped.
  Outcome open(const std::string& link) {
    std::optional<Outcome> got;
    app::openAuthLink(*container, QString::fromStdString(link), [&](const Outcome& o) { got = o; });
    cloud.waitUntil([&] { return got.has_value(); });
    return *got;
  }
  // The highest id is the newest mail, which matters when an address has been mailed more than
  // once. Without a match the result is an empty string.
  std::string latestMail(const std::string& kind, const std::string& email) {
    const auto rows = cloud.sql("select link from auth.mail_outbox where kind = '" + kind + "' and email = '" + email +
                                "' order by id desc limit 1");
    return rows.empty() ? std::string() : rows[0];
  }
  // Where the browser lands after the mail's link: the app's address.
  std::string follow(const std::string& mailLink, const QString& server) {
    const QUrl link(QString::fromStdString(mailLink));
    HttpCall call;
    // Only the link's path and query are used; the host comes from the server argument.
    // FullyEncoded keeps percent escapes as they are, so an address nested in a parameter doesn't
    // break the query apart.
    call.path = link.path() + "?" + link.query(QUrl::FullyEncoded);
    call.baseUrl = server;
    const HttpReply answer = cloud.call(call);
    // The redirect is read and not followed, as its target is the app's own scheme, not a web
    // page. EXPECT and not ASSERT: ASSERT returns without a value, which doesn't compile in a
    // function returning a string.
    EXPECT_EQ(answer.status, 303) << answer.body.toStdString();
    return answer.header("location").value_or("").toStdString();
  }
  static void tap(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
  // On the set-password page: the new password twice, saved; the router leaves the page.
  void setPassword(const std::string& password) {
    // Built for the router's current location, so if the router stands on another page the cast
    // below gives null and the message names that page.
    std::unique_ptr<QWidget> page(app::buildRouteScreen(container.get(), location(), nullptr));
    auto* screen = qobject_cast<SetPasswordScreen*>(page.get());
    ASSERT_NE(screen, nullptr) << location();
    screen->passwordField()->setText(QString::fromStdString(password));
    // Differs on purpose. The error is checked right after the click, without a wait, so the
    // mismatch has to be found on the page itself.
    screen->confirmField()->setText(QStringLiteral("not the same"));
    tap(screen->saveButton());
    EXPECT_EQ(screen->confirmField()->errorText(), "Passwords do not match");
    screen->confirmField()->setText(QString::fromStdString(password));
    // The page is never shown, so no window gives it a size; the picture takes the one set here.
    screen->resize(900, 700);
    screen->grab().save(screensDir() + "/auth_set_password.png");
    tap(screen->saveButton());
    cloud.waitUntil([&] { return !screen->saving(); });
    ASSERT_TRUE(screen->errorText().isEmpty()) << screen->errorText().toStdString();
    // A save without an error is not enough: the router has to let go of the page as well, and
    // that may follow later.
    cloud.waitUntil([&] { return location() != app::kSetPasswordLocation; });
  }
  // Proves the password with a new session, since the one opened by the link says nothing about
  // whether the password works.
  void signOutAndBackIn(const std::string& email, const std::string& password) {
    std::optional<backend::CloudReply> out;
    client->signOut(backend::SignOutScope::local, [&](const backend::CloudReply& r) { out = r; });
    // Waits for both, because the reply and the router's move to the sign-in page need not come
    // together.
    cloud.waitUntil([&] { return out.has_value() && location() == "/auth/login"; });
    const auto in = signIn(*client, email, password);
    ASSERT_FALSE(in.error) << in.error->message;
    cloud.waitUntil([&] { return location() != "/auth/login"; });
    EXPECT_NE(location(), app::kSetPasswordLocation) << "nothing asks for another password";
  }
  // Builds a sign-in page of its own, wherever the router stands, and reads the notice it would
  // show. A picture is saved only when a name is given.
  QString loginNotice(const char* picture = nullptr) {
    std::unique_ptr<QWidget> page(app::buildRouteScreen(container.get(), "/auth/login", nullptr));
    auto* login = qobject_cast<LoginScreen*>(page.get());
    if (login && picture) {
      login->resize(900, 760);
      login->grab().save(screensDir() + "/" + picture + ".png");
    }
    // The marker text makes a comparison fail readably if another page was built; an empty string
    // could pass for "no notice".
    return login ? login->noticeText() : QStringLiteral("<no login page>");
  }
};

TEST_F(AuthLinksCloudTest, AResetLinkHandedToTheRunningAppSetsANewPasswordThatSignsInAndWorksOnce) {
  const auto user = cloud.makeUser("forgetful@example.com", "old-password-1");
  start(cloud.baseUrl());
  std::optional<backend::CloudReply> asked;
  client->resetPasswordForEmail(user.email, [&](const backend::CloudReply& r) { asked = r; });
  cloud.waitUntil([&] { return asked.has_value(); });
  ASSERT_TRUE(asked->ok());
  const std::string back = follow(latestMail("recovery", user.email), cloud.baseUrl());
  // rfind with position 0 matches at the start only. The "#" belongs to the check: this link
  // brings its data in the fragment, while the confirmation link further down uses "?code=".
  ASSERT_EQ(back.rfind("io.supabase.vornplix://login-callback#", 0), 0u) << back;

  // The running app listens on its channel; a second start hands the link over there.
  const auto name = app::linkChannelName(root);
  ASSERT_TRUE(name);
  app::LinkChannel channel(*name);
  ASSERT_TRUE(channel.listen());
  std::vector<Outcome> outcomes;
  // The channel is also the context object, so the handler runs on its thread, the one that owns
  // the container.
  QObject::connect(&channel, &app::LinkChannel::linkReceived, &channel, [&](const QString& link) {
    app::openAuthLink(*container, link, [&](const Outcome& o) { outcomes.push_back(o); });
  });
  bool handed = false;
  // Plays the second start on its own thread. The main thread has to keep handling events in
  // waitUntil, or the channel could not take the link while the sender is waiting.
  std::thread second([&] { handed = app::handLinkToRunningInstance(*name, QString::fromStdString(back)); });
  cloud.waitUntil([&] { return outcomes.size() == 1; });
  second.join();
  // Read after join(), so the thread's write to handed is complete.
  EXPECT_TRUE(handed);
  EXPECT_EQ(outcomes[0].result, Outcome::Result::signedIn) << outcomes[0].message;
  cloud.waitUntil([&] { return location() == app::kSetPasswordLocation; });

  setPassword("brand-new-pass-2");
  signOutAndBackIn(user.email, "brand-new-pass-2");
  EXPECT_TRUE(signIn(*client, user.email, "old-password-1").error) << "the old password no longer works";

  // The same link again, signed out: refused, and the sign-in page says why.
  std::optional<backend::CloudReply> out;
  client->signOut(backend::SignOutScope::local, [&](const backend::CloudReply& r) { out = r; });
  cloud.waitUntil([&] { return out.has_value() && location() == "/auth/login"; });
  // Opened while signed out, so the refusal is about the used link and not about someone being
  // signed in.
  const Outcome again = open(back);
  EXPECT_EQ(again.result, Outcome::Result::refused);
  EXPECT_EQ(again.message, backend::kLinkUsedMessage);
  EXPECT_EQ(loginNotice("auth_login_link_used").toStdString(), backend::kLinkUsedMessage);
  EXPECT_FALSE(client->currentSession());
  // A new start remembers it too.
  start(cloud.baseUrl());
  EXPECT_EQ(open(back).message, backend::kLinkUsedMessage);
}

TEST_F(AuthLinksCloudTest, TheMailsOwnAddressWorksOnceAndTheServerRefusesItsTokenAfterwards) {
  const auto user = cloud.makeUser("direct@example.com");
  start(cloud.baseUrl());
  std::optional<backend::CloudReply> asked;
  client->resetPasswordForEmail(user.email, [&](const backend::CloudReply& r) { asked = r; });
  cloud.waitUntil([&] { return asked.has_value(); });
  // The outbox holds the link without a server, so the base address is put in front. Here the app
  // gets the mail's address itself and not the redirect that follow() returns, so it has to redeem
  // the token on its own.
  const std::string mail = cloud.baseUrl().toStdString() + latestMail("recovery", user.email);
  const Outcome first = open(mail);
  ASSERT_EQ(first.result, Outcome::Result::signedIn) << first.message;
  EXPECT_TRUE(first.mustSetPassword);
  cloud.waitUntil([&] { return location() == app::kSetPasswordLocation; });
  setPassword("direct-pass-3");
  std::optional<backend::CloudReply> out;
  client->signOut(backend::SignOutScope::local, [&](const backend::CloudReply& r) { out = r; });
  cloud.waitUntil([&] { return out.has_value() && location() == "/auth/login"; });
  EXPECT_EQ(open(mail).message, backend::kLinkUsedMessage);
  // Written another way, the app cannot know it; the server still takes a token once.
  const Outcome other = open(mail + "&again=1");
  EXPECT_EQ(other.result, Outcome::Result::refused);
  EXPECT_EQ(other.message, "Token has expired or is invalid");
  EXPECT_FALSE(client->currentSession());
}

TEST_F(AuthLinksCloudTest, LinksOfAnotherServerOrSchemeNeverReachTheServer) {
  cloud.makeUser("someone@example.com");
  // The app is started against the relay, which passes requests on and counts them. That is how
  // the test can tell a link refused in the app from one refused by the server.
  CuttingRelay relay(portOf(cloud.baseUrl()));
  start(relay.baseUrl());
  // Includes the relay's port, so the https case below differs from the app's own server in the
  // scheme alone.
  const std::string host = "127.0.0.1:" + std::to_string(portOf(relay.baseUrl()));
  struct Case {
    const char* name;
    std::string link;
    Outcome::Result result;
    std::string message;
  };
  // Two kinds of rejection: a link that looks like a sign-in but can't be used is refused with a
  // reason, while one that is not a sign-in link for this app is ignored without a message. The
  // fragment of "another host of our scheme" carries tokens, yet the wrong host is enough to
  // ignore it.
  const Case cases[] = {
      {"another host", "http://evil.example:" + std::to_string(portOf(relay.baseUrl())) +
                           "/auth/v1/verify?token=abc&type=recovery",
       Outcome::Result::refused,
       "This link is for another server: evil.example:" + std::to_string(portOf(relay.baseUrl())) +
           ". This app signs in to 127.0.0.1 only."},
      {"another port", "http://127.0.0.1:1/auth/v1/verify?token=abc&type=recovery", Outcome::Result::refused,
       "This link is for another server: 127.0.0.1:1. This app signs in to 127.0.0.1 only."},
      {"https for an http backend", "https://" + host + "/auth/v1/verify?token=abc&type=recovery",
       Outcome::Result::refused,
       "This link is for another server: " + host + ". This app signs in to 127.0.0.1 only."},
      {"another host of our scheme", "io.supabase.vornplix://elsewhere#access_token=a&refresh_token=b&expires_in=60",
       Outcome::Result::ignored, ""},
      {"another scheme", "mailto:someone@example.com", Outcome::Result::ignored, ""},
      {"not a link", "--kit-gallery", Outcome::Result::ignored, ""},
      {"the server's refusal", "io.supabase.vornplix://login-callback#error=access_denied&error_code=otp_expired&"
                               "error_description=Email+link+is+invalid+or+has+expired",
       Outcome::Result::refused, "Email link is invalid or has expired"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = open(c.link);
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.message, c.message);
  }
  // Neither redeeming a token nor looking up its user was tried, for any of the links.
  EXPECT_EQ(relay.countRequests("POST /auth/v1/verify"), 0);
  EXPECT_EQ(relay.countRequests("GET /auth/v1/user"), 0);
  EXPECT_FALSE(client->currentSession());
  // The page shows the last refusal, so the server's refusal has to remain the last refused case
  // in the table. Its "+" signs come out as spaces.
  EXPECT_EQ(loginNotice().toStdString(), "Email link is invalid or has expired");
}

TEST_F(AuthLinksCloudTest, AConfirmationLinkSignsInAndAnotherLinkWaitsForIt) {
  // Confirmation has to be switched on for a mail to be sent at all. A server of its own leaves
  // the shared one's settings alone, while latestMail still finds the mail through the fixture's
  // database.
  const QString server = cloud.startExtraServer([](cloud::ServerConfig& c) { c.autoConfirm = false; });
  start(server);
  AuthDeps deps;
  deps.client = client;
  deps.auth = std::make_shared<backend::AuthService>(client, nullptr);
  deps.clock = std::make_shared<SteppedTimers>();
  // Does nothing, so any page change seen below comes from the container's router and not from
  // this screen.
  deps.navigate = [](const std::string&) {};
  RegisterScreen registration(deps);
  registration.emailField()->setText("fresh@example.com");
  registration.passwordField()->setText("password-123");
  registration.confirmField()->setText("password-123");
  tap(registration.createButton());
  cloud.waitUntil([&] { return !registration.loading(); });
  ASSERT_EQ(registration.successText(), "Check your email for a verification link.");
  const std::string back = follow(latestMail("confirmation", "fresh@example.com"), server);
  // This link carries a code for the app to exchange, not finished tokens. The type tells it apart
  // from a recovery, which would ask for a new password.
  ASSERT_NE(back.find("?code="), std::string::npos) << back;
  ASSERT_NE(back.find("type=signup"), std::string::npos) << back;

  // Two links at once: the second waits for the first, then finds the person signed in.
  std::vector<Outcome> outcomes;
  app::openAuthLink(*container, QString::fromStdString(back), [&](const Outcome& o) { outcomes.push_back(o); });
  // Opened before the first has answered. Its token is made up, so an answer about being signed
  // in, and not about the token, shows that it was judged after the first link had finished.
  app::openAuthLink(*container, QStringLiteral("io.supabase.vornplix://login-callback?token_hash=abc&type=recovery"),
                    [&](const Outcome& o) { outcomes.push_back(o); });
  cloud.waitUntil([&] { return outcomes.size() == 2; });
  EXPECT_EQ(outcomes[0].result, Outcome::Result::signedIn) << outcomes[0].message;
  // The password was chosen at registration, so none is asked for, unlike after a recovery or an
  // invitation.
  EXPECT_FALSE(outcomes[0].mustSetPassword);
  EXPECT_EQ(outcomes[1].message, backend::kLinkWhileSignedInMessage);
  ASSERT_TRUE(client->currentSession());
  EXPECT_EQ(client->currentSession()->email(), "fresh@example.com");
  cloud.waitUntil([&] { return location() == "/dashboard" || location() == "/mode-selection"; });
}

TEST_F(AuthLinksCloudTest, AProvisionedAccountSetsItsPasswordFromItsMailThenSignsInWithIt) {
  const auto owner = cloud.makeUser("owner@example.com");
  cloud.makeTeam(owner.userId, "Desk");
  HttpCall add;
  add.method = "POST";
  add.path = "/functions/v1/team-admin";
  add.headers = {{"Content-Type", "application/json"}};
  add.bearer = owner.accessToken;
  // The address goes in with capitals, and the mail is looked up below in lower case, so the test
  // also relies on the server storing it in lower case.
  add.body = QByteArray::fromStdString(
      ojson{{"action", "add-by-email"}, {"email", "Hired@Example.com"}, {"role", "trader"}}.dump());
  ASSERT_EQ(cloud.call(add).status, 200);
  start(cloud.baseUrl());
  const std::string back = follow(latestMail("invite", "hired@example.com"), cloud.baseUrl());
  const Outcome opened = open(back);
  ASSERT_EQ(opened.result, Outcome::Result::signedIn) << opened.message;
  EXPECT_TRUE(opened.mustSetPassword);
  cloud.waitUntil([&] { return location() == app::kSetPasswordLocation; });
  // Every other page leads back to it until the password is set.
  container->read(app::routerProvider)->go("/settings");
  // Checked without a wait: the redirect has to be settled by the time go() returns.
  EXPECT_EQ(location(), app::kSetPasswordLocation);
  setPassword("hired-pass-4");
  // The mark that forces a new password has to be gone for a new session as well, not just for the
  // one that set it.
  signOutAndBackIn("hired@example.com", "hired-pass-4");
}

TEST_F(AuthLinksCloudTest, TheSignInPageSaysWhyTheSessionEndedOrWasNotKept) {
  const auto user = cloud.makeUser("twice@example.com");
  start(cloud.baseUrl());
  // A session of its own, apart from the one makeUser returned. The logout below uses the other
  // session's token, and the global scope ends this one too.
  ASSERT_FALSE(signIn(*client, user.email, user.password).error);
  cloud.waitUntil([&] { return location() != "/auth/login"; });
  // Signed out everywhere from another device: this one learns it at its next refresh.
  HttpCall logout;
  logout.method = "POST";
  logout.path = "/auth/v1/logout?scope=global";
  logout.bearer = user.accessToken;
  ASSERT_EQ(cloud.call(logout).status, 204);
  std::optional<backend::AuthResponse> refreshed;
  // The client is not told about the logout and still holds its session; asking for a refresh is
  // what makes it find out. The test waits for the router too, as the notice belongs to the
  // sign-in page.
  client->refreshSession([&](const backend::AuthResponse& r) { refreshed = r; });
  cloud.waitUntil([&] { return refreshed.has_value() && location() == "/auth/login"; });
  EXPECT_EQ(loginNotice("auth_login_session_ended").toStdString(), state::kSessionEndedNotice);
  // The next sign-in clears it.
  ASSERT_FALSE(signIn(*client, user.email, user.password).error);
  // Read from the provider, because the router has left the sign-in page by now.
  EXPECT_TRUE(container->read(state::signInNoticeProvider).empty());

  // A desktop that could keep nothing, with the file refused, says so at the next start.
  prefs->setBool(backend::FallbackCredentialStore::kAllowFileKey, false);
  // Set together with the refusal above: one says the file may not be used, the other that the
  // last session was not kept. Both live in prefs, which the restart carries over.
  prefs->setBool(backend::FallbackCredentialStore::kNotKeptKey, true);
  // The client is signed in at this point, and start() waits for the sign-in page, so the restart
  // gets an empty storage, as on a desktop that kept nothing.
  storage = std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
  start(cloud.baseUrl());
  EXPECT_EQ(loginNotice().toStdString(), state::kSessionNotKeptNotice);
}

}  // namespace
}  // namespace vp::test

// The signed-out pages and the profile against the real server: sign-in moving the router,
// deleted accounts sent to recovery, confirmation by mail, recovery by code, the reset link,
// and the profile row made once per account.
#include <QApplication>
#include <QNetworkAccessManager>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "app/router/app_router.h"
#include "app/router/route_screens.h"
#include "domain/utils/time_utils.h"
#include "presentation/screens/auth/account_recovery_screen.h"
#include "presentation/screens/auth/forgot_password_screen.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/auth/register_screen.h"
#include "presentation/theme/app_theme.h"
#include "presentation/widgets/auth_button.h"
#include "presentation/widgets/auth_form_field.h"
#include "server_config.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/cloud_test_support.h"
#include "state/providers/auth_state_provider.h"
#include "state/providers/profile_provider.h"
#include "state/providers/supabase_config_provider.h"
#include "support/live_session_fakes.h"

namespace vp::test {
namespace {

using ojson = nlohmann::ordered_json;

// The pages need a GUI application; made before the fixture would make a plain one.
[[maybe_unused]] const bool kGuiApplication = [] {
  // Qt picks its platform plugin while the QApplication is being constructed, so the variable has
  // to be set before that. A value that is already set is kept, so the tests can still be run on a
  // real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps a reference to argc and the argv pointer for its whole life, so these are
  // static; plain locals would be gone once the lambda returns.
  static int argc = 1;
  static char name[] = "vp_cloud_client_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) AppTheme::installDark(*new QApplication(argc, argv));
  return true;
}();

class AuthScreensCloudTest : public ::testing::Test {
 protected:
  CloudFixture& cloud = CloudFixture::instance();
  // Made once per test and handed to each client that start() builds, so successive clients in one
  // test share the same in-memory session store.
  std::shared_ptr<backend::SessionStorage> storage =
      std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
  std::shared_ptr<backend::CloudClient> client;
  std::unique_ptr<state::ProviderContainer> container;
  // Declared after the container, so even plain member destruction drops the subscriptions first.
  std::vector<state::Subscription> subscriptions;
  // Timers given to the pages run on this clock and fire only when a test advances it. Waits
  // inside the real server are not affected by it.
  std::shared_ptr<SteppedTimers> clock = std::make_shared<SteppedTimers>();
  // Collects the locations that pages built with deps() ask for. Those pages do not move the
  // router; only the sign-in test, which builds its page through the container, checks that.
  std::vector<std::string> visited;

  void SetUp() override { cloud.resetData(); }
  void TearDown() override {
    subscriptions.clear();
    container.reset();
  }
  // A root container over a client of `url`, its router listened to as the window does.
  void start(const QString& url) {
    // A test may call start() several times, as the profile test does, so the old subscriptions
    // and container are taken down before the client is replaced.
    subscriptions.clear();
    container.reset();
    client = makeClient(url, storage);
    // The override makes the providers use the very client that deps() gives the pages, so a
    // sign-in on either side is seen by both.
    container = std::make_unique<state::ProviderContainer>(
        std::vector<state::Override>{state::supabaseClientProvider.overrideWithValue(client)});
    // Listening comes before initialize(), so whatever session state that call announces meets a
    // router that is already built.
    subscriptions.push_back(container->listen(app::routerProvider, [](const auto&) {}));
    client->initialize();
  }
  std::string location() { return container->read(app::routerProvider)->location(); }
  // Needs start() first, because the client is null until then. The service gets no web helper, so
  // Google sign-in is not for pages built here. The navigate callback holds `this`, so a page must
  // not outlive the fixture.
  AuthDeps deps() {
    AuthDeps d;
    d.client = client;
    d.auth = std::make_shared<backend::AuthService>(client, nullptr);
    d.clock = clock;
    d.navigate = [this](const std::string& l) { visited.push_back(l); };
    return d;
  }
  // Goes through the server's own function with the user's token instead of editing the table, so
  // the deletion date is the one the server sets. ASSERT_EQ leaves only this helper, which is why
  // it returns void.
  void deleteAccount(const CloudSession& user) {
    HttpCall call;
    call.method = "POST";
    call.path = "/functions/v1/delete-account";
    call.body = QByteArray::fromStdString(ojson{{"confirmEmail", user.email}}.dump());
    call.headers = {{"Content-Type", "application/json"}};
    call.bearer = user.accessToken;
    ASSERT_EQ(cloud.call(call).status, 200);
  }
  // Formats the column in UTC with milliseconds so that it can be compared for equality with the
  // deadline a page received. Text that does not parse becomes 0, which the caller's check against
  // the present time catches.
  int64_t scheduledDeleteMs(const CloudSession& user) {
    const std::string at = cloud.sql("select to_char(scheduled_hard_delete_at at time zone 'UTC', "
                                     "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') from auth.users where id = '" +
                                     user.userId + "'")
                               .at(0);
    return parseIso8601Ms(at).value_or(0);
  }
  // Takes the highest id as the newest mail. No mail at all gives an empty string, which the reset
  // test uses to show that nothing was sent.
  std::string latestMail(const std::string& column, const std::string& email) {
    const auto rows = cloud.sql("select " + column + " from auth.mail_outbox where email = '" + email +
                                "' order by id desc limit 1");
    return rows.empty() ? std::string() : rows[0];
  }
  // Sends a real mouse click to the middle of the widget, so a button that ignores presses is
  // tested as the user meets it.
  static void tap(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
};

// Both cases share one container, and the wrong password must come first: a successful sign-in
// leaves /auth/login, and each page is built from the router's present location.
TEST_F(AuthScreensCloudTest, SignInMovesTheRouterOrShowsTheServersMessage) {
  const auto user = cloud.makeUser();
  struct Case {
    const char* name;
    std::string password;
    const char* error;  // empty: signed in
  };
  const Case cases[] = {
      {"wrong password", "not-the-password", "Invalid login credentials"},
      {"right password", user.password, ""},
  };
  start(cloud.baseUrl());
  cloud.waitUntil([&] { return location() == "/auth/login"; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built by the route factory from the container, not from deps(), so the page's sign-in works
    // on the client that the router follows.
    std::unique_ptr<QWidget> page(app::buildRouteScreen(container.get(), location(), nullptr));
    auto* login = qobject_cast<LoginScreen*>(page.get());
    ASSERT_NE(login, nullptr);
    // The blanks around the address must be trimmed by the page, otherwise the right password
    // would fail too.
    login->emailField()->setText(QString::fromStdString("  " + user.email + " "));
    login->passwordField()->setText(QString::fromStdString(c.password));
    tap(login->signInButton());
    cloud.waitUntil([&] { return !login->loading(); });
    if (*c.error) {
      EXPECT_EQ(login->errorText(), c.error);
      EXPECT_EQ(location(), "/auth/login");
    } else {
      // The router may follow a moment after loading ends, so it gets its own wait. Either landing
      // page counts as signed in.
      cloud.waitUntil([&] { return location() == "/dashboard" || location() == "/mode-selection"; });
      EXPECT_TRUE(login->errorText().isEmpty());
    }
  }
}

TEST_F(AuthScreensCloudTest, ALimitedSignInShowsTheServersWaitThenTheRightPasswordGetsIn) {
  const auto user = cloud.makeUser("hasty@example.com");
  // The extra server knows the accounts made through the shared fixture, so the user above can
  // sign in on it. Its limits are set to their defaults first, then only the one for sign-ins per
  // account is changed.
  const QString server = cloud.startExtraServer([](cloud::ServerConfig& c) {
    c.authRateLimits = cloud::AuthRateLimits{};
    c.authRateLimits.signInPerAccount = {2, 4};
  });
  start(server);
  cloud.waitUntil([&] { return location() == "/auth/login"; });
  LoginScreen login(deps());
  // Fills both fields again on each try and returns the error text, so an empty result means the
  // sign-in went through.
  const auto tryPassword = [&](const std::string& password) {
    login.emailField()->setText(QString::fromStdString(user.email));
    login.passwordField()->setText(QString::fromStdString(password));
    tap(login.signInButton());
    cloud.waitUntil([&] { return !login.loading(); });
    return login.errorText();
  };
  QString shown;
  // Stops at the first limit message instead of counting on a certain try to trigger it. Ten tries
  // bound the loop if the limit never comes.
  for (int tries = 0; tries < 10 && !shown.startsWith("Request rate limit reached"); ++tries) {
    shown = tryPassword("not-the-password");
  }
  ASSERT_TRUE(shown.startsWith("Request rate limit reached. Try again in ")) << shown.toStdString();
  // While the limit holds, even the right password is turned away, and no session may appear.
  EXPECT_TRUE(tryPassword(user.password).startsWith("Request rate limit reached")) << "the limit holds";
  EXPECT_FALSE(client->currentSession());
  // Removes the fixed words and reads the first word of the rest: if that begins with "3 ", the
  // wait is 3. Text that is no number gives 0 and fails the check below.
  const int wait = QString(shown).remove("Request rate limit reached. Try again in ").section(' ', 0, 0).toInt();
  ASSERT_GE(wait, 1) << shown.toStdString();
  // The limit runs on the server's real time, so the stepped clock cannot shorten it. A wait of 3
  // seconds means sleeping 3200 ms, the last 200 being a margin.
  QTest::qWait(1000 * wait + 200);
  EXPECT_TRUE(tryPassword(user.password).isEmpty());
  EXPECT_TRUE(client->currentSession());
}

TEST_F(AuthScreensCloudTest, DeletedAccountsGoToRecoveryFromBothDoors) {
  const auto user = cloud.makeUser("deleted.user@example.com");
  deleteAccount(user);
  const int64_t deadline = scheduledDeleteMs(user);
  ASSERT_GT(deadline, nowMs());
  start(cloud.baseUrl());
  {
    LoginScreen login(deps());
    // Differs from the stored address in case and has a trailing blank: the server must still find
    // the account, while the page trims the blank and keeps the case.
    login.emailField()->setText("Deleted.User@example.com ");
    login.passwordField()->setText(QString::fromStdString(user.password));
    tap(login.signInButton());
    cloud.waitUntil([&] { return !login.loading(); });
  }
  {
    RegisterScreen registration(deps());
    registration.emailField()->setText("deleted.user@example.com");
    // Not the account's password: at sign-up the taken address alone leads to the recovery check.
    registration.passwordField()->setText("another-password");
    registration.confirmField()->setText("another-password");
    tap(registration.createButton());
    cloud.waitUntil([&] { return !registration.loading(); });
  }
  // One entry per door, in order, so visited[0] below is the one from the sign-in page.
  ASSERT_EQ(visited.size(), 2u);
  for (const std::string& where : visited) {
    // Parsed before comparing, because the two locations carry the address in different case and
    // are not equal as strings.
    const auto loc = app::parseLocation(where);
    EXPECT_EQ(loc.path, "/auth/recover");
    const auto args = app::recoverArgsFrom(loc);
    EXPECT_EQ(args.deadlineMs, deadline) << where;
  }
  EXPECT_EQ(app::recoverArgsFrom(app::parseLocation(visited[0])).email, "Deleted.User@example.com");

  // A live account that is already registered is not recoverable: the server's message.
  const auto live = cloud.makeUser("live.user@example.com");
  RegisterScreen registration(deps());
  registration.emailField()->setText("live.user@example.com");
  registration.passwordField()->setText("password-123");
  registration.confirmField()->setText("password-123");
  tap(registration.createButton());
  cloud.waitUntil([&] { return !registration.loading(); });
  EXPECT_EQ(registration.errorText(), "User already registered");
  EXPECT_EQ(visited.size(), 2u);
}

TEST_F(AuthScreensCloudTest, WithoutAutoConfirmTheMailedLinkCompletesTheCodeExchange) {
  const QString server = cloud.startExtraServer([](cloud::ServerConfig& c) { c.autoConfirm = false; });
  start(server);
  RegisterScreen registration(deps());
  registration.emailField()->setText("confirm.me@example.com");
  registration.passwordField()->setText("password-123");
  registration.confirmField()->setText("password-123");
  tap(registration.createButton());
  cloud.waitUntil([&] { return !registration.loading(); });
  EXPECT_EQ(registration.successText(), "Check your email for a verification link.");
  EXPECT_FALSE(client->currentSession());

  // The link is read from the server's outbox table, so the test needs no mailbox.
  const QUrl link(QString::fromStdString(latestMail("link", "confirm.me@example.com")));
  HttpCall follow;
  // The call takes a path and a base address separately, so the link is split. FullyEncoded keeps
  // its percent escapes, so a redirect address inside the query stays one value.
  follow.path = link.path() + "?" + link.query(QUrl::FullyEncoded);
  follow.baseUrl = server;
  const HttpReply answer = cloud.call(follow);
  // The redirect is checked, not followed: its target is the app's own callback address, which no
  // HTTP call could open, and the code is read from it.
  ASSERT_EQ(answer.status, 303) << answer.body.toStdString();
  const QUrl back(QString::fromUtf8(answer.header("location").value_or("")));
  EXPECT_TRUE(back.toString().startsWith(backend::kOAuthRedirect));
  const std::string code = QUrlQuery(back).queryItemValue("code").toStdString();
  ASSERT_FALSE(code.empty());
  std::optional<backend::AuthResponse> exchanged;
  // The exchange runs on the same client that signed up. The callback writes to a local by
  // reference, so the wait has to end before the test leaves this scope.
  client->exchangeCodeForSession(code, [&](const backend::AuthResponse& r) { exchanged = r; });
  cloud.waitUntil([&] { return exchanged.has_value(); });
  ASSERT_FALSE(exchanged->error) << exchanged->error->message;
  ASSERT_TRUE(client->currentSession());
  EXPECT_EQ(client->currentSession()->email(), "confirm.me@example.com");
}

TEST_F(AuthScreensCloudTest, RecoveryByMailedCodeThenSignIn) {
  const auto user = cloud.makeUser("come.back@example.com");
  deleteAccount(user);
  start(cloud.baseUrl());
  // Built directly with the address and deadline that the recovery route would otherwise carry.
  auto screen = std::make_unique<AccountRecoveryScreen>(deps(), user.email, scheduledDeleteMs(user));
  tap(screen->sendButton());
  cloud.waitUntil([&] { return !screen->sending(); });
  ASSERT_TRUE(screen->codeSent()) << screen->errorText().toStdString();
  const std::string code = cloud.sql(
      "select code from auth.mail_outbox where kind = 'account_recovery' order by id desc limit 1").at(0);
  ASSERT_EQ(code.size(), 6u);

  // A wrong code comes back as the function's text and can be corrected.
  const std::string wrong = code == "000000" ? "111111" : "000000";
  screen->codeField()->setText(QString::fromStdString(wrong));
  tap(screen->confirmButton());
  cloud.waitUntil([&] { return !screen->confirming(); });
  EXPECT_EQ(screen->errorText(), "Invalid or expired code");

  // The same page takes the right code after the failure, and the blanks around it are ignored.
  screen->codeField()->setText(QString::fromStdString(" " + code + " "));
  tap(screen->confirmButton());
  cloud.waitUntil([&] { return !screen->confirming(); });
  EXPECT_EQ(screen->infoText(), "Account recovered. You can now sign in.");
  // The page first shows its message and leaves only after a pause on the stepped clock, so
  // nothing may have been visited yet.
  EXPECT_TRUE(visited.empty());
  clock->advance(kRecoveredPauseMs);
  ASSERT_EQ(visited.size(), 1u);
  // The address travels as a query value, so its @ is written as %40.
  EXPECT_EQ(visited[0], "/auth/login?recovered=1&email=come.back%40example.com");
  // The old password works again, which shows that the account itself is back and not only the
  // page's message.
  EXPECT_FALSE(signIn(*client, user.email, user.password).error);
}

TEST_F(AuthScreensCloudTest, ResetLinkAnswersAlikeForEveryAddress) {
  cloud.makeUser("has.account@example.com");
  // Stands between client and server and counts the requests passing through, while the real
  // server still answers.
  CuttingRelay relay(portOf(cloud.baseUrl()));
  start(relay.baseUrl());
  std::vector<QString> answers;
  for (const char* email : {"has.account@example.com", "nobody@example.com"}) {
    ForgotPasswordScreen page(deps());
    page.emailField()->setText(QString::fromLatin1(email));
    tap(page.sendButton());
    cloud.waitUntil([&] { return !page.loading(); });
    EXPECT_TRUE(page.errorText().isEmpty()) << page.errorText().toStdString();
    answers.push_back(page.successText());
  }
  EXPECT_EQ(answers[0], "If an account exists with this email, you will receive a password reset link.");
  EXPECT_EQ(answers[0], answers[1]);
  EXPECT_EQ(relay.countRequests("POST /auth/v1/recover"), 2) << "one call per press";
  // The only difference between the two addresses is in the outbox: a mail for the account, none
  // for the unknown address.
  EXPECT_FALSE(latestMail("link", "has.account@example.com").empty());
  EXPECT_TRUE(latestMail("link", "nobody@example.com").empty());
}

TEST_F(AuthScreensCloudTest, ProfileIsMadeOnceAndOnlyItsOwnerReadsIt) {
  const auto user = cloud.makeUser("ann.lee@example.com");
  const auto other = cloud.makeUser("someone@example.com");
  // Every call starts with a new container and client, so the profile is fetched again and not
  // taken from the state of the sign-in before.
  const auto profileOf = [&](const CloudSession& who) {
    start(cloud.baseUrl());
    EXPECT_FALSE(signIn(*client, who.email, who.password).error);
    cloud.waitUntil([&] { return !container->read(state::profileProvider).isLoading(); });
    return container->read(state::profileProvider);
  };
  // The second sign-in must find the row that the first one left; the count below would show a
  // second row.
  for (int signIns = 1; signIns <= 2; ++signIns) {
    SCOPED_TRACE(signIns);
    const auto value = profileOf(user);
    // The loaded value can itself be empty, so both the load and the profile inside it are checked
    // before it is used.
    ASSERT_TRUE(value.hasValue() && *value.value) << value.error;
    EXPECT_EQ((*value.value)->id, user.userId);
    // Without a full name the display name is the part of the address before the @.
    EXPECT_EQ((*value.value)->displayName, "ann.lee");
    EXPECT_EQ((*value.value)->timezone, "America/Chicago");
    EXPECT_EQ((*value.value)->role, "trader");
    EXPECT_EQ(cloud.sql("select count(*) from public.profiles where id = '" + user.userId + "'").at(0), "1");
  }
  HttpCall read;
  read.path = QString::fromStdString("/rest/v1/profiles?select=*&id=eq." + user.userId);
  read.bearer = other.accessToken;
  const HttpReply foreign = cloud.call(read);
  // Another user's read is not refused but comes back as an empty list, so the status alone would
  // not show that the row is hidden.
  EXPECT_EQ(foreign.status, 200);
  EXPECT_EQ(foreign.json(), ojson::array());

  // A Google account's full name.
  HttpCall signUp;
  signUp.method = "POST";
  signUp.path = "/auth/v1/signup";
  signUp.headers = {{"Content-Type", "application/json"}};
  // Sent as a raw call because the sign-up needs the full name in its data member, where the
  // server looks for it when it makes the profile.
  signUp.body = R"({"email":"g.user@example.com","password":"password-123","data":{"full_name":"Ann Lee"}})";
  ASSERT_EQ(cloud.call(signUp).status, 200);
  // Only the address and password are filled in, since profileOf reads nothing else.
  const auto google = profileOf(CloudSession{{}, "g.user@example.com", "password-123", {}, {}});
  ASSERT_TRUE(google.hasValue() && *google.value) << google.error;
  // The given name wins over the address, which would have made it "g.user".
  EXPECT_EQ((*google.value)->displayName, "Ann Lee");
}

}  // namespace
}  // namespace vp::test

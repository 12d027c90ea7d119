// The signed-out pages against a scripted server: field rules, busy buttons, the recovery
// check and its time-out, the recovery page's code and cooldown, Google's outcomes, long
// server messages, and pictures of each page.
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <date/tz.h>

#include "app/router/route_screens.h"
#include "domain/utils/time_utils.h"
#include "services/cloud/held_http_server.h"
#include "support/scripted_http_server.h"
#include "presentation/kit_test_support.h"
#include "presentation/screens/auth/account_recovery_screen.h"
#include "presentation/screens/auth/forgot_password_screen.h"
#include "presentation/screens/auth/login_screen.h"
#include "presentation/screens/auth/register_screen.h"
#include "presentation/screens/auth/widgets/auth_page_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/auth_button.h"
#include "presentation/widgets/auth_form_field.h"
#include "presentation/widgets/oauth_button.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/cloud_client.h"
#include "services/cloud/session_storage.h"
#include "services/platform/credential_store.h"
#include "services/platform/web_auth_helper.h"
#include "support/live_session_fakes.h"
#include "support/screens_dir.h"

namespace vp::test {
namespace {

using ojson = nlohmann::ordered_json;

// Sign-in errors arrive as error and error_description, while the sign-up answer below uses code,
// error_code and msg. The pages have to recognise both shapes.
const char* const kBanned = R"({"error":"invalid_grant","error_description":"User is banned"})";
// Expected at sign-in whenever the recovery check ends without a usable deadline, whether the
// answer was no, an error or nothing at all.
const char* const kExpired = "This account has been deactivated. Its recovery window has expired.";
const char* const kRegistered = R"({"code":422,"error_code":"user_already_exists","msg":"User already registered"})";

// Tests script an answer per method and path, mount a page in the window, press its buttons and
// compare what the server received with what the page shows. An entry of nullopt leaves the
// request unanswered. Time-outs and cooldowns of the pages run on the stepped clock, while network
// replies need real event processing through waitFor.
class AuthScreensTest : public ::testing::Test {
 protected:
  ScriptedHttpServer server;
  std::shared_ptr<SteppedTimers> clock = std::make_shared<SteppedTimers>();
  // Records the addresses it is asked to open and gives the outcome a test has set. With none set,
  // the Google sign-in simply stays running.
  std::shared_ptr<backend::ScriptedWebAuthHelper> webAuth = std::make_shared<backend::ScriptedWebAuthHelper>();
  std::shared_ptr<backend::CloudClient> client;
  // Navigation is only recorded, so a page stays mounted after it has asked to leave and can still
  // be examined.
  std::vector<std::string> visited;
  // Parent of every mounted page, so pages that a test does not delete itself go with it.
  std::unique_ptr<QWidget> window;

  void SetUp() override {
    // deps() reads this member when a page is mounted, so a test that needs another client must
    // replace it before mount().
    client = clientAt(server.baseUrl());
    window = std::make_unique<QWidget>();
    window->resize(800, 900);
  }
  void TearDown() override {
    // The pages go first and their pending events are run off while the test clock and zone still
    // hold. The resets below matter because both settings are global and would reach the next
    // test.
    window.reset();
    settle();
    setClockForTesting({});
    setLocalZoneForTesting(nullptr);
  }
  static std::shared_ptr<backend::CloudClient> clientAt(const QString& url) {
    // A new in-memory store for each client, so no session carries over from one to another.
    auto storage = std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
    return std::make_shared<backend::CloudClient>(
        backend::CloudClient::Options{url.toStdString(), "test-key", storage, false});
  }
  AuthDeps deps() {
    AuthDeps d;
    d.client = client;
    d.auth = std::make_shared<backend::AuthService>(client, webAuth);
    d.clock = clock;
    d.navigate = [this](const std::string& location) { visited.push_back(location); };
    return d;
  }
  // Puts the caller's arguments between the dependencies and the parent:
  // mount<AccountRecoveryScreen>(email, deadline) constructs it with deps(), email, deadline and
  // the window. The window owns the result. A test may delete it earlier, because a deleted
  // QObject takes itself off its parent's list.
  template <class Screen, class... Args>
  Screen* mount(Args&&... args) {
    auto* screen = new Screen(deps(), std::forward<Args>(args)..., window.get());
    // The window has no layout, so the page is sized by hand. Settling afterwards lets the widgets
    // reach their places before tap() aims at their centres.
    screen->setGeometry(window->rect());
    screen->show();
    window->show();
    settle();
    return screen;
  }
  // Runs events until `done` or about five seconds passed.
  static bool waitFor(const std::function<bool()>& done) {
    // 500 rounds of 10 ms make the five seconds. qWait runs the event loop, without which no reply
    // could arrive. The condition is asked once more at the end, so a change during the last round
    // still counts.
    for (int i = 0; i < 500 && !done(); ++i) QTest::qWait(10);
    return done();
  }
  // Sets the text in one go, without key events.
  static void type(AuthFormField* field, const QString& text) { field->setText(text); }
  static void tap(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
  // The picture is written for people to look at; nothing compares it with an earlier one.
  static void grab(QWidget* w, const char* name) { w->grab().save(screensDir() + "/" + name + ".png"); }
};

// ---- field rules ----

struct FieldCase {
  const char* name;
  bool signUp;
  const char* email;
  const char* password;
  // Used for sign-up only, since the sign-in page has no confirmation field.
  const char* confirm;
  // In these three an empty string means that the field must show no message.
  const char* emailError;
  const char* passwordError;
  const char* confirmError;
};

// Sign-in trims the address and wants any password of at least one character, blanks included.
// Sign-up counts blanks towards the length, so seven fail and eight pass, and compares the
// confirmation exactly. With everything empty there is no mismatch message, because two empty
// passwords are equal.
const FieldCase kFieldCases[] = {
    {"sign-in: all empty", false, "", "", "", "Email is required", "Password is required", ""},
    {"sign-in: blank e-mail", false, "   ", "x", "", "Email is required", "", ""},
    {"sign-in: blank password counts", false, "a@b.c", "   ", "", "", "", ""},
    {"sign-in: short password passes", false, "a@b.c", "1", "", "", "", ""},
    {"sign-up: all empty", true, "", "", "", "Email is required", "Password is required", ""},
    {"sign-up: seven characters", true, "a@b.c", "1234567", "1234567", "", "Password must be at least 8 characters", ""},
    {"sign-up: seven blanks", true, "a@b.c", "       ", "       ", "", "Password must be at least 8 characters", ""},
    {"sign-up: eight blanks pass", true, "a@b.c", "        ", "        ", "", "", ""},
    {"sign-up: mismatch", true, "a@b.c", "password-1", "password-2", "", "", "Passwords do not match"},
    {"sign-up: mismatch by a blank", true, "a@b.c", "password-1", "password-1 ", "", "", "Passwords do not match"},
    {"sign-up: no form check of the address", true, "not an address", "password-1", "password-1", "", "", ""},
};

TEST_F(AuthScreensTest, FieldRulesShowTheirMessagesOnlyOnPress) {
  for (const auto& c : kFieldCases) {
    SCOPED_TRACE(c.name);
    // Only confirm starts as null, because the sign-in branch never sets it; the other two are set
    // in both branches.
    AuthFormField *email, *password, *confirm = nullptr;
    QWidget* button;
    QWidget* screen;
    if (c.signUp) {
      auto* s = mount<RegisterScreen>();
      email = s->emailField(), password = s->passwordField(), confirm = s->confirmField(), button = s->createButton();
      screen = s;
    } else {
      auto* s = mount<LoginScreen>();
      email = s->emailField(), password = s->passwordField(), button = s->signInButton();
      screen = s;
    }
    type(email, c.email);
    type(password, c.password);
    if (confirm) type(confirm, c.confirm);
    EXPECT_TRUE(email->errorText().isEmpty()) << "no check while typing";
    // The server's list grows over all cases, so each case compares with the count before its own
    // press.
    const size_t before = server.requests.size();
    tap(button);
    EXPECT_EQ(email->errorText(), QString(c.emailError));
    EXPECT_EQ(password->errorText(), QString(c.passwordError));
    if (confirm) { EXPECT_EQ(confirm->errorText(), QString(c.confirmError)); }
    // The form counts as valid exactly when the case expects no message in any field.
    const bool valid = !*c.emailError && !*c.passwordError && !*c.confirmError;
    // A valid form waits here for its request to arrive. An invalid one has nothing to wait for,
    // so the condition holds at once.
    waitFor([&] { return server.requests.size() > before || !valid; });
    EXPECT_EQ(server.requests.size() > before, valid) << "only a valid form is sent";
    delete screen;
  }
}

TEST_F(AuthScreensTest, EmailGoesTrimmedAndPasswordsAsTyped) {
  // A refusal keeps the page in place; what matters here is the body it sent.
  server.script["POST /auth/v1/token"] = ScriptedAnswer{400, R"({"error":"invalid_grant","error_description":"Invalid login credentials"})"};
  auto* s = mount<LoginScreen>();
  type(s->emailField(), "  Ann@Example.com ");
  type(s->passwordField(), " secret ");
  tap(s->signInButton());
  ASSERT_TRUE(waitFor([&] { return !s->loading(); }));
  ASSERT_EQ(server.bodies.size(), 1u);
  const ojson body = ojson::parse(server.bodies[0]);
  // Trimmed, but with its capitals kept.
  EXPECT_EQ(body["email"], "Ann@Example.com");
  // Blanks can be part of a password, so they must reach the server.
  EXPECT_EQ(body["password"], " secret ");
  EXPECT_EQ(s->errorText(), "Invalid login credentials");
}

// ---- busy buttons ----

TEST_F(AuthScreensTest, ASecondTapWhileBusyDoesNothing) {
  // With no answer to any of these calls, each page stays busy for as long as the case needs.
  server.script["POST /auth/v1/token"] = std::nullopt;
  server.script["POST /auth/v1/signup"] = std::nullopt;
  server.script["POST /auth/v1/recover"] = std::nullopt;
  server.script["POST /functions/v1/account-recovery"] = std::nullopt;
  struct Case {
    const char* name;
    // Mounts, fills and presses once; gives the page and its button.
    std::function<std::pair<QWidget*, PrimaryButton*>()> press;
    const char* request;
  };
  const Case cases[] = {
      {"sign in", [&]() -> std::pair<QWidget*, PrimaryButton*> {
         auto* s = mount<LoginScreen>();
         type(s->emailField(), "a@b.c"), type(s->passwordField(), "password-1");
         tap(s->signInButton());
         return {s, s->signInButton()};
       }, "POST /auth/v1/token"},
      {"sign up", [&]() -> std::pair<QWidget*, PrimaryButton*> {
         auto* s = mount<RegisterScreen>();
         type(s->emailField(), "a@b.c"), type(s->passwordField(), "password-1"), type(s->confirmField(), "password-1");
         tap(s->createButton());
         return {s, s->createButton()};
       }, "POST /auth/v1/signup"},
      {"reset link", [&]() -> std::pair<QWidget*, PrimaryButton*> {
         auto* s = mount<ForgotPasswordScreen>();
         type(s->emailField(), "a@b.c");
         tap(s->sendButton());
         return {s, s->sendButton()};
       }, "POST /auth/v1/recover"},
      {"recovery code", [&]() -> std::pair<QWidget*, PrimaryButton*> {
         // Both arguments are written with their types because mount() deduces them; a bare {} for
         // the missing deadline could not be deduced.
         auto* s = mount<AccountRecoveryScreen>(std::string("a@b.c"), std::optional<int64_t>());
         tap(s->sendButton());
         return {s, s->sendButton()};
       }, "POST /functions/v1/account-recovery"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.requests.clear();
    auto [page, button] = c.press();
    // The first request must have arrived before the second tap, otherwise the count could not
    // tell the two apart.
    ASSERT_TRUE(waitFor([&] { return server.count(c.request) == 1; }));
    EXPECT_TRUE(button->isLoading());
    tap(button);
    // Gives a wrongly sent second request the time to reach the server before the count.
    QTest::qWait(100);
    EXPECT_EQ(server.count(c.request), 1);
    delete page;
  }
  // Google has its own flag and leaves the e-mail button alone.
  auto* s = mount<LoginScreen>();
  // Two taps, one opened address: the helper has no outcome set, so the first sign-in is still
  // running at the second tap.
  tap(s->googleButton());
  tap(s->googleButton());
  EXPECT_EQ(webAuth->urls.size(), 1u);
  EXPECT_TRUE(s->googleButton()->isLoading());
  EXPECT_FALSE(s->signInButton()->isLoading());
}

// ---- the recovery check ----

TEST_F(AuthScreensTest, RecoveryDeadlineOfACheckAnswer) {
  // Fixed because an answer without a date gets a deadline counted from now: 1,700,000,000,000
  // plus 2,592,000,000 ms, which is 30 days, gives 1,702,592,000,000.
  setClockForTesting([] { return int64_t(1'700'000'000'000); });
  struct Case {
    const char* name;
    const char* answer;
    std::optional<int64_t> deadline;
  };
  // A missing or null date falls back to 30 days, but a date that is there and cannot be read
  // gives no deadline at all. The flag must be the boolean true, not text, and the answer must be
  // an object; a list counts as not recoverable.
  const Case cases[] = {
      {"recoverable with a date", R"({"recoverable":true,"scheduledHardDeleteAt":"2025-03-07T23:30:00Z"})",
       int64_t(1741390200000)},
      {"recoverable without a date", R"({"recoverable":true})", int64_t(1'700'000'000'000) + 2'592'000'000},
      {"recoverable with a null date", R"({"recoverable":true,"scheduledHardDeleteAt":null})",
       int64_t(1'700'000'000'000) + 2'592'000'000},
      {"date that does not parse", R"({"recoverable":true,"scheduledHardDeleteAt":"soon"})", std::nullopt},
      {"not recoverable", R"({"recoverable":false,"scheduledHardDeleteAt":"2025-03-07T23:30:00Z"})", std::nullopt},
      {"recoverable as text", R"({"recoverable":"true"})", std::nullopt},
      {"a list", R"([{"recoverable":true}])", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(recoveryDeadlineFrom(ojson::parse(c.answer)), c.deadline);
  }
}

TEST_F(AuthScreensTest, BannedSignInFollowsTheRecoveryCheck) {
  setClockForTesting([] { return int64_t(1'700'000'000'000); });
  // Every sign-in is answered as banned, so each case reaches the recovery check and only the
  // check's answer differs.
  server.script["POST /auth/v1/token"] = ScriptedAnswer{400, kBanned};
  struct Case {
    const char* name;
    std::optional<ScriptedAnswer> check;  // none: never answers
    // Zero for the cases where the server answers by itself; otherwise how far the stepped clock
    // must move for the page to give up.
    int64_t advanceMs;
    const char* location;  // empty: stays and shows `error`
    const char* error;
  };
  // In the locations the plus sign becomes %2B, since a bare one in a query can be read as a
  // blank. Without a date, the fixed clock of 2023-11-14T22:13:20Z plus 30 days gives the
  // 2023-12-14 deadline.
  const Case cases[] = {
      {"recoverable", ScriptedAnswer{200, R"({"recoverable":true,"scheduledHardDeleteAt":"2030-01-02T03:04:05Z"})"}, 0,
       "/auth/recover?email=a%2Bb%40c.d&deadline=2030-01-02T03%3A04%3A05.000Z", ""},
      {"recoverable, no date", ScriptedAnswer{200, R"({"recoverable":true})"}, 0,
       "/auth/recover?email=a%2Bb%40c.d&deadline=2023-12-14T22%3A13%3A20.000Z", ""},
      {"window over", ScriptedAnswer{200, R"({"recoverable":false})"}, 0, "", kExpired},
      {"check fails", ScriptedAnswer{500, "boom"}, 0, "", kExpired},
      {"check times out", std::nullopt, 10'000, "", kExpired},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.script["POST /functions/v1/account-recovery"] = c.check;
    visited.clear();
    server.requests.clear();
    auto* s = mount<LoginScreen>();
    type(s->emailField(), " a+b@c.d ");
    type(s->passwordField(), "password-1");
    tap(s->signInButton());
    // The check must be under way before the clock is moved, so that its time-out is what the
    // advance meets.
    ASSERT_TRUE(waitFor([&] { return server.count("POST /functions/v1/account-recovery") == 1; }));
    if (c.advanceMs) {
      // Real time for the page to show that it stays busy; the stepped clock has not moved yet.
      QTest::qWait(50);
      EXPECT_TRUE(s->loading()) << "busy while the check runs";
      // Moves 9,999 ms and then 1 ms, which pins the time-out from both sides: not earlier than
      // 10,000 ms and not later.
      clock->advance(c.advanceMs - 1);
      EXPECT_TRUE(s->loading()) << "still waiting just before 10 s";
      clock->advance(1);
    }
    ASSERT_TRUE(waitFor([&] { return !s->loading(); }));
    // The check is the last request sent, and it carries the trimmed address without the password.
    EXPECT_EQ(ojson::parse(server.bodies.back()), ojson::parse(R"({"action":"check","email":"a+b@c.d"})"));
    if (*c.location) {
      ASSERT_EQ(visited.size(), 1u);
      EXPECT_EQ(visited[0], c.location);
    } else {
      EXPECT_TRUE(visited.empty());
      EXPECT_EQ(s->errorText(), QString::fromUtf8(c.error));
    }
    delete s;
  }
}

TEST_F(AuthScreensTest, SignUpOfARegisteredAddressChecksRecovery) {
  // The taken address starts the same check as a banned sign-in. When the answer is no, this page
  // keeps the sign-up's own message instead of the text about an expired window.
  server.script["POST /auth/v1/signup"] = ScriptedAnswer{422, kRegistered};
  server.script["POST /functions/v1/account-recovery"] = ScriptedAnswer{200, R"({"recoverable":false})"};
  auto* s = mount<RegisterScreen>();
  type(s->emailField(), "a@b.c"), type(s->passwordField(), "password-1"), type(s->confirmField(), "password-1");
  tap(s->createButton());
  ASSERT_TRUE(waitFor([&] { return !s->loading(); }));
  EXPECT_EQ(server.count("POST /functions/v1/account-recovery"), 1);
  EXPECT_EQ(s->errorText(), "User already registered") << "the backend's own message";
  EXPECT_TRUE(visited.empty());
}

// ---- the recovery page ----

TEST_F(AuthScreensTest, RecoveryDeadlineReadsAsTheLocalDate) {
  setLocalZoneForTesting(date::locate_zone("Etc/GMT-2"));  // UTC+02:00
  // Half an hour before midnight UTC, so two hours further east it is already 01:30 on the 8th,
  // while in UTC it is still the 7th.
  const auto at = parseIso8601Ms("2025-03-07T23:30:00Z");
  EXPECT_EQ(formatRecoveryDeadline(at), "2025-03-08");
  EXPECT_EQ(formatRecoveryDeadline(std::nullopt), std::nullopt);
  setLocalZoneForTesting(date::locate_zone("UTC"));
  EXPECT_EQ(formatRecoveryDeadline(at), "2025-03-07");
}

TEST_F(AuthScreensTest, RecoveryRouteWithoutAUsableDeadlineShowsNoDate) {
  // The description shows a local date, so the zone is fixed to get the same text on every
  // machine.
  setLocalZoneForTesting(date::locate_zone("UTC"));
  struct Case {
    const char* location;
    const char* description;
  };
  // A missing deadline, words that are no date and a well-formed but impossible 30 February all
  // end in the general sentence. None of them may keep the page from opening.
  const Case cases[] = {
      {"/auth/recover?email=a%40b.c&deadline=2025-03-07T23%3A30%3A00Z",
       "a@b.c\n\nScheduled for permanent deletion on 2025-03-07. Recover it before then."},
      {"/auth/recover?email=a%40b.c",
       "a@b.c\n\nYour account is currently scheduled for deletion. Recover it now to keep your data."},
      {"/auth/recover?email=a%40b.c&deadline=next%20week",
       "a@b.c\n\nYour account is currently scheduled for deletion. Recover it now to keep your data."},
      {"/auth/recover?email=a%40b.c&deadline=2025-02-30T00:00:00Z",
       "a@b.c\n\nYour account is currently scheduled for deletion. Recover it now to keep your data."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    std::unique_ptr<QWidget> page(app::buildRouteScreen(c.location, nullptr));
    auto* screen = qobject_cast<AccountRecoveryScreen*>(page.get());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->description(), QString::fromUtf8(c.description));
  }
}

TEST_F(AuthScreensTest, CodesAreSixDigitsAndRefusedLocallyOtherwise) {
  struct Case {
    const char* code;
    bool accepted;
  };
  // Blanks at the ends are dropped, blanks inside are not. The last entry has six digits of
  // another script, which do count as digits in Unicode but are refused here.
  const Case cases[] = {{"123456", true}, {"  012345 ", true}, {"12345", false}, {"1234567", false},
                        {"12a456", false}, {"123 456", false}, {"", false},        {"١٢٣٤٥٦", false}};
  for (const auto& c : cases) EXPECT_EQ(isRecoveryCode(QString::fromUtf8(c.code)), c.accepted) << c.code;

  server.script["POST /functions/v1/account-recovery"] = ScriptedAnswer{200, "{}"};
  auto* s = mount<AccountRecoveryScreen>(std::string("a@b.c"), std::optional<int64_t>());
  // The code is entered after a send has succeeded, so the page is brought to that step first.
  tap(s->sendButton());
  ASSERT_TRUE(waitFor([&] { return s->codeSent(); }));
  // Forgets the send, so the list must stay empty for the rest of the test.
  server.requests.clear();
  for (const char* bad : {"12345", "1234567", "12a456", "123 456"}) {
    type(s->codeField(), bad);
    tap(s->confirmButton());
    EXPECT_EQ(s->errorText(), "Enter the 6-digit code from your email.") << bad;
    EXPECT_FALSE(s->confirming());
  }
  // A request sent by mistake would need a moment to arrive, so the list is checked only after a
  // short wait.
  QTest::qWait(50);
  EXPECT_TRUE(server.requests.empty()) << "nothing is sent for a refused code";
}

TEST_F(AuthScreensTest, SendCodeThenCooldownCountsDownFromSixty) {
  server.script["POST /functions/v1/account-recovery"] = ScriptedAnswer{200, "{}"};
  auto* s = mount<AccountRecoveryScreen>(std::string("a@b.c"), std::optional<int64_t>());
  tap(s->sendButton());
  ASSERT_TRUE(waitFor([&] { return s->codeSent(); }));
  // The send and the check share one function and differ in the action member.
  EXPECT_EQ(ojson::parse(server.bodies.back()), ojson::parse(R"({"action":"send-code","email":"a@b.c"})"));
  EXPECT_EQ(s->infoText(), "Recovery code sent to a@b.c.");
  EXPECT_EQ(s->resendButton()->label(), "Resend in 60 s");
  EXPECT_FALSE(s->resendButton()->hasAction());
  // 59 of the 60 seconds are over, so the label reads 1 s and the button is still locked.
  clock->advance(59'000);
  EXPECT_EQ(s->resendButton()->label(), "Resend in 1 s");
  EXPECT_FALSE(s->resendButton()->hasAction());
  clock->advance(1'000);
  EXPECT_EQ(s->resendButton()->label(), "Resend code");
  EXPECT_EQ(s->resendButton()->color(), colors::accent);
  // Stops the test if the button is still locked, since the tap below would then send nothing.
  ASSERT_TRUE(s->resendButton()->hasAction());
  tap(s->resendButton());
  ASSERT_TRUE(waitFor([&] { return server.count("POST /functions/v1/account-recovery") == 2; }));
  // The request reaching the server is not enough: the cooldown starts again only once the page
  // has handled the answer.
  ASSERT_TRUE(waitFor([&] { return !s->sending(); }));
  EXPECT_EQ(s->resendButton()->label(), "Resend in 60 s") << "every successful send locks it again";
}

TEST_F(AuthScreensTest, RecoveryCallFailuresShowTheirText) {
  struct Case {
    const char* name;
    std::optional<ScriptedAnswer> answer;
    bool confirm;  // else send-code
    const char* error;
  };
  // An error member counts as a failure even with status 200, and a leading "Exception: " is cut
  // off. If an error status comes with a body that holds no such member, the text is put together
  // from the status and the body.
  const Case cases[] = {
      {"send times out", std::nullopt, false, "Server is not responding. Please check your connection."},
      {"confirm times out", std::nullopt, true, "Server is not responding. Please check your connection."},
      {"error member", ScriptedAnswer{200, R"({"error":"Invalid or expired code"})"}, true, "Invalid or expired code"},
      {"error with Exception prefix", ScriptedAnswer{200, R"({"error":"Exception: Too many tries"})"}, false,
       "Too many tries"},
      {"error status with a message", ScriptedAnswer{500, R"({"error":"Internal"})"}, false, "Internal"},
      {"error status without one", ScriptedAnswer{502, "Bad Gateway"}, true, "Request failed with status 502: Bad Gateway"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases that confirm need a successful send first, so the answer under test is scripted only
    // after that step.
    server.script["POST /functions/v1/account-recovery"] = ScriptedAnswer{200, "{}"};
    auto* s = mount<AccountRecoveryScreen>(std::string("a@b.c"), std::optional<int64_t>());
    if (c.confirm) {
      tap(s->sendButton());
      ASSERT_TRUE(waitFor([&] { return s->codeSent(); }));
    }
    server.script["POST /functions/v1/account-recovery"] = c.answer;
    const size_t before = server.requests.size();
    if (c.confirm) {
      type(s->codeField(), "123456");
      tap(s->confirmButton());
    } else {
      tap(s->sendButton());
    }
    // Waits for exactly one new request, so the call is surely pending when the clock is moved.
    ASSERT_TRUE(waitFor([&] { return server.requests.size() == before + 1; }));
    // For unanswered calls only. The step goes as far as a full minute; where exactly the page
    // gives up is not pinned here.
    if (!c.answer) clock->advance(60'000);
    ASSERT_TRUE(waitFor([&] { return !s->sending() && !s->confirming(); }));
    EXPECT_EQ(s->errorText(), QString::fromUtf8(c.error));
    // A failed send must not open the code step, and a failed confirmation must not close it, so
    // the user can try again from the same place.
    EXPECT_EQ(s->codeSent(), c.confirm) << "the page stays where it was";
    EXPECT_TRUE(visited.empty());
    delete s;
  }
}

// ---- sign-up's resend ----

TEST_F(AuthScreensTest, ResendIsLockedForThirtySeconds) {
  // The answer has a user but no session, which the page takes as a sign-up waiting for
  // verification by mail.
  server.script["POST /auth/v1/signup"] = ScriptedAnswer{200, R"({"id":"u1","email":"a@b.c"})"};
  server.script["POST /auth/v1/resend"] = ScriptedAnswer{200, "{}"};
  auto* s = mount<RegisterScreen>();
  type(s->emailField(), "a@b.c"), type(s->passwordField(), "password-1"), type(s->confirmField(), "password-1");
  tap(s->createButton());
  ASSERT_TRUE(waitFor([&] { return !s->loading(); }));
  EXPECT_EQ(s->successText(), "Check your email for a verification link.");
  EXPECT_EQ(s->resendButton()->label(), "Didn't receive the email? Resend");
  tap(s->resendButton());
  // The label changes only after the server has answered, and it stays that way for the length of
  // the lock.
  ASSERT_TRUE(waitFor([&] { return s->resendButton()->label() == "Email sent — check your inbox"; }));
  EXPECT_EQ(s->successText(), "Verification email sent!");
  EXPECT_FALSE(s->resendButton()->hasAction());
  EXPECT_EQ(ojson::parse(server.bodies.back())["type"], "signup");
  // 29,999 ms leave the button locked and one more opens it, so the lock lasts exactly 30,000 ms.
  clock->advance(29'999);
  EXPECT_FALSE(s->resendButton()->hasAction());
  clock->advance(1);
  EXPECT_TRUE(s->resendButton()->hasAction());
  EXPECT_EQ(s->resendButton()->label(), "Didn't receive the email? Resend");
}

// ---- Google ----

TEST_F(AuthScreensTest, GoogleOutcomes) {
  using Outcome = backend::WebAuthHelper::Outcome;
  struct Case {
    const char* name;
    bool signUp;
    Outcome outcome;
    const char* error;
  };
  // A closed browser is the user's own choice and shows nothing. Other helper failures get the
  // page's prefix. A callback without a code ends before any token call. With a code the exchange
  // meets the ban: sign-in has its own text for that, sign-up shows the server's message.
  const Case cases[] = {
      {"closed browser, sign-in", false, {std::nullopt, "CANCELED", "closed"}, ""},
      {"closed browser, sign-up", true, {std::nullopt, "CANCELED", "closed"}, ""},
      {"helper failure, sign-in", false, {std::nullopt, "TIMEOUT", "gave up"}, "Sign-in failed: gave up"},
      {"helper failure, sign-up", true, {std::nullopt, "TIMEOUT", "gave up"}, "Sign-up failed: gave up"},
      {"access denied", false, {std::string("io.supabase.vornplix://login-callback?error=access_denied"), {}, {}},
       "No authorization code received"},
      {"banned, sign-in", false, {std::string("io.supabase.vornplix://login-callback?code=c1"), {}, {}},
       "This account has been deactivated. Your data shared with mentors is still accessible to them."},
      {"banned, sign-up", true, {std::string("io.supabase.vornplix://login-callback?code=c1"), {}, {}},
       "User is banned"},
  };
  // The token path also serves the code exchange, so the two cases with a code get this answer.
  server.script["POST /auth/v1/token"] = ScriptedAnswer{400, kBanned};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    webAuth->answer = c.outcome;
    QWidget* s;
    // The two pages share no type with these getters, so each branch wraps its own. The wrappers
    // hold the raw page pointer and must not be called after the delete below.
    std::function<QString()> error;
    std::function<bool()> busy;
    if (c.signUp) {
      auto* r = mount<RegisterScreen>();
      tap(r->googleButton());
      error = [r] { return r->errorText(); }, busy = [r] { return r->googleButton()->isLoading(); }, s = r;
    } else {
      auto* l = mount<LoginScreen>();
      tap(l->googleButton());
      error = [l] { return l->errorText(); }, busy = [l] { return l->googleRunning(); }, s = l;
    }
    ASSERT_TRUE(waitFor([&] { return !busy(); }));
    EXPECT_EQ(error(), QString::fromUtf8(c.error));
    // Not even the banned cases go to the recovery page: this way in reports the ban as text only.
    EXPECT_TRUE(visited.empty());
    delete s;
  }
}

// ---- bad input ----

TEST_F(AuthScreensTest, UnreachableServerAtEachStep) {
  // Opened and closed again just to get a port where nothing listens, so the connection fails
  // quickly instead of hanging.
  ScriptedHttpServer gone;
  const QString url = gone.baseUrl();
  gone.close();
  // Replaces the fixture's client before the first mount, so all four pages below talk to the
  // closed port.
  client = clientAt(url);
  {
    auto* s = mount<LoginScreen>();
    type(s->emailField(), "a@b.c"), type(s->passwordField(), "password-1");
    tap(s->signInButton());
    ASSERT_TRUE(waitFor([&] { return !s->loading(); }));
    EXPECT_EQ(s->errorText(), kCannotReachServer) << "never the transport's own words";
    grab(s, "auth_login_server_down");
    delete s;
  }
  {
    auto* s = mount<RegisterScreen>();
    type(s->emailField(), "a@b.c"), type(s->passwordField(), "password-1"), type(s->confirmField(), "password-1");
    tap(s->createButton());
    ASSERT_TRUE(waitFor([&] { return !s->loading(); }));
    EXPECT_EQ(s->errorText(), kCannotReachServer);
    delete s;
  }
  {
    auto* s = mount<ForgotPasswordScreen>();
    type(s->emailField(), "a@b.c");
    tap(s->sendButton());
    ASSERT_TRUE(waitFor([&] { return !s->loading(); }));
    EXPECT_EQ(s->errorText(), kCannotReachServer);
    // The usual text about a sent link must not appear when the request never reached the server.
    EXPECT_TRUE(s->successText().isEmpty());
    delete s;
  }
  {
    auto* s = mount<AccountRecoveryScreen>(std::string("a@b.c"), std::optional<int64_t>());
    tap(s->sendButton());
    ASSERT_TRUE(waitFor([&] { return !s->sending(); }));
    // This page's calls go to a function and not to the auth paths, and only the presence of some
    // text is checked here.
    EXPECT_FALSE(s->errorText().isEmpty());
    EXPECT_FALSE(s->codeSent());
    EXPECT_TRUE(s->sendButton()->isVisible()) << "sending can be tried again";
    delete s;
  }
}

TEST_F(AuthScreensTest, AHungServerEndsInAMessageAndSignInCanBeTriedAgain) {
  HeldHttpServer hung;
  auto storage = std::make_shared<backend::SessionStorage>(std::make_shared<MemoryCredentialStore>());
  // Written out instead of using clientAt() because the time-out has to be set before the client
  // is made.
  backend::CloudClient::Options options{hung.baseUrl().toStdString(), "test-key", storage, false};
  // This limit belongs to the client and runs in real time, so it is made short; advancing the
  // stepped clock is not part of this test.
  options.authTimeoutMs = 200;
  client = std::make_shared<backend::CloudClient>(options);
  auto* s = mount<LoginScreen>();
  type(s->emailField(), "a@b.c"), type(s->passwordField(), "password-1");
  tap(s->signInButton());
  ASSERT_TRUE(waitFor([&] { return !s->loading(); }));
  EXPECT_EQ(s->errorText(), kServerNotResponding);
  tap(s->signInButton());
  // A second request at the server shows that the time-out freed the button, and the second try
  // must end in the same message.
  ASSERT_TRUE(waitFor([&] { return hung.requests.size() == 2; })) << "the button takes a second try";
  ASSERT_TRUE(waitFor([&] { return !s->loading(); }));
  EXPECT_EQ(s->errorText(), kServerNotResponding);
}

TEST_F(AuthScreensTest, LongServerMessagesWrapInsideTheColumn) {
  // "failure " has 8 characters, so 250 repeats give exactly 2000, with a blank to break at after
  // each word.
  const std::string words = [] {
    std::string out;
    while (out.size() < 2000) out += "failure ";
    return out.substr(0, 2000);
  }();
  // One run without any break point, which has to be broken inside the word to fit the column.
  const std::string solid(2000, 'x');
  for (const bool unbroken : {false, true}) {
    const std::string& message = unbroken ? solid : words;
    server.script["POST /auth/v1/token"] = ScriptedAnswer{400, ojson{{"error", "invalid_grant"}, {"error_description", message}}.dump()};
    auto* s = mount<LoginScreen>();
    type(s->emailField(), "a@b.c"), type(s->passwordField(), "password-1");
    tap(s->signInButton());
    ASSERT_TRUE(waitFor([&] { return !s->loading(); }));
    // The label has just received its text, so the layout must run before its size means anything.
    settle();
    // The page may hold several such labels. The first is only a starting value, and the loop
    // replaces it with the one carrying the message; the check below fails if none does.
    auto* error = s->findChildren<WrappedText*>().value(0);
    for (auto* w : s->findChildren<WrappedText*>())
      if (w->text() == QString::fromStdString(message)) error = w;
    ASSERT_EQ(error->text().toStdString(), message);
    EXPECT_LE(error->width(), kAuthColumnWidth);
    // Compares the height the label got with the height its text needs at this width, so a cut-off
    // last line would show.
    EXPECT_GE(error->height(), error->heightForWidth(error->width())) << "every line has room";
    // Rules out a label that kept the height of a few lines.
    EXPECT_GT(error->height(), 100);
    if (unbroken) grab(s, "auth_login_long_error");
    delete s;
  }
}

// ---- pictures ----

TEST_F(AuthScreensTest, PagesAsPictures) {
  server.script["POST /auth/v1/token"] = ScriptedAnswer{400, R"({"error":"invalid_grant","error_description":"Invalid login credentials"})"};
  // Left unanswered so that the sign-up page is still busy when its picture is taken.
  server.script["POST /auth/v1/signup"] = std::nullopt;
  server.script["POST /auth/v1/recover"] = ScriptedAnswer{200, "{}"};
  server.script["POST /functions/v1/account-recovery"] = ScriptedAnswer{200, R"({"error":"Invalid or expired code"})"};
  {
    auto* s = mount<LoginScreen>();
    grab(s, "auth_login");
    // A point near the corner, well away from the column, shows that the page paints the window's
    // background itself.
    EXPECT_EQ(s->grab().toImage().pixelColor(5, 5).rgb(), colors::windowBackground.rgb());
    // Both fields are empty at this press, so the picture shows the two field messages and no
    // request is sent.
    type(s->emailField(), "");
    tap(s->signInButton());
    grab(s, "auth_login_field_errors");
    type(s->emailField(), "ann@example.com"), type(s->passwordField(), "wrong-password");
    tap(s->signInButton());
    ASSERT_TRUE(waitFor([&] { return !s->loading(); }));
    grab(s, "auth_login_error");
    EXPECT_EQ(s->signInButton()->height(), 44);
    EXPECT_EQ(s->googleButton()->height(), 44);
    EXPECT_LE(s->signInButton()->width(), kAuthColumnWidth);
    delete s;
  }
  {
    auto* s = mount<RegisterScreen>();
    type(s->emailField(), "ann@example.com"), type(s->passwordField(), "password-1"), type(s->confirmField(), "password-1");
    tap(s->createButton());
    // Once the request has arrived the page is surely in its busy state.
    ASSERT_TRUE(waitFor([&] { return server.count("POST /auth/v1/signup") == 1; }));
    grab(s, "auth_register_busy");
    delete s;
  }
  {
    auto* s = mount<ForgotPasswordScreen>();
    type(s->emailField(), "ann@example.com");
    tap(s->sendButton());
    ASSERT_TRUE(waitFor([&] { return !s->loading(); }));
    EXPECT_EQ(s->successText(), "If an account exists with this email, you will receive a password reset link.");
    grab(s, "auth_forgot_password_sent");
    delete s;
  }
  {
    // The page prints the deadline as a local date, so the zone is fixed before it is built.
    setLocalZoneForTesting(date::locate_zone("UTC"));
    auto* s = mount<AccountRecoveryScreen>(std::string("ann@example.com"), parseIso8601Ms("2025-03-07T23:30:00Z"));
    grab(s, "auth_recover");
    // The script starts with an error for this path. The send needs a success to reach the code
    // step, and the error is put back for the confirmation.
    server.script["POST /functions/v1/account-recovery"] = ScriptedAnswer{200, "{}"};
    tap(s->sendButton());
    ASSERT_TRUE(waitFor([&] { return s->codeSent(); }));
    server.script["POST /functions/v1/account-recovery"] = ScriptedAnswer{200, R"({"error":"Invalid or expired code"})"};
    type(s->codeField(), "123456");
    tap(s->confirmButton());
    // Waits for the error text as well as the end of the call, so the picture cannot be taken
    // before the message is there.
    ASSERT_TRUE(waitFor([&] { return !s->confirming() && !s->errorText().isEmpty(); }));
    grab(s, "auth_recover_code_error");
    delete s;
  }
}

}  // namespace
}  // namespace vp::test

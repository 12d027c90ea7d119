// The auth routes against an attacker's requests: guessing mailed codes and passwords,
// telling taken addresses from free ones, and leaked tokens of sessions that have ended.
#include "realtime_test_support.h"
#include "support/sql_literal.h"
#include "jwt.h"
#include "server_config.h"

#include <QThread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>
#include <set>
#include <string>

namespace vp::test::auth_abuse {
namespace {

using nlohmann::json;
using vp::test::quoted;
using vp::test::realtime::RealtimeClient;

// Subscription for row changes of every kind on the probe table. The same value is used for the
// join that must succeed while the session lives and for the one that must fail afterwards, so the
// session's state is what differs between the two.
const json kProbeNotes = {{"event", "*"}, {"schema", "public"}, {"table", "probe_notes"}};

// Every test works on the one shared CloudFixture. Helpers take an optional base: a test that
// needs default limits or mail confirmation starts an extra server and passes its address along,
// and the others leave it empty. Accounts made through the fixture are known to the extra servers
// too, which the tests rely on when they make a user in one place and sign in at the other.
class AuthAbuse : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The drop comes first so that a table left by an
  // earlier run doesn't make the create fail. The policy limits signed-in users to their own rows,
  // and the publication is what makes inserts reach realtime channels: without it, a check that a
  // channel hears nothing would pass for the wrong reason.
  static void SetUpTestSuite() {
    CloudFixture::instance().sql(R"SQL(
      drop table if exists public.probe_notes;
      create table public.probe_notes (
        id uuid primary key default gen_random_uuid(),
        user_id uuid not null,
        body text not null default '');
      alter table public.probe_notes enable row level security;
      create policy probe_notes_owner on public.probe_notes for all to authenticated
        using (user_id = auth.uid()) with check (user_id = auth.uid());
      grant select, insert, update, delete on public.probe_notes to authenticated;
      alter publication supabase_realtime add table public.probe_notes;)SQL");
  }
  // Tests use fixed addresses and one counts the rows of auth.users, so users and mails of an
  // earlier test would change their results.
  void SetUp() override { cloud.resetData(); }

  // A server with the limits it starts with by default, each window cut to windowSeconds
  // when given.
  QString limitedServer(bool autoConfirm, std::optional<int> windowSeconds = std::nullopt) {
    // The callback captures by value, so it doesn't depend on this function's parameters still
    // being there when the server is configured.
    return cloud.startExtraServer([=](vp::cloud::ServerConfig& c) {
      c.autoConfirm = autoConfirm;
      // A default-constructed AuthRateLimits replaces whatever limits the configuration came with.
      // This has to stand before any change to single limits, which it would overwrite.
      c.authRateLimits = vp::cloud::AuthRateLimits{};
      if (windowSeconds) {
        for (vp::cloud::RateLimit* limit :
             {&c.authRateLimits.perAddress, &c.authRateLimits.signInPerAccount,
              &c.authRateLimits.verifyPerAccount, &c.authRateLimits.mailPerAccount,
              &c.authRateLimits.passwordChangePerAccount})
          limit->windowSeconds = *windowSeconds;
      }
    });
  }

  // Sends one JSON request and hands back the reply whatever its status, so refusals are ordinary
  // results that the caller checks. Without a bearer the call carries none.
  HttpReply send(const QByteArray& method, const QString& path, const json& body = json::object(),
                 std::optional<std::string> bearer = std::nullopt, const QString& base = {}) {
    HttpCall call;
    call.method = method;
    call.path = path;
    // A GET goes out without a body, so the json() that callers pass there is only a placeholder
    // to reach the bearer argument.
    if (method != "GET") call.body = QByteArray::fromStdString(body.dump());
    call.headers = {{"Content-Type", "application/json"}};
    call.bearer = std::move(bearer);
    call.baseUrl = base;
    return cloud.call(call);
  }
  HttpReply post(const QString& path, const json& body, const QString& base = {}) {
    return send("POST", path, body, std::nullopt, base);
  }
  HttpReply signIn(const std::string& email, const std::string& password, const QString& base = {}) {
    return post("/auth/v1/token?grant_type=password", {{"email", email}, {"password", password}}, base);
  }
  // Gives the first value of the result, so the statement must yield at least one. Meant for
  // counts and single columns.
  std::string one(const std::string& statement) { return cloud.sql(statement).at(0); }
  // Reads the code from the outbox table in place of a mailbox. The highest id is the newest mail,
  // and the kind keeps codes for a password recovery apart from those for a deleted account.
  std::string lastCode(const std::string& email, const std::string& kind) {
    return one("select code from auth.mail_outbox where email = " + quoted(email) + " and kind = " +
               quoted(kind) + " order by id desc limit 1");
  }
  // Counts mails of every kind to the address, so tests compare the number before and after a step
  // and don't rely on its absolute value.
  int mails(const std::string& email) {
    return std::stoi(one("select count(*) from auth.mail_outbox where email = " + quoted(email)));
  }
  static std::string describe(const HttpReply& reply) {
    return std::to_string(reply.status) + " " + reply.body.toStdString();
  }
  // A 429 in the platform's shape with a whole number of seconds to wait; gives them.
  static int retryAfter(const HttpReply& reply, const char* errorCode = "over_request_rate_limit") {
    // These are EXPECTs because the function returns a value, and a fatal ASSERT is only allowed
    // where the function returns void. A caller that can't go on without a 429 must assert the
    // status itself.
    EXPECT_EQ(reply.status, 429) << describe(reply);
    // Stops here for another status, since at() below would throw on a body without these fields.
    // The 0 can't be mistaken for a real wait, which is at least 1.
    if (reply.status != 429) return 0;
    const json body = reply.json();
    EXPECT_EQ(body.at("code"), 429);
    EXPECT_EQ(body.at("error_code"), errorCode);
    EXPECT_FALSE(body.at("msg").get<std::string>().empty());
    // A missing header becomes "0", and toInt gives 0 for text that is no number, such as an HTTP
    // date. Both then fail the check for at least one second.
    const int seconds = reply.header("retry-after").value_or("0").toInt();
    EXPECT_GE(seconds, 1) << describe(reply);
    return seconds;
  }

  // A reference to the one shared instance: what a test leaves in it lasts until the next
  // resetData.
  CloudFixture& cloud = CloudFixture::instance();
};

// Guesses run from 000000 upwards against one mailed code. Up to some guess they are answered 403,
// and from there on each one must be 429. The real code and a request for a new mail are then
// tried while the limit still holds.
TEST_F(AuthAbuse, ThirtyWrongRecoveryCodesMeet429sBeforeTheTenth) {
  const QString base = limitedServer(true);
  const CloudSession user = cloud.makeUser("victim@example.com");
  ASSERT_EQ(post("/auth/v1/recover", {{"email", user.email}}, base).status, 200);
  const std::string code = lastCode(user.email, "recovery");
  std::vector<int> statuses;
  int firstLimited = -1;
  // The loop ends on the number of answers, not on guess, so a skipped number doesn't shorten the
  // run. If the code were 000003, guesses 0 to 30 would be walked through to gather 30 answers.
  for (int guess = 0; statuses.size() < 30; ++guess) {
    char text[16];
    // Pads to six digits, the form of the mailed codes: 7 becomes "000007".
    std::snprintf(text, sizeof text, "%06d", guess);
    // The real code would succeed and end the guessing, so it is left out here and kept for the
    // check after the limit.
    if (text == code) continue;
    const auto reply = post("/auth/v1/verify", {{"type", "recovery"}, {"email", user.email}, {"token", text}}, base);
    if (reply.status == 429 && firstLimited < 0) {
      // The index is taken before the status is stored, so it counts the guesses answered before
      // the first refusal: five answers of 403 give 5.
      firstLimited = int(statuses.size());
      retryAfter(reply);
    }
    statuses.push_back(reply.status);
  }
  ASSERT_GE(firstLimited, 0) << "no guess was refused";
  // The index starts at zero, so 8, the ninth guess, is the latest first refusal that passes.
  EXPECT_LT(firstLimited, 9) << "the tenth guess was still answered";
  for (size_t i = 0; i < statuses.size(); ++i) {
    // Once refused, a guess may not be answered again. With firstLimited at 5, entries 0 to 4 must
    // be 403 and entries 5 to 29 must be 429.
    EXPECT_EQ(statuses[i], size_t(firstLimited) <= i ? 429 : 403) << "guess " << i + 1;
  }
  // The right code is no way out, and no new one comes at once.
  EXPECT_EQ(post("/auth/v1/verify", {{"type", "recovery"}, {"email", user.email}, {"token", code}}, base).status,
            429);
  const int before = mails(user.email);
  // The mail limit has its own error code, unlike the limit on guesses. The count afterwards shows
  // that the refusal also wrote no mail, which the status alone wouldn't prove.
  retryAfter(post("/auth/v1/recover", {{"email", user.email}}, base), "over_email_send_rate_limit");
  EXPECT_EQ(mails(user.email), before);
  // An address without an account is limited alike.
  const auto ghost = post("/auth/v1/recover", {{"email", "ghost@example.com"}}, base);
  EXPECT_EQ(ghost.status, 200) << describe(ghost);
  // The second request meets the limit though no account exists. If only real accounts were
  // limited, asking twice would tell which addresses have one.
  retryAfter(post("/auth/v1/recover", {{"email", "ghost@example.com"}}, base), "over_email_send_rate_limit");
}

// The same limits seen through a route that reports its refusals inside a 200 answer, so this test
// reads the error text and the retry-after header where the others read the status.
TEST_F(AuthAbuse, AccountRecoveryCodesAreLimitedAlike) {
  const QString base = limitedServer(true);
  const CloudSession user = cloud.makeUser("deleted@example.com");
  HttpCall remove;
  remove.method = "POST";
  remove.path = "/functions/v1/delete-account";
  remove.body = QByteArray::fromStdString(json{{"confirmEmail", user.email}}.dump());
  remove.bearer = user.accessToken;
  // The account has to be deleted first, as its recovery is what the codes below are for.
  ASSERT_EQ(cloud.call(remove).status, 200);
  // Expects 200 for each call, refused or not, and returns the reply so that the caller can look
  // at its "error" field. An absent field reads as an empty string below.
  const auto recovery = [&](const json& body) {
    const auto reply = post("/functions/v1/account-recovery", body, base);
    EXPECT_EQ(reply.status, 200) << describe(reply);
    return reply;
  };
  ASSERT_EQ(recovery({{"action", "send-code"}, {"email", user.email}}).json(), json::object());
  const auto again = recovery({{"action", "send-code"}, {"email", user.email}});
  EXPECT_NE(again.json().value("error", "").find("For security purposes"), std::string::npos) << describe(again);
  // Only the header's presence is checked, through the optional's conversion to bool.
  EXPECT_TRUE(again.header("retry-after")) << "no new code at once";
  const std::string code = lastCode(user.email, "account_recovery");
  std::vector<std::string> answers;
  // Nine wrong codes are enough to see both answers: the first five are checked as wrong, the
  // other four must be refused by the limit.
  for (int guess = 0; answers.size() < 9; ++guess) {
    char text[16];
    std::snprintf(text, sizeof text, "%06d", guess);
    if (text == code) continue;
    answers.push_back(recovery({{"action", "confirm"}, {"email", user.email}, {"code", text}}).json().value("error", ""));
  }
  for (size_t i = 0; i < answers.size(); ++i) {
    if (i < 5) {
      EXPECT_EQ(answers[i], "Invalid or expired code") << i;
    } else {
      // rfind from position 0 matches only at the start, so this is a prefix test. The text after
      // the prefix is left open.
      EXPECT_EQ(answers[i].rfind("Request rate limit reached", 0), 0u) << i << ": " << answers[i];
    }
  }
  // Stands last on purpose, so that it runs while the guesses are still being refused.
  EXPECT_EQ(recovery({{"action", "check"}, {"email", user.email}}).json().value("recoverable", false), true)
      << "the check is not limited";
}

TEST_F(AuthAbuse, ALimitedUserIsAnsweredOnceTheWindowHasPassed) {
  const CloudSession user = cloud.makeUser("typo@example.com");
  {
    // An address with an account and one without meet the limit after as many tries.
    const QString base = limitedServer(true);
    // An account's address and an unknown one go through the same loop, and both the error text
    // and the number of tries must agree. A difference in either would tell whether the address is
    // taken.
    for (const std::string& email : {user.email, std::string("nobody@example.com")}) {
      int tries = 0;
      HttpReply reply;
      do {
        reply = signIn(email, "wrong-password", base);
        ++tries;
        if (reply.status != 429) {
          EXPECT_EQ(reply.status, 400) << email << ": " << describe(reply);
          EXPECT_EQ(reply.json().at("error_description"), "Invalid login credentials") << email;
        }
      } while (reply.status != 429 && tries < 20);
      // Ten tries are answered with 400 and the eleventh with 429, which the counter includes. The
      // cap of 20 ends the loop if no limit ever comes.
      EXPECT_EQ(tries, 11) << email;
      retryAfter(reply);
    }
  }
  // Two tries per four seconds: the right password is refused too while the limit holds,
  // then answered.
  const QString base = cloud.startExtraServer([](vp::cloud::ServerConfig& c) {
    c.authRateLimits = vp::cloud::AuthRateLimits{};
    // Only the sign-in limit is tightened, and the others keep their defaults. The short window is
    // what lets the test wait for its end.
    c.authRateLimits.signInPerAccount = {2, 4};
  });
  HttpReply reply;
  for (int tries = 0; tries < 10 && reply.status != 429; ++tries) reply = signIn(user.email, "wrong-password", base);
  retryAfter(reply);
  const HttpReply limited = signIn(user.email, user.password, base);
  const int wait = retryAfter(limited);
  // Fatal, because the next line reads "msg" and the sleep below uses the wait, and neither means
  // anything without a 429.
  ASSERT_EQ(limited.status, 429);
  EXPECT_NE(limited.json().at("msg").get<std::string>().find(std::to_string(wait)), std::string::npos)
      << "the message says how long to wait";
  // Sleeps for the time the server itself named, with 200 ms to spare: a wait of 3 sleeps 3200 ms.
  // If the header promised too little, the sign-in below would still be refused.
  QThread::msleep(1000 * wait + 200);
  const auto answered = signIn(user.email, user.password, base);
  EXPECT_EQ(answered.status, 200) << describe(answered);
}

TEST_F(AuthAbuse, ServersOfOneDeploymentCountTheSameTries) {
  // Password guesses spread over two processes meet the limit at the same try as on one, and
  // so do mailed-code guesses and recovery mails.
  const CloudSession user = cloud.makeUser("spread@example.com");
  // Two servers with the same settings, each with the default limits. What they can share is the
  // data behind them, not memory.
  const QString servers[] = {limitedServer(true), limitedServer(true)};
  int tries = 0;
  HttpReply reply;
  do {
    // Even tries go to the first server and odd ones to the second. If each kept its own count of
    // ten, the first refusal would come at try 21, so the cap of 40 leaves room to see that and
    // report it.
    reply = signIn(user.email, "wrong-password", servers[tries % 2]);
    ++tries;
  } while (reply.status != 429 && tries < 40);
  EXPECT_EQ(tries, 11) << describe(reply);
  retryAfter(reply);

  int mailsSent = 0;
  // Three requests reach each server. With separate counts each would send its first mail, and the
  // total would be 2.
  for (int i = 0; i < 6; ++i) {
    const HttpReply r = post("/auth/v1/recover", {{"email", user.email}}, servers[i % 2]);
    if (r.status == 200) ++mailsSent;
  }
  EXPECT_EQ(mailsSent, 1) << "one recovery mail per interval, whichever process is asked";
}

// An access token is signed and carries its own expiry, so it still looks valid after its session
// has ended. Each case ends the session in another way and then tries the same token on the data,
// function, account and realtime routes, which must notice that the session is gone.
TEST_F(AuthAbuse, TokensOfEndedSessionsAreRefusedEverywhere) {
  struct Case {
    const char* name;
    // Ends the session of the given user. A fatal failure inside such a function only leaves that
    // function, and the checks after the call still run.
    std::function<void(const CloudSession& user)> end;
  };
  const auto logout = [&](const CloudSession& user) {
    ASSERT_EQ(send("POST", "/auth/v1/logout?scope=global", json::object(), user.accessToken).status, 204);
  };
  // The second sign-in makes another session of the same user. The password is changed there, so
  // that session must go on working while the one under test ends.
  const auto passwordChangedElsewhere = [&](const CloudSession& user) {
    const auto other = signIn(user.email, user.password);
    ASSERT_EQ(other.status, 200);
    const auto changed = send("PUT", "/auth/v1/user",
                              {{"password", "another-password-9"}, {"current_password", user.password}},
                              other.json().at("access_token").get<std::string>());
    ASSERT_EQ(changed.status, 200) << describe(changed);
    // That device carries on.
    EXPECT_EQ(send("GET", "/rest/v1/probe_notes?select=*", json(), other.json().at("access_token").get<std::string>())
                  .status,
              200);
  };
  const auto deleted = [&](const CloudSession& user) {
    HttpCall call;
    call.method = "POST";
    call.path = "/functions/v1/delete-account";
    call.body = QByteArray::fromStdString(json{{"confirmEmail", user.email}}.dump());
    call.bearer = user.accessToken;
    const auto gone = cloud.call(call);
    ASSERT_EQ(gone.status, 200) << describe(gone);
    // A soft deletion, so the refusals below must not depend on the user's row being gone.
    ASSERT_EQ(gone.json().value("softDeleted", false), true) << describe(gone);
  };
  const auto refreshReused = [&](const CloudSession& user) {
    ASSERT_EQ(post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", user.refreshToken}}).status, 200);
    // Repeats within ten seconds are tolerated, so the tokens are made 11 seconds older. The
    // second use then counts as a reuse, which ends the session.
    cloud.sql("update auth.refresh_tokens set created_at = created_at - interval '11 seconds'");
    ASSERT_EQ(post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", user.refreshToken}}).status, 400);
  };
  const Case cases[] = {
      {"after logout", logout},
      {"after a password change on another device", passwordChangedElsewhere},
      {"after the account's deletion", deleted},
      {"after a refresh token's reuse", refreshReused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CloudSession user = cloud.makeUser();
    const std::string token = user.accessToken;
    // Used before and after the session's end with the same body. The path lies under the user's
    // own id, so a later refusal can't be put down to someone else's folder.
    const auto upload = [&] {
      HttpCall call;
      call.method = "POST";
      call.path = "/functions/v1/storage-url";
      call.body = QByteArray::fromStdString(
          json{{"action", "upload"}, {"path", "users/" + user.userId + "/probe.jpg"}, {"contentLength", 3}}.dump());
      call.bearer = token;
      return cloud.call(call);
    };
    // Everything works while the session lives; a channel joined then is closed with it.
    ASSERT_EQ(send("GET", "/rest/v1/probe_notes?select=*", json(), token).status, 200);
    ASSERT_EQ(send("POST", "/rest/v1/rpc/team_member_self", json::object(), token).status, 200);
    // These calls must succeed first. Otherwise a refusal later could come from a wrong path or
    // missing right, and would say nothing about the ended session.
    ASSERT_EQ(upload().status, 200);
    RealtimeClient joined;
    ASSERT_EQ(joined.join("sync_" + user.userId, json::array({kProbeNotes}), token)["payload"]["status"], "ok");

    c.end(user);

    const auto rest = send("GET", "/rest/v1/probe_notes?select=*", json(), token);
    EXPECT_EQ(rest.status, 401) << describe(rest);
    const auto write = send("POST", "/rest/v1/probe_notes", {{"user_id", user.userId}, {"body", "late"}}, token);
    EXPECT_EQ(write.status, 401) << describe(write);
    const auto rpc = send("POST", "/rest/v1/rpc/team_member_self", json::object(), token);
    EXPECT_EQ(rpc.status, 401) << describe(rpc);
    const auto storage = upload();
    EXPECT_EQ(storage.status, 401) << describe(storage);
    const auto me = send("GET", "/auth/v1/user", json(), token);
    // The auth route answers 403 with session_not_found where the data and function routes answer
    // 401.
    EXPECT_EQ(me.status, 403) << describe(me);
    EXPECT_EQ(me.json().value("error_code", ""), "session_not_found");
    const auto newPassword = send("PUT", "/auth/v1/user", {{"password", "taken-over-123"}}, token);
    // The body lacks the old password, which alone would give 400 on a living session. The 403
    // shows that the session is checked before the password rules.
    EXPECT_EQ(newPassword.status, 403) << describe(newPassword);

    RealtimeClient late;
    const json refused = late.join("sync_" + user.userId, json::array({kProbeNotes}), token);
    // A refused join is told in the reply's payload, and the dump shows the whole of it if the
    // check fails.
    EXPECT_EQ(refused["payload"]["status"], "error") << refused.dump();
    // The channel joined before hears nothing more and is closed.
    cloud.sql("insert into public.probe_notes (user_id, body) values (" + quoted(user.userId) + ", 'after')");
    // A phx_close message for the channel and a closed connection both count as the end.
    cloud.waitUntil([&] {
      for (const json& m : joined.messages())
        if (m.value("event", "") == "phx_close") return true;
      return joined.closed();
    });
    // The inserted row belongs to this user and the policy would let them see it, so a channel
    // that was still live would have received it.
    EXPECT_TRUE(joined.changes().empty()) << joined.changes().size();
  }
}

TEST_F(AuthAbuse, APasswordChangeAsksForTheOldOneUnlessAFreshRecoveryAllowsIt) {
  const CloudSession user = cloud.makeUser("changer@example.com");
  // The token is a parameter because the test changes the password from the first session and from
  // two recovery sessions.
  const auto put = [&](const json& body, const std::string& token) {
    return send("PUT", "/auth/v1/user", body, token);
  };
  struct Case {
    const char* name;
    json body;
  };
  // Each body lacks a correct old password in its own way, and the answers must be the same. The
  // string with a NUL is built with its length, 4 + 1 + 4 = 9, since a plain literal would end at
  // "pass". The number checks that a value of another type is refused like a wrong one.
  const Case refused[] = {
      {"no old password", {{"password", "new-password-1"}}},
      {"a wrong old password", {{"password", "new-password-1"}, {"current_password", "not-it-at-all"}}},
      {"an old password of another type", {{"password", "new-password-1"}, {"current_password", 12345678}}},
      {"a NUL in the old password", {{"password", "new-password-1"}, {"current_password", std::string("pass\0word", 9)}}},
  };
  for (const Case& c : refused) {
    const auto reply = put(c.body, user.accessToken);
    ASSERT_EQ(reply.status, 400) << c.name << ": " << describe(reply);
    EXPECT_EQ(reply.json().at("error_code"), "current_password_mismatch") << c.name;
  }
  // A refusal must not have changed anything, which only a sign-in with the old password shows.
  EXPECT_EQ(signIn(user.email, user.password).status, 200) << "the password stayed";

  // A recovery by mail sets it without the old one, once, while it is fresh.
  ASSERT_EQ(post("/auth/v1/recover", {{"email", user.email}}).status, 200);
  const auto recovered = post("/auth/v1/verify", {{"type", "recovery"}, {"email", user.email},
                                                  {"token", lastCode(user.email, "recovery")}});
  ASSERT_EQ(recovered.status, 200) << describe(recovered);
  const std::string recoveryToken = recovered.json().at("access_token");
  const auto set = put({{"password", "recovered-password-2"}}, recoveryToken);
  ASSERT_EQ(set.status, 200) << describe(set);
  EXPECT_EQ(signIn(user.email, "recovered-password-2").status, 200);
  // The same token that just set a password is refused without the old one, so the exception is
  // used up by its first use and not merely by time.
  EXPECT_EQ(put({{"password", "third-password-3"}}, recoveryToken).status, 400) << "only once";

  ASSERT_EQ(post("/auth/v1/recover", {{"email", user.email}}).status, 200);
  const auto stale = post("/auth/v1/verify", {{"type", "recovery"}, {"email", user.email},
                                              {"token", lastCode(user.email, "recovery")}});
  ASSERT_EQ(stale.status, 200);
  // Moves only the start of sessions opened by mail back past the allowed age, and leaves those
  // opened by password alone. The token itself hasn't expired, so the refusal comes from the
  // session's age.
  cloud.sql("update auth.sessions set created_at = now() - interval '16 minutes' where factor = 'email'");
  EXPECT_EQ(put({{"password", "third-password-3"}}, stale.json().at("access_token")).status, 400)
      << "a recovery session of yesterday is no recovery";
}

TEST_F(AuthAbuse, PasswordRulesAndStrangeBytesGetClearAnswers) {
  const CloudSession user = cloud.makeUser("rules@example.com");
  struct Case {
    const char* name;
    QString path;
    json body;
    int status;
    const char* errorCode;
  };
  // The length is given, 8 + 1 + 4 = 13. Without it the string would end at the NUL and be
  // "password", whose eight characters pass the length rule.
  const std::string nul("password\0more", 13);
  // Length is counted in UTF-16 units: each emoji is a surrogate pair, so four make 8 and pass,
  // though they are only four code points. The addresses with a NUL are 17 + 1 + 1 = 19 bytes
  // long. If they were cut at the NUL they would name the real user, and the sign-in with the
  // right password would succeed.
  const Case cases[] = {
      {"sign-up, 7 characters", "/auth/v1/signup", {{"email", "a@example.com"}, {"password", "1234567"}}, 422,
       "weak_password"},
      {"sign-up, 8 characters", "/auth/v1/signup", {{"email", "b@example.com"}, {"password", "12345678"}}, 200,
       nullptr},
      {"sign-up, 8 UTF-16 units in 4 emoji", "/auth/v1/signup",
       {{"email", "c@example.com"}, {"password", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"}},
       200, nullptr},
      {"sign-up, a NUL", "/auth/v1/signup", {{"email", "d@example.com"}, {"password", nul}}, 400, "validation_failed"},
      {"sign-in, a NUL in the password", "/auth/v1/token?grant_type=password",
       {{"email", user.email}, {"password", nul}}, 400, nullptr},
      {"sign-in, a NUL in the address", "/auth/v1/token?grant_type=password",
       {{"email", std::string("rules@example.com\0x", 19)}, {"password", user.password}}, 400, nullptr},
      {"code, a NUL in the address", "/auth/v1/verify",
       {{"type", "recovery"}, {"email", std::string("rules@example.com\0x", 19)}, {"token", "123456"}}, 403,
       "otp_expired"},
  };
  for (const Case& c : cases) {
    const auto reply = post(c.path, c.body);
    ASSERT_EQ(reply.status, c.status) << c.name << ": " << describe(reply);
    // A null errorCode means that only the status is compared, as for the successful sign-ups and
    // the refused sign-ins.
    if (c.errorCode) {
      EXPECT_EQ(reply.json().at("error_code"), c.errorCode) << c.name;
    }
  }
  // The old password is right in this and the next request, so the refusal can only be about the
  // new one.
  const auto nulChange = send("PUT", "/auth/v1/user", {{"password", nul}, {"current_password", user.password}},
                              user.accessToken);
  EXPECT_EQ(nulChange.status, 400) << describe(nulChange);
  const auto shortChange = send("PUT", "/auth/v1/user", {{"password", "short"}, {"current_password", user.password}},
                                user.accessToken);
  EXPECT_EQ(shortChange.status, 422) << describe(shortChange);

  // bcrypt at cost 10; a hash of a lower cost is renewed at the next right password.
  EXPECT_EQ(one("select left(encrypted_password, 7) from auth.users where email = 'rules@example.com'"), "$2a$10$");
  // Stores a hash of the same password at cost 6, so the sign-in below still matches it.
  cloud.sql("update auth.users set encrypted_password = extensions.crypt(" + quoted(user.password) +
            ", extensions.gen_salt('bf', 6)) where email = 'rules@example.com'");
  ASSERT_EQ(signIn(user.email, user.password).status, 200);
  // Seven characters cover the scheme and the cost, "$2a$" and "10$", so a hash left at the lower
  // cost would show here.
  EXPECT_EQ(one("select left(encrypted_password, 7) from auth.users where email = 'rules@example.com'"), "$2a$10$");
}

// Signs up a free, a confirmed and a waiting address, and compares the answers by status, fields
// and types. Only the mailbox may show a difference, through the number of mails.
TEST_F(AuthAbuse, SignUpOfATakenAddressAnswersAsANewOneWhenMailConfirms) {
  // Needs a server that confirms by mail. Where sign-up confirms at once, a taken address is
  // refused openly with 422.
  const QString base = cloud.startExtraServer([](vp::cloud::ServerConfig& c) { c.autoConfirm = false; });
  const CloudSession taken = cloud.makeUser("taken@example.com");
  ASSERT_EQ(post("/auth/v1/signup", {{"email", "waiting@example.com"}, {"password", "password-123"}}, base).status,
            200);
  struct Case {
    const char* name;
    const char* email;
    int mails;  // to the address
  };
  const Case cases[] = {
      {"a new address", "fresh@example.com", 1},
      {"a confirmed address", "taken@example.com", 0},
      {"an address waiting for its mail", "waiting@example.com", 1},
  };
  std::set<std::string> keys;
  std::set<std::string> ids;
  for (const Case& c : cases) {
    const int before = mails(c.email);
    const auto reply = post("/auth/v1/signup", {{"email", c.email}, {"password", "password-456"}}, base);
    ASSERT_EQ(reply.status, 200) << c.name << ": " << describe(reply);
    const json user = reply.json();
    EXPECT_FALSE(user.contains("access_token")) << c.name;
    EXPECT_EQ(user.at("email"), c.email) << c.name;
    EXPECT_TRUE(user.at("email_confirmed_at").is_null()) << c.name;
    EXPECT_FALSE(user.at("confirmation_sent_at").is_null()) << c.name;
    EXPECT_EQ(user.at("identities"), json::array()) << c.name;
    EXPECT_EQ(user.at("created_at"), user.at("updated_at")) << c.name;
    std::string shape;
    // Builds a text such as "email:string," for each field. The json type keeps its keys sorted,
    // so equal sets of fields give equal texts, and a null in place of a string shows as well.
    for (const auto& [key, value] : user.items()) shape += key + ":" + value.type_name() + ",";
    keys.insert(shape);
    ids.insert(user.at("id").get<std::string>());
    // The difference is taken because the waiting address already got a mail from its first
    // sign-up.
    EXPECT_EQ(mails(c.email) - before, c.mails) << c.name;
  }
  EXPECT_EQ(keys.size(), 1u) << "the answers differ in their shape";
  // The answer for a taken address carries an id too, but it must not be the account's real one.
  EXPECT_EQ(ids.count(taken.userId), 0u) << "a taken address's id was told";
  // The sign-up came with another password, so signing in with the old one proves that it wasn't
  // overwritten.
  EXPECT_EQ(signIn("taken@example.com", taken.password, base).status, 200) << "the account is untouched";
  // The taken, the waiting and the fresh address: signing up the first two again added no rows.
  EXPECT_EQ(one("select count(*) from auth.users"), "3");
}

}  // namespace
}  // namespace vp::test::auth_abuse

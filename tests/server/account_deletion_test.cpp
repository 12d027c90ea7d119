/*
 * Exercises account deletion and recovery against a running test server, from the soft delete
 * through the mailed code to the final purge. The tests send JSON over HTTP through the fixture's
 * helpers, then look past the replies with direct SQL and by checking object folders on disk. Time
 * is never waited out: the tests move timestamps in the database into the past. They share one
 * server and database, so the data is reset before each test, and an account must be soft-deleted
 * before a recovery code can be mailed.
 */
#include "support/cloud_fixture.h"
#include "support/sql_literal.h"
#include "pg_connection.h"
#include "server_config.h"
#include "storage_purge.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

using nlohmann::json;
using vp::test::CloudFixture;
using vp::test::CloudSession;
using vp::test::HttpCall;
using vp::test::HttpReply;

using vp::test::quoted;

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

class AccountDeletion : public ::testing::Test {
 protected:
  void SetUp() override { cloud.resetData(); }

  // Leaving out the bearer sends the call without an access token, which is how the tests reach
  // the 401 case.
  HttpReply post(const QString& path, const json& body, std::optional<std::string> bearer = {}) {
    HttpCall call;
    call.method = "POST";
    call.path = path;
    call.body = QByteArray::fromStdString(body.dump());
    call.headers = {{"Content-Type", "application/json"}};
    call.bearer = std::move(bearer);
    return cloud.call(call);
  }
  // A refused confirmation also comes back as status 200 with an "error" field, so callers must
  // compare the returned body to learn the outcome.
  json deleteAccount(const CloudSession& user, const std::string& confirmEmail) {
    const HttpReply reply = post(QStringLiteral("/functions/v1/delete-account"),
                                 {{"confirmEmail", confirmEmail}}, user.accessToken);
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return reply.json();
  }
  json recovery(const json& body) {
    const HttpReply reply = post(QStringLiteral("/functions/v1/account-recovery"), body);
    EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
    return reply.json();
  }
  HttpReply signIn(const CloudSession& user) {
    return post(QStringLiteral("/auth/v1/token?grant_type=password"),
                {{"email", user.email}, {"password", user.password}});
  }
  // Takes the first value of the result, so the statement has to yield a row; aggregates such as
  // count(*) do so even when nothing matches.
  std::string one(const std::string& statement) { return cloud.sql(statement).at(0); }
  std::string lastCode(const std::string& email) {
    return one("select coalesce(max(code) filter (where id = (select max(id) from auth.mail_outbox"
               " where kind = 'account_recovery' and email = " + quoted(email) +
               ")), '<none>') from auth.mail_outbox");
  }
  // Writes a one-byte file straight into the server's data directory, bypassing the upload route.
  // A failed ASSERT here leaves only this helper; the calling test carries on.
  void placeObject(const CloudSession& user, const std::string& rest) {
    const QString path = objectsDir() + QStringLiteral("users/%1/%2")
                                            .arg(QString::fromStdString(user.userId),
                                                 QString::fromStdString(rest));
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
  }
  bool hasFolder(const CloudSession& user) const {
    return QFileInfo::exists(objectsDir() + QStringLiteral("users/") +
                             QString::fromStdString(user.userId));
  }
  QString objectsDir() const { return cloud.serverConfig().dataDir + QStringLiteral("/objects/"); }

  // One instance serves the whole test program, hence the reset in SetUp.
  CloudFixture& cloud = CloudFixture::instance();
};

TEST_F(AccountDeletion, DeleteThenRecoverWithTheMailedCode) {
  const CloudSession user = cloud.makeUser();
  // A mismatched address must leave the account untouched, which the sign-in after it proves.
  EXPECT_EQ(deleteAccount(user, "someone-else@example.com"),
            json({{"error", "Email does not match"}}));
  EXPECT_EQ(signIn(user).status, 200);

  EXPECT_EQ(deleteAccount(user, upper(user.email)), json({{"softDeleted", true}}));
  const HttpReply refused = signIn(user);
  EXPECT_EQ(refused.status, 400);
  EXPECT_NE(refused.body.indexOf("User is banned"), -1) << refused.body.toStdString();
  // Blocking the password is not enough: a refresh token issued before the deletion must stop
  // working too, and the session rows must be gone.
  EXPECT_NE(post(QStringLiteral("/auth/v1/token?grant_type=refresh_token"),
                 {{"refresh_token", user.refreshToken}})
                .status,
            200);
  EXPECT_EQ(one("select count(*) from auth.sessions where user_id = " + quoted(user.userId)), "0");

  const json check = recovery({{"action", "check"}, {"email", upper(user.email)}});
  ASSERT_EQ(check.value("recoverable", false), true) << check.dump();
  // A missing field falls back to "", which parses to an invalid date and stops the test at the
  // next assertion.
  const QDateTime deadline = QDateTime::fromString(
      QString::fromStdString(check.value("scheduledHardDeleteAt", "")), Qt::ISODateWithMs);
  ASSERT_TRUE(deadline.isValid()) << check.dump();
  // The value is in hours, despite the name. Thirty days are 720 hours; a few seconds after the
  // deletion the division truncates to 719, so both 719 and 720 pass.
  const qint64 days = QDateTime::currentDateTimeUtc().secsTo(deadline) / 3600;
  EXPECT_TRUE(days >= 30 * 24 - 1 && days <= 30 * 24) << check.dump();

  EXPECT_EQ(recovery({{"action", "send-code"}, {"email", user.email}}), json::object());
  const std::string code = lastCode(user.email);
  ASSERT_EQ(code.size(), 6u) << code;
  ASSERT_TRUE(std::all_of(code.begin(), code.end(), ::isdigit)) << code;
  // The stored value must not contain the code in readable form.
  EXPECT_EQ(one("select count(*) from auth.account_recovery_codes where code_hash like '%" + code +
                "%'"),
            "0");

  // Picks a code sure to differ from the real one: "000000" normally, "111111" if the real one is
  // "000000".
  const std::string wrong = code == "000000" ? "111111" : "000000";
  EXPECT_TRUE(recovery({{"action", "confirm"}, {"email", user.email}, {"code", wrong}})
                  .contains("error"));
  // The single wrong try before this must not use up the code.
  EXPECT_EQ(recovery({{"action", "confirm"}, {"email", user.email}, {"code", code}}),
            json({{"recovered", true}}));
  EXPECT_EQ(signIn(user).status, 200);
  EXPECT_EQ(recovery({{"action", "check"}, {"email", user.email}}), json({{"recoverable", false}}));
  // A used code works once.
  EXPECT_TRUE(recovery({{"action", "confirm"}, {"email", user.email}, {"code", code}})
                  .contains("error"));
}

TEST_F(AccountDeletion, RecoveryTellsNothingOfOtherAddresses) {
  const CloudSession live = cloud.makeUser();
  const std::string unknown = "nobody-here@example.com";
  // A live account and an unknown address must get identical replies, so the endpoint does not
  // reveal which addresses are registered.
  for (const std::string& email : {live.email, unknown}) {
    EXPECT_EQ(recovery({{"action", "check"}, {"email", email}}), json({{"recoverable", false}}))
        << email;
    EXPECT_EQ(recovery({{"action", "send-code"}, {"email", email}}), json::object()) << email;
    EXPECT_EQ(recovery({{"action", "confirm"}, {"email", email}, {"code", "123456"}}),
              json({{"error", "Invalid or expired code"}}))
        << email;
  }
  // The empty reply to send-code looks the same whether or not mail goes out, so the outbox is
  // what shows that none did.
  EXPECT_EQ(one("select count(*) from auth.mail_outbox where kind = 'account_recovery'"), "0");

  // In order: no fields, an unknown action, no email, an email that is not a string, and a confirm
  // without its code.
  const json bad[] = {
      json::object(),
      {{"action", "erase"}, {"email", live.email}},
      {{"action", "check"}},
      {{"action", "check"}, {"email", 5}},
      {{"action", "confirm"}, {"email", live.email}},
  };
  for (const json& body : bad) EXPECT_TRUE(recovery(body).contains("error")) << body.dump();
  // Only the owner may delete, and only while signed in.
  EXPECT_EQ(post(QStringLiteral("/functions/v1/delete-account"), {{"confirmEmail", live.email}})
                .status,
            401);
}

TEST_F(AccountDeletion, WrongCodesAndTimeVoidTheCode) {
  const CloudSession user = cloud.makeUser();
  ASSERT_EQ(deleteAccount(user, user.email), json({{"softDeleted", true}}));
  const json send = {{"action", "send-code"}, {"email", user.email}};

  recovery(send);
  std::string code = lastCode(user.email);
  const std::string wrong = code == "000000" ? "111111" : "000000";
  // Five wrong tries void the code, so even the right one is refused afterwards.
  for (int i = 0; i < 5; ++i) {
    recovery({{"action", "confirm"}, {"email", user.email}, {"code", wrong}});
  }
  EXPECT_TRUE(recovery({{"action", "confirm"}, {"email", user.email}, {"code", code}})
                  .contains("error"));

  recovery(send);
  code = lastCode(user.email);
  // A fresh code is needed here, as the previous one is already void. Ageing it to 16 minutes
  // leaves its age as the reason for refusal.
  cloud.sql("update auth.account_recovery_codes set created_at = now() - interval '16 minutes'");
  EXPECT_TRUE(recovery({{"action", "confirm"}, {"email", user.email}, {"code", code}})
                  .contains("error"));

  // Past the deadline the account is no longer recoverable, purged or not.
  recovery(send);
  code = lastCode(user.email);
  // The code was sent just before, so it is the passed deadline that makes confirm fail.
  cloud.sql("update auth.users set scheduled_hard_delete_at = now() - interval '1 second'");
  EXPECT_EQ(recovery({{"action", "check"}, {"email", user.email}}), json({{"recoverable", false}}));
  EXPECT_TRUE(recovery({{"action", "confirm"}, {"email", user.email}, {"code", code}})
                  .contains("error"));
  EXPECT_NE(signIn(user).status, 200);
}

// Compares three accounts: one past its deadline, one soft-deleted but still within it, and one
// never deleted. Only the first may lose its rows and folder.
TEST_F(AccountDeletion, PurgeRemovesExpiredAccountsWithTheirRowsAndObjects) {
  const CloudSession gone = cloud.makeUser();
  const CloudSession waiting = cloud.makeUser();
  const CloudSession live = cloud.makeUser();
  for (const CloudSession* user : {&gone, &waiting, &live}) {
    cloud.sql("insert into public.profiles (id, display_name) values (" + quoted(user->userId) +
              ", 'x')");
    placeObject(*user, "trades/t1/i1.png");
    if (user != &live) { ASSERT_EQ(deleteAccount(*user, user->email), json({{"softDeleted", true}})); }
  }
  cloud.sql("update auth.users set scheduled_hard_delete_at = now() - interval '1 minute'"
            " where id = " + quoted(gone.userId));

  // Runs the purge directly on its own connection, so its counts can be checked.
  vp::cloud::PgConnection db(cloud.serverConfig().conninfo);
  const vp::cloud::PurgeOutcome outcome = vp::cloud::purgeDeletedUsers(db, cloud.serverConfig().dataDir);
  EXPECT_EQ(outcome.usersRemoved, 1);
  EXPECT_EQ(outcome.foldersRemoved, 1);

  EXPECT_EQ(one("select count(*) from auth.users where id = " + quoted(gone.userId)), "0");
  EXPECT_EQ(one("select count(*) from public.profiles where id = " + quoted(gone.userId)), "0");
  EXPECT_FALSE(hasFolder(gone));
  for (const CloudSession* user : {&waiting, &live}) {
    EXPECT_EQ(one("select count(*) from public.profiles where id = " + quoted(user->userId)), "1");
    EXPECT_TRUE(hasFolder(*user));
  }
}

TEST_F(AccountDeletion, TheServerPurgesWhenItStarts) {
  const CloudSession gone = cloud.makeUser();
  placeObject(gone, "setups/s1/i1.png");
  ASSERT_EQ(deleteAccount(gone, gone.email), json({{"softDeleted", true}}));
  // Must come before the extra server starts, so that its purge finds the account already expired.
  // No where clause is needed, as this test makes a single account.
  cloud.sql("update auth.users set scheduled_hard_delete_at = now() - interval '1 minute'");

  cloud.startExtraServer([](vp::cloud::ServerConfig&) {});
  // Polls because the purge may finish after the start call returns, and waits for both the row
  // and the folder to disappear.
  cloud.waitUntil([&] {
    return one("select count(*) from auth.users") == "0" && !hasFolder(gone);
  });
}

}  // namespace

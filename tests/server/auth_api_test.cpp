/*
 * Drives the auth routes over HTTP and checks their statuses, bodies and error codes, then looks
 * into the auth tables for what an answer doesn't show, such as hashes, spent tokens and rows left
 * behind. Each test starts from reset data in the shared CloudFixture and makes its own users.
 * Mailed codes and links are read from the outbox table, and time is passed by moving timestamps
 * in the database, not by sleeping. Tests that need mail confirmation or a test identity start an
 * extra server and send their calls to its address. Many tests run a table of cases in order
 * against the same data, so an earlier case can prepare a later one.
 */
#include "support/cloud_fixture.h"
#include "support/sql_literal.h"
#include "jwt.h"
#include "server_config.h"

#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>
#include <string>

namespace {

using nlohmann::json;
using vp::test::CloudFixture;
using vp::test::CloudSession;
using vp::test::HttpCall;
using vp::test::HttpReply;

// The redirect that the server accepts as it stands. Successful flows append "?code=" to it, and a
// suffix added to it must be refused.
constexpr const char* kAppRedirect = "io.supabase.vornplix://login-callback";
// RFC 7636, appendix B.
constexpr const char* kVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
// The base64url form of the verifier's SHA-256 hash. The two belong together: a change to one
// without the other makes each exchange that should succeed fail.
constexpr const char* kChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";

using vp::test::quoted;

// Holds the shared fixture and short forms of the requests. An empty base leaves the call's
// baseUrl unset, and the tests pass one only for a server they started themselves.
class AuthApi : public ::testing::Test {
 protected:
  void SetUp() override { cloud.resetData(); }

  // Serialises the body for every method but GET, and returns the reply without judging it. Tests
  // that need a malformed body or further headers build their HttpCall themselves.
  HttpReply send(const QByteArray& method, const QString& path, const json& body = json::object(),
                 std::optional<std::string> bearer = std::nullopt, const QString& base = {}) {
    HttpCall call;
    call.method = method;
    call.path = path;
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
  // Returns the whole reply: a success carries a new refresh token, which the caller must take
  // over, as the old one is then spent.
  HttpReply refresh(const std::string& token) {
    return post("/auth/v1/token?grant_type=refresh_token", {{"refresh_token", token}});
  }
  // Trades a code from a redirect for a session. The verifier must be the one whose challenge was
  // sent when the flow began.
  HttpReply exchange(const std::string& code, const std::string& verifier, const QString& base = {}) {
    return post("/auth/v1/token?grant_type=pkce", {{"auth_code", code}, {"code_verifier", verifier}},
                base);
  }
  // Takes the first value of the result, so the statement must give at least one.
  std::string one(const std::string& statement) { return cloud.sql(statement).at(0); }
  int outboxCount(const std::string& email) {
    return std::stoi(one("select count(*) from auth.mail_outbox where email = " + quoted(email)));
  }
  // The newest mail's code and link for the address.
  std::pair<std::string, std::string> lastMail(const std::string& email, const std::string& kind) {
    // Both queries share this tail, so code and link come from the same mail as long as none is
    // written between them.
    const std::string where = " from auth.mail_outbox where email = " + quoted(email) +
                              " and kind = " + quoted(kind) + " order by id desc limit 1";
    return {one("select code" + where), one("select link" + where)};
  }
  // The path and query of a link, to call it on the server that wrote it.
  static QString pathOf(const std::string& link) {
    // The host is dropped because the caller passes the server's address separately. The query
    // stays fully encoded, so escaped characters in the token or redirect reach the server as they
    // were written.
    const QUrl url(QString::fromStdString(link));
    return url.path() + '?' + url.query(QUrl::FullyEncoded);
  }
  static std::string queryItem(const QByteArray& location, const char* key) {
    // Decodes the value, and gives an empty string when the key is missing, which then fails in
    // the step that uses it.
    return QUrlQuery(QUrl(QString::fromUtf8(location)).query())
        .queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded)
        .toStdString();
  }
  static std::string describe(const HttpReply& reply) {
    return std::to_string(reply.status) + " " + reply.body.toStdString();
  }
  QString unconfirmedServer() {
    return cloud.startExtraServer([](vp::cloud::ServerConfig& c) { c.autoConfirm = false; });
  }
  // With a test identity set, the authorize route answers for this address directly with a
  // redirect and a code.
  QString googleServer() {
    return cloud.startExtraServer(
        [](vp::cloud::ServerConfig& c) { c.testIdentityEmail = "google.user@example.com"; });
  }
  // Builds the query with the challenge that matches kVerifier, so its codes are exchanged with
  // that verifier.
  QString authorizePath(const QString& provider, const QString& redirect) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("provider"), provider);
    // An empty redirect leaves the parameter out altogether, which is how the case without a
    // redirect is made.
    if (!redirect.isEmpty()) query.addQueryItem(QStringLiteral("redirect_to"), redirect);
    query.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(kChallenge));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("s256"));
    return QStringLiteral("/auth/v1/authorize?") + query.toString(QUrl::FullyEncoded);
  }

  CloudFixture& cloud = CloudFixture::instance();
};

// The address is sent with capitals and a trailing blank, and both the answer and the token must
// carry it trimmed and in lower case. The token is then verified with the fixture's secret, so its
// claims are compared with the answer's fields and not only decoded.
TEST_F(AuthApi, SignUpAnswersWithASessionWhoseTokenCarriesTheClaims) {
  const auto reply = post("/auth/v1/signup", {{"email", "New.User@Example.com "},
                                              {"password", "password-123"},
                                              {"data", {{"platform", "windows"}}}});
  ASSERT_EQ(reply.status, 200) << describe(reply);
  const auto session = reply.json();
  EXPECT_EQ(session.at("token_type"), "bearer");
  EXPECT_EQ(session.at("expires_in"), 3600);
  EXPECT_FALSE(session.at("refresh_token").get<std::string>().empty());
  const auto& user = session.at("user");
  EXPECT_EQ(user.at("email"), "new.user@example.com");
  EXPECT_EQ(user.at("user_metadata"), json({{"platform", "windows"}}));
  EXPECT_FALSE(user.at("email_confirmed_at").is_null());

  const auto verified = vp::cloud::verifyAccessToken(session.at("access_token").get<std::string>(),
                                                     cloud.jwtSecret(), std::time(nullptr));
  // Fatal, since the claims are read through the optional from here on.
  ASSERT_TRUE(verified.claims);
  EXPECT_EQ(verified.claims->sub, user.at("id").get<std::string>());
  EXPECT_EQ(verified.claims->role, "authenticated");
  EXPECT_EQ(verified.claims->aud, "authenticated");
  EXPECT_EQ(verified.claims->email, "new.user@example.com");
  EXPECT_FALSE(verified.claims->sessionId.empty());
  EXPECT_EQ(verified.claims->exp, verified.claims->iat + 3600);
  // The lifetime is told three times and must agree: expires_in is 3600, exp lies 3600 after iat,
  // and expires_at equals exp.
  EXPECT_EQ(session.at("expires_at"), verified.claims->exp);
  // Only bcrypt hashes are kept.
  EXPECT_EQ(one("select left(encrypted_password, 4) from auth.users"), "$2a$");
}

// A trader who writes a Cyrillic passphrase: each letter takes two bytes, and bcrypt keeps
// 72 bytes, so 36 letters are the longest password it can hold whole and 37 (74 bytes,
// though only 37 characters) are refused rather than silently cut.
TEST_F(AuthApi, ThePasswordBoundIsBcryptsBytesNotCharacters) {
  std::string letters36;
  for (int i = 0; i < 36; ++i) letters36 += "\xd0\xb6";  // Cyrillic small zhe
  ASSERT_EQ(letters36.size(), 72u);
  // 37 letters of two bytes make 74, two more than fit.
  const std::string letters37 = letters36 + "\xd0\xb6";

  // The long password goes first under its own address, so the count at the end can show that its
  // refusal left no user.
  const auto refused = post("/auth/v1/signup", {{"email", "long@example.com"}, {"password", letters37}});
  ASSERT_EQ(refused.status, 422) << describe(refused);
  EXPECT_EQ(refused.json().at("msg"), "Password cannot be longer than 72 characters");

  const auto made = post("/auth/v1/signup", {{"email", "whole@example.com"}, {"password", letters36}});
  ASSERT_EQ(made.status, 200) << describe(made);
  EXPECT_EQ(signIn("whole@example.com", letters36).status, 200);
  // All 72 bytes count: one letter less is another password.
  EXPECT_EQ(signIn("whole@example.com", letters36.substr(0, 70)).status, 400);
  // Only the 36-letter sign-up made a user.
  EXPECT_EQ(one("select count(*) from auth.users"), "1");
}

// The cases share one existing user, and none of them may add another. The bodies are raw bytes
// because two cases aren't a JSON object at all, and the last of the taken addresses checks that
// blanks and case don't make a new one.
TEST_F(AuthApi, SignUpRefusals) {
  cloud.makeUser("taken@example.com");
  struct Case {
    const char* name;
    QByteArray body;
    int status;
    const char* msg;
  };
  // The password past the bound is 73 bytes, the first length that is too long. A number of these
  // bodies break just one rule, so the message tells which check answered.
  const Case cases[] = {
      {"address taken", R"({"email":"taken@example.com","password":"password-123"})", 422,
       "User already registered"},
      {"taken in other case", R"({"email":" TAKEN@example.com","password":"password-123"})", 422,
       "User already registered"},
      {"no password", R"({"email":"a@example.com"})", 422, "Signup requires a valid password"},
      {"password past bcrypt's 72 bytes",
       QByteArray(R"({"email":"a@example.com","password":")") + QByteArray(73, 'x') + "\"}", 422,
       "Password cannot be longer than 72 characters"},
      {"not an address", R"({"email":"nobody","password":"password-123"})", 400,
       "Unable to validate email address: invalid format"},
      {"data not an object", R"({"email":"a@example.com","password":"password-123","data":[1]})",
       400, "data must be an object"},
      {"plain PKCE", R"({"email":"a@example.com","password":"password-123","code_challenge":"abc","code_challenge_method":"plain"})",
       400, "Unsupported code challenge method"},
      {"body not JSON", "{email", 400, "Could not parse request body as JSON"},
      {"body an array", "[]", 400, "Could not parse request body as JSON"},
  };
  for (const Case& c : cases) {
    // Built by hand, because the post helper would serialise a json value and couldn't send
    // "{email".
    HttpCall call;
    call.method = "POST";
    call.path = QStringLiteral("/auth/v1/signup");
    call.body = c.body;
    const auto reply = cloud.call(call);
    ASSERT_EQ(reply.status, c.status) << c.name << ": " << describe(reply);
    const auto body = reply.json();
    EXPECT_EQ(body.at("code"), c.status) << c.name;
    EXPECT_EQ(body.at("msg"), c.msg) << c.name;
  }
  // The one user is the one made at the start.
  EXPECT_EQ(one("select count(*) from auth.users"), "1");
}

// Puts accounts into each state directly in the database and then signs in. The order of the
// checks shows in the answers: the password comes before the ban.
TEST_F(AuthApi, PasswordGrantOutcomes) {
  cloud.makeUser("ok@example.com");
  cloud.makeUser("banned@example.com");
  cloud.makeUser("deleted@example.com");
  cloud.sql("update auth.users set banned_until = now() + interval '1 day' where email = 'banned@example.com'");
  cloud.sql("update auth.users set deleted_at = now() where email = 'deleted@example.com'");
  cloud.makeUser("ban-over@example.com");
  // A ban that ended yesterday still has its timestamp, so the server must compare it with the
  // present and not just look whether it is set.
  cloud.sql("update auth.users set banned_until = now() - interval '1 day' where email = 'ban-over@example.com'");
  struct Case {
    const char* name;
    const char* email;
    const char* password;
    const char* error;  // nullptr: signed in
    const char* errorCode = nullptr;
  };
  // A banned user with a wrong password gets the same answer as an unknown address, so the ban is
  // told only to someone who knows the password. A deleted account answers like a banned one.
  const Case cases[] = {
      {"right password", "ok@example.com", "password-123", nullptr},
      {"address in other case and with blanks", " OK@Example.com", "password-123", nullptr},
      {"wrong password", "ok@example.com", "password-124", "Invalid login credentials", "invalid_credentials"},
      {"empty password", "ok@example.com", "", "Invalid login credentials", "invalid_credentials"},
      {"unknown address", "nobody@example.com", "password-123", "Invalid login credentials", "invalid_credentials"},
      {"banned", "banned@example.com", "password-123", "User is banned", "user_banned"},
      {"banned, wrong password", "banned@example.com", "x", "Invalid login credentials", "invalid_credentials"},
      {"deleted account", "deleted@example.com", "password-123", "User is banned", "user_banned"},
      {"ban ended", "ban-over@example.com", "password-123", nullptr},
  };
  for (const Case& c : cases) {
    const auto reply = signIn(c.email, c.password);
    // Cases without an error must give a session, and the error fields below are null for them.
    if (!c.error) {
      ASSERT_EQ(reply.status, 200) << c.name << ": " << describe(reply);
      EXPECT_TRUE(reply.json().contains("access_token")) << c.name;
      continue;
    }
    // The body is compared as a whole after this, so an extra field or a missing one fails as well
    // as a wrong text.
    ASSERT_EQ(reply.status, 400) << c.name << ": " << describe(reply);
    // The service's own code beside OAuth's fields.
    EXPECT_EQ(json::parse(reply.body.toStdString()), json({{"code", 400},
                                  {"error_code", c.errorCode},
                                  {"msg", c.error},
                                  {"error", "invalid_grant"},
                                  {"error_description", c.error}}))
        << c.name;
  }
}

// Follows one account from sign-up through refused codes to its first sign-in. The same password
// is refused before the code is accepted and works after it.
TEST_F(AuthApi, UnconfirmedUserSignsInOnlyAfterTheMailedCode) {
  const QString base = unconfirmedServer();
  const std::string email = "later@example.com";
  const auto signedUp = post("/auth/v1/signup", {{"email", email}, {"password", "password-123"}}, base);
  ASSERT_EQ(signedUp.status, 200) << describe(signedUp);
  // Until the address is confirmed, the answer is the user itself and not a session with a user
  // inside.
  const auto user = signedUp.json();
  EXPECT_FALSE(user.contains("access_token"));
  EXPECT_EQ(user.at("email"), email);
  EXPECT_TRUE(user.at("email_confirmed_at").is_null());
  EXPECT_FALSE(user.at("confirmation_sent_at").is_null());

  ASSERT_EQ(outboxCount(email), 1);
  const auto [code, link] = lastMail(email, "confirmation");
  ASSERT_EQ(code.size(), 6u) << code;
  EXPECT_NE(link.find("/auth/v1/verify?token="), std::string::npos) << link;
  // The code is kept only as its hash.
  EXPECT_EQ(one("select count(*) from auth.one_time_tokens where code_hash = encode(sha256(" +
                quoted(code) + "::bytea), 'hex')"),
            "1");
  // Together with the count above, this shows that the stored value is the hash: one row matches
  // the SHA-256 of the code, and none matches the code as mailed.
  EXPECT_EQ(one("select count(*) from auth.one_time_tokens where code_hash = " + quoted(code)), "0");

  const auto early = signIn(email, "password-123", base);
  EXPECT_EQ(early.status, 400);
  EXPECT_EQ(early.json().at("error_description"), "Email not confirmed");

  std::string wrong = code;
  // Changes the first digit and keeps six digits: "412345" becomes "512345", and a leading 9
  // becomes 0. The result always differs from the real code.
  wrong[0] = wrong[0] == '9' ? '0' : char(wrong[0] + 1);
  struct Case {
    const char* name;
    json body;
    int status;
  };
  // The order matters. The refused attempts come first and must leave the code usable, and they
  // stay below the five wrong codes that void a mail. The fourth case spends it, so the same body
  // fails in the fifth.
  const Case cases[] = {
      {"wrong code", {{"type", "signup"}, {"email", email}, {"token", wrong}}, 403},
      {"code of another address", {{"type", "signup"}, {"email", "other@example.com"}, {"token", code}}, 403},
      {"recovery type", {{"type", "recovery"}, {"email", email}, {"token", code}}, 403},
      {"right code", {{"type", "signup"}, {"email", email}, {"token", code}}, 200},
      {"same code again", {{"type", "signup"}, {"email", email}, {"token", code}}, 403},
  };
  for (const Case& c : cases) {
    const auto reply = post("/auth/v1/verify", c.body, base);
    ASSERT_EQ(reply.status, c.status) << c.name << ": " << describe(reply);
    if (c.status == 200) {
      EXPECT_TRUE(reply.json().contains("access_token")) << c.name;
    } else {
      // A wrong, a foreign and a spent code share one error code, so the answer doesn't say what
      // was wrong.
      EXPECT_EQ(reply.json().at("error_code"), "otp_expired") << c.name;
    }
  }
  EXPECT_EQ(signIn(email, "password-123", base).status, 200);
}

// The challenge given at sign-up is bound to the mailed link. Following the link gives no session,
// only a code in the redirect, and that code is worth something only together with the verifier.
TEST_F(AuthApi, PkceSignUpIsConfirmedThroughTheLinkAndTheCodeExchange) {
  const QString base = unconfirmedServer();
  const std::string email = "pkce@example.com";
  const auto signedUp = post("/auth/v1/signup",
                             {{"email", email}, {"password", "password-123"},
                              {"code_challenge", kChallenge}, {"code_challenge_method", "s256"}},
                             base);
  ASSERT_EQ(signedUp.status, 200) << describe(signedUp);
  const auto link = lastMail(email, "confirmation").second;
  // The link is called without a bearer, as a mail program or browser would open it.
  const auto followed = send("GET", pathOf(link), json(), std::nullopt, base);
  ASSERT_EQ(followed.status, 303) << describe(followed);
  // A missing header becomes an empty value, so the check below fails with a message instead of
  // throwing.
  const QByteArray location = followed.header("location").value_or(QByteArray());
  ASSERT_TRUE(location.startsWith(QByteArray(kAppRedirect) + "?code=")) << location.toStdString();
  const std::string code = queryItem(location, "code");

  // The link works once.
  const auto again = send("GET", pathOf(link), json(), std::nullopt, base);
  // The second visit is redirected too, with the error in the query where the code was.
  EXPECT_TRUE(again.header("location").value_or(QByteArray()).contains("error_code=otp_expired"));

  struct Case {
    const char* name;
    const char* verifier;
    int status;
    const char* error;
    const char* errorCode;
  };
  // The cases run in order on one code. The wrong verifier differs from the right one only in its
  // last character and must not spend the code, or the second case would fail. The second case
  // spends it, and the third finds no flow any more.
  const Case cases[] = {
      {"wrong verifier", "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXj", 400,
       "code challenge does not match previously saved code verifier", "bad_code_verifier"},
      {"RFC 7636 verifier", kVerifier, 200, nullptr, nullptr},
      {"code used twice", kVerifier, 400, "invalid flow state, no valid flow state found", "flow_state_not_found"},
  };
  for (const Case& c : cases) {
    const auto reply = exchange(code, c.verifier, base);
    ASSERT_EQ(reply.status, c.status) << c.name << ": " << describe(reply);
    if (c.error) {
      EXPECT_EQ(reply.json().at("error_description"), c.error) << c.name;
      EXPECT_EQ(reply.json().at("error_code"), c.errorCode) << c.name;
    } else {
      EXPECT_EQ(reply.json().at("user").at("email"), email) << c.name;
      // The exchange's user is confirmed, so following the link was enough and no code had to be
      // typed.
      EXPECT_FALSE(reply.json().at("user").at("email_confirmed_at").is_null()) << c.name;
    }
  }
}

// Runs the whole flow several times to cover a wrong verifier, a spent code, an expired code and a
// returning user.
TEST_F(AuthApi, GoogleSignInWithTheTestIdentity) {
  const QString base = googleServer();
  // Each call starts a new flow and returns its code. It checks with EXPECT because a lambda that
  // returns a value can't use ASSERT, so after a failure the code may be empty.
  const auto authorize = [&] {
    const auto reply =
        send("GET", authorizePath(QStringLiteral("google"), QString::fromLatin1(kAppRedirect)),
             json(), std::nullopt, base);
    EXPECT_EQ(reply.status, 302) << describe(reply);
    const QByteArray location = reply.header("location").value_or(QByteArray());
    EXPECT_TRUE(location.startsWith(QByteArray(kAppRedirect) + "?code=")) << location.toStdString();
    return queryItem(location, "code");
  };

  const std::string code = authorize();
  // Fails before the good exchange on purpose: the same code must still work on the next line.
  EXPECT_EQ(exchange(code, "not-the-verifier-at-all-but-long-enough-0000", base).status, 400);
  const auto session = exchange(code, kVerifier, base);
  ASSERT_EQ(session.status, 200) << describe(session);
  EXPECT_EQ(session.json().at("user").at("email"), "google.user@example.com");
  EXPECT_EQ(session.json().at("user").at("app_metadata").at("provider"), "google");
  EXPECT_EQ(exchange(code, kVerifier, base).json().at("error_description"),
            "invalid flow state, no valid flow state found");

  // Codes last five minutes.
  const std::string late = authorize();
  // One second past the five minutes. The condition leaves flows that were already used as they
  // are, so only the new code is aged.
  cloud.sql("update auth.flow_state set auth_code_issued_at = now() - interval '301 seconds' "
            "where used_at is null");
  // The verifier is right and the code unused, so the answer can only be about its age, and it
  // differs from the one for a spent code.
  EXPECT_EQ(exchange(late, kVerifier, base).json().at("error_description"),
            "invalid flow state, flow state has expired");
  // The same address signs in as the same user.
  EXPECT_EQ(exchange(authorize(), kVerifier, base).json().at("user").at("id"),
            session.json().at("user").at("id"));
}

// Whatever is wrong, the answer is the same 400 with the same message, and it must not redirect.
TEST_F(AuthApi, AuthorizeRefusals) {
  const QString google = googleServer();
  struct Case {
    const char* name;
    QString base;
    QString provider;
    QString redirect;
  };
  // An empty base goes to the server without a test identity. The redirect with ".evil" added
  // shows that matching the start of an allowed address isn't enough.
  const Case cases[] = {
      {"no test identity", QString(), QStringLiteral("google"), QString::fromLatin1(kAppRedirect)},
      {"redirect outside the allow-list", google, QStringLiteral("google"),
       QStringLiteral("https://evil.example/callback")},
      {"allowed redirect with a suffix", google, QStringLiteral("google"),
       QString::fromLatin1(kAppRedirect) + QStringLiteral(".evil")},
      {"no redirect", google, QStringLiteral("google"), QString()},
      {"another provider", google, QStringLiteral("github"), QString::fromLatin1(kAppRedirect)},
  };
  for (const Case& c : cases) {
    const auto reply = send("GET", authorizePath(c.provider, c.redirect), json(), std::nullopt, c.base);
    ASSERT_EQ(reply.status, 400) << c.name << ": " << describe(reply);
    EXPECT_EQ(reply.json().at("msg"), "Unsupported provider: provider is not enabled") << c.name;
    // A location header would send the browser on to an address that was just refused.
    EXPECT_FALSE(reply.header("location")) << c.name;
  }
  // None of the refused requests may leave a flow behind that a code could belong to.
  EXPECT_EQ(one("select count(*) from auth.flow_state"), "0");
}

// Walks one session through a refresh, a tolerated repeat and a late reuse. The old token's second
// use is harmless at first and ends the session once the time has passed.
TEST_F(AuthApi, RefreshRotatesAndToleratesOnlyAQuickRepeat) {
  const CloudSession user = cloud.makeUser();
  const std::string first = user.refreshToken;
  const auto rotated = refresh(first);
  ASSERT_EQ(rotated.status, 200) << describe(rotated);
  const std::string second = rotated.json().at("refresh_token");
  EXPECT_NE(second, first);
  // Verifies the signature as well as reading the claims. value() throws if the token doesn't
  // verify, so a bad token can't pass unnoticed.
  const auto claimsOf = [&](const HttpReply& reply) {
    return vp::cloud::verifyAccessToken(reply.json().at("access_token").get<std::string>(),
                                        cloud.jwtSecret(), std::time(nullptr))
        .claims.value();
  };
  const auto original = vp::cloud::verifyAccessToken(user.accessToken, cloud.jwtSecret(),
                                                     std::time(nullptr)).claims.value();
  // A refresh changes the tokens but not the session, which is why ending the session later takes
  // the successor with it.
  EXPECT_EQ(claimsOf(rotated).sessionId, original.sessionId);
  // Tokens are stored as hashes only.
  EXPECT_EQ(one("select count(*) from auth.refresh_tokens where token_hash in (" + quoted(first) +
                ", " + quoted(second) + ")"),
            "0");

  // A lost answer: the old token again within 10 s gets the same successor.
  const auto repeated = refresh(first);
  ASSERT_EQ(repeated.status, 200) << describe(repeated);
  // The repeat gives the successor already handed out and not a third token, so a client that lost
  // the first answer ends up with the same one.
  EXPECT_EQ(repeated.json().at("refresh_token"), second);

  // Later, the old token is a reuse that ends the session, successor and all.
  cloud.sql("update auth.refresh_tokens set created_at = created_at - interval '11 seconds' "
            "where parent is not null");
  struct Case {
    const char* name;
    std::string token;
    const char* error;
    const char* errorCode;
  };
  // The first case must run first: it is the reuse that ends the session. The second token was
  // valid until then and is now answered like one that never existed, as are an unknown and an
  // empty token.
  const Case cases[] = {
      {"reuse after 10 s", first, "Invalid Refresh Token: Already Used", "refresh_token_already_used"},
      {"successor after the reuse", second, "Invalid Refresh Token: Refresh Token Not Found", "refresh_token_not_found"},
      {"unknown token", "no-such-token", "Invalid Refresh Token: Refresh Token Not Found", "refresh_token_not_found"},
      {"empty token", "", "Invalid Refresh Token: Refresh Token Not Found", "refresh_token_not_found"},
  };
  for (const Case& c : cases) {
    const auto reply = refresh(c.token);
    ASSERT_EQ(reply.status, 400) << c.name << ": " << describe(reply);
    EXPECT_EQ(reply.json().at("error_description"), c.error) << c.name;
    EXPECT_EQ(reply.json().at("error_code"), c.errorCode) << c.name;
  }
  // The session's row itself is gone, not only its tokens.
  EXPECT_EQ(one("select count(*) from auth.sessions where id = " + quoted(original.sessionId)), "0");
}

TEST_F(AuthApi, RefreshChainsAndStopsForBannedUsers) {
  const CloudSession user = cloud.makeUser();
  std::string token = user.refreshToken;
  // Each round uses the token from the round before, so a successor must be as good as the first
  // one.
  for (int i = 0; i < 3; ++i) {
    const auto reply = refresh(token);
    ASSERT_EQ(reply.status, 200) << i << ": " << describe(reply);
    token = reply.json().at("refresh_token");
  }
  // There is no condition because the reset data holds only this user.
  cloud.sql("update auth.users set banned_until = now() + interval '1 hour'");
  const auto banned = refresh(token);
  ASSERT_EQ(banned.status, 400);
  EXPECT_NE(banned.json().at("error_description").get<std::string>().find("Banned"), std::string::npos);
  EXPECT_EQ(banned.json().at("error_code"), "user_banned");
  cloud.sql("update auth.users set banned_until = null");
  // The same token that was refused during the ban works after it. Had the refusal marked it as
  // used, the user would have lost the session through a ban that is over.
  EXPECT_EQ(refresh(token).status, 200) << "a refused refresh spends nothing";
}

// Gives one user two sessions and another user a third, logs out from the first, and tests by
// refreshing which of them are left.
TEST_F(AuthApi, LogoutEndsTheSessionsOfItsScope) {
  struct Case {
    const char* scope;
    bool thisDeviceKeeps;
    bool otherDeviceKeeps;
  };
  // "local" ends the session that asks, "others" ends the rest of that user's, and "global" ends
  // both.
  const Case cases[] = {
      {"global", false, false},
      {"local", false, true},
      {"others", true, false},
  };
  for (const Case& c : cases) {
    // New users are made for each scope, since the sessions of the last round have been ended or
    // refreshed.
    const CloudSession device = cloud.makeUser();
    const auto other = signIn(device.email, device.password);
    ASSERT_EQ(other.status, 200);
    const CloudSession bystander = cloud.makeUser();

    const auto reply = send("POST", QStringLiteral("/auth/v1/logout?scope=") + c.scope, json::object(),
                            device.accessToken);
    ASSERT_EQ(reply.status, 204) << c.scope << ": " << describe(reply);
    // Compares whether the refresh worked with what the scope should leave, so one line covers
    // both outcomes.
    EXPECT_EQ(refresh(device.refreshToken).status == 200, c.thisDeviceKeeps) << c.scope;
    EXPECT_EQ(refresh(other.json().at("refresh_token")).status == 200, c.otherDeviceKeeps) << c.scope;
    // Another user's session must survive each scope, even "global", which means all sessions of
    // one user and not of the server.
    EXPECT_EQ(refresh(bystander.refreshToken).status, 200) << c.scope;
  }
  // Without a token there is no session to end, so the call is refused and not quietly accepted.
  const auto anonymous = send("POST", QStringLiteral("/auth/v1/logout"), json::object());
  EXPECT_EQ(anonymous.status, 401);
}

// Metadata is merged key by key. After {theme, platform: linux} and then {platform: windows,
// app_version, app_channel}, the theme is still there, platform has the new value and the other
// two are added.
TEST_F(AuthApi, UserUpdateMergesMetadataAndChangesThePassword) {
  const CloudSession user = cloud.makeUser();
  const auto put = [&](const json& body) {
    return send("PUT", QStringLiteral("/auth/v1/user"), body, user.accessToken);
  };
  ASSERT_EQ(put({{"data", {{"theme", "dark"}, {"platform", "linux"}}}}).status, 200);
  const auto stamped =
      put({{"data", {{"platform", "windows"}, {"app_version", "1.4.0+27"}, {"app_channel", "stable"}}}});
  ASSERT_EQ(stamped.status, 200) << describe(stamped);
  const json expected = {{"theme", "dark"}, {"platform", "windows"}, {"app_version", "1.4.0+27"},
                         {"app_channel", "stable"}};
  // Wrapped in json so that both sides have the same type, and the order of the keys plays no
  // part.
  EXPECT_EQ(json(stamped.json().at("user_metadata")), expected);
  // Read again with a GET, to show that the merged data was stored and not only echoed.
  const auto read = send("GET", QStringLiteral("/auth/v1/user"), json(), user.accessToken);
  ASSERT_EQ(read.status, 200) << describe(read);
  EXPECT_EQ(json(read.json().at("user_metadata")), expected);
  EXPECT_EQ(read.json().at("id"), user.userId);

  // The old password is sent along, because an ordinary session can't change the password without
  // it.
  ASSERT_EQ(put({{"password", "new-password-456"}, {"current_password", user.password}}).status, 200);
  // An empty update must succeed and change nothing. It also shows that the password change kept
  // the metadata.
  EXPECT_EQ(json(put(json::object()).json().at("user_metadata")), expected);
  EXPECT_EQ(signIn(user.email, user.password).status, 400);
  EXPECT_EQ(signIn(user.email, "new-password-456").status, 200);

  struct Case {
    const char* name;
    std::optional<std::string> bearer;
    int status;
  };
  // The last two characters belong to the signature, so the claims are still those of the real
  // user and only the signature check can refuse this token.
  const std::string forged = user.accessToken.substr(0, user.accessToken.size() - 2) + "xx";
  // The publishable key is a valid key for the service but names no user, so these routes treat it
  // like a missing token.
  const Case refused[] = {
      {"no token", std::nullopt, 401},
      {"forged token", forged, 401},
      {"publishable key", cloud.publishableKey(), 401},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(send("GET", QStringLiteral("/auth/v1/user"), json(), c.bearer).status, c.status) << c.name;
    EXPECT_EQ(send("PUT", QStringLiteral("/auth/v1/user"), {{"data", {{"x", 1}}}}, c.bearer).status,
              c.status)
        << c.name;
  }
  EXPECT_FALSE(read.json().at("user_metadata").contains("x"));
}

// Status and body are the same empty object for each address. Only the outbox shows whether a mail
// was due, so a caller can't learn from the answer who has an account.
TEST_F(AuthApi, RecoverAndResendAnswerAlikeForEveryAddress) {
  const QString base = unconfirmedServer();
  // This user must stay unconfirmed for the resend case, so the sign-up goes to the server that
  // confirms by mail.
  ASSERT_EQ(post("/auth/v1/signup", {{"email", "waiting@example.com"}, {"password", "password-123"}}, base)
                .status,
            200);
  const CloudSession confirmed = cloud.makeUser("known@example.com");
  struct Case {
    const char* name;
    const char* path;
    json body;
    const char* email;
    int mails;  // written to the outbox
  };
  // A mail goes out only where it makes sense: a recovery for an account that exists, and a resend
  // for one still waiting. The confirmed user's resend is answered like the others but writes
  // nothing.
  const Case cases[] = {
      {"recover a known address", "/auth/v1/recover", {{"email", "known@example.com"}}, "known@example.com", 1},
      {"recover an unknown address", "/auth/v1/recover", {{"email", "ghost@example.com"}}, "ghost@example.com", 0},
      {"resend to an unconfirmed user", "/auth/v1/resend", {{"type", "signup"}, {"email", "waiting@example.com"}},
       "waiting@example.com", 1},
      {"resend to an unknown address", "/auth/v1/resend", {{"type", "signup"}, {"email", "ghost@example.com"}},
       "ghost@example.com", 0},
      {"resend to a confirmed user", "/auth/v1/resend", {{"type", "signup"}, {"email", "known@example.com"}},
       "known@example.com", 0},
  };
  for (const Case& c : cases) {
    const int before = outboxCount(c.email);
    const auto reply = post(QString::fromLatin1(c.path), c.body, base);
    EXPECT_EQ(reply.status, 200) << c.name << ": " << describe(reply);
    EXPECT_EQ(reply.json(), json::object()) << c.name;
    // Compared as a difference, since the waiting address already has the mail from its sign-up.
    EXPECT_EQ(outboxCount(c.email) - before, c.mails) << c.name;
  }

  // The recovery code signs the user in, to set a new password.
  const auto code = lastMail("known@example.com", "recovery").first;
  const auto recovered =
      post("/auth/v1/verify", {{"type", "recovery"}, {"email", "known@example.com"}, {"token", code}}, base);
  ASSERT_EQ(recovered.status, 200) << describe(recovered);
  // The session belongs to the account the mail was sent to, although the user was made through
  // the fixture and the code checked on the extra server.
  EXPECT_EQ(recovered.json().at("user").at("id"), confirmed.userId);
}

// Uses no extra server with default limits: there, the second request for a mail would be refused
// at once and the later guesses would meet a 429, which would hide the rule tested here.
TEST_F(AuthApi, FiveWrongCodesVoidTheMail) {
  const CloudSession user = cloud.makeUser("guessed@example.com");
  ASSERT_EQ(post("/auth/v1/recover", {{"email", user.email}}).status, 200);
  const std::string code = lastMail(user.email, "recovery").first;
  const auto verify = [&](const std::string& token) {
    return post("/auth/v1/verify", {{"type", "recovery"}, {"email", user.email}, {"token", token}});
  };
  int wrongCodes = 0;
  // Counts wrong codes and not numbers tried, so skipping the real code still leaves exactly five
  // failures.
  for (int guess = 0; wrongCodes < 5; ++guess) {
    char text[16];
    std::snprintf(text, sizeof text, "%06d", guess);
    if (text == code) continue;
    ASSERT_EQ(verify(text).status, 403) << text;
    ++wrongCodes;
  }
  // The code is the right one and still fresh, so its refusal comes from the five failures before
  // it.
  EXPECT_EQ(verify(code).status, 403);
  // A new mail brings a new code that works.
  ASSERT_EQ(post("/auth/v1/recover", {{"email", user.email}}).status, 200);
  // The failures are held against the old mail only. If they counted for the address, the new code
  // would fail too.
  EXPECT_EQ(verify(lastMail(user.email, "recovery").first).status, 200);
}

// A client that names the 2024-01-01 API version reads the textual code from "code"; every
// error of the routes carries one, and the fields older clients read stay.
TEST_F(AuthApi, ErrorsCarryTheirCodeInTheAskedApiVersion) {
  // Its address serves for the wrong password and for the taken sign-up.
  const CloudSession user = cloud.makeUser();
  struct Case {
    const char* name;
    QByteArray method;
    QString path;
    json body;
    int status;
    const char* code;
  };
  const Case cases[] = {
      {"wrong password", "POST", "/auth/v1/token?grant_type=password", {{"email", user.email}, {"password", "nope-nope"}},
       400, "invalid_credentials"},
      {"unknown refresh token", "POST", "/auth/v1/token?grant_type=refresh_token", {{"refresh_token", "no-such"}}, 400,
       "refresh_token_not_found"},
      {"unknown grant", "POST", "/auth/v1/token?grant_type=magic", json::object(), 400, "validation_failed"},
      {"a taken address", "POST", "/auth/v1/signup", {{"email", user.email}, {"password", "password-123"}}, 422,
       "user_already_exists"},
      {"a short password", "POST", "/auth/v1/signup", {{"email", "new@example.com"}, {"password", "short"}}, 422,
       "weak_password"},
      {"no token", "GET", "/auth/v1/user", json::object(), 401, "no_authorization"},
  };
  for (const Case& c : cases) {
    // Sends each request twice, without and with the version header. The cases are refusals, so
    // the first request doesn't change the result of the second.
    for (const bool versioned : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (versioned ? ", versioned" : ""));
      HttpCall call;
      call.method = c.method;
      call.path = c.path;
      if (c.method != "GET") call.body = QByteArray::fromStdString(c.body.dump());
      call.headers = {{"Content-Type", "application/json"}};
      // This header is the only difference between the two requests, so a difference between the
      // answers comes from it.
      if (versioned) call.headers.append(qMakePair(QByteArray("X-Supabase-Api-Version"), QByteArray("2024-01-01")));
      const HttpReply reply = cloud.call(call);
      ASSERT_EQ(reply.status, c.status) << describe(reply);
      const json body = reply.json();
      EXPECT_EQ(body.at("error_code"), c.code);
      EXPECT_TRUE(body.at("msg").is_string());
      // This error has an extra field with its reasons, which must be there in both forms of the
      // answer. "short" has five characters and fails only by its length.
      if (std::string(c.code) == "weak_password") {
        EXPECT_EQ(body.at("weak_password"), json({{"reasons", {"length"}}}));
      }
      if (versioned) {
        // In the versioned answer "code" is the text, such as "invalid_credentials", and "message"
        // repeats "msg". error_code is there either way, as checked above.
        EXPECT_EQ(body.at("code"), c.code);
        EXPECT_EQ(body.at("message"), body.at("msg"));
        // The answer names the version it follows. The fallback text makes a missing header
        // readable in the failure message.
        EXPECT_EQ(reply.header("x-supabase-api-version").value_or("<none>"), "2024-01-01");
      } else {
        // Without the header, "code" stays the number of the status, 400 for a wrong password, and
        // the answer names no version.
        EXPECT_EQ(body.at("code"), c.status);
        EXPECT_FALSE(reply.header("x-supabase-api-version").has_value());
      }
    }
  }
}

}  // namespace

/*
 * Answers the requests under /auth/v1: sign-up, the token grants, mailed codes and links, logout
 * and the signed-in user. handleAuth runs routed, which turns database and JSON exceptions into
 * answers, around route, which picks a handler by path and method; inApiVersion then adapts the
 * result to the client's version. A handler typically checks its input, takes from the rate limits
 * and then calls auth.* functions in PostgreSQL, which decide and report a status. Writes that
 * belong together sit in a Transaction, so a return before commit() undoes them. Two further
 * functions lend the mails and the limits to code outside these routes.
 */
#include "auth_api.h"

#include "json_limits.h"

#include <QHostAddress>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace vp::cloud {

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Handed to auth.rotate_refresh_token as the time in which a used refresh token may come again, as
// when a client repeats a request whose answer was lost.
constexpr int kRefreshReuseSeconds = 10;
constexpr size_t kMaxPasswordBytes = 72;  // bcrypt ignores whatever follows
constexpr int kMinPasswordLength = 8;     // as the app counts: UTF-16 units
// A session opened from a mailed code or link may set a new password without the old one
// this long.
constexpr int kFreshMailSessionSeconds = 15 * 60;

// ---- answers ----------------------------------------------------------------------------

ApiResponse jsonAnswer(int status, const ojson& body) {
  // ordered_json keeps the fields in the order they are written. dump() throws on text that is not
  // valid UTF-8, which routed answers with 500.
  return ApiResponse::json(status, QByteArray::fromStdString(body.dump()));
}

// Other code relies on these names: inApiVersion copies "error_code" over the numeric "code", and
// limitAccountRecovery takes "msg" out of the body.
ApiResponse authError(int status, const char* errorCode, const std::string& msg) {
  return jsonAnswer(status, ojson{{"code", status}, {"error_code", errorCode}, {"msg", msg}});
}

// The token endpoint answers in OAuth's form as well as with the service's own error code.
ApiResponse grantError(const char* errorCode, const std::string& description, const char* error = "invalid_grant") {
  // The same text stands in msg and error_description, so a client finds it whichever of the two
  // forms it reads.
  return jsonAnswer(400, ojson{{"code", 400},
                               {"error_code", errorCode},
                               {"msg", description},
                               {"error", error},
                               {"error_description", description}});
}

// Takes the location as it is, so whatever needs percent-encoding must be encoded before;
// withQuery does that for the values it adds.
ApiResponse redirect(int status, const QString& location) {
  ApiResponse response;
  response.status = status;
  response.setHeader("Location", location.toUtf8());
  return response;
}

ApiResponse validationError(const std::string& msg) {
  return authError(400, "validation_failed", msg);
}

// The wait stands in Retry-After as whole seconds. limitAccountRecovery copies this header into
// its own answer.
ApiResponse tooManyRequests(int seconds, const char* errorCode, const std::string& msg) {
  ApiResponse response = authError(429, errorCode, msg);
  response.setHeader("Retry-After", QByteArray::number(seconds));
  return response;
}

// ---- secrets and codes ------------------------------------------------------------------

std::string randomBytes(size_t count) {
  std::string bytes(count, '\0');
  // RAND_bytes reports success with 1 and nothing else. Throwing here keeps the zero-filled buffer
  // from being used as a secret.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
    throw std::runtime_error("RAND_bytes failed");
  return bytes;
}

// 32 bytes are 256 random bits, far too many to find by trying. The six-digit code lacks that
// strength and relies on limits instead.
std::string randomToken() { return base64UrlEncode(randomBytes(32)); }

// Six digits, drawn without modulo bias.
std::string randomCode() {
  constexpr uint32_t kLimit = 4'294'000'000u;  // the largest multiple of 10^6 below 2^32
  uint32_t n = 0;
  // A draw at or above the limit is thrown away, which happens to 967,296 of the 2^32 values,
  // about one in 4,440. Kept, those draws would make the codes 000000 to 967295 slightly likelier
  // than the rest.
  do {
    const std::string bytes = randomBytes(sizeof n);
    std::memcpy(&n, bytes.data(), sizeof n);
  } while (n >= kLimit);
  char text[8];
  // The padding keeps leading zeros: a draw of 4,000,000,042 leaves 42 and gives "000042". Six
  // digits and the closing NUL fit the eight bytes.
  std::snprintf(text, sizeof text, "%06u", n % 1'000'000u);
  return text;
}

// Returns the 32 raw bytes, not text. They may contain a NUL, so the string is built with an
// explicit size.
std::string sha256Raw(std::string_view text) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
  return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

// Tokens and codes are stored only as this.
std::string sha256Hex(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : sha256Raw(text)) {
    // The high four bits come first: the byte 0xA7 gives 'a' and then '7', and 32 bytes make 64
    // characters. Stored hashes are compared in this form, so letter case and order must stay.
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// The S256 rule of PKCE: the hash of the verifier, base64url-encoded, equals the challenge sent
// when the flow began. pkceGrant uses it to turn a verifier into something comparable.
std::string s256Challenge(std::string_view verifier) { return base64UrlEncode(sha256Raw(verifier)); }

// A refresh token's successor is derived from it, so that presenting it again shortly after
// yields the same successor although only hashes are stored.
std::string successorToken(std::string_view secret, std::string_view token) {
  std::array<unsigned char, 32> mac{};
  unsigned int length = 0;
  // The prefix sets these values apart from others made with the same secret; refreshGrant passes
  // the JWT secret, which also signs access tokens. A change of the prefix or the secret gives a
  // repeated token a different successor.
  const std::string input = "refresh-successor:" + std::string(token);
  // HMAC with SHA-256 writes exactly 32 bytes, so mac is filled whole and length need not be
  // looked at.
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(input.data()), input.size(), mac.data(), &length);
  return base64UrlEncode(std::string_view(reinterpret_cast<const char*>(mac.data()), mac.size()));
}

// Seconds since the Unix epoch, the unit that the iat and exp claims of a JWT use.
int64_t authApiNowSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// ---- request helpers --------------------------------------------------------------------

std::optional<std::string> stringField(const json& body, const char* key) {
  // A missing field and one of another type look the same to the caller: {"email": 5} counts as
  // having no email.
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A missing parameter gives an empty string, so callers cannot tell it from one that was sent
// empty.
std::string queryText(const RequestContext& ctx, const char* key) {
  return ctx.request.queryValue(QString::fromLatin1(key)).value_or(QString()).toStdString();
}

// Null when the body is not a JSON object; the caller answers with *error.
std::optional<json> bodyObject(const RequestContext& ctx, ApiResponse* error) {
  json body = parseOuterJson(viewOf(ctx.request.body)).value;
  // An empty body counts as {}, so the caller complains about the missing field instead of
  // unreadable JSON. This replaces the result of the parse above and therefore has to follow it.
  if (ctx.request.body.isEmpty()) body = json::object();
  if (!body.is_object()) {
    *error = authError(400, "bad_json", "Could not parse request body as JSON");
    return std::nullopt;
  }
  return body;
}

// A rough filter, not a full address check: it wants one '@' with text on both sides and at most
// 255 bytes. "a@b" passes; "@b", "a@" and "a@b@c" do not.
bool plausibleEmail(const std::string& email) {
  const size_t at = email.find('@');
  if (email.size() > 255 || at == std::string::npos || at == 0 || at + 1 >= email.size() ||
      email.find('@', at + 1) != std::string::npos)
    return false;
  // Refuses blanks and control characters, NUL included. The bytes are read as unsigned because
  // those of non-ASCII letters would be negative in a signed char and fail the comparison.
  for (unsigned char c : email)
    if (c <= ' ' || c == 0x7f) return false;
  return true;
}

std::string authApiTrimmed(std::string text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Text of nothing but blanks ends here; otherwise first would be npos in the arithmetic below.
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The body's address, trimmed; null, with *error set, when it cannot be one.
std::optional<std::string> emailField(const json& body, ApiResponse* error) {
  // A missing address becomes an empty one, which plausibleEmail refuses, so both cases get the
  // same answer.
  std::string email = authApiTrimmed(stringField(body, "email").value_or(std::string()));
  if (plausibleEmail(email)) return email;
  *error = validationError("Unable to validate email address: invalid format");
  return std::nullopt;
}

// JSON text can carry a NUL but PostgreSQL text cannot, so callers test for it before such text
// goes into a query.
bool hasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// The reasons beside the code: the platform's client reads them into its weak-password error.
ApiResponse weakPassword(const std::string& msg) {
  return jsonAnswer(422, ojson{{"code", 422},
                               {"error_code", "weak_password"},
                               {"msg", msg},
                               {"weak_password", {{"reasons", {"length"}}}}});
}

// A new password: the rules the app's sign-up page applies, and what bcrypt can keep.
std::optional<ApiResponse> checkPassword(const std::optional<std::string>& password) {
  if (!password || password->empty())
    return authError(422, "validation_failed", "Signup requires a valid password");
  if (hasNul(*password)) return validationError("Password cannot contain NUL characters");
  // Counted in UTF-16 units, so a character outside the basic plane counts twice: four emoji reach
  // the minimum of 8.
  if (QString::fromStdString(*password).size() < kMinPasswordLength)
    return weakPassword("Password should be at least 8 characters.");
  // Counted in UTF-8 bytes, unlike the minimum: 25 euro signs are 25 units but 75 bytes, and are
  // refused.
  if (password->size() > kMaxPasswordBytes)
    return weakPassword("Password cannot be longer than 72 characters");
  return std::nullopt;
}

// ---- rate limits ------------------------------------------------------------------------

// The caller's address; IPv6 callers by their /64, which one holder usually has whole.
std::string addressKey(const RequestContext& ctx) {
  // The flag is also set for an IPv4 address mapped into IPv6, so a caller has the same key over
  // either kind of socket.
  bool v4 = false;
  const quint32 ipv4 = ctx.request.peer.toIPv4Address(&v4);
  if (v4) return QHostAddress(ipv4).toString().toStdString();
  Q_IPV6ADDR ipv6 = ctx.request.peer.toIPv6Address();
  // Clears the last 8 of the 16 bytes, which leaves the first 64 bits. Without this, a caller
  // could have a fresh bucket for every address in its own network.
  for (int i = 8; i < 16; ++i) ipv6[i] = 0;
  return QHostAddress(ipv6).toString().toStdString() + "/64";
}

// An address as the accounts table compares it; the same for addresses with and without an
// account, so the limits tell nobody which exist.
std::string accountKey(const std::string& email) {
  // Trimmed and in lower case, so other spellings of one address share a bucket.
  return QString::fromStdString(authApiTrimmed(email)).toLower().toStdString();
}

std::optional<ApiResponse> limited(const RequestContext& ctx, const std::string& bucket,
                                   const RateLimit& limit) {
  if (!ctx.config.rateLimiter) return std::nullopt;
  // take() gives 0 when the request may go on, else the seconds to wait. Without a rate limiter in
  // the config the check above lets everything through.
  const int wait = ctx.config.rateLimiter->take(bucket, limit);
  if (wait == 0) return std::nullopt;
  return tooManyRequests(wait, "over_request_rate_limit",
                         "Request rate limit reached. Try again in " + std::to_string(wait) +
                             (wait == 1 ? " second." : " seconds."));
}

// The route's bucket for the caller's address.
std::optional<ApiResponse> limitAddress(const RequestContext& ctx, const char* route) {
  // The route's name is part of the key, so sign-ins do not use up the allowance for sign-ups,
  // while both ways of verifying share "verify". The middle part keeps address keys apart from
  // account keys.
  return limited(ctx, std::string(route) + "|address|" + addressKey(ctx),
                 ctx.config.authRateLimits.perAddress);
}

std::optional<ApiResponse> limitAccount(const RequestContext& ctx, const char* route,
                                        const std::string& account, const RateLimit& limit) {
  // The account is used as given, so a caller passes a settled form: accountKey() of an address,
  // or the user's id as updateUser does.
  return limited(ctx, std::string(route) + "|account|" + account, limit);
}

// One confirmation or recovery mail per address and interval, whether or not it has an account.
std::optional<ApiResponse> limitMail(const RequestContext& ctx, const std::string& email,
                                     const char* route = "mail") {
  if (!ctx.config.rateLimiter) return std::nullopt;
  // Does not go through limited() because the error code and the wording differ. Sign-up, recovery
  // and resend share the default "mail" bucket, so a mail sent for one of them counts for the
  // others.
  const int wait = ctx.config.rateLimiter->take(std::string(route) + "|account|" + accountKey(email),
                                                ctx.config.authRateLimits.mailPerAccount);
  if (wait == 0) return std::nullopt;
  return tooManyRequests(wait, "over_email_send_rate_limit",
                         "For security purposes, you can only request this after " +
                             std::to_string(wait) + (wait == 1 ? " second." : " seconds."));
}

// A PKCE challenge from a body or a query: absent, or S256 and well formed.
struct Challenge {
  // At most one of the two fields is set. Both empty means that no challenge was sent, which the
  // mailed flows accept and authorize refuses.
  std::optional<std::string> value;
  std::optional<ApiResponse> error;
};

Challenge readChallenge(const std::optional<std::string>& challenge,
                        const std::optional<std::string>& method) {
  if (!challenge || challenge->empty()) return {};
  // "S256" and "s256" both pass; "plain" or a missing method is refused once a challenge is
  // present.
  if (!method || QString::fromStdString(*method).compare("s256", Qt::CaseInsensitive) != 0)
    return {std::nullopt, validationError("Unsupported code challenge method")};
  const auto bytes = base64UrlDecode(*challenge);
  // An S256 challenge is a SHA-256 hash and so decodes to exactly 32 bytes. Another length could
  // match no verifier, and is better refused now than at the exchange.
  if (!bytes || bytes->size() != 32) return {std::nullopt, validationError("Invalid code challenge")};
  return {challenge, std::nullopt};
}

bool redirectAllowed(const RequestContext& ctx, const QString& url) {
  // The whole text must equal an entry of the list. The same address with another path or an added
  // query is not allowed.
  return !url.isEmpty() && ctx.config.redirectAllowList.contains(url);
}

// The caller's redirect when allowed, else the first allowed one (empty when none is set).
QString redirectTarget(const RequestContext& ctx) {
  // An address that is not allowed is quietly replaced here, whereas authorize calls
  // redirectAllowed itself and refuses the request.
  const QString asked = ctx.request.queryValue(QStringLiteral("redirect_to")).value_or(QString());
  if (redirectAllowed(ctx, asked)) return asked;
  return ctx.config.redirectAllowList.isEmpty() ? QString() : ctx.config.redirectAllowList.first();
}

QString withQuery(const QString& url, const QString& key, const QString& value) {
  // Joins with '&' when the address already has a query, else with '?'. The key must need no
  // encoding, and the address must have no fragment, since what is appended after a '#' would
  // belong to it.
  return url + (url.contains('?') ? '&' : '?') + key + '=' +
         QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// ---- the database -----------------------------------------------------------------------

// Several writes that stand or fall together; rolled back unless committed.
class Transaction {
 public:
  // PostgreSQL does not nest "begin", so a connection can have one of these open at a time. The
  // connection has to outlive the object.
  explicit Transaction(PgConnection& db) : _db(db) { _db.exec("begin"); }
  // An early return or an exception ends here with a rollback. Errors are swallowed because this
  // may run while another exception is under way, and a second one would end the program.
  ~Transaction() {
    if (_open) {
      try {
        _db.exec("rollback");
      } catch (...) {
      }
    }
  }
  void commit() {
    _db.exec("commit");
    // Cleared after the commit has gone through, so when it throws the destructor still sends a
    // rollback.
    _open = false;
  }

 private:
  PgConnection& _db;
  bool _open = true;
};

// One call whose single value is JSON text or NULL.
json callJson(PgConnection& db, std::string_view sql, const std::vector<PgParam>& params) {
  const PgResult result = db.exec(sql, params);
  // No row or a NULL gives a null JSON value. statusOf reads that as an empty status, and getUser
  // takes it as a missing user.
  if (result.rows() != 1 || result.isNull(0, 0)) return json();
  return json::parse(result.text(0, 0));
}

std::optional<std::string> callText(PgConnection& db, std::string_view sql,
                                    const std::vector<PgParam>& params) {
  const PgResult result = db.exec(sql, params);
  // Any number of rows but one gives null, which callers take as "nobody found".
  if (result.rows() != 1) return std::nullopt;
  return result.value(0, 0);
}

std::string statusOf(const json& answer) {
  // A null answer or one without a status gives an empty string, which equals no expected status,
  // so the callers' tests for "ok" fail.
  return answer.is_object() ? answer.value("status", std::string()) : std::string();
}

// The platform's session object: a fresh access token for the session and its refresh token.
ojson sessionAnswer(RequestContext& ctx, const json& user, const std::string& sessionId,
                    const std::string& refreshToken) {
  // The clock is read once, so the token and the answer agree: with iat 1000 and a lifetime of
  // 3600, exp and expires_at are both 4600.
  const int64_t iat = authApiNowSeconds();
  const int64_t lifetime = ctx.config.accessTokenLifetimeSeconds;
  // session_id ties the access token to its session; logout and updateUser read it back from the
  // claims. Nothing is written here, so the session must already be in the database.
  ojson claims = {{"sub", user.value("id", std::string())},
                  {"role", "authenticated"},
                  {"email", user.value("email", std::string())},
                  {"aud", "authenticated"},
                  {"session_id", sessionId},
                  {"iat", iat},
                  {"exp", iat + lifetime}};
  return ojson{{"access_token", signAccessToken(claims, ctx.secrets.jwtSecret)},
               {"token_type", "bearer"},
               {"expires_in", lifetime},
               {"expires_at", iat + lifetime},
               {"refresh_token", refreshToken},
               {"user", user}};
}

// A new session for the user, begun by `factor` ("password", "email" or "oauth"). Runs
// inside the caller's transaction.
ojson startSession(RequestContext& ctx, const std::string& userId, const char* factor) {
  // The database gets the hash and the client the token itself, so the plain token exists just in
  // this answer.
  const std::string refreshToken = randomToken();
  const json started = callJson(ctx.db, "select auth.start_session($1::uuid, $2, $3)",
                                {userId, sha256Hex(refreshToken), std::string(factor)});
  return sessionAnswer(ctx, started.at("user"), started.at("session_id").get<std::string>(),
                       refreshToken);
}

std::optional<std::string> createFlowState(RequestContext& ctx, const std::optional<std::string>& userId,
                                           const std::string& challenge, const char* provider,
                                           const std::optional<std::string>& codeHash) {
  // codeHash is null for the mailed flows, where verifyLink issues the code once the link is
  // opened. authorize knows its code at once and passes the hash here.
  return callText(ctx.db, "select auth.create_flow_state($1::uuid, $2, 's256', $3, $4)",
                  {userId, challenge, std::string(provider), codeHash});
}

QString serverBase(const RequestContext& ctx) {
  if (ctx.config.port == 0) return {};
  QString host = ctx.config.bindAddress.toString();
  if (ctx.config.bindAddress.protocol() == QAbstractSocket::IPv6Protocol) host = '[' + host + ']';
  return QStringLiteral("http://%1:%2").arg(host).arg(ctx.config.port);
}

// Writes a confirmation or recovery mail (code and link) for the user.
void sendMail(RequestContext& ctx, const std::string& userId, const char* kind, const char* linkType,
              const std::optional<std::string>& flowStateId) {
  // One mail holds two secrets: a short code to type in, which verifyPost takes with the address,
  // and a long token in the link, which is enough by itself.
  const std::string code = randomCode();
  const std::string linkToken = randomToken();
  QString link = serverBase(ctx) + QStringLiteral("/auth/v1/verify?token=") +
                 QString::fromStdString(linkToken) + QStringLiteral("&type=") +
                 QString::fromLatin1(linkType);
  const QString target = redirectTarget(ctx);
  // The redirect travels inside the link, and verifyLink reads it back through redirectTarget,
  // which checks it against the list again.
  if (!target.isEmpty()) link = withQuery(link, QStringLiteral("redirect_to"), target);
  // The hashes are what a later verification is compared with; the plain code and link go along
  // for the text of the mail. A null flow state makes the link end in a session instead of a PKCE
  // code.
  ctx.db.exec("select auth.send_one_time_token($1::uuid, $2, $3, $4, $5::uuid, $6, $7)",
              {userId, std::string(kind), sha256Hex(code), sha256Hex(linkToken), flowStateId, code,
               link.toStdString()});
}

// ---- routes -----------------------------------------------------------------------------

ApiResponse signUp(RequestContext& ctx) {
  ApiResponse error;
  const auto body = bodyObject(ctx, &error);
  if (!body) return error;
  const auto email = emailField(*body, &error);
  if (!email) return error;
  const auto password = stringField(*body, "password");
  if (auto refused = checkPassword(password)) return *refused;
  const auto data = body->find("data");
  // A null data counts as none; any other value that is not an object is refused.
  if (data != body->end() && !data->is_object() && !data->is_null())
    return validationError("data must be an object");
  const Challenge challenge =
      readChallenge(stringField(*body, "code_challenge"), stringField(*body, "code_challenge_method"));
  if (challenge.error) return *challenge.error;
  const bool confirmed = ctx.config.autoConfirm;
  // Taken after the checks above, so a malformed request uses up no allowance.
  if (auto refused = limitAddress(ctx, "signup")) return *refused;
  // With auto-confirm an ordinary sign-up sends no mail, so the mail allowance is left alone here.
  if (!confirmed) {
    if (auto refused = limitMail(ctx, *email)) return *refused;
  }

  Transaction tx(ctx.db);
  // An object is passed on as JSON text; absent or null data becomes SQL NULL.
  const PgParam dataParam =
      data != body->end() && data->is_object() ? PgParam(data->dump()) : PgParam();
  const json answer = callJson(ctx.db, "select auth.sign_up($1, $2, $3::jsonb, $4::boolean)",
                               {*email, *password, dataParam, std::string(confirmed ? "true" : "false")});
  // The database reports a taken address as a status and not as an error, so the transaction stays
  // usable for the steps below.
  if (statusOf(answer) == "taken") {
    // An address a team provisioned resumes that account: its owner proves the mailbox with
    // the set-password mail, and the password typed here is not kept.
    if (const auto invited = callText(ctx.db, "select auth.invite_recipient_by_email($1)", {*email});
        invited && !invited->empty()) {
      // With auto-confirm the mail limit was skipped above, yet this branch does send a mail, so
      // it is taken now. A refusal leaves without a commit.
      if (confirmed) {
        if (auto refused = limitMail(ctx, *email)) return *refused;
      }
      sendMail(ctx, *invited, "invite", "invite", std::nullopt);
      const json sent = callJson(ctx.db, "select auth.get_user($1::uuid)", {*invited});
      tx.commit();
      return jsonAnswer(200, sent);
    }
    // Signed in at once, a taken address cannot pass for a new one. Else it gets what a new
    // one gets: a user (made up) and, when it still waits for its confirmation, the mail again.
    if (confirmed) return authError(422, "user_already_exists", "User already registered");
    // Both defaults are true, so a field missing from the answer means that no mail is sent. The
    // mail goes out when the account is expressly unconfirmed and not blocked.
    if (!answer.value("confirmed", true) && !answer.value("blocked", true)) {
      const std::string userId = answer.at("user_id").get<std::string>();
      std::optional<std::string> flowStateId;
      if (challenge.value) flowStateId = createFlowState(ctx, userId, *challenge.value, "email", std::nullopt);
      sendMail(ctx, userId, "confirmation", "signup", flowStateId);
    }
    // Built from the caller's own address and data, so the answer has the shape of a real new
    // user.
    const json lookalike = callJson(ctx.db, "select auth.lookalike_user($1, $2::jsonb)", {*email, dataParam});
    tx.commit();
    return jsonAnswer(200, lookalike);
  }
  const std::string userId = answer.at("user").at("id").get<std::string>();
  if (confirmed) {
    // Runs in the same transaction as the sign-up, so a failure here leaves no account without the
    // session that was asked for.
    const ojson session = startSession(ctx, userId, "password");
    tx.commit();
    return jsonAnswer(200, session);
  }
  std::optional<std::string> flowStateId;
  if (challenge.value) flowStateId = createFlowState(ctx, userId, *challenge.value, "email", std::nullopt);
  sendMail(ctx, userId, "confirmation", "signup", flowStateId);
  // Read again after the mail was written, so the answer shows the user as it then stands.
  const json sent = callJson(ctx.db, "select auth.get_user($1::uuid)", {userId});
  tx.commit();
  return jsonAnswer(200, sent);
}

// One row of the table that sessionAfterCheck searches: a status of the database's check, and the
// error code and text that the client gets for it.
struct GrantRefusal {
  const char* status;
  const char* errorCode;
  const char* description;
};

// Runs a check that answers {status, user_id[, factor]}; "ok" starts a session for the user in
// the same transaction, any other status is refused with its description (the last one for a
// status not listed).
ApiResponse sessionAfterCheck(RequestContext& ctx, std::string_view sql,
                              const std::vector<PgParam>& params,
                              std::initializer_list<GrantRefusal> refusals, const char* factor) {
  // Holds the check and the new session together. A refusal returns without a commit, so whatever
  // the check wrote is undone.
  Transaction tx(ctx.db);
  const json checked = callJson(ctx.db, sql, params);
  const std::string status = statusOf(checked);
  if (status != "ok") {
    // Begins at the last entry and keeps it when no status matches, so the list must not be empty
    // and its last row must suit an unknown status. In passwordGrant that row is
    // "invalid_credentials".
    const GrantRefusal* refusal = std::data(refusals) + refusals.size() - 1;
    for (const GrantRefusal& r : refusals)
      if (status == r.status) refusal = &r;
    return grantError(refusal->errorCode, refusal->description);
  }
  // The check may name how the user signed in, which then goes before the caller's factor. Mapping
  // it to three fixed words means that an unexpected one is treated as "password".
  const std::string checkedFactor = checked.value("factor", std::string(factor));
  const ojson session = startSession(ctx, checked.at("user_id").get<std::string>(),
                                     checkedFactor == "oauth" ? "oauth"
                                     : checkedFactor == "email" ? "email"
                                                                : "password");
  tx.commit();
  return jsonAnswer(200, session);
}

ApiResponse passwordGrant(RequestContext& ctx, const json& body) {
  const auto email = stringField(body, "email");
  const auto password = stringField(body, "password");
  if (!email || !password || email->empty())
    return grantError("validation_failed", "missing email or phone", "invalid_request");
  // The address is tried before the account, so a caller who is over the address limit takes
  // nothing from the account's bucket.
  if (auto refused = limitAddress(ctx, "sign-in")) return *refused;
  if (auto refused = limitAccount(ctx, "sign-in", accountKey(*email),
                                  ctx.config.authRateLimits.signInPerAccount))
    return *refused;
  // No account has such an address or password.
  if (hasNul(*email) || hasNul(*password)) return grantError("invalid_credentials", "Invalid login credentials");
  // The password is compared in the database. The text for "invalid" does not say whether the
  // address or the password was wrong.
  return sessionAfterCheck(ctx, "select auth.check_password($1, $2)", {*email, *password},
                           {{"banned", "user_banned", "User is banned"},
                            {"unconfirmed", "email_not_confirmed", "Email not confirmed"},
                            {"invalid", "invalid_credentials", "Invalid login credentials"}},
                           "password");
}

ApiResponse pkceGrant(RequestContext& ctx, const json& body) {
  const auto code = stringField(body, "auth_code");
  const auto verifier = stringField(body, "code_verifier");
  if (!code || !verifier || code->empty() || verifier->empty())
    return grantError("validation_failed", "invalid request: both auth code and code verifier should be non-empty",
                      "invalid_request");
  // Neither value is sent as it came: the code is looked up by its hash, and the verifier is
  // turned into the challenge that the flow was begun with.
  return sessionAfterCheck(
      ctx, "select auth.exchange_auth_code($1, $2)", {sha256Hex(*code), s256Challenge(*verifier)},
      {{"expired", "flow_state_expired", "invalid flow state, flow state has expired"},
       {"mismatch", "bad_code_verifier", "code challenge does not match previously saved code verifier"},
       {"banned", "user_banned", "User is banned"},
       {"not_found", "flow_state_not_found", "invalid flow state, no valid flow state found"}},
      "oauth");
}

ApiResponse refreshGrant(RequestContext& ctx, const json& body) {
  const auto token = stringField(body, "refresh_token");
  if (!token || token->empty())
    return grantError("refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
  // Computed before the call, because the function that retires the old token is given the
  // successor's hash in the same statement. The same token gives the same successor each time, so
  // a repeat can be answered alike.
  const std::string successor = successorToken(ctx.secrets.jwtSecret, *token);
  // One statement: a reuse that ends the session is committed although the answer is an error.
  const json rotated = callJson(
      ctx.db, "select auth.rotate_refresh_token($1, $2, make_interval(secs => $3::int))",
      {sha256Hex(*token), sha256Hex(successor), std::to_string(kRefreshReuseSeconds)});
  const std::string status = statusOf(rotated);
  if (status == "banned") return grantError("user_banned", "Invalid Refresh Token: User Banned");
  if (status == "reused") return grantError("refresh_token_already_used", "Invalid Refresh Token: Already Used");
  // Also covers an empty status, as when the database gives no answer at all.
  if (status != "ok") return grantError("refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
  return jsonAnswer(200, sessionAnswer(ctx, rotated.at("user"),
                                       rotated.at("session_id").get<std::string>(), successor));
}

ApiResponse token(RequestContext& ctx) {
  ApiResponse error;
  const auto body = bodyObject(ctx, &error);
  if (!body) return error;
  // The kind of grant stands in the query, while the credentials stand in the body.
  const std::string grantType = queryText(ctx, "grant_type");
  if (grantType == "password") return passwordGrant(ctx, *body);
  if (grantType == "pkce") return pkceGrant(ctx, *body);
  if (grantType == "refresh_token") return refreshGrant(ctx, *body);
  return grantError("validation_failed", "unsupported grant_type", "unsupported_grant_type");
}

ApiResponse authorize(RequestContext& ctx) {
  // Read directly and not through redirectTarget: sign-in must not continue to an address other
  // than the one asked for.
  const QString target = ctx.request.queryValue(QStringLiteral("redirect_to")).value_or(QString());
  // Provider sign-in works when the config names a test identity, the provider is "google" and the
  // redirect is allowed. The three failures share one answer.
  if (queryText(ctx, "provider") != "google" || !ctx.config.testIdentityEmail ||
      !redirectAllowed(ctx, target))
    return validationError("Unsupported provider: provider is not enabled");
  const auto challengeText = ctx.request.queryValue(QStringLiteral("code_challenge"));
  const auto methodText = ctx.request.queryValue(QStringLiteral("code_challenge_method"));
  const Challenge challenge =
      readChallenge(challengeText ? std::optional(challengeText->toStdString()) : std::nullopt,
                    methodText ? std::optional(methodText->toStdString()) : std::nullopt);
  if (challenge.error) return *challenge.error;
  // readChallenge accepts a missing challenge, but this flow hands out a code that pkceGrant
  // exchanges against a verifier, so it cannot do without one.
  if (!challenge.value) return validationError("PKCE flow requires code_challenge");

  const std::string code = randomToken();
  Transaction tx(ctx.db);
  const auto userId = callText(ctx.db, "select auth.identity_user($1, 'google')",
                               {*ctx.config.testIdentityEmail});
  createFlowState(ctx, userId, *challenge.value, "google", sha256Hex(code));
  // Committed before the redirect is built, so the code can be exchanged as soon as the browser
  // follows it.
  tx.commit();
  return redirect(302, withQuery(target, QStringLiteral("code"), QString::fromStdString(code)));
}

// recover and resend answer alike for every address, so they tell nobody which exist.
ApiResponse mailRequest(RequestContext& ctx, const json& body, const char* kind,
                        const char* linkType) {
  ApiResponse error;
  const auto email = emailField(body, &error);
  if (!email) return error;
  const Challenge challenge =
      readChallenge(stringField(body, "code_challenge"), stringField(body, "code_challenge_method"));
  if (challenge.error) return *challenge.error;
  // Both limits come before the lookup and are keyed by what the caller sent, so a refusal does
  // not depend on whether the account exists.
  if (auto refused = limitAddress(ctx, kind)) return *refused;
  if (auto refused = limitMail(ctx, *email)) return *refused;

  Transaction tx(ctx.db);
  const auto userId =
      callText(ctx.db, "select auth.mail_recipient($1, $2)", {*email, std::string(kind)});
  // Without a recipient nothing is written, and the answer below is the same empty object.
  if (userId) {
    std::optional<std::string> flowStateId;
    if (challenge.value) flowStateId = createFlowState(ctx, userId, *challenge.value, kind, std::nullopt);
    sendMail(ctx, *userId, kind, linkType, flowStateId);
  }
  tx.commit();
  return jsonAnswer(200, ojson::object());
}

ApiResponse recover(RequestContext& ctx) {
  ApiResponse error;
  const auto body = bodyObject(ctx, &error);
  if (!body) return error;
  return mailRequest(ctx, *body, "recovery", "recovery");
}

ApiResponse resend(RequestContext& ctx) {
  ApiResponse error;
  const auto body = bodyObject(ctx, &error);
  if (!body) return error;
  // A sign-up's confirmation is the one mail that can be asked for again here; a missing type is
  // refused like a wrong one.
  if (stringField(*body, "type").value_or(std::string()) != "signup")
    return validationError("Unsupported resend type");
  return mailRequest(ctx, *body, "confirmation", "signup");
}

// Translates the type in a request or link into the kind under which sendMail stored the token.
// "email" is another word for "signup". An unknown type gives a null pointer, which callers must
// test before making a string of it.
const char* tokenKind(const std::string& type) {
  if (type == "signup" || type == "email") return "confirmation";
  if (type == "recovery") return "recovery";
  if (type == "invite") return "invite";
  return nullptr;
}

// One answer for wrong and expired tokens alike, so it does not tell which of them applied.
ApiResponse otpError() { return authError(403, "otp_expired", "Token has expired or is invalid"); }

// POST {type, email, token} (the mail's code) or {type, token_hash}: a session.
ApiResponse verifyPost(RequestContext& ctx) {
  ApiResponse error;
  const auto body = bodyObject(ctx, &error);
  if (!body) return error;
  const char* kind = tokenKind(stringField(*body, "type").value_or(std::string()));
  if (!kind) return validationError("Unsupported verification type");
  const auto code = stringField(*body, "token");
  const auto email = stringField(*body, "email");
  const auto linkToken = stringField(*body, "token_hash");
  // When both forms are sent, the code with its address wins and the token hash is ignored. A code
  // needs the address because six digits alone may belong to several mails.
  const bool byCode = code && !code->empty() && email;
  if (!byCode && (!linkToken || linkToken->empty()))
    return validationError("Verify requires a token and an email, or a token hash");
  if (auto refused = limitAddress(ctx, "verify")) return *refused;
  if (byCode) {
    // The limit on guesses for one address: a six-digit code has just a million values. The link
    // token is long enough to do without it.
    if (auto refused = limitAccount(ctx, "verify", accountKey(*email),
                                    ctx.config.authRateLimits.verifyPerAccount))
      return *refused;
    if (hasNul(*email)) return otpError();
  }

  Transaction tx(ctx.db);
  // The function takes either an address with a code's hash or a link token's hash; the unused
  // arguments are NULL. The code is trimmed first, as blanks picked up in copying would change its
  // hash.
  const json verified = callJson(
      ctx.db, "select auth.verify_one_time_token($1, $2, $3, $4)",
      {std::string(kind), byCode ? PgParam(*email) : PgParam(),
       byCode ? PgParam(sha256Hex(authApiTrimmed(*code))) : PgParam(),
       byCode ? PgParam() : PgParam(sha256Hex(*linkToken))});
  const std::string status = statusOf(verified);
  if (status != "ok") {
    tx.commit();  // a wrong code counts against the mail
    if (status == "banned") return authError(400, "user_banned", "User is banned");
    return otpError();
  }
  // Starts the session in the transaction that used up the token, so a failure undoes both and the
  // mail still works.
  const ojson session = startSession(ctx, verified.at("user_id").get<std::string>(), "email");
  tx.commit();
  return jsonAnswer(200, session);
}

// The mail's link: back to the app with a PKCE code when the mail was asked for with a
// challenge, else with the session in the fragment.
ApiResponse verifyLink(RequestContext& ctx) {
  const std::string type = queryText(ctx, "type");
  const char* kind = tokenKind(type);
  const std::string linkToken = queryText(ctx, "token");
  const QString target = redirectTarget(ctx);
  // A browser stands at this link, so a failure is sent on to the app in the fragment. The plain
  // error answer is left for when there is no address to go to.
  const auto fail = [&]() {
    if (target.isEmpty()) return otpError();
    return redirect(303, target + QStringLiteral("#error=access_denied&error_code=otp_expired&"
                                                 "error_description=Email+link+is+invalid+or+has+expired"));
  };
  if (!kind || linkToken.empty()) return fail();
  if (auto refused = limitAddress(ctx, "verify")) return *refused;

  Transaction tx(ctx.db);
  const json verified = callJson(ctx.db, "select auth.verify_one_time_token($1, null, null, $2)",
                                 {std::string(kind), sha256Hex(linkToken)});
  if (statusOf(verified) != "ok") return fail();
  const auto flowStateId = verified.find("flow_state_id");
  // A code is of use when there is an app to carry it to, so this way needs a target as well as
  // the flow state. Otherwise the session itself is the answer.
  if (flowStateId != verified.end() && flowStateId->is_string() && !target.isEmpty()) {
    const std::string code = randomToken();
    // Joins the new code to the flow state that holds the challenge, which pkceGrant later checks
    // against the verifier.
    ctx.db.exec("select auth.issue_auth_code($1::uuid, $2)",
                {flowStateId->get<std::string>(), sha256Hex(code)});
    tx.commit();
    // The type tells the app a mailed link from its own browser sign-in, which has none.
    return redirect(303, withQuery(withQuery(target, QStringLiteral("code"), QString::fromStdString(code)),
                                   QStringLiteral("type"), QString::fromStdString(type)));
  }
  const ojson session = startSession(ctx, verified.at("user_id").get<std::string>(), "email");
  tx.commit();
  // With no address to return to, the session is given as JSON in the browser itself.
  if (target.isEmpty()) return jsonAnswer(200, session);
  QUrlQuery fragment;
  // The fragment stays in the browser and is not sent to the server behind the target, so the
  // tokens do not show up in its requests.
  for (const char* key : {"access_token", "expires_at", "expires_in", "refresh_token", "token_type"}) {
    const auto& value = session.at(key);
    // Strings are taken without their JSON quotes and numbers as written: an expires_in of 3600
    // becomes "3600".
    fragment.addQueryItem(QString::fromLatin1(key),
                          QString::fromStdString(value.is_string() ? value.get<std::string>()
                                                                   : value.dump()));
  }
  fragment.addQueryItem(QStringLiteral("type"), QString::fromStdString(type));
  return redirect(303, target + '#' + fragment.toString(QUrl::FullyEncoded));
}

std::optional<ApiResponse> refuseWithoutUser(const RequestContext& ctx) {
  // An ended session is told apart first and gets 403, since its token may be well formed and
  // still in date. The faults of the token itself follow with 401.
  if (ctx.tokenError == JwtError::sessionEnded)
    return authError(403, "session_not_found", "Session from session_id claim in JWT does not exist");
  if (ctx.tokenError == JwtError::expired)
    return authError(401, "bad_jwt", "invalid JWT: unable to parse or verify signature, token is expired");
  if (ctx.tokenError != JwtError::none)
    return authError(401, "bad_jwt", "invalid JWT: unable to parse or verify signature");
  // A request without a token has no tokenError either, so this test is needed as well. Once null
  // is returned, callers may dereference ctx.claims and rely on a non-empty sub.
  if (!ctx.signedIn() || ctx.claims->sub.empty())
    return authError(401, "no_authorization", "This endpoint requires a valid Bearer token");
  return std::nullopt;
}

ApiResponse logout(RequestContext& ctx) {
  if (auto refused = refuseWithoutUser(ctx)) return *refused;
  std::string scope = queryText(ctx, "scope");
  // Without a scope the sessions are ended as for "global".
  if (scope.empty()) scope = "global";
  if (scope != "global" && scope != "local" && scope != "others")
    return validationError("Unsupported logout scope");
  const std::string& sessionId = ctx.claims->sessionId;
  // A token without a session id passes NULL, as an empty string could not be cast to uuid.
  ctx.db.exec("select auth.end_sessions($1::uuid, $2::uuid, $3)",
              {ctx.claims->sub, sessionId.empty() ? PgParam() : PgParam(sessionId), scope});
  ApiResponse response;
  response.status = 204;
  return response;
}

ApiResponse userNotFound() {
  return authError(403, "user_not_found", "User from sub claim in JWT does not exist");
}

ApiResponse getUser(RequestContext& ctx) {
  if (auto refused = refuseWithoutUser(ctx)) return *refused;
  const json user = callJson(ctx.db, "select auth.get_user($1::uuid)", {ctx.claims->sub});
  // The token can outlive its account, so valid claims do not prove that the user is still there.
  if (user.is_null()) return userNotFound();
  return jsonAnswer(200, user);
}

ApiResponse updateUser(RequestContext& ctx) {
  if (auto refused = refuseWithoutUser(ctx)) return *refused;
  ApiResponse error;
  const auto body = bodyObject(ctx, &error);
  if (!body) return error;
  const auto data = body->find("data");
  if (data != body->end() && !data->is_object() && !data->is_null())
    return validationError("data must be an object");
  std::optional<std::string> password;
  // A null password counts as not sent. One of another type comes out of stringField as missing,
  // and checkPassword refuses it.
  if (body->contains("password") && !(*body)["password"].is_null()) {
    password = stringField(*body, "password");
    if (auto refused = checkPassword(password)) return *refused;
  }
  // Sending the current address again is accepted and changes nothing, whatever its letter case; a
  // different one is refused before anything is written.
  if (const auto email = stringField(*body, "email");
      email && QString::fromStdString(authApiTrimmed(*email))
                       .compare(QString::fromStdString(ctx.claims->email), Qt::CaseInsensitive) != 0)
    return authError(422, "email_change_not_supported", "Email change is not supported");

  // The new password and the new data stand or fall together: if update_user finds no user below,
  // the password change is undone too.
  Transaction tx(ctx.db);
  if (password) {
    // The old password, as a stolen token alone cannot know it; guessing it is limited.
    if (auto refused = limitAddress(ctx, "password")) return *refused;
    // Keyed by the user's id, so guesses from several addresses count against the same account.
    if (auto refused = limitAccount(ctx, "password", ctx.claims->sub,
                                    ctx.config.authRateLimits.passwordChangePerAccount))
      return *refused;
    std::optional<std::string> current = stringField(*body, "current_password");
    // No stored password can contain a NUL, so such a value is treated as not given.
    if (current && hasNul(*current)) current.reset();
    // Gets the session as well as the old password, because a session freshly opened from a mail
    // may do without the latter. The time allowed for that is 900 seconds.
    const json changed = callJson(
        ctx.db,
        "select auth.change_password($1::uuid, $2::uuid, $3, $4, make_interval(secs => $5::int))",
        {ctx.claims->sub, ctx.claims->sessionId.empty() ? PgParam() : PgParam(ctx.claims->sessionId),
         current ? PgParam(*current) : PgParam(), *password, std::to_string(kFreshMailSessionSeconds)});
    const std::string status = statusOf(changed);
    if (status == "not_found") return userNotFound();
    if (status != "ok")
      return authError(400, "current_password_mismatch",
                       "Current password required when setting new password.");
  }
  // Called even when there is no new data, since its result is the user object for the answer.
  const json user = callJson(
      ctx.db, "select auth.update_user($1::uuid, $2::jsonb, null)",
      {ctx.claims->sub, data != body->end() && data->is_object() ? PgParam(data->dump()) : PgParam()});
  if (user.is_null()) return userNotFound();
  tx.commit();
  return jsonAnswer(200, user);
}

ApiResponse methodNotAllowed() {
  return authError(405, "method_not_allowed", "Method not allowed");
}

ApiResponse route(RequestContext& ctx) {
  // sizeof counts the closing NUL, so 8 characters are cut and "/auth/v1/token" becomes "/token".
  // The prefix itself is not checked here, so the caller must send nothing but paths that begin
  // with it.
  const QString path = ctx.request.path.mid(int(sizeof("/auth/v1") - 1));
  const QByteArray& method = ctx.request.method;
  // Gives 405 for a known path with the wrong method; a path that matches none of the tests below
  // gets 404.
  const auto only = [&](const char* allowed, ApiResponse (*handler)(RequestContext&)) {
    return method == allowed ? handler(ctx) : methodNotAllowed();
  };
  if (path == QLatin1String("/signup")) return only("POST", signUp);
  if (path == QLatin1String("/token")) return only("POST", token);
  if (path == QLatin1String("/authorize")) return only("GET", authorize);
  if (path == QLatin1String("/recover"))
    return only("POST", recover);
  if (path == QLatin1String("/resend")) return only("POST", resend);
  if (path == QLatin1String("/logout")) return only("POST", logout);
  if (path == QLatin1String("/verify")) {
    // The code typed into the app comes by POST and the link opened in a browser by GET.
    if (method == "POST") return verifyPost(ctx);
    return only("GET", verifyLink);
  }
  if (path == QLatin1String("/user")) {
    if (method == "GET") return getUser(ctx);
    return only("PUT", updateUser);
  }
  return authError(404, "not_found", "Not found");
}

}  // namespace

// Opens its own transaction, so the caller must not have one open on this connection. A user to
// whom no invitation applies is passed over without an error.
void sendSetPasswordMail(RequestContext& ctx, const std::string& userId) {
  Transaction tx(ctx.db);
  const auto invited = callText(ctx.db, "select auth.invite_recipient($1::uuid)", {userId});
  if (!invited || invited->empty()) return;
  sendMail(ctx, *invited, "invite", "invite", std::nullopt);
  tx.commit();
}

std::optional<ApiResponse> limitAccountRecovery(const RequestContext& ctx, const json& body) {
  // An action other than the two below is not limited, and null tells the caller to go on. A
  // missing address counts as an empty one, so such requests share a bucket.
  const std::string action = stringField(body, "action").value_or(std::string());
  const std::string email = stringField(body, "email").value_or(std::string());
  std::optional<ApiResponse> refused;
  if (action == "send-code") {
    // Sending and confirming have buckets of their own, apart from those of the auth routes, so
    // one does not use up the other's allowance.
    refused = limitAddress(ctx, "account-recovery-mail");
    if (!refused) refused = limitMail(ctx, email, "account-recovery-mail");
  } else if (action == "confirm") {
    refused = limitAddress(ctx, "account-recovery-code");
    if (!refused)
      refused = limitAccount(ctx, "account-recovery-code", accountKey(email),
                             ctx.config.authRateLimits.verifyPerAccount);
  }
  if (!refused) return std::nullopt;
  // The function's own form of a failure, which the recovery page shows as it is.
  const json limitedBody = json::parse(refused->body.toStdString());
  // The status is 200 although the request was refused; the failure shows in the "error" field,
  // which takes its text from the msg of the limit's answer.
  ApiResponse answer = ApiResponse::json(
      200, QByteArray::fromStdString(json{{"error", limitedBody.value("msg", std::string())}}.dump()));
  // Just the waiting time is carried over, as the other headers belong to the answer that is being
  // replaced.
  for (const auto& [name, value] : refused->headers) {
    if (name == "Retry-After") answer.setHeader(name, value);
  }
  return answer;
}

namespace {

constexpr const char* kErrorCodesApiVersion = "2024-01-01";

// A client that names an API version of 2024-01-01 or later reads an error's textual code
// from "code" (and the version from the answer's header); older clients read "error_code".
ApiResponse inApiVersion(const RequestContext& ctx, ApiResponse response) {
  const std::string asked = ctx.request.header("x-supabase-api-version").value_or(QByteArray()).trimmed().toStdString();
  // Accepts just ten characters of digits and dashes with dashes in the right places. Text of this
  // fixed width sorts as the dates do, which lets the next line compare strings.
  const bool dated = asked.size() == 10 && asked[4] == '-' && asked[7] == '-' &&
                     std::all_of(asked.begin(), asked.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
  if (!dated || asked < kErrorCodesApiVersion) return response;
  // Set on successful answers too; the changes to the body below concern errors alone.
  response.setHeader("X-Supabase-Api-Version", kErrorCodesApiVersion);
  if (response.status < 400 || response.body.isEmpty()) return response;
  // Parsing with exceptions off gives a value that is no object for unreadable text, so such a
  // body goes out unchanged. This matters because handleAuth calls this function outside routed's
  // try.
  ojson body = ojson::parse(response.body.toStdString(), nullptr, false);
  if (!body.is_object() || !body.contains("error_code") || !body["error_code"].is_string()) return response;
  // Replaces the number by the text: on a 429 answer, 429 becomes "over_request_rate_limit".
  // "error_code" stays as well.
  body["code"] = body["error_code"];
  if (body.contains("msg") && !body.contains("message")) body["message"] = body["msg"];
  response.body = QByteArray::fromStdString(body.dump());
  return response;
}

ApiResponse routed(RequestContext& ctx) {
  // By the time a catch runs, the handler's Transaction has been destroyed and has sent its
  // rollback. The answers name no details of the database's error.
  try {
    return route(ctx);
  } catch (const PgException& e) {
    // A lost connection gets 503, as it may pass; an error in a statement gets 500.
    if (e.connectionLost()) return authError(503, "unexpected_failure", "Database is unavailable");
    return authError(500, "unexpected_failure", "Database error");
  } catch (const json::exception&) {
    return authError(500, "unexpected_failure", "Unexpected answer of the database");
  }
}

}  // namespace

// The version step wraps the outside, so the errors that routed makes out of exceptions are
// adapted like the handlers' own.
ApiResponse handleAuth(RequestContext& ctx) { return inApiVersion(ctx, routed(ctx)); }

}  // namespace vp::cloud

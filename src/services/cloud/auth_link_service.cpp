/*
 * Turns a link that reached the app into a signed-in session or a refusal. parseAuthLink sorts the
 * text into one kind without any network call, and AuthLinkService then checks the result against
 * the used links and the current session before it hands the credentials to CloudClient. open()
 * queues, _next() takes the front entry and _handle() works on it; the callback that _next() wraps
 * is what starts the following link, so a path through _handle() that never called it would stall
 * the queue.
 */
#include "services/cloud/auth_link_service.h"

#include <QCryptographicHash>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

#include "data/preferences/preferences_store.h"
#include "domain/utils/log.h"
#include "services/platform/web_auth_helper.h"

namespace vp::backend {

namespace {

constexpr const char* kCallbackHost = "login-callback";

std::string item(const QUrlQuery& query, const char* key) {
  return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded).toStdString();
}

int defaultPort(const QUrl& url) { return url.scheme().compare("https", Qt::CaseInsensitive) == 0 ? 443 : 80; }

bool sameServer(const QUrl& a, const QUrl& b) {
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

// The digest is what gets remembered, because the link itself may carry a token.
std::string hashOf(const std::string& link) {
  return QCryptographicHash::hash(QByteArray::fromStdString(link), QCryptographicHash::Sha256).toHex().toStdString();
}

}  // namespace

// Text that fits none of the forms below comes back with kind none, which _handle() ignores.
AuthLink parseAuthLink(const std::string& text, const std::string& backendUrl) {
  AuthLink link;
  const QUrl url(QString::fromStdString(text).trimmed(), QUrl::StrictMode);
  if (!url.isValid()) return link;
  const QString scheme = url.scheme();
  if (scheme.compare(QString::fromLatin1(kOAuthSchemeName), Qt::CaseInsensitive) == 0) {
    if (url.host().compare(QString::fromLatin1(kCallbackHost), Qt::CaseInsensitive) != 0) return link;
    const QUrlQuery query(url);
    // The part after "#" also holds key=value pairs. It is taken still encoded, so an encoded "&"
    // inside a value does not split it.
    const QUrlQuery fragment(url.fragment(QUrl::FullyEncoded));
    link.type = item(query, "type");
    if (link.type.empty()) link.type = item(fragment, "type");
    // Errors are tested first, so a link with both an error and a code counts as an error.
    if (fragment.hasQueryItem("error") || fragment.hasQueryItem("error_code") || query.hasQueryItem("error")) {
      link.kind = AuthLink::Kind::mailError;
      link.errorDescription = item(fragment, "error_description");
      if (link.errorDescription.empty()) link.errorDescription = item(query, "error_description");
      // Written as a form's value: "+" stands for a blank.
      std::replace(link.errorDescription.begin(), link.errorDescription.end(), '+', ' ');
      if (link.errorDescription.empty()) link.errorDescription = "Email link is invalid or has expired";
    } else if (!item(query, "code").empty()) {
      link.code = item(query, "code");
      link.kind = link.type.empty() ? AuthLink::Kind::browserCode : AuthLink::Kind::mailCode;
    } else if (!item(query, "token_hash").empty() && !link.type.empty()) {
      link.tokenHash = item(query, "token_hash");
      link.kind = AuthLink::Kind::mailTokenHash;
    } else if (!item(fragment, "access_token").empty()) {
      link.kind = AuthLink::Kind::mailSession;
      link.accessToken = item(fragment, "access_token");
      link.refreshToken = item(fragment, "refresh_token");
      // A missing or non-numeric lifetime becomes 0, which setSessionFromLink refuses.
      link.expiresIn = QString::fromStdString(item(fragment, "expires_in")).toLongLong();
    }
    return link;
  }
  if (scheme.compare("http", Qt::CaseInsensitive) != 0 && scheme.compare("https", Qt::CaseInsensitive) != 0)
    return link;
  const QUrlQuery query(url);
  if (!url.path().endsWith(QStringLiteral("/auth/v1/verify")) || item(query, "token").empty() ||
      item(query, "type").empty())
    return link;
  const QUrl backend(QString::fromStdString(backendUrl));
  // Compared before the token is read, so a foreign link leaves here with just its host and port
  // filled in.
  if (!sameServer(url, backend)) {
    link.kind = AuthLink::Kind::foreignServer;
    link.host = url.host().toStdString();
    // port() is -1 when the address names none, so a port is shown where one was written.
    if (url.port() > 0) link.host += ":" + std::to_string(url.port());
    return link;
  }
  link.kind = AuthLink::Kind::verifyAddress;
  link.type = item(query, "type");
  // The mail's "token" parameter is sent on as the token hash by verifyTokenHash.
  link.tokenHash = item(query, "token");
  return link;
}

bool linkTypeSetsPassword(const std::string& type) { return type == "recovery" || type == "invite"; }

AuthLinkService::AuthLinkService(std::shared_ptr<CloudClient> client, std::shared_ptr<PreferencesStore> preferences,
                                 Expect expect)
    : _client(std::move(client)), _preferences(std::move(preferences)), _expect(std::move(expect)) {}

void AuthLinkService::open(const std::string& link, Done done) {
  _waiting.emplace_back(link, std::move(done));
  if (!_busy) _next();
}

void AuthLinkService::_next() {
  if (_waiting.empty()) {
    _busy = false;
    return;
  }
  _busy = true;
  // Moved out before pop_front() destroys the entry.
  auto [link, done] = std::move(_waiting.front());
  _waiting.pop_front();
  std::weak_ptr<bool> alive = _alive;
  _handle(link, [this, alive, done = std::move(done)](const Outcome& outcome) {
    if (done) done(outcome);
    // done may have destroyed the service, so the flag is tested before any member is touched.
    if (!alive.expired()) _next();
  });
}

bool AuthLinkService::_used(const std::string& hash) const {
  // The list in memory also covers the case without preferences.
  if (std::find(_usedInMemory.begin(), _usedInMemory.end(), hash) != _usedInMemory.end()) return true;
  if (!_preferences) return false;
  const auto stored = _preferences->getStringList(kUsedLinksKey).value_or(std::vector<std::string>{});
  return std::find(stored.begin(), stored.end(), hash) != stored.end();
}

void AuthLinkService::_markUsed(const std::string& hash) {
  _usedInMemory.push_back(hash);
  while (_usedInMemory.size() > kUsedLinksKept) _usedInMemory.pop_front();
  if (!_preferences) return;
  auto stored = _preferences->getStringList(kUsedLinksKey).value_or(std::vector<std::string>{});
  stored.push_back(hash);
  // Keeps the newest entries: with 65 stored, the first one goes.
  if (stored.size() > kUsedLinksKept) stored.erase(stored.begin(), stored.end() - kUsedLinksKept);
  _preferences->setStringList(kUsedLinksKey, stored);
}

void AuthLinkService::_handle(const std::string& text, Done done) {
  Outcome outcome;
  if (!_client) {
    debugLog("AuthLink", "ignored a link: no backend is configured");
    return done(outcome);
  }
  const AuthLink link = parseAuthLink(text, _client->url());
  outcome.type = link.type;
  const auto refuse = [&](std::string message) {
    outcome.result = Outcome::Result::refused;
    outcome.message = std::move(message);
    debugLog("AuthLink", "refused a link: " + outcome.message);
    done(outcome);
  };
  switch (link.kind) {
    case AuthLink::Kind::none:
      // Never the address itself: it may carry a token.
      debugLog("AuthLink", "ignored a link that is not for this app's sign-in");
      return done(outcome);
    case AuthLink::Kind::foreignServer:
      return refuse(std::string(kLinkOtherServerPrefix) + link.host + ". This app signs in to " +
                    QUrl(QString::fromStdString(_client->url())).host().toStdString() + " only.");
    default: break;
  }
  // Trimmed as in parseAuthLink, so blanks around a link do not make it look new.
  const std::string hash = hashOf(QString::fromStdString(text).trimmed().toStdString());
  if (_used(hash)) return refuse(kLinkUsedMessage);
  if (link.kind == AuthLink::Kind::mailError) {
    // Opened again, the same error link gets the "already used" message instead of its
    // description.
    _markUsed(hash);
    return refuse(link.errorDescription);
  }
  // Tested before the link is marked, so it can still be opened after signing out.
  if (_client->currentSession()) return refuse(kLinkWhileSignedInMessage);
  // Marked before the request goes out, so a second copy waiting in the queue is refused.
  _markUsed(hash);

  std::weak_ptr<bool> alive = _alive;
  const std::string type = link.type;
  // Has to come before the request: CloudClient announces the new session to its listeners before
  // it calls finished.
  if (_expect) _expect(type, true);
  auto finished = [this, alive, type, done](const AuthResponse& response) {
    Outcome out;
    out.type = type;
    if (response.error || !response.session) {
      // type and done are copies held by the lambda, but _expect is a member and needs the service
      // alive.
      if (!alive.expired() && _expect) _expect(type, false);
      out.result = Outcome::Result::refused;
      out.message = !response.error                ? "The link gave no session."
                    : response.error->status == 0 ? kLinkNoReachMessage
                                                  : response.error->message;
      debugLog("AuthLink", "a link was refused by the server: " + out.message);
      return done(out);
    }
    out.result = Outcome::Result::signedIn;
    const ojson& meta = response.session->user.value("app_metadata", ojson::object());
    // Either the link's type or a flag in the user's app_metadata is enough to ask for a new
    // password.
    out.mustSetPassword = linkTypeSetsPassword(type) ||
                          (meta.is_object() && meta.value("password_change_required", false) == true);
    done(out);
  };
  switch (link.kind) {
    case AuthLink::Kind::browserCode:
    case AuthLink::Kind::mailCode: return _client->exchangeCodeForSession(link.code, finished);
    case AuthLink::Kind::mailTokenHash:
    case AuthLink::Kind::verifyAddress: return _client->verifyTokenHash(link.type, link.tokenHash, finished);
    case AuthLink::Kind::mailSession:
      return _client->setSessionFromLink(link.accessToken, link.refreshToken, link.expiresIn, finished);
    default: break;
  }
  done(outcome);
}

}  // namespace vp::backend

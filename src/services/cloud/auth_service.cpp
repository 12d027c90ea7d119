/*
 * Forwards the sign-in screens' calls to CloudClient and the browser helper, after checking that a
 * client exists. Most replies are reduced to an optional AuthFailure, where no value means
 * success; password sign-in and sign-up pass the full AuthResponse on, since a sign-up may succeed
 * without a session.
 */
#include "services/cloud/auth_service.h"

#include <QUrl>
#include <QUrlQuery>

namespace vp::backend {

namespace {

AuthResponse notConfigured() {
  AuthResponse r;
  r.error = CloudError{0, "not_configured", AuthService::kNotConfigured, {}, {}};
  return r;
}

// Keeps the code and message and drops the status, details and hint.
std::optional<AuthFailure> failureOf(const std::optional<CloudError>& error) {
  if (!error) return std::nullopt;
  return AuthFailure{error->code, error->message};
}

}  // namespace

AuthService::AuthService(std::shared_ptr<CloudClient> client, std::shared_ptr<WebAuthHelper> webAuth)
    : _client(std::move(client)), _webAuth(std::move(webAuth)) {}

void AuthService::signInWithPassword(const std::string& email, const std::string& password, AuthDone done) {
  if (!_client) return done(notConfigured());
  _client->signInWithPassword(email, password, std::move(done));
}

void AuthService::signUpWithPassword(const std::string& email, const std::string& password, AuthDone done) {
  if (!_client) return done(notConfigured());
  _client->signUp(email, password, std::move(done));
}

void AuthService::signInWithGoogle(Done done) {
  if (!_client || !_webAuth) return done(AuthFailure{"not_configured", kNotConfigured});
  std::string url;
  // Building the address generates the PKCE verifier, which can throw; the exception becomes a
  // failure passed to done.
  try {
    url = _client->getOAuthSignInUrl("google", kOAuthRedirect);
  } catch (const std::exception& e) {
    return done(AuthFailure{"pkce_failed", e.what()});
  }
  // A weak reference waits for the browser, so an open sign-in page does not keep the client
  // alive.
  std::weak_ptr<CloudClient> weak = _client;
  _webAuth->authenticate(url, kOAuthScheme, [weak, done](const WebAuthHelper::Outcome& outcome) {
    // The true marks a failure of the browser step, such as a cancel, as opposed to one from the
    // auth service.
    if (!outcome.callbackUrl) return done(AuthFailure{outcome.errorCode, outcome.errorMessage, true});
    const QUrl callback(QString::fromStdString(*outcome.callbackUrl));
    const QString code = QUrlQuery(callback).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty()) return done(AuthFailure{"no_code", kNoCode});
    auto client = weak.lock();
    if (!client) return done(AuthFailure{"not_configured", kNotConfigured});
    // A successful exchange has already stored and announced the session when done runs.
    client->exchangeCodeForSession(code.toStdString(),
                                   [done](const AuthResponse& response) { done(failureOf(response.error)); });
  });
}

void AuthService::resetPassword(const std::string& email, Done done) {
  if (!_client) return done(AuthFailure{"not_configured", kNotConfigured});
  _client->resetPasswordForEmail(email, [done](const CloudReply& reply) { done(failureOf(reply.error)); });
}

void AuthService::signOut(Done done, SignOutScope scope) {
  if (!_client) return done(AuthFailure{"not_configured", kNotConfigured});
  _client->signOut(scope, [done](const CloudReply& reply) { done(failureOf(reply.error)); });
}

std::optional<std::string> AuthService::currentUserEmail() const {
  // A session whose user has no email also gives no value.
  if (!_client || !_client->currentSession()) return std::nullopt;
  return _client->currentSession()->email();
}

}  // namespace vp::backend

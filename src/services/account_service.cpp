#include "services/account_service.h"

#include <QDateTime>

#include <utility>

#include "services/cloud/cloud_client.h"
#include "services/platform/timer_clock.h"

namespace vp {

namespace {

// The text of a function's failed answer: its "message" or "error" when the body is a JSON
// object that has one, else the body as it came, else the status.
std::string accountCallMessage(const backend::FunctionError& error) {
  const auto body = backend::ojson::parse(error.body, nullptr, false);
  if (body.is_object()) {
    for (const char* key : {"message", "error", "msg"}) {
      auto it = body.find(key);
      if (it != body.end() && it->is_string()) return it->get<std::string>();
    }
  }
  if (!error.body.empty()) return error.body;
  return "HTTP " + std::to_string(error.status);
}

// A reply or the end of the wait, whichever comes first; the other is ignored.
struct AccountCallRace {
  bool settled = false;
  TimerClock::TimerId timer = 0;
};

}  // namespace

AccountService::AccountService(std::shared_ptr<backend::CloudClient> client, std::shared_ptr<TimerClock> timers,
                               std::function<int64_t()> nowSeconds)
    : _client(std::move(client)), _timers(std::move(timers)), _nowSeconds(std::move(nowSeconds)) {
  if (!_timers) _timers = std::make_shared<QtTimerClock>();
  if (!_nowSeconds) _nowSeconds = [] { return QDateTime::currentSecsSinceEpoch(); };
}

void AccountService::deleteAccount(const std::string& confirmEmail, DeleteDone done) {
  _invokeWithAuth("delete-account", backend::ojson{{"confirmEmail", confirmEmail}},
                  [done](std::optional<backend::FunctionReply> reply, std::optional<AccountError> error) {
                    if (error) return done(false, std::move(error));
                    const backend::ojson& data = reply->data;
                    if (!data.is_object())
                      return done(false, AccountError{AccountError::Kind::answer, "Unexpected response from server.", 0});
                    auto err = data.find("error");
                    if (err != data.end() && !err->is_null()) {
                      const std::string text = err->is_string() ? err->get<std::string>() : err->dump();
                      return done(false, AccountError{AccountError::Kind::answer, text, 0});
                    }
                    auto soft = data.find("softDeleted");
                    done(soft != data.end() && soft->is_boolean() && soft->get<bool>(), std::nullopt);
                  });
}

void AccountService::_ensureValidSession(ErrorDone done) {
  const auto& session = _client->currentSession();
  const bool expiring = session && session->expiresAt != 0 && session->expiresAt - _nowSeconds() < kRefreshMarginSeconds;
  if (session && !expiring) return done(std::nullopt);
  _refreshAndGetToken([done](std::optional<std::string>, std::optional<AccountError> error) { done(std::move(error)); });
}

void AccountService::_refreshAndGetToken(TokenDone done) {
  _client->refreshSession([done](const backend::AuthResponse& response) {
    if (response.error) {
      // The auth service's own refusal passes as it is; anything else (no session to
      // refresh, no answer) means the user has to sign in again.
      if (response.error->status >= 400 && !response.error->message.empty())
        return done(std::nullopt, AccountError{AccountError::Kind::auth, response.error->message, response.error->status});
      return done(std::nullopt, AccountError{AccountError::Kind::auth, kSessionExpired, 0});
    }
    if (!response.session || response.session->accessToken.empty())
      return done(std::nullopt, AccountError{AccountError::Kind::auth, kSessionExpired, 0});
    done(response.session->accessToken, std::nullopt);
  });
}

void AccountService::_invokeOnce(const std::string& name, const backend::ojson& body, std::optional<std::string> bearer,
                                 ReplyDone done) {
  auto race = std::make_shared<AccountCallRace>();
  std::shared_ptr<TimerClock> timers = _timers;
  race->timer = timers->startTimer(kCallTimeoutMs, [race, done] {
    if (race->settled) return;
    race->settled = true;
    done(std::nullopt, AccountError{AccountError::Kind::timeout, kNotResponding, 0});
  });
  backend::CloudClient::FunctionCallOptions options;
  options.bearer = std::move(bearer);
  options.repeatOn401 = false;  // the repeat is ours, with the bearer of our refresh
  _client->invokeFunction(
      name, body,
      [race, timers, done](const backend::FunctionReply& reply) {
        if (race->settled) return;
        race->settled = true;
        timers->cancelTimer(race->timer);
        if (reply.error)
          return done(reply, AccountError{AccountError::Kind::call, accountCallMessage(*reply.error), reply.error->status});
        done(reply, std::nullopt);
      },
      options);
}

void AccountService::_invokeWithAuth(const std::string& name, const backend::ojson& body, ReplyDone done) {
  auto self = shared_from_this();
  _ensureValidSession([self, name, body, done](std::optional<AccountError> error) {
    if (error) return done(std::nullopt, std::move(error));
    self->_invokeOnce(name, body, std::nullopt,
                      [self, name, body, done](std::optional<backend::FunctionReply> reply,
                                               std::optional<AccountError> error) {
                        if (!error || error->kind != AccountError::Kind::call || error->status != 401)
                          return done(std::move(reply), std::move(error));
                        // One refresh and one repeat with its token; there is no third call.
                        self->_refreshAndGetToken([self, name, body, done](std::optional<std::string> token,
                                                                           std::optional<AccountError> error) {
                          if (error) return done(std::nullopt, std::move(error));
                          self->_invokeOnce(name, body, token, done);
                        });
                      });
  });
}

}  // namespace vp

/*
 * Runs the `account-recovery` calls and holds the text, validation and layout helpers the
 * signed-out pages share. A page calls goToRecoveryWhenRecoverable, which goes through
 * checkRecoverable to callAccountRecovery; the reply comes back as a RecoveryCallResult,
 * recoveryDeadlineFrom turns it into a deadline, and recoverLocation puts that deadline into the
 * route. Results arrive through callbacks, so what they need is captured rather than read from the
 * caller's references. Failures along the check collapse to "no deadline", which leaves the page
 * to show its own error.
 */
#include "presentation/screens/auth/auth_support.h"

#include <QByteArray>
#include <QPointer>
#include <QVBoxLayout>

#include "domain/utils/time_utils.h"
#include "presentation/screens/auth/widgets/auth_page_parts.h"
#include "presentation/screens/auth/widgets/password_eye.h"
#include "presentation/widgets/auth_form_field.h"
#include "presentation/widgets/oauth_button.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/cloud_client.h"
#include "services/platform/web_auth_helper.h"

namespace vp {

namespace {

using ojson = nlohmann::ordered_json;

// What a function's error status says: the body's own message when it has one.
std::string functionErrorText(const backend::FunctionError& error) {
  // Status 0 stands for a call that got no server answer, so the body is taken as plain text and
  // not parsed as JSON.
  if (error.status == 0) return error.body.empty() ? std::string("No answer from the server") : error.body;
  // With exceptions turned off, a body that is not JSON gives a discarded value, for which
  // is_object() is false.
  const ojson body = ojson::parse(error.body, nullptr, false);
  if (body.is_object()) {
    for (const char* key : {"error", "message", "msg"}) {
      const auto it = body.find(key);
      if (it != body.end() && it->is_string() && !it->get<std::string>().empty()) return it->get<std::string>();
    }
  }
  // No usable message in the body: status 500 with "oops" gives "Request failed with status 500:
  // oops", while a JSON object without a message gives only the first part, so raw JSON never
  // reaches the page.
  std::string text = "Request failed with status " + std::to_string(error.status);
  if (!error.body.empty() && !body.is_object()) text += ": " + error.body;
  return text;
}

}  // namespace

void callAccountRecovery(const AuthDeps& deps, const ojson& body, int timeoutMs,
                         std::function<void(const RecoveryCallResult&)> done) {
  // Without a client `done` runs before this function returns, so callers must have their state
  // set up beforehand.
  if (!deps.client) return done({std::nullopt, "Auth not configured", false});
  // Shared by the timer and the reply. Whichever comes first sets `finished`, and the other then
  // returns early, so `done` runs at most once.
  struct Pending {
    bool finished = false;
    AuthClock::Id timer = 0;
    std::function<void(const RecoveryCallResult&)> done;
  };
  auto pending = std::make_shared<Pending>();
  pending->done = std::move(done);
  // Held weakly so that a call still in flight does not keep the clock alive; the reply cancels
  // the timer only if the clock still exists.
  std::weak_ptr<AuthClock> clock = deps.clock;
  // Started before the call goes out, so that `pending->timer` already holds the id when the reply
  // wants to cancel it.
  pending->timer = deps.clock->start(timeoutMs, [pending] {
    if (pending->finished) return;
    pending->finished = true;
    pending->done({std::nullopt, {}, true});
  });
  deps.client->invokeFunction("account-recovery", body, [pending, clock](const backend::FunctionReply& reply) {
    if (pending->finished) return;
    pending->finished = true;
    if (auto c = clock.lock()) c->cancel(pending->timer);
    if (reply.error) return pending->done({std::nullopt, functionErrorText(*reply.error), false});
    pending->done({reply.data, {}, false});
  });
}

std::optional<int64_t> recoveryDeadlineFrom(const ojson& answer) {
  if (!answer.is_object()) return std::nullopt;
  const auto recoverable = answer.find("recoverable");
  if (recoverable == answer.end() || !recoverable->is_boolean() || !recoverable->get<bool>()) return std::nullopt;
  const auto at = answer.find("scheduledHardDeleteAt");
  // A recoverable account without a date gets the full window counted from this machine's clock.
  if (at == answer.end() || at->is_null()) return nowMs() + kRecoveryWindowMs;
  if (!at->is_string()) return std::nullopt;
  return parseIso8601Ms(at->get<std::string>(), localZone());
}

void checkRecoverable(const AuthDeps& deps, const std::string& email,
                      std::function<void(std::optional<int64_t>)> done) {
  callAccountRecovery(deps, ojson{{"action", "check"}, {"email", email}}, kRecoveryCheckTimeoutMs,
                      [done](const RecoveryCallResult& result) {
                        // A time-out and an error both leave `data` empty, so they end here as no
                        // deadline.
                        done(result.data ? recoveryDeadlineFrom(*result.data) : std::nullopt);
                      });
}

void goToRecoveryWhenRecoverable(const AuthDeps& deps, QObject* page, const std::string& email,
                                 std::function<void(bool)> after) {
  QPointer<QObject> guard(page);
  // Copied because `deps` is a reference that may be gone by the time the answer arrives.
  auto navigate = deps.navigate;
  checkRecoverable(deps, email, [guard, navigate, email, after](std::optional<int64_t> deadline) {
    if (!guard) return;
    if (deadline) navigate(recoverLocation(email, *deadline));
    after(deadline.has_value());
  });
}

std::string urlEncoded(const std::string& text) {
  return QByteArray::fromStdString(text).toPercentEncoding().toStdString();
}

std::string recoverLocation(const std::string& email, int64_t deadlineMs) {
  return "/auth/recover?email=" + urlEncoded(email) + "&deadline=" + urlEncoded(isoUtcMs(deadlineMs));
}

// Only refuses an empty or blank field; the form of the address is not checked here. An empty
// result means valid.
QString emailRule(const QString& value) { return value.trimmed().isEmpty() ? kEmailRequired : QString(); }

}  // namespace vp

// ---- the doors' shared parts ----

namespace vp {

QString authErrorText(const std::string& code, const std::string& message) {
  // These two codes replace the message whatever it says; any other code lets the service's
  // message through unchanged.
  if (code == "timeout") return kServerNotResponding;
  if (code == "network_error") return kCannotReachServer;
  return QString::fromStdString(message);
}

std::optional<QString> googleFailureText(const backend::AuthFailure& failure, const std::optional<QString>& banned,
                                         const QString& prefix) {
  const QString message = authErrorText(failure.code, failure.message);
  // Platform failures are settled first, so the `banned` text never replaces one of them, and only
  // they get the prefix, as in "Sign-in failed: " plus the message.
  if (failure.platform) {
    if (failure.code == backend::kWebAuthCanceled) return std::nullopt;
    return prefix + message;
  }
  if (banned && message.toLower().contains(QStringLiteral("banned"))) return *banned;
  return message;
}

// Adds the widgets to the column in display order and hands back the three the page must reach
// later. The password field gets no validator here, because the two doors have different rules for
// it.
AuthDoorTop buildAuthDoorTop(QVBoxLayout* column, const QString& title, const QString& subtitle,
                             std::function<void()> onGoogle, QWidget* parent) {
  AuthDoorTop top;
  column->addWidget(authAppIcon(parent));
  column->addSpacing(16);
  column->addWidget(authTitle(title, parent));
  column->addSpacing(6);
  column->addWidget(authSubtitle(subtitle, parent));
  column->addSpacing(28);
  top.google = new OAuthButton(QStringLiteral("Continue with Google"), std::move(onGoogle), parent);
  column->addWidget(top.google);
  column->addSpacing(20);
  column->addWidget(authOrDivider(parent));
  column->addSpacing(20);
  top.email = new AuthFormField(QStringLiteral("Email"), parent);
  top.email->setKeyboard(AuthFormField::Keyboard::emailAddress);
  top.email->setValidator(emailRule);
  column->addWidget(top.email);
  column->addSpacing(14);
  top.password = new AuthFormField(QStringLiteral("Password"), parent);
  addPasswordEye(top.password);
  column->addWidget(top.password);
  return top;
}

}  // namespace vp

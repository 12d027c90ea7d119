/*
 * Creates accounts by password or through Google and resends the verification mail. A successful
 * password sign-up fills the success box, and that text is what makes the resend button visible.
 * The button's look and handler are derived in _refreshResend from the success text and the two
 * resend flags, so code that changes any of these must call it afterwards. An answer saying the
 * address is taken leads to the recovery check before an error is shown.
 */
#include "presentation/screens/auth/register_screen.h"

#include <QPointer>
#include <QVBoxLayout>

#include "presentation/screens/auth/widgets/auth_page_parts.h"
#include "presentation/screens/auth/widgets/password_eye.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/auth_button.h"
#include "presentation/widgets/auth_form_field.h"
#include "presentation/widgets/oauth_button.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/cloud_client.h"

namespace vp {

namespace {

// Matches on the wording, in any letter case: "User already registered" counts, and so does the
// bare code user_already_registered.
bool meansRegistered(const QString& message) {
  const QString lower = message.toLower();
  return lower.contains(QStringLiteral("already registered")) || lower.contains(QStringLiteral("already exists")) ||
         lower.contains(QStringLiteral("user_already_registered"));
}

}  // namespace

RegisterScreen::RegisterScreen(AuthDeps deps, QWidget* parent) : QWidget(parent), _deps(std::move(deps)) {
  auto* frame = installAuthPageFrame(this);
  QWidget* host = frame->columnWidget();
  QVBoxLayout* column = frame->column();

  const AuthDoorTop top = buildAuthDoorTop(column, QStringLiteral("Create Account"),
                                           QStringLiteral("Start your trading journal"), [this] { _signUpWithGoogle(); },
                                           host);
  _googleButton = top.google;
  _email = top.email;
  _password = top.password;
  _password->setValidator([](const QString& v) {
    if (v.isEmpty()) return kPasswordRequired;
    // size() counts UTF-16 units, so "abcdefg" (7) is refused, while a character outside the basic
    // plane, such as an emoji, counts as two.
    if (v.size() < 8) return QStringLiteral("Password must be at least 8 characters");
    return QString();
  });
  column->addSpacing(14);
  _confirm = new AuthFormField(QStringLiteral("Confirm Password"), host);
  addPasswordEye(_confirm);
  // Reads the password field at the moment of validation, so it compares with what stands there
  // now.
  _confirm->setValidator([this](const QString& v) {
    return v == _password->text() ? QString() : QStringLiteral("Passwords do not match");
  });
  column->addWidget(_confirm);

  const AuthMessages messages = addAuthMessages(column, host);
  _error = messages.error;
  _success = messages.box;
  _resendButton = addTextButtonRow(column, {}, colors::accent, host);
  // Needs both _success and _resendButton to be set. With the success text still empty it hides
  // the button, and it supplies the label left blank above.
  _refreshResend();
  column->addSpacing(12);
  _createButton = new AuthButton(QStringLiteral("Create Account"), [this] { _signUp(); }, host);
  column->addWidget(_createButton);
  column->addSpacing(16);
  column->addWidget(authSwitchRow(QStringLiteral("Already have an account?"), QStringLiteral("Sign in"),
                                  [this] { _deps.navigate("/auth/login"); }, host));
}

RegisterScreen::~RegisterScreen() {
  // Id 0 means no timer is pending. Cancelling keeps the resend lock's timer from outliving the
  // page.
  if (_resendTimer) _deps.clock->cancel(_resendTimer);
}

QString RegisterScreen::errorText() const { return _error->text(); }
QString RegisterScreen::successText() const { return _success->text(); }

void RegisterScreen::_setError(const QString& text) { _error->setText(text); }

void RegisterScreen::_setSuccess(const QString& text) {
  _success->setText(text);
  // The resend button's visibility hangs on this text, so clearing it also hides the button.
  _refreshResend();
}

void RegisterScreen::_setLoading(bool loading) {
  _loading = loading;
  _createButton->setLoading(loading);
}

void RegisterScreen::_refreshResend() {
  const bool shown = !_success->text().isEmpty();
  _resendButton->setVisible(shown);
  _resendButton->setLabel(_resendDone ? QStringLiteral("Email sent — check your inbox")
                                      : QStringLiteral("Didn't receive the email? Resend"));
  // Only the idle state has the accent colour and a handler. While a resend runs, or during the
  // lock after it, the button turns grey and its handler is taken away.
  const bool idle = !_resendRunning && !_resendDone;
  _resendButton->setColor(idle ? colors::accent : colors::secondaryText);
  _resendButton->setOnPressed(idle ? std::function<void()>([this] { _resendVerification(); }) : nullptr);
}

void RegisterScreen::_signUp() {
  if (_loading) return;
  const bool emailOk = _email->validate();
  const bool passwordOk = _password->validate();
  const bool confirmOk = _confirm->validate();
  if (!emailOk || !passwordOk || !confirmOk) return;
  _setLoading(true);
  _setError({});
  // Removes the result of an earlier sign-up, and the resend button with it, before the new
  // attempt.
  _setSuccess({});
  const std::string email = _email->text().trimmed().toStdString();
  QPointer<RegisterScreen> self(this);
  _deps.auth->signUpWithPassword(email, _password->text().toStdString(), [self, email](const backend::AuthResponse& r) {
    if (!self) return;
    if (!r.error) {
      self->_setSuccess(QStringLiteral("Check your email for a verification link."));
      return self->_setLoading(false);
    }
    const QString message = authErrorText(r.error->code, r.error->message);
    if (!meansRegistered(message)) {
      self->_setError(message);
      return self->_setLoading(false);
    }
    // The address is taken, perhaps by a deleted account. If that one cannot be recovered, the
    // service's own message is shown after all.
    goToRecoveryWhenRecoverable(self->_deps, self, email, [self, message](bool went) {
      if (!went) self->_setError(message);
      self->_setLoading(false);
    });
  });
}

void RegisterScreen::_signUpWithGoogle() {
  if (_googleRunning) return;
  _googleRunning = true;
  _googleButton->setLoading(true);
  _setError({});
  QPointer<RegisterScreen> self(this);
  _deps.auth->signInWithGoogle([self](const std::optional<backend::AuthFailure>& failure) {
    if (!self) return;
    if (failure) {
      // Passing no banned text means an auth error about a ban appears in the service's own words.
      if (const auto text = googleFailureText(*failure, std::nullopt, QStringLiteral("Sign-up failed: ")))
        self->_setError(*text);
    }
    self->_googleRunning = false;
    self->_googleButton->setLoading(false);
  });
}

void RegisterScreen::_resendVerification() {
  if (_resendRunning || _resendDone) return;
  _resendRunning = true;
  _setError({});
  _refreshResend();
  const std::string email = _email->text().trimmed().toStdString();
  QPointer<RegisterScreen> self(this);
  // Common end of a resend, used by the reply and by the path without a client. After an error
  // _resendDone stays false and the success text remains, so the button is still there for another
  // try.
  const auto finish = [self](const std::optional<QString>& error) {
    if (!self) return;
    if (error) {
      self->_setError(*error);
    } else {
      self->_resendDone = true;
      // Written straight to the box; the _refreshResend at the end of this function brings the
      // button up to date once the flags are final.
      self->_success->setText(QStringLiteral("Verification email sent!"));
      if (self->_resendTimer) self->_deps.clock->cancel(self->_resendTimer);
      // Locks the button for 30 s after a sent mail; when the timer fires, the "Resend" label and
      // the handler return.
      self->_resendTimer = self->_deps.clock->start(kResendLockMs, [self] {
        if (!self) return;
        // The timer has fired, so its id is cleared and the destructor does not try to cancel it.
        self->_resendTimer = 0;
        self->_resendDone = false;
        self->_refreshResend();
      });
    }
    self->_resendRunning = false;
    self->_refreshResend();
  };
  // Finishes at once, within the click; _resendRunning is already set by then and `finish` resets
  // it.
  if (!_deps.client) return finish(QString::fromLatin1(backend::AuthService::kNotConfigured));
  _deps.client->resendSignUp(email, [finish](const backend::CloudReply& reply) {
    finish(reply.error ? std::optional<QString>(authErrorText(reply.error->code, reply.error->message)) : std::nullopt);
  });
}

}  // namespace vp

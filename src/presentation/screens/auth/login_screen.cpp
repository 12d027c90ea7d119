/*
 * Signs in by password or through Google, with a separate running flag for each way. Both ways
 * clear the old error, call the auth service and handle its answer in a callback that first checks
 * the page still exists. A password answer that mentions a ban leads to the recovery check, which
 * either moves to the recovery page or ends in the expired-window text. On success the code here
 * only resets the running state and does not navigate.
 */
#include "presentation/screens/auth/login_screen.h"

#include <QPointer>
#include <QVBoxLayout>

#include "presentation/screens/auth/widgets/auth_page_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/auth_button.h"
#include "presentation/widgets/auth_form_field.h"
#include "presentation/widgets/oauth_button.h"
#include "services/cloud/auth_service.h"

namespace vp {

LoginScreen::LoginScreen(AuthDeps deps, QWidget* parent) : QWidget(parent), _deps(std::move(deps)) {
  auto* frame = installAuthPageFrame(this);
  QWidget* host = frame->columnWidget();
  QVBoxLayout* column = frame->column();

  const AuthDoorTop top = buildAuthDoorTop(column, QStringLiteral("Vorn Plix"), QStringLiteral("Sign in to your account"),
                                           [this] { _signInWithGoogle(); }, host);
  _googleButton = top.google;
  _email = top.email;
  _password = top.password;
  // Blanks count as a password here; the server decides.
  _password->setValidator([](const QString& v) { return v.isEmpty() ? kPasswordRequired : QString(); });

  column->addSpacing(4);
  auto* forgot = addTextButtonRow(column, QStringLiteral("Forgot password?"), colors::secondaryText, host, Qt::AlignRight);
  forgot->setObjectName(QStringLiteral("forgotPassword"));
  forgot->setOnPressed([this] { _deps.navigate("/auth/forgot-password"); });

  column->addSpacing(8);
  _notice = new AuthMessageBox(host);
  _notice->setObjectName(QStringLiteral("signInNotice"));
  // The box starts empty and therefore hidden, until setNotice gives it a text.
  _notice->setText({});
  column->addWidget(_notice);
  // This overload takes the host widget and creates the error line; the one with two strings, used
  // in _signIn, turns a failure into text.
  _error = authErrorText(host);
  column->addWidget(_error);
  column->addSpacing(12);
  _signInButton = new AuthButton(QStringLiteral("Sign in"), [this] { _signIn(); }, host);
  column->addWidget(_signInButton);
  column->addSpacing(16);
  column->addWidget(authSwitchRow(QStringLiteral("Don't have an account?"), QStringLiteral("Create account"),
                                  [this] { _deps.navigate("/auth/register"); }, host));
}

QString LoginScreen::errorText() const { return _error->text(); }

void LoginScreen::setNotice(const QString& text) { _notice->setText(text); }
QString LoginScreen::noticeText() const { return _notice->text(); }

void LoginScreen::_setError(const QString& text) { _error->setText(text); }

void LoginScreen::_setLoading(bool loading) {
  _loading = loading;
  _signInButton->setLoading(loading);
}

void LoginScreen::_setGoogleRunning(bool running) {
  _googleRunning = running;
  _googleButton->setLoading(running);
}

void LoginScreen::_signIn() {
  if (_loading) return;
  // Both fields are validated before the results are combined, so a bad e-mail does not keep the
  // password's error from showing.
  const bool emailOk = _email->validate();
  const bool passwordOk = _password->validate();
  if (!emailOk || !passwordOk) return;
  _setLoading(true);
  _setError({});
  // The callbacks keep this copy, so the recovery check asks about the address that was sent even
  // if the field has changed since.
  const std::string email = _email->text().trimmed().toStdString();
  QPointer<LoginScreen> self(this);
  _deps.auth->signInWithPassword(email, _password->text().toStdString(), [self, email](const backend::AuthResponse& r) {
    if (!self) return;
    if (!r.error) return self->_setLoading(false);  // the router leaves the page
    const QString message = authErrorText(r.error->code, r.error->message);
    // The ban is recognised by the word in the message, in any letter case. The time-out and
    // unreachable-server texts do not contain it, so they are shown as ordinary errors.
    if (!message.toLower().contains(QStringLiteral("banned"))) {
      self->_setError(message);
      return self->_setLoading(false);
    }
    // Loading stays on during the check, which can take up to 10 s, so the sign-in cannot be
    // started again meanwhile.
    goToRecoveryWhenRecoverable(self->_deps, self, email, [self](bool went) {
      if (!went) self->_setError(kWindowExpired);
      self->_setLoading(false);
    });
  });
}

void LoginScreen::_signInWithGoogle() {
  if (_googleRunning) return;
  _setGoogleRunning(true);
  _setError({});
  QPointer<LoginScreen> self(this);
  _deps.auth->signInWithGoogle([self](const std::optional<backend::AuthFailure>& failure) {
    if (!self) return;
    if (failure) {
      const auto text = googleFailureText(
          *failure,
          QStringLiteral("This account has been deactivated. Your data shared with mentors is still accessible to them."),
          QStringLiteral("Sign-in failed: "));
      // A browser the user closed gives no text, and the error line stays empty as cleared above.
      if (text) self->_setError(*text);
    }
    self->_setGoogleRunning(false);
  });
}

}  // namespace vp

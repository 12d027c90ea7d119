/*
 * Builds the reset page and sends the request for the link. The button leads to _resetPassword,
 * which validates the field, locks the page through _setLoading and hands the trimmed address to
 * the auth service. The service's callback fills either the error line or the success box and then
 * unlocks the page.
 */
#include "presentation/screens/auth/forgot_password_screen.h"

#include <QPointer>
#include <QVBoxLayout>

#include "presentation/screens/auth/widgets/auth_page_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/auth_button.h"
#include "presentation/widgets/auth_form_field.h"
#include "services/cloud/auth_service.h"

namespace vp {

ForgotPasswordScreen::ForgotPasswordScreen(AuthDeps deps, QWidget* parent) : QWidget(parent), _deps(std::move(deps)) {
  auto* frame = installAuthPageFrame(this);
  QWidget* host = frame->columnWidget();
  QVBoxLayout* column = frame->column();

  column->addWidget(authAppIcon(host));
  column->addSpacing(16);
  column->addWidget(authTitle(QStringLiteral("Reset Password"), host));
  column->addSpacing(6);
  column->addWidget(authSubtitle(QStringLiteral("We'll send you a link to reset your password."), host));
  column->addSpacing(28);
  _email = new AuthFormField(QStringLiteral("Email"), host);
  _email->setKeyboard(AuthFormField::Keyboard::emailAddress);
  _email->setValidator(emailRule);
  column->addWidget(_email);
  // The error line and the success box sit between the field and the button; _resetPassword writes
  // to one of them per answer.
  const AuthMessages messages = addAuthMessages(column, host);
  _error = messages.error;
  _success = messages.box;
  column->addSpacing(12);
  _sendButton = new AuthButton(QStringLiteral("Send Reset Link"), [this] { _resetPassword(); }, host);
  column->addWidget(_sendButton);
  column->addSpacing(12);
  auto* back = addTextButtonRow(column, QStringLiteral("Back to sign in"), colors::secondaryText, host);
  back->setObjectName(QStringLiteral("backToSignIn"));
  back->setOnPressed([this] { _deps.navigate("/auth/login"); });
}

QString ForgotPasswordScreen::errorText() const { return _error->text(); }
QString ForgotPasswordScreen::successText() const { return _success->text(); }

// Keeps the flag and the button's look in step; _resetPassword relies on the flag to refuse a
// second request while one is running.
void ForgotPasswordScreen::_setLoading(bool loading) {
  _loading = loading;
  _sendButton->setLoading(loading);
}

void ForgotPasswordScreen::_resetPassword() {
  if (_loading) return;
  if (!_email->validate()) return;
  _setLoading(true);
  // Both texts are cleared, so an earlier result does not stand beside the new one.
  _error->setText({});
  _success->setText({});
  // The answer may come after the user has left the page; the guarded pointer is then null and the
  // callback touches nothing.
  QPointer<ForgotPasswordScreen> self(this);
  _deps.auth->resetPassword(_email->text().trimmed().toStdString(),
                            [self](const std::optional<backend::AuthFailure>& failure) {
                              if (!self) return;
                              if (failure) self->_error->setText(authErrorText(failure->code, failure->message));
                              else
                                self->_success->setText(QStringLiteral(
                                    "If an account exists with this email, you will receive a password reset link."));
                              // Runs after success and failure alike, so another attempt is
                              // possible either way.
                              self->_setLoading(false);
                            });
}

}  // namespace vp

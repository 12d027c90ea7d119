#include "presentation/screens/auth/set_password_screen.h"

#include <QPointer>
#include <QVBoxLayout>

#include "presentation/screens/auth/widgets/auth_page_parts.h"
#include "presentation/screens/auth/widgets/password_eye.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/auth_button.h"
#include "presentation/widgets/auth_form_field.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/cloud_client.h"

namespace vp {

SetPasswordScreen::SetPasswordScreen(AuthDeps deps, std::function<void()> passwordSet, QWidget* parent)
    : QWidget(parent), _deps(std::move(deps)), _passwordSet(std::move(passwordSet)) {
  auto* frame = installAuthPageFrame(this);
  QWidget* host = frame->columnWidget();
  QVBoxLayout* column = frame->column();

  column->addWidget(authAppIcon(host));
  column->addSpacing(16);
  column->addWidget(authTitle(QStringLiteral("Set a new password"), host));
  column->addSpacing(6);
  const auto email = _deps.auth->currentUserEmail();
  column->addWidget(authSubtitle(email ? QStringLiteral("Choose the password you will sign in with as %1.")
                                             .arg(QString::fromStdString(*email))
                                       : QStringLiteral("Choose the password you will sign in with."),
                                 host));
  column->addSpacing(28);
  _password = new AuthFormField(QStringLiteral("New Password"), host);
  addPasswordEye(_password);
  _password->setValidator([](const QString& v) {
    if (v.isEmpty()) return kPasswordRequired;
    if (v.size() < 8) return QStringLiteral("Password must be at least 8 characters");
    return QString();
  });
  column->addWidget(_password);
  column->addSpacing(14);
  _confirm = new AuthFormField(QStringLiteral("Confirm Password"), host);
  addPasswordEye(_confirm);
  _confirm->setValidator([this](const QString& v) {
    return v == _password->text() ? QString() : QStringLiteral("Passwords do not match");
  });
  column->addWidget(_confirm);
  const AuthMessages messages = addAuthMessages(column, host);
  _error = messages.error;
  column->addSpacing(12);
  _saveButton = new AuthButton(QStringLiteral("Save Password"), [this] { _save(); }, host);
  column->addWidget(_saveButton);
  column->addSpacing(12);
  _signOut = addTextButtonRow(column, QStringLiteral("Sign out"), colors::secondaryText, host);
  _signOut->setObjectName(QStringLiteral("setPasswordSignOut"));
  _signOut->setOnPressed([this] {
    if (_saving) return;
    _deps.auth->signOut([](const std::optional<backend::AuthFailure>&) {}, backend::SignOutScope::local);
  });
}

QString SetPasswordScreen::errorText() const { return _error->text(); }

void SetPasswordScreen::_setSaving(bool saving) {
  _saving = saving;
  _saveButton->setLoading(saving);
}

void SetPasswordScreen::_save() {
  if (_saving) return;
  const bool passwordOk = _password->validate();
  const bool confirmOk = _confirm->validate();
  if (!passwordOk || !confirmOk) return;
  if (!_deps.client) return _error->setText(QString::fromLatin1(backend::AuthService::kNotConfigured));
  _setSaving(true);
  _error->setText({});
  QPointer<SetPasswordScreen> self(this);
  _deps.client->updateUser(backend::ojson{{"password", _password->text().toStdString()}},
                           [self](const backend::AuthResponse& r) {
                             if (!self) return;
                             self->_setSaving(false);
                             if (r.error) return self->_error->setText(authErrorText(r.error->code, r.error->message));
                             if (self->_passwordSet) self->_passwordSet();  // the router leaves the page
                           });
}

}  // namespace vp

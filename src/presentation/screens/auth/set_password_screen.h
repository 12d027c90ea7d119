#pragma once
// "/set-password": a person signed in by a recovery or set-password link, or a provisioned
// account at its first sign-in, chooses a new password before anything else opens. The
// sign-up page's password rules apply; "Sign out" leaves without one.
#include <QWidget>

#include <functional>

#include "presentation/screens/auth/auth_support.h"

namespace vp {

class AuthButton;
class AuthFormField;
class AuthTextButton;
class WrappedText;

class SetPasswordScreen : public QWidget {
  Q_OBJECT
 public:
  // `passwordSet` runs once the server took the new password.
  SetPasswordScreen(AuthDeps deps, std::function<void()> passwordSet, QWidget* parent = nullptr);

  AuthFormField* passwordField() const { return _password; }
  AuthFormField* confirmField() const { return _confirm; }
  AuthButton* saveButton() const { return _saveButton; }
  AuthTextButton* signOutButton() const { return _signOut; }
  QString errorText() const;
  bool saving() const { return _saving; }

 private:
  void _save();
  void _setSaving(bool saving);

  AuthDeps _deps;
  std::function<void()> _passwordSet;
  bool _saving = false;
  AuthFormField* _password;
  AuthFormField* _confirm;
  AuthButton* _saveButton;
  AuthTextButton* _signOut;
  WrappedText* _error;
};

}  // namespace vp

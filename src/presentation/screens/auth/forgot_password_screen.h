#pragma once
// "/auth/forgot-password": mails a password-reset link; the answer reads the same whether
// or not the address has an account.
#include <QWidget>

#include "presentation/screens/auth/auth_support.h"

namespace vp {

class AuthButton;
class AuthFormField;
class AuthMessageBox;
class WrappedText;

class ForgotPasswordScreen : public QWidget {
  Q_OBJECT
 public:
  explicit ForgotPasswordScreen(AuthDeps deps, QWidget* parent = nullptr);

  AuthFormField* emailField() const { return _email; }
  AuthButton* sendButton() const { return _sendButton; }
  QString errorText() const;
  QString successText() const;
  bool loading() const { return _loading; }

 private:
  void _resetPassword();
  void _setLoading(bool loading);

  AuthDeps _deps;
  bool _loading = false;
  AuthFormField* _email;
  AuthButton* _sendButton;
  WrappedText* _error;
  AuthMessageBox* _success;
};

}  // namespace vp

#pragma once
// "/auth/register": a new account by Google or by e-mail and password, with the resend of
// the confirmation mail; an address whose deleted account is still recoverable goes on to
// the recovery page.
#include <QWidget>

#include "presentation/screens/auth/auth_support.h"

namespace vp {

class AuthButton;
class AuthFormField;
class AuthMessageBox;
class AuthTextButton;
class OAuthButton;
class WrappedText;

inline constexpr int kResendLockMs = 30'000;

class RegisterScreen : public QWidget {
  Q_OBJECT
 public:
  explicit RegisterScreen(AuthDeps deps, QWidget* parent = nullptr);
  ~RegisterScreen() override;

  AuthFormField* emailField() const { return _email; }
  AuthFormField* passwordField() const { return _password; }
  AuthFormField* confirmField() const { return _confirm; }
  AuthButton* createButton() const { return _createButton; }
  OAuthButton* googleButton() const { return _googleButton; }
  AuthTextButton* resendButton() const { return _resendButton; }
  QString errorText() const;
  QString successText() const;
  bool loading() const { return _loading; }

 private:
  void _signUp();
  void _signUpWithGoogle();
  void _resendVerification();
  void _setError(const QString& text);
  void _setSuccess(const QString& text);
  void _setLoading(bool loading);
  void _refreshResend();

  AuthDeps _deps;
  bool _loading = false;
  bool _googleRunning = false;
  bool _resendRunning = false;
  bool _resendDone = false;
  AuthClock::Id _resendTimer = 0;
  AuthFormField* _email;
  AuthFormField* _password;
  AuthFormField* _confirm;
  AuthButton* _createButton;
  OAuthButton* _googleButton;
  WrappedText* _error;
  AuthMessageBox* _success;
  AuthTextButton* _resendButton;
};

}  // namespace vp

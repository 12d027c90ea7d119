#pragma once
// "/auth/login": Google or e-mail and password; a deleted account still inside its
// recovery window goes on to the recovery page.
#include <QWidget>

#include "presentation/screens/auth/auth_support.h"

namespace vp {

class AuthButton;
class AuthFormField;
class AuthMessageBox;
class AuthTextButton;
class OAuthButton;
class WrappedText;

class LoginScreen : public QWidget {
  Q_OBJECT
 public:
  explicit LoginScreen(AuthDeps deps, QWidget* parent = nullptr);

  AuthFormField* emailField() const { return _email; }
  AuthFormField* passwordField() const { return _password; }
  AuthButton* signInButton() const { return _signInButton; }
  OAuthButton* googleButton() const { return _googleButton; }
  QString errorText() const;
  // Why the person is on this page (a session that ended, a link that was refused, a
  // session this desktop cannot keep); empty hides it.
  void setNotice(const QString& text);
  QString noticeText() const;
  bool loading() const { return _loading; }
  bool googleRunning() const { return _googleRunning; }

 private:
  void _signIn();
  void _signInWithGoogle();
  void _setError(const QString& text);
  void _setLoading(bool loading);
  void _setGoogleRunning(bool running);

  AuthDeps _deps;
  bool _loading = false;
  bool _googleRunning = false;
  AuthFormField* _email;
  AuthFormField* _password;
  AuthButton* _signInButton;
  OAuthButton* _googleButton;
  WrappedText* _error;
  AuthMessageBox* _notice;
};

}  // namespace vp

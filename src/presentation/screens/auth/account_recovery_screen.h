#pragma once
// "/auth/recover": brings back a deleted account still inside its recovery window. The
// server mails a six-digit code; the code restores the account, then the user signs in.
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

#include "presentation/screens/auth/auth_support.h"

namespace vp {

class AuthButton;
class AuthFormField;
class AuthMessageBox;
class AuthTextButton;
class WrappedText;

inline constexpr int kCodeCooldownSeconds = 60;
inline constexpr int kRecoveredPauseMs = 800;

class AccountRecoveryScreen : public QWidget {
  Q_OBJECT
 public:
  AccountRecoveryScreen(AuthDeps deps, std::string email, std::optional<int64_t> deadlineMs, QWidget* parent = nullptr);
  ~AccountRecoveryScreen() override;

  AuthButton* sendButton() const { return _sendButton; }
  AuthFormField* codeField() const { return _code; }
  AuthButton* confirmButton() const { return _confirmButton; }
  AuthTextButton* resendButton() const { return _resendButton; }
  QString description() const;
  QString errorText() const;
  QString infoText() const;
  bool codeSent() const { return _codeSent; }
  bool sending() const { return _sending; }
  bool confirming() const { return _confirming; }
  int cooldownSeconds() const { return _cooldownSeconds; }

 private:
  void _sendCode();
  void _confirmCode();
  void _startCooldown();
  void _tick();
  void _refresh();
  void _setError(const QString& text);
  void _setInfo(const QString& text);

  AuthDeps _deps;
  std::string _emailAddress;
  std::optional<int64_t> _deadlineMs;
  bool _codeSent = false;
  bool _sending = false;
  bool _confirming = false;
  bool _cooldownRunning = false;
  int _cooldownSeconds = 0;
  AuthClock::Id _cooldownTimer = 0;
  AuthClock::Id _leaveTimer = 0;
  WrappedText* _description;
  AuthButton* _sendButton;
  QWidget* _codePart;
  AuthFormField* _code;
  AuthButton* _confirmButton;
  AuthTextButton* _resendButton;
  WrappedText* _error;
  AuthMessageBox* _info;
};

// The deadline as a calendar date in the machine's zone ("2025-03-07"); none without one.
std::optional<std::string> formatRecoveryDeadline(std::optional<int64_t> deadlineMs);
// Exactly six digits 0-9 once the blanks around them are trimmed.
bool isRecoveryCode(const QString& text);

}  // namespace vp

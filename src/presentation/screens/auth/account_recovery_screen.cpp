/*
 * Runs account recovery in two steps: request a code by email, then confirm it. The constructor
 * builds the widgets of both steps once; after that the handlers change a few flags and _refresh
 * turns those flags into visibility, loading states and the resend label. Server answers and
 * timers return through callbacks that hold a QPointer to the screen. A sent code starts a
 * cooldown counted down by one-second timers, and a confirmed one leads to the sign-in page after
 * a pause.
 */
#include "presentation/screens/auth/account_recovery_screen.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cstdio>

#include "domain/utils/time_utils.h"
#include "presentation/screens/auth/widgets/auth_page_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/auth_button.h"
#include "presentation/widgets/auth_form_field.h"

namespace vp {

namespace {

using ojson = nlohmann::ordered_json;

// Only the height is fixed; the layout sets the width and the icon is centred in it. At 400 px it
// starts at (400 - 48) / 2 = 176.
class RestoreMark : public QWidget {
 public:
  explicit RestoreMark(QWidget* parent) : QWidget(parent) { setFixedHeight(48); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintMaterialIcon(p, QStringLiteral("restore"), QRectF((width() - 48) / 2.0, 0, 48, 48), colors::accent);
  }
};

// Cuts the first "Exception: " (11 characters) out of a message, so "Exception: Code expired"
// becomes "Code expired". Text without it is returned unchanged.
QString withoutException(const std::string& text) {
  QString out = QString::fromStdString(text);
  const int at = out.indexOf(QStringLiteral("Exception: "));
  if (at >= 0) out.remove(at, 11);
  return out;
}

// The failure of a call, or none when the answer is a success.
std::optional<QString> failureOf(const RecoveryCallResult& result) {
  // The order matters: a timeout is reported before the data is looked at, and the data is checked
  // for presence before it is read.
  if (result.timedOut) return kServerNotResponding;
  if (!result.data) return withoutException(result.error);
  if (result.data->is_object()) {
    // An "error" that is absent or null counts as success, as does an answer that is not an
    // object. A string is shown as text and any other value as its JSON, so an error of {"code":5}
    // reads {"code":5}.
    const auto it = result.data->find("error");
    if (it != result.data->end() && !it->is_null())
      return withoutException(it->is_string() ? it->get<std::string>() : it->dump());
  }
  return std::nullopt;
}

}  // namespace

// The day is taken in the local zone, since one instant can fall on different dates in different
// zones. The result has the form 2031-04-09: 10 characters and the terminator, which fit the
// buffer of 16.
std::optional<std::string> formatRecoveryDeadline(std::optional<int64_t> deadlineMs) {
  if (!deadlineMs) return std::nullopt;
  const DateTimeFields f = fieldsAt(*deadlineMs, localZone());
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", f.year, f.month, f.day);
  return std::string(buffer);
}

// Spaces around the code are accepted, so " 123456 " passes while "12345" and "12 456" do not. The
// range test admits only ASCII digits, whereas QChar::isDigit would also let through those of
// other scripts.
bool isRecoveryCode(const QString& text) {
  const QString code = text.trimmed();
  if (code.size() != 6) return false;
  for (QChar c : code)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

AccountRecoveryScreen::AccountRecoveryScreen(AuthDeps deps, std::string email, std::optional<int64_t> deadlineMs,
                                             QWidget* parent)
    : QWidget(parent), _deps(std::move(deps)), _emailAddress(std::move(email)), _deadlineMs(deadlineMs) {
  auto* frame = installAuthPageFrame(this);
  QWidget* host = frame->columnWidget();
  QVBoxLayout* column = frame->column();

  column->addWidget(new RestoreMark(host));
  column->addSpacing(16);
  column->addWidget(authTitle(QStringLiteral("Recover your account"), host));
  column->addSpacing(8);
  QString text = QString::fromStdString(_emailAddress) + QStringLiteral("\n\n");
  if (const auto date = formatRecoveryDeadline(_deadlineMs))
    text += QStringLiteral("Scheduled for permanent deletion on ") + QString::fromStdString(*date) +
            QStringLiteral(". Recover it before then.");
  else
    text += QStringLiteral("Your account is currently scheduled for deletion. Recover it now to keep your data.");
  _description = authSubtitle(text, host);
  column->addWidget(_description);
  column->addSpacing(24);

  _sendButton = new AuthButton(QStringLiteral("Send recovery code"), [this] { _sendCode(); }, host);
  column->addWidget(_sendButton);

  // The field and the confirm and resend buttons share this container, so _refresh can show or
  // hide the second step as one.
  _codePart = new QWidget(host);
  auto* codeColumn = new QVBoxLayout(_codePart);
  codeColumn->setContentsMargins(0, 0, 0, 0);
  codeColumn->setSpacing(0);
  _code = new AuthFormField(QStringLiteral("6-digit code"), _codePart);
  _code->setKeyboard(AuthFormField::Keyboard::number);
  codeColumn->addWidget(_code);
  codeColumn->addSpacing(14);
  _confirmButton = new AuthButton(QStringLiteral("Confirm"), [this] { _confirmCode(); }, _codePart);
  codeColumn->addWidget(_confirmButton);
  codeColumn->addSpacing(8);
  // The label is left empty here because _refresh writes it, with or without the countdown.
  _resendButton = addTextButtonRow(codeColumn, {}, colors::accent, _codePart);
  _resendButton->setObjectName(QStringLiteral("resendCode"));
  column->addWidget(_codePart);

  const AuthMessages messages = addAuthMessages(column, host);
  _error = messages.error;
  _info = messages.box;
  column->addSpacing(12);
  auto* back = addTextButtonRow(column, QStringLiteral("Back to sign in"), colors::secondaryText, host);
  back->setObjectName(QStringLiteral("backToSignIn"));
  back->setOnPressed([this] { _deps.navigate("/auth/login"); });
  // Puts the widgets into their starting state. It has to follow their creation, as it uses both
  // steps' buttons without checking them.
  _refresh();
}

// An id of 0 means no timer is pending. A server call still under way is not cancelled; its
// callback finds the QPointer null and returns.
AccountRecoveryScreen::~AccountRecoveryScreen() {
  if (_cooldownTimer) _deps.clock->cancel(_cooldownTimer);
  if (_leaveTimer) _deps.clock->cancel(_leaveTimer);
}

QString AccountRecoveryScreen::description() const { return _description->text(); }
QString AccountRecoveryScreen::errorText() const { return _error->text(); }
QString AccountRecoveryScreen::infoText() const { return _info->text(); }

void AccountRecoveryScreen::_setError(const QString& text) { _error->setText(text); }
void AccountRecoveryScreen::_setInfo(const QString& text) { _info->setText(text); }

// The widgets follow the flags only when this runs, so a change to a flag or to the remaining
// seconds must be followed by a call.
void AccountRecoveryScreen::_refresh() {
  _sendButton->setVisible(!_codeSent);
  // Only the first send shows loading on this button; during a resend it is hidden.
  _sendButton->setLoading(_sending && !_codeSent);
  _codePart->setVisible(_codeSent);
  _confirmButton->setLoading(_confirming);
  if (_cooldownRunning) {
    _resendButton->setLabel(QStringLiteral("Resend in ") + QString::number(_cooldownSeconds) + QStringLiteral(" s"));
    _resendButton->setColor(colors::secondaryText);
  } else {
    _resendButton->setLabel(QStringLiteral("Resend code"));
    _resendButton->setColor(colors::accent);
  }
  const bool canResend = !_cooldownRunning && !_sending;
  // The handler is removed while a send or the cooldown is running, so a press does nothing.
  // _sendCode tests the same two flags itself.
  _resendButton->setOnPressed(canResend ? std::function<void()>([this] { _sendCode(); }) : nullptr);
}

// Serves both the first send and the resend.
void AccountRecoveryScreen::_sendCode() {
  if (_sending || _cooldownRunning) return;
  _sending = true;
  _setError({});
  _setInfo({});
  _refresh();
  // The answer can come after the screen is gone. QPointer becomes null when the widget is
  // destroyed, which a captured this would not.
  QPointer<AccountRecoveryScreen> self(this);
  callAccountRecovery(_deps, ojson{{"action", "send-code"}, {"email", _emailAddress}}, kRecoveryCallTimeoutMs,
                      [self](const RecoveryCallResult& result) {
                        if (!self) return;
                        if (const auto failure = failureOf(result)) {
                          self->_setError(*failure);
                        } else {
                          // Stays set from here on, so a resend that fails leaves the code field
                          // in place.
                          self->_codeSent = true;
                          self->_setInfo(QStringLiteral("Recovery code sent to ") +
                                         QString::fromStdString(self->_emailAddress) + QStringLiteral("."));
                          // Only a successful send starts the cooldown; after a failure the user
                          // can try again at once.
                          self->_startCooldown();
                        }
                        // Cleared on both outcomes and before the last _refresh, which would
                        // otherwise leave the resend button without its handler.
                        self->_sending = false;
                        self->_refresh();
                      });
}

// Cancels a pending timer first, so two chains never count down together. Starting from 3, the
// label shows 3, 2 and 1, and the third tick brings back "Resend code".
void AccountRecoveryScreen::_startCooldown() {
  if (_cooldownTimer) _deps.clock->cancel(_cooldownTimer);
  _cooldownRunning = true;
  _cooldownSeconds = kCodeCooldownSeconds;
  QPointer<AccountRecoveryScreen> self(this);
  _cooldownTimer = _deps.clock->start(1000, [self] {
    if (self) self->_tick();
  });
  _refresh();
}

void AccountRecoveryScreen::_tick() {
  // This timer has fired, so its id is dropped before anything can try to cancel it.
  _cooldownTimer = 0;
  --_cooldownSeconds;
  if (_cooldownSeconds <= 0) {
    _cooldownRunning = false;
  } else {
    QPointer<AccountRecoveryScreen> self(this);
    _cooldownTimer = _deps.clock->start(1000, [self] {
      if (self) self->_tick();
    });
  }
  _refresh();
}

void AccountRecoveryScreen::_confirmCode() {
  if (_confirming) return;
  const QString code = _code->text().trimmed();
  // Checked before _confirming is set, so a malformed code sends no request and leaves the form
  // ready for another try.
  if (!isRecoveryCode(code)) {
    _setError(QStringLiteral("Enter the 6-digit code from your email."));
    return;
  }
  _confirming = true;
  _setError({});
  _setInfo({});
  _refresh();
  QPointer<AccountRecoveryScreen> self(this);
  callAccountRecovery(
      _deps, ojson{{"action", "confirm"}, {"email", _emailAddress}, {"code", code.toStdString()}},
      kRecoveryCallTimeoutMs, [self](const RecoveryCallResult& result) {
        if (!self) return;
        if (const auto failure = failureOf(result)) {
          self->_setError(*failure);
        } else {
          self->_setInfo(QStringLiteral("Account recovered. You can now sign in."));
          // The id is kept so that the destructor can cancel the move if the screen closes during
          // the pause.
          self->_leaveTimer = self->_deps.clock->start(kRecoveredPauseMs, [self] {
            if (!self) return;
            // Cleared before navigating, because that may close this screen; nothing of self is
            // used afterwards.
            self->_leaveTimer = 0;
            // The address is encoded because characters such as "&" or "+" have a meaning of their
            // own in a query.
            self->_deps.navigate("/auth/login?recovered=1&email=" + urlEncoded(self->_emailAddress));
          });
        }
        self->_confirming = false;
        self->_refresh();
      });
}

}  // namespace vp

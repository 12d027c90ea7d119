#pragma once
// The dialog in which a trader types a mentor's invite code: the code is looked up, the
// mentor behind it shown, and "Connect" accepts the invite (asking first to enable Mentor
// Cloud when the storage mode leaves it out).
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_parts.h"
#include "state/container/provider_container.h"

class QLabel;
class QLineEdit;

namespace vp {

class PrimaryButton;
class SecondaryButton;

class AcceptInviteDialog : public dialog_parts::DialogSurface {
  Q_OBJECT
 public:
  // `container` is the opener's and outlives the dialog. A given `initialCode` is filled in
  // and looked up at once.
  AcceptInviteDialog(state::ProviderContainer& container, DialogClose close, QWidget* parent = nullptr,
                     std::optional<QString> initialCode = std::nullopt);
  ~AcceptInviteDialog() override;

  QLineEdit* codeField() const { return _code; }
  // The error line of the view on screen.
  QLabel* errorLabel() const;
  // The view's primary button: "Continue" while entering the code, then "Connect".
  PrimaryButton* connectButton() const;
  bool confirming() const { return _mentorInfo.has_value(); }
  bool busy() const { return _busy; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _fetchMentorInfo();
  void _acceptInvite();
  void _connectPressed();
  void _setBusy(bool busy);
  void _showError(const QString& text);
  void _buildConfirmation();

  state::ProviderContainer& _container;
  DialogClose _close;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  bool _busy = false;
  std::optional<nlohmann::ordered_json> _mentorInfo;
  QWidget* _entryView;
  QWidget* _confirmView = nullptr;
  QLineEdit* _code;
  QLabel* _entryError;
  QLabel* _confirmError = nullptr;
  PrimaryButton* _continue;
  PrimaryButton* _connect = nullptr;
};

// Opens the dialog over a blurred barrier; `onClosed` gets true after a connection.
void showAcceptInviteDialog(QWidget* context, state::ProviderContainer& container,
                            std::function<void(bool)> onClosed = {},
                            std::optional<QString> initialCode = std::nullopt);

// A failure's text as the mentoring dialogs show it: the first "Exception: " taken out.
QString mentorErrorText(const QString& text);
QString mentorErrorText(std::exception_ptr error);

}  // namespace vp

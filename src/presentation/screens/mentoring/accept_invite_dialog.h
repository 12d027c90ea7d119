#pragma once
// The dialog in which a trader types a mentor's invite code. Connecting needs the mentor
// service; while the run has none, "Connect" checks the code and changes nothing.
#include <functional>

#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_parts.h"
#include "state/container/provider_container.h"

class QLabel;
class QLineEdit;

namespace vp {

class PrimaryButton;

class AcceptInviteDialog : public sheet_dialogs::DialogSurface {
  Q_OBJECT
 public:
  // `container` is the opener's and outlives the dialog.
  AcceptInviteDialog(state::ProviderContainer& container, DialogClose close, QWidget* parent = nullptr);
  QLineEdit* codeField() const { return _code; }
  QLabel* errorLabel() const { return _error; }
  PrimaryButton* connectButton() const { return _connect; }

 private:
  void _connectPressed();
  state::ProviderContainer& _container;
  DialogClose _close;
  QLineEdit* _code;
  QLabel* _error;
  PrimaryButton* _connect;
};

// Opens the dialog over a blurred barrier; `onClosed` gets true after a connection.
void showAcceptInviteDialog(QWidget* context, state::ProviderContainer& container,
                            std::function<void(bool)> onClosed = {});

}  // namespace vp

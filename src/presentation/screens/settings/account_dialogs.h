#pragma once
// The dialogs of signing out and deleting the account: the two-button confirmations (over
// #131519, a secondary "no" and a destructive "yes") and the e-mail check that runs the
// deletion against the page's state container.
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "presentation/widgets/dialog_parts.h"
#include "state/container/provider_container.h"
#include "state/providers/sync_mode_provider.h"

class QLabel;
class QLineEdit;

namespace vp {

class PrimaryButton;
class SecondaryButton;

// Answers true for the destructive button, false for the other or a dismissal.
QWidget* showAccountConfirmDialog(QWidget* context, const QString& title, const QString& message,
                                  const QString& noLabel, const QString& yesLabel, std::function<void(bool)> onResult);

// What signing out does under `mode`: the journal is never removed from this machine;
// whatever the mode sends to the cloud is uploaded first.
QString signOutMessage(state::StorageMode mode);
// "Sign Out": Cancel / Sign Out.
QWidget* showSignOutDialog(QWidget* context, state::StorageMode mode, std::function<void(bool)> onResult);
// "Unsaved Changes": Stay Signed In / Sign Out Anyway.
QWidget* showUnsavedChangesDialog(QWidget* context, std::function<void(bool)> onResult);
// "Sync in progress": Stay Signed In / Sign Out Anyway.
QWidget* showSyncInProgressDialog(QWidget* context, std::function<void(bool)> onResult);
QString deleteAccountMessage();
// "Delete Your Account?": Cancel / Continue.
QWidget* showDeleteAccountDialog(QWidget* context, std::function<void(bool)> onResult);

// "Confirm Deletion": the typed e-mail must be the account's; then the deletion runs.
class DeleteAccountConfirmDialog : public dialog_parts::DialogSurface {
  Q_OBJECT
 public:
  // `container` is the page's, not owned; `close` ends the dialog.
  DeleteAccountConfirmDialog(state::ProviderContainer& container, std::function<void()> close,
                             QWidget* parent = nullptr);
  ~DeleteAccountConfirmDialog() override;

  void _submit();
  QLineEdit* field() const { return _field; }
  QString errorText() const;
  bool busy() const { return _busy; }
  PrimaryButton* deleteButton() const { return _delete; }

 private:
  void _setBusy(bool busy);
  void _setError(std::optional<QString> error);

  state::ProviderContainer& _container;
  std::function<void()> _close;
  std::optional<std::string> _email;
  QLineEdit* _field;
  QLabel* _error;
  SecondaryButton* _cancel;
  PrimaryButton* _delete;
  bool _busy = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Opens it with barrier dismissal off; `onClosed` runs when it closes.
QWidget* showDeleteAccountConfirmDialog(QWidget* context, state::ProviderContainer& container,
                                        std::function<void()> onClosed = {});

}  // namespace vp

/*
 * Shows the yes/no questions around signing out and deleting an account, and the final deletion
 * step where the e-mail must be typed. The simple questions all go through
 * showAccountConfirmDialog, which reduces any way of closing to a bool. DeleteAccountConfirmDialog
 * is different: _submit checks the typed address, sets the busy state and starts the asynchronous
 * deletion, whose callback either closes the dialog or restores it with an error. While busy, its
 * input and both buttons are disabled from acting.
 */
#include "presentation/screens/settings/account_dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/key_dismiss_surface.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/cloud/auth_service.h"
#include "state/providers/user_account_provider.h"
#include "state/providers/auth_provider.h"

namespace vp {

// Builds a two-button question whose result is true for the yes button alone. The texts are
// captured by value, so the builder does not depend on the caller's strings.
QWidget* showAccountConfirmDialog(QWidget* context, const QString& title, const QString& message,
                                  const QString& noLabel, const QString& yesLabel, std::function<void(bool)> onResult) {
  return showBlurredDialog(
      context,
      [title, message, noLabel, yesLabel](const DialogClose& close) -> QWidget* {
        // Dismissing through this surface closes without a value, unlike the No button, which
        // sends an explicit false.
        auto* dialog = new KeyDismissSurface([close] { close(std::nullopt); });
        dialog->setObjectName(QStringLiteral("accountConfirmDialog"));
        auto* body = wrappedTextLabel(message, 14, colors::secondaryText, 1.4);
        body->setObjectName(QStringLiteral("accountConfirmMessage"));
        auto* no = new SecondaryButton(noLabel, [close] { close(QVariant(false)); });
        no->setObjectName(QStringLiteral("accountConfirmNo"));
        auto* yes = new PrimaryButton(yesLabel, [close] { close(QVariant(true)); });
        yes->setDestructive(true);
        yes->setObjectName(QStringLiteral("accountConfirmYes"));
        QLabel* heading = dialog_parts::title(title, nullptr);
        QFont f = heading->font();
        // The heading's own font is copied and only its weight changed, so its size and family
        // stay as dialog_parts::title set them.
        f.setWeight(QFont::DemiBold);
        heading->setFont(f);
        dialog_parts::frame(dialog, heading, body, new DialogActionsRow({no, yes}), 400);
        return dialog;
      },
      [onResult](std::optional<QVariant> value) {
        // The value is tested before toBool, so a dismissal without one counts as No. An empty
        // onResult is allowed.
        if (onResult) onResult(value && value->toBool());
      });
}

// Chooses the text by what the storage mode pushes to the cloud, so that the user reads what
// happens to pending changes. The general namespace takes precedence over the other two.
QString signOutMessage(state::StorageMode mode) {
  const state::NamespaceSet sent = state::StorageModeNamespaces::pushNamespaces(mode);
  if (sent.count(state::kNamespaceGeneral))
    return QStringLiteral(
        "Your data is synced to the cloud. Pending changes are uploaded first; the copy on this device is kept.");
  const QString local = QStringLiteral("Your data is stored locally on this device and will be preserved.");
  const bool broker = sent.count(state::kNamespaceBroker) > 0;
  const bool mentor = sent.count(state::kNamespaceMentor) > 0;
  // With neither namespace pushed, nothing is said about uploads.
  if (!broker && !mentor) return local;
  const QString what = broker && mentor ? QStringLiteral("broker and mentor")
                       : broker         ? QStringLiteral("broker")
                                        : QStringLiteral("mentor");
  // If both broker and mentor are pushed, this adds " Pending broker and mentor changes are
  // uploaded first." to the local text; with one of them, only that name appears.
  return local + QStringLiteral(" Pending ") + what + QStringLiteral(" changes are uploaded first.");
}

QWidget* showSignOutDialog(QWidget* context, state::StorageMode mode, std::function<void(bool)> onResult) {
  return showAccountConfirmDialog(context, QStringLiteral("Sign Out"), signOutMessage(mode),
                                  QStringLiteral("Cancel"), QStringLiteral("Sign Out"), std::move(onResult));
}

// A true result means the user accepts losing the unsynced changes; dismissing the dialog gives
// false, the same as staying signed in.
QWidget* showUnsavedChangesDialog(QWidget* context, std::function<void(bool)> onResult) {
  return showAccountConfirmDialog(
      context, QStringLiteral("Unsaved Changes"),
      QStringLiteral("Some changes could not be synced to the cloud (you may be offline). Signing out now will "
                     "discard them."),
      QStringLiteral("Stay Signed In"), QStringLiteral("Sign Out Anyway"), std::move(onResult));
}

// True again means sign out anyway, and a dismissal leaves the user signed in as far as the answer
// goes.
QWidget* showSyncInProgressDialog(QWidget* context, std::function<void(bool)> onResult) {
  return showAccountConfirmDialog(
      context, QStringLiteral("Sync in progress"),
      QStringLiteral("A broker sync is still running. Signing out now stops it — your trades are already imported, "
                     "and any missing verification badges finish automatically on the next sync."),
      QStringLiteral("Stay Signed In"), QStringLiteral("Sign Out Anyway"), std::move(onResult));
}

// The periods and the list of deleted data are fixed text here, not read from any setting, so they
// have to be kept in step with the actual deletion rules by hand.
QString deleteAccountMessage() {
  return QStringLiteral(
      "Your account will be deactivated immediately and scheduled for permanent deletion in 30 days.\n\n"
      "You can recover it within the 30-day window by signing in with this email — you will receive a "
      "verification code.\n\n"
      "After 30 days, the following will be permanently deleted:\n"
      "• All trades, templates, and sheets\n"
      "• Setups and images\n"
      "• Mentor relationships\n\n"
      "Data you shared with mentors in Forever mode stays in their archive indefinitely.\n\n"
      "Tip: save anything critical before continuing — there is no automatic export yet.");
}

// Only asks the first question and deletes nothing; a true result means "Continue".
QWidget* showDeleteAccountDialog(QWidget* context, std::function<void(bool)> onResult) {
  return showAccountConfirmDialog(context, QStringLiteral("Delete Your Account?"), deleteAccountMessage(),
                                  QStringLiteral("Cancel"), QStringLiteral("Continue"), std::move(onResult));
}

// ---- the e-mail check -----------------------------------------------------------------

DeleteAccountConfirmDialog::DeleteAccountConfirmDialog(state::ProviderContainer& container,
                                                       std::function<void()> close, QWidget* parent)
    : DialogSurface(parent), _container(container), _close(std::move(close)) {
  setObjectName(QStringLiteral("deleteAccountConfirmDialog"));
  // Read once, when the dialog is built. Without an auth service or an address it stays unset, the
  // prompt shows empty parentheses, and _submit refuses to go on.
  if (auto auth = _container.read(state::authServiceProvider)) _email = auth->currentUserEmail();
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* prompt = wrappedTextLabel(
      QStringLiteral("Type your email (") + QString::fromStdString(_email.value_or("")) + QStringLiteral(") to confirm:"),
      13, colors::secondaryText, 1.4, body);
  prompt->setObjectName(QStringLiteral("deleteAccountPrompt"));
  column->addWidget(prompt);
  _field = new QLineEdit(body);
  _field->setObjectName(QStringLiteral("deleteAccountEmail"));
  _field->setPlaceholderText(QStringLiteral("Email"));
  QFont f = _field->font();
  f.setPixelSize(14);
  _field->setFont(f);
  _field->setFixedHeight(36);
  _field->setStyleSheet(QStringLiteral(
      "QLineEdit { background: transparent; border: 1px solid #262A32; border-radius: 6px; color: #F5F5F7; "
      "padding: 4px 10px; } QLineEdit:focus { border-color: #4D9C76; }"));
  // Enter takes the same path as the Delete button, so both get the same checks.
  dialog_parts::onEnter(_field, [this] { _submit(); });
  column->addWidget(_field);
  _error = new QLabel(body);
  _error->setObjectName(QStringLiteral("deleteAccountError"));
  _error->setWordWrap(true);
  QFont ef = _error->font();
  ef.setPixelSize(12);
  _error->setFont(ef);
  QPalette pal = _error->palette();
  pal.setColor(QPalette::WindowText, colors::error);
  _error->setPalette(pal);
  // Hidden until _setError has a message to show.
  _error->hide();
  column->addWidget(_error);
  // This handler serves until the first _setBusy call, which installs its own replacement.
  _cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] {
    if (_busy) return;
    if (_close) _close();
  });
  _cancel->setObjectName(QStringLiteral("deleteAccountCancel"));
  _delete = new PrimaryButton(QStringLiteral("Delete Account"), [this] { _submit(); });
  _delete->setDestructive(true);
  _delete->setObjectName(QStringLiteral("deleteAccountSubmit"));
  QLabel* heading = dialog_parts::title(QStringLiteral("Confirm Deletion"), nullptr);
  QFont hf = heading->font();
  hf.setWeight(QFont::DemiBold);
  heading->setFont(hf);
  dialog_parts::frame(this, heading, body, new DialogActionsRow({_cancel, _delete}), 380);
  // Set after the frame is assembled, so the user can type the address straight away.
  _field->setFocus();
}

// The callback of a running deletion holds a weak_ptr to this flag, which is how it learns that
// the dialog is gone.
DeleteAccountConfirmDialog::~DeleteAccountConfirmDialog() { *_alive = false; }

QString DeleteAccountConfirmDialog::errorText() const { return _error->text(); }

// Switches the whole dialog between idle and busy. Busy gives both buttons an empty handler, and
// idle installs the handlers again, so a new action on either button has to be added here as well
// as in the constructor.
void DeleteAccountConfirmDialog::_setBusy(bool busy) {
  _busy = busy;
  _field->setEnabled(!busy);
  _delete->setLoading(busy);
  _delete->setOnPressed(busy ? std::function<void()>() : [this] { _submit(); });
  _cancel->setOnPressed(busy ? std::function<void()>() : [this] {
    if (_close) _close();
  });
}

// No value clears and hides the label; a value, even an empty string, makes it visible.
void DeleteAccountConfirmDialog::_setError(std::optional<QString> error) {
  _error->setText(error.value_or(QString()));
  _error->setVisible(error.has_value());
}

void DeleteAccountConfirmDialog::_submit() {
  // Guards against a second deletion request while the first is still running, whichever way
  // _submit is reached.
  if (_busy) return;
  // Surrounding spaces and letter case are ignored, as the account's address is lowered too in the
  // comparison below.
  const QString typed = _field->text().trimmed().toLower();
  // Checked before the comparison, so a missing account address is reported as such and not as a
  // mismatch.
  if (!_email) return _setError(QStringLiteral("Could not read account email."));
  if (typed != QString::fromStdString(*_email).toLower()) return _setError(QStringLiteral("Email does not match."));
  // Must come before the deletion starts. If the callback ran at once with an error, setting busy
  // afterwards would leave the dialog locked.
  _setBusy(true);
  _setError(std::nullopt);
  // The callback may arrive after the dialog has been destroyed, so it holds only a weak reference
  // and checks it before touching any member.
  std::weak_ptr<bool> alive = _alive;
  state::deleteAccountAndCleanup(_container, typed.toStdString(), [this, alive](std::optional<std::string> error) {
    if (!alive.lock()) return;
    // No error means the deletion succeeded. The dialog closes while still busy, so it cannot be
    // submitted again.
    if (!error) {
      if (_close) _close();
      return;
    }
    // Unlocks the field and buttons so the user can correct the address, try again or cancel.
    _setBusy(false);
    // The error's text form, as the page shows it.
    _setError(QStringLiteral("Error: Exception: ") + QString::fromStdString(*error));
  });
}

QWidget* showDeleteAccountConfirmDialog(QWidget* context, state::ProviderContainer& container,
                                        std::function<void()> onClosed) {
  BlurredDialogOptions options;
  // A click on the barrier must not close this dialog, as that would get past the busy check on
  // Cancel.
  options.barrierDismissible = false;
  // The pointer is copied into the builder, so the container itself must outlive the dialog.
  state::ProviderContainer* c = &container;
  return showBlurredDialog(
      context,
      [c](const DialogClose& close) -> QWidget* {
        return new DeleteAccountConfirmDialog(*c, [close] { close(std::nullopt); });
      },
      [onClosed](std::optional<QVariant>) {
        // Called however the dialog closes, without telling a cancel from a completed deletion.
        if (onClosed) onClosed();
      },
      options);
}

}  // namespace vp

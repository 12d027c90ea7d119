/*
 * Shows the stages of an update check as dialogs, one at a time. The show methods differ in their
 * texts, buttons and callback, and all of them go through _show, which removes the dialog on
 * screen before it puts up the next, so a later stage replaces an earlier one. An answer comes
 * back as one bool: true for the yes button, false for the no button, for a dialog closed without
 * a choice and for having no widget to host it.
 */
#include "presentation/screens/settings/update_windows.h"

#include <QFileInfo>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/key_dismiss_surface.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/platform/url_launcher.h"

namespace vp {

QString updateOfferMessage(const update::AppcastItem& item) {
  return QStringLiteral("Vorn Plix ") + QString::fromStdString(item.displayVersion) +
         QStringLiteral(" is available. Download it now?");
}

// Names the folder rather than the file: for "/tmp/dl/setup.exe" the last line of the message
// reads "/tmp/dl".
QString updateDownloadedMessage(const update::AppcastItem& item, const QString& filePath) {
  return QStringLiteral("Vorn Plix ") + QString::fromStdString(item.displayVersion) +
         QStringLiteral(" was downloaded and its signature checked. Install it from this folder:\n") +
         QFileInfo(filePath).absolutePath();
}

QtUpdaterWindows::QtUpdaterWindows(std::function<QWidget*()> context, std::shared_ptr<UrlLauncher> launcher)
    : _context(std::move(context)), _launcher(std::move(launcher)) {}

void QtUpdaterWindows::_closeCurrent() {
  // _current is a QPointer, so a dialog that has already been destroyed reads as null and is
  // skipped. deleteLater puts the deletion off until control is back in the event loop, which lets
  // a dialog be replaced from within one of its own click handlers.
  if (_current) {
    _current->hide();
    _current->deleteLater();
  }
  _current = nullptr;
}

void QtUpdaterWindows::_show(const QString& title, const QString& message, const QString& noLabel,
                             const QString& yesLabel, std::function<void(bool)> answer) {
  _closeCurrent();
  QWidget* context = _context ? _context() : nullptr;
  // Without a host the answer is given at once, before _show returns, so a caller waiting for a
  // decision still gets one. The previous dialog is already gone by then.
  if (!context) {
    if (answer) answer(false);
    return;
  }
  _current = showBlurredDialog(
      context,
      [title, message, noLabel, yesLabel](const DialogClose& close) -> QWidget* {
        // Closes with no value instead of false; the result handler below turns both into false.
        auto* dialog = new KeyDismissSurface([close] { close(std::nullopt); });
        dialog->setObjectName(QStringLiteral("updaterDialog"));
        auto* body = wrappedTextLabel(message, 14, colors::secondaryText, 1.4);
        body->setObjectName(QStringLiteral("updaterMessage"));
        body->setMinimumWidth(360);
        // Lets the user copy the text, for instance the download folder or an error.
        body->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QList<QWidget*> buttons;
        // An empty label leaves its button out, which is how the purely informing dialogs get a
        // single button.
        if (!noLabel.isEmpty()) {
          auto* no = new SecondaryButton(noLabel, [close] { close(QVariant(false)); });
          no->setObjectName(QStringLiteral("updaterNo"));
          buttons << no;
        }
        if (!yesLabel.isEmpty()) {
          auto* yes = new PrimaryButton(yesLabel, [close] { close(QVariant(true)); });
          yes->setObjectName(QStringLiteral("updaterYes"));
          buttons << yes;
        }
        QLabel* heading = dialog_parts::title(title, nullptr);
        heading->setObjectName(QStringLiteral("updaterTitle"));
        dialog_parts::frame(dialog, heading, body, new DialogActionsRow(buttons), 400);
        return dialog;
      },
      [answer](std::optional<QVariant> value) {
        if (answer) answer(value && value->toBool());
      });
}

void QtUpdaterWindows::showChecking() {
  _show(QStringLiteral("Software Update"), QStringLiteral("Checking for update…"), QStringLiteral("Cancel"), {}, {});
}

void QtUpdaterWindows::showOffer(const update::AppcastItem& item, std::function<void(bool)> answer) {
  _show(QStringLiteral("Update available"), updateOfferMessage(item), QStringLiteral("Later"), QStringLiteral("Download"),
        std::move(answer));
}

void QtUpdaterWindows::showUpToDate() {
  _show(QStringLiteral("Software Update"), QStringLiteral("Already up to date."), {}, QStringLiteral("OK"), {});
}

void QtUpdaterWindows::showDownloaded(const update::AppcastItem& item, const std::string& filePath) {
  const QString path = QString::fromStdString(filePath);
  // The callback holds its own copies of the launcher and the path and does not capture this, so
  // it works even if this object is gone when the button is pressed.
  std::shared_ptr<UrlLauncher> launcher = _launcher;
  _show(QStringLiteral("Update downloaded"), updateDownloadedMessage(item, path), QStringLiteral("Close"),
        QStringLiteral("Show folder"), [launcher, path](bool show) {
          if (show && launcher)
            launcher->openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()).toString().toStdString());
        });
}

void QtUpdaterWindows::showError(const std::string& message) {
  _show(QStringLiteral("Update failed"), QString::fromStdString(message), {}, QStringLiteral("OK"), {});
}

}  // namespace vp

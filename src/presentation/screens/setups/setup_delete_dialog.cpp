/*
 * Builds the delete question from the shared dialog parts and wires both buttons to the one
 * `close` callback, so the choice reaches the caller as a bool inside a QVariant.
 */
#include "presentation/screens/setups/setup_delete_dialog.h"

#include <QLabel>

#include "presentation/theme/app_colors.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"

namespace vp {

QWidget* buildSetupDeleteDialog(const QString& text, const QString& namePrefix, const DialogClose& close) {
  auto* dialog = new dialog_parts::DialogSurface;
  dialog->setObjectName(namePrefix + QStringLiteral("Dialog"));
  auto* titleRow = dialog_parts::title(QStringLiteral("Delete Setup"), nullptr);
  auto* body = dialog_parts::textLabel(text, 13, colors::secondaryText, nullptr);
  body->setObjectName(namePrefix + QStringLiteral("Text"));
  body->setWordWrap(true);
  // The same 360 is passed to frame() below, so the wrapped text and the dialog's content width
  // have to change together.
  body->setFixedWidth(360);
  // `close` is captured by value because the click comes after this function has returned.
  auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [close] { close(QVariant(false)); });
  cancel->setObjectName(namePrefix + QStringLiteral("Cancel"));
  auto* confirm = new PrimaryButton(QStringLiteral("Delete"), [close] { close(QVariant(true)); });
  confirm->setObjectName(namePrefix + QStringLiteral("Confirm"));
  confirm->setDestructive(true);
  dialog_parts::frame(dialog, titleRow, body, new DialogActionsRow({cancel, confirm}), 360);
  return dialog;
}

}  // namespace vp

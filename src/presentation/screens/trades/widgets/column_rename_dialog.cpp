/*
 * Shows a dialog with the column's current name and passes the edited text to the rename action.
 * The button and the Enter key share one handler, which closes the dialog unless the rename threw
 * or found no column to rename. Each way of closing gives the same empty answer, so the closing
 * callback cannot tell a rename from a cancel.
 */
#include "presentation/screens/trades/widgets/column_rename_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

#include "domain/utils/log.h"
#include "presentation/screens/trades/dialogs/trades_dialog_frame.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "state/providers/trades_table_column_actions.h"

namespace vp {

void showColumnRenameDialog(const db::TemplateColumn& column, QWidget* context, state::ProviderContainer& container,
                            std::function<void()> onClosed) {
  // The dialog's callbacks run after this function returns, so they keep the container by pointer
  // and the column by value; the container must outlive the dialog.
  auto* c = &container;
  showBlurredDialog(
      context,
      [column, c](const DialogClose& close) {
        auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [close] { close(std::nullopt); });
        cancel->setObjectName(QStringLiteral("vpRenameCancel"));
        // Created without an action because the handler needs the field and the box, which do not
        // exist yet; it is attached further down.
        auto* rename = new PrimaryButton(QStringLiteral("Rename"));
        rename->setObjectName(QStringLiteral("vpRenameConfirm"));
        auto* box = buildTradesDialogBox(QStringLiteral("Rename Column"), {}, {cancel, rename}, 328);
        box->setObjectName(QStringLiteral("vpRenameColumnDialog"));
        auto* layout = static_cast<QVBoxLayout*>(box->layout());

        auto* label = new QLabel(QStringLiteral("Column Name"), box);
        QFont lf(QStringLiteral("Geist"));
        lf.setPixelSize(12);
        label->setFont(lf);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
        auto* field = new QLineEdit(QString::fromStdString(column.displayName), box);
        field->setObjectName(QStringLiteral("vpRenameField"));
        field->setFixedSize(280, 34);
        QFont ff(QStringLiteral("Geist"));
        ff.setPixelSize(13);
        field->setFont(ff);
        QPalette pal = field->palette();
        pal.setColor(QPalette::Text, colors::text);
        field->setPalette(pal);
        // Positions 1 and 2 keep the label directly above its field, after the box's first item.
        layout->insertWidget(1, label);
        layout->insertWidget(2, field);

        QPointer<QWidget> guard(box);
        auto doRename = [guard, field, column, c, close] {
          // The field is a child of the box, so this one check also covers the raw `field` pointer
          // used below.
          if (!guard) return;
          try {
            auto outcome = state::renameColumn(*c, column, field->text().toStdString(), [guard](const std::string& t) {
              if (guard) showSnackBar(guard, QString::fromStdString(t), 2000, colors::elevated);
            });
            // No counterpart in the copy: the dialog stays open.
            if (outcome != state::RenameOutcome::notFound) close(std::nullopt);
          } catch (const std::exception& e) {
            debugLog("Trades", std::string("renaming the column failed: ") + e.what());
            // The dialog is not closed after a failure, so the typed name stays and can be tried
            // again.
            showSnackBar(guard, QString::fromStdString(e.what()), SnackKind::failure);
          }
        };
        rename->setOnPressed(doRename);
        // With the box as receiver the connection ends when the box is destroyed.
        QObject::connect(field, &QLineEdit::returnPressed, box, doRename);
        // After the first frame the whole name is selected, so typing replaces it.
        QTimer::singleShot(0, field, [field] {
          field->setFocus(Qt::OtherFocusReason);
          field->selectAll();
        });
        return box;
      },
      [onClosed](std::optional<QVariant>) {
        if (onClosed) onClosed();
      });
}

}  // namespace vp

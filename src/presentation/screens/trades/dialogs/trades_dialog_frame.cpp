/*
 * Builds a titled box for dialogs and, on top of it, a dialog that has just a title and a Close
 * button. The box is created without a parent and returned from the builder to showBlurredDialog.
 * The Close button ends the dialog through the DialogClose it captured, with no result, and the
 * close handler then calls onClosed if one was given.
 */
#include "presentation/screens/trades/dialogs/trades_dialog_frame.h"

#include <QLabel>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/secondary_button.h"

namespace vp {

QWidget* buildTradesDialogBox(const QString& title, const QString& body, const QList<QWidget*>& buttons, int width) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("vpTradesDialog"));
  box->setAutoFillBackground(true);
  QPalette pal = box->palette();
  pal.setColor(QPalette::Window, colors::surface);
  box->setPalette(pal);
  box->setFixedWidth(width);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(24, 20, 24, 18);
  layout->setSpacing(12);
  auto* titleLabel = new QLabel(title, box);
  titleLabel->setObjectName(QStringLiteral("vpDialogTitle"));
  QFont tf = titleLabel->font();
  tf.setPixelSize(16);
  tf.setWeight(QFont::DemiBold);
  titleLabel->setFont(tf);
  titleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(colors::text.name()));
  layout->addWidget(titleLabel);
  // An empty body adds no label, so no extra 12 px gap appears between title and buttons.
  if (!body.isEmpty()) {
    auto* bodyLabel = new QLabel(body, box);
    bodyLabel->setObjectName(QStringLiteral("vpDialogBody"));
    bodyLabel->setWordWrap(true);
    QFont bf = bodyLabel->font();
    bf.setPixelSize(13);
    bodyLabel->setFont(bf);
    bodyLabel->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
    layout->addWidget(bodyLabel);
  }
  if (!buttons.isEmpty()) {
    // Callers may pass buttons without a parent, as showPlaceholderDialog does; from here the box
    // owns them and deletes them with itself.
    for (auto* b : buttons) b->setParent(box);
    layout->addWidget(new DialogActionsRow(buttons, box));
  }
  return box;
}

void showPlaceholderDialog(QWidget* context, const QString& title, std::function<void()> onClosed,
                           bool barrierDismissible) {
  BlurredDialogOptions options;
  options.barrierDismissible = barrierDismissible;
  showBlurredDialog(
      context,
      [title](const DialogClose& close) {
        // The callback copies `close`, because the reference is only a parameter of the builder
        // and the click comes later.
        auto* closeButton = new SecondaryButton(QStringLiteral("Close"), [close] { close(std::nullopt); });
        return buildTradesDialogBox(title, {}, {closeButton});
      },
      [onClosed](std::optional<QVariant>) {
        if (onClosed) onClosed();
      },
      options);
}

}  // namespace vp

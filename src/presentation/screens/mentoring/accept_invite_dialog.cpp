#include "presentation/screens/mentoring/accept_invite_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "state/providers/trade_comments_provider.h"

namespace vp {

AcceptInviteDialog::AcceptInviteDialog(state::ProviderContainer& container, DialogClose close, QWidget* parent)
    : DialogSurface(parent), _container(container), _close(std::move(close)) {
  setObjectName(QStringLiteral("acceptInviteDialog"));
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(dialog_parts::textLabel(QStringLiteral("Enter the invite code from your mentor"), 13,
                                             colors::secondaryText, body));
  _code = new QLineEdit(body);
  _code->setObjectName(QStringLiteral("inviteCodeField"));
  _code->setAlignment(Qt::AlignCenter);
  QFont f = _code->font();
  f.setPixelSize(20);
  f.setWeight(QFont::DemiBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 4);
  _code->setFont(f);
  _code->setPlaceholderText(QStringLiteral("ABC123"));
  _code->setFixedHeight(48);
  QPalette pal = _code->palette();
  pal.setColor(QPalette::PlaceholderText, colors::withOpacity(colors::secondaryText, 0.3));
  pal.setColor(QPalette::Text, colors::text);
  _code->setPalette(pal);
  column->addWidget(_code);
  _error = dialog_parts::textLabel({}, 13, colors::error, body);
  _error->setObjectName(QStringLiteral("inviteCodeError"));
  // The line is kept free from the start: the dialog does not grow once it is placed.
  _error->setFixedHeight(QFontMetrics(_error->font()).height());
  column->addWidget(_error);
  dialog_parts::onEnter(_code, [this] { _connectPressed(); });

  _connect = new PrimaryButton(QStringLiteral("Connect"), [this] { _connectPressed(); });
  auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] { _close(std::nullopt); });
  dialog_parts::frame(this, dialog_parts::title(QStringLiteral("Connect with a Mentor"), nullptr), body,
                       new DialogActionsRow({cancel, _connect}), 372);
  _code->setFocus();
}

void AcceptInviteDialog::_connectPressed() {
  if (_code->text().trimmed().isEmpty()) {
    _error->setText(QStringLiteral("Please enter an invite code"));
    return;
  }
  _error->clear();
  // Accepting an invite is the mentor service's; a run without one has nothing to connect to.
  if (!_container.read(state::mentorServiceProvider)) return;
}

void showAcceptInviteDialog(QWidget* context, state::ProviderContainer& container, std::function<void(bool)> onClosed) {
  auto* c = &container;
  showBlurredDialog(
      context, [c](const DialogClose& close) -> QWidget* { return new AcceptInviteDialog(*c, close); },
      [onClosed](std::optional<QVariant> value) {
        if (onClosed) onClosed(value && value->toBool());
      });
}

}  // namespace vp

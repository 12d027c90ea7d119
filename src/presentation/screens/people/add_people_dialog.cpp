#include "presentation/screens/people/add_people_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/kit_control.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "state/providers/team_provider.h"

namespace vp {

namespace {

// A choice chip of the role: accent text and outline on a faint green when selected.
class AddPeopleRoleChip : public KitControl {
 public:
  AddPeopleRoleChip(const QString& label, std::function<void()> onTap, QWidget* parent)
      : KitControl(parent), _label(label), _onTap(std::move(onTap)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  void setSelected(bool selected) {
    _selected = selected;
    update();
  }
  QSize sizeHint() const override {
    const QFontMetrics fm(chipFont());
    return {fm.horizontalAdvance(_label) + 28, fm.height() + 14};
  }
  KitRole accessibleRole() const override { return KitRole::radioButton; }
  QString accessibleLabel() const override { return _label; }
  std::optional<bool> accessibleChecked() const override { return _selected; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = _selected ? colors::accent : colors::secondaryText;
    p.setPen(QPen(_selected ? c : colors::withOpacity(c, 0.5), 1));
    p.setBrush(_selected ? colors::withOpacity(colors::accent, 0.12) : QColor(Qt::transparent));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.setFont(chipFont());
    p.setPen(c);
    p.drawText(rect(), Qt::AlignCenter, _label);
  }
  void tapped() override {
    if (_onTap) _onTap();
  }
  double focusRingRadius() const override { return 8; }

 private:
  static QFont chipFont() {
    QFont f;
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    return f;
  }
  QString _label;
  std::function<void()> _onTap;
  bool _selected = false;
};

QLineEdit* addPeopleField(const QString& hint, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setPlaceholderText(hint);
  QFont f = edit->font();
  f.setPixelSize(13);
  edit->setFont(f);
  edit->setFixedHeight(36);
  QPalette pal = edit->palette();
  pal.setColor(QPalette::PlaceholderText, colors::withOpacity(colors::secondaryText, 0.7));
  pal.setColor(QPalette::Text, colors::text);
  edit->setPalette(pal);
  return edit;
}

}  // namespace

bool isValidTeamEmail(const QString& text) {
  static const QRegularExpression re(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
  return re.match(text).hasMatch();
}

QString addPeopleOutcomeText(const teams::TeamAddResult& r) {
  const QString email = QString::fromStdString(r.member.email);
  switch (r.outcome) {
    case teams::TeamAddOutcome::provisioned:
      return QStringLiteral("Invited ") + email +
             QStringLiteral(" — a new account will be provisioned with a temporary password.");
    case teams::TeamAddOutcome::linked:
      return QString::fromStdString(r.member.displayName) + QStringLiteral(" linked to the team.");
    case teams::TeamAddOutcome::alreadyMember: return email + QStringLiteral(" is already on the team.");
  }
  return {};
}

AddPeopleDialog::AddPeopleDialog(state::TeamNotifier& notifier,
                                 std::function<void(std::optional<teams::TeamAddResult>)> close, QWidget* parent)
    : QWidget(parent), _notifier(notifier), _close(std::move(close)) {
  setObjectName(QStringLiteral("addPeopleDialog"));
  setFixedWidth(440);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 22, 24, 20);
  column->setSpacing(0);
  column->addWidget(dialog_parts::title(QStringLiteral("Add people"), this));
  column->addSpacing(8);
  auto* intro = dialog_parts::textLabel(
      QStringLiteral("Each person is asked first and linked once they accept. A new email is provisioned an "
                     "account with a temporary password the person resets on first sign-in."),
      12, colors::secondaryText, this);
  intro->setWordWrap(true);
  column->addWidget(intro);
  column->addSpacing(16);
  _email = addPeopleField(QStringLiteral("Email address"), this);
  _email->setObjectName(QStringLiteral("addPeopleEmail"));
  _email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  column->addWidget(_email);
  column->addSpacing(10);
  _name = addPeopleField(QStringLiteral("Full name (optional)"), this);
  _name->setObjectName(QStringLiteral("addPeopleName"));
  column->addWidget(_name);
  column->addSpacing(14);
  column->addWidget(dialog_parts::textLabel(QStringLiteral("Role"), 12, colors::secondaryText, this));
  column->addSpacing(6);
  auto* chips = new QHBoxLayout;
  chips->setSpacing(8);
  chips->setContentsMargins(0, 0, 0, 0);
  auto* trader = new AddPeopleRoleChip(QStringLiteral("Trader"), [this] { setRole(teams::TeamRole::trader); }, this);
  auto* mentor = new AddPeopleRoleChip(QStringLiteral("Mentor"), [this] { setRole(teams::TeamRole::mentor); }, this);
  _traderChip = trader;
  _mentorChip = mentor;
  chips->addWidget(trader);
  chips->addWidget(mentor);
  chips->addStretch(1);
  column->addLayout(chips);
  _error = dialog_parts::textLabel({}, 12, colors::error, this);
  _error->setObjectName(QStringLiteral("addPeopleError"));
  _error->setWordWrap(true);
  _error->hide();
  column->addSpacing(10);
  column->addWidget(_error);
  column->addSpacing(14);
  _cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] { _close(std::nullopt); });
  _add = new PrimaryButton(QStringLiteral("Add"), [this] { submit(); });
  column->addWidget(new DialogActionsRow({_cancel, _add}, this));
  dialog_parts::onEnter(_email, [this] { submit(); });
  dialog_parts::onEnter(_name, [this] { submit(); });
  setRole(teams::TeamRole::trader);
}

QString AddPeopleDialog::errorText() const { return _error->isHidden() ? QString() : _error->text(); }

void AddPeopleDialog::setRole(teams::TeamRole role) {
  _role = role;
  static_cast<AddPeopleRoleChip*>(_traderChip)->setSelected(role == teams::TeamRole::trader);
  static_cast<AddPeopleRoleChip*>(_mentorChip)->setSelected(role == teams::TeamRole::mentor);
}

void AddPeopleDialog::submit() {
  const QString email = _email->text().trimmed();
  if (!isValidTeamEmail(email)) {
    _error->setText(QStringLiteral("Enter a valid email address."));
    _error->show();
    return;
  }
  const QString name = _name->text().trimmed();
  std::optional<std::string> passed;
  if (!name.isEmpty()) passed = name.toStdString();
  const teams::TeamAddResult result = _notifier.addByEmail(email.toStdString(), passed, _role);
  _close(result);
}

void AddPeopleDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::surface);
  p.drawRoundedRect(rect(), 16, 16);
}

void AddPeopleDialog::mousePressEvent(QMouseEvent* e) { e->accept(); }
void AddPeopleDialog::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }

void AddPeopleDialog::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  QPointer<QLineEdit> field(_email);
  QTimer::singleShot(0, _email, [field] {
    if (field) field->setFocus(Qt::OtherFocusReason);
  });
}

void showAddPeopleDialog(QWidget* context, state::TeamNotifier& notifier, std::function<void()> onClosed) {
  auto* n = &notifier;
  // The add's result travels beside the dialog's close value.
  auto result = std::make_shared<std::optional<teams::TeamAddResult>>();
  QPointer<QWidget> screen(context);
  showBlurredDialog(
      context,
      [n, result](const DialogClose& close) -> QWidget* {
        return new AddPeopleDialog(*n, [close, result](std::optional<teams::TeamAddResult> r) {
          *result = std::move(r);
          close(QVariant(result->has_value()));
        });
      },
      [screen, result, onClosed = std::move(onClosed)](std::optional<QVariant>) {
        if (*result && screen) showSnackBar(screen, addPeopleOutcomeText(**result), kAddPeopleSnackMs, colors::elevated);
        if (onClosed) onClosed();
      });
}

}  // namespace vp

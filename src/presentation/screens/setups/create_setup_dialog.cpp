/*
 * Builds the form, checks its input and runs the create operation. Typed text stays in the fields
 * until submit() trims it and either marks the empty ones through _setError() or passes the values
 * to _createSetup. While that call runs, _submitting blocks a second submit and both buttons are
 * disabled. Success closes the dialog first and then navigates to the new setup; a std::exception
 * re-enables the form, with its text intact, and shows a snack bar on it. The create call and the
 * close callback may destroy the dialog, so submit() works from local copies and a guarded pointer
 * around them.
 */
#include "presentation/screens/setups/create_setup_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <exception>

#include "domain/utils/log.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/platform/qt_text.h"
#include "state/providers/setups_provider.h"

namespace vp {
namespace {

// 440 - 48 = 392. The body and the frame both take this width, so they have to change together.
constexpr int kCreateSetupBodyWidth = CreateSetupDialog::kMaxWidth - 48;

const QString kCreateSetupFieldStyle = QStringLiteral(
    "QLineEdit { border: 1px solid #262A32; border-radius: 8px; padding: 0 10px; background: transparent; }"
    "QLineEdit:focus { border: 1px solid #4D9C76; }");
// On focus the border grows from 1 to 2 px and the side padding shrinks from 10 to 9, so the text
// stays 11 px from the edge and does not jump.
const QString kCreateSetupErrorStyle = QStringLiteral(
    "QLineEdit { border: 1px solid #F06666; border-radius: 8px; padding: 0 10px; background: transparent; }"
    "QLineEdit:focus { border: 2px solid #F06666; padding: 0 9px; }");

// Starts explicitly hidden: _setError() tests isHidden() to tell whether there is an error to
// clear, and that holds even before the dialog itself is shown.
QLabel* createSetupErrorLabel(QWidget* parent) {
  auto* label = dialog_parts::textLabel(QString(), 12, colors::error, parent);
  label->hide();
  return label;
}

}  // namespace

CreateSetupDialog::CreateSetupDialog(state::ProviderContainer& container, Navigate navigate, DialogClose close,
                                     QWidget* snackContext, Create create, QWidget* parent)
    : DialogSurface(parent),
      _container(container),
      _navigate(std::move(navigate)),
      _close(std::move(close)),
      _snackContext(snackContext),
      _createSetup(std::move(create)) {
  setObjectName(QStringLiteral("createSetupDialog"));
  // With no `create` given, the state operation is used. The lambda holds `this`, which is fine as
  // long as it stays in this dialog's own member.
  if (!_createSetup) {
    _createSetup = [this](const std::string& identifier, const std::string& name,
                          const std::optional<std::string>& description) {
      return state::createSetup(_container, identifier, name, description);
    };
  }

  auto* titleRow = new QWidget;
  auto* titleLayout = new QHBoxLayout(titleRow);
  titleLayout->setContentsMargins(0, 0, 0, 0);
  auto* title = dialog_parts::textLabel(QStringLiteral("New Setup"), 18, colors::text, titleRow);
  QFont tf = title->font();
  tf.setWeight(QFont::DemiBold);
  title->setFont(tf);
  titleLayout->addWidget(title);
  titleLayout->addStretch(1);

  auto* body = new QWidget;
  body->setFixedWidth(kCreateSetupBodyWidth);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // labeledField() fills _identifier through the pointer it is given, so this call has to come
  // before the lines that name and style the field. The same goes for _name below.
  column->addWidget(dialog_parts::labeledField(QStringLiteral("Identifier"), QStringLiteral("1, A, FVG Sweep..."),
                                               &_identifier, body));
  _identifier->setObjectName(QStringLiteral("setupIdentifier"));
  _identifier->setStyleSheet(kCreateSetupFieldStyle);
  _identifierError = createSetupErrorLabel(body);
  _identifierError->setObjectName(QStringLiteral("setupIdentifierError"));
  column->addWidget(_identifierError);
  column->addSpacing(14);

  column->addWidget(
      dialog_parts::labeledField(QStringLiteral("Name"), QStringLiteral("Fair Value Gap Sweep"), &_name, body));
  _name->setObjectName(QStringLiteral("setupName"));
  _name->setStyleSheet(kCreateSetupFieldStyle);
  _nameError = createSetupErrorLabel(body);
  _nameError->setObjectName(QStringLiteral("setupNameError"));
  column->addWidget(_nameError);
  column->addSpacing(14);

  column->addWidget(dialog_parts::textLabel(QStringLiteral("Description (optional)"), 12, colors::secondaryText, body));
  column->addSpacing(6);
  _description = new QPlainTextEdit(body);
  _description->setObjectName(QStringLiteral("setupDescription"));
  _description->setPlaceholderText(QStringLiteral("Describe the setup pattern..."));
  {
    QFont f = _description->font();
    f.setPixelSize(13);
    _description->setFont(f);
    // Room for three lines plus 18 px: with a line spacing of 16 that is 3 * 16 + 18 = 66. Longer
    // text scrolls inside the box.
    _description->setFixedHeight(3 * QFontMetrics(f).lineSpacing() + 18);
    QPalette pal = _description->palette();
    pal.setColor(QPalette::PlaceholderText, colors::withOpacity(colors::secondaryText, 0.7));
    pal.setColor(QPalette::Text, colors::text);
    _description->setPalette(pal);
    // Tab moves on to the next control instead of putting a tab character into the text.
    _description->setTabChangesFocus(true);
  }
  column->addWidget(_description);

  // Enter is kept from the form: only "Create" submits.
  dialog_parts::onEnter(_identifier, {});
  dialog_parts::onEnter(_name, {});
  // textEdited fires for the user's typing and not for setText(), so the first keystroke after a
  // failed submit takes that field's error away.
  connect(_identifier, &QLineEdit::textEdited, this, [this] { _setError(_identifier, _identifierError, {}); });
  connect(_name, &QLineEdit::textEdited, this, [this] { _setError(_name, _nameError, {}); });

  _cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] { _close(std::nullopt); });
  _cancel->setObjectName(QStringLiteral("createSetupCancel"));
  _create = new PrimaryButton(QStringLiteral("Create"), [this] { submit(); });
  _create->setObjectName(QStringLiteral("createSetupSubmit"));
  dialog_parts::frame(this, titleRow, body, new DialogActionsRow({_cancel, _create}), kCreateSetupBodyWidth);
  // Focus given to the dialog lands in the identifier field, ready for typing.
  setFocusProxy(_identifier);
}

// An empty `text` clears the error. Clearing when none is shown returns at once, so ordinary
// typing causes no restyling or resizing; otherwise the dialog is resized because the label's line
// appears or goes.
void CreateSetupDialog::_setError(QLineEdit* field, QLabel* label, const QString& text) {
  if (text.isEmpty() && label->isHidden()) return;
  label->setText(text);
  label->setVisible(!text.isEmpty());
  field->setStyleSheet(text.isEmpty() ? kCreateSetupFieldStyle : kCreateSetupErrorStyle);
  adjustSize();
}

void CreateSetupDialog::submit() {
  if (_submitting) return;
  const std::string identifier = ss(_identifier->text().trimmed());
  const std::string name = ss(_name->text().trimmed());
  // Both fields are checked before returning, so two empty fields show two errors at once. The
  // text is already trimmed: "  A1 " counts as "A1", and three spaces count as empty.
  if (identifier.empty()) _setError(_identifier, _identifierError, QStringLiteral("Identifier is required"));
  if (name.empty()) _setError(_name, _nameError, QStringLiteral("Name is required"));
  if (identifier.empty() || name.empty()) return;
  const QString descriptionText = _description->toPlainText().trimmed();
  const std::optional<std::string> description =
      descriptionText.isEmpty() ? std::nullopt : std::optional<std::string>(ss(descriptionText));

  // Cleared only by a failure: the dialog then stays open with what was typed.
  _submitting = true;
  _create->setLoading(true);
  _create->setEnabled(false);
  _cancel->setEnabled(false);

  // The create call may end with the dialog deleted, and its members with it. The guard detects
  // that, and the copied callbacks remain usable after close() as well.
  QPointer<CreateSetupDialog> self(this);
  Navigate navigate = _navigate;
  DialogClose close = _close;
  try {
    const std::string id = _createSetup(identifier, name, description);
    if (!self) return;
    close(std::nullopt);
    if (navigate) navigate("/setups/" + id);
  } catch (const std::exception& e) {
    debugLogLine(std::string("Error creating setup: ") + e.what());
    // If the dialog has gone meanwhile, the failure is only logged: there is no form left to
    // re-enable.
    if (!self) return;
    _submitting = false;
    _create->setLoading(false);
    _create->setEnabled(true);
    _cancel->setEnabled(true);
    showSnackBar(this, QStringLiteral("Failed to create setup: ") + qs(e.what()), SnackKind::failure);
  }
}

QWidget* showCreateSetupDialog(QWidget* context, state::ProviderContainer& container,
                               CreateSetupDialog::Navigate navigate, CreateSetupDialog::Create create) {
  // The guarded pointer turns null if the context widget is destroyed before the builder runs, so
  // the dialog never receives a dangling one.
  QPointer<QWidget> opener(context);
  return showBlurredDialog(
      context,
      [&container, navigate, create, opener](const DialogClose& close) -> QWidget* {
        return new CreateSetupDialog(container, navigate, close, opener.data(), create);
      },
      {});
}

}  // namespace vp

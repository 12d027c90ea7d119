/*
 * Takes an invite code, looks up the mentor behind it and, after the user confirms, accepts the
 * invite. One dialog holds two views in turn: _fetchMentorInfo works from the entry view and on
 * success calls _buildConfirmation, whose button leads through _connectPressed to _acceptInvite.
 * Both service calls are asynchronous and share the _busy flag, so one request runs at a time.
 * Their callbacks check a weak reference to _alive before touching the dialog, which may have been
 * closed in the meantime. The dialog closes with true after an accepted invite and with no value
 * on cancel.
 */
#include "presentation/screens/mentoring/accept_invite_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "presentation/screens/mentoring/widgets/mentoring_hub_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/cloud_required_dialog.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/platform/qt_text.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/mentoring_provider.h"

namespace vp {

namespace {

// Outer width; with margins of 24 on both sides the views are 420 - 48 = 372 wide.
constexpr int kAcceptDialogWidth = 420;

QLabel* acceptDialogText(const QString& text, int px, const QColor& color, QFont::Weight weight, QWidget* parent) {
  auto* label = dialog_parts::textLabel(text, px, color, parent);
  QFont f = label->font();
  f.setWeight(weight);
  label->setFont(f);
  label->setWordWrap(true);
  return label;
}

// Each view has its own error label. It starts hidden and so takes no height until _showError
// gives it text.
QLabel* acceptDialogError(QWidget* parent) {
  auto* label = dialog_parts::textLabel({}, 13, colors::error, parent);
  label->setObjectName(QStringLiteral("inviteCodeError"));
  label->setWordWrap(true);
  label->hide();
  return label;
}

QWidget* acceptDialogShareLine(const QString& text, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(8);
  auto* icon = new QLabel(row);
  icon->setFixedSize(14, 14);
  // The icon is rendered for the screen's pixel ratio, and the same ratio is then set on the
  // image, so Qt draws it at 14 logical pixels and it stays sharp on a dense screen.
  const qreal dpr = parent ? parent->devicePixelRatioF() : 1.0;
  QImage image = renderMaterialIcon(QStringLiteral("check_circle_outlined"), colors::accent, 14, dpr);
  image.setDevicePixelRatio(dpr);
  icon->setPixmap(QPixmap::fromImage(image));
  h->addWidget(icon);
  h->addWidget(dialog_parts::textLabel(text, 13, colors::text, row), 1);
  return row;
}

// A missing key and a value of another type, null included, both give an empty result. The type
// check comes first because get would throw on a number or null.
std::optional<std::string> acceptDialogTextOf(const nlohmann::ordered_json& info, const char* key) {
  const auto it = info.find(key);
  if (it == info.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

// Cuts the first "Exception: ", 11 characters, out of a message meant for the user: "Exception:
// Code expired" becomes "Code expired". Text without it comes back unchanged.
QString mentorErrorText(const QString& text) {
  QString out = text;
  const int at = out.indexOf(QStringLiteral("Exception: "));
  if (at >= 0) out.remove(at, 11);
  return out;
}

// An exception_ptr can be read only by throwing it again. It must not be null, so callers test it
// first; anything not derived from std::exception gives a fixed text.
QString mentorErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return mentorErrorText(QString::fromStdString(e.what()));
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

// Builds the entry view alone; the confirmation needs the mentor's data and is made later. With an
// initial code the lookup starts right here, without a press on Continue.
AcceptInviteDialog::AcceptInviteDialog(state::ProviderContainer& container, DialogClose close, QWidget* parent,
                                       std::optional<QString> initialCode)
    : DialogSurface(parent), _container(container), _close(std::move(close)) {
  setObjectName(QStringLiteral("acceptInviteDialog"));
  setMaximumWidth(kAcceptDialogWidth);
  setFixedWidth(kAcceptDialogWidth);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 24, 24, 24);
  outer->setSpacing(0);
  // Ties the dialog's size to what the layout asks for, so it follows when an error line appears
  // or the views change.
  outer->setSizeConstraint(QLayout::SetFixedSize);

  _entryView = new QWidget(this);
  _entryView->setObjectName(QStringLiteral("acceptInviteEntry"));
  _entryView->setFixedWidth(kAcceptDialogWidth - 48);
  auto* column = new QVBoxLayout(_entryView);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(acceptDialogText(QStringLiteral("Connect with a Mentor"), 18, colors::text, QFont::DemiBold,
                                     _entryView));
  column->addSpacing(8);
  column->addWidget(acceptDialogText(QStringLiteral("Enter the invite code from your mentor"), 13,
                                     colors::secondaryText, QFont::Normal, _entryView));
  column->addSpacing(20);
  _code = new QLineEdit(_entryView);
  _code->setObjectName(QStringLiteral("inviteCodeField"));
  _code->setAlignment(Qt::AlignCenter);
  _code->setInputMethodHints(Qt::ImhUppercaseOnly);
  QFont f = _code->font();
  f.setPixelSize(20);
  f.setWeight(QFont::DemiBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 4);
  _code->setFont(f);
  _code->setPlaceholderText(QStringLiteral("ABC123"));
  _code->setFixedHeight(52);
  _code->setStyleSheet(QStringLiteral("QLineEdit { background: #0E1013; color: #F5F5F7; border: 1px solid #262A32;"
                                      " border-radius: 8px; padding: 0 12px; }"
                                      "QLineEdit:focus { border-color: #4D9C76; }"));
  QPalette pal = _code->palette();
  pal.setColor(QPalette::PlaceholderText, colors::withOpacity(colors::secondaryText, 0.3));
  pal.setColor(QPalette::Text, colors::text);
  _code->setPalette(pal);
  column->addWidget(_code);
  _entryError = acceptDialogError(_entryView);
  column->addSpacing(8);
  column->addWidget(_entryError);
  column->addSpacing(16);
  // Enter and the Continue button run the same method, whose busy check keeps the two from
  // starting two lookups.
  dialog_parts::onEnter(_code, [this] { _fetchMentorInfo(); });
  _continue = new PrimaryButton(QStringLiteral("Continue"), [this] { _fetchMentorInfo(); });
  _continue->setObjectName(QStringLiteral("acceptInviteContinue"));
  auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] { _close(std::nullopt); });
  cancel->setObjectName(QStringLiteral("acceptInviteCancel"));
  column->addWidget(new DialogActionsRow({cancel, _continue}));
  outer->addWidget(_entryView);

  _code->setFocus();
  // Has to come last: the lookup uses the field, the error label and the Continue button created
  // above.
  if (initialCode) {
    _code->setText(*initialCode);
    _fetchMentorInfo();
  }
}

AcceptInviteDialog::~AcceptInviteDialog() { *_alive = false; }

// Both getters follow the view being shown, so callers need not know which step the dialog is in.
QLabel* AcceptInviteDialog::errorLabel() const { return confirming() ? _confirmError : _entryError; }
PrimaryButton* AcceptInviteDialog::connectButton() const { return confirming() ? _connect : _continue; }

// Paints the rounded background itself, with a radius of 12; the corners outside the path are left
// unpainted.
void AcceptInviteDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 12, 12);
  p.fillPath(path, colors::windowBackground);
}

// Puts the loading state on the button of the current view and takes it off the other. _connect is
// null until the confirmation is built, hence the check.
void AcceptInviteDialog::_setBusy(bool busy) {
  _busy = busy;
  _continue->setLoading(busy && !confirming());
  if (_connect) _connect->setLoading(busy && confirming());
}

// An empty text hides the label, which is how both requests clear an earlier error before they
// start.
void AcceptInviteDialog::_showError(const QString& text) {
  QLabel* label = errorLabel();
  label->setText(text);
  label->setVisible(!text.isEmpty());
}

void AcceptInviteDialog::_fetchMentorInfo() {
  // A lookup is refused while a request runs, and also once the confirmation stands, because a
  // second answer would build a second confirmation view.
  if (_busy || confirming()) return;
  // Only the blanks around it go: the server decides what a code's letters mean.
  const std::string code = _code->text().trimmed().toStdString();
  if (code.empty()) return _showError(QStringLiteral("Please enter an invite code"));
  _setBusy(true);
  _showError({});
  auto service = _container.read(state::mentorServiceProvider);
  if (!service) {
    // No request was sent, so no callback will come to clear the busy state; it has to be undone
    // here.
    _setBusy(false);
    return _showError(QString::fromLatin1(MentorService::kNotAuthenticated));
  }
  // The callback holds a weak reference and so does not prolong the life of _alive, which ends
  // with the dialog.
  std::weak_ptr<bool> alive = _alive;
  service->getMentorInfo(code, [this, alive](const nlohmann::ordered_json& response, std::exception_ptr error) {
    // Must stay the first statement: the captured this may be dangling, and expired() reads just
    // the local weak pointer.
    if (alive.expired()) return;
    // Cleared on success as well, since the same flag guards the Connect button of the next view.
    _setBusy(false);
    if (error) return _showError(mentorErrorText(error));
    // An answer that is not an object is replaced by an empty one, so the confirmation can look up
    // its keys as usual and falls back to "Unknown" for the name.
    _mentorInfo = response.is_object() ? response : nlohmann::ordered_json::object();
    _buildConfirmation();
  });
}

// Expects _mentorInfo to be set. Every field in it is optional: a missing name gets a substitute,
// while missing specialties or a missing bio leave out their line.
void AcceptInviteDialog::_buildConfirmation() {
  const auto& info = *_mentorInfo;
  _confirmView = new QWidget(this);
  _confirmView->setObjectName(QStringLiteral("acceptInviteConfirmation"));
  _confirmView->setFixedWidth(kAcceptDialogWidth - 48);
  auto* column = new QVBoxLayout(_confirmView);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(acceptDialogText(QStringLiteral("Connect with a Mentor?"), 18, colors::text, QFont::DemiBold,
                                     _confirmView));
  column->addSpacing(20);

  auto* mentorRow = new QWidget(_confirmView);
  auto* h = new QHBoxLayout(mentorRow);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(12);
  h->addWidget(MentoringInitialsDisc::withIcon(48, QStringLiteral("person"), 24, mentorRow), 0, Qt::AlignTop);
  auto* names = new QVBoxLayout;
  names->setSpacing(4);
  const auto name = acceptDialogTextOf(info, "displayName");
  auto* nameLabel = acceptDialogText(name ? qs(*name) : QStringLiteral("Unknown"), 16, colors::text, QFont::DemiBold,
                                     mentorRow);
  nameLabel->setObjectName(QStringLiteral("acceptInviteMentorName"));
  names->addWidget(nameLabel);
  QStringList specialties;
  // Entries that are not strings are skipped, so ["Futures", 5, "Options"] is shown as "Futures,
  // Options".
  if (const auto it = info.find("specialties"); it != info.end() && it->is_array()) {
    for (const auto& s : *it)
      if (s.is_string()) specialties << qs(s.get<std::string>());
  }
  if (!specialties.isEmpty()) {
    auto* line = acceptDialogText(specialties.join(QStringLiteral(", ")), 13, colors::secondaryText, QFont::Normal,
                                  mentorRow);
    line->setObjectName(QStringLiteral("acceptInviteSpecialties"));
    names->addWidget(line);
  }
  names->addStretch();
  h->addLayout(names, 1);
  column->addWidget(mentorRow);
  // The gap is added inside the condition, so a mentor without a bio leaves no double space above
  // the divider.
  if (const auto bio = acceptDialogTextOf(info, "bio")) {
    column->addSpacing(12);
    auto* bioLabel = acceptDialogText(qs(*bio), 13, colors::secondaryText, QFont::Normal, _confirmView);
    bioLabel->setObjectName(QStringLiteral("acceptInviteBio"));
    column->addWidget(bioLabel);
  }
  column->addSpacing(16);
  column->addWidget(dialog_parts::divider(_confirmView));
  column->addSpacing(16);
  column->addWidget(acceptDialogText(QStringLiteral("Connecting will share:"), 13, colors::secondaryText,
                                     QFont::Medium, _confirmView));
  column->addSpacing(8);
  for (const char* text : {"Your trade statistics", "Your trade screenshots", "Your setups"}) {
    column->addWidget(acceptDialogShareLine(QString::fromUtf8(text), _confirmView));
    column->addSpacing(6);
  }
  // From now on errorLabel() picks this label, as the entry view with its own label is about to be
  // hidden.
  _confirmError = acceptDialogError(_confirmView);
  column->addSpacing(6);
  column->addWidget(_confirmError);
  column->addSpacing(16);
  _connect = new PrimaryButton(QStringLiteral("Connect"), [this] { _connectPressed(); });
  _connect->setObjectName(QStringLiteral("acceptInviteConnect"));
  auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] { _close(std::nullopt); });
  cancel->setObjectName(QStringLiteral("acceptInviteCancel"));
  column->addWidget(new DialogActionsRow({cancel, _connect}));

  // The field stays, hidden: the accept sends the code that was looked up.
  _entryView->hide();
  layout()->addWidget(_confirmView);
  // A child added to a shown widget appears only on a later turn; until then the layout
  // measures an empty dialog, and it would be centred as one.
  _confirmView->show();
  // The layout is recomputed before adjustSize so that the size used for centring already includes
  // the new view.
  layout()->activate();
  adjustSize();
  // The taller view is placed again in the middle of the layer.
  if (QWidget* layer = parentWidget()) move((layer->width() - width()) / 2, (layer->height() - height()) / 2);
}

void AcceptInviteDialog::_connectPressed() {
  if (_busy) return;
  // The action is handed over and may run after the dialog has gone; the guarded pointer then
  // turns it into a no-op.
  QPointer<AcceptInviteDialog> self(this);
  runWhenMentorCloud(
      [self] {
        if (self) self->_acceptInvite();
      },
      QStringLiteral("connect to a mentor"), this, _container);
}

void AcceptInviteDialog::_acceptInvite() {
  // Checked again because the test in _connectPressed was made before the hand-over, and another
  // press may have started the accept since.
  if (_busy) return;
  // Reads the hidden field and trims it as the lookup did, so the two requests carry the same
  // code.
  const std::string code = _code->text().trimmed().toStdString();
  _setBusy(true);
  _showError({});
  auto service = _container.read(state::mentorServiceProvider);
  if (!service) {
    _setBusy(false);
    return _showError(QString::fromLatin1(MentorService::kNotAuthenticated));
  }
  // Left empty when the answer had no text under this key; the accept is sent all the same.
  const auto mentorId = acceptDialogTextOf(*_mentorInfo, "mentorId");
  std::weak_ptr<bool> alive = _alive;
  state::ProviderContainer* container = &_container;
  service->acceptInvite(code, mentorId, [this, alive, container](const nlohmann::ordered_json&, std::exception_ptr error) {
    if (alive.expired()) return;
    if (error) {
      // The busy state is lifted on failure alone, so the user can try again. On success it stays
      // set until the dialog is closed, and a further press does nothing.
      _setBusy(false);
      return _showError(mentorErrorText(error));
    }
    // Invalidated before closing, so code that reacts to the result finds the mentor list already
    // marked for reloading.
    container->invalidate(state::menteeMentorsProvider);
    _close(QVariant(true));
  });
}

// The container is kept by pointer and must outlive the dialog. An initial code is passed on to
// the constructor, which looks it up at once.
void showAcceptInviteDialog(QWidget* context, state::ProviderContainer& container, std::function<void(bool)> onClosed,
                            std::optional<QString> initialCode) {
  auto* c = &container;
  showBlurredDialog(
      context,
      [c, initialCode](const DialogClose& close) -> QWidget* {
        return new AcceptInviteDialog(*c, close, nullptr, initialCode);
      },
      [onClosed](std::optional<QVariant> value) {
        // Closing without a value counts as false, so onClosed gets true just after an accepted
        // invite. The callback itself may be empty.
        if (onClosed) onClosed(value && value->toBool());
      });
}

}  // namespace vp

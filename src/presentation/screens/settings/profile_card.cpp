/*
 * Draws the settings page's card for the current user and lets the display name be edited in a
 * panel that folds out below the header. refresh() is the one place that turns state into widgets:
 * it reads the profile and the session, then sets the texts, the pencil, the Cancel action and the
 * busy look from _editing, _saving and _error. Handlers therefore change those fields first and
 * call refresh(), directly or through _setEditing(), afterwards. A save runs from _save() to a
 * reply callback, which ends the saving state on success as well as on failure. The small painted
 * widgets hold no profile data beyond the text they show.
 */
#include "presentation/screens/settings/profile_card.h"

#include <QDateTime>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "presentation/screens/settings/widgets/shown_with_parent.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/clickable.h"
#include "presentation/widgets/hover_highlight.h"
#include "presentation/widgets/progress_spinner.h"
#include "services/cloud/auth_service.h"
#include "services/cloud/cloud_client.h"
#include "state/providers/auth_provider.h"
#include "state/providers/profile_provider.h"
#include "state/providers/supabase_config_provider.h"

namespace vp {

namespace {

// Sizes are in pixels, not points, so text keeps its proportion to the fixed pixel sizes used for
// the widgets here. The family is the application's default font.
QFont profileCardFont(int px, QFont::Weight weight = QFont::Normal) {
  QFont f;
  f.setPixelSize(px);
  f.setWeight(weight);
  return f;
}

// Works on a copy of the widget's palette and changes one role, so the other roles keep their
// colours.
void profileCardColor(QWidget* w, QPalette::ColorRole role, const QColor& color) {
  QPalette pal = w->palette();
  pal.setColor(role, color);
  w->setPalette(pal);
}

// A name of spaces only counts as blank, just like a missing one: "   " trims to an empty string
// and gives true.
bool profileCardBlank(const std::optional<std::string>& text) {
  return !text || QString::fromStdString(*text).trimmed().isEmpty();
}

class ProfilePencilIcon : public QWidget {
 public:
  explicit ProfilePencilIcon(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }
  // update() only schedules a repaint; the colour is chosen in paintEvent() from the flag, so the
  // flag is set first.
  void setActive(bool active) {
    _active = active;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintMaterialIcon(p, QStringLiteral("edit_outlined"), QRectF(rect()), _active ? colors::accent : colors::disabledText);
  }

 private:
  bool _active = false;
};

}  // namespace

// A 38 × 38 circle, accent green to primary green, with one white character.
class ProfileAvatar : public QWidget {
 public:
  explicit ProfileAvatar(QWidget* parent) : QWidget(parent) { setFixedSize(38, 38); }
  void setText(QString text) {
    _text = std::move(text);
    update();
  }
  QString text() const { return _text; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs from the top left corner to the bottom right one, so the colour shifts
    // diagonally across the circle.
    QLinearGradient g(QPointF(0, 0), QPointF(width(), height()));
    g.setColorAt(0, colors::accent);
    g.setColorAt(1, colors::primary);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(rect());
    p.setFont(profileCardFont(15, QFont::Bold));
    p.setPen(colors::white);
    p.drawText(rect(), Qt::AlignCenter, _text);
  }

 private:
  QString _text;
};

// The accent "Save" box; while busy a white spinner, and no taps.
class ProfileSaveButton : public QWidget {
 public:
  ProfileSaveButton(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap)) {
    setFixedSize(64, 30);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _spinner = new ProgressSpinner(this);
    _spinner->setFixedSize(14, 14);
    QPalette pal = _spinner->palette();
    pal.setColor(QPalette::WindowText, colors::white);
    pal.setColor(QPalette::Highlight, colors::white);
    _spinner->setPalette(pal);
    layout->addWidget(_spinner, 0, Qt::AlignCenter);
    _spinner->hide();
  }
  // The flag does the real blocking, since mouseReleaseEvent() tests it; the cursor and the
  // spinner only show it. The word "Save" is left out of the painting while the flag is set,
  // because the spinner sits in the same centre.
  void setBusy(bool busy) {
    _busy = busy;
    _spinner->setVisible(busy);
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
  }
  bool busy() const { return _busy; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(path, colors::accent);
    if (!_busy) {
      p.setFont(profileCardFont(12, QFont::Bold));
      p.setPen(colors::white);
      p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Save"));
    }
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Acts on release and only inside the box, so a press that is dragged off the button before
    // letting go does nothing.
    if (!_busy && e->button() == Qt::LeftButton && rect().contains(e->pos()) && _onTap) _onTap();
  }

 private:
  std::function<void()> _onTap;
  ProgressSpinner* _spinner;
  bool _busy = false;
};

// "Cancel" in grey; without an action, a plain pointer and nothing happens.
class ProfileCancelLink : public QLabel {
 public:
  explicit ProfileCancelLink(QWidget* parent) : QLabel(QStringLiteral("Cancel"), parent) {
    setFont(profileCardFont(12));
    profileCardColor(this, QPalette::WindowText, colors::disabledText);
    setContentsMargins(6, 4, 6, 4);
  }
  // An empty function is a valid argument and turns the link off; refresh() passes one while a
  // save runs.
  void setAction(std::function<void()> action) {
    _action = std::move(action);
    setCursor(_action ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (_action && e->button() == Qt::LeftButton && rect().contains(e->pos())) {
      // The action is copied before the call because it replaces itself: it runs _cancelEdit(),
      // which ends in refresh(), which calls setAction() again. Called straight from _action, the
      // closure would be destroyed while still running.
      auto action = _action;
      action();
    }
  }

 private:
  std::function<void()> _action;
};

namespace {

// Builds one line of the panel: a label column 100 pixels wide, then the value widget taking the
// rest. The value may be made without a parent; it is given to the row here, and so is deleted
// with it.
QWidget* profileLabeledRow(const QString& label, QWidget* value, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(0);
  auto* l = new QLabel(label, row);
  l->setFont(profileCardFont(12));
  profileCardColor(l, QPalette::WindowText, colors::secondaryText);
  l->setFixedWidth(100);
  h->addWidget(l);
  value->setParent(row);
  h->addWidget(value, 1);
  return row;
}

}  // namespace

ProfileCard::ProfileCard(state::ProviderContainer& container, bool backendConfigured, QWidget* parent)
    : QWidget(parent), _container(container), _configured(backendConfigured) {
  // The style sheet below selects by this name, so the two must stay equal. Selecting by name also
  // keeps the border and background off the child widgets.
  setObjectName(QStringLiteral("profileCard"));
  // A QWidget subclass does not paint a style sheet background by itself; this attribute makes it
  // do so.
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(QStringLiteral("#profileCard { background: #131519; border: 1px solid #262A32; border-radius: 12px; }"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(0);

  auto* header = new QWidget(this);
  auto* hh = new QHBoxLayout(header);
  hh->setContentsMargins(0, 0, 0, 0);
  hh->setSpacing(12);
  _avatar = new ProfileAvatar(header);
  _avatar->setObjectName(QStringLiteral("profileAvatar"));
  hh->addWidget(_avatar);
  auto* names = new QVBoxLayout();
  names->setSpacing(2);
  _name = new QLabel(header);
  _name->setObjectName(QStringLiteral("profileName"));
  _name->setFont(profileCardFont(14, QFont::DemiBold));
  profileCardColor(_name, QPalette::WindowText, colors::text);
  _emailLine = new QLabel(header);
  _emailLine->setObjectName(QStringLiteral("profileEmailLine"));
  _emailLine->setFont(profileCardFont(12));
  profileCardColor(_emailLine, QPalette::WindowText, colors::secondaryText);
  names->addWidget(_name);
  names->addWidget(_emailLine);
  hh->addLayout(names, 1);
  auto* icon = new ProfilePencilIcon(nullptr);
  _pencil = new HoverHighlight(icon);
  _pencil->setSquare(true, 30);
  _pencilBox = new Clickable(_pencil, [this] { _toggleEdit(); }, header);
  _pencilBox->setObjectName(QStringLiteral("profilePencil"));
  _pencilBox->setCursor(Qt::PointingHandCursor);
  hh->addWidget(_pencilBox);
  column->addWidget(header);

  _panel = new QWidget(this);
  _panel->setObjectName(QStringLiteral("profileEditPanel"));
  auto* pv = new QVBoxLayout(_panel);
  pv->setContentsMargins(0, 14, 0, 0);
  pv->setSpacing(10);
  _emailValue = new QLabel;
  _emailValue->setObjectName(QStringLiteral("profileEmailValue"));
  _emailValue->setFont(profileCardFont(13));
  _emailValue->setAttribute(Qt::WA_StyledBackground, true);
  _emailValue->setStyleSheet(QStringLiteral(
      "QLabel { background: #1A1D22; border: 1px solid #262A32; border-radius: 8px; color: #9E9EA3; padding: 7px 10px; }"));
  _emailRow = profileLabeledRow(QStringLiteral("Email"), _emailValue, _panel);
  pv->addWidget(_emailRow);
  _field = new QLineEdit;
  _field->setObjectName(QStringLiteral("profileNameField"));
  _field->setFont(profileCardFont(13));
  _field->setStyleSheet(QStringLiteral(
      "QLineEdit { background: #1A1D22; border: 1px solid #262A32; border-radius: 8px; color: #F5F5F7; padding: 6px 10px; }"
      "QLineEdit:focus { border: 1.5px solid #4D9C76; }"));
  pv->addWidget(profileLabeledRow(QStringLiteral("Display Name"), _field, _panel));
  _errorLabel = new QLabel(_panel);
  _errorLabel->setObjectName(QStringLiteral("profileError"));
  _errorLabel->setFont(profileCardFont(11));
  _errorLabel->setWordWrap(true);
  // The left margin equals the label column of profileLabeledRow(), so an error starts at the left
  // edge of the name field. Change both widths together.
  _errorLabel->setContentsMargins(100, 0, 0, 0);
  profileCardColor(_errorLabel, QPalette::WindowText, colors::error);
  _errorLabel->hide();
  pv->addWidget(_errorLabel);
  auto* actions = new QHBoxLayout();
  actions->setSpacing(8);
  actions->addStretch(1);
  _cancel = new ProfileCancelLink(_panel);
  _cancel->setObjectName(QStringLiteral("profileCancel"));
  _saveButton = new ProfileSaveButton([this] { _save(); }, _panel);
  _saveButton->setObjectName(QStringLiteral("profileSave"));
  actions->addWidget(_cancel);
  actions->addWidget(_saveButton);
  pv->addLayout(actions);
  // The panel starts closed in both senses: no height for the animation to grow from, and hidden
  // so that it takes no place or focus.
  _panel->setMaximumHeight(0);
  _panel->hide();
  column->addWidget(_panel);

  _open = new QVariantAnimation(this);
  _open->setDuration(280);
  _open->setEasingCurve(QEasingCurve::InOutCubic);
  // The fold is animated through the maximum height, so the column layout moves along with each
  // step.
  connect(_open, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { _panel->setMaximumHeight(v.toInt()); });
  // At the end of an opening the height limit is lifted, which lets the panel grow later, for
  // instance when an error line appears in it. At the end of a closing it is hidden. The handler
  // looks at _editing, not at the direction of the animation.
  connect(_open, &QVariantAnimation::finished, this, [this] {
    if (_editing) {
      _panel->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
      _panel->hide();
    }
  });

  // Without a backend there is no profile to follow, and the refresh() below fills the card once
  // with the local texts.
  if (_configured) {
    _subs.push_back(_container.listen(state::profileProvider, [this](const auto&) { refresh(); }));
  }
  // Must come after all the widgets are made, since refresh() writes to nearly all of them without
  // testing for null.
  refresh();
}

ProfileCard::~ProfileCard() {
  *_alive = false;
  // Ends the listening while the child widgets still exist. The listener holds a plain this, and
  // the children are deleted only afterwards, in the QWidget destructor.
  _subs.clear();
}

QString ProfileCard::_initial(const std::optional<std::string>& name, const std::optional<std::string>& email) {
  const std::optional<std::string>& source = !profileCardBlank(name) ? name : email;
  if (profileCardBlank(source)) return QStringLiteral("?");
  // The blank test above guarantees at least one character here, so at(0) is within range.
  const QString trimmed = QString::fromStdString(*source).trimmed();
  // One character as the user sees it: a surrogate pair stays whole.
  const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
  return trimmed.left(length).toUpper();
}

// Folds three cases into one empty result: no backend, a provider without a value, and a value
// that holds no profile. Callers have a single thing to test.
std::optional<Profile> ProfileCard::_profile() const {
  if (!_configured) return std::nullopt;
  const auto& value = _container.read(state::profileProvider);
  if (!value.hasValue() || !value.value) return std::nullopt;
  return *value.value;
}

// Fills the name field once per profile id. refresh() calls this on each profile change, and
// without the id test a change arriving in the middle of typing would overwrite the user's text. A
// different id, as after a change of account, seeds the field again.
void ProfileCard::_seedFromProfile(const std::optional<Profile>& profile) {
  if (!profile) return;
  if (_seededId && *_seededId == profile->id) return;
  _field->setText(QString::fromStdString(profile->displayName.value_or("")));
  _seededId = profile->id;
}

void ProfileCard::refresh() {
  const std::optional<Profile> profile = _profile();
  _seedFromProfile(profile);
  std::optional<std::string> email;
  std::shared_ptr<backend::AuthService> auth;
  if (_configured) {
    auth = _container.read(state::authServiceProvider);
    if (auth) email = auth->currentUserEmail();
  }
  QString name = QStringLiteral("Local user");
  std::optional<std::string> displayName;
  if (_configured) {
    // The name shown falls back in steps: display name, then e-mail, then "Local user". With an
    // empty display name and a known e-mail, the e-mail appears both as the name and in the line
    // below.
    if (profile && profile->displayName && !profile->displayName->empty()) {
      displayName = profile->displayName;
      name = QString::fromStdString(*profile->displayName);
    } else if (email) {
      name = QString::fromStdString(*email);
    }
  }
  _avatar->setText(_initial(_configured ? std::optional<std::string>(name.toStdString()) : std::optional<std::string>("Local user"),
                            email));
  _name->setText(name);
  _emailLine->setText(email ? QString::fromStdString(*email) : QStringLiteral("Local mode"));
  // Editing needs a client, because _save() sends through the same provider's object.
  const bool canEdit = _configured && _container.read(state::supabaseClientProvider) != nullptr;
  setShownWithParent(_pencilBox, canEdit);
  // The cast rests on the constructor, which puts a ProfilePencilIcon into the highlight. Another
  // child there would make it invalid.
  static_cast<ProfilePencilIcon*>(_pencil->child())->setActive(_editing);
  setShownWithParent(_emailRow, email.has_value());
  _emailValue->setText(email ? QString::fromStdString(*email) : QString());
  const std::optional<Profile> current = profile;
  // While a save is under way, Cancel has no action, the button takes no taps and the field is
  // locked, so the text being sent cannot change. Otherwise Cancel gets a copy of the profile just
  // read, the one it will restore from.
  if (_saving) {
    _cancel->setAction({});
  } else {
    _cancel->setAction([this, current] { _cancelEdit(current); });
  }
  _saveButton->setBusy(_saving);
  _field->setEnabled(!_saving);
  _showError();
}

void ProfileCard::_showError() {
  _errorLabel->setVisible(_error.has_value());
  _errorLabel->setText(_error.value_or(QString()));
}

void ProfileCard::_setEditing(bool editing) {
  // Nothing to animate, yet the refresh is still needed: the pencil works during a save, so the
  // panel may already be closed when the reply calls this, and the busy state has to be cleared
  // all the same.
  if (editing == _editing) {
    refresh();
    return;
  }
  _editing = editing;
  // A stopped animation does not emit finished(), so a closing that is interrupted by an opening
  // does not hide the panel.
  _open->stop();
  const int full = _panel->sizeHint().height();
  // Starts from the height now on screen, so a reversal halfway does not jump: with a full height
  // of 120 and 40 still showing, reopening runs from 40 to 120. Read before show(), since a hidden
  // panel has to count as 0.
  const int from = _panel->isVisible() ? std::min(_panel->height(), full) : 0;
  _panel->show();
  _open->setStartValue(from);
  _open->setEndValue(editing ? full : 0);
  _open->start();
  refresh();
}

// Closing with the pencil drops the error but leaves the typed text in the field; only
// _cancelEdit() puts the stored name back.
void ProfileCard::_toggleEdit() {
  _error.reset();
  _setEditing(!_editing);
}

void ProfileCard::_cancelEdit(const std::optional<Profile>& profile) {
  _error.reset();
  _field->setText(profile ? QString::fromStdString(profile->displayName.value_or("")) : QString());
  _setEditing(false);
}

void ProfileCard::_save() {
  std::shared_ptr<backend::CloudClient> client = _container.read(state::supabaseClientProvider);
  // Without a client or a user id the method leaves before touching any state, so _saving cannot
  // be left set with no reply to clear it.
  if (!client) return;
  const auto userId = client->currentUserId();
  if (!userId) return;
  const std::string name = _field->text().trimmed().toStdString();
  // Set and shown before the request goes out, so a second tap on Save finds the button busy.
  _saving = true;
  _error.reset();
  refresh();
  backend::ojson row{{"id", *userId},
                     {"updated_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString()}};
  // An empty field leaves display_name out of the row altogether instead of sending an empty
  // string.
  if (!name.empty()) row["display_name"] = name;
  backend::RestQuery query("profiles");
  // Names id as the column on which the row can meet an existing one, as there is one profile row
  // per user id.
  query.onConflict("id");
  // The reply can arrive after the card is gone, so the callback holds only weak references and
  // tests them before using the card.
  std::weak_ptr<bool> alive = _alive;
  QPointer<ProfileCard> self(this);
  client->insert(
      query, backend::ojson::array({row}),
      [self, alive](const backend::CloudReply& reply) {
        if (reply.ok()) {
          if (!alive.lock() || !self) return;
          // The listener from the constructor brings the new name into the header. The field is
          // not seeded again, because the profile id is unchanged.
          self->_container.invalidate(state::profileProvider);
          self->_saving = false;
          self->_setEditing(false);
          showSnackBar(self, QStringLiteral("Profile saved"), 4000, colors::primary);
          return;
        }
        if (!alive.lock() || !self) return;
        // Reached only when the reply is not ok; the error is then taken as present without a
        // further test.
        const backend::CloudError& error = *reply.error;
        if (error.status == 0) {
          self->_error = QStringLiteral("Failed to save: ") + QString::fromStdString(error.message);
        } else if (error.code == "P0001") {
          self->_error =
              QStringLiteral("Display name was recently updated. It can only be changed once every 24 hours.");
        } else {
          self->_error = QStringLiteral("Failed to save: ") + QString::fromStdString(error.message);
        }
        // The panel stays open with the typed text, and the refresh unlocks the field and shows
        // the error, so the user can try again.
        self->_saving = false;
        self->refresh();
      },
      true);
}

QString ProfileCard::nameText() const { return _name->text(); }
QString ProfileCard::emailLineText() const { return _emailLine->text(); }
QString ProfileCard::avatarText() const { return _avatar->text(); }
QWidget* ProfileCard::pencil() const { return _pencilBox; }
QWidget* ProfileCard::saveButton() const { return _saveButton; }
QWidget* ProfileCard::cancelLink() const { return _cancel; }

}  // namespace vp

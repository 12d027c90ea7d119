#include "presentation/screens/groups/group_editor_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

#include "domain/utils/time_utils.h"
#include "presentation/screens/groups/roster_collapsible_select.h"
#include "presentation/screens/team/team_dialogs.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/pickers/date_time_picker_dialog.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "state/providers/team_provider.h"

namespace vp {

namespace {

using teams::TeamGroupKind;
using teams::TeamRole;
using teams::TeamTime;

constexpr int kGroupEditorWidth = 480;
constexpr int kGroupEditorMaxHeight = 680;
constexpr int kGroupEditorInset = 22;

QString groupEditorQs(const std::string& s) { return QString::fromStdString(s); }

QFont groupEditorFont(int px, int weight = QFont::Normal) {
  QFont f;
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  return f;
}

int64_t groupEditorMs(TeamTime t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

QLabel* groupEditorLabel(const QString& text, int px, int weight, const QColor& colour, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setFont(groupEditorFont(px, weight));
  l->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(colour.name()));
  return l;
}

// A section label: 12 px, weight 600, grey, 2 px in from the left.
QLabel* groupEditorSection(const QString& text, QWidget* parent) {
  auto* l = groupEditorLabel(text, 12, QFont::DemiBold, colors::secondaryText, parent);
  l->setContentsMargins(2, 0, 0, 0);
  return l;
}

const QString kGroupFieldStyle = QStringLiteral(
    "background: #131519; color: #F5F5F7; border: 1px solid #262A32; border-radius: 8px; font-size: 13px;");

void groupEditorFieldPalette(QWidget* w) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::PlaceholderText, colors::disabledText);
  pal.setColor(QPalette::Text, colors::text);
  w->setPalette(pal);
  w->setFont(groupEditorFont(13));
}

QLineEdit* groupEditorLineField(const QString& hint, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setPlaceholderText(hint);
  groupEditorFieldPalette(e);
  e->setStyleSheet(QStringLiteral("QLineEdit { %1 padding: 10px 11px; } QLineEdit:focus { border: 1px solid #4D9C76; }")
                       .arg(kGroupFieldStyle));
  return e;
}

}  // namespace

// ---- the checks --------------------------------------------------------------------------------

QString groupKindWord(TeamGroupKind kind) {
  return kind == TeamGroupKind::access ? QStringLiteral("access-only") : QStringLiteral("mentorship");
}

QString groupMoveTitle(TeamGroupKind kind) {
  return QStringLiteral("Move traders between ") + groupKindWord(kind) + QStringLiteral(" groups?");
}

QString groupMoveMessage(const std::vector<QString>& names, TeamGroupKind kind, const QString& groupName) {
  QStringList shown;
  for (size_t i = 0; i < names.size() && i < 3; ++i) shown << names[i];
  QString text = shown.join(QStringLiteral(", "));
  if (names.size() > 3) text += QStringLiteral(" +") + QString::number(names.size() - 3) + QStringLiteral(" more");
  text += names.size() == 1 ? QStringLiteral(" is") : QStringLiteral(" are");
  text += QStringLiteral(" already in another ") + groupKindWord(kind) +
          QStringLiteral(" group. Saving moves them into \"") + groupName +
          QStringLiteral("\" — each trader's other-kind group, if any, is unaffected.");
  return text;
}

QString groupEditorDate(TeamTime t) {
  const DateTimeFields f = fieldsAt(groupEditorMs(t), localZone());
  return QString::asprintf("%d-%02d-%02d", f.year, f.month, f.day);
}

GroupSavePlan planGroupSave(const GroupEditorInput& in, const std::vector<teams::TeamGroup>& groups,
                            const std::vector<teams::TeamMember>& roster) {
  GroupSavePlan plan;
  const QString name = in.name.trimmed();
  if (name.isEmpty()) {
    plan.error = QStringLiteral("Group name is required.");
    return plan;
  }
  if (in.accessStart && in.accessEnd && *in.accessEnd < *in.accessStart) {
    plan.error = QStringLiteral("Access end must be after the start date.");
    return plan;
  }
  plan.name = name.toStdString();
  const QString desc = in.description.trimmed();
  if (!desc.isEmpty()) plan.description = desc.toStdString();
  for (const std::string& id : in.traders) {
    const bool elsewhere = std::any_of(groups.begin(), groups.end(), [&](const teams::TeamGroup& g) {
      return (!in.existingId || g.id != *in.existingId) && g.kind == in.kind &&
             std::find(g.traderUserIds.begin(), g.traderUserIds.end(), id) != g.traderUserIds.end();
    });
    if (!elsewhere) continue;
    const auto m = std::find_if(roster.begin(), roster.end(), [&](const teams::TeamMember& x) { return x.userId == id; });
    if (m == roster.end()) continue;
    const QString n = groupEditorQs(m->displayName);
    if (std::find(plan.movedNames.begin(), plan.movedNames.end(), n) == plan.movedNames.end()) plan.movedNames.push_back(n);
  }
  return plan;
}

// ---- the type segment ------------------------------------------------------------------------

GroupTypeSegment::GroupTypeSegment(const QString& label, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _label(label), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("groupTypeSegment"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GroupTypeSegment::setSelected(bool selected) {
  _selected = selected;
  update();
}

QSize GroupTypeSegment::sizeHint() const {
  return {160, 10 + QFontMetrics(groupEditorFont(13, QFont::DemiBold)).height() + 10};
}

void GroupTypeSegment::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(_selected ? colors::accent : colors::divider, 1));
  p.setBrush(_selected ? colors::withOpacity(colors::accent, 0.12) : colors::surface);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  p.setFont(groupEditorFont(13, QFont::DemiBold));
  p.setPen(_selected ? colors::accent : colors::secondaryText);
  p.drawText(rect(), Qt::AlignCenter, _label);
}

void GroupTypeSegment::tapped() {
  if (_onTap) _onTap();
}

// ---- the picker row -------------------------------------------------------------------------

GroupPickerRow::GroupPickerRow(const QString& label, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _label(label), _onTap(std::move(onTap)) {
  setObjectName(QStringLiteral("groupPickerRow"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* clear = new AppIconButton(Glyph::close, [this] {
    if (_onClear) _onClear();
  }, 18, 14, this);
  clear->setColor(colors::secondaryText);
  clear->setHoverColor(colors::secondaryText);
  clear->setObjectName(QStringLiteral("groupPickerClear"));
  clear->setAccessibleName(QStringLiteral("Clear ") + label);  // not "Close": it closes nothing
  clear->hide();
  _clearButton = clear;
}

void GroupPickerRow::setValue(const QString& valueText, std::function<void()> onClear) {
  _value = valueText;
  _onClear = std::move(onClear);
  _clearButton->setVisible(bool(_onClear));
  update();
}

QSize GroupPickerRow::sizeHint() const {
  return {200, 11 + std::max(QFontMetrics(groupEditorFont(13)).height(), 18) + 11};
}

void GroupPickerRow::resizeEvent(QResizeEvent*) {
  _clearButton->move(width() - 12 + 2 - _clearButton->width(), (height() - _clearButton->height()) / 2);
}

void GroupPickerRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colors::divider, 1));
  p.setBrush(colors::surface);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  const QFont f = groupEditorFont(13);
  const QFontMetrics fm(f);
  p.setFont(f);
  const QString lead = _label + QStringLiteral(": ");
  const int right = width() - 12 - (_clearButton->isVisible() ? _clearButton->width() + 2 : 0);
  QRect box(12, 0, std::max(0, right - 12), height());
  p.setPen(colors::secondaryText);
  const QString leadShown = fm.elidedText(lead, Qt::ElideRight, box.width());
  p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, leadShown);
  box.setLeft(box.left() + fm.horizontalAdvance(leadShown));
  p.setPen(colors::text);
  p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(_value, Qt::ElideRight, std::max(0, box.width())));
}

void GroupPickerRow::tapped() {
  if (_onTap) _onTap();
}

// ---- the dialog -------------------------------------------------------------------------------

GroupEditorDialog::GroupEditorDialog(state::TeamNotifier& notifier, std::vector<teams::TeamMember> roster,
                                     std::optional<teams::TeamGroup> existing, std::function<void()> close,
                                     QWidget* parent)
    : DialogSurface(parent),
      _notifier(notifier),
      _roster(std::move(roster)),
      _existing(std::move(existing)),
      _close(std::move(close)) {
  setObjectName(QStringLiteral("groupEditorDialog"));
  if (_existing) {
    _kind = _existing->kind;
    _traders = _existing->traderUserIds;
    _mentors = _existing->mentorUserIds;
    _accessStart = _existing->accessStart;
    _accessEnd = _existing->accessEnd;
    _initialDescription = groupEditorQs(_existing->description.value_or(std::string()));
  }

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kGroupEditorInset, kGroupEditorInset, kGroupEditorInset, kGroupEditorInset);
  column->setSpacing(0);
  _title = groupEditorLabel(_existing ? QStringLiteral("Edit group") : QStringLiteral("New group"), 16, QFont::DemiBold,
                            colors::text, this);
  _title->setObjectName(QStringLiteral("dialogTitle"));
  column->addWidget(_title);
  column->addSpacing(16);

  _name = groupEditorLineField(QStringLiteral("Group name"), this);
  _name->setObjectName(QStringLiteral("groupNameField"));
  if (_existing) _name->setText(groupEditorQs(_existing->name));
  column->addWidget(_name);
  column->addSpacing(10);

  _desc = new QPlainTextEdit(this);
  _desc->setObjectName(QStringLiteral("groupDescriptionField"));
  _desc->setPlaceholderText(QStringLiteral("Description (optional)"));
  _desc->setAccessibleName(_desc->placeholderText());
  groupEditorFieldPalette(_desc);
  _desc->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 padding: 6px 7px; } QPlainTextEdit:focus { border: 1px solid #4D9C76; }")
                           .arg(kGroupFieldStyle));
  _desc->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _desc->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _desc->setTabChangesFocus(true);
  _desc->setPlainText(_initialDescription);
  // At most two lines high: one line until the text wraps or breaks onto a second.
  const auto fitDesc = [this] {
    const int line = QFontMetrics(_desc->font()).lineSpacing();
    int lines = 0;
    for (QTextBlock b = _desc->document()->begin(); b.isValid() && lines < 2; b = b.next())
      lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    _desc->setFixedHeight(std::clamp(lines, 1, 2) * line + 22);
  };
  connect(_desc, &QPlainTextEdit::textChanged, this, [this, fitDesc] {
    fitDesc();
    _refit();
  });
  fitDesc();
  column->addWidget(_desc);
  column->addSpacing(16);

  column->addWidget(groupEditorSection(QStringLiteral("Type"), this));
  column->addSpacing(8);
  auto* segs = new QHBoxLayout;
  segs->setContentsMargins(0, 0, 0, 0);
  segs->setSpacing(8);
  _mentorshipSeg = new GroupTypeSegment(QStringLiteral("Mentorship"), [this] { setKind(TeamGroupKind::mentorship); }, this);
  _accessSeg = new GroupTypeSegment(QStringLiteral("Access-only"), [this] { setKind(TeamGroupKind::access); }, this);
  segs->addWidget(_mentorshipSeg, 1);
  segs->addWidget(_accessSeg, 1);
  column->addLayout(segs);
  column->addSpacing(6);
  _hint = groupEditorLabel({}, 11, QFont::Normal, colors::secondaryText, this);
  _hint->setObjectName(QStringLiteral("groupKindHint"));
  _hint->setWordWrap(true);
  column->addWidget(_hint);
  column->addSpacing(16);

  column->addWidget(groupEditorSection(QStringLiteral("Access window (optional)"), this));
  column->addSpacing(8);
  auto* pickers = new QHBoxLayout;
  pickers->setContentsMargins(0, 0, 0, 0);
  pickers->setSpacing(8);
  _startRow = new GroupPickerRow(QStringLiteral("Starts"), [this] { pickStart(); }, this);
  _endRow = new GroupPickerRow(QStringLiteral("Ends"), [this] { pickEnd(); }, this);
  pickers->addWidget(_startRow, 1);
  pickers->addWidget(_endRow, 1);
  column->addLayout(pickers);
  column->addSpacing(6);
  auto* note = groupEditorLabel(QStringLiteral("Traders' sponsored access ends when the window ends."), 11, QFont::Normal,
                                colors::secondaryText, this);
  note->setWordWrap(true);
  column->addWidget(note);
  column->addSpacing(16);

  _selectScroll = new QScrollArea(this);
  _selectScroll->setObjectName(QStringLiteral("groupEditorSelection"));
  _selectScroll->setFrameShape(QFrame::NoFrame);
  _selectScroll->setWidgetResizable(true);
  _selectScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _selectScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  _selectScroll->viewport()->setAutoFillBackground(false);
  _selectBox = new QWidget;
  auto* selects = new QVBoxLayout(_selectBox);
  selects->setContentsMargins(0, 0, 0, 0);
  selects->setSpacing(0);
  _selectScroll->setWidget(_selectBox);
  _selectBox->setAutoFillBackground(false);  // the scroll area turns it on
  column->addWidget(_selectScroll);

  _errorGap = new QWidget(this);
  _errorGap->setFixedHeight(12);
  _errorGap->hide();
  column->addWidget(_errorGap);
  _error = groupEditorLabel({}, 12, QFont::Normal, colors::error, this);
  _error->setObjectName(QStringLiteral("groupEditorError"));
  _error->setWordWrap(true);
  _error->hide();
  column->addWidget(_error);
  column->addSpacing(18);

  _cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] {
    if (_closed) return;
    _closed = true;
    if (_close) _close();
  });
  _save = new PrimaryButton(_existing ? QStringLiteral("Save") : QStringLiteral("Create"), [this] { save(); });
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(8);
  buttons->addStretch(1);
  buttons->addWidget(_cancel);
  buttons->addWidget(_save);
  column->addLayout(buttons);

  setFixedWidth(kGroupEditorWidth);
  _rebuildSelection();
  _refreshRows();
  setKind(_kind);
}

GroupEditorDialog::~GroupEditorDialog() = default;

QString GroupEditorDialog::title() const { return _title->text(); }
QString GroupEditorDialog::kindHint() const { return _hint->text(); }
QString GroupEditorDialog::errorText() const { return _error->isVisibleTo(this) ? _error->text() : QString(); }

GroupTypeSegment* GroupEditorDialog::typeSegment(TeamGroupKind kind) const {
  return kind == TeamGroupKind::access ? _accessSeg : _mentorshipSeg;
}

void GroupEditorDialog::setKind(TeamGroupKind kind) {
  const bool changed = kind != _kind;
  _kind = kind;
  _mentorshipSeg->setSelected(kind == TeamGroupKind::mentorship);
  _accessSeg->setSelected(kind == TeamGroupKind::access);
  _hint->setText(kind == TeamGroupKind::mentorship
                     ? QStringLiteral("Mentors see their assigned traders; traders get sponsored access.")
                     : QStringLiteral("Sponsored access only — no mentor↔trader routing. Any account type can be added."));
  if (changed) _rebuildSelection();
  _refit();
}

bool GroupEditorDialog::_isSelected(const teams::TeamMember& m) const {
  return std::find(_mentors.begin(), _mentors.end(), m.userId) != _mentors.end() ||
         std::find(_traders.begin(), _traders.end(), m.userId) != _traders.end();
}

void GroupEditorDialog::toggleMember(const teams::TeamMember& m) {
  auto& set = m.role == TeamRole::mentor ? _mentors : _traders;
  const auto it = std::find(set.begin(), set.end(), m.userId);
  if (it != set.end()) set.erase(it);
  else set.push_back(m.userId);
  // The selects keep their open state and query: only their counts change.
  if (_mentorsSelect) {
    RosterSelectParams p = _mentorsSelect->params();
    p.selectedCount = int(_mentors.size());
    _mentorsSelect->setParams(std::move(p));
  }
  if (_tradersSelect) {
    RosterSelectParams p = _tradersSelect->params();
    p.selectedCount = int(_traders.size());
    _tradersSelect->setParams(std::move(p));
  }
  if (_membersSelect) {
    RosterSelectParams p = _membersSelect->params();
    p.selectedCount = int(_mentors.size() + _traders.size());
    _membersSelect->setParams(std::move(p));
  }
  for (auto* s : {_mentorsSelect, _tradersSelect, _membersSelect})
    if (s) s->list()->update();
}

void GroupEditorDialog::_rebuildSelection() {
  auto* box = static_cast<QVBoxLayout*>(_selectBox->layout());
  for (auto* s : {_mentorsSelect, _tradersSelect, _membersSelect})
    if (s) {
      box->removeWidget(s);
      s->deleteLater();
    }
  _mentorsSelect = _tradersSelect = _membersSelect = nullptr;
  while (box->count()) delete box->takeAt(0);
  QPointer<GroupEditorDialog> self(this);
  const auto make = [&](const QString& title, std::vector<teams::TeamMember> roster, int count, bool showRole) {
    RosterSelectParams p;
    p.title = title;
    p.roster = std::move(roster);
    p.isSelected = [self](const teams::TeamMember& x) { return self && self->_isSelected(x); };
    p.onToggle = [self](const teams::TeamMember& x) {
      if (self) self->toggleMember(x);
    };
    p.selectedCount = count;
    p.showRole = showRole;
    auto* s = new RosterCollapsibleSelect(std::move(p), nullptr, _selectBox);
    s->installEventFilter(this);
    return s;
  };
  if (_kind == TeamGroupKind::mentorship) {
    std::vector<teams::TeamMember> mentors, traders;
    for (const auto& m : _roster) (m.role == TeamRole::mentor ? mentors : traders).push_back(m);
    _mentorsSelect = make(QStringLiteral("Mentors"), std::move(mentors), int(_mentors.size()), false);
    _tradersSelect = make(QStringLiteral("Traders"), std::move(traders), int(_traders.size()), false);
    box->addWidget(_mentorsSelect);
    box->addSpacing(12);
    box->addWidget(_tradersSelect);
  } else {
    _membersSelect = make(QStringLiteral("Members"), _roster, int(_mentors.size() + _traders.size()), true);
    box->addWidget(_membersSelect);
  }
  box->addStretch(1);
  _refit();
}

void GroupEditorDialog::_refreshRows() {
  QPointer<GroupEditorDialog> self(this);
  _startRow->setValue(_accessStart ? groupEditorDate(*_accessStart) : QStringLiteral("Not set"),
                      _accessStart ? std::function<void()>([self] {
                        if (!self) return;
                        self->_accessStart.reset();
                        self->_refreshRows();
                      })
                                   : std::function<void()>());
  _endRow->setValue(_accessEnd ? groupEditorDate(*_accessEnd) : QStringLiteral("Not set"),
                    _accessEnd ? std::function<void()>([self] {
                      if (!self) return;
                      self->_accessEnd.reset();
                      self->_refreshRows();
                    })
                               : std::function<void()>());
}

void GroupEditorDialog::pickStart() {
  const TeamTime initial = _accessStart.value_or(teams::teamNow());
  QPointer<GroupEditorDialog> self(this);
  DateTimePickerOptions options;
  options.use24HourFormat = true;
  showDateTimePickerDialog(this, groupEditorMs(initial), options, [self](std::optional<int64_t> ms) {
    if (!self || !ms) return;
    self->_accessStart = TeamTime(std::chrono::milliseconds(*ms));
    self->_refreshRows();
  });
}

void GroupEditorDialog::pickEnd() {
  const TeamTime initial = _accessEnd.value_or(teams::teamNow() + std::chrono::seconds(2592000));
  QPointer<GroupEditorDialog> self(this);
  DateTimePickerOptions options;
  options.use24HourFormat = true;
  showDateTimePickerDialog(this, groupEditorMs(initial), options, [self](std::optional<int64_t> ms) {
    if (!self || !ms) return;
    self->_accessEnd = TeamTime(std::chrono::milliseconds(*ms));
    self->_refreshRows();
  });
}

void GroupEditorDialog::_setError(const QString& text) {
  _error->setText(text);
  _error->setVisible(!text.isEmpty());
  _errorGap->setVisible(!text.isEmpty());
  _refit();
}

void GroupEditorDialog::save() {
  if (_closed) return;
  GroupEditorInput in;
  in.name = _name->text();
  in.description = _desc->toPlainText();
  in.kind = _kind;
  in.traders = _traders;
  in.mentors = _mentors;
  in.accessStart = _accessStart;
  in.accessEnd = _accessEnd;
  if (_existing) in.existingId = _existing->id;
  const GroupSavePlan plan = planGroupSave(in, _notifier.state().groups, _roster);
  if (!plan.error.isEmpty()) {
    _setError(plan.error);
    return;
  }
  if (plan.movedNames.empty()) {
    _commit(plan);
    return;
  }
  QPointer<GroupEditorDialog> self(this);
  teamConfirm(this, groupMoveTitle(_kind), groupMoveMessage(plan.movedNames, _kind, groupEditorQs(plan.name)),
              QStringLiteral("Save"), [self, plan](bool yes) {
                // Not confirmed: the dialog stays open with what was entered.
                if (!yes || !self || self->_closed) return;
                self->_commit(plan);
              });
}

void GroupEditorDialog::_commit(const GroupSavePlan& plan) {
  if (_closed) return;
  _closed = true;
  if (!_existing) {
    _notifier.createGroup(plan.name, plan.description, _kind, _traders, _mentors, _accessStart, _accessEnd);
  } else {
    // A group deleted while its editor was open has nothing left to update.
    const auto& groups = _notifier.state().groups;
    const bool present = std::any_of(groups.begin(), groups.end(),
                                     [&](const teams::TeamGroup& g) { return g.id == _existing->id; });
    if (present) {
      state::TeamNotifier::GroupUpdate u;
      u.name = plan.name;
      // An untouched description stays out of the update; an emptied one is cleared.
      if (_desc->toPlainText() != _initialDescription)
        u.description = teams::FieldChange<std::string>::of(plan.description);
      u.kind = _kind;
      u.traderUserIds = _traders;
      u.mentorUserIds = _mentors;
      u.accessStart = teams::FieldChange<TeamTime>::of(_accessStart);
      u.accessEnd = teams::FieldChange<TeamTime>::of(_accessEnd);
      _notifier.updateGroup(_existing->id, std::move(u));
    }
  }
  if (_close) _close();
}

void GroupEditorDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::surface);
  p.drawRoundedRect(rect(), 12, 12);
}

bool GroupEditorDialog::event(QEvent* e) {
  if (e->type() == QEvent::ParentChange) {
    if (QWidget* p = parentWidget()) p->installEventFilter(this);
    _refit();
  }
  return DialogSurface::event(e);
}

bool GroupEditorDialog::eventFilter(QObject* watched, QEvent* e) {
  // The selects change height as they open and close; the window may be resized.
  if ((watched == parentWidget() && e->type() == QEvent::Resize) ||
      (qobject_cast<RosterCollapsibleSelect*>(watched) && e->type() == QEvent::Resize))
    // After the event: a select's new size is complete only once it has returned.
    QMetaObject::invokeMethod(this, [self = QPointer<GroupEditorDialog>(this)] {
      if (self) self->_refit();
    }, Qt::QueuedConnection);
  return DialogSurface::eventFilter(watched, e);
}

void GroupEditorDialog::_refit() {
  auto* column = layout();
  if (!column) return;
  const int selectsHeight = _selectBox->layout()->sizeHint().height();
  _selectScroll->setFixedHeight(0);
  column->invalidate();
  const int others = column->sizeHint().height();
  int cap = kGroupEditorMaxHeight;
  if (parentWidget()) cap = std::min(cap, std::max(others + 60, parentWidget()->height() - 32));
  const int scrollHeight = std::max(0, std::min(selectsHeight, cap - others));
  _selectScroll->setFixedHeight(scrollHeight);
  setFixedHeight(others + scrollHeight);
  if (QWidget* p = parentWidget()) move((p->width() - width()) / 2, (p->height() - height()) / 2);
}

QWidget* showGroupEditorDialog(QWidget* context, std::vector<teams::TeamMember> roster, state::TeamNotifier& notifier,
                               std::optional<teams::TeamGroup> existing, std::function<void()> onClosed) {
  state::TeamNotifier* n = &notifier;
  return showBlurredDialog(
      context,
      [n, roster = std::move(roster), existing = std::move(existing)](const DialogClose& close) -> QWidget* {
        return new GroupEditorDialog(*n, roster, existing, [close] { close(QVariant(true)); });
      },
      [onClosed = std::move(onClosed)](std::optional<QVariant>) {
        if (onClosed) onClosed();
      });
}

}  // namespace vp

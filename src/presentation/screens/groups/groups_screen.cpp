#include "presentation/screens/groups/groups_screen.h"

#include <QEvent>
#include <QShowEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "domain/utils/date_time_formatter.h"
#include "domain/utils/unicode.h"
#include "presentation/screens/groups/group_actions_menu.h"
#include "presentation/screens/groups/group_editor_dialog.h"
#include "presentation/screens/groups/roster_collapsible_select.h"
#include "presentation/screens/team/team_plus_button.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/kit_accessible.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "presentation/widgets/primary_button.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/team_provider.h"

namespace vp {

namespace {

using teams::TeamGroup;
using teams::TeamGroupKind;
using teams::TeamMember;
using teams::TeamRole;

const QColor kGroupsCountText{0xD4, 0xD4, 0xD4};
constexpr int64_t kGroupsNoEnd = int64_t(1) << 62;

QString groupsQs(const std::string& s) { return QString::fromStdString(s); }

int64_t groupsMs(teams::TeamTime t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

QFont groupsFont(int px, int weight = QFont::Normal) {
  QFont f;
  f.setPixelSize(px);
  f.setWeight(QFont::Weight(weight));
  return f;
}

TeamCellPart groupsText(const QString& text, int px, int weight, const QColor& colour) {
  TeamCellPart p;
  p.text = text;
  p.pixelSize = px;
  p.weight = weight;
  p.colour = colour;
  return p;
}


// The groups icon of the empty state: 64 px, grey at half strength.
class GroupsEmptyIcon : public QWidget {
 public:
  explicit GroupsEmptyIcon(QWidget* parent) : QWidget(parent) { setFixedSize(64, 64); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = colors::withOpacity(colors::secondaryText, 0.5);
    if (materialIconAvailable(QStringLiteral("groups"))) paintMaterialIcon(p, QStringLiteral("groups"), QRectF(rect()), c);
    else paintGlyph(p, Glyph::people, QRectF(rect()), c);
  }
};

QLabel* groupsLabel(const QString& text, int px, int weight, const QColor& colour, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setFont(groupsFont(px, weight));
  l->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(colour.name()));
  return l;
}

}  // namespace

QString windowLabel(const TeamGroup& g, const DateTimeFormatter& formatter) {
  const auto date = [&](teams::TeamTime t) { return groupsQs(formatter.date(groupsMs(t))); };
  if (!g.accessStart && !g.accessEnd) return QStringLiteral("No window");
  if (!g.accessEnd) return QStringLiteral("From ") + date(*g.accessStart);
  if (!g.accessStart) return QStringLiteral("Until ") + date(*g.accessEnd);
  return date(*g.accessStart) + QStringLiteral(" – ") + date(*g.accessEnd);
}

int64_t groupWindowSortKey(const TeamGroup& g) { return g.accessEnd ? groupsMs(*g.accessEnd) : kGroupsNoEnd; }

// ---- the expansion panel ----------------------------------------------------------------------

GroupExpansionPanel::GroupExpansionPanel(state::ProviderContainer& container, TeamGroup group,
                                         std::vector<std::shared_ptr<RosterSelectState>> states, QWidget* parent)
    : QWidget(parent), _container(container), _group(std::move(group)) {
  setObjectName(QStringLiteral("groupExpansionPanel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(28, 4, 16, 14);
  column->setSpacing(0);
  const auto& roster = _container.read(state::teamMembersProvider);
  const auto has = [](const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  const TeamGroup g = _group;
  QPointer<GroupExpansionPanel> self(this);
  const auto add = [&](RosterSelectParams p, size_t stateIndex) {
    auto* s = new RosterCollapsibleSelect(std::move(p), stateIndex < states.size() ? states[stateIndex] : nullptr, this);
    s->installEventFilter(this);
    _selects.push_back(s);
    return s;
  };
  if (g.kind == TeamGroupKind::mentorship) {
    RosterSelectParams mentors;
    mentors.title = QStringLiteral("Mentors");
    for (const auto& m : roster)
      if (m.role == TeamRole::mentor) mentors.roster.push_back(m);
    mentors.isSelected = [g, has](const TeamMember& m) { return has(g.mentorUserIds, m.userId); };
    mentors.onToggle = [self](const TeamMember& m) {
      if (self) self->toggleMentor(m);
    };
    mentors.selectedCount = int(g.mentorUserIds.size());
    column->addWidget(add(std::move(mentors), 0));
    column->addSpacing(8);
    RosterSelectParams traders;
    traders.title = QStringLiteral("Traders");
    for (const auto& m : roster)
      if (m.role == TeamRole::trader) traders.roster.push_back(m);
    traders.isSelected = [g, has](const TeamMember& m) { return has(g.traderUserIds, m.userId); };
    traders.onToggle = [self](const TeamMember& m) {
      if (self) self->toggleTrader(m);
    };
    traders.selectedCount = int(g.traderUserIds.size());
    column->addWidget(add(std::move(traders), 1));
  } else {
    RosterSelectParams members;
    members.title = QStringLiteral("Members");
    members.roster = roster;
    members.showRole = true;
    members.isSelected = [g, has](const TeamMember& m) {
      return has(g.mentorUserIds, m.userId) || has(g.traderUserIds, m.userId);
    };
    members.onToggle = [self](const TeamMember& m) {
      if (self) self->toggleAccess(m);
    };
    members.selectedCount = int(g.mentorUserIds.size() + g.traderUserIds.size());
    column->addWidget(add(std::move(members), 0));
  }
}

QSize GroupExpansionPanel::sizeHint() const {
  int h = 4 + 14;
  // The minimum: a select that grows sets it first, and says so before its maximum follows.
  for (size_t i = 0; i < _selects.size(); ++i) h += _selects[i]->minimumHeight() + (i ? 8 : 0);
  return {600, h};
}

bool GroupExpansionPanel::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Resize && qobject_cast<RosterCollapsibleSelect*>(watched)) emit heightChanged();
  return QWidget::eventFilter(watched, e);
}

// A closed row hides its panel, and the table shows the same panel when the row opens
// again: its lists start afresh then, as a control shown anew.
void GroupExpansionPanel::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (e->spontaneous()) return;
  if (_shownBefore)
    for (auto* s : _selects) s->reset();
  _shownBefore = true;
}

// The lists are read from the state as it is now: the panel may have been built from an
// older copy of the group.
void GroupExpansionPanel::toggleTrader(const TeamMember& m) {
  for (const auto& g : _container.read(state::teamGroupsProvider)) {
    if (g.id != _group.id) continue;
    std::vector<std::string> ids = g.traderUserIds;
    const auto it = std::find(ids.begin(), ids.end(), m.userId);
    if (it != ids.end()) ids.erase(it);
    else ids.push_back(m.userId);
    _container.notifier(state::teamProvider).updateGroup(g.id, {.traderUserIds = std::move(ids)});
    return;
  }
}

void GroupExpansionPanel::toggleMentor(const TeamMember& m) {
  for (const auto& g : _container.read(state::teamGroupsProvider)) {
    if (g.id != _group.id) continue;
    std::vector<std::string> ids = g.mentorUserIds;
    const auto it = std::find(ids.begin(), ids.end(), m.userId);
    if (it != ids.end()) ids.erase(it);
    else ids.push_back(m.userId);
    _container.notifier(state::teamProvider).updateGroup(g.id, {.mentorUserIds = std::move(ids)});
    return;
  }
}

void GroupExpansionPanel::toggleAccess(const TeamMember& m) {
  if (m.role == TeamRole::mentor) toggleMentor(m);
  else toggleTrader(m);
}

// ---- the screen -----------------------------------------------------------------------------------

GroupsScreen::GroupsScreen(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("groupsScreen"));
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(24, 20, 24, 12);
  auto* title = groupsLabel(QStringLiteral("Groups"), 24, QFont::DemiBold, colors::text, body);
  title->setObjectName(QStringLiteral("groupsTitle"));
  header->addWidget(title);
  header->addStretch(1);
  _new = new PrimaryButton(QStringLiteral("New group"), [this] { openNewGroup(); });
  _new->setIcon(Glyph::plus);
  header->addWidget(_new);
  column->addLayout(header);

  _stack = new QStackedWidget(body);
  // The empty state.
  _empty = new QWidget;
  _empty->setObjectName(QStringLiteral("groupsEmptyState"));
  auto* empty = new QVBoxLayout(_empty);
  empty->setContentsMargins(0, 0, 0, 0);
  empty->setSpacing(0);
  empty->addStretch(1);
  empty->addWidget(new GroupsEmptyIcon(_empty), 0, Qt::AlignHCenter);
  empty->addSpacing(16);
  empty->addWidget(groupsLabel(QStringLiteral("No groups yet"), 16, QFont::Medium, colors::secondaryText, _empty), 0,
                   Qt::AlignHCenter);
  empty->addSpacing(8);
  auto* lines = new QWidget(_empty);
  lines->setFixedWidth(480);
  auto* linesColumn = new QVBoxLayout(lines);
  linesColumn->setContentsMargins(0, 0, 0, 0);
  linesColumn->setSpacing(4);
  for (const QString& text :
       {QStringLiteral("Groups bundle traders with mentors and an optional access window so mentoring runs in cohorts, "
                       "not one connection at a time."),
        QStringLiteral("Pick Mentorship (full two-way) or Access-only (read-only oversight) per group.")}) {
    auto* l = groupsLabel(QStringLiteral("<div style=\"line-height:140%\">") + text.toHtmlEscaped() + QStringLiteral("</div>"),
                          13, QFont::Normal, colors::secondaryText, lines);
    l->setTextFormat(Qt::RichText);
    l->setAlignment(Qt::AlignHCenter);
    l->setWordWrap(true);
    linesColumn->addWidget(l);
  }
  // Centred between stretches rather than by alignment: a vertical layout asks an aligned
  // item its height for the layout's full width, which wraps the lines at 480 short.
  auto* centred = new QHBoxLayout;
  centred->setContentsMargins(0, 0, 0, 0);
  centred->addStretch(1);
  centred->addWidget(lines);
  centred->addStretch(1);
  empty->addLayout(centred);
  empty->addSpacing(24);
  _emptyButton = new TeamPlusButton(QStringLiteral("New group"), 16, 10, [this](QWidget*) { openNewGroup(); }, _empty);
  _emptyButton->setObjectName(QStringLiteral("groupsEmptyNewButton"));
  empty->addWidget(_emptyButton, 0, Qt::AlignHCenter);
  empty->addStretch(1);
  _stack->addWidget(_empty);

  // The table, scrolling as a whole.
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("groupsContent"));
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(24, 0, 24, 24);
  stack->setSpacing(0);
  _table = new GroupsTable(content);
  _table->setObjectName(QStringLiteral("groupsTable"));
  stack->addWidget(_table);
  stack->addStretch(1);
  _scroll = new QScrollArea;
  makePageScroll(_scroll);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  _scroll->viewport()->setAutoFillBackground(false);
  _scroll->setWidget(content);
  content->setAutoFillBackground(false);  // the scroll area turns it on
  _stack->addWidget(_scroll);
  column->addWidget(_stack, 1);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new CenteredContent(body, 1000));

  _subs.push_back(_container.listen(state::teamProvider, [this](const auto&) { rebuild(); }));
  _subs.push_back(_container.listen(state::dateTimeFormatterProvider, [this](const auto&) { rebuild(); }));
  rebuild();
}

GroupsScreen::~GroupsScreen() = default;

bool GroupsScreen::showsEmptyState() const { return _stack->currentWidget() == _empty; }

GroupExpansionPanel* GroupsScreen::panelFor(const std::string& groupId) const {
  for (auto* p : _table->findChildren<GroupExpansionPanel*>(Qt::FindDirectChildrenOnly))
    if (p->groupId() == groupId && p->isVisibleTo(_table) && _table->expandedKeys().count(groupId)) return p;
  return nullptr;
}

void GroupsScreen::openNewGroup() {
  showGroupEditorDialog(this, _container.read(state::teamMembersProvider), _container.notifier(state::teamProvider));
}

std::vector<TeamColumn<TeamGroup>> GroupsScreen::_columns() {
  const DateTimeFormatter formatter = _container.read(state::dateTimeFormatterProvider);
  std::vector<TeamColumn<TeamGroup>> cols(6);
  cols[group] = {QStringLiteral("Group"), 3,
                 [](const TeamGroup& g) {
                   TeamCell c;
                   c.parts.push_back(groupsText(groupsQs(g.name), 13, QFont::Medium, colors::text));
                   // A description that is there but empty still takes its line.
                   if (g.description)
                     c.parts.push_back(groupsText(groupsQs(*g.description), 11, QFont::Normal, colors::secondaryText));
                   return c;
                 },
                 [](const TeamGroup& g) -> TeamSortKey { return toLowerUtf8(g.name); }, std::nullopt, false};
  cols[type] = {QStringLiteral("Type"), 2,
                [](const TeamGroup& g) {
                  return g.kind == TeamGroupKind::mentorship ? TeamCell::pill(QStringLiteral("Mentorship"), colors::accent)
                                                             : TeamCell::pill(QStringLiteral("Access-only"), colors::secondaryText);
                },
                [](const TeamGroup& g) -> TeamSortKey { return int64_t(g.kind); }, std::nullopt, false};
  const auto count = [](size_t n) {
    TeamCellPart p = groupsText(QString::number(n), 12, QFont::Normal, kGroupsCountText);
    p.tabular = true;
    return TeamCell{{p}};
  };
  cols[traders] = {QStringLiteral("Traders"), 1, [count](const TeamGroup& g) { return count(g.traderUserIds.size()); },
                   [](const TeamGroup& g) -> TeamSortKey { return int64_t(g.traderUserIds.size()); }, std::nullopt, false};
  cols[mentors] = {QStringLiteral("Mentors"), 1, [count](const TeamGroup& g) { return count(g.mentorUserIds.size()); },
                   [](const TeamGroup& g) -> TeamSortKey { return int64_t(g.mentorUserIds.size()); }, std::nullopt, false};
  cols[window] = {QStringLiteral("Access window"), 3,
                  [formatter](const TeamGroup& g) {
                    return TeamCell{{groupsText(windowLabel(g, formatter), 13, QFont::Normal, kGroupsCountText)}};
                  },
                  [](const TeamGroup& g) -> TeamSortKey { return groupWindowSortKey(g); }, std::nullopt, false};
  cols[status] = {QStringLiteral("Status"), 1,
                  [](const TeamGroup& g) {
                    return g.disabled ? TeamCell::pill(QStringLiteral("Disabled"), colors::secondaryText)
                                      : TeamCell::pill(QStringLiteral("Active"), colors::accent);
                  },
                  [](const TeamGroup& g) -> TeamSortKey { return int64_t(g.disabled ? 1 : 0); }, std::nullopt, false};
  return cols;
}

QWidget* GroupsScreen::_panel(const TeamGroup& g) {
  // Built during a rebuild: the row stays open, so its selects keep their state. Built
  // otherwise: the row was just opened, and its selects start closed with no query.
  auto& states = _selectStates[g.id];
  const size_t wanted = g.kind == TeamGroupKind::mentorship ? 2 : 1;
  if (!_rebuilding || states.size() != wanted) {
    states.clear();
    for (size_t i = 0; i < wanted; ++i) states.push_back(std::make_shared<RosterSelectState>());
  }
  auto* panel = new GroupExpansionPanel(_container, g, states);
  QPointer<GroupsTable> table(_table);
  connect(
      panel, &GroupExpansionPanel::heightChanged, this,
      [table] {
        if (table) table->refitPanels();
      },
      Qt::QueuedConnection);
  return panel;
}

void GroupsScreen::rebuild() {
  const auto& groups = _container.read(state::teamGroupsProvider);
  if (groups.empty()) {
    _stack->setCurrentWidget(_empty);
  } else {
    _stack->setCurrentWidget(_scroll);
  }
  // The states of rows that are no longer open are dropped.
  for (auto it = _selectStates.begin(); it != _selectStates.end();)
    it = _table->expandedKeys().count(it->first) ? std::next(it) : _selectStates.erase(it);
  state::ProviderContainer* c = &_container;
  QPointer<GroupsScreen> self(this);
  _rebuilding = true;
  _table->setTable(
      _columns(), groups,
      [c, self](const TeamGroup& g) { return GroupActionsMenu::cell(*c, self.data(), g); }, QString(), true,
      [](const TeamGroup& g) { return g.id; }, [self](const TeamGroup& g) -> QWidget* { return self ? self->_panel(g) : nullptr; });
  _rebuilding = false;
}

void GroupsScreen::paintEvent(QPaintEvent*) {}

void GroupsScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!e->spontaneous()) state::refreshTeamLive(_container);
}

}  // namespace vp

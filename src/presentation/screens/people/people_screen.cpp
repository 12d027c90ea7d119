#include "presentation/screens/people/people_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

#include "domain/utils/unicode.h"
#include "presentation/screens/people/add_people_dialog.h"
#include "presentation/screens/people/member_actions_menu.h"
#include "presentation/screens/people/team_kpi_bar.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/kit_accessible.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "presentation/widgets/primary_button.h"
#include "state/providers/clipboard_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/team_provider.h"

namespace vp {

namespace {

using people::PeopleRow;
using teams::TeamMemberStatus;
using teams::TeamPeopleFilter;
using teams::TeamTypeFilter;

const QColor kPeopleAmber{0xF5, 0xB9, 0x45};
const QColor kPeopleGrey{0x9E, 0x9E, 0xA3};

QString peopleQs(const std::string& s) { return QString::fromStdString(s); }

TeamCell peopleStatusPill(TeamMemberStatus shown) {
  switch (shown) {
    case TeamMemberStatus::active: return TeamCell::pill(QStringLiteral("Active"), colors::accent);
    case TeamMemberStatus::expiring: return TeamCell::pill(QStringLiteral("Expiring"), kPeopleAmber);
    case TeamMemberStatus::expired: return TeamCell::pill(QStringLiteral("Expired"), colors::error);
    case TeamMemberStatus::suspended: return TeamCell::pill(QStringLiteral("Suspended"), kPeopleGrey);
  }
  return {};
}

// A person who has not said yes reads as such: the team sees nothing of theirs until then.
TeamCell peopleStatusCell(const PeopleRow& r) {
  if (r.shown != TeamMemberStatus::suspended) {
    if (r.member.consent == teams::TeamConsent::pending) return TeamCell::pill(QStringLiteral("Invited"), kPeopleAmber);
    if (r.member.consent == teams::TeamConsent::declined) return TeamCell::pill(QStringLiteral("Declined"), kPeopleGrey);
  }
  return peopleStatusPill(r.shown);
}

// `_typeChip`: the kinds as a pill, or a dash for a member in no group.
TeamCell peopleTypeChip(const people::PeopleKinds& k) {
  if (k.mentorship && k.access) return TeamCell::pill(QStringLiteral("Both"), kPeopleAmber);
  if (k.mentorship) return TeamCell::pill(QStringLiteral("Mentorship"), colors::accent);
  if (k.access) return TeamCell::pill(QStringLiteral("Access-only"), kPeopleGrey);
  return TeamCell::muted(QStringLiteral("—"));
}

}  // namespace

PeopleScreen::PeopleScreen(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("peopleScreen"));
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 24, 0, 0);
  column->setSpacing(16);

  auto* titleRow = new QHBoxLayout;
  titleRow->setContentsMargins(0, 0, 0, 0);
  auto* title = new QLabel(QStringLiteral("People"), body);
  title->setObjectName(QStringLiteral("peopleTitle"));
  QFont tf = title->font();
  tf.setPixelSize(22);
  tf.setWeight(QFont::DemiBold);
  title->setFont(tf);
  title->setStyleSheet(QStringLiteral("color: #F5F5F7; background: transparent;"));
  titleRow->addWidget(title);
  titleRow->addStretch(1);
  _add = new PrimaryButton(QStringLiteral("Add people"), [this] {
    showAddPeopleDialog(this, _container.notifier(state::teamProvider));
  });
  _add->setIcon(Glyph::plus);
  titleRow->addWidget(_add);
  column->addLayout(titleRow);

  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("peopleContent"));
  // Opaque: a rebuilt table or a closed menu is painted over the screen's own colour.
  content->setAutoFillBackground(true);
  QPalette surface = content->palette();
  surface.setColor(QPalette::Window, colors::surface);
  content->setPalette(surface);
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(0, 0, 0, 24);
  stack->setSpacing(0);
  _banner = new ExpiringBanner(_container, content);
  stack->addWidget(_banner);
  _kpis = new TeamKpiBar(_container, content);
  stack->addWidget(_kpis);
  stack->addSpacing(16);
  _table = new PeopleTable(content);
  _table->setObjectName(QStringLiteral("peopleTable"));
  stack->addWidget(_table);
  stack->addStretch(1);

  _scroll = new QScrollArea(body);
  makePageScroll(_scroll);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  _scroll->viewport()->setAutoFillBackground(true);
  _scroll->viewport()->setPalette(surface);
  _scroll->setWidget(content);
  column->addWidget(_scroll, 1);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 0, 24, 0);
  outer->addWidget(new CenteredContent(body, 1000));

  // One rebuild per change: the roster and the groups arrive together in the team state.
  _subs.push_back(_container.listen(state::teamProvider, [this](const auto&) { rebuild(); }));
  _subs.push_back(_container.listen(state::teamPeopleFilterProvider, [this](const auto&) { rebuild(); }));
  _subs.push_back(_container.listen(state::teamPeopleTypeProvider, [this](const auto&) { rebuild(); }));
  _subs.push_back(_container.listen(state::teamPeopleGroupFilterProvider, [this](const auto&) { rebuild(); }));
  _subs.push_back(_container.listen(state::dateTimeFormatterProvider, [this](const auto&) { rebuild(); }));
  rebuild();
}

PeopleScreen::~PeopleScreen() = default;

bool PeopleScreen::showsMember(const std::string& userId) const {
  for (int i = 0; i < _table->rowCount(); ++i)
    if (_table->rowAt(i).member.userId == userId) return true;
  return false;
}

void PeopleScreen::_copy(const std::string& text, const QString& what) {
  if (auto clipboard = _container.read(state::clipboardProvider)) clipboard->setText(text);
  showSnackBar(this, what + QStringLiteral(" copied"), kPeopleCopySnackMs, colors::elevated);
}

std::vector<TeamColumn<PeopleRow>> PeopleScreen::_columns(
    const std::shared_ptr<const std::vector<teams::TeamGroup>>& groups) {
  using state::teamPeopleFilterProvider;
  using state::teamPeopleGroupFilterProvider;
  using state::teamPeopleTypeProvider;
  const DateTimeFormatter formatter = _container.read(state::dateTimeFormatterProvider);
  const TeamPeopleFilter status = _container.read(teamPeopleFilterProvider);
  const TeamTypeFilter type = _container.read(teamPeopleTypeProvider);
  const std::set<std::string> groupFilter = _container.read(teamPeopleGroupFilterProvider);
  QPointer<PeopleScreen> self(this);
  state::ProviderContainer* c = &_container;

  std::vector<TeamColumn<PeopleRow>> cols(7);
  cols[name] = {QStringLiteral("Name"), 3,
                [self](const PeopleRow& r) {
                  TeamCellPart n;
                  n.text = peopleQs(r.member.displayName);
                  n.pixelSize = 13;
                  n.weight = QFont::Medium;
                  n.colour = colors::text;
                  n.tooltip = QStringLiteral("Click to copy name");
                  const std::string displayName = r.member.displayName, email = r.member.email;
                  n.onClick = [self, displayName](const TeamCellHit&) {
                    if (self) self->_copy(displayName, QStringLiteral("Name"));
                  };
                  TeamCellPart e;
                  e.text = peopleQs(r.member.email);
                  e.pixelSize = 11;
                  e.colour = colors::secondaryText;
                  e.tooltip = QStringLiteral("Click to copy email");
                  e.onClick = [self, email](const TeamCellHit&) {
                    if (self) self->_copy(email, QStringLiteral("Email"));
                  };
                  return TeamCell{{n, e}};
                },
                [](const PeopleRow& r) -> TeamSortKey { return people::nameSortKey(r.member); }, std::nullopt, false};
  cols[role] = {QStringLiteral("Role"), 1,
                [](const PeopleRow& r) { return TeamCell::muted(peopleQs(people::roleText(r.member))); },
                [](const PeopleRow& r) -> TeamSortKey { return people::roleText(r.member); }, std::nullopt, false};

  // The group menu: "All", the groups by name (lower case), "(no group)".
  std::vector<TeamColumnMenuEntry> groupMenu;
  groupMenu.push_back({QStringLiteral("All"), groupFilter.empty(),
                       [c] { c->notifier(teamPeopleGroupFilterProvider).set({}); }});
  std::vector<const teams::TeamGroup*> byName;
  for (const auto& g : *groups) byName.push_back(&g);
  std::stable_sort(byName.begin(), byName.end(), [](const teams::TeamGroup* a, const teams::TeamGroup* b) {
    return toLowerUtf8(a->name) < toLowerUtf8(b->name);
  });
  auto toggle = [c](const std::string& id) {
    return [c, id] {
      auto& holder = c->notifier(teamPeopleGroupFilterProvider);
      std::set<std::string> next = holder.state();
      if (!next.erase(id)) next.insert(id);
      holder.set(std::move(next));
    };
  };
  for (const auto* g : byName) groupMenu.push_back({peopleQs(g->name), groupFilter.count(g->id) > 0, toggle(g->id)});
  groupMenu.push_back({QStringLiteral("(no group)"), groupFilter.count(people::kUngrouped) > 0,
                       toggle(people::kUngrouped)});
  cols[group] = {QStringLiteral("Group"), 2,
                 [groups](const PeopleRow& r) {
                   if (r.groupIndexes.empty()) return TeamCell::muted(QStringLiteral("—"));
                   QString joined;
                   for (size_t i = 0; i < r.groupIndexes.size(); ++i) {
                     if (i) joined += QStringLiteral(" · ");
                     joined += peopleQs((*groups)[r.groupIndexes[i]].name);
                   }
                   return TeamCell::muted(joined);
                 },
                 [groups](const PeopleRow& r) -> TeamSortKey { return people::groupSortKey(r, *groups); },
                 std::move(groupMenu), !groupFilter.empty()};

  std::vector<TeamColumnMenuEntry> typeMenu;
  const std::pair<const char*, TeamTypeFilter> types[] = {{"All", TeamTypeFilter::all},
                                                          {"Mentorship", TeamTypeFilter::mentorship},
                                                          {"Access-only", TeamTypeFilter::access},
                                                          {"Both", TeamTypeFilter::both}};
  for (const auto& [label, v] : types) {
    const TeamTypeFilter value = v;
    typeMenu.push_back({QString::fromUtf8(label), type == value, [c, value] { c->notifier(teamPeopleTypeProvider).set(value); }});
  }
  cols[PeopleScreen::type] = {QStringLiteral("Type"), 2, [](const PeopleRow& r) { return peopleTypeChip(r.kinds); },
                      [](const PeopleRow& r) -> TeamSortKey { return int64_t(people::_typeRank(r.kinds)); },
                      std::move(typeMenu), type != TeamTypeFilter::all};

  cols[mentor] = {QStringLiteral("Mentor"), 2,
                  [](const PeopleRow& r) {
                    if (r.member.role == teams::TeamRole::mentor) return TeamCell::muted(QStringLiteral("—"));
                    return TeamCell::muted(r.member.mentorName ? peopleQs(*r.member.mentorName)
                                                               : QStringLiteral("Unassigned"));
                  },
                  [](const PeopleRow& r) -> TeamSortKey { return people::mentorSortKey(r.member); }, std::nullopt, false};
  cols[accessUntil] = {QStringLiteral("Access until"), 2,
                       [formatter](const PeopleRow& r) {
                         if (!r.member.accessUntil) return TeamCell::muted(QStringLiteral("No expiry"));
                         const int64_t ms = people::accessUntilSortKey(r.member);
                         return TeamCell::muted(peopleQs(formatter.date(ms)));
                       },
                       [](const PeopleRow& r) -> TeamSortKey { return people::accessUntilSortKey(r.member); }, std::nullopt, false};

  std::vector<TeamColumnMenuEntry> statusMenu;
  const std::pair<const char*, TeamPeopleFilter> statuses[] = {{"Active", TeamPeopleFilter::active},
                                                               {"Suspended", TeamPeopleFilter::suspended},
                                                               {"Expired", TeamPeopleFilter::expired},
                                                               {"All", TeamPeopleFilter::all}};
  for (const auto& [label, v] : statuses) {
    const TeamPeopleFilter value = v;
    statusMenu.push_back({QString::fromUtf8(label), status == value,
                          [c, value] { c->notifier(teamPeopleFilterProvider).set(value); }});
  }
  const bool statusMark =
      status == TeamPeopleFilter::suspended || status == TeamPeopleFilter::expired || status == TeamPeopleFilter::all;
  cols[PeopleScreen::status] = {QStringLiteral("Status"), 1, [](const PeopleRow& r) { return peopleStatusCell(r); },
                        [](const PeopleRow& r) -> TeamSortKey { return int64_t(people::statusRank(r.shown)); },
                        std::move(statusMenu), statusMark};
  return cols;
}

void PeopleScreen::rebuild() {
  const teams::TeamTime now = teams::teamNow();
  const int threshold = _container.read(state::teamExpiringThresholdProvider);
  auto groups = std::make_shared<const std::vector<teams::TeamGroup>>(_container.read(state::teamGroupsProvider));
  people::PeopleFilters filters{_container.read(state::teamPeopleFilterProvider),
                                _container.read(state::teamPeopleTypeProvider),
                                _container.read(state::teamPeopleGroupFilterProvider)};
  std::vector<PeopleRow> rows =
      people::peopleRows(_container.read(state::teamMembersProvider), *groups, filters, threshold, now);
  state::ProviderContainer* c = &_container;
  _table->setTable(
      _columns(groups), std::move(rows),
      [c, self = QPointer<PeopleScreen>(this)](const PeopleRow& r) {
        return MemberActionsMenu::cell(*c, self.data(), r.member);
      },
      QStringLiteral("No members match this filter."), true);
}

void PeopleScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!e->spontaneous()) state::refreshTeamLive(_container);
}

void PeopleScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), colors::surface);
}

}  // namespace vp

/*
 * Lays out the mentoring tables: a trader's mentors and team rows, a mentor's mentees, and
 * collapsible team groups. Headers and rows add their cells through the same helpers with matching
 * stretch numbers, which is what lines the columns up, so a change on one side has to be made on
 * the other. Personal mentor rows, mentee rows and the oversight row subscribe to providers in the
 * container and re-read them on a change, while the tables are filled once, at construction. Taps
 * lead to a share dialog, a mentee's route, or a confirmed disconnect through the mentor service.
 */
#include "presentation/widgets/clickable.h"
#include "presentation/screens/mentoring/widgets/mentorship_tables.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "presentation/screens/mentoring/share_dialogs.h"
#include "presentation/screens/mentoring/widgets/mentor_initials.h"
#include "presentation/screens/team/team_dialogs.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/elided_label.h"
#include "presentation/widgets/storage_mode_transition.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/team_provider.h"
#include "state/providers/trade_comments_provider.h"

namespace vp {
namespace {

const QColor kTablesMutedGrey{0x6B, 0x6B, 0x70};

int64_t tablesMs(teams::TeamTime t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}
QString tablesDate(state::ProviderContainer& c, teams::TeamTime t) {
  return QString::fromStdString(c.read(state::dateTimeFormatterProvider).date(tablesMs(t)));
}
QString tablesRange(state::ProviderContainer& c, teams::TeamTime a, teams::TeamTime b) {
  return QString::fromStdString(c.read(state::dateTimeFormatterProvider).dateRange(tablesMs(a), tablesMs(b)));
}

// Proportional cells: the stretch alone decides the width, never the content.
void tablesCell(QHBoxLayout* row, QWidget* cell, int stretch) {
  // The policy is read, changed and written back so that the cell's vertical behaviour survives.
  // Stretches only mean something relative to each other: with 28, 10, 10, 10 and 18 (76 in all)
  // and 760 px to share, the name gets 280 px, each count 100 and the last column 180.
  QSizePolicy p = cell->sizePolicy();
  p.setHorizontalPolicy(QSizePolicy::Ignored);
  p.setHorizontalStretch(stretch);
  cell->setSizePolicy(p);
  // Adding the cell also makes the row's widget its parent and owner, so callers can create cells
  // without one.
  row->addWidget(cell, stretch);
}
// The fixed 56 px column at the end of a row. With null content it holds the two stretches alone,
// so a header or a team's mentee row still reserves the same width as a row with a button.
QWidget* tablesActionColumn(QWidget* content) {
  auto* box = new QWidget;
  box->setFixedWidth(56);
  auto* l = new QHBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  l->addStretch();
  if (content) l->addWidget(content);
  l->addStretch();
  return box;
}
QHBoxLayout* tablesRowLayout(QWidget* row) {
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(14, 8, 14, 8);
  // No implicit spacing: gaps between columns are added by hand where a table wants them, and must
  // then be added in its header as well.
  l->setSpacing(0);
  return l;
}

// `_Header`: capitals over a 1 px rule.
class TablesHeader : public QWidget {
 public:
  explicit TablesHeader(QWidget* parent = nullptr) : QWidget(parent) { _row = tablesRowLayout(this); }
  void cell(const QString& title, int stretch, bool centred = false) {
    auto* l = mentoringLabel(title.toUpper(), 10, QFont::DemiBold, colors::secondaryText);
    QFont f = l->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    l->setFont(f);
    if (centred) l->setAlignment(Qt::AlignCenter);
    tablesCell(_row, l, stretch);
  }
  void action() { _row->addWidget(tablesActionColumn(nullptr)); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), colors::divider);
  }

 private:
  QHBoxLayout* _row;
};

// `_CompanyAvatar`: a green tile with a building.
class TablesCompanyAvatar : public QWidget {
 public:
  TablesCompanyAvatar(int w, int h, QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(w, h); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::accent, 0.2));
    p.drawRoundedRect(rect(), 6, 6);
    // The icon takes 0.6 of the shorter side: in a 28 x 24 tile s is 14.4, placed at x = 6.8 and y
    // = 4.8.
    const double s = std::min(width(), height()) * 0.6;
    paintMaterialIcon(p, QStringLiteral("business"), QRectF((width() - s) / 2, (height() - s) / 2, s, s),
                      colors::accent);
  }
};

// `_NameCell`: an avatar, 10 px, the name in one line, and an optional grey suffix.
QWidget* tablesNameCell(QWidget* avatar, ElidedLabel** nameOut, const QString& name, const QString& suffix = {}) {
  // nameOut, when not null, receives the label so that a row can change the name later; the label
  // stays owned by the cell. Rows with a fixed team name pass null.
  auto* cell = new QWidget;
  auto* l = new QHBoxLayout(cell);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(10);
  l->addWidget(avatar);
  auto* label = new ElidedLabel(name, mentoringFont(13, QFont::Medium), colors::text, cell);
  label->setObjectName(QStringLiteral("nameLabel"));
  // Qt treats a minimum of 0 as unset and falls back on the size hint, so 1 is what lets the label
  // shrink almost to nothing.
  label->setMinimumWidth(1);
  if (suffix.isEmpty()) {
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->addWidget(label, 1);
  } else {
    // Both as wide as their text, shrinking to an ellipsis when the cell is short: ignored
    // hints would leave them no room beside the stretch.
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    line->addWidget(label);
    auto* tail = new ElidedLabel(QStringLiteral(" ") + suffix, mentoringFont(13), kTablesMutedGrey, cell);
    tail->setObjectName(QStringLiteral("nameSuffix"));
    tail->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    tail->setMinimumWidth(1);
    line->addWidget(tail);
    line->addStretch(1);
    l->addLayout(line, 1);
  }
  if (nameOut) *nameOut = label;
  return cell;
}

QWidget* tablesAutoShareText(const QString& text) {
  auto* l = mentoringElided(text, 12, QFont::Normal, colors::secondaryText);
  QFont f = l->font();
  f.setItalic(true);
  l->setFont(f);
  l->setObjectName(QStringLiteral("autoShareText"));
  return l;
}

QWidget* tablesTeamShield(const QString& tooltip) {
  auto* icon = new MentoringIcon(QStringLiteral("shield"), 16, colors::secondaryText);
  // MentoringIcon lets mouse events through by default; the tooltip needs the icon itself to be
  // found under the cursor, so that is turned off here.
  icon->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  icon->setToolTip(tooltip);
  icon->setObjectName(QStringLiteral("teamShield"));
  return icon;
}

// `_HoverPill`: a small green label in a tinted box; a tap runs its action.
class TablesHoverPill : public HoverTapSurface {
 public:
  TablesHoverPill(const QString& label, std::function<void()> onTap, QWidget* parent = nullptr)
      : HoverTapSurface(std::move(onTap), parent), _label(label) {
    setObjectName(QStringLiteral("hoverPill"));
    setCursor(Qt::PointingHandCursor);
    // Must be the same font as in paintEvent, or the width no longer fits the text. The added 20
    // px leave 10 on each side: a label 38 px wide makes a 58 px pill.
    const QFontMetrics fm(mentoringFont(12, QFont::Medium));
    setFixedSize(fm.horizontalAdvance(label) + 20, 24);
  }
  QString label() const { return _label; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors::withOpacity(colors::accent, _hovered ? 0.45 : 0.3), 1));
    p.setBrush(colors::withOpacity(colors::accent, _hovered ? 0.16 : 0.08));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setPen(colors::accent);
    p.setFont(mentoringFont(12, QFont::Medium));
    p.drawText(rect(), Qt::AlignCenter, _label);
  }

 private:
  QString _label;
};

// `_ShareControls`: "Trade", "Setup", "Research".
QWidget* tablesShareControls(state::ProviderContainer& container, const db::MentorRelationship& rel,
                             std::vector<std::string> extra) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("shareControls"));
  auto* l = new QHBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(8);
  const std::pair<const char*, MentorShareKind> kinds[] = {
      {"Trade", MentorShareKind::trade}, {"Setup", MentorShareKind::setup}, {"Research", MentorShareKind::research}};
  // A guarded pointer, because the pill's action uses the box as the dialog's context and must do
  // nothing once the box is gone.
  QPointer<QWidget> self(box);
  for (const auto& [label, kind] : kinds) {
    // The relationship and the extra ids are copied into each action, as the objects passed in may
    // be gone before a tap. The container is held by reference and has to outlive the pills. kind
    // = kind makes a plain copy, since C++17 doesn't allow a structured binding to be captured by
    // name.
    l->addWidget(new TablesHoverPill(QString::fromUtf8(label), [self, &container, rel, extra, kind = kind] {
      if (self) openMentorShareDialog(kind, self, container, rel, extra);
    }));
  }
  l->addStretch();
  return box;
}

// `_DisconnectButton`: a red link-off icon, red tint while hovered.
class TablesDisconnectButton : public QWidget {
 public:
  TablesDisconnectButton(int w, int h, std::function<void()> onTap, QWidget* parent = nullptr)
      : QWidget(parent), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("disconnectButton"));
    setFixedSize(w, h);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Disconnect"));
  }

 protected:
  void enterEvent(QEnterEvent*) override { _hovered = true; update(); }
  void leaveEvent(QEvent*) override { _hovered = false; update(); }
  // Accepting the press and the release keeps them from reaching the row, where a mentee row would
  // take the click as a request to open the mentee.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    e->accept();
    // The widget that took the press also gets the release, wherever the pointer is by then, so
    // the bounds check lets a user cancel by dragging off before letting go.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_hovered) {
      p.setPen(Qt::NoPen);
      p.setBrush(colors::withOpacity(colors::error, 0.1));
      p.drawRoundedRect(rect(), 6, 6);
    }
    paintMaterialIcon(p, QStringLiteral("link_off"), QRectF((width() - 16) / 2.0, (height() - 16) / 2.0, 16, 16),
                      colors::error);
  }

 private:
  std::function<void()> _onTap;
  bool _hovered = false;
};

// Both sides' disconnect: confirm, one service call, the red snack bar while the row lives.
void tablesDisconnect(QWidget* row, state::ProviderContainer& container, const QString& title, const QString& text,
                      const std::string& relationshipId, bool cleanUpAfter) {
  // The answer and the service's result both arrive through callbacks, and the row may be deleted
  // by then, so only a guarded pointer to it is carried along.
  QPointer<QWidget> alive(row);
  teamConfirm(
      row, title, text, QStringLiteral("Disconnect"),
      [alive, &container, relationshipId, cleanUpAfter](bool yes) {
        if (!yes) return;
        auto service = container.read(state::mentorServiceProvider);
        if (!service) return;
        service->disconnect(relationshipId, [alive, &container, cleanUpAfter](std::exception_ptr error) {
          if (!error) {
            // Runs whether or not the row still exists, because it needs only the container. The
            // trader's side passes true for cleanUpAfter and the mentor's side false.
            if (cleanUpAfter) maybeCleanupCloudAfterMentorDisconnect(container);
            return;
          }
          if (!alive) return;
          // An error text of "Exception: offline" shows as "Disconnect failed: offline".
          showSnackBar(alive, QStringLiteral("Disconnect failed: ") + mentoringFailureText(error, true),
                       SnackKind::failure);
        });
      },
      kTeamDestructiveColor);
}

// `_CountCell`: "—" in grey for 0, else the number in white; centred.
QLabel* tablesCountCell() {
  auto* l = mentoringLabel(QStringLiteral("—"), 13, QFont::Normal, kTablesMutedGrey, nullptr, true);
  l->setObjectName(QStringLiteral("countCell"));
  l->setAlignment(Qt::AlignCenter);
  return l;
}
void tablesSetCount(QLabel* l, size_t count) {
  l->setText(count == 0 ? QStringLiteral("—") : QString::number(qulonglong(count)));
  l->setFont(mentoringFont(13, count == 0 ? QFont::Normal : QFont::Medium, true));
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, count == 0 ? kTablesMutedGrey : colors::text);
  l->setPalette(pal);
}

// A mentee row of either mentor table: name, three counts, hover tint; a tap outside the
// disconnect button opens the mentee.
class TablesMenteeRow : public QWidget {
 public:
  TablesMenteeRow(state::ProviderContainer& container, db::MentorRelationship rel, MentoringNavigate navigate,
                  bool team, QWidget* parent = nullptr)
      : QWidget(parent), _container(container), _rel(std::move(rel)), _navigate(std::move(navigate)) {
    setObjectName(QStringLiteral("menteeRow"));
    setProperty("menteeId", QString::fromStdString(_rel.menteeId));
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    auto* row = tablesRowLayout(this);
    // rel has been moved into _rel by now, so everything from here on reads _rel. The id preview
    // stands in for the name until _refresh, at the end of the constructor, reads the display
    // name.
    const QString name = _safeIdPreview(_rel.menteeId);
    _avatar = new MentoringInitialsDisc(28, 11, mentorInitials(name));
    tablesCell(row, tablesNameCell(_avatar, &_name, name), 28);
    // The loop variable refers to the array slot itself, so the cell made here is stored in
    // _counts. The slots are in the header's order: trades, setups, research.
    for (QLabel*& c : _counts) {
      // Team rows sit under a section bar that puts 12 px before each of its later columns, so the
      // same gaps are repeated here.
      if (team) row->addSpacing(12);
      c = tablesCountCell();
      tablesCell(row, c, 10);
    }
    if (team) {
      row->addSpacing(12);
      // An empty cell keeps the place of the bar's access window, and the empty action column that
      // of its last column; a team link offers no disconnect here.
      tablesCell(row, new QWidget, 18);
      row->addWidget(tablesActionColumn(nullptr));
    } else {
      tablesCell(row,
                 mentoringElided(QStringLiteral("from ") + mentoringDate(container, _rel.createdAt), 12, QFont::Normal,
                                 colors::secondaryText),
                 18);
      auto* button = new TablesDisconnectButton(32, 32, [this] {
        tablesDisconnect(this, _container, QStringLiteral("Disconnect mentee?"),
                         QStringLiteral("They will no longer share their data with you. You can send a new invite "
                                        "code if you want to reconnect later."),
                         _rel.id, false);
      });
      row->addWidget(tablesActionColumn(button));
    }
    const std::string id = _rel.menteeId;
    // Each callback ignores its argument and calls _refresh, which re-reads all four providers, so
    // it doesn't matter which one changed. The name label, the avatar and the count cells have to
    // exist before the first call.
    _subs.push_back(container.listen(state::userDisplayNameProvider(id), [this](const std::string&) { _refresh(); }));
    _subs.push_back(container.listen(state::menteeTradesBySheetProvider(id), [this](const auto&) { _refresh(); }));
    _subs.push_back(container.listen(state::menteeSetupsProvider(id), [this](const auto&) { _refresh(); }));
    _subs.push_back(container.listen(state::menteeStudiesProvider(id), [this](const auto&) { _refresh(); }));
    _refresh();
  }

 protected:
  void enterEvent(QEnterEvent*) override { _hovered = true; update(); }
  void leaveEvent(QEvent*) override { _hovered = false; update(); }
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The press has to be accepted above for this release to arrive. The route ends in the
    // mentee's full id, not in the shown preview, and an empty navigate callback makes the tap do
    // nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _navigate)
      _navigate("/mentoring/mentee/" + _rel.menteeId);
  }
  void paintEvent(QPaintEvent*) override {
    if (!_hovered) return;
    QPainter p(this);
    p.fillRect(rect(), colors::withOpacity(colors::white, 0.025));
  }

 private:
  void _refresh() {
    const std::string& id = _rel.menteeId;
    const QString name = QString::fromStdString(_container.read(state::userDisplayNameProvider(id)));
    _name->setFullText(name);
    size_t trades = 0;
    // Trades are kept per sheet, so the count is the sum: sheets of 3, 0 and 4 trades give 7.
    for (const auto& [sheet, list] : _container.read(state::menteeTradesBySheetProvider(id))) trades += list.size();
    tablesSetCount(_counts[0], trades);
    tablesSetCount(_counts[1], _container.read(state::menteeSetupsProvider(id)).size());
    tablesSetCount(_counts[2], _container.read(state::menteeStudiesProvider(id)).size());
    _avatar->setText(mentorInitials(name));
  }

  state::ProviderContainer& _container;
  db::MentorRelationship _rel;
  MentoringNavigate _navigate;
  MentoringInitialsDisc* _avatar;
  ElidedLabel* _name;
  QLabel* _counts[3] = {};
  bool _hovered = false;
  std::vector<state::Subscription> _subs;
};

}  // namespace

QString _safeIdPreview(const std::string& id) { return mentorShortUserId(id); }

void openMentorShareDialog(MentorShareKind kind, QWidget* context, state::ProviderContainer& container,
                           const db::MentorRelationship& relationship, const std::vector<std::string>& extraConnectionIds) {
  switch (kind) {
    case MentorShareKind::trade: return showShareTableDialog(context, container, relationship, extraConnectionIds);
    case MentorShareKind::setup: return showShareSetupDialog(context, container, relationship, extraConnectionIds);
    case MentorShareKind::research: return showShareStudyDialog(context, container, relationship, extraConnectionIds);
  }
}

namespace {

// `_TeamGroupRow` and `_TeamPausedRow` of the trader's table.
QWidget* tablesTeamRow(state::ProviderContainer& container, const QString& teamName,
                       const teams::TeamMembershipGroupInfo* group, const MentorRelationships& teamLinks) {
  auto* w = new QWidget;
  // A null group means the paused row: no suffix, a note that access is paused, and an empty time
  // window whose cell is still added to keep the column.
  w->setObjectName(group ? QStringLiteral("teamGroupRow") : QStringLiteral("teamPausedRow"));
  auto* row = tablesRowLayout(w);
  QString suffix;
  if (group) suffix = group->kind == teams::TeamGroupKind::mentorship ? QStringLiteral("(Mentorship)") : QStringLiteral("(Oversight)");
  tablesCell(row, tablesNameCell(new TablesCompanyAvatar(28, 24), nullptr, teamName, suffix), 28);
  QWidget* share = nullptr;
  QString window;
  if (!group) {
    share = tablesAutoShareText(QStringLiteral("Team access paused"));
  } else if (group->kind == teams::TeamGroupKind::access) {
    share = tablesAutoShareText(QStringLiteral("Trades and Setups shared automatically"));
  } else {
    // Pointers into teamLinks, good for the length of this call; what the pills need is copied out
    // of them by tablesShareControls.
    std::vector<const db::MentorRelationship*> matching;
    for (const auto& r : teamLinks)
      if (r.inviteCode == "TEAM:" + group->id) matching.push_back(&r);
    if (matching.empty()) {
      share = tablesAutoShareText(QStringLiteral("Mentor syncing…"));
    } else {
      std::vector<std::string> extra;
      // The first match becomes the relationship the dialogs open with, and the others ride along
      // as extra ids: links a, b and c give a as the main one and b, c as extras.
      for (size_t i = 1; i < matching.size(); ++i) extra.push_back(matching[i]->id);
      share = tablesShareControls(container, *matching.front(), std::move(extra));
      share->setProperty("relationshipId", QString::fromStdString(matching.front()->id));
      QStringList ids;
      // Read from matching again because extra was moved from in the call above.
      for (size_t i = 1; i < matching.size(); ++i) ids << QString::fromStdString(matching[i]->id);
      share->setProperty("extraConnectionIds", ids);
    }
  }
  tablesCell(row, share, 28);
  if (group) {
    // Each end falls back on its own: a group with neither date reads "— – No end".
    window = (group->accessStart ? tablesDate(container, *group->accessStart) : QStringLiteral("—")) +
             QStringLiteral(" – ") +
             (group->accessEnd ? tablesDate(container, *group->accessEnd) : QStringLiteral("No end"));
  }
  auto* connected = mentoringElided(window, 12, QFont::Normal, colors::secondaryText);
  connected->setObjectName(QStringLiteral("connectedText"));
  tablesCell(row, connected, 16);
  row->addWidget(tablesActionColumn(
      tablesTeamShield(QStringLiteral("Managed by your Team — the Team admin controls this connection."))));
  return w;
}

// `_PersonalMentorRow`.
class TablesPersonalMentorRow : public QWidget {
 public:
  TablesPersonalMentorRow(state::ProviderContainer& container, db::MentorRelationship rel, QWidget* parent = nullptr)
      : QWidget(parent), _container(container), _rel(std::move(rel)) {
    setObjectName(QStringLiteral("personalMentorRow"));
    auto* row = tablesRowLayout(this);
    _avatar = new MentoringInitialsDisc(28, 11);
    tablesCell(row, tablesNameCell(_avatar, &_name, QString()), 28);
    tablesCell(row, tablesShareControls(container, _rel, {}), 28);
    tablesCell(row,
               mentoringElided(QStringLiteral("from ") + mentoringDate(container, _rel.createdAt), 12, QFont::Normal,
                               colors::secondaryText),
               16);
    row->addWidget(tablesActionColumn(new TablesDisconnectButton(32, 24, [this] {
      tablesDisconnect(this, _container, QStringLiteral("Disconnect from mentor?"),
                       QStringLiteral("Your mentor will no longer be able to see your trades. You can reconnect later "
                                      "with a new invite code."),
                       _rel.id, true);
    })));
    _sub = container.listen(state::mentorProfileProvider(_rel.mentorId), [this](const auto&) { _refresh(); });
    _refresh();
  }

 private:
  void _refresh() {
    const auto& profile = _container.read(state::mentorProfileProvider(_rel.mentorId));
    // While there is no profile value, a preview of the id serves as the name, and the initials
    // are made from whichever was chosen.
    const QString name = profile.value ? mentorDisplayName(*profile.value, _rel.mentorId) : _safeIdPreview(_rel.mentorId);
    _name->setFullText(name);
    _avatar->setText(mentorInitials(name));
  }
  state::ProviderContainer& _container;
  db::MentorRelationship _rel;
  MentoringInitialsDisc* _avatar;
  ElidedLabel* _name;
  state::Subscription _sub;
};

QVBoxLayout* tablesColumn(QWidget* w, int side, int vertical) {
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(side, vertical, side, vertical);
  l->setSpacing(0);
  return l;
}

}  // namespace

MentorshipTable::MentorshipTable(state::ProviderContainer& container, MentorRelationships personal,
                                 std::optional<teams::TeamMembershipSelf> membership, MentorRelationships teamLinks,
                                 QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("mentorshipTable"));
  auto* column = tablesColumn(this, 24, 8);
  // A membership counts as content even when all its groups are disabled, since it then shows the
  // paused row.
  _empty = personal.empty() && !membership;
  if (_empty) {
    // The height pinned at 0 keeps the empty table from taking space on the page; the layout
    // already exists, so its margins are cleared too.
    setFixedHeight(0);
    column->setContentsMargins(0, 0, 0, 0);
    return;
  }
  auto* header = new TablesHeader;
  header->cell(QStringLiteral("Name"), 28);
  header->cell(QString(), 28);
  header->cell(QStringLiteral("Connected"), 16);
  header->action();
  column->addWidget(header);
  if (membership) {
    // any stays false when the group list is empty or each group is disabled, and one paused row
    // then stands for the whole team. With two groups, one of them disabled, only the enabled one
    // is listed.
    bool any = false;
    for (const auto& g : membership->groups) {
      if (g.disabled) continue;
      any = true;
      // &g is used only during the call; the row keeps text and copies, not the pointer, as
      // membership ends with this constructor.
      column->addWidget(tablesTeamRow(container, QString::fromStdString(membership->teamName), &g, teamLinks));
    }
    if (!any) column->addWidget(tablesTeamRow(container, QString::fromStdString(membership->teamName), nullptr, teamLinks));
  }
  for (const auto& rel : personal) column->addWidget(new TablesPersonalMentorRow(container, rel));
}

MineMenteesTable::MineMenteesTable(state::ProviderContainer& container, MentorRelationships relationships,
                                   MentoringNavigate navigate, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("mineMenteesTable"));
  auto* column = tablesColumn(this, 24, 8);
  if (relationships.empty()) {
    column->setContentsMargins(0, 0, 0, 0);
    return;
  }
  auto* header = new TablesHeader;
  header->cell(QStringLiteral("Name"), 28);
  header->cell(QStringLiteral("Trades"), 10, true);
  header->cell(QStringLiteral("Setups"), 10, true);
  header->cell(QStringLiteral("Research"), 10, true);
  header->cell(QStringLiteral("Connected"), 18);
  header->action();
  column->addWidget(header);
  // The list is this constructor's own copy, so its entries can be moved into the rows; navigate
  // is copied because each row needs one.
  for (auto& rel : relationships) column->addWidget(new TablesMenteeRow(container, std::move(rel), navigate, false));
}

namespace {

// The section header's tinted bar; a tap anywhere toggles.
class TablesSectionBar : public QWidget {
 public:
  explicit TablesSectionBar(std::function<void()> onTap, QWidget* parent = nullptr) : QWidget(parent), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("teamSectionHeader"));
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor c = colors::accent;
    c.setAlpha(20);
    p.setBrush(c);
    p.drawRoundedRect(rect(), 6, 6);
  }

 private:
  std::function<void()> _onTap;
};

// The count badge: equal-width figures in a round box of white at 5 %.
class TablesCountBadge : public QLabel {
 public:
  explicit TablesCountBadge(int count, QWidget* parent = nullptr) : QLabel(QString::number(count), parent) {
    setObjectName(QStringLiteral("countBadge"));
    // The font has to be set before the metrics below are taken from it. The width is the text
    // plus 12 px but at least 20: a 7 px digit gives 19 and is raised to 20, while 14 px of text
    // gives 26.
    setFont(mentoringFont(11, QFont::Normal, true));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, colors::secondaryText);
    setPalette(pal);
    setAlignment(Qt::AlignCenter);
    const QFontMetrics fm(font());
    setFixedSize(std::max(20, fm.horizontalAdvance(text()) + 12), 18);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::white, 0.05));
    p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    // QLabel's own paintEvent opens another painter on this widget, and Qt allows one at a time,
    // so this one must end first. The box is drawn before the text so that it lies behind it.
    p.end();
    QLabel::paintEvent(e);
  }
};

}  // namespace

QString TeamGroupSection::accessWindowText(state::ProviderContainer& container,
                                           const std::optional<teams::TeamMembershipGroupInfo>& group) {
  // The text depends on which dates are set: both give "from" and the range, a start alone ends in
  // "– ongoing", an end alone begins with "until", and neither gives an empty text, as does a
  // missing group.
  if (!group) return {};
  if (group->accessStart && group->accessEnd)
    return QStringLiteral("from ") + tablesRange(container, *group->accessStart, *group->accessEnd);
  if (group->accessStart) return QStringLiteral("from ") + tablesDate(container, *group->accessStart) + QStringLiteral(" – ongoing");
  if (group->accessEnd) return QStringLiteral("until ") + tablesDate(container, *group->accessEnd);
  return {};
}

TeamGroupSection::TeamGroupSection(state::ProviderContainer& container,
                                   std::optional<teams::TeamMembershipGroupInfo> group, MentorRelationships relationships,
                                   MentoringNavigate navigate, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("teamGroupSection"));
  auto* column = tablesColumn(this, 0, 0);
  auto* bar = new TablesSectionBar([this] { toggle(); });
  _header = bar;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(14, 10, 14, 10);
  row->setSpacing(0);
  auto* name = new QWidget;
  auto* nameRow = new QHBoxLayout(name);
  nameRow->setContentsMargins(0, 0, 0, 0);
  nameRow->setSpacing(6);
  auto* arrow = new MentoringIcon(QStringLiteral("expand_more"), 16, colors::secondaryText);
  _arrow = arrow;
  nameRow->addWidget(arrow);
  // Without a group the section is titled "Team", and accessWindowText below gives it an empty
  // window.
  auto* title = new ElidedLabel(QString::fromStdString(group ? group->name : std::string("Team")),
                                mentoringFont(13, QFont::DemiBold), colors::text, name);
  title->setObjectName(QStringLiteral("groupName"));
  title->setMinimumWidth(1);
  nameRow->addWidget(title);
  nameRow->addWidget(new TablesCountBadge(int(relationships.size())));
  nameRow->addStretch(1);
  tablesCell(row, name, 28);
  // Collapsed, the labels' places stay, empty, so the bar keeps the rows' grid.
  const auto keepPlace = [this](QWidget* w) {
    QSizePolicy p = w->sizePolicy();
    p.setRetainSizeWhenHidden(true);
    w->setSizePolicy(p);
    _labels.push_back(w);
  };
  // The gap of 12 and the stretches 10 and 18 repeat those of TablesMenteeRow with team set;
  // change both together.
  for (const char* t : {"Trades", "Setups", "Research"}) {
    row->addSpacing(12);
    auto* l = mentoringLabel(QString::fromUtf8(t), 11, QFont::DemiBold, colors::secondaryText);
    l->setObjectName(QStringLiteral("columnLabel"));
    l->setAlignment(Qt::AlignCenter);
    tablesCell(row, l, 10);
    keepPlace(l);
  }
  row->addSpacing(12);
  auto* window = mentoringElided(accessWindowText(container, group), 12, QFont::Normal, colors::secondaryText);
  window->setObjectName(QStringLiteral("accessWindow"));
  tablesCell(row, window, 18);
  keepPlace(window);
  row->addWidget(tablesActionColumn(nullptr));
  column->addWidget(bar);
  _rows = new QWidget;
  auto* rows = tablesColumn(_rows, 0, 4);
  for (auto& rel : relationships) rows->addWidget(new TablesMenteeRow(container, std::move(rel), navigate, true));
  column->addWidget(_rows);
  // Must come last: it reads _arrow, _labels and _rows, and _rows needs its parent by then, as
  // making a parentless widget visible would open it as a window of its own.
  _apply();
}

void TeamGroupSection::toggle() {
  _expanded = !_expanded;
  _apply();
}

void TeamGroupSection::_apply() {
  // The cast relies on the constructor having stored a MentoringIcon in _arrow.
  static_cast<MentoringIcon*>(_arrow)->setIconName(_expanded ? QStringLiteral("expand_more")
                                                             : QStringLiteral("chevron_right"));
  for (QWidget* w : _labels) w->setVisible(_expanded);
  _rows->setVisible(_expanded);
}

QString MentorOversightRow::accessWindowText(state::ProviderContainer& container,
                                             const teams::TeamMembershipSelf& membership) {
  // Unlike the text of a TeamGroupSection, both dates give the bare range without "from", and no
  // dates at all read "ongoing" instead of leaving it empty.
  const auto start = membership.effectiveAccessStart();
  const auto end = membership.effectiveAccessEnd();
  if (start && end) return tablesRange(container, *start, *end);
  if (start) return tablesDate(container, *start) + QStringLiteral(" – ongoing");
  if (end) return QStringLiteral("until ") + tablesDate(container, *end);
  return QStringLiteral("ongoing");
}

MentorOversightRow::MentorOversightRow(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("mentorOversightRow"));
  // Each change of membership builds the row anew; the direct call after this covers the state
  // already there.
  _sub = container.listen(state::teamMembershipSelfProvider, [this](const auto&) { _rebuild(); });
  _rebuild();
}

void MentorOversightRow::_rebuild() {
  // Runs from the provider's callback as well, so the old children are deleted later, once control
  // is back in the event loop. Direct children suffice, as each takes its own descendants along.
  for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) w->deleteLater();
  // A widget accepts a new layout only when it has none, so the old one has to go before the
  // QHBoxLayout below is made. On the first run layout() is null and delete does nothing.
  delete layout();
  const auto& value = _container.read(state::teamMembershipSelfProvider);
  // Two layers can be empty: the provider's value itself and the membership inside it. The pointer
  // reaches into value and is used only within this call.
  const teams::TeamMembershipSelf* membership = value.value && *value.value ? &**value.value : nullptr;
  // One enabled access group is enough; mentorship groups don't count. _shown can only turn true
  // with a membership, which the code below relies on when it reads the pointer.
  _shown = false;
  if (membership)
    for (const auto& g : membership->groups)
      if (g.kind == teams::TeamGroupKind::access && !g.disabled) _shown = true;
  if (!_shown) {
    setFixedHeight(0);
    return;
  }
  // A hidden state left the height fixed at 0, so both bounds are lifted again or the row would
  // stay invisible.
  setMinimumHeight(0);
  setMaximumHeight(QWIDGETSIZE_MAX);
  auto* row = new QHBoxLayout(this);
  // 24 is the side margin of the tables and 14 that of their rows, so this row's avatar starts 38
  // px in, level with theirs.
  row->setContentsMargins(24 + 14, 4, 24 + 14, 12);
  row->setSpacing(0);
  const QString team = QString::fromStdString(membership->teamName);
  auto* name = tablesNameCell(new TablesCompanyAvatar(28, 28), nullptr, team, QStringLiteral("(Oversight)"));
  tablesCell(row, name, 28);
  row->addSpacing(12);
  auto* note = mentoringLabel({}, 12, QFont::Normal, colors::secondaryText);
  note->setObjectName(QStringLiteral("oversightNote"));
  note->setTextFormat(Qt::RichText);
  // The whole note is italic; font-style:normal takes the two marked words back to upright. %1 is
  // the colour and %2 the word.
  const QString strong = QStringLiteral("<span style=\"color:%1; font-weight:500; font-style:normal;\">%2</span>");
  note->setText(QStringLiteral("<i>") + strong.arg(colors::text.name(), QStringLiteral("Trades")) +
                QStringLiteral(" and ") + strong.arg(colors::text.name(), QStringLiteral("Setups")) +
                QStringLiteral(" shared automatically</i>"));
  tablesCell(row, note, 28);
  row->addSpacing(12);
  auto* window = mentoringElided(accessWindowText(_container, *membership), 12, QFont::Normal, colors::secondaryText);
  window->setObjectName(QStringLiteral("accessWindow"));
  tablesCell(row, window, 18);
  row->addWidget(tablesActionColumn(
      tablesTeamShield(QStringLiteral("Managed by ") + team + QStringLiteral(" — can't disconnect"))));
}

}  // namespace vp

/*
 * Lists a mentor's relationships by status and turns the buttons on each row into mentor-service
 * calls. A change in the relationships provider runs rebuild(), which sorts the rows into
 * sections, builds a whole new body and swaps it into the scroll area. The buttons leave the list
 * alone: an answer shows at most a snack bar, and a row changes section when the provider next
 * reports. Since a rebuild throws the rows away, service callbacks hold their row through a
 * guarded pointer and test it before showing anything. The expanded flags and the scroll position
 * are what the screen carries from one body to the next.
 */
#include "presentation/widgets/clickable.h"
#include "presentation/screens/mentoring/invite_management_screen.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "presentation/screens/mentoring/widgets/mentor_code_pill.h"
#include "presentation/screens/team/team_dialogs.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/elided_label.h"
#include "presentation/widgets/progress_spinner.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/mentoring_provider.h"
#include "state/providers/trade_comments_provider.h"

namespace vp {
namespace {

const QColor kInvitesAmber{0xF5, 0xB9, 0x45};

// A text button with an optional leading icon in one colour.
class InvitesTextButton : public HoverTapSurface {
 public:
  InvitesTextButton(const QString& label, const QString& icon, const QColor& colour, std::function<void()> onTap,
                    QWidget* parent = nullptr)
      : HoverTapSurface(std::move(onTap), parent), _label(label), _icon(icon), _colour(colour) {
    setCursor(Qt::PointingHandCursor);
    const QFontMetrics fm(mentoringFont(12, QFont::Medium));
    // The width is the text plus 10 px on each side, and 20 px more for an icon (16 px wide with a
    // 4 px gap). A 60 px label makes a button of 80 px without an icon and 100 px with one.
    // paintEvent() uses the same numbers, so change them together.
    setFixedSize(fm.horizontalAdvance(label) + (icon.isEmpty() ? 0 : 20) + 20, 30);
  }
  QString label() const { return _label; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_hovered) {
      p.setPen(Qt::NoPen);
      p.setBrush(colors::withOpacity(_colour, 0.1));
      p.drawRoundedRect(rect(), 6, 6);
    }
    // Text starts at 10 px, or at 30 px after an icon, which leaves exactly the measured label
    // width and the 10 px right margin from the constructor.
    int x = 10;
    if (!_icon.isEmpty()) {
      paintMaterialIcon(p, _icon, QRectF(x, (height() - 16) / 2.0, 16, 16), _colour);
      x += 20;
    }
    p.setPen(_colour);
    p.setFont(mentoringFont(12, QFont::Medium));
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
  }

 private:
  QString _label, _icon;
  QColor _colour;
};

// The round avatar with the name's first character.
QString invitesLetter(const QString& name) { return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper(); }

// A failure of an action, while the row is still shown.
void invitesFailure(const QPointer<QWidget>& row, const QString& prefix, std::exception_ptr error, bool strip) {
  // The answer can arrive after a rebuild has deleted the row. The guarded pointer is then null
  // and the message is dropped, as there is no widget left to show it on.
  if (row) showSnackBar(row, prefix + mentoringFailureText(error, strip), SnackKind::failure);
}

// Selects a row's buttons only. The subtitle goes by the relationship's own status, and the two
// agree because rebuild() passes each section the rows of the matching status.
enum class InvitesKind { pending, active, disconnected };

// `_RelationshipRow` with its trailing actions.
class InvitesRow : public MentoringCard {
 public:
  // The row keeps its own copy of the relationship, so it stays valid when the provider's list
  // changes. `rel` is moved from here, which is why the body reads `_rel`. The container is held
  // by reference and has to outlive the row.
  InvitesRow(state::ProviderContainer& container, db::MentorRelationship rel, InvitesKind kind, QWidget* parent = nullptr)
      : MentoringCard(colors::divider, 10, parent), _container(container), _rel(std::move(rel)) {
    setObjectName(QStringLiteral("_RelationshipRow"));
    setProperty("relationshipId", QString::fromStdString(_rel.id));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 10, 10);
    row->setSpacing(12);
    // The "?" and the empty name below are placeholders; _refresh() fills both at the end of the
    // constructor.
    _avatar = new MentoringInitialsDisc(32, 13, QStringLiteral("?"));
    row->addWidget(_avatar);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    _name = mentoringElided(QString(), 13, QFont::Medium, colors::text);
    _name->setObjectName(QStringLiteral("rowName"));
    lines->addWidget(_name);
    QString sub;
    // The date shown depends on the status: creation for active and pending rows, disconnection
    // for the rest. A disconnected row without a disconnection time falls back to its last update.
    if (_rel.status == "active") sub = QStringLiteral("Connected ") + mentoringDate(container, _rel.createdAt);
    else if (_rel.status == "pending") sub = QStringLiteral("Requested ") + mentoringDate(container, _rel.createdAt);
    else
      sub = QStringLiteral("Disconnected ") + mentoringDate(container, _rel.disconnectedAt.value_or(_rel.updatedAt));
    auto* subLabel = mentoringElided(sub, 11, QFont::Normal, colors::secondaryText);
    subLabel->setObjectName(QStringLiteral("rowSubtitle"));
    lines->addWidget(subLabel);
    row->addLayout(lines, 1);
    _addTrailing(row, kind);
    // The listener writes to the avatar and the name label, so both have to exist by now. The
    // direct _refresh() after it shows the name already known instead of waiting for a change.
    _sub = container.listen(state::userDisplayNameProvider(_rel.menteeId), [this](const std::string&) { _refresh(); });
    _refresh();
  }

 private:
  // Sets name and initial together so they can't drift apart. "anna" gives the disc an "A"; an
  // empty name gives it a "?".
  void _refresh() {
    const QString name = QString::fromStdString(_container.read(state::userDisplayNameProvider(_rel.menteeId)));
    _name->setFullText(name);
    _avatar->setText(invitesLetter(name));
  }
  // Accepting and reconnecting act on the first click, while rejecting, disconnecting and deleting
  // go through a confirmation. The callbacks copy the relationship id instead of reaching into the
  // row, because they may run when the row is gone.
  void _addTrailing(QHBoxLayout* row, InvitesKind kind) {
    QPointer<QWidget> self(this);
    auto& c = _container;
    const std::string id = _rel.id;
    // Opens the question only while the row exists, as the row is the dialog's parent. `then` runs
    // on a yes alone and carries its own id, so the service call itself doesn't need the row.
    const auto confirmThen = [self](const QString& title, const QString& message, const QString& label,
                                    std::function<void()> then) {
      if (!self) return;
      teamConfirm(self, title, message, label, [then](bool yes) { if (yes) then(); }, kTeamDestructiveColor);
    };
    if (kind == InvitesKind::pending) {
      auto* accept = new InvitesTextButton(QStringLiteral("Accept"), {}, colors::accent, [self, &c, id] {
        // The service is read at the click and not kept in the row, so the one current at that
        // moment is used. When there is none, the click has no effect.
        auto service = c.read(state::mentorServiceProvider);
        if (!service) return;
        service->acceptReconnectRequest(id, [self](std::exception_ptr error) {
          // The early return keeps a failed accept from also reaching the success message below.
          if (error) return invitesFailure(self, QStringLiteral("Accept failed: "), error, false);
          if (self) showSnackBar(self, QStringLiteral("Request accepted — connection active"), 2000, colors::accent);
        });
      });
      accept->setObjectName(QStringLiteral("acceptButton"));
      auto* reject = new InvitesTextButton(QStringLiteral("Reject"), {}, colors::error, [self, &c, id, confirmThen] {
        confirmThen(QStringLiteral("Reject reconnect request?"),
                    QStringLiteral("The request will be removed. The trader can send a new one anytime."),
                    QStringLiteral("Reject"), [self, &c, id] {
                      auto service = c.read(state::mentorServiceProvider);
                      if (!service) return;
                      // Success is silent here, as it is for disconnecting and deleting: the next
                      // change of the relationships redraws the list, and that is the feedback.
                      service->rejectReconnectRequest(id, [self](std::exception_ptr error) {
                        if (error) invitesFailure(self, QStringLiteral("Reject failed: "), error, false);
                      });
                    });
      });
      reject->setObjectName(QStringLiteral("rejectButton"));
      row->addWidget(accept);
      row->addWidget(reject);
    } else if (kind == InvitesKind::active) {
      auto* b = new InvitesTextButton(QStringLiteral("Disconnect"), QStringLiteral("link_off"), kInvitesAmber,
                                      [self, &c, id, confirmThen] {
        confirmThen(QStringLiteral("Disconnect mentee?"),
                    QStringLiteral("The mentee stays in the Disconnected list and you can reconnect any time."),
                    QStringLiteral("Disconnect"), [self, &c, id] {
                      auto service = c.read(state::mentorServiceProvider);
                      if (!service) return;
                      service->disconnect(id, [self](std::exception_ptr error) {
                        if (error) invitesFailure(self, QStringLiteral("Disconnect failed: "), error, true);
                      });
                    });
      });
      b->setObjectName(QStringLiteral("_DisconnectButton"));
      row->addWidget(b);
    } else {
      auto* reconnect = new InvitesTextButton(QStringLiteral("Reconnect"), QStringLiteral("link"), colors::accent,
                                              [self, &c, id] {
        auto service = c.read(state::mentorServiceProvider);
        if (!service) return;
        // Success means only that the request went out; the session becomes active once the trader
        // answers it. The returned JSON is ignored, and the longer text stays up for 4000 ms
        // instead of the 2000 ms used after accepting.
        service->reconnect(id, [self](const MentorService::Json&, std::exception_ptr error) {
          if (error) return invitesFailure(self, QStringLiteral("Reconnect failed: "), error, false);
          if (self)
            showSnackBar(self,
                         QStringLiteral("Reconnect request sent. Trader will pick a session type to activate it."),
                         4000, colors::primary);
        });
      });
      reconnect->setObjectName(QStringLiteral("reconnectButton"));
      auto* del = new AppIconButton(Glyph::trash, [self, &c, id, confirmThen] {
        confirmThen(QStringLiteral("Delete archive?"),
                    QStringLiteral("Permanently removes this disconnected session from your list. This cannot be "
                                   "undone."),
                    QStringLiteral("Delete"), [self, &c, id] {
                      auto service = c.read(state::mentorServiceProvider);
                      if (!service) return;
                      service->deleteRelationship(id, [self](std::exception_ptr error) {
                        if (error) invitesFailure(self, QStringLiteral("Delete failed: "), error, false);
                      });
                    });
      });
      del->setObjectName(QStringLiteral("deleteButton"));
      del->setColor(colors::error);
      del->setHoverColor(colors::error);
      del->setToolTip(QStringLiteral("Delete from archive"));
      row->addWidget(reconnect);
      row->addWidget(del);
    }
  }

  state::ProviderContainer& _container;
  db::MentorRelationship _rel;
  MentoringInitialsDisc* _avatar;
  ElidedLabel* _name;
  state::Subscription _sub;
};

// The clickable header of `_ConnectionsSection`.
class InvitesSectionHeader : public QWidget {
 public:
  // Count and chevron are fixed at construction. A tap changes neither of them here; it calls
  // `onTap`, and the rebuild that follows makes a new header with the new state.
  InvitesSectionHeader(const QString& title, int count, bool expanded, std::function<void()> onTap,
                       QWidget* parent = nullptr)
      : QWidget(parent), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("sectionHeader"));
    setProperty("title", title);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 6, 4, 6);
    row->setSpacing(8);
    row->addWidget(mentoringLabel(title, 14, QFont::DemiBold, colors::text));
    auto* badge = mentoringLabel(QString::number(count), 11, QFont::Medium, colors::secondaryText, nullptr, true);
    badge->setObjectName(QStringLiteral("sectionCount"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setMinimumWidth(22);
    // Qt style sheets take an integer alpha out of 255, so 13 is white at about 5 percent.
    badge->setStyleSheet(QStringLiteral("background: rgba(255,255,255,13); border-radius: 8px; padding: 1px 6px;"));
    row->addWidget(badge);
    row->addStretch(1);
    auto* chevron = new MentoringIcon(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 20,
                                      colors::secondaryText);
    chevron->setObjectName(QStringLiteral("sectionChevron"));
    row->addWidget(chevron);
  }

 protected:
  // Only a left button released inside the header counts, so pressing and then dragging off
  // cancels the tap.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
  }

 private:
  std::function<void()> _onTap;
};

}  // namespace

InviteManagementScreen::InviteManagementScreen(state::ProviderContainer& container, MentoringNavigate navigate,
                                               QWidget* parent)
    : QWidget(parent), _container(container), _navigate(std::move(navigate)) {
  setObjectName(QStringLiteral("inviteManagementScreen"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 0);
  column->setSpacing(16);
  auto* header = new QWidget;
  header->setFixedHeight(38);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* back = new AppIconButton(Glyph::none, [this] {
    if (_navigate) _navigate("/mentoring");
  });
  back->setObjectName(QStringLiteral("backButton"));
  back->setCustomIcon(materialIcon(QStringLiteral("arrow_back"), colors::secondaryText));
  back->setToolTip(QStringLiteral("Back"));
  row->addWidget(back);
  row->addWidget(mentoringLabel(QStringLiteral("Invites"), 24, QFont::DemiBold, colors::text));
  row->addStretch(1);
  row->addWidget(new MentorCodePill(container));
  column->addWidget(header);
  _scroll = new QScrollArea;
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  column->addWidget(_scroll, 1);
  // rebuild() works on `_scroll`, so subscribing has to wait until the scroll area exists. The
  // direct call after it draws the present state, be it rows, an error or the spinner.
  _sub = container.listen(state::allMentorRelationshipsProvider, [this](const auto&) { rebuild(); });
  rebuild();
}

// The pointer is good only until the next rebuild(), which replaces this widget and schedules the
// old one for deletion.
QWidget* InviteManagementScreen::body() const { return _scroll->widget(); }

void InviteManagementScreen::rebuild() {
  // Read before the swap, because the old body's removal changes the bar's range.
  const int scroll = _scroll->verticalScrollBar()->value();
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("invitesBody"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 24);
  column->setSpacing(12);
  const auto& value = _container.read(state::allMentorRelationshipsProvider);
  // An error is tested first and so hides a value that may be held beside it. Neither error nor
  // value means the first load is still running.
  if (value.hasError()) {
    auto* l = mentoringLabel(QStringLiteral("Error: ") + QString::fromStdString(value.error), 13, QFont::Normal,
                             colors::error);
    l->setObjectName(QStringLiteral("invitesError"));
    l->setAlignment(Qt::AlignCenter);
    column->addWidget(l, 1);
  } else if (!value.value) {
    column->addWidget(new ProgressSpinner, 1, Qt::AlignCenter);
  } else {
    std::vector<db::MentorRelationship> pending, active, disconnected;
    // A relationship with a status other than these three is put in no list and isn't shown.
    for (const auto& r : *value.value) {
      if (r.status == "pending") pending.push_back(r);
      else if (r.status == "active") active.push_back(r);
      else if (r.status == "disconnected") disconnected.push_back(r);
    }
    // Finds a section's flag or creates it with `start`, which counts only that first time. If two
    // mentees are active at the first build, "Active" starts open and stays open after both have
    // gone. The reference points into a vector that can grow, so the caller copies the value at
    // once.
    const auto flag = [this](const std::string& title, bool start) -> bool& {
      for (auto& [t, v] : _expanded)
        if (t == title) return v;
      _expanded.emplace_back(title, start);
      return _expanded.back().second;
    };
    const auto section = [&](const char* title, const std::vector<db::MentorRelationship>& rows, bool start,
                             InvitesKind kind) {
      auto* box = new QWidget;
      box->setObjectName(QStringLiteral("_ConnectionsSection"));
      box->setProperty("title", QString::fromUtf8(title));
      auto* l = new QVBoxLayout(box);
      l->setContentsMargins(0, 0, 0, 0);
      l->setSpacing(8);
      const std::string key = title;
      const bool expanded = flag(key, start);
      // The tap looks the flag up by title again instead of keeping a reference, since entries are
      // added to and erased from the vector between builds.
      l->addWidget(new InvitesSectionHeader(QString::fromUtf8(title), int(rows.size()), expanded, [this, key] {
        for (auto& [t, v] : _expanded)
          if (t == key) v = !v;
        rebuild();
      }));
      // "Pending Requests" is never built without rows, so two texts are enough here: one for
      // "Active" and one for "Disconnected".
      if (expanded && rows.empty()) {
        auto* empty = mentoringLabel(key == "Active" ? QStringLiteral("No active mentees yet. Share your invite code above.")
                                                     : QStringLiteral("No disconnected sessions."),
                                     13, QFont::Normal, colors::secondaryText);
        empty->setObjectName(QStringLiteral("sectionEmpty"));
        empty->setContentsMargins(4, 0, 4, 0);
        l->addWidget(empty);
      }
      // Rows of a collapsed section aren't built at all, so they hold no subscriptions to display
      // names either.
      if (expanded)
        for (const auto& r : rows) l->addWidget(new InvitesRow(_container, r, kind));
      column->addWidget(box);
    };
    if (!pending.empty()) {
      section("Pending Requests", pending, true, InvitesKind::pending);
    } else {
      // The section goes with its last request; a new one starts it expanded again.
      std::erase_if(_expanded, [](const auto& e) { return e.first == "Pending Requests"; });
    }
    // These two sections stay even when empty. "Active" first opens only if it has rows, while
    // "Disconnected" starts collapsed whatever it holds.
    section("Active", active, !active.empty(), InvitesKind::active);
    section("Disconnected", disconnected, false, InvitesKind::disconnected);
    column->addStretch(1);
  }
  // The old body is taken out first because setWidget() would delete it on the spot. This rebuild
  // may have been started by a header inside that body, whose mouse handler is still running, so
  // the deletion waits for the event loop.
  if (QWidget* old = _scroll->takeWidget()) old->deleteLater();
  _scroll->setWidget(body);
  // Qt keeps the value within the bar's range, so a list that has become shorter can't be scrolled
  // past its end.
  _scroll->verticalScrollBar()->setValue(scroll);
}

}  // namespace vp

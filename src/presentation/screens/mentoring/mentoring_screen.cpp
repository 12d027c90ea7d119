#include "presentation/screens/mentoring/mentoring_screen.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

#include "domain/utils/unicode.h"
#include "presentation/screens/mentoring/accept_invite_dialog.h"
#include "presentation/screens/mentoring/widgets/access_only_storage_gate_card.h"
#include "presentation/screens/mentoring/widgets/analytics_table.h"
#include "presentation/screens/mentoring/widgets/mentor_code_pill.h"
#include "presentation/screens/mentoring/widgets/mentor_dashboard_sections.h"
#include "presentation/screens/mentoring/widgets/mentorship_tables.h"
#include "presentation/screens/team/team_dialogs.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/cloud_required_dialog.h"
#include "presentation/widgets/elided_label.h"
#include "presentation/widgets/layout/layout_containers.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/progress_spinner.h"
#include "presentation/widgets/secondary_button.h"
#include "presentation/widgets/storage_mode_transition.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/mentor_prompt_provider.h"
#include "state/providers/mentor_provider.h"
#include "state/providers/mentoring_provider.h"
#include "state/providers/router_location.h"
#include "state/providers/supabase_config_provider.h"
#include "state/providers/team_provider.h"
#include "presentation/widgets/kit_accessible.h"

namespace vp {
namespace {

using state::MentorRelationshipList;
using state::StreamNotifier;

// `_HoverColorText`: grey, green under the pointer (120 ms).
class HubHoverColorText : public QWidget {
 public:
  HubHoverColorText(QString text, std::function<void()> onTap, QWidget* parent = nullptr)
      : QWidget(parent), _text(std::move(text)), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("_HoverColorText"));
    setCursor(Qt::PointingHandCursor);
    const QFontMetrics fm(mentoringFont(12));
    setFixedSize(fm.horizontalAdvance(_text) + 2, fm.height() + 4);
    _anim.setDuration(120);
    _anim.setStartValue(0.0);
    _anim.setEndValue(1.0);
    connect(&_anim, &QVariantAnimation::valueChanged, this, [this] { update(); });
  }

 protected:
  void enterEvent(QEnterEvent*) override { _run(QAbstractAnimation::Forward); }
  void leaveEvent(QEvent*) override { _run(QAbstractAnimation::Backward); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const double t = _anim.currentValue().toDouble();
    const QColor a = colors::secondaryText, b = colors::accent;
    p.setPen(QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                              a.blueF() + (b.blueF() - a.blueF()) * t));
    p.setFont(mentoringFont(12));
    p.drawText(rect(), Qt::AlignCenter, _text);
  }

 private:
  void _run(QAbstractAnimation::Direction d) {
    _anim.setDirection(d);
    if (_anim.state() != QAbstractAnimation::Running) _anim.start();
  }
  QString _text;
  std::function<void()> _onTap;
  QVariantAnimation _anim;
};

// `_BulletPoint`: a small green tile with a check, then grey text.
QWidget* hubBulletPoint(const QString& text) {
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("_BulletPoint"));
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  auto* tile = new QWidget;
  tile->setFixedSize(18, 18);
  tile->setAutoFillBackground(false);
  auto* icon = new MentoringIcon(QStringLiteral("check"), 12, colors::accent, tile);
  icon->move(3, 3);
  tile->setStyleSheet(QStringLiteral("background: rgba(77,156,118,40); border-radius: 5px;"));
  row->addWidget(tile);
  // A narrow window wraps the text rather than pushing the card past the page's edge.
  auto* label = mentoringLabel(text, 13, QFont::Normal, colors::secondaryText);
  label->setWordWrap(true);
  row->addWidget(label, 1);
  return w;
}

// `_TraderDashboard`: the card for a trader without mentors and without a team. Side by
// side from 700 px, else the button under the texts.
class HubTraderDashboard : public MentoringCard {
 public:
  explicit HubTraderDashboard(std::function<void()> onEnterCode, QWidget* parent = nullptr) : MentoringCard(colors::divider, 12, parent) {
    setObjectName(QStringLiteral("_TraderDashboard"));
    _box = new QBoxLayout(QBoxLayout::LeftToRight, this);
    _box->setContentsMargins(28, 28, 28, 28);
    auto* texts = new QWidget;
    auto* t = new QVBoxLayout(texts);
    t->setContentsMargins(0, 0, 0, 0);
    t->setSpacing(10);
    auto* intro = mentoringLabel(
        QStringLiteral("Connect with a mentor to get personalized\nfeedback on your trades and setups."), 15,
        QFont::Medium, colors::text);
    intro->setObjectName(QStringLiteral("traderIntro"));
    t->addWidget(intro);
    t->addSpacing(6);
    auto* caption = mentoringLabel(QStringLiteral("HOW IT WORKS"), 11, QFont::DemiBold, colors::secondaryText);
    QFont f = caption->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
    caption->setFont(f);
    t->addWidget(caption);
    for (const char* b : {"Your mentor sends you an invite code", "Enter the code to connect with your mentor",
                          "Choose what to share: trades, setups, research, live data",
                          "Your mentor can view and comment on your trades"})
      t->addWidget(hubBulletPoint(QString::fromUtf8(b)));
    _box->addWidget(texts, 1);
    _line = new QWidget;
    _line->setFixedWidth(1);
    _line->setStyleSheet(QStringLiteral("background: #262A32;"));
    _box->addWidget(_line);
    _buttonColumn = new QWidget;
    auto* bc = new QVBoxLayout(_buttonColumn);
    bc->setContentsMargins(0, 0, 0, 0);
    _button = new PrimaryButton(QStringLiteral("Enter Invite Code"), std::move(onEnterCode));
    _button->setObjectName(QStringLiteral("enterInviteCodeButton"));
    bc->addStretch();
    bc->addWidget(_button);
    bc->addStretch();
    _box->addWidget(_buttonColumn);
    _apply(true);
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    MentoringCard::resizeEvent(e);
    _apply(width() >= 700);
  }

 private:
  void _apply(bool wide) {
    if (_wide == wide) return;
    _wide = wide;
    _box->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    _box->setSpacing(wide ? 40 : 24);
    _line->setVisible(wide);
    // Centred in its column when wide; across the card's width below the texts otherwise.
    _buttonColumn->layout()->setAlignment(_button, wide ? Qt::AlignHCenter : Qt::Alignment());
    if (wide) {
      _buttonColumn->setFixedWidth(280);
      _button->setMinimumWidth(0);
    } else {
      _buttonColumn->setMinimumWidth(0);
      _buttonColumn->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    _button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  QBoxLayout* _box;
  QWidget* _line;
  QWidget* _buttonColumn;
  PrimaryButton* _button;
  std::optional<bool> _wide;
};

// The reconnect card's title: the mentor's name in semibold and the rest of the sentence in
// the regular weight, cut with an ellipsis where the card is short; `fullText` is the whole.
class HubReconnectTitle : public ElidedLabel {
 public:
  HubReconnectTitle() : ElidedLabel(QString(), mentoringFont(13), colors::text) {
    setObjectName(QStringLiteral("reconnectTitle"));
  }
  void setName(const QString& name) {
    _name = name;
    setFullText(name + QStringLiteral(" wants to reconnect"));
    updateGeometry();
    update();
  }
  QSize sizeHint() const override {
    QSize hint = ElidedLabel::sizeHint();
    hint.setWidth(QFontMetrics(nameFont()).horizontalAdvance(_name) +
                  fontMetrics().horizontalAdvance(fullText().mid(_name.size())));
    return hint;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics bold(nameFont());
    const QString name = bold.elidedText(_name, Qt::ElideRight, width());
    p.setFont(nameFont());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, name);
    const int used = bold.horizontalAdvance(name);
    if (name != _name || used >= width()) return;
    p.setFont(font());
    const QRect rest(used, 0, width() - used, height());
    p.drawText(rest, Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(fullText().mid(_name.size()), Qt::ElideRight, rest.width()));
  }

 private:
  QFont nameFont() const { return mentoringFont(13, QFont::DemiBold); }
  QString _name;
};

// A team's invitation waiting for the user's answer: who asks, in which role, and what the
// team will see once accepted. Nothing of the user's is read before the answer is yes.
class HubTeamInvitationCard : public MentoringCard {
 public:
  HubTeamInvitationCard(state::ProviderContainer& container, teams::TeamInvitation invitation, QWidget* parent = nullptr)
      : MentoringCard(colors::withOpacity(colors::accent, 0.4), 12, parent),
        _container(container),
        _invitation(std::move(invitation)) {
    setObjectName(QStringLiteral("_TeamInvitationCard"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    row->addWidget(new MentoringIcon(QStringLiteral("business"), 22, colors::accent), 0, Qt::AlignTop);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    const QString team = QString::fromStdString(_invitation.teamName);
    const QString role = _invitation.role == teams::TeamRole::mentor ? QStringLiteral("a mentor") : QStringLiteral("a trader");
    _title = mentoringLabel(team + QStringLiteral(" invites you to join as ") + role, 14, QFont::DemiBold, colors::text);
    _title->setObjectName(QStringLiteral("teamInvitationTitle"));
    _title->setWordWrap(true);
    lines->addWidget(_title);
    QStringList sees;
    if (_invitation.oversight)
      sees << QStringLiteral("The team's owner will see your live sheets, trades and setups while your access lasts.");
    if (_invitation.mentorship)
      sees << (_invitation.role == teams::TeamRole::mentor
                   ? QStringLiteral("You will mentor your group's traders and see what they share with you.")
                   : QStringLiteral("Your team mentors will see what you share with them."));
    sees << QStringLiteral("Nothing of yours is shared with the team unless you accept.");
    _body = mentoringLabel(sees.join(QLatin1Char('\n')), 12, QFont::Normal, colors::secondaryText);
    _body->setObjectName(QStringLiteral("teamInvitationBody"));
    _body->setWordWrap(true);
    lines->addWidget(_body);
    row->addLayout(lines, 1);
    _decline = new SecondaryButton(QStringLiteral("Decline"), [this] { _answer(false); });
    _decline->setObjectName(QStringLiteral("teamInvitationDecline"));
    _accept = new PrimaryButton(QStringLiteral("Accept"), [this] { _answer(true); });
    _accept->setObjectName(QStringLiteral("teamInvitationAccept"));
    row->addWidget(_decline, 0, Qt::AlignVCenter);
    row->addWidget(_accept, 0, Qt::AlignVCenter);
  }
  QString titleText() const { return _title->text(); }
  QString bodyText() const { return _body->text(); }
  const std::string& teamId() const { return _invitation.teamId; }

 private:
  void _answer(bool accept) {
    _accept->setEnabled(false);
    _decline->setEnabled(false);
    QPointer<QWidget> alive(this);
    auto& c = _container;
    state::answerTeamInvitation(c.read(state::supabaseClientProvider), _invitation.teamId, accept,
                                [alive, &c, accept](std::optional<std::string> error) {
                                  if (!alive) return;
                                  QWidget* host = alive->window();
                                  if (error) {
                                    showSnackBar(host, QStringLiteral("Could not send your answer: ") +
                                                           QString::fromStdString(*error),
                                                 SnackKind::failure);
                                  } else if (accept) {
                                    c.invalidate(state::menteeMentorsProvider);
                                    c.invalidate(state::mentorMenteesProvider);
                                  }
                                  // Gone from the server (answered, or the team deleted): the card goes.
                                  state::rereadTeamMembership(c);
                                });
  }
  state::ProviderContainer& _container;
  teams::TeamInvitation _invitation;
  QLabel* _title = nullptr;
  QLabel* _body = nullptr;
  PrimaryButton* _accept = nullptr;
  SecondaryButton* _decline = nullptr;
};

// `_IncomingMentorReconnectCard`.
class HubReconnectCard : public MentoringCard {
 public:
  HubReconnectCard(state::ProviderContainer& container, db::MentorRelationship rel, QWidget* parent = nullptr)
      : MentoringCard(colors::withOpacity(colors::accent, 0.4), 12, parent), _container(container), _rel(std::move(rel)) {
    setObjectName(QStringLiteral("_IncomingMentorReconnectCard"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    row->addWidget(new MentoringIcon(QStringLiteral("handshake"), 22, colors::accent));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    _title = new HubReconnectTitle;
    lines->addWidget(_title);
    lines->addWidget(mentoringLabel(QStringLiteral("Pick a session type to activate this connection."), 12,
                                    QFont::Normal, colors::secondaryText));
    row->addLayout(lines, 1);
    auto* reject = new PrimaryButton(QStringLiteral("Reject"), [this] { _onReject(); });
    reject->setObjectName(QStringLiteral("reconnectReject"));
    reject->setDestructive(true);
    auto* accept = new PrimaryButton(QStringLiteral("Accept"), [this] { _onAccept(); });
    accept->setObjectName(QStringLiteral("reconnectAccept"));
    row->addWidget(reject);
    row->addWidget(accept);
    _sub = container.listen(state::mentorProfileProvider(_rel.mentorId), [this](const auto&) { _refresh(); });
    _refresh();
  }
  QString titleText() const { return _title->fullText(); }

 private:
  void _refresh() {
    QString name = QStringLiteral("Your mentor");
    const auto& profile = _container.read(state::mentorProfileProvider(_rel.mentorId));
    if (profile.value && *profile.value && profile.value->value().is_object()) {
      const auto& json = profile.value->value();
      const auto it = json.find("display_name");
      if (it != json.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
        name = QString::fromStdString(it->get<std::string>());
    }
    _title->setName(name);
  }
  void _onAccept() {
    QPointer<QWidget> alive(this);
    auto& c = _container;
    const std::string id = _rel.id;
    teamConfirm(
        this, QStringLiteral("Accept reconnect?"),
        QStringLiteral("The mentor will get access to data you share with them in this session. Disconnecting later "
                       "removes all access."),
        QStringLiteral("Accept"), [alive, &c, id](bool yes) {
          if (!yes) return;
          auto service = c.read(state::mentorServiceProvider);
          if (!service) return;
          service->acceptMentorReconnect(id, [alive, &c](std::exception_ptr error) {
            if (error) {
              if (alive)
                showSnackBar(alive, QStringLiteral("Failed to accept: ") + mentoringFailureText(error, true),
                             SnackKind::failure);
              return;
            }
            c.invalidate(state::menteeMentorsProvider);
            c.invalidate(state::allMenteeMentorsProvider);
            if (alive) showSnackBar(alive, QStringLiteral("Reconnected."), SnackKind::success);
          });
        });
  }
  void _onReject() {
    QPointer<QWidget> alive(this);
    auto& c = _container;
    const std::string id = _rel.id;
    teamConfirm(
        this, QStringLiteral("Reject reconnect request?"),
        QStringLiteral("The mentor can send a new request later if you change your mind."), QStringLiteral("Reject"),
        [alive, &c, id](bool yes) {
          if (!yes) return;
          auto service = c.read(state::mentorServiceProvider);
          if (!service) return;
          service->rejectMentorReconnect(id, [alive](std::exception_ptr error) {
            if (error && alive)
              showSnackBar(alive, QStringLiteral("Failed to reject: ") + mentoringFailureText(error, true),
                           SnackKind::failure);
          });
        },
        kTeamDestructiveColor);
  }

  state::ProviderContainer& _container;
  db::MentorRelationship _rel;
  HubReconnectTitle* _title;
  state::Subscription _sub;
};

// One segment of the scope toggle.
class HubScopeSegment : public QWidget {
 public:
  HubScopeSegment(bool selected, std::function<void()> onTap, QWidget* parent = nullptr)
      : QWidget(parent), _selected(selected), _onTap(std::move(onTap)) {
    if (_onTap) setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(4);
    _row = row;
  }
  void addText(const QString& text, const char* name = nullptr) {
    auto* l = mentoringLabel(text, 11, QFont::DemiBold, _selected ? colors::accent : colors::secondaryText, this, true);
    if (name) l->setObjectName(QString::fromUtf8(name));
    _row->addWidget(l);
  }
  void addWidget(QWidget* w) { _row->addWidget(w); }
  bool selected() const { return _selected; }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    if (!_selected) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::accent, 0.12));
    p.drawRoundedRect(rect(), 6, 6);
  }

 private:
  bool _selected;
  std::function<void()> _onTap;
  QHBoxLayout* _row;
};

// `_MenteeScopeToggle`.
struct HubScopeInputs {
  bool teamSelected = false;
  int personalCount = 0;
  std::function<void(bool)> onScope;
  QString teamName;
  bool offered = false;
  int mentorshipGroups = 0;
  int teamLinks = 0;
  bool hasAccessGroup = false;
};
QWidget* hubScopeToggle(const HubScopeInputs& in) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("_MenteeScopeToggle"));
  box->setStyleSheet(QStringLiteral("#_MenteeScopeToggle { background: #0E1013; border-radius: 8px; }"));
  box->setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(3, 3, 3, 3);
  row->setSpacing(2);
  const QString mine = QStringLiteral("Mine ") + QString::number(in.personalCount);
  if (!in.offered) {
    auto* only = new HubScopeSegment(true, nullptr);
    only->setObjectName(QStringLiteral("scopeMine"));
    only->addText(mine);
    row->addWidget(only);
    return box;
  }
  auto onScope = in.onScope;
  auto* mineSeg = new HubScopeSegment(!in.teamSelected, [onScope] { onScope(false); });
  mineSeg->setObjectName(QStringLiteral("scopeMine"));
  mineSeg->addText(mine);
  row->addWidget(mineSeg);
  auto* teamSeg = new HubScopeSegment(in.teamSelected, [onScope] { onScope(true); });
  teamSeg->setObjectName(QStringLiteral("scopeTeam"));
  teamSeg->addText(in.teamName);
  if (in.hasAccessGroup) {
    auto* up = new MentoringIcon(QStringLiteral("arrow_upward"), 12, in.teamSelected ? colors::accent : colors::secondaryText);
    up->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    up->setObjectName(QStringLiteral("scopeSharedIcon"));
    up->setToolTip(QStringLiteral("Your trades are shared with ") + in.teamName);
    teamSeg->addWidget(up);
  }
  teamSeg->addText(QString::number(in.mentorshipGroups) + QStringLiteral(" · ") + QString::number(in.teamLinks),
                   "scopeTeamCounts");
  row->addWidget(teamSeg);
  return box;
}

// `_MentorEmptyState`.
QWidget* hubMentorEmptyState() {
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("_MentorEmptyState"));
  auto* c = new QVBoxLayout(w);
  c->setContentsMargins(0, 48, 0, 48);
  c->setSpacing(10);
  c->addWidget(new MentoringIcon(QStringLiteral("people"), 64, colors::withOpacity(colors::secondaryText, 0.4)), 0,
               Qt::AlignHCenter);
  auto* title = mentoringLabel(QStringLiteral("No mentees yet"), 16, QFont::DemiBold, colors::text);
  title->setAlignment(Qt::AlignCenter);
  c->addWidget(title);
  auto* text = mentoringLabel(QStringLiteral("Share your connect code with your trader to link your accounts"), 13,
                              QFont::Normal, colors::secondaryText);
  text->setAlignment(Qt::AlignCenter);
  c->addWidget(text);
  return w;
}

QWidget* hubCentredSpinner() {
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("hubLoading"));
  auto* c = new QVBoxLayout(w);
  c->setContentsMargins(0, 64, 0, 64);
  c->addWidget(new ProgressSpinner, 0, Qt::AlignCenter);
  return w;
}
QWidget* hubError(const std::string& message) {
  auto* l = mentoringLabel(QStringLiteral("Error: ") + QString::fromStdString(message), 13, QFont::Normal, colors::error);
  l->setObjectName(QStringLiteral("hubError"));
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  l->setContentsMargins(24, 24, 24, 24);
  return l;
}
QWidget* hubIndented(QWidget* child, int side) {
  auto* w = new QWidget;
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(side, 0, side, 0);
  l->addWidget(child);
  return w;
}

// Lower-cased, compared character code by character code.
std::string hubGroupSortKey(const std::string& name) { return toLowerUtf8(name); }

}  // namespace

MentoringScreen::MentoringScreen(state::ProviderContainer& container, const std::string& location,
                                 MentoringNavigate navigate, QWidget* parent)
    : QWidget(parent), _container(container), _navigate(std::move(navigate)) {
  setObjectName(QStringLiteral("mentoringScreen"));
  _invite = state::parseLocation(location).queryValue("invite").value_or("");
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 24, 0, 0);
  column->setSpacing(0);
  _header = new QWidget;
  _header->setObjectName(QStringLiteral("mentoringHeader"));
  _header->setFixedHeight(38);
  auto* headerRow = new QHBoxLayout(_header);
  headerRow->setContentsMargins(24, 0, 24, 0);
  headerRow->setSpacing(8);
  headerRow->addWidget(mentoringLabel(QStringLiteral("Mentoring"), 24, QFont::DemiBold, colors::text));
  headerRow->addStretch(1);
  _headerControls = new QHBoxLayout;
  _headerControls->setSpacing(8);
  headerRow->addLayout(_headerControls);
  column->addWidget(_header);
  _scroll = new QScrollArea;
  makePageScroll(_scroll);
  _scroll->setObjectName(QStringLiteral("mentoringScroll"));
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  column->addWidget(_scroll, 1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new CenteredContent(page, 1000));

  const auto again = [this](const auto&) { rebuild(); };
  _subs.push_back(container.listen(state::isMentorProvider, again));
  _subs.push_back(container.listen(state::mentorMenteesProvider, again));
  _subs.push_back(container.listen(state::menteeMentorsProvider, again));
  _subs.push_back(container.listen(state::teamMembershipSelfProvider, again));
  _subs.push_back(container.listen(state::incomingMentorReconnectsProvider, again));
  _subs.push_back(container.listen(state::teamInvitationsProvider, again));
  rebuild();
}

MentoringScreen::~MentoringScreen() { *_alive = false; }

void MentoringScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!e->spontaneous()) state::refreshTeamLive(_container);
}

void MentoringScreen::setAnalyticsView(bool on) {
  _analyticsView = on;
  rebuild();
}

void MentoringScreen::selectTeamScope(bool team) {
  _teamScopeSelected = team;
  rebuild();
}

void MentoringScreen::rebuild() {
  _mentorSide = _container.read(state::isMentorProvider);
  const int scroll = _scroll->verticalScrollBar()->value();
  auto* sections = new QWidget;
  sections->setObjectName(QStringLiteral("mentoringSections"));
  auto* column = new QVBoxLayout(sections);
  column->setContentsMargins(0, 16, 0, 24);
  column->setSpacing(0);
  _buildTeamInvitations(column);
  if (_mentorSide) _buildMentorSections(column);
  else _buildTraderSections(column);
  column->addStretch(1);
  if (QWidget* old = _scroll->takeWidget()) old->deleteLater();
  _sections = sections;
  _scroll->setWidget(sections);
  _scroll->verticalScrollBar()->setValue(scroll);
  _rebuildHeader();
  _handleInvite();
}

void MentoringScreen::_rebuildHeader() {
  while (QLayoutItem* item = _headerControls->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  if (!_mentorSide) {
    _headerControls->addWidget(new HubHoverColorText(QStringLiteral("Enter Code"), [this] { showEnterCodeDialog(); }));
    return;
  }
  const auto& mentees = _container.read(state::mentorMenteesProvider);
  if (mentees.value && !mentees.hasError() && !mentees.isLoading()) {
    HubScopeInputs in;
    in.teamSelected = _teamScopeInEffect;
    in.onScope = [this](bool team) { selectTeamScope(team); };
    const auto& membership = _container.read(state::teamMembershipSelfProvider);
    const teams::TeamMembershipSelf* self = membership.value && *membership.value ? &**membership.value : nullptr;
    for (const auto& r : *mentees.value) (_isTeamLink(r.inviteCode) ? in.teamLinks : in.personalCount)++;
    if (self) {
      in.teamName = QString::fromStdString(self->teamName);
      for (const auto& g : self->groups) {
        if (g.disabled) continue;
        if (g.kind == teams::TeamGroupKind::mentorship) ++in.mentorshipGroups;
        else in.hasAccessGroup = true;
      }
    }
    in.offered = in.teamLinks > 0 && in.mentorshipGroups > 0;
    _headerControls->addWidget(hubScopeToggle(in));
  }
  auto* view = new AppIconButton(Glyph::none, [this] { setAnalyticsView(!_analyticsView); });
  view->setObjectName(QStringLiteral("viewSwitch"));
  view->setCustomIcon(materialIcon(_analyticsView ? QStringLiteral("grid_view") : QStringLiteral("table_rows"),
                                   colors::secondaryText));
  view->setToolTip(_analyticsView ? QStringLiteral("Grid view") : QStringLiteral("Table view"));
  _headerControls->addWidget(view);
  if (_refreshing) {
    auto* busy = new QWidget;
    busy->setObjectName(QStringLiteral("refreshBusy"));
    busy->setFixedSize(32, 32);
    auto* spinner = new ProgressSpinner(busy);
    spinner->setFixedSize(14, 14);
    spinner->move(9, 9);
    busy->setToolTip(QStringLiteral("Refresh"));
    _headerControls->addWidget(busy);
  } else {
    auto* refresh = new AppIconButton(Glyph::none, [this] { refreshAllMenteeData(); });
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setCustomIcon(materialIcon(QStringLiteral("refresh"), colors::secondaryText));
    refresh->setToolTip(QStringLiteral("Refresh"));
    _headerControls->addWidget(refresh);
  }
  auto* pill = new MentorCodePill(_container);
  pill->setObjectName(QStringLiteral("mentorCodePill"));
  _headerControls->addWidget(pill);
}

void MentoringScreen::_buildMentorSections(QVBoxLayout* column) {
  const auto& mentees = _container.read(state::mentorMenteesProvider);
  const auto& membershipValue = _container.read(state::teamMembershipSelfProvider);
  const teams::TeamMembershipSelf* membership =
      membershipValue.value && *membershipValue.value ? &**membershipValue.value : nullptr;
  std::vector<db::MentorRelationship> personal, teamLinks;
  for (const auto& r : StreamNotifier<MentorRelationshipList>::liveValue(mentees))
    (_isTeamLink(r.inviteCode) ? teamLinks : personal).push_back(r);
  bool activeMentorship = false;
  if (membership)
    for (const auto& g : membership->groups)
      if (g.kind == teams::TeamGroupKind::mentorship && !g.disabled) activeMentorship = true;
  _teamScopeInEffect = _teamScopeSelected && !teamLinks.empty() && activeMentorship;

  column->addWidget(new AccessOnlyStorageGateCard(_container));
  if (_teamScopeInEffect) column->addWidget(new MentorOversightRow(_container));
  column->addWidget(new _CohortOverview(_container));
  column->addWidget(new _AnalyticsInsights(_container));
  if (mentees.isLoading() && !mentees.value) {
    column->addWidget(hubCentredSpinner(), 1);
  } else if (mentees.hasError()) {
    column->addWidget(hubError(mentees.error));
  } else if (!_teamScopeInEffect) {
    if (personal.empty()) column->addWidget(hubMentorEmptyState());
    else if (_analyticsView) column->addWidget(hubIndented(new AnalyticsTable(_container, personal, _navigate), 24));
    else column->addWidget(new MineMenteesTable(_container, personal, _navigate));
  } else {
    std::map<std::string, const teams::TeamMembershipGroupInfo*> groups;
    for (const auto& g : membership->groups) groups[g.id] = &g;
    std::vector<std::string> order;
    std::map<std::string, std::vector<db::MentorRelationship>> byGroup;
    for (const auto& r : teamLinks) {
      const std::string id = teamLinkGroupId(r.inviteCode);
      if (!byGroup.count(id)) order.push_back(id);
      byGroup[id].push_back(r);
    }
    const auto nameOf = [&](const std::string& id) {
      const auto it = groups.find(id);
      return hubGroupSortKey(it == groups.end() ? std::string("Team") : it->second->name);
    };
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) { return nameOf(a) < nameOf(b); });
    auto* holder = new QWidget;
    auto* l = new QVBoxLayout(holder);
    l->setContentsMargins(24, 0, 24, 0);
    l->setSpacing(8);
    for (const auto& id : order) {
      const auto it = groups.find(id);
      std::optional<teams::TeamMembershipGroupInfo> group;
      if (it != groups.end()) group = *it->second;
      l->addWidget(new TeamGroupSection(_container, group, byGroup[id], _navigate));
    }
    column->addWidget(holder);
  }
  column->addWidget(new _LeaderboardSection(_container));
}

void MentoringScreen::_buildTeamInvitations(QVBoxLayout* column) {
  const auto& invitations = _container.read(state::teamInvitationsProvider);
  if (!invitations.value || invitations.value->empty()) return;
  auto* holder = new QWidget;
  holder->setObjectName(QStringLiteral("_TeamInvitationsSection"));
  auto* l = new QVBoxLayout(holder);
  l->setContentsMargins(24, 0, 24, 12);
  l->setSpacing(8);
  for (const auto& invitation : *invitations.value) l->addWidget(new HubTeamInvitationCard(_container, invitation));
  column->addWidget(holder);
}

void MentoringScreen::_buildTraderSections(QVBoxLayout* column) {
  _teamScopeInEffect = false;
  const auto& incoming = _container.read(state::incomingMentorReconnectsProvider);
  if (incoming.value && !incoming.hasError() && !incoming.value->empty()) {
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("_IncomingMentorReconnectsSection"));
    auto* l = new QVBoxLayout(holder);
    l->setContentsMargins(24, 0, 24, 12);
    l->setSpacing(8);
    for (const auto& r : *incoming.value) l->addWidget(new HubReconnectCard(_container, r));
    column->addWidget(holder);
  }
  column->addWidget(new AccessOnlyStorageGateCard(_container));
  const auto& mentors = _container.read(state::menteeMentorsProvider);
  if (mentors.isLoading() && !mentors.value) return column->addWidget(hubCentredSpinner(), 1);
  if (mentors.hasError()) return column->addWidget(hubError(mentors.error));
  const auto& membershipValue = _container.read(state::teamMembershipSelfProvider);
  std::optional<teams::TeamMembershipSelf> membership;
  if (membershipValue.value && *membershipValue.value) membership = **membershipValue.value;
  std::vector<db::MentorRelationship> personal, teamLinks;
  for (const auto& r : StreamNotifier<MentorRelationshipList>::liveValue(mentors))
    (_isTeamLink(r.inviteCode) ? teamLinks : personal).push_back(r);
  if (!personal.empty() || membership || !teamLinks.empty()) {
    column->addWidget(new MentorshipTable(_container, personal, membership, teamLinks));
    return;
  }
  auto* card = new HubTraderDashboard([this] { showEnterCodeDialog(); });
  column->addWidget(hubIndented(card, 24));
}

void MentoringScreen::showEnterCodeDialog() {
  std::weak_ptr<bool> alive = _alive;
  QPointer<MentoringScreen> self(this);
  runWhenMentorCloud(
      [self, alive] {
        if (!self) return;
        showAcceptInviteDialog(self, self->_container, [self](bool connected) {
          if (!connected || !self) return;
          self->_container.invalidate(state::menteeMentorsProvider);
          self->_container.invalidate(state::mentorMenteesProvider);
        });
      },
      QStringLiteral("connect to a mentor"), this, _container);
}

void MentoringScreen::_handleInvite() {
  if (_invite.empty() || _invite == _handledInvite) return;
  _handledInvite = _invite;
  QPointer<MentoringScreen> self(this);
  const std::string code = _invite;
  QTimer::singleShot(0, this, [self, code] {
    if (!self) return;
    showAcceptInviteDialog(
        self, self->_container,
        [self](bool connected) {
          if (!connected || !self) return;
          self->_container.invalidate(state::menteeMentorsProvider);
          self->_container.invalidate(state::mentorMenteesProvider);
        },
        QString::fromStdString(code));
  });
}

void MentoringScreen::refreshAllMenteeData(std::function<void()> done) {
  if (_refreshing) return;
  _refreshing = true;
  _rebuildHeader();
  QPointer<MentoringScreen> self(this);
  auto& c = _container;
  auto finish = [self, done] {
    if (self) {
      self->_refreshing = false;
      self->_rebuildHeader();
    }
    if (done) done();
  };
  auto service = c.read(state::mentorServiceProvider);
  if (!service) return finish();
  c.invalidate(state::mentorMenteesProvider);
  state::whenSettled(c, state::mentorMenteesProvider,
              std::function<void(const state::AsyncValue<MentorRelationshipList>&)>(
                  [&c, service, finish](const state::AsyncValue<MentorRelationshipList>& value) {
                    if (value.hasError() || !value.value) return finish();
                    auto ids = std::make_shared<std::vector<std::string>>();
                    for (const auto& r : *value.value) ids->push_back(r.id);
                    // One mentee after the other; a failed pull is skipped (the service logged it).
                    // Each pending pull holds the chain; it is freed with the last one.
                    auto step = std::make_shared<std::function<void(size_t)>>();
                    std::weak_ptr<std::function<void(size_t)>> weakStep = step;
                    *step = [&c, service, ids, finish, weakStep](size_t at) {
                      if (at >= ids->size()) return finish();
                      auto keep = weakStep.lock();
                      const std::string id = (*ids)[at];
                      service->pullMenteeSnapshot(id, [&c, id, keep, at](mentoring::MenteeSnapshotPtr snapshot,
                                                                          std::exception_ptr error) {
                        if (!error && snapshot) state::storeMenteeSnapshot(c, id, std::move(snapshot));
                        (*keep)(at + 1);
                      });
                    };
                    (*step)(0);
                  }));
}

}  // namespace vp

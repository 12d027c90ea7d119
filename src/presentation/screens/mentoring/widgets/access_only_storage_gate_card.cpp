/*
 * Offers a member of a team's access group the switch to Full Cloud storage, and folds to zero
 * height when there is nothing to offer. Subscriptions to the membership and to the effective
 * storage mode both lead to _refresh, which reads the two again and decides whether the panel
 * shows. The button hands the change to applyStorageModeChange with the mode of the last refresh.
 * The card does not hide itself on success: that follows from the mode subscription.
 */
#include "presentation/screens/mentoring/widgets/access_only_storage_gate_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

#include "presentation/screens/mentoring/widgets/mentoring_hub_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/key_dismiss_surface.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/storage_mode_transition.h"
#include "services/platform/qt_text.h"
#include "state/providers/sync_mode_provider.h"
#include "state/providers/team_provider.h"

namespace vp {

namespace {

// The card's panel: #131519 with a 1-px border of the accent green at 35 %.
class GateCardPanel : public QWidget {
 public:
  explicit GateCardPanel(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors::withOpacity(colors::accent, 0.35), 1));
    p.setBrush(colors::surface);
    // A pen is centred on its path, so the half-pixel inset keeps the 1-px border whole inside the
    // widget: at a width of 200 the path runs from 0.5 to 199.5.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  }
};

// The primary button with the cloud outline in front of its label (the kit's glyphs have
// no cloud).
class GateCardCloudButton : public PrimaryButton {
 public:
  GateCardCloudButton(const QString& label, std::function<void()> onPressed)
      : PrimaryButton(label, std::move(onPressed)), _text(label) {
    // While the base constructor runs, a virtual call to sizeHint reaches the base version, which
    // knows nothing of the icon; from here on it reaches the one below.
    setLabel(label);  // sizes the button again with the icon's room
  }
  QSize sizeHint() const override {
    // The extra width is the icon and the 8-px gap that paintEvent puts before the label. A base
    // width of 120 with a 16-px icon gives 144.
    QSize s = PrimaryButton::sizeHint();
    return {s.width() + iconSize() + 8, s.height()};
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    // The loading state is left wholly to the base class, so the cloud is not drawn then.
    if (isLoading()) return PrimaryButton::paintEvent(e);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(paintOpacity());
    p.setPen(Qt::NoPen);
    p.setBrush(fillColor());
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    const QColor fg = mix(colors::onPrimary, colors::white, interactive() ? hoverProgress() : 0);
    const QFont f = labelFont();
    const int textW = QFontMetrics(f).horizontalAdvance(_text);
    const int icon = iconSize();
    // Icon, gap and label are centred as one group. In a 200-px button with a 16-px icon and a
    // 120-px label the group is 144 px wide, so the icon starts at 28 and the label at 52.
    double x = (width() - (icon + 8 + textW)) / 2.0;
    paintMaterialIcon(p, QStringLiteral("cloud_outlined"), QRectF(x, (height() - icon) / 2.0, icon, icon), fg);
    x += icon + 8;
    p.setFont(f);
    p.setPen(fg);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
  }

 private:
  QString _text;
};

}  // namespace

// The title: one line, cut with an ellipsis to the room the row leaves it.
class GateCardTitle : public QLabel {
 public:
  // This class stays outside the unnamed namespace because the header declares it as a member's
  // type in vp; inside, it would be a different type.
  explicit GateCardTitle(QWidget* parent) : QLabel(parent) {}
  void setFull(const QString& text) {
    // The whole text is kept apart from the label's own, so that a wider label can show again what
    // a narrow one cut off.
    _full = text;
    _elide();
  }
  QString full() const { return _full; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    _elide();
  }

 private:
  void _elide() { setText(QFontMetrics(font()).elidedText(_full, Qt::ElideRight, std::max(0, width()))); }
  QString _full;
};

AccessOnlyStorageGateCard::AccessOnlyStorageGateCard(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _lastMode(state::StorageMode::localOnly) {
  setObjectName(QStringLiteral("accessOnlyStorageGateCard"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 0, 24, 12);
  _card = new GateCardPanel(this);
  outer->addWidget(_card);
  auto* row = new QHBoxLayout(_card);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(12);
  row->addWidget(MentoringInitialsDisc::withIcon(32, QStringLiteral("visibility_outlined"), 16, _card));
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  QFont tf = font();
  tf.setPixelSize(14);
  tf.setWeight(QFont::Medium);
  _title = new GateCardTitle(_card);
  _title->setFont(tf);
  QPalette pal = _title->palette();
  pal.setColor(QPalette::WindowText, colors::text);
  _title->setPalette(pal);
  _title->setObjectName(QStringLiteral("accessOnlyGateTitle"));
  _title->setMinimumWidth(0);
  // An ignored width policy keeps the layout from using the title's own width. Otherwise a long
  // team name would hold the row wide, and each cut text would change the width it was cut to.
  _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  texts->addWidget(_title);
  texts->addWidget(wrappedTextLabel(QStringLiteral("Your tables and setups are shared with the team for oversight. "
                                                   "Switch your storage to Full Cloud to enable this."),
                                    12, colors::secondaryText, 1.35, _card));
  row->addLayout(texts, 1);
  _switch = new GateCardCloudButton(QStringLiteral("Switch to Full Cloud"), [this] { _switchToFullCloud(); });
  _switch->setObjectName(QStringLiteral("accessOnlyGateSwitch"));
  row->addWidget(_switch, 0, Qt::AlignVCenter);

  _subscriptions.push_back(_container.listen(state::teamMembershipSelfProvider, [this](const auto&) { _refresh(); }));
  _subscriptions.push_back(
      _container.listen(state::effectiveStorageModeProvider, [this](state::StorageMode) { _refresh(); }));
  // Sets the first state, once the panel and title that _refresh touches exist.
  _refresh();
}

QString AccessOnlyStorageGateCard::titleText() const { return _title->full(); }

void AccessOnlyStorageGateCard::_refresh() {
  const auto& membership = _container.read(state::teamMembershipSelfProvider);
  _lastMode = _container.read(state::effectiveStorageModeProvider);
  // Two things can be absent: the provider's value, and the membership inside it. Either leaves
  // self null, and the card then stays hidden.
  const teams::TeamMembershipSelf* self =
      membership.valueOrNull() && *membership.valueOrNull() ? &**membership.valueOrNull() : nullptr;
  bool accessGroup = false;
  if (self) {
    // One enabled access group is enough; disabled groups and other kinds do not count.
    for (const auto& g : self->groups)
      if (g.kind == teams::TeamGroupKind::access && !g.disabled) accessGroup = true;
  }
  _showing = accessGroup && _lastMode != state::StorageMode::fullCloud;
  // Without a membership the old title stays, unseen because the panel is hidden.
  if (self)
    _title->setFull(QStringLiteral("You've been added to ") + qs(self->teamName) + QStringLiteral(" as an oversight member"));
  _card->setVisible(_showing);
  // The margins go too, since they would still ask for 12 px of height around a hidden panel.
  layout()->setContentsMargins(_showing ? QMargins(24, 0, 24, 12) : QMargins());
  if (_showing) {
    // setFixedHeight(0) below sets both the minimum and the maximum height, so both limits have to
    // be lifted here or a card once hidden would stay at zero height.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    setFixedHeight(0);
  }
  updateGeometry();
}

void AccessOnlyStorageGateCard::_switchToFullCloud() {
  // The answer may come after the card is gone; the QPointer is null by then, and the message is
  // skipped.
  QPointer<AccessOnlyStorageGateCard> self(this);
  applyStorageModeChange(this, state::StorageMode::fullCloud, _lastMode, _container, [self](bool stored) {
    if (!stored || !self) return;
    showSnackBar(self, QStringLiteral("Storage switched to Full Cloud"), 2000, colors::elevated);
  });
}

}  // namespace vp

#include "presentation/widgets/live_session/live_session_sidebar_button.h"

#include <QDebug>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/material_icons.h"
#include "presentation/widgets/kit_accessible.h"
#include "presentation/widgets/live_session/live_share_dialog.h"
#include "presentation/widgets/sidebar/sidebar_tooltip.h"
#include "services/live_session/live_session_controller.h"
#include "state/providers/live_session_provider.h"

namespace vp {

namespace {
const QColor kIdleIcon(0xA1, 0xA1, 0xAA);
const QColor kReconnecting(0xF5, 0xB9, 0x45);
}  // namespace

class LiveSessionSidebarFace : public QWidget {
 public:
  explicit LiveSessionSidebarFace(LiveSessionSidebarButton* owner) : _owner(owner) {
    setObjectName(QStringLiteral("liveSessionSidebarFace"));
    setFixedHeight(40);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);  // keyboard only, as the other entries
    setKitAccessible(this, KitRole::button, owner->label());
  }

 protected:
  void enterEvent(QEnterEvent*) override { _hovered = true; update(); }
  void leaveEvent(QEvent*) override { _hovered = false; update(); }
  void focusInEvent(QFocusEvent* e) override {
    _ring = e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::MouseFocusReason;
    update();
  }
  void focusOutEvent(QFocusEvent*) override {
    _ring = false;
    update();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) _owner->_open();
  }
  void keyPressEvent(QKeyEvent* e) override {
    const bool activates = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
    if (!activates) return QWidget::keyPressEvent(e);
    if (!e->isAutoRepeat()) _owner->_open();
  }
  void paintEvent(QPaintEvent*) override {
    const bool collapsed = _owner->collapsed();
    const bool live = _owner->live();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(collapsed ? 8 : 12, 2, collapsed ? -8 : -12, -2);
    p.setPen(Qt::NoPen);
    if (live) {
      p.setBrush(colors::withOpacity(colors::accent, 0.1));
      p.drawRoundedRect(area, 8, 8);
    }
    if (_hovered) {
      p.setBrush(QColor(255, 255, 255, 8));
      p.drawRoundedRect(area, 8, 8);
    }
    if (_ring && hasFocus()) {
      p.setPen(QPen(colors::focusRing, 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(area.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
      p.setPen(Qt::NoPen);
    }
    const double iconX = collapsed ? area.center().x() - 9 : area.left() + 12;
    const QRectF iconBox(iconX, area.center().y() - 9, 18, 18);
    paintMaterialIcon(p, QStringLiteral("sensors"), iconBox, live ? _owner->liveColor() : kIdleIcon);
    if (const int n = _owner->badge()) {
      QFont bf;
      bf.setPixelSize(9);
      bf.setWeight(QFont::Bold);
      bf = tabularFont(bf);
      const QString count = QString::number(n);
      const double w = std::max(14.0, QFontMetricsF(bf).horizontalAdvance(count) + 6);
      const QRectF badge(iconBox.right() - w / 2 + 2, iconBox.top() - 6, w, 14);
      p.setPen(QPen(colors::windowBackground, 1.5));
      p.setBrush(colors::accent);
      p.drawRoundedRect(badge, 7, 7);
      p.setFont(bf);
      p.setPen(colors::white);
      p.drawText(badge, Qt::AlignCenter, count);
    }
    if (collapsed) return;
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(live ? QFont::Normal : QFont::Light);
    p.setFont(f);
    p.setPen(live ? colors::text : colors::secondaryText);
    const QRectF labelBox(iconBox.right() + 12, area.top(), area.right() - iconBox.right() - 12 - 8, area.height());
    p.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(f).elidedText(_owner->label(), Qt::ElideRight, int(labelBox.width())));
  }

 private:
  LiveSessionSidebarButton* _owner;
  bool _hovered = false;
  bool _ring = false;
};

LiveSessionSidebarButton::LiveSessionSidebarButton(state::ProviderContainer& container, bool collapsed, QWidget* parent)
    : QWidget(parent), _container(container), _collapsed(collapsed) {
  setObjectName(QStringLiteral("liveSessionSidebarButton"));
  setFixedHeight(40);
  try {
    _session = _container.read(state::liveSessionControllerProvider);
  } catch (const std::exception& e) {
    qWarning().noquote() << "[LiveSession] no controller:" << e.what();
  }
  if (_session) _listener = _session->addListener([this] { _changed(); });
  auto* face = new LiveSessionSidebarFace(this);
  _face = face;
  _tooltip = new SidebarTooltip(face, label(), collapsed);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_tooltip);
}

LiveSessionSidebarButton::~LiveSessionSidebarButton() {
  if (_session) _session->removeListener(_listener);
}

QString LiveSessionSidebarButton::labelFor(bool live, int viewers) {
  if (!live) return QStringLiteral("Live Session");
  if (viewers <= 0) return QStringLiteral("Live \u00B7 waiting for viewers");
  return QStringLiteral("Live \u00B7 ") + QString::number(viewers) + QStringLiteral(" watching");
}

bool LiveSessionSidebarButton::live() const { return _session && _session->isActive(); }

bool LiveSessionSidebarButton::relayAway() const {
  if (!live()) return false;
  const auto state = _session->relayState();
  return state == live::LiveRelayState::reconnecting || state == live::LiveRelayState::lost;
}

QColor LiveSessionSidebarButton::liveColor() const {
  if (!live()) return colors::accent;
  switch (_session->relayState()) {
    case live::LiveRelayState::reconnecting:
      return kReconnecting;
    case live::LiveRelayState::lost:
      return colors::error;
    default:
      return colors::accent;
  }
}

int LiveSessionSidebarButton::badge() const { return live() && !relayAway() ? _session->otherPeerCount() : 0; }

QString LiveSessionSidebarButton::label() const {
  if (live() && _session->relayState() == live::LiveRelayState::reconnecting)
    return QStringLiteral("Live \u00B7 reconnecting");
  if (live() && _session->relayState() == live::LiveRelayState::lost) return QStringLiteral("Live \u00B7 disconnected");
  return labelFor(live(), badge());
}

void LiveSessionSidebarButton::_changed() {
  _tooltip->setMessage(label());
  _face->setAccessibleName(label());
  _face->update();
}

void LiveSessionSidebarButton::_open() { openLiveShareDialog(this, _container, _session); }

}  // namespace vp

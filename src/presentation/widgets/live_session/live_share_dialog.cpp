#include "presentation/widgets/live_session/live_share_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/kit_glyphs.h"
#include "presentation/utils/material_icons.h"
#include "presentation/utils/qt_clipboard.h"
#include "presentation/utils/text_label.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/clickable.h"
#include "services/live_session/live_session_controller.h"
#include "state/providers/live_session_provider.h"
#include "state/providers/profile_provider.h"

namespace vp {
namespace {

const QColor kEndRed(0xEF, 0x44, 0x44);
const QColor kShareReconnecting(0xF5, 0xB9, 0x45);
constexpr int kLinkCopiedMs = 2000;

QFont sized(int px, int weight = 400, bool tabular = false) {
  QFont f;
  f.setPixelSize(px);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return tabular ? tabularFont(f) : f;
}

QLabel* text(const QString& s, const QColor& color, int px, int weight = 400, bool wrap = true) {
  QLabel* l = textLabel(s, sized(px, weight), color);
  l->setWordWrap(wrap);
  return l;
}

// A dot of the given colour.
class Dot : public QWidget {
 public:
  Dot(QColor color, int size) : _color(color) { setFixedSize(size, size); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_color);
    p.drawEllipse(QRectF(rect()));
  }

 private:
  QColor _color;
};

// A one-line label that elides its text to the width it gets.
class LiveShareElidedLabel : public QLabel {
 public:
  explicit LiveShareElidedLabel(QString full) : _full(std::move(full)) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setToolTip(QString());
  }
  QString full() const { return _full; }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QLabel::resizeEvent(e);
    setText(fontMetrics().elidedText(_full, Qt::ElideRight, width()));
  }

 private:
  QString _full;
};

}  // namespace

// ---- the start action ----

LiveStartAction liveStartActionFor(state::ProviderContainer& container,
                                   std::shared_ptr<live::LiveSessionController> session) {
  state::ProviderContainer* c = &container;
  return [c, session](std::function<void(std::string)> done) {
    std::string name = "Host";
    try {
      const auto& profile = c->read(state::profileProvider);
      if (profile.hasValue() && *profile.value && profile.value->value().displayName) {
        const QString trimmed = QString::fromStdString(*profile.value->value().displayName).trimmed();
        if (!trimmed.isEmpty()) name = trimmed.toStdString();
      }
    } catch (const std::exception&) {
    }
    session->startHosting(name, [done](std::optional<live::SessionLink> link, std::string error) {
      if (!link) qWarning().noquote() << "[LiveSession] start failed:" << QString::fromStdString(error);
      done(link ? std::string() : error);
    });
  };
}

void openLiveShareDialog(QWidget* context, state::ProviderContainer& container,
                         std::shared_ptr<live::LiveSessionController> session) {
  if (!session) return;
  const LiveStartAction start = liveStartActionFor(container, session);
  showBlurredDialog(
      context,
      [session, start](const DialogClose& close) {
        return new LiveShareDialog(session, start, [close] { close(std::nullopt); });
      },
      [](std::optional<QVariant>) {});
}

// ---- the buttons ----

LiveActionButton::LiveActionButton(const QString& label, const QString& icon, const QColor& fill,
                                   std::function<void()> onPressed, QWidget* parent)
    : KitControl(parent), _label(label), _icon(icon), _fill(fill), _onPressed(std::move(onPressed)) {
  setFixedHeight(32);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  refreshInteractivity();
}

void LiveActionButton::setLoading(bool loading) {
  if (_loading == loading) return;
  _loading = loading;
  if (loading && !_spinnerTimer) _spinnerTimer = startTimer(16);
  if (!loading && _spinnerTimer) {
    killTimer(_spinnerTimer);
    _spinnerTimer = 0;
  }
  refreshInteractivity();
  update();
}

void LiveActionButton::tapped() {
  if (_onPressed && !_loading) _onPressed();
}

void LiveActionButton::timerEvent(QTimerEvent*) {
  _angle = (_angle + 12) % 360;
  update();
}

void LiveActionButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(interactive() || _loading ? 1.0 : 0.55);
  p.setPen(Qt::NoPen);
  p.setBrush(hovered() && interactive() ? _fill.lighter(112) : _fill);
  p.drawRoundedRect(QRectF(rect()), 6, 6);
  const QFont f = sized(13, 500);
  const double labelWidth = QFontMetricsF(f).horizontalAdvance(_label);
  const double iconSize = 16, gap = 8;
  const double left = (width() - (iconSize + gap + labelWidth)) / 2;
  const QRectF iconBox(left, (height() - iconSize) / 2, iconSize, iconSize);
  if (_loading) {
    p.setPen(QPen(colors::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(iconBox.adjusted(2, 2, -2, -2), -_angle * 16, 270 * 16);
  } else {
    paintMaterialIcon(p, _icon, iconBox, colors::white);
  }
  p.setFont(f);
  p.setPen(colors::white);
  p.drawText(QRectF(iconBox.right() + gap, 0, labelWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
}

LiveCanDrawButton::LiveCanDrawButton(bool canDraw, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _canDraw(canDraw), _t(canDraw ? 1 : 0), _onTap(std::move(onTap)) {
  setFixedHeight(24);
  _anim = new QVariantAnimation(this);
  _anim->setDuration(kAnimationMs);
  connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _t = v.toDouble();
    update();
  });
}

QString LiveCanDrawButton::text() const { return _canDraw ? QStringLiteral("Can draw") : QStringLiteral("View only"); }

QSize LiveCanDrawButton::sizeHint() const {
  const QFontMetrics fm(sized(12, 500));
  return {std::max(fm.horizontalAdvance(QStringLiteral("Can draw")), fm.horizontalAdvance(QStringLiteral("View only"))) + 24, 24};
}

void LiveCanDrawButton::setCanDraw(bool canDraw) {
  if (_canDraw == canDraw) return;
  _canDraw = canDraw;
  _anim->stop();
  _anim->setStartValue(_t);
  _anim->setEndValue(canDraw ? 1.0 : 0.0);
  _anim->start();
  update();
}

void LiveCanDrawButton::tapped() {
  if (_onTap) _onTap();
}

void LiveCanDrawButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor color = mix(colors::secondaryText, colors::accent, _t);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::withOpacity(color, hovered() ? 0.22 : 0.14));
  p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  p.setFont(sized(12, 500));
  p.setPen(color);
  p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- the dialog ----

LiveShareDialog::LiveShareDialog(std::shared_ptr<live::LiveSessionController> session, LiveStartAction start,
                                 std::function<void()> onClose, QWidget* parent)
    : QFrame(parent), _session(std::move(session)), _startAction(std::move(start)), _onClose(std::move(onClose)) {
  setObjectName(QStringLiteral("liveShareDialog"));
  setStyleSheet(QStringLiteral("#liveShareDialog { background: %1; border: 1px solid %2; border-radius: 16px; }")
                    .arg(colors::elevated.name(), colors::divider.name()));
  setFixedWidth(kMaxWidth);
  _body = new QVBoxLayout(this);
  _body->setContentsMargins(24, 20, 24, 24);
  _body->setSpacing(0);
  if (_session) _listener = _session->addListener([this] { _rebuild(); });
  _rebuild();
}

LiveShareDialog::~LiveShareDialog() {
  *_alive = false;
  if (_session) _session->removeListener(_listener);
}

QStringList LiveShareDialog::viewerNames() const {
  QStringList out;
  for (QLabel* l : _viewers) out << static_cast<LiveShareElidedLabel*>(l)->full();
  return out;
}

QString LiveShareDialog::viewerLink() const {
  if (!_session || !_session->roomId()) return {};
  return QString::fromStdString(_session->viewerLink());
}

QColor LiveShareDialog::relayColor() const {
  if (!_session) return colors::accent;
  switch (_session->relayState()) {
    case live::LiveRelayState::reconnecting:
      return kShareReconnecting;
    case live::LiveRelayState::lost:
      return colors::error;
    default:
      return colors::accent;
  }
}

QWidget* LiveShareDialog::_header(bool active, int watching) {
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);
  const QColor state = relayColor();
  if (active) {
    auto* dot = new Dot(state, 8);
    _dot = dot;
    h->addWidget(dot, 0, Qt::AlignVCenter);
  }
  h->addWidget(text(QStringLiteral("Live session"), colors::text, 18, 600, false), 0, Qt::AlignVCenter);
  h->addStretch(1);
  if (active) {
    QString label;
    switch (_session->relayState()) {
      case live::LiveRelayState::reconnecting:
        label = QStringLiteral("Reconnecting\u2026");
        break;
      case live::LiveRelayState::lost:
        label = QStringLiteral("Disconnected");
        break;
      default:
        label = watching > 0 ? QString::number(watching) + QStringLiteral(" watching") : QStringLiteral("No viewers yet");
    }
    _pill = text(label, state, 12, 500, false);
    _pill->setFont(sized(12, 500, true));
    _pill->setObjectName(QStringLiteral("liveWatchingPill"));
    _pill->setContentsMargins(10, 3, 10, 3);
    _pill->setStyleSheet(QStringLiteral("#liveWatchingPill { background: %1; border-radius: 11px; }")
                             .arg(colors::withOpacity(state, 0.14).name(QColor::HexArgb)));
    h->addWidget(_pill, 0, Qt::AlignVCenter);
  }
  auto* close = new AppIconButton(Glyph::close, [this] {
    if (_onClose) _onClose();
  }, 28, 18);
  close->setTooltipText(QStringLiteral("Close"));
  _close = close;
  h->addWidget(close, 0, Qt::AlignVCenter);
  return row;
}

void LiveShareDialog::_rebuild() {
  const bool active = _session && _session->isActive();
  // Deferred: the control being tapped may be what asked for the rebuild.
  if (_content) {
    _body->removeWidget(_content);
    _content->hide();
    _content->deleteLater();
  }
  _start = _end = nullptr;
  _link = _pill = _refusal = _toggleAll = _relayLine = _needsCloud = nullptr;
  _dot = nullptr;
  _copy = _close = nullptr;
  _viewers.clear();
  _pills.clear();
  _content = new QWidget;
  auto* v = new QVBoxLayout(_content);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  const std::vector<live::LivePeer> others = active ? _session->otherPeers() : std::vector<live::LivePeer>{};
  const int n = static_cast<int>(others.size());
  v->addWidget(_header(active, n));
  if (!active && _session && !_session->canHost()) {
    v->addSpacing(10);
    _needsCloud = text(QString::fromLatin1(live::LiveSessionController::kNeedsCloud) +
                           QStringLiteral(" Point it at a cloud backend to invite others to a screenshot."),
                       colors::secondaryText, 13);
    _needsCloud->setObjectName(QStringLiteral("liveNeedsCloud"));
    v->addWidget(_needsCloud);
  } else if (!active) {
    v->addSpacing(10);
    v->addWidget(text(QStringLiteral("Invite others to view and draw on this screenshot in real time. Nothing is saved "
                                     "\u2014 everything lives only in each participant's memory."),
                      colors::secondaryText, 13));
    v->addSpacing(20);
    _start = new LiveActionButton(_starting ? QStringLiteral("Starting\u2026") : QStringLiteral("Start live session"),
                                  QStringLiteral("play_arrow"), colors::primary, [this] { _onStart(); });
    _start->setObjectName(QStringLiteral("startLiveSession"));
    _start->setLoading(_starting);
    _start->setEnabled(!_starting);
    v->addWidget(_start);
  } else {
    const std::string refusal = _session->refusalText();
    if (!refusal.empty()) {
      v->addSpacing(6);
      _refusal = text(QString::fromStdString(refusal), colors::error, 12);
      _refusal->setObjectName(QStringLiteral("liveRefusal"));
      v->addWidget(_refusal);
    }
    if (_session->relayState() == live::LiveRelayState::reconnecting) {
      v->addSpacing(6);
      _relayLine = text(QStringLiteral("The relay cannot be reached. Reconnecting, attempt %1; viewers keep the last "
                                       "picture meanwhile.")
                            .arg(std::max(1, _session->reconnectAttempt())),
                        kShareReconnecting, 12);
      _relayLine->setObjectName(QStringLiteral("liveRelayLine"));
      v->addWidget(_relayLine);
    }
    v->addSpacing(10);
    v->addWidget(text(QStringLiteral("Anyone with this link can see your screenshot and draw on the same canvas."),
                      colors::secondaryText, 13));
    if (_session->roomId()) {
      v->addSpacing(14);
      auto* linkRow = new QFrame;
      linkRow->setObjectName(QStringLiteral("liveLinkRow"));
      linkRow->setStyleSheet(QStringLiteral("#liveLinkRow { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                 .arg(colors::surface.name(), colors::divider.name()));
      auto* h = new QHBoxLayout(linkRow);
      h->setContentsMargins(12, 8, 8, 8);
      h->setSpacing(8);
      const QString link = viewerLink();
      _link = text(link, colors::text, 13, 400, false);
      _link->setObjectName(QStringLiteral("liveShareLink"));
      _link->setTextInteractionFlags(Qt::TextSelectableByMouse);
      _link->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      h->addWidget(_link, 1);
      auto* copyFace = new QWidget;
      auto* ch = new QHBoxLayout(copyFace);
      ch->setContentsMargins(8, 4, 8, 4);
      ch->setSpacing(6);
      auto* icon = new QLabel;
      icon->setPixmap(materialIcon(QStringLiteral("content_copy"), colors::accent).pixmap(14, 14));
      ch->addWidget(icon);
      ch->addWidget(text(QStringLiteral("Copy"), colors::accent, 12, 600, false));
      QPointer<LiveShareDialog> self(this);
      auto* copy = new AppInkWell(copyFace, [self, link] {
        if (!self) return;
        QtClipboard().setText(link.toStdString());
        showSnackBar(self, QStringLiteral("Link copied"), kLinkCopiedMs, colors::accent);
      });
      copy->setHoverColor(colors::withOpacity(colors::accent, 0.1));
      copy->setObjectName(QStringLiteral("liveCopyLink"));
      _copy = copy;
      h->addWidget(copy, 0);
      v->addWidget(linkRow);
    }
    if (_session->isHost() && n > 0) {
      v->addSpacing(18);
      auto* head = new QWidget;
      auto* hh = new QHBoxLayout(head);
      hh->setContentsMargins(0, 0, 0, 0);
      hh->addWidget(text(QStringLiteral("Drawing"), colors::secondaryText, 12, 600, false));
      hh->addStretch(1);
      bool everyViewOnly = !_session->defaultCanDraw();
      for (const auto& p : others) everyViewOnly = everyViewOnly && !p.canDraw;
      _toggleAll = text(everyViewOnly ? QStringLiteral("Enable All") : QStringLiteral("Disable All"), colors::accent, 12,
                        600, false);
      std::weak_ptr<live::LiveSessionController> weak = _session;
      auto* toggle = new Clickable(_toggleAll, [weak, everyViewOnly] {
        if (auto s = weak.lock()) s->setAllPeersCanDraw(everyViewOnly);
      });
      toggle->setCursor(Qt::PointingHandCursor);
      hh->addWidget(toggle);
      v->addWidget(head);
      v->addSpacing(6);
      for (const auto& peer : others) {
        auto* row = new QWidget;
        auto* rh = new QHBoxLayout(row);
        rh->setContentsMargins(0, 4, 0, 4);
        rh->setSpacing(10);
        rh->addWidget(new Dot(QColor::fromRgba(peer.color), 8), 0, Qt::AlignVCenter);
        auto* name = new LiveShareElidedLabel(peer.name.empty() ? QStringLiteral("Viewer") : QString::fromStdString(peer.name));
        name->setFont(sized(13));
        name->setStyleSheet(QStringLiteral("color: %1;").arg(colors::text.name()));
        _viewers << name;
        rh->addWidget(name, 1, Qt::AlignVCenter);
        const std::string id = peer.id;
        const bool can = peer.canDraw;
        auto* pill = new LiveCanDrawButton(can, [weak, id, can] {
          if (auto s = weak.lock()) s->setPeerCanDraw(id, !can);
        });
        _pills << pill;
        rh->addWidget(pill, 0, Qt::AlignVCenter);
        v->addWidget(row);
      }
    }
    v->addSpacing(20);
    std::weak_ptr<live::LiveSessionController> weak = _session;
    _end = new LiveActionButton(QStringLiteral("End session"), QStringLiteral("stop"), kEndRed, [weak] {
      if (auto s = weak.lock()) s->leave({});
    });
    _end->setObjectName(QStringLiteral("endLiveSession"));
    v->addWidget(_end);
  }
  _body->addWidget(_content);
  _content->show();
  // Grows or shrinks about its centre, where the dialog layer placed it.
  const QPoint centre = geometry().center();
  const bool placed = isVisible();
  _body->activate();
  setFixedHeight(_body->hasHeightForWidth() ? _body->totalHeightForWidth(width()) : _body->totalSizeHint().height());
  if (placed) move(centre.x() - width() / 2, centre.y() - height() / 2);
}

void LiveShareDialog::_onStart() {
  if (_starting || !_startAction) return;
  _starting = true;
  _rebuild();
  std::weak_ptr<bool> alive = _alive;
  _startAction([this, alive](std::string) {
    if (alive.expired() || !*alive.lock()) return;
    // A failure shows nothing; a session set up before it shows the session view.
    _starting = false;
    _rebuild();
  });
}

}  // namespace vp

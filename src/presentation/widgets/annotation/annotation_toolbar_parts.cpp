/*
 * Hand-painted controls for the annotation toolbar. Each takes its measures from
 * ToolbarSizes::of(compact) when constructed and keeps them, so a switch of density needs new
 * widgets. State flows in through setters such as setSelected, setValue and setLive, which mostly
 * skip unchanged values, and slider input flows out through onChanged. Tips and the share badge
 * are children of the window or a host widget rather than of the control they describe, so that
 * they can overlap its surroundings; their owners therefore place and delete them explicitly.
 */
#include "presentation/widgets/annotation/annotation_toolbar_parts.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "presentation/theme/app_fonts.h"
#include "presentation/utils/material_icons.h"

namespace vp::annotation::toolbar {

namespace {

const QColor kAccent(0x4D, 0x9C, 0x76);
const QColor kIdleIcon(0x71, 0x71, 0x7A);
const QColor kActionDefault(0xA1, 0xA1, 0xAA);
const QColor kActionDisabled(0x3F, 0x3F, 0x46);

// Takes opacity from 0 to 1 and replaces the colour's own alpha rather than scaling it.
QColor alpha(QColor c, double a) {
  c.setAlphaF(static_cast<float>(a));
  return c;
}

// The same with a byte: 0x33 is 51 of 255, or 20%.
QColor alpha8(QColor c, int a) {
  c.setAlpha(a);
  return c;
}

// Sizes and letter spacing are in pixels. A spacing of 0 leaves the font's default untouched.
QFont geist(int px, int weight, double spacing = 0) {
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(px);
  f.setWeight(static_cast<QFont::Weight>(weight));
  if (spacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  return f;
}

// The widget takes ownership of the effect and can hold only one, so a second call would replace
// the first shadow.
void addShadow(QWidget* w, double blur, double dy, int alphaByte) {
  auto* shadow = new QGraphicsDropShadowEffect(w);
  shadow->setBlurRadius(blur);
  shadow->setOffset(0, dy);
  shadow->setColor(QColor(0, 0, 0, alphaByte));
  w->setGraphicsEffect(shadow);
}

// Laid over a colour as the Material ink would: `top` blended onto `base`.
QColor over(const QColor& base, const QColor& top) {
  // Source-over blending with the result divided by its own alpha, as QColor stores plain colour
  // channels. A white top at 0.2 over a base at 0.149 gives 0.2 + 0.149 * 0.8, about 0.32.
  const double a = top.alphaF(), b = base.alphaF();
  const double out = a + b * (1 - a);
  // Two fully transparent colours would otherwise lead to a division by zero.
  if (out <= 0) return Qt::transparent;
  auto ch = [&](double t, double s) { return (t * a + s * b * (1 - a)) / out; };
  QColor c;
  c.setRgbF(static_cast<float>(ch(top.redF(), base.redF())), static_cast<float>(ch(top.greenF(), base.greenF())),
            static_cast<float>(ch(top.blueF(), base.blueF())), static_cast<float>(out));
  return c;
}

}  // namespace

// The values are positional, so their order must match the fields of ToolbarSizes; a field
// inserted in the middle shifts the meaning of those after it. Both sets live for the whole
// program, which lets callers keep the reference.
const ToolbarSizes& ToolbarSizes::of(bool compact) {
  static const ToolbarSizes small{30, 8, 16, 28, 14, 20, 16, 2, 20, 3, 44, 12, 2, 8, 6};
  static const ToolbarSizes normal{38, 10, 18, 34, 16, 24, 20, 3, 24, 6, 56, 14, 4, 14, 10};
  return compact ? small : normal;
}

// ---- Tip

Tip::Tip(QWidget* window) : QWidget(window) {
  // If the tip took mouse events, appearing under the pointer would make the control receive a
  // leave event, which hides the tip again.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  setObjectName(QStringLiteral("annotationTip"));
  addShadow(this, 12, 2, 0x66);
  hide();
}

// Sizes the tip to its text with 9 px of padding and 1 px of border on either side, so a 50 px
// text gives a width of 70. Must run before placeFor, which reads that size.
void Tip::setText(const QString& text) {
  _text = text;
  const QFontMetrics fm(geist(11, 500));
  setFixedSize(fm.horizontalAdvance(_text) + 18 + 2, fm.height() + 10);
  update();
}

// Centres the tip below the control and flips it above when it would cross the host's bottom edge.
// The control must be inside the host for the mapping to work.
void Tip::placeFor(QWidget* control) {
  QWidget* host = parentWidget();
  if (!host || !control) return;
  const QPoint centre = control->mapTo(host, control->rect().center());
  int x = centre.x() - width() / 2;
  int y = centre.y() + kOffset;
  if (y + height() > host->height()) y = centre.y() - kOffset - height();
  // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow; a
  // 140 px tip in a 100 px host lands at x 0.
  x = std::clamp(x, 0, std::max(0, host->width() - width()));
  move(x, std::max(0, y));
}

void Tip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(alpha(Qt::white, 0.08), 1));
  p.setBrush(QColor(0x1C, 0x1C, 0x1E, 0xEC));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  // Must be the font setText measured with, or the text no longer fits the box.
  p.setFont(geist(11, 500));
  p.setPen(QColor(0xE5, 0xE5, 0xE7));
  p.drawText(rect(), Qt::AlignCenter, _text);
}

// ---- TipTrigger

TipTrigger::TipTrigger(QWidget* control, QString text) : QObject(control), _control(control), _text(std::move(text)) {
  // of() finds the trigger by this name.
  setObjectName(QStringLiteral("tipTrigger"));
  _timer = new QTimer(this);
  _timer->setSingleShot(true);
  _timer->setInterval(Tip::kDelayMs);
  connect(_timer, &QTimer::timeout, this, &TipTrigger::_show);
  // The trigger is a child of the control it watches, so the filter lasts exactly as long as it is
  // useful.
  control->installEventFilter(this);
}

// The tip belongs to the window, so without this it would stay behind when the control is deleted,
// as happens when a toolbar is rebuilt.
TipTrigger::~TipTrigger() { delete _tip.data(); }

// Looks at direct children only, so a trigger of a nested control is not taken for this one's.
// Gives null for a null control or one without a trigger.
TipTrigger* TipTrigger::of(QWidget* control) {
  return control ? control->findChild<TipTrigger*>(QStringLiteral("tipTrigger"), Qt::FindDirectChildrenOnly) : nullptr;
}

bool TipTrigger::pending() const { return _timer->isActive(); }

// A tip on screen is resized and placed again at once, for example when the viewer count changes
// under the pointer. Otherwise the new text is picked up by the next _show.
void TipTrigger::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  if (_tip && _tip->isVisible()) {
    _tip->setText(_text);
    _tip->placeFor(_control);
  }
}

// Entering starts the delay; leaving, pressing or hiding cancels it and removes the tip. After a
// press a new enter event is needed to bring the tip back. Returning false lets the control handle
// the event as usual.
bool TipTrigger::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _control) {
    switch (event->type()) {
      case QEvent::Enter: _timer->start(); break;
      case QEvent::Leave:
      case QEvent::MouseButtonPress:
      case QEvent::Hide: _hide(); break;
      default: break;
    }
  }
  return false;
}

void TipTrigger::_show() {
  if (!_control->isVisible() || _text.isEmpty()) return;
  QWidget* window = _control->window();
  // The control may have moved to another window since the last time, and a tip left in the old
  // one would appear in the wrong place.
  if (!_tip || _tip->parentWidget() != window) {
    delete _tip.data();
    _tip = new Tip(window);
  }
  // The text comes first because it sets the size that placeFor works with.
  _tip->setText(_text);
  _tip->placeFor(_control);
  _tip->show();
  _tip->raise();
}

// Stopping the timer matters as much as hiding: a tip still waiting would otherwise appear after
// the pointer has gone.
void TipTrigger::_hide() {
  _timer->stop();
  if (_tip) _tip->hide();
}

// ---- ToolButton

ToolButton::ToolButton(DrawTool tool, const QString& label, int iconSize, ToolIconPainter icon, bool compact,
                       std::function<void()> onTap, QWidget* parent)
    : KitControl(parent),
      _tool(tool),
      _iconSize(iconSize),
      _radius(ToolbarSizes::of(compact).toolRadius),
      _icon(std::move(icon)),
      _onTap(std::move(onTap)) {
  const int box = ToolbarSizes::of(compact).toolBox;
  setFixedSize(box, box);
  new TipTrigger(this, label);
  refreshInteractivity();
}

// The early return avoids repaints, since the toolbar sets this on all its buttons at each update.
void ToolButton::setSelected(bool selected) {
  if (selected == _selected) return;
  _selected = selected;
  update();
}

// Selection takes precedence over hover, with a slightly stronger tint of the same accent.
QColor ToolButton::background() const {
  if (_selected) return alpha(kAccent, 0.12);
  if (hovered()) return alpha(kAccent, 0.1);
  return Qt::transparent;
}

QColor ToolButton::iconColor() const { return _selected || hovered() ? kAccent : kIdleIcon; }

void ToolButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor bg = background();
  if (bg.alpha()) {
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(rect()), _radius, _radius);
  }
  // Centred with fractions allowed: a 17 px icon in a 30 px box starts at 6.5.
  const QRectF box((width() - _iconSize) / 2.0, (height() - _iconSize) / 2.0, _iconSize, _iconSize);
  // Both the selected flag and the colour are passed, and the painter decides which of them it
  // follows.
  _icon(p, box, _selected, iconColor());
}

// ---- ColorDot

ColorDot::ColorDot(QColor color, bool compact, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _color(color), _onTap(std::move(onTap)) {
  const ToolbarSizes& s = ToolbarSizes::of(compact);
  _small = s.dotIdle;
  _large = s.dotSelected;
  _diameter = _small;
  // The widget always has room for the selected size, so a growing dot does not push its
  // neighbours aside.
  setFixedSize(_large + 2 * s.dotSpacing, _large);
  _anim = new QVariantAnimation(this);
  _anim->setDuration(kAnimationMs);
  connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    _diameter = v.toDouble();
    update();
  });
  refreshInteractivity();
}

// Animates to the new size when visible and jumps to it when not.
void ColorDot::setSelected(bool selected) {
  if (selected == _selected) return;
  _selected = selected;
  _anim->stop();
  const double target = selected ? _large : _small;
  if (!isVisible()) {
    _diameter = target;
    update();
    return;
  }
  // Starting from the current diameter keeps a reversal smooth: a dot caught at 18 on its way from
  // 16 to 20 shrinks from 18.
  _anim->setStartValue(_diameter);
  _anim->setEndValue(target);
  _anim->start();
}

void ColorDot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double ring = _selected ? 2 : 1;
  const QPointF c = QRectF(rect()).center();
  const double r = _diameter / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(_color);
  p.drawEllipse(c, r, r);
  // The ring sits inside the dot's edge, as a border would.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(_selected ? QColor(Qt::white) : alpha(Qt::white, 0.1), ring));
  // The pen straddles the path, so the radius is cut by half its width. For a radius of 10 and a
  // ring of 2 the path runs at 9 and the stroke covers 8 to 10.
  p.drawEllipse(c, r - ring / 2, r - ring / 2);
}

// ---- ToolbarSlider

namespace {
// Both are radii. The slider's height is twice the halo, so the halo fits vertically.
constexpr double kThumb = 6;
constexpr double kHalo = 14;
}  // namespace

ToolbarSlider::ToolbarSlider(double min, double max, int width, QWidget* parent)
    : QWidget(parent), _min(min), _max(max), _value(min) {
  setFixedSize(width, static_cast<int>(2 * kHalo));
  setCursor(Qt::PointingHandCursor);
}

// Ignored during a drag, so that a rounded value coming back from the listener cannot pull the
// thumb away from the pointer. It does not call onChanged, which keeps the exchange from looping.
void ToolbarSlider::setValue(double value) {
  if (_dragging) return;
  value = std::clamp(value, _min, _max);
  if (value == _value) return;
  _value = value;
  update();
}

// The thumb's centre stays one radius away from either end. For a width of 112 and a range of 0 to
// 50 the value 25 lies at 6 + 0.5 * 100 = 56. An empty range puts it at the left end.
double ToolbarSlider::xFor(double value) const {
  const double span = _max > _min ? (std::clamp(value, _min, _max) - _min) / (_max - _min) : 0;
  return kThumb + span * (width() - 2 * kThumb);
}

// The inverse of xFor: positions beyond the track clamp to min or max. The value is not rounded,
// which is left to the listener, and onChanged fires only when the value really changes.
void ToolbarSlider::_dragTo(double x) {
  // Guards against dividing by zero or a negative length on a very narrow slider.
  const double usable = std::max(1.0, width() - 2 * kThumb);
  const double t = std::clamp((x - kThumb) / usable, 0.0, 1.0);
  const double v = _min + t * (_max - _min);
  if (v == _value) return;
  _value = v;
  update();
  if (onChanged) onChanged(_value);
}

// Pressing anywhere jumps the thumb to the pointer and begins the drag.
void ToolbarSlider::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  _dragging = true;
  _dragTo(e->position().x());
  // _dragTo repaints only on a change of value, but the halo has to appear even when the thumb is
  // pressed where it already stands.
  update();
}

void ToolbarSlider::mouseMoveEvent(QMouseEvent* e) {
  if (_dragging) _dragTo(e->position().x());
}

void ToolbarSlider::mouseReleaseEvent(QMouseEvent* e) {
  if (!_dragging || e->button() != Qt::LeftButton) return;
  _dragTo(e->position().x());
  // Cleared after the last _dragTo, so a setValue made from within onChanged is still ignored. The
  // update then removes the halo.
  _dragging = false;
  update();
}

void ToolbarSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double cy = height() / 2.0;
  const double x = xFor(_value);
  p.setPen(Qt::NoPen);
  p.setBrush(alpha(Qt::white, 0.12));
  p.drawRoundedRect(QRectF(kThumb, cy - 1, width() - 2 * kThumb, 2), 1, 1);
  p.setBrush(kAccent);
  // The filled part reaches from the track's start to the thumb's centre; the thumb drawn later
  // covers its end.
  p.drawRoundedRect(QRectF(kThumb, cy - 1, x - kThumb, 2), 1, 1);
  if (_dragging) {
    p.setBrush(alpha(kAccent, 0.12));
    p.drawEllipse(QPointF(x, cy), kHalo, kHalo);
  }
  p.setBrush(kAccent);
  p.drawEllipse(QPointF(x, cy), kThumb, kThumb);
}

// ---- SliderBlock

SliderBlock::SliderBlock(const QString& caption, double min, double max, bool compact, QWidget* parent)
    : QWidget(parent) {
  const ToolbarSizes& s = ToolbarSizes::of(compact);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(s.sliderPadding, 0, s.sliderPadding, 0);
  col->setSpacing(2);
  _caption = new QLabel(caption, this);
  _caption->setFont(geist(8, 600, 0.5));
  _caption->setStyleSheet(QStringLiteral("color:#8B8B93;background:transparent;"));
  col->addWidget(_caption);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(s.sliderGap);
  _slider = new ToolbarSlider(min, max, s.sliderWidth, this);
  _readout = new QLabel(this);
  // The fixed width and even-width digits keep the row still while the number changes, for example
  // from 9 to 10.
  _readout->setFixedWidth(28);
  _readout->setFont(tabularFont(geist(10, 600)));
  _readout->setStyleSheet(QStringLiteral("color:#8B8B93;background:transparent;"));
  row->addWidget(_slider);
  row->addWidget(_readout);
  col->addLayout(row);
}

QString SliderBlock::caption() const { return _caption->text(); }
QString SliderBlock::readout() const { return _readout->text(); }
void SliderBlock::setReadout(const QString& text) {
  // Setting the text again would cost a needless update on each refresh.
  if (_readout->text() != text) _readout->setText(text);
}

// ---- ActionIcon

ActionIcon::ActionIcon(QString glyph, const QString& tooltip, bool compact, std::function<void()> onTap,
                       std::optional<QColor> color, std::optional<QColor> background, QWidget* parent)
    : KitControl(parent),
      _glyph(std::move(glyph)),
      _iconSize(ToolbarSizes::of(compact).actionIcon),
      _onTap(std::move(onTap)),
      _color(color),
      _background(background) {
  const int box = ToolbarSizes::of(compact).actionBox;
  setFixedSize(box, box);
  new TipTrigger(this, tooltip);
  refreshInteractivity();
}

// The flag is the control's own: iconColor turns grey and background drops the hover tint.
// refreshInteractivity has to follow the change of the flag, not precede it.
void ActionIcon::setIconEnabled(bool enabled) {
  if (enabled == _enabled) return;
  _enabled = enabled;
  refreshInteractivity();
  update();
}

// An empty colour brings back the default grey.
void ActionIcon::setColor(std::optional<QColor> color) {
  if (color == _color) return;
  _color = color;
  update();
}

// Relies on the trigger the constructor created, so the lookup is not checked for null.
void ActionIcon::setTooltip(const QString& text) { TipTrigger::of(this)->setText(text); }
QString ActionIcon::tooltip() const { return TipTrigger::of(const_cast<ActionIcon*>(this))->text(); }

QColor ActionIcon::iconColor() const {
  if (!_enabled) return kActionDisabled;
  return _color.value_or(kActionDefault);
}

// A button without its own background gets the accent tint on hover. One that has its own, such as
// close, keeps that colour and is lightened by a 20% white layer. A disabled button does not react
// to hover.
QColor ActionIcon::background() const {
  const QColor own = _background.value_or(QColor(Qt::transparent));
  if (!_enabled || !hovered()) return own;
  if (!_background) return alpha(kAccent, 0.1);
  return over(own, alpha8(Qt::white, 0x33));
}

void ActionIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor bg = background();
  if (bg.alpha()) {
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }
  paintMaterialIcon(p, _glyph, QRectF((width() - _iconSize) / 2.0, (height() - _iconSize) / 2.0, _iconSize, _iconSize),
                    iconColor());
}

// ---- ShareBadge and ShareIcon

ShareBadge::ShareBadge(QWidget* parent) : QWidget(parent) {
  // The badge overlaps the icon's corner, and taps there must reach what lies beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setObjectName(QStringLiteral("shareBadge"));
}

void ShareBadge::setCount(int count) {
  _text = QString::number(count);
  const QFontMetrics fm(tabularFont(geist(9, 700)));
  // The ring (1.5) lies outside the 16-wide, padded label.
  const double ring = 1.5;
  // 5 px of padding on either side, at least 16 in all, plus the ring: a 12 px number gives 12 +
  // 10 + 3 = 25, while a 5 px digit gives 16 + 3 = 19. The height is 14 whatever the number.
  const double w = std::max(16.0, fm.horizontalAdvance(_text) + 10.0) + 2 * ring;
  const double h = 9 + 2 + 2 * ring;
  setFixedSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
  update();
}

void ShareBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF outer(rect());
  p.setPen(Qt::NoPen);
  // The same colour as the toolbar's surface, so the ring reads as a gap between badge and icon.
  p.setBrush(QColor(0x1A, 0x1D, 0x22));
  p.drawRoundedRect(outer, outer.height() / 2, outer.height() / 2);
  const QRectF inner = outer.adjusted(1.5, 1.5, -1.5, -1.5);
  p.setBrush(kAccent);
  p.drawRoundedRect(inner, std::min(8.0, inner.height() / 2), std::min(8.0, inner.height() / 2));
  p.setPen(Qt::black);
  p.setFont(tabularFont(geist(9, 700)));
  p.drawText(inner, Qt::AlignCenter, _text);
}

ShareIcon::ShareIcon(bool compact, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _iconSize(ToolbarSizes::of(compact).actionIcon), _onTap(std::move(onTap)) {
  const int box = ToolbarSizes::of(compact).actionBox;
  setFixedSize(box, box);
  new TipTrigger(this, tooltip());
  refreshInteractivity();
}

// The badge is a child of its host, so it does not go away with the icon unless deleted here.
ShareIcon::~ShareIcon() { delete _badge.data(); }

// Stores the state even while there is no badge, so setBadgeHost can apply it later. The badge
// shows only when live with at least one viewer.
void ShareIcon::setLive(bool live, int viewers) {
  _live = live;
  _viewers = std::max(0, viewers);
  TipTrigger::of(this)->setText(tooltip());
  if (_badge) {
    const bool shown = _live && _viewers > 0;
    if (shown) {
      // The count comes before the placement, since it changes the width that placeBadge aligns
      // by.
      _badge->setCount(_viewers);
      placeBadge();
    }
    _badge->setVisible(shown);
  }
  update();
}

QString ShareIcon::tooltip() const {
  if (!_live) return QStringLiteral("Start live session");
  if (_viewers == 0) return QStringLiteral("Live · waiting for viewers");
  return QStringLiteral("Live · ") + QString::number(_viewers) + QStringLiteral(" watching");
}

QColor ShareIcon::iconColor() const { return _live ? kAccent : kActionDefault; }

QColor ShareIcon::background() const {
  if (_live) return alpha(kAccent, 0.12);
  if (hovered()) return alpha(kAccent, 0.1);
  return Qt::transparent;
}

// Replaces the earlier badge and applies the stored state to the new one. The host must be an
// ancestor of the icon by the time the badge is placed, as mapTo requires.
void ShareIcon::setBadgeHost(QWidget* host) {
  delete _badge.data();
  _badge = new ShareBadge(host);
  _badge->hide();
  setLive(_live, _viewers);
}

void ShareIcon::placeBadge() {
  if (!_badge || !_badge->parentWidget()) return;
  const QPoint topRight = mapTo(_badge->parentWidget(), QPoint(width(), 0));
  // The badge sticks out 2 px to the right and above. With the icon's corner at (100, 10) and a
  // badge 19 wide it goes to (83, 8).
  _badge->move(topRight.x() + 2 - _badge->width(), topRight.y() - 2);
  _badge->raise();
}

// Reports only moves within the direct parent; when an outer container moves, the host has to call
// placeBadge itself.
void ShareIcon::moveEvent(QMoveEvent*) { placeBadge(); }
void ShareIcon::resizeEvent(QResizeEvent*) { placeBadge(); }

void ShareIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor bg = background();
  if (bg.alpha()) {
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }
  paintMaterialIcon(p, QStringLiteral("sensors"),
                    QRectF((width() - _iconSize) / 2.0, (height() - _iconSize) / 2.0, _iconSize, _iconSize),
                    iconColor());
}

// ---- Divider

Divider::Divider(bool compact, QWidget* parent) : QWidget(parent) {
  const ToolbarSizes& s = ToolbarSizes::of(compact);
  // The margin is part of the widget, so the row needs no spacing around it: a margin of 3 gives a
  // width of 7 with the line at x 3.
  setFixedSize(1 + 2 * s.dividerMargin, s.dividerHeight);
}

void Divider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(width() / 2, 0, 1, height()), alpha(Qt::white, 0.1));
}

// ---- ShiftHintPill

const QString& ShiftHintPill::sentence() {
  static const QString s = QStringLiteral("Hold Shift to constrain to a horizontal or vertical axis");
  return s;
}

namespace {
QFont keyFont() { return geist(9, 700, 0.4); }
QFont sentenceFont() { return geist(11, 400); }
// Used by both the constructor and paintEvent, so the reserved space and the drawn key agree. The
// cap is at least 28 wide, with 5 px on either side of a longer label.
QSizeF keyCapSize() {
  const QFontMetricsF fm(keyFont());
  return {std::max(28.0, fm.horizontalAdvance(QStringLiteral("SHIFT")) + 10), 16};
}
}  // namespace

ShiftHintPill::ShiftHintPill(QWidget* parent) : QWidget(parent) {
  // The pill floats over its parent's area, so the mouse has to pass through to whatever is below
  // it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setObjectName(QStringLiteral("shiftHint"));
  addShadow(this, 20, 6, 0x66);
  const QFontMetricsF fm(sentenceFont());
  const QSizeF key = keyCapSize();
  const double line = 11 * 1.2;
  // From left to right: 10 of padding, the key, a gap of 6, the sentence and 10 of padding. The
  // height is 5 + 16 + 5 = 26, as the 16 px key is taller than the 13.2 px text line.
  setFixedSize(static_cast<int>(std::ceil(10 + key.width() + 6 + fm.horizontalAdvance(sentence()) + 10)),
               static_cast<int>(std::ceil(5 + std::max(key.height(), line) + 5)));
}

void ShiftHintPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF all = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(alpha(Qt::white, 0.08), 1));
  p.setBrush(QColor(0x1C, 0x1C, 0x1E, 0xEB));
  p.drawRoundedRect(all, 8, 8);
  const QSizeF key = keyCapSize();
  const QRectF cap(10, (height() - key.height()) / 2.0, key.width(), key.height());
  p.setPen(QPen(alpha(Qt::white, 0.14), 1));
  p.setBrush(alpha(Qt::white, 0.1));
  p.drawRoundedRect(cap.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  const QColor ink = alpha8(Qt::white, 0xE6);
  p.setPen(ink);
  p.setFont(keyFont());
  p.drawText(cap, Qt::AlignCenter, QStringLiteral("SHIFT"));
  p.setFont(sentenceFont());
  // Uses the same gap of 6 and padding of 10 as the constructor; changing them in one place only
  // would clip the sentence or leave it off balance.
  p.drawText(QRectF(cap.right() + 6, 0, width() - cap.right() - 6 - 10, height()), Qt::AlignVCenter | Qt::AlignLeft,
             sentence());
}

}  // namespace vp::annotation::toolbar

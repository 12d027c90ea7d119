/*
 * Draws a two-part "R" / "$" switch and passes taps on. A tap goes from the segment's tapped() to
 * the toggle's onSelect and changes nothing on screen by itself; the selection moves when the
 * owner calls setMode, which updates both segments together.
 */
#include "presentation/widgets/metric_mode_toggle.h"

#include <QHBoxLayout>
#include <QPainter>

#include "presentation/theme/app_colors.h"

namespace vp {

MetricModeToggle::MetricModeToggle(MetricMode mode, std::function<void(MetricMode)> onSelect, QWidget* parent)
    : QWidget(parent), _mode(mode), _onSelect(std::move(onSelect)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  // The segments are children of the toggle, so the captured this stays valid for as long as they
  // can be tapped.
  _r = new MetricModeSegment(QStringLiteral("R"), mode == MetricMode::r,
                             [this] { if (_onSelect) _onSelect(MetricMode::r); }, this);
  _pnl = new MetricModeSegment(QStringLiteral("$"), mode == MetricMode::pnl,
                               [this] { if (_onSelect) _onSelect(MetricMode::pnl); }, this);
  row->addWidget(_r);
  row->addWidget(_pnl);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MetricModeToggle::setMode(MetricMode mode) {
  _mode = mode;
  _r->setSelected(mode == MetricMode::r);
  _pnl->setSelected(mode == MetricMode::pnl);
}

// Any mode other than r yields the "$" segment.
QWidget* MetricModeToggle::segment(MetricMode mode) const { return mode == MetricMode::r ? _r : _pnl; }

MetricModeSegment::MetricModeSegment(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _label(label), _selected(selected), _onTap(std::move(onTap)) {
  setFixedSize(28, 22);
}

QColor MetricModeSegment::fillColor() const {
  if (_selected) return colors::withOpacity(colors::accent, 0.2);
  return hovered() ? colors::elevated : QColor(Qt::transparent);
}

void MetricModeSegment::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // An unselected segment blends towards the hover colour with hoverProgress(), so half way
  // through it is half tinted. fillColor() gives the end state without the blend.
  p.setBrush(_selected ? fillColor() : mix(QColor(Qt::transparent), colors::elevated, hoverProgress()));
  p.drawRoundedRect(QRectF(rect()), 6, 6);
  QFont f = font();
  f.setPixelSize(12);
  f.setWeight(_selected ? QFont::Bold : QFont::Medium);
  p.setFont(f);
  p.setPen(_selected ? colors::accent : colors::secondaryText);
  p.drawText(rect(), Qt::AlignCenter, _label);
}

}  // namespace vp

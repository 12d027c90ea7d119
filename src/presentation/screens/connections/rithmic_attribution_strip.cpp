/*
 * Builds a one-label attribution widget whose variant, fixed at construction, sets its margins,
 * text size and wrapping. The label is a child widget that paints its own text, so paintEvent adds
 * only the frame behind it, and only for the non-compact variant.
 */
#include "presentation/screens/connections/rithmic_attribution_strip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "presentation/theme/app_colors.h"

namespace vp {

RithmicAttributionStrip::RithmicAttributionStrip(Variant variant, QWidget* parent)
    : QWidget(parent), _variant(variant) {
  setObjectName(QStringLiteral("vpRithmicAttributionStrip"));
  auto* box = new QHBoxLayout(this);
  const bool compact = variant == Variant::compact;
  box->setContentsMargins(compact ? QMargins(0, 0, 0, 0) : QMargins(12, 10, 12, 10));
  // Stand-in wording until the connections screens bring the broker's own text.
  _label = new QLabel(QStringLiteral("Trade data provided by Rithmic"), this);
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(compact ? 11 : 12);
  _label->setFont(f);
  _label->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
  _label->setWordWrap(!compact);
  box->addWidget(_label);
  box->addStretch(1);
}

QString RithmicAttributionStrip::text() const { return _label->text(); }

void RithmicAttributionStrip::paintEvent(QPaintEvent*) {
  if (_variant == Variant::compact) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colors::divider, 1));
  p.setBrush(colors::surface);
  // The half-pixel inset centres the 1 px pen inside the widget: at width 100 the outline runs
  // from 0.5 to 99.5, so its outer half is not clipped.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

}  // namespace vp

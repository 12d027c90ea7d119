#include "presentation/screens/psyche/psyche_style.h"

#include <cmath>

#include "presentation/theme/app_fonts.h"

namespace vp::psyche_style {

QColor bandColor(double score) {
  if (score >= 60) return good;
  if (score >= 45) return middling;
  return poor;
}

QFont font(double px, QFont::Weight weight, bool tabular) {
  QFont f(QStringLiteral("Geist"));
  f.setPointSizeF(px * 72.0 / 96.0);
  f.setWeight(weight);
  return tabular ? tabularFont(f) : f;
}

QString css(const QColor& c) { return c.name(QColor::HexRgb); }

QString scoreText(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return QStringLiteral("\u2014");
  return QString::number(static_cast<long long>(std::round(*value)));
}

}  // namespace vp::psyche_style

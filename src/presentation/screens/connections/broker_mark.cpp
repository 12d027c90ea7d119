#include "presentation/screens/connections/broker_mark.h"

#include <QPainter>
#include <QPainterPath>

#include <array>

#include "presentation/screens/connections/broker_header_chip.h"
#include "presentation/theme/app_colors.h"

namespace vp {

namespace {

// Muted hues that read on the dark cards.
const std::array<QColor, 6> kTints{QColor(0x4D, 0x9C, 0x76), QColor(0x5B, 0x8D, 0xEF), QColor(0xA7, 0x8B, 0xFA),
                                   QColor(0xF5, 0xB9, 0x45), QColor(0x38, 0xB2, 0xAC), QColor(0xE8, 0x79, 0x9A)};

QColor tintFor(const QString& key) {
  uint hash = 0;
  for (const QChar c : key) hash = hash * 31u + c.unicode();
  return kTints[hash % kTints.size()];
}

}  // namespace

QString BrokerMark::initialsOf(const QString& name) {
  QStringList words;
  for (const QString& w : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    QString letters;
    for (const QChar c : w)
      if (c.isLetterOrNumber()) letters += c;
    if (!letters.isEmpty()) words << letters;
  }
  if (words.isEmpty()) return QStringLiteral("?");
  if (words.size() == 1) return words[0].left(2).toUpper();
  return (words[0].left(1) + words[1].left(1)).toUpper();
}

BrokerMark::BrokerMark(const QString& key, const QString& name, const std::optional<QString>& logo, int size,
                       QWidget* parent)
    : QWidget(parent), _initials(initialsOf(name)), _tint(tintFor(key)) {
  setObjectName(QStringLiteral("vpBrokerMark"));
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (logo && !logo->isEmpty()) {
    auto* chip = new BrokerHeaderChip(*logo, size, colors::white, size / 4.0, this);
    if (static_cast<BrokerHeaderChip*>(chip)->hasImage()) _chip = chip;
    else delete chip;
  }
}

void BrokerMark::paintEvent(QPaintEvent*) {
  if (_chip) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = width() / 4.0;
  p.setPen(QPen(colors::withOpacity(_tint, 0.35), 1));
  p.setBrush(colors::withOpacity(_tint, 0.16));
  p.drawRoundedRect(box, radius, radius);
  QFont f = font();
  f.setPixelSize(qMax(9, int(height() * (_initials.size() > 1 ? 0.36 : 0.44))));
  f.setWeight(QFont::DemiBold);
  p.setFont(f);
  p.setPen(_tint.lighter(125));
  p.drawText(rect(), Qt::AlignCenter, _initials);
}

}  // namespace vp

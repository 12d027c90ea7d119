#include "presentation/screens/time_analysis/widgets/data_placeholder.h"

#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/material_icons.h"
#include "presentation/utils/text_label.h"

namespace vp {

namespace {

const QColor kBadgeText{0xD5, 0xD0, 0xF0};
const QColor kBadgeFill{0x3C, 0x2B, 0x85};

QFont sized(QFont f, int px, bool italic = false) {
  f.setPixelSize(px);
  f.setItalic(italic);
  return f;
}


// One pass of a box blur along rows (or columns) of a premultiplied image.
void boxBlur(QImage& img, int radius, bool vertical) {
  const int w = img.width(), h = img.height();
  const int lines = vertical ? w : h, len = vertical ? h : w;
  std::vector<uint32_t> line(static_cast<size_t>(len));
  for (int l = 0; l < lines; ++l) {
    auto px = [&](int i) -> QRgb& {
      return vertical ? reinterpret_cast<QRgb*>(img.scanLine(i))[l] : reinterpret_cast<QRgb*>(img.scanLine(l))[i];
    };
    for (int i = 0; i < len; ++i) line[static_cast<size_t>(i)] = px(i);
    int sum[4] = {0, 0, 0, 0};
    auto add = [&](uint32_t c, int sign) {
      sum[0] += sign * static_cast<int>(qAlpha(c));
      sum[1] += sign * static_cast<int>(qRed(c));
      sum[2] += sign * static_cast<int>(qGreen(c));
      sum[3] += sign * static_cast<int>(qBlue(c));
    };
    auto at = [&](int i) { return line[static_cast<size_t>(std::clamp(i, 0, len - 1))]; };
    for (int i = -radius; i <= radius; ++i) add(at(i), 1);
    const int n = 2 * radius + 1;
    for (int i = 0; i < len; ++i) {
      px(i) = qRgba(sum[1] / n, sum[2] / n, sum[3] / n, sum[0] / n);
      add(at(i + radius + 1), 1);
      add(at(i - radius), -1);
    }
  }
}

// The child as the placeholder shows it: blurred (three box passes, close to a Gaussian of
// sigma 4) at 30 % opacity.
class BlurFadeEffect : public QGraphicsEffect {
 protected:
  void draw(QPainter* painter) override {
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (source.isNull()) return;
    QImage img = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int radius = std::max(1, static_cast<int>(std::lround(3 * source.devicePixelRatio())));
    for (int pass = 0; pass < 3; ++pass) {
      boxBlur(img, radius, false);
      boxBlur(img, radius, true);
    }
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->setOpacity(0.3);
    painter->drawImage(offset, img);
    painter->restore();
  }
  QRectF boundingRectFor(const QRectF& rect) const override { return rect; }
};

class LockPanel : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::surface, 0.7));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
};

class LockIcon : public QWidget {
 public:
  LockIcon() { setFixedSize(24, 24); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintMaterialIcon(p, QStringLiteral("lock"), QRectF(rect()), colors::withOpacity(colors::secondaryText, 0.5));
  }
};

class Badge : public QLabel {
 public:
  explicit Badge(const QString& text) : QLabel(text) {
    QFont f = tabularFont(font());
    f.setPixelSize(10);
    setFont(f);
    setContentsMargins(6, 2, 6, 2);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, kBadgeText);
    setPalette(pal);
    setObjectName(QStringLiteral("placeholderBadge"));
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(kBadgeFill);
      p.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    QLabel::paintEvent(e);
  }
};

}  // namespace

DataPlaceholder::DataPlaceholder(bool hasData, QString title, std::vector<QStringList> missingColumns, QWidget* child,
                                 QWidget* parent)
    : QWidget(parent), _child(child) {
  setObjectName(QStringLiteral("dataPlaceholder"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_child);

  _overlay = new LockPanel;
  _overlay->setParent(this);
  _overlay->setObjectName(QStringLiteral("placeholderOverlay"));
  auto* col = new QVBoxLayout(_overlay);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(8);
  col->addStretch(1);
  col->addWidget(new LockIcon, 0, Qt::AlignHCenter);
  const QFont base = font();
  _notice = textLabel(QStringLiteral("Not enough data to display this chart"), sized(base, 12), colors::secondaryText);
  _notice->setAlignment(Qt::AlignCenter);
  col->addWidget(_notice);
  _unlock = textLabel({}, sized(base, 11), colors::withOpacity(colors::secondaryText, 0.7));
  _unlock->setAlignment(Qt::AlignCenter);
  _unlock->setWordWrap(true);
  col->addWidget(_unlock);
  _badges = new QWidget;
  auto* row = new QHBoxLayout(_badges);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  col->addWidget(_badges, 0, Qt::AlignHCenter);
  col->addStretch(1);

  setState(hasData, std::move(title), std::move(missingColumns));
}

void DataPlaceholder::setState(bool hasData, QString title, std::vector<QStringList> missingColumns) {
  _hasData = hasData;
  _title = std::move(title);
  _missing = std::move(missingColumns);
  _child->setAttribute(Qt::WA_TransparentForMouseEvents, !hasData);
  if (hasData) {
    _child->setGraphicsEffect(nullptr);
    _overlay->hide();
    setMinimumHeight(0);
    return;
  }
  if (!_child->graphicsEffect()) _child->setGraphicsEffect(new BlurFadeEffect);
  setMinimumHeight(200);
  _unlock->setVisible(!_missing.empty());
  _unlock->setText(QStringLiteral("To unlock ") + _title + QStringLiteral(", add the missing columns:"));
  _rebuildBadges();
  _overlay->setGeometry(rect());
  _overlay->show();
  _overlay->raise();
}

void DataPlaceholder::_rebuildBadges() {
  auto* row = static_cast<QHBoxLayout*>(_badges->layout());
  while (auto* item = row->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  _badges->setVisible(!_missing.empty());
  const QColor faint = colors::withOpacity(colors::secondaryText, 0.5);
  const QFont base = font();
  for (size_t g = 0; g < _missing.size(); ++g) {
    if (g > 0) row->addWidget(textLabel(QStringLiteral("+"), sized(base, 10), faint));
    const QStringList& names = _missing[g];
    for (int i = 0; i < names.size(); ++i) {
      if (names[i] == QStringLiteral("/")) {
        row->addWidget(textLabel(QStringLiteral("/"), sized(base, 10), faint));
        continue;
      }
      if (i > 0 && names[i - 1] != QStringLiteral("/"))
        row->addWidget(textLabel(QStringLiteral("or"), sized(base, 10, true), faint));
      row->addWidget(new Badge(names[i]));
    }
  }
}

QString DataPlaceholder::badgeText() const {
  QStringList parts;
  for (auto* l : _badges->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) parts << l->text();
  return parts.join(QLatin1Char(' '));
}

void DataPlaceholder::resizeEvent(QResizeEvent*) { _overlay->setGeometry(rect()); }

}  // namespace vp

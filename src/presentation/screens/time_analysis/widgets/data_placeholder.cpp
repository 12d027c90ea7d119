#include "presentation/screens/time_analysis/widgets/data_placeholder.h"

#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/gaussian_blur.h"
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


// The child as the placeholder shows it: blurred (Gaussian, sigma 4) at 30 % opacity. The
// child is still rendered on each of its repaints, but blurred again only when the rendered
// picture (its size or its content) differs from the last one.
class BlurFadeEffect : public QGraphicsEffect {
 public:
  int blurs = 0;

 protected:
  void draw(QPainter* painter) override {
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (source.isNull() || source.width() == 0 || source.height() == 0) return;
    const QImage img = source.toImage();
    const size_t key = qHashBits(img.constBits(), static_cast<size_t>(img.sizeInBytes()));
    if (_blurred.isNull() || img.size() != _size || key != _key) {
      _blurred = blurredPixmap(source, 4);
      _size = img.size();
      _key = key;
      ++blurs;
    }
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->setOpacity(0.3);
    painter->drawPixmap(offset, _blurred);
    painter->restore();
  }
  QRectF boundingRectFor(const QRectF& rect) const override { return rect; }

 private:
  QPixmap _blurred;
  QSize _size;
  size_t _key = 0;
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

int DataPlaceholder::blurCount() const {
  auto* effect = dynamic_cast<BlurFadeEffect*>(_child->graphicsEffect());
  return effect ? effect->blurs : 0;
}

void DataPlaceholder::resizeEvent(QResizeEvent*) { _overlay->setGeometry(rect()); }

}  // namespace vp

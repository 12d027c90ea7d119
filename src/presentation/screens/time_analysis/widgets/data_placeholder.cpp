#include "presentation/screens/time_analysis/widgets/data_placeholder.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <deque>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/gaussian_blur.h"
#include "presentation/utils/material_icons.h"
#include "presentation/utils/text_label.h"
#include "services/platform/worker_pool.h"

namespace vp {

namespace {

const QColor kBadgeText{0xD5, 0xD0, 0xF0};
const QColor kBadgeFill{0x3C, 0x2B, 0x85};
constexpr double kBlurSigma = 4;
constexpr double kChildOpacity = 0.3;
constexpr int kMinHeight = 200;

QFont dataPlaceholderSized(QFont f, int px, bool italic = false) {
  f.setPixelSize(px);
  f.setItalic(italic);
  return f;
}

// Items left to right, each line centred, wrapping when the width runs out.
class CentredWrapLayout : public QLayout {
 public:
  CentredWrapLayout(int hGap, int vGap, QWidget* parent) : QLayout(parent), _hGap(hGap), _vGap(vGap) {
    setContentsMargins(0, 0, 0, 0);
  }
  ~CentredWrapLayout() override {
    while (QLayoutItem* item = takeAt(0)) delete item;
  }
  void addItem(QLayoutItem* item) override { _items.append(item); }
  int count() const override { return static_cast<int>(_items.size()); }
  QLayoutItem* itemAt(int i) const override { return _items.value(i); }
  QLayoutItem* takeAt(int i) override { return i >= 0 && i < _items.size() ? _items.takeAt(i) : nullptr; }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return _arrange(QRect(0, 0, width, 0), false); }
  QSize minimumSize() const override {
    QSize s;
    for (const QLayoutItem* item : _items) s = s.expandedTo(item->minimumSize());
    return s;
  }
  QSize sizeHint() const override {
    int w = 0, h = 0;
    for (const QLayoutItem* item : _items) {
      if (item->isEmpty()) continue;
      if (w) w += _hGap;
      w += item->sizeHint().width();
      h = std::max(h, item->sizeHint().height());
    }
    return {w, h};
  }
  void setGeometry(const QRect& r) override {
    QLayout::setGeometry(r);
    _arrange(r, true);
  }

 private:
  int _arrange(const QRect& r, bool apply) const {
    const int avail = std::max(1, r.width());
    int y = r.y();
    int i = 0;
    const int n = static_cast<int>(_items.size());
    bool any = false;
    while (i < n) {
      // Gather one line, then centre it.
      int lineW = 0, lineH = 0, j = i;
      for (; j < n; ++j) {
        QLayoutItem* item = _items[j];
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        const int add = (lineW ? _hGap : 0) + hint.width();
        if (lineW && lineW + add > avail) break;
        lineW += add;
        lineH = std::max(lineH, hint.height());
      }
      if (apply) {
        int x = r.x() + std::max(0, (avail - lineW) / 2);
        for (int k = i; k < j; ++k) {
          QLayoutItem* item = _items[k];
          if (item->isEmpty()) continue;
          const QSize hint = item->sizeHint();
          const int w = std::min(hint.width(), avail);
          item->setGeometry(QRect(QPoint(x, y + (lineH - hint.height()) / 2), QSize(w, hint.height())));
          x += w + _hGap;
        }
      }
      if (lineH > 0) {
        y += (any ? _vGap : 0) + lineH;
        any = true;
      }
      i = std::max(j, i + 1);
    }
    return y - r.y();
  }

  QList<QLayoutItem*> _items;
  int _hGap, _vGap;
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
  _watch(_child);

  _overlay = new LockPanel;
  _overlay->setParent(this);
  _overlay->setObjectName(QStringLiteral("placeholderOverlay"));
  auto* col = new QVBoxLayout(_overlay);
  col->setContentsMargins(16, 16, 16, 16);
  col->setSpacing(8);
  col->addStretch(1);
  col->addWidget(new LockIcon, 0, Qt::AlignHCenter);
  const QFont base = font();
  _notice = textLabel(QStringLiteral("Not enough data to display this chart"), dataPlaceholderSized(base, 12), colors::secondaryText);
  _notice->setAlignment(Qt::AlignCenter);
  _notice->setWordWrap(true);
  col->addWidget(_notice);
  _unlock = textLabel({}, dataPlaceholderSized(base, 11), colors::withOpacity(colors::secondaryText, 0.7));
  _unlock->setAlignment(Qt::AlignCenter);
  _unlock->setWordWrap(true);
  col->addWidget(_unlock);
  _badges = new QWidget;
  _badges->setObjectName(QStringLiteral("placeholderBadges"));
  new CentredWrapLayout(4, 4, _badges);
  col->addWidget(_badges);
  col->addStretch(1);

  setState(hasData, std::move(title), std::move(missingColumns));
}

void DataPlaceholder::_watch(QObject* object) {
  object->installEventFilter(this);
  if (!_hasData) _mute(static_cast<QWidget*>(object));
  for (QObject* c : object->children())
    if (c->isWidgetType()) _watch(c);
}

void DataPlaceholder::_mute(QWidget* w) {
  // A widget that draws no background of its own is left as it is, and keeps it so.
  if (w->testAttribute(Qt::WA_NoSystemBackground)) return;
  w->setAttribute(Qt::WA_NoSystemBackground, true);
  _muted.emplace_back(w);
}

void DataPlaceholder::_setMuted(bool muted) {
  for (const auto& w : _muted)
    if (w) w->setAttribute(Qt::WA_NoSystemBackground, muted);
}

bool DataPlaceholder::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded: {
      QObject* added = static_cast<QChildEvent*>(event)->child();
      if (added && added->isWidgetType()) _watch(added);
      // A view that arrives later changes the picture taken of the covered child.
      if (!_hasData) update();
      break;
    }
    case QEvent::Paint:
      // Covered, the child shows only as the blurred picture this widget paints below it.
      if (!_hasData && !_rendering) return true;
      break;
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

void DataPlaceholder::setState(bool hasData, QString title, std::vector<QStringList> missingColumns) {
  const bool changed = hasData != _hasData;
  _hasData = hasData;
  _title = std::move(title);
  _missing = std::move(missingColumns);
  _child->setAttribute(Qt::WA_TransparentForMouseEvents, !hasData);
  if (changed && hasData) {
    _setMuted(false);
    _muted.clear();
  } else if (changed) {
    _watch(_child);
  }
  if (hasData) {
    _overlay->hide();
    _blurred = QImage();
    setMinimumHeight(0);
    if (changed) _child->update();
    return;
  }
  _unlock->setVisible(!_missing.empty());
  _unlock->setText(QStringLiteral("To unlock ") + _title + QStringLiteral(", add the missing columns:"));
  _rebuildBadges();
  _fitOverlay();
  _overlay->show();
  _overlay->raise();
  update();
}

void DataPlaceholder::_rebuildBadges() {
  QLayout* row = _badges->layout();
  while (auto* item = row->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  _badges->setVisible(!_missing.empty());
  const QColor faint = colors::withOpacity(colors::secondaryText, 0.5);
  const QFont base = font();
  for (size_t g = 0; g < _missing.size(); ++g) {
    if (g > 0) row->addWidget(textLabel(QStringLiteral("+"), dataPlaceholderSized(base, 10), faint));
    const QStringList& names = _missing[g];
    for (int i = 0; i < names.size(); ++i) {
      if (names[i] == QStringLiteral("/")) {
        row->addWidget(textLabel(QStringLiteral("/"), dataPlaceholderSized(base, 10), faint));
        continue;
      }
      if (i > 0 && names[i - 1] != QStringLiteral("/"))
        row->addWidget(textLabel(QStringLiteral("or"), dataPlaceholderSized(base, 10, true), faint));
      row->addWidget(new Badge(names[i]));
    }
  }
}

QString DataPlaceholder::badgeText() const {
  QStringList parts;
  QLayout* row = _badges->layout();
  for (int i = 0; i < row->count(); ++i)
    if (auto* l = qobject_cast<QLabel*>(row->itemAt(i)->widget())) parts << l->text();
  return parts.join(QLatin1Char(' '));
}

void DataPlaceholder::_fitOverlay() {
  _overlay->setGeometry(rect());
  if (_hasData) return;
  // Tall enough for the notice and its badges at this width, and never under 200 px.
  const int need = _overlay->layout()->totalHeightForWidth(std::max(1, width()));
  const int h = std::max(kMinHeight, need);
  if (minimumHeight() != h) setMinimumHeight(h);
}

// Paints only draw the blurred picture they have. Taking a new one (rendering the child,
// which for a large chart is not cheap) waits until the window has been quiet for a moment,
// as it is while a page's views arrive and move one another, and then runs for one
// placeholder per turn, a little apart, so many of them never add up to one long stretch.
class DataPlaceholderPictures : public QObject {
 public:
  static DataPlaceholderPictures& instance() {
    static QPointer<DataPlaceholderPictures> queue;
    // Owned by the application, like the widgets it serves.
    if (!queue) queue = new DataPlaceholderPictures(QCoreApplication::instance());
    return *queue;
  }

  void want(DataPlaceholder* p) {
    if (_queue.empty()) _waiting.start();
    if (!p->_queued) {
      p->_queued = true;
      _queue.emplace_back(p);
    }
    // Each new wish waits for quiet again, but never for long.
    if (!_timer.isActive() || _waiting.elapsed() < kMaxWaitMs) _timer.start(kQuietMs);
  }

 private:
  static constexpr int kQuietMs = 40;
  static constexpr int kGapMs = 8;
  static constexpr int kMaxWaitMs = 250;

  explicit DataPlaceholderPictures(QObject* parent) : QObject(parent) {
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &DataPlaceholderPictures::_next);
  }

  void _next() {
    while (!_queue.empty()) {
      QPointer<DataPlaceholder> p = _queue.front();
      _queue.pop_front();
      if (!p) continue;
      p->_queued = false;
      p->_takePicture();
      break;
    }
    if (_queue.empty()) return;
    _waiting.start();
    _timer.start(kGapMs);
  }

  std::deque<QPointer<DataPlaceholder>> _queue;
  QTimer _timer;
  QElapsedTimer _waiting;
};

void DataPlaceholder::_takePicture() {
  // A blur on its way asks for a paint when it is back, and that paint for a new look.
  if (_hasData || _blurring) return;
  const QSize size = _child->size();
  if (size.width() <= 0 || size.height() <= 0) {
    _blurred = QImage();
    return;
  }
  const qreal dpr = devicePixelRatioF();
  QImage shot(QSize(static_cast<int>(std::ceil(size.width() * dpr)), static_cast<int>(std::ceil(size.height() * dpr))),
              QImage::Format_ARGB32_Premultiplied);
  shot.setDevicePixelRatio(dpr);
  shot.fill(Qt::transparent);
  _rendering = true;
  _setMuted(false);
  _child->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
  _setMuted(true);
  _rendering = false;
  // Blurring is the dear part: only a new size or a new picture pays for it again, and a
  // picture with nothing drawn in it (a view still to come) is its own blur.
  const size_t key = qHashBits(shot.constBits(), static_cast<size_t>(shot.sizeInBytes()));
  if (!_blurred.isNull() && size == _blurredSize && key == _blurredKey) return;
  const auto* bits = shot.constBits();
  if (std::all_of(bits, bits + shot.sizeInBytes(), [](uchar b) { return b == 0; })) {
    _blurDone(std::move(shot), size, key);
    return;
  }
  // On a worker: the blur of a wide chart costs tens of milliseconds.
  _blurring = true;
  QPointer<DataPlaceholder> self(this);
  workerPool().start([self, shot = std::move(shot), size, key]() mutable {
    QImage blurred = gaussianBlurred(shot, kBlurSigma);
    shot = QImage();
    // Delivered through the application object, which outlives the widget; the widget's
    // pointer is looked at only there, on its own thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, blurred = std::move(blurred), size, key]() mutable {
          if (!self) return;
          self->_blurring = false;
          self->_blurDone(std::move(blurred), size, key);
        },
        Qt::QueuedConnection);
  });
}

void DataPlaceholder::_blurDone(QImage blurred, QSize size, size_t key) {
  if (_hasData) return;
  _blurred = std::move(blurred);
  _blurredSize = size;
  _blurredKey = key;
  ++_blurs;
  update();
}

void DataPlaceholder::paintEvent(QPaintEvent*) {
  if (_hasData) return;
  // Whatever asked for this paint may have changed the child: its picture is looked at again.
  DataPlaceholderPictures::instance().want(this);
  if (_blurred.isNull()) return;
  QPainter p(this);
  // Until a new size has its own blur, the last one stands in, kept within the child.
  p.setClipRect(_child->geometry());
  p.setOpacity(kChildOpacity);
  p.drawImage(_child->geometry().topLeft(), _blurred);
}

void DataPlaceholder::resizeEvent(QResizeEvent*) { _fitOverlay(); }

}  // namespace vp

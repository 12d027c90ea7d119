#include "presentation/utils/app_overlay.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

#include "domain/utils/log.h"
#include "presentation/theme/app_colors.h"

namespace vp {

namespace {

quint64 gNextLayerOrder = 1;

// Raises the window's layers in opening order, then its snack bars. Every layer re-raising
// only itself would leave whichever filter ran last on top, which is not the newest layer.
void restackLayers(QWidget* window) {
  QList<OverlayLayer*> layers = window->findChildren<OverlayLayer*>(QString(), Qt::FindDirectChildrenOnly);
  std::sort(layers.begin(), layers.end(),
            [](const OverlayLayer* a, const OverlayLayer* b) { return a->openingOrder() < b->openingOrder(); });
  for (OverlayLayer* layer : layers) layer->raise();
  for (QWidget* w : window->findChildren<QWidget*>(QStringLiteral("vpSnackBar"), Qt::FindDirectChildrenOnly)) w->raise();
}

}  // namespace

OverlayLayer::OverlayLayer(QWidget* context) : QWidget(context->window()), _order(gNextLayerOrder++) {
  setObjectName(QStringLiteral("vpOverlayLayer"));
  setAttribute(Qt::WA_NoSystemBackground);
  setGeometry(parentWidget()->rect());
  parentWidget()->installEventFilter(this);
  raise();
  show();
}

OverlayLayer::~OverlayLayer() {
  if (parentWidget()) parentWidget()->removeEventFilter(this);
}

bool OverlayLayer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  if (watched == parentWidget() && event->type() == QEvent::ChildAdded) {
    // Later children of the window would cover us; stay on top. Later overlay entries (a
    // list or a dialog opened from this one) and snack bars belong above us. The child is
    // told apart once it is fully made.
    QPointer<QObject> child = static_cast<QChildEvent*>(event)->child();
    QTimer::singleShot(0, this, [this, child] {
      if (child && (qobject_cast<OverlayLayer*>(child) || child->objectName() == QLatin1String("vpSnackBar"))) return;
      if (parentWidget()) restackLayers(parentWidget());
    });
  }
  return false;
}

void OverlayLayer::setBackdrop(QPixmap backdrop, double opacity) {
  _backdrop = std::move(backdrop);
  setBackdropOpacity(opacity);
}

void OverlayLayer::setBackdropOpacity(double opacity) {
  _backdropOpacity = opacity;
  setAttribute(Qt::WA_OpaquePaintEvent, !_backdrop.isNull() && _backdropOpacity >= 1.0);
  update();
}

void OverlayLayer::mousePressEvent(QMouseEvent* event) {
  event->accept();
  // Handlers usually delete this layer; leave the event first.
  if (_onOutsideClick) QTimer::singleShot(0, this, [this] { if (_onOutsideClick) _onOutsideClick(); });
}

void OverlayLayer::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void OverlayLayer::wheelEvent(QWheelEvent* event) { event->accept(); }

void OverlayLayer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!_backdrop.isNull() && _backdropOpacity > 0) {
    p.setOpacity(_backdropOpacity);
    p.drawPixmap(rect(), _backdrop);
    p.setOpacity(1.0);
  }
  if (_barrier.alpha() > 0) p.fillRect(rect(), _barrier);
}

AnchorFollower::AnchorFollower(QWidget* anchor, QWidget* layer, std::function<void(const QRect*)> place)
    : QObject(layer), _anchor(anchor), _layer(layer), _place(std::move(place)) {
  for (QWidget* w = anchor; w; w = w->parentWidget()) {
    w->installEventFilter(this);
    if (w->isWindow()) break;
  }
}

void AnchorFollower::refresh() {
  if (!_layer) return;
  if (!_anchor || !isLaidOutAndVisible(_anchor)) {
    _place(nullptr);
    return;
  }
  const QRect r(_anchor->mapTo(_layer->window(), QPoint(0, 0)) - _layer->pos(), _anchor->size());
  _place(&r);
}

bool AnchorFollower::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest:
      QTimer::singleShot(0, this, [this] { refresh(); });
      break;
    default:
      break;
  }
  return false;
}

bool isLaidOutAndVisible(const QWidget* widget) {
  return widget && widget->isVisible() && widget->width() > 0 && widget->height() > 0 &&
         widget->testAttribute(Qt::WA_WState_Created);
}

QString snackBarText(const QString& message) {
  static const QRegularExpression kCode(QStringLiteral("SQLite error -?\\d+: "));
  static const QString kStatement = QStringLiteral(" (while running: ");
  QString text = message;
  const auto code = kCode.match(text);
  if (!code.hasMatch()) return message;
  const int start = int(code.capturedStart());
  QString detail = text.mid(code.capturedEnd());
  QString rest;
  if (const int at = int(detail.indexOf(kStatement)); at >= 0) {
    // The statement runs to its closing parenthesis, the last one of the text.
    const int close = int(detail.lastIndexOf(QLatin1Char(')')));
    rest = close > at ? detail.mid(close + 1) : QString();
    detail = detail.left(at);
  }
  // Names of tables and columns mean nothing to the user: the kind of failure does.
  static const std::pair<const char*, const char*> kWords[] = {
      {"UNIQUE constraint failed", "it is already stored"},
      {"PRIMARY KEY constraint failed", "it is already stored"},
      {"FOREIGN KEY constraint failed", "it refers to an item that no longer exists"},
      {"NOT NULL constraint failed", "a required value is missing"},
      {"CHECK constraint failed", "a value is not allowed"},
      {"no such table", "the journal file does not match this version of the app"},
      {"no such column", "the journal file does not match this version of the app"},
      {"attempt to write a readonly database", "the journal file cannot be written"},
      {"database disk image is malformed", "the journal file is damaged"},
      {"file is not a database", "the journal file is damaged"},
  };
  for (const auto& [technical, words] : kWords)
    if (detail.startsWith(QLatin1String(technical))) {
      detail = QString::fromUtf8(words);
      break;
    }
  errorLog("SnackBar", message.toStdString());
  return text.left(start) + detail + rest;
}

QWidget* showSnackBar(QWidget* context, const QString& message, SnackKind kind) {
  const QColor fill = kind == SnackKind::failure ? QColor(0xF0, 0x66, 0x66) : QColor(0x4D, 0x9C, 0x76);
  return showSnackBar(context, message, 4000, fill);
}

QWidget* showSnackBar(QWidget* context, const QString& message, int durationMs, const QColor& fill) {
  QWidget* window = context->window();
  auto* bar = new QLabel(snackBarText(message), window);
  bar->setObjectName(QStringLiteral("vpSnackBar"));
  bar->setStyleSheet(QStringLiteral("QLabel { background: %1; color: #FFFFFF; border-radius: 10px;"
                                    " padding: 10px 16px; font-size: 13px; font-weight: 500; }")
                         .arg(fill.name()));
  bar->setAttribute(Qt::WA_TransparentForMouseEvents);
  bar->adjustSize();
  const int width = std::min(bar->width(), std::max(200, window->width() - 32));
  bar->resize(width, bar->height());
  bar->move((window->width() - width) / 2, window->height() - bar->height() - 24);
  bar->raise();
  bar->show();
  QTimer::singleShot(durationMs, bar, &QObject::deleteLater);
  return bar;
}

}  // namespace vp

/*
 * Supplies the painting helpers, the selectable chip and the PNG export that the share cards are
 * built on. The paint functions draw with the caller's QPainter inside a given box and may leave
 * its pen, font or clip changed. An export runs from captureShareCard() on the UI thread through
 * PNG encoding on the worker pool and back to saving, with its result reported through a callback.
 */
#include "presentation/screens/trades/widgets/share_card_common.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtConcurrent>

#include <qrencode.h>

#include "presentation/theme/app_fonts.h"
#include "presentation/utils/app_overlay.h"
#include "services/platform/worker_pool.h"

#ifndef VP_WEB_ADDRESS
#define VP_WEB_ADDRESS "vornplix.app"
#endif

namespace vp {

QString shareWebAddress() { return QStringLiteral(VP_WEB_ADDRESS); }

// Loaded on the first call and kept for the rest of the run; QPixmap needs a running GUI
// application by then.
const QPixmap& shareAppIcon() {
  static const QPixmap icon(QStringLiteral(":/assets/app_icon_round.png"));
  return icon;
}

QFont shareFont(double px, int weight, double letterSpacing, bool tabular) {
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(std::max(1, qRound(px)));
  // setPixelSize() takes whole pixels, so a fractional size is set in points instead, which
  // replaces the pixel size: 10.5 px become 7.875 pt at 72 points to 96 pixels.
  if (px != qRound(px)) f.setPointSizeF(px * 0.75);
  f.setWeight(static_cast<QFont::Weight>(weight));
  if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return tabular ? tabularFont(f) : f;
}

// The radii follow the shorter side: a 480 by 600 box gets 576 px on the left and 384 px at the
// corner.
void paintShareGlows(QPainter& p, const QRectF& box, const QColor& accent) {
  const double side = std::min(box.width(), box.height());
  const auto glow = [&](QPointF centre, double radius, double alpha) {
    QRadialGradient g(centre, radius);
    QColor c = accent;
    c.setAlphaF(alpha);
    g.setColorAt(0, c);
    c.setAlphaF(0);
    g.setColorAt(1, c);
    p.fillRect(box, g);
  };
  glow(QPointF(box.left(), box.top() + box.height() * 0.7), side * 1.2, 0.09);
  glow(box.topRight(), side * 0.8, 0.04);
}

void paintShareDivider(QPainter& p, const QRectF& line, const QColor& accent, double startAlpha) {
  QLinearGradient g(line.topLeft(), line.topRight());
  QColor c = accent;
  c.setAlphaF(startAlpha);
  g.setColorAt(0, c);
  c.setAlphaF(0.06);
  g.setColorAt(0.6, c);
  c.setAlphaF(0);
  g.setColorAt(1, c);
  p.fillRect(line, g);
}

void paintShareFooter(QPainter& p, const QRectF& box, const QColor& bottom, double hInset, const QString& name,
                      double nameSize, double addressSize, double endBox) {
  QLinearGradient g(box.topLeft(), box.bottomLeft());
  QColor top = bottom;
  top.setAlpha(0);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillRect(box, g);
  const QRectF row = box.adjusted(hInset, 0, -hInset, 0);
  const QColor grey(0x9E, 0x9E, 0xA3);
  p.setPen(grey);
  double nameWidth = 0;
  if (!name.isEmpty()) {
    p.setFont(shareFont(nameSize, 500));
    nameWidth = QFontMetricsF(p.font()).horizontalAdvance(name);
    p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, name);
  }
  // Two flexible spaces of equal flex centre the address between the name and the end box.
  p.setFont(shareFont(addressSize));
  const double addressWidth = QFontMetricsF(p.font()).horizontalAdvance(shareWebAddress());
  // With a 400 px row, a 100 px name, a 14 px end box and an 86 px address, 200 px are free and
  // the address starts 100 + 100 px from the left. When nothing is free it starts directly after
  // the name.
  const double free = std::max(0.0, row.width() - nameWidth - endBox - addressWidth);
  p.drawText(QRectF(row.left() + nameWidth + free / 2, row.top(), addressWidth + 1, row.height()),
             Qt::AlignLeft | Qt::AlignVCenter, shareWebAddress());
}

void paintShareCardTile(QPainter& p, const QRectF& box) {
  QPainterPath shape;
  // A 1 px pen is centred on its path, so the half pixel inset keeps the whole border inside the
  // box.
  shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(shape, QColor(0x0C, 0x0C, 0x0C));
  p.setPen(QPen(QColor(0x18, 0x18, 0x18), 1));
  p.drawPath(shape);
  p.setClipPath(shape);
}

std::vector<std::vector<bool>> qrModules(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  QRcode* code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  if (!code) return {};
  const int quiet = 2;
  const int n = code->width + 2 * quiet;
  std::vector<std::vector<bool>> out(n, std::vector<bool>(n, false));
  // Bit 0 of each data byte is the module's colour, 1 being dark. A 21-module code gives a 25 by
  // 25 grid, shifted by two in both directions.
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x) out[y + quiet][x + quiet] = code->data[y * code->width + x] & 1;
  QRcode_free(code);
  return out;
}

void paintQrCode(QPainter& p, const QRectF& box, const QString& text) {
  p.fillRect(box, Qt::white);
  const auto modules = qrModules(text);
  if (modules.empty()) return;
  // Takes the side from the width alone, so `box` should be square. At 76 px and 25 modules a cell
  // is 3.04 px; the extra 0.02 px closes hairline gaps between neighbours.
  const double cell = box.width() / modules.size();
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  for (size_t y = 0; y < modules.size(); ++y)
    for (size_t x = 0; x < modules.size(); ++x)
      if (modules[y][x])
        p.fillRect(QRectF(box.left() + x * cell, box.top() + y * cell, cell + 0.02, cell + 0.02), QColor(0x0C, 0x0C, 0x0C));
  p.restore();
}

ShareSegChip::ShareSegChip(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), _label(label), _selected(selected), _onTap(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setFixedSize(sizeHint());
}

void ShareSegChip::setSelected(bool selected) {
  _selected = selected;
  update();
}

QSize ShareSegChip::sizeHint() const {
  // Measured at the heavier weight whatever the state, because the size is fixed in the
  // constructor and a later selection must not cut the label.
  const QFontMetrics fm(shareFont(11, 600));
  return {fm.horizontalAdvance(_label) + 20, fm.height() + 8};
}

void ShareSegChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill(0x4D, 0x9C, 0x76);
  if (_selected || _hovered) {
    fill.setAlphaF(_selected ? 0.30 : 0.10);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(path, fill);
  }
  p.setFont(shareFont(11, _selected ? 600 : 400));
  p.setPen(_selected ? QColor(0x4D, 0x9C, 0x76) : QColor(0x9E, 0x9E, 0xA3));
  p.drawText(rect(), Qt::AlignCenter, _label);
}

void ShareSegChip::enterEvent(QEnterEvent*) {
  _hovered = true;
  update();
}

void ShareSegChip::leaveEvent(QEvent*) {
  _hovered = false;
  update();
}

void ShareSegChip::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
}

QImage captureShareCard(QWidget* card) {
  if (!card || card->width() <= 0 || card->height() <= 0) return {};
  QImage image(card->width() * 3, card->height() * 3, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(3.0);
  image.fill(Qt::transparent);
  // Only DrawChildren is passed, so the card's window background is not painted and the area
  // outside its rounded tile stays transparent. The ratio of 3 lets the card paint in its own
  // units: 480 px become 1440.
  card->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

QScrollArea* addShareCardPreview(QVBoxLayout* column, QWidget* owner, QWidget* card, int cardWidth) {
  auto* scroll = new QScrollArea(owner);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet(QStringLiteral("background: transparent;"));
  scroll->setAlignment(Qt::AlignHCenter);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(card);
  scroll->setFixedWidth(cardWidth + 12);
  column->addWidget(scroll, 1, Qt::AlignHCenter);
  column->addSpacing(20);
  return scroll;
}

void exportShareCardPng(QWidget* owner, QWidget* card, std::shared_ptr<SaveFileDialog> dialog, const std::string& title,
                        const std::string& fileName, const std::string& successText,
                        std::function<void(const ExportOutcome&)> done) {
  // Widgets may be rendered only on the UI thread, so the capture happens here and just the QImage
  // goes to the worker.
  QImage image = captureShareCard(card);
  if (image.isNull()) {
    done(ExportOutcome{});
    return;
  }
  auto* watcher = new QFutureWatcher<QByteArray>(owner);
  QPointer<QWidget> guard(owner);
  // With the owner as context object, its destruction drops this callback. The lambda's copy of
  // `dialog` keeps it alive until the encoding is done. Connected before setFuture(), so a quick
  // finish is not missed.
  QObject::connect(watcher, &QFutureWatcher<QByteArray>::finished, owner, [=] {
    const QByteArray bytes = watcher->result();
    watcher->deleteLater();
    if (!guard) return;
    if (bytes.isEmpty()) {
      done(ExportOutcome{});
      return;
    }
    done(saveFileBytes(*dialog, title, fileName, "png", bytes.toStdString(), successText));
  });
  watcher->setFuture(QtConcurrent::run(&vp::workerPool(), [image = std::move(image)] {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return QByteArray();
    return bytes;
  }));
}

void showShareOutcome(QWidget* context, const ExportOutcome& outcome) {
  if (!outcome.showsSnackBar() || !context) return;
  showSnackBar(context, QString::fromStdString(outcome.message),
               outcome.kind == ExportOutcome::Kind::exported ? SnackKind::success : SnackKind::failure);
}

}  // namespace vp

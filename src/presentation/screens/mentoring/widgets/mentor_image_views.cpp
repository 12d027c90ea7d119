/*
 * Paints the two views that stand in for a picture through one shared routine, which stacks an
 * icon and some lines of text centred in the widget. The error view hands over two lines, its
 * message and the retry hint, and passes a tap on to its callback; the placeholder hands over one
 * line and takes no taps. Nothing is laid out ahead: each paint measures and draws from the
 * members as they are then.
 */
#include "presentation/screens/mentoring/widgets/mentor_image_views.h"

#include <QFontMetricsF>
#include <QPainter>

#include <utility>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/material_icons.h"

namespace vp {

namespace {

// Icon, 8 px, then each line, centred as one block.
void paintMentorImageBlock(QPainter& p, const QRect& box, const QString& icon, int iconSize,
                           const std::vector<std::pair<QString, int>>& lines, const QFont& base) {
  double height = iconSize;
  for (const auto& [text, px] : lines) {
    QFont f = base;
    f.setPixelSize(px);
    height += 6 + QFontMetricsF(f).height();
  }
  double y = box.center().y() - height / 2;
  paintMaterialIcon(p, icon, QRectF(box.center().x() - iconSize / 2.0, y, iconSize, iconSize), colors::secondaryText);
  y += iconSize;
  for (const auto& [text, px] : lines) {
    QFont f = base;
    f.setPixelSize(px);
    const QFontMetricsF fm(f);
    y += 6;
    p.setFont(f);
    p.setPen(colors::secondaryText);
    p.drawText(QRectF(box.left() + 8, y, box.width() - 16, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
               fm.elidedText(text, Qt::ElideRight, box.width() - 16));
    y += fm.height();
  }
}

}  // namespace

MentorImageErrorView::MentorImageErrorView(QString message, std::function<void()> onRetry, int iconSize,
                                           QWidget* parent, QString retryHint)
    : KitControl(parent),
      _message(std::move(message)),
      _retryHint(std::move(retryHint)),
      _onRetry(std::move(onRetry)),
      _iconSize(iconSize) {
  setObjectName(QStringLiteral("vpMentorImageError"));
}

void MentorImageErrorView::setMessage(QString message) {
  _message = std::move(message);
  update();
}

void MentorImageErrorView::tapped() {
  // Calling an empty std::function throws, so a view without a callback ignores the tap.
  if (_onRetry) _onRetry();
}

void MentorImageErrorView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paintMentorImageBlock(p, rect(), QStringLiteral("broken_image"), _iconSize,
                        {{_message.isEmpty() ? QStringLiteral("Image not available") : _message, 12},
                         {_retryHint, 10}},
                        font());
}

MentorImagePlaceholder::MentorImagePlaceholder(QString icon, QString text, int iconSize, int textPx, QWidget* parent)
    : QWidget(parent), _icon(std::move(icon)), _text(std::move(text)), _iconSize(iconSize), _textPx(textPx) {}

void MentorImagePlaceholder::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  paintMentorImageBlock(p, rect(), _icon, _iconSize, {{_text, _textPx}}, font());
}

}  // namespace vp

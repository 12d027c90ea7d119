/*
 * Shows one line of text shortened to the label's current width while keeping the whole string
 * aside. Setting text or resizing cuts again from the stored string, so widening brings letters
 * back.
 */
#include "presentation/widgets/elided_label.h"

#include <QResizeEvent>

namespace vp {

ElidedLabel::ElidedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : QLabel(parent) {
  setFont(font);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, color);
  setPalette(pal);
  setTextFormat(Qt::PlainText);
  setMinimumWidth(1);
  // Without the ignored width, a long text would keep the layout from shrinking the label.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
  _full = text;
  setToolTip(text);
  _elide();
}

QSize ElidedLabel::sizeHint() const {
  QSize hint = QLabel::sizeHint();
  const QMargins m = contentsMargins();
  hint.setWidth(fontMetrics().horizontalAdvance(_full) + m.left() + m.right() + 2 * margin());
  return hint;
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  _elide();
}

void ElidedLabel::_elide() { setText(fontMetrics().elidedText(_full, Qt::ElideRight, qMax(1, width()))); }

}  // namespace vp

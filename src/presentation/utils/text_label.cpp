/*
 * Sets the colour in the palette's WindowText role, which QLabel draws plain text with; a given
 * parent owns the label.
 */
#include "presentation/utils/text_label.h"

#include <QPalette>

namespace vp {

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setFont(font);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
  return l;
}

}  // namespace vp

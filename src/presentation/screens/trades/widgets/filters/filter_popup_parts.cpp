/*
 * Supplies the fonts, field styling, small painted controls and wrapping layout that the filter
 * popups and the panel are put together from. The free functions style or build widgets and hand
 * them to a Qt parent, while the controls keep a callback and run it when tapped. Rebuilding a
 * part of a popup or panel goes through replaceHostContent, which swaps one content widget for the
 * next.
 */
#include "presentation/screens/trades/widgets/filters/filter_popup_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "presentation/theme/app_colors.h"

namespace vp {

// A null widget falls back to the application's default font.
QFont filterFont(const QWidget* w, int pixelSize, int weight) {
  QFont f = w ? w->font() : QFont();
  f.setPixelSize(pixelSize);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

// The bottom border is 1 px both with and without focus, so gaining focus changes its colour but
// does not shift the text.
void styleFilterField(QLineEdit* field, int textSize, int verticalPadding, int sidePadding) {
  field->setFont(filterFont(field, textSize));
  field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; border: none;"
                                      " border-bottom: 1px solid %2; border-radius: 0px; padding: %3px %4px; }"
                                      "QLineEdit:focus { border-bottom: 1px solid %5; }")
                           .arg(colors::text.name(), colors::divider.name())
                           .arg(verticalPadding)
                           .arg(sidePadding)
                           .arg(colors::accent.name()));
  // The style sheet above sets no placeholder colour, so it is set through the palette.
  QPalette pal = field->palette();
  pal.setColor(QPalette::PlaceholderText, colors::secondaryText);
  field->setPalette(pal);
}

QWidget* labelledField(const QString& label, QLineEdit* field, int labelSize, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(2);
  auto* text = new QLabel(label, box);
  text->setFont(filterFont(box, labelSize));
  text->setStyleSheet(QStringLiteral("color: %1;").arg(colors::secondaryText.name()));
  col->addWidget(text);
  // The field moves into the new box and is deleted with it; a caller that keeps the pointer must
  // not use it after the box is gone.
  field->setParent(box);
  col->addWidget(field);
  return box;
}

QWidget* emptyNote(const QString& text, int padding, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("vpFilterEmptyNote"));
  label->setFont(filterFont(parent, 12));
  label->setStyleSheet(QStringLiteral("color: %1; padding: %2px;").arg(colors::secondaryText.name()).arg(padding));
  return label;
}

// The host must already have a layout and `next` must not be null. `current` is a reference to the
// caller's pointer, so it names the new widget on return and may start as null.
void replaceHostContent(QWidget* host, QWidget*& current, QWidget* next) {
  auto* layout = host->layout();
  if (current) {
    layout->removeWidget(current);
    // Hidden at once, because deleteLater() leaves the old widget alive for a while and it would
    // otherwise show beside the new one.
    current->hide();
    current->deleteLater();
  }
  current = next;
  next->setParent(host);
  layout->addWidget(next);
  next->show();
}

BlurredDialogOptions panelPopupOptions(QPoint topLeft) {
  BlurredDialogOptions options;
  options.applyBlur = false;
  options.barrierColor = colors::withOpacity(Qt::black, 0.12);
  options.barrierDismissible = true;
  options.position = topLeft;
  return options;
}

// ---- TextLink ---------------------------------------------------------------------------

TextLink::TextLink(const QString& label, int pixelSize, int weight, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _label(label), _onTap(std::move(onTap)) {
  // Set on the widget itself so that sizeHint() and the painter, which starts with the widget's
  // font, use the same one.
  setFont(filterFont(this, pixelSize, weight));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TextLink::sizeHint() const {
  QFontMetrics fm(font());
  return {fm.horizontalAdvance(_label) + 1, fm.height()};
}

void TextLink::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(colors::accent);
  p.drawText(rect(), Qt::AlignCenter, _label);
}

// ---- RadioMark --------------------------------------------------------------------------

RadioMark::RadioMark(bool on, int size, QWidget* parent) : QWidget(parent), _on(on) {
  setFixedSize(size, size);
  // Clicks pass through to the row that holds the mark, so tapping the mark counts as tapping the
  // row.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RadioMark::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor color = _on ? colors::accent : colors::secondaryText;
  const double s = width();
  // A ring of 2 units over 20 of the glyph's 24, as the radio icons are drawn.
  const double pen = s / 12.0;
  p.setPen(QPen(color, pen));
  p.setBrush(Qt::NoBrush);
  // The pen is centred on the outline, so the rectangle is inset by half a pen. At size 24 the pen
  // is 2 and the rectangle runs from 3 to 21, which puts the outer edge at 2 and 22.
  const QRectF ring(s / 12.0 + pen / 2, s / 12.0 + pen / 2, s * 10 / 12.0 - pen, s * 10 / 12.0 - pen);
  p.drawEllipse(ring);
  if (_on) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // At size 24 the dot is 10 wide and runs from 7 to 17.
    const double d = s * 10 / 24.0;
    p.drawEllipse(QRectF((s - d) / 2, (s - d) / 2, d, d));
  }
}

// ---- PlainOptionRow ---------------------------------------------------------------------

PlainOptionRow::PlainOptionRow(QWidget* leading, const QString& label, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _onTap(std::move(onTap)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(8);
  // The row takes over the leading widget, which must not be null.
  leading->setParent(this);
  row->addWidget(leading);
  auto* text = new QLabel(label, this);
  text->setFont(filterFont(this, 12));
  text->setStyleSheet(QStringLiteral("color: %1;").arg(colors::text.name()));
  text->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(text, 1);
}

// ---- WrapLayout -------------------------------------------------------------------------

WrapLayout::WrapLayout(QWidget* parent, int hSpacing, int vSpacing) : QLayout(parent), _h(hSpacing), _v(vSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

// Relies on takeAt(0) returning null once the list is empty. Deleting a widget's item leaves the
// widget itself to its parent.
WrapLayout::~WrapLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrapLayout::addItem(QLayoutItem* item) { _items.append(item); }

QLayoutItem* WrapLayout::itemAt(int index) const { return index >= 0 && index < _items.size() ? _items[index] : nullptr; }

// The caller owns the returned item; an index out of range gives null, as Qt's layout loops
// expect.
QLayoutItem* WrapLayout::takeAt(int index) {
  return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

// Large enough for the biggest single item. The height of several lines comes from
// heightForWidth() instead.
QSize WrapLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : _items) size = size.expandedTo(item->minimumSize());
  return size;
}

// The size with everything on one line: two items 40 wide with a spacing of 4 give 84.
QSize WrapLayout::sizeHint() const {
  int width = 0, height = 0;
  for (const QLayoutItem* item : _items) {
    const QSize hint = item->sizeHint();
    width += (width ? _h : 0) + hint.width();
    height = std::max(height, hint.height());
  }
  return {width, height};
}

void WrapLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  _layout(rect, true);
}

// Shared by measuring and placing, so heightForWidth() and setGeometry() break lines at the same
// points. With `apply` false nothing moves. Three items of 40 by 20 in a width of 100, both
// spacings 4, start at x 0, 44 and 88; the third would end at 128, so it wraps to y 24 and the
// result is 44.
int WrapLayout::_layout(const QRect& rect, bool apply) const {
  int x = rect.x(), y = rect.y(), lineHeight = 0;
  for (QLayoutItem* item : _items) {
    const QSize hint = item->sizeHint();
    // The first test keeps an item wider than the whole line in place instead of wrapping it below
    // an empty line. QRect::right() is the last pixel inside, hence the + 1.
    if (x > rect.x() && x + hint.width() > rect.right() + 1) {
      x = rect.x();
      y += lineHeight + _v;
      lineHeight = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
    x += hint.width() + _h;
    lineHeight = std::max(lineHeight, hint.height());
  }
  return y + lineHeight - rect.y();
}

}  // namespace vp

/*
 * Draws and sizes the clickable pieces of the filter popups: chips, text links, value rows and the
 * look of the search field. The chip, link and row take their colours from the hover state when
 * they paint and run a stored callback when tapped. A chip's size hint and its painting must agree
 * on the same font, icon and gap sizes, or the label no longer fits.
 */
#include "presentation/widgets/filter_pill.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include "presentation/theme/app_colors.h"

namespace vp {

FilterPill::FilterPill(const QString& label, bool selected, std::function<void()> onTap, Glyph icon, int fontSize,
                       QWidget* parent)
    : KitControl(parent), _label(label), _selected(selected), _onTap(std::move(onTap)), _icon(icon), _fontSize(fontSize) {
  setFixedHeight(26);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Both measuring and painting go through this font. A selected label is heavier and so may be
// wider, which is why a change of selection also has to refresh the geometry.
QFont FilterPill::labelFont() const {
  QFont f = font();
  f.setPixelSize(_fontSize);
  f.setWeight(_selected ? QFont::DemiBold : QFont::Medium);
  return f;
}

QColor FilterPill::fillColor() const {
  if (_selected) return colors::withOpacity(colors::accent, 0.3);
  if (hovered()) return colors::withOpacity(colors::accent, 0.1);
  return Qt::transparent;
}

QColor FilterPill::foregroundColor() const {
  if (_selected) return colors::accent;
  return hovered() ? colors::text : colors::secondaryText;
}

// Room for the glyph, a 6 px gap, the text and 12 px on either side. At font size 11 with an icon
// and a 40 px label: 15 + 6 + 40 + 24 = 85.
QSize FilterPill::sizeHint() const {
  const int icon = _icon != Glyph::none ? _fontSize + 4 + 6 : 0;
  return {QFontMetrics(labelFont()).horizontalAdvance(_label) + icon + 24, 26};
}

void FilterPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fillColor());
  // The radius is half of the fixed height of 26, which makes the ends full half circles.
  p.drawRoundedRect(QRectF(rect()), 13, 13);
  const QFont f = labelFont();
  const int textW = QFontMetrics(f).horizontalAdvance(_label);
  const int iconW = _icon != Glyph::none ? _fontSize + 4 : 0;
  const int gap = iconW ? 6 : 0;
  // Glyph, gap and text are centred as one block. With the 85 px chip of the size hint's example
  // the block is 61 px wide, so x starts at 12.
  double x = (width() - (iconW + gap + textW)) / 2.0;
  if (iconW) paintGlyph(p, _icon, QRectF(x, (height() - iconW) / 2.0, iconW, iconW), foregroundColor());
  x += iconW + gap;
  p.setFont(f);
  p.setPen(foregroundColor());
  // One spare pixel keeps rounding of the text width from clipping the last letter.
  p.drawText(QRectF(x, 0, textW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
}

FilterTextLinkButton::FilterTextLinkButton(const QString& label, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _label(label), _onTap(std::move(onTap)) {
  setFixedHeight(28);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor FilterTextLinkButton::labelColor() const { return hovered() ? colors::text : colors::secondaryText; }

QSize FilterTextLinkButton::sizeHint() const { return {fontMetrics().horizontalAdvance(_label) + 16, 28}; }

void FilterTextLinkButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(labelColor());
  p.drawText(rect(), Qt::AlignCenter, _label);
}

// The leading widget may be null; the label then starts at the left margin. The label is created
// without text here and gets its cut text on resize.
FilterRow::FilterRow(QWidget* leading, const QString& label, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _leading(leading), _label(label), _onTap(std::move(onTap)) {
  setFixedHeight(30);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 1, 8, 1);
  row->setSpacing(8);
  if (_leading) {
    _leading->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(_leading);
  }
  _text = new QLabel(this);
  // The ignored width lets the label take whatever the leading widget leaves, so a long text
  // cannot widen the row.
  _text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Presses over the text fall through to the row, which handles the tap.
  _text->setAttribute(Qt::WA_TransparentForMouseEvents);
  QPalette pal = _text->palette();
  pal.setColor(QPalette::WindowText, colors::text);
  _text->setPalette(pal);
  row->addWidget(_text, 1);
}

QString FilterRow::shownLabel() const { return _text->text(); }

void FilterRow::resizeEvent(QResizeEvent* e) {
  KitControl::resizeEvent(e);
  // Cuts from the full label each time, so a wider row regains its text. The label's own width is
  // used because the margins and the leading widget are already taken off it.
  _text->setText(_text->fontMetrics().elidedText(_label, Qt::ElideRight, std::max(0, _text->width())));
}

void FilterRow::paintEvent(QPaintEvent*) {
  if (!hovered()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::withOpacity(colors::accent, 0.1));
  // One pixel is left free above and below, so the highlights of two stacked rows do not touch.
  p.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, -1), 6, 6);
}

void filterSearchDecoration(QLineEdit* field, const QString& hint, int fontSize) {
  field->setPlaceholderText(hint);
  // Each call adds another leading glyph to the field, so apply this once per field.
  field->addAction(glyphIcon(Glyph::search, colors::secondaryText, 14), QLineEdit::LeadingPosition);
  field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: #F5F5F7; font-size: %1px;"
                                      " border: 1px solid #262A32; border-radius: 8px; padding: 4px 6px; }"
                                      "QLineEdit:focus { border: 1.5px solid rgba(77,156,118,128); }")
                           .arg(fontSize));
}

}  // namespace vp

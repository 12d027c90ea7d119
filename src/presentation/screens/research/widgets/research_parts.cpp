/*
 * Builds the small controls and field helpers that the research dialogs put together. The three
 * free functions return ready-styled Qt widgets whose parent owns them, while the classes paint
 * themselves by hand. The tappable ones derive from KitControl: a tap arrives in tapped(), which
 * runs the stored callback if there is one, and hovered() picks the colours in paintEvent. Chips
 * and links fix their size from the measured label, so the font used for measuring has to be the
 * one used for painting. WrapRow then places such fixed-size children in lines and sets its own
 * height to match.
 */
#include "presentation/screens/research/widgets/research_parts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/material_icons.h"

namespace vp::research {

// The borderless form is 28 high instead of 34 and clears its background through a style sheet, so
// whatever lies behind the field shows through.
QLineEdit* denseField(const QString& hint, QWidget* parent, bool borderless) {
  auto* edit = new QLineEdit(parent);
  edit->setPlaceholderText(hint);
  QFont f = edit->font();
  f.setPixelSize(13);
  edit->setFont(f);
  edit->setFixedHeight(borderless ? 28 : 34);
  QPalette pal = edit->palette();
  pal.setColor(QPalette::PlaceholderText, colors::withOpacity(colors::secondaryText, 0.7));
  pal.setColor(QPalette::Text, colors::text);
  edit->setPalette(pal);
  if (borderless) {
    edit->setFrame(false);
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"));
  }
  return edit;
}

// The body widget's object name must equal `bodyName`, because the style sheet finds it by that
// name; under another name the body gets no transparent rule. The horizontal bar is off and the
// body follows the viewport's width, so content with a larger minimum width is cut off at the
// side.
QScrollArea* transparentScroll(const QString& bodyName, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport, QWidget#%1"
                                       " { background: transparent; }")
                            .arg(bodyName));
  scroll->viewport()->setAutoFillBackground(false);
  return scroll;
}

// The label is hidden explicitly, so showing the parent does not reveal it, and neither does
// setting a text: the caller has to show it as well.
QLabel* fieldError(QWidget* parent) {
  auto* label = new QLabel(parent);
  QFont f = label->font();
  f.setPixelSize(12);
  label->setFont(f);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, colors::error);
  label->setPalette(pal);
  label->hide();
  return label;
}

// ---- TapRow

TapRow::TapRow(std::function<void()> onTap, bool hoverTint, QWidget* parent)
    : KitControl(parent), _onTap(std::move(onTap)), _hoverTint(hoverTint) {}

void TapRow::tapped() {
  if (_onTap) _onTap();
}

void TapRow::paintEvent(QPaintEvent*) {
  if (!_hoverTint || !hovered()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::withOpacity(colors::accent, 0.10));
  p.drawRoundedRect(QRectF(rect()), 6, 6);
}

// ---- IconBox

IconBox::IconBox(Glyph glyph, int size, QColor color, QWidget* parent) : QWidget(parent), _glyph(glyph), _color(color) {
  setFixedSize(size, size);
  // Presses and hovering pass through to the widget beneath, so an icon placed inside a tappable
  // row does not block the row.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

IconBox::IconBox(QString materialName, int size, QColor color, QWidget* parent)
    : QWidget(parent), _material(std::move(materialName)), _color(color) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconBox::setColor(QColor color) {
  _color = color;
  update();
}

void IconBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A material name wins whenever it is not empty; the glyph is drawn only without one.
  if (!_material.isEmpty()) paintMaterialIcon(p, _material, QRectF(rect()), _color);
  else paintGlyph(p, _glyph, QRectF(rect()), _color);
}

// ---- ChoiceChip

ChoiceChip::ChoiceChip(QString label, bool selected, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _label(std::move(label)), _selected(selected), _onTap(std::move(onTap)) {
  // Relies on `_label` and `_selected` being set in the initialiser list, since sizeHint()
  // measures with the weight that selection chooses.
  setFixedSize(sizeHint());
}

QFont ChoiceChip::labelFont() const {
  QFont f = font();
  f.setPixelSize(12);
  f.setWeight(_selected ? QFont::DemiBold : QFont::Medium);
  return f;
}

// 12 px of room on each side of the label: a label 40 px wide gives a chip of 64 by 28.
QSize ChoiceChip::sizeHint() const { return {QFontMetrics(labelFont()).horizontalAdvance(_label) + 24, 28}; }

void ChoiceChip::tapped() {
  if (_onTap) _onTap();
}

void ChoiceChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel in on each side puts the 1 px outline on pixel centres, so it stays sharp and
  // inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(_selected ? colors::accent : (hovered() ? colors::hoveredBorder : colors::divider), 1));
  p.setBrush(_selected ? colors::withOpacity(colors::accent, 0.18) : QColor(Qt::transparent));
  p.drawRoundedRect(box, 14, 14);
  p.setFont(labelFont());
  p.setPen(_selected ? colors::accent : colors::secondaryText);
  p.drawText(rect(), Qt::AlignCenter, _label);
}

// ---- RemovableChip

namespace {
class CloseDot : public KitControl {
 public:
  CloseDot(std::function<void()> onTap, QWidget* parent) : KitControl(parent), _onTap(std::move(onTap)) {
    setFixedSize(16, 16);
  }

 protected:
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintGlyph(p, Glyph::close, QRectF(2, 2, 12, 12), hovered() ? colors::text : colors::secondaryText);
  }

 private:
  std::function<void()> _onTap;
};
}  // namespace

RemovableChip::RemovableChip(const QString& text, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent), _text(text) {
  QFont f = font();
  f.setPixelSize(12);
  setFont(f);
  // Long texts stop at 360 px and are elided when painted. The extra pixel gives a text that fits
  // some slack before elision sets in.
  const int textWidth = std::min(360, QFontMetrics(f).horizontalAdvance(_text) + 1);
  // Left margin 10, text, gap 4, close control 16, right margin 6. A text 100 px wide gives 10 +
  // 101 + 26 = 137, and the control then sits at x = 115. paintEvent subtracts the same numbers to
  // get its text box back, so they must change together.
  setFixedSize(10 + textWidth + 4 + 16 + 6, 26);
  _remove = new CloseDot(std::move(onRemove), this);
  _remove->move(width() - 16 - 6, 5);
}

void RemovableChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colors::divider, 1));
  p.setBrush(colors::elevated);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
  p.setPen(colors::text);
  const QRect textBox(10, 0, width() - 10 - 4 - 16 - 6, height());
  p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(font()).elidedText(_text, Qt::ElideRight, textBox.width()));
}

// ---- IconLink

IconLink::IconLink(Glyph glyph, const QString& label, QColor color, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _glyph(glyph), _label(label), _color(color), _onTap(std::move(onTap)) {
  setFixedSize(sizeHint());
}

QFont IconLink::labelFont() const {
  QFont f = font();
  f.setPixelSize(13);
  f.setWeight(QFont::Medium);
  return f;
}

// The leading 6 + 16 + 6 is the 28 at which paintEvent starts the label; the last 8 is room on the
// right.
QSize IconLink::sizeHint() const { return {6 + 16 + 6 + QFontMetrics(labelFont()).horizontalAdvance(_label) + 8, 30}; }

void IconLink::tapped() {
  if (_onTap) _onTap();
}

void IconLink::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (hovered()) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(_color, 0.08));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  paintGlyph(p, _glyph, QRectF(6, (height() - 16) / 2.0, 16, 16), _color);
  p.setFont(labelFont());
  p.setPen(_color);
  p.drawText(QRectF(28, 0, width() - 28, height()), Qt::AlignLeft | Qt::AlignVCenter, _label);
}

// ---- WrapRow

WrapRow::WrapRow(int width, int spacing, QWidget* parent) : QWidget(parent), _spacing(spacing) {
  setFixedWidth(width);
  setFixedHeight(0);
}

// Takes the item over as a child, which hides it until relayout() shows it again. The list keeps
// plain pointers, so an item must stay alive as long as relayout() can run.
void WrapRow::addItem(QWidget* item) {
  item->setParent(this);
  _items << item;
  relayout();
}

// Fills lines from left to right and wraps when the next item would pass the width. With width
// 100, spacing 8 and items 40, 50 and 30 wide, all 28 high, the second ends at 98 and fits; the
// third would end at 136, so it goes to y = 36 and the row becomes 64 high.
void WrapRow::relayout() {
  int x = 0, y = 0, lineHeight = 0;
  for (QWidget* item : _items) {
    // An item that already has a size keeps it; the hint serves only an empty size.
    const QSize s = item->size().isEmpty() ? item->sizeHint() : item->size();
    // The x > 0 test lets an item wider than the row stand alone on its line instead of leaving an
    // empty line before it.
    if (x > 0 && x + s.width() > width()) {
      x = 0;
      y += lineHeight + _spacing;
      lineHeight = 0;
    }
    item->setGeometry(x, y, s.width(), s.height());
    item->show();
    x += s.width() + _spacing;
    lineHeight = std::max(lineHeight, s.height());
  }
  setFixedHeight(_items.isEmpty() ? 0 : y + lineHeight);
}

}  // namespace vp::research

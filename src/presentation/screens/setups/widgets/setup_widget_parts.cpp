/*
 * Supplies the fonts, labels, fields and painted controls that the setup widgets are put together
 * from. The helper functions return ready-styled Qt widgets owned by the given parent. The body
 * field adjusts its own height to its text and turns key and focus events into two signals. The
 * icon and link controls paint themselves and run a stored action from tapped().
 */
#include "presentation/screens/setups/widgets/setup_widget_parts.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "presentation/theme/app_colors.h"
#include "presentation/utils/material_icons.h"

namespace vp::setups {

QFont setupFont(int px, int weight) {
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(px);
  // The weight is a plain number on Qt's font scale, such as 400 for normal and 600 for demi-bold.
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

QLabel* setupLabel(const QString& text, int px, const QColor& color, QWidget* parent, int weight) {
  auto* l = new QLabel(text, parent);
  l->setFont(setupFont(px, weight));
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  return l;
}

QLineEdit* setupCompactField(const QString& hint, QWidget* parent, int px, QColor outline) {
  auto* edit = new QLineEdit(parent);
  edit->setPlaceholderText(hint);
  edit->setFont(setupFont(px, 500));
  // Text of 11 px or less gets the lower field. A caller may set another height afterwards, as the
  // section title does with 24.
  edit->setFixedHeight(px <= 11 ? 24 : 28);
  QPalette pal = edit->palette();
  pal.setColor(QPalette::PlaceholderText, colors::secondaryText);
  pal.setColor(QPalette::Text, colors::text);
  edit->setPalette(pal);
  // The default argument is an invalid QColor, which stands for the accent colour.
  if (!outline.isValid()) outline = colors::accent;
  edit->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 6px;"
                                     " padding: 0 8px; color: %3; }"
                                     " QLineEdit:focus { border: 1px solid %4; }")
                          .arg(colors::surface.name(), colors::divider.name(), colors::text.name(), outline.name()));
  return edit;
}

// ---------------------------------------------------------------- body field

SetupBodyField::SetupBodyField(const QString& placeholder, QWidget* parent) : QPlainTextEdit(parent) {
  setPlaceholderText(placeholder);
  setFont(setupFont(13, 400));
  setTabChangesFocus(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  QPalette pal = palette();
  pal.setColor(QPalette::PlaceholderText, colors::secondaryText);
  pal.setColor(QPalette::Text, colors::text);
  setPalette(pal);
  setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: 1px solid %2; border-radius: 8px;"
                               " padding: 4px 6px; color: %3; }"
                               " QPlainTextEdit:focus { border: 1px solid %4; }")
                    .arg(colors::surface.name(), colors::divider.name(), colors::text.name(), colors::accent.name()));
  // Covers text set from outside, such as by a bound buffer, as well as typing.
  connect(this, &QPlainTextEdit::textChanged, this, [this] { _fitHeight(); });
  _fitHeight();
}

// The height is the one last fixed by _fitHeight(), so layouts follow the text.
QSize SetupBodyField::sizeHint() const { return QSize(200, height()); }

void SetupBodyField::_fitHeight() {
  // Visual lines of the wrapped text, between 2 and 6.
  const QFontMetrics fm(font());
  int lines = 0;
  // A block is one paragraph and may wrap into several visual lines. One that has not been laid
  // out yet counts as a single line.
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
    lines += b.layout() && b.layout()->lineCount() > 0 ? b.layout()->lineCount() : 1;
  lines = std::clamp(lines, 2, 6);
  // Adds the style sheet's padding (4 above and below), its border (1 on each side) and the
  // document margin. With a line spacing of 16 and a margin of 4, two lines give 32 + 8 + 2 + 8 =
  // 50.
  const int h = lines * fm.lineSpacing() + 8 + 2 + int(std::ceil(document()->documentMargin() * 2));
  if (h != height()) {
    setFixedHeight(h);
    updateGeometry();
  }
}

void SetupBodyField::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & Qt::ControlModifier)) {
    emit submitted();
    // Returning before the base class keeps the line break out of the text.
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
  // Run again after the key, because wrapping may have changed the line count since the text
  // signal.
  _fitHeight();
}

void SetupBodyField::focusOutEvent(QFocusEvent* event) {
  // The base class runs first, so the field has finished its own focus handling before a listener
  // replaces it.
  QPlainTextEdit::focusOutEvent(event);
  // The field's own context menu and a switch to another window keep the focus here.
  if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
  emit focusLost();
}

// ---------------------------------------------------------------- icons and links

SetupIconTap::SetupIconTap(Glyph glyph, int size, QColor color, std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _glyph(glyph), _size(size), _color(color), _onTap(std::move(onTap)) {
  setFixedSize(size, size);
}

SetupIconTap::SetupIconTap(QString materialName, int size, QColor color, std::function<void()> onTap,
                           QWidget* parent)
    : KitControl(parent), _material(std::move(materialName)), _size(size), _color(color), _onTap(std::move(onTap)) {
  setFixedSize(size, size);
}

void SetupIconTap::setFill(QColor fill, int box) {
  _fill = fill;
  // Only the outer box changes; the icon keeps _size and is centred in paintEvent(). A 16 px icon
  // in a box of 24 starts at 4.
  setFixedSize(box, box);
  update();
}

void SetupIconTap::tapped() {
  if (_onTap) _onTap();
}

void SetupIconTap::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (_fill.alpha() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(_fill);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
  }
  const QColor c = hovered() ? _color.lighter(130) : _color;
  const QRectF box(QPointF((width() - _size) / 2.0, (height() - _size) / 2.0), QSizeF(_size, _size));
  // A material name takes precedence over the glyph, so setGlyph() has no visible effect on an
  // icon made from a name.
  if (!_material.isEmpty())
    paintMaterialIcon(p, _material, box, c);
  else
    paintGlyph(p, _glyph, box, c);
}

SetupLink::SetupLink(Glyph glyph, const QString& label, QColor color, std::function<void()> onTap, QWidget* parent,
                     int px, bool mini)
    : KitControl(parent), _glyph(glyph), _label(label), _color(color), _onTap(std::move(onTap)), _px(px), _mini(mini) {
  // sizeHint() depends on the label, the pixel size and the mini flag, which the initialiser list
  // has set by now.
  setFixedSize(sizeHint());
  refreshInteractivity();
}

QSize SetupLink::sizeHint() const {
  const QFontMetrics fm(setupFont(_px, 500));
  const int icon = _px + 2;
  const int pad = _mini ? 8 : 2;
  // At 13 px the icon is 15 wide, so a mini link measures 8 + 15 + 4 + text + 8 and a plain one 2
  // + 15 + 4 + text + 2.
  return QSize(pad + icon + 4 + fm.horizontalAdvance(_label) + pad, std::max(icon, fm.height()) + (_mini ? 6 : 4));
}

void SetupLink::tapped() {
  if (_onTap) _onTap();
}

void SetupLink::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (_mini || hovered()) {
    p.setPen(Qt::NoPen);
    // A mini link has a tint at rest and a stronger one under the pointer; a plain link gets its
    // faint tint only when hovered.
    p.setBrush(colors::withOpacity(_color, _mini ? (hovered() ? 0.22 : 0.14) : 0.08));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  // Icon size, padding and font repeat those of sizeHint(). Change them together, or the label no
  // longer fits the fixed width.
  const int icon = _px + 2;
  const int pad = _mini ? 8 : 2;
  // Without a glyph the icon's space stays empty and the label keeps its position.
  if (_glyph != Glyph::none)
    paintGlyph(p, _glyph, QRectF(pad, (height() - icon) / 2.0, icon, icon), _color);
  p.setPen(_color);
  p.setFont(setupFont(_px, 500));
  p.drawText(QRect(pad + icon + 4, 0, width() - pad - icon - 4, height()), Qt::AlignLeft | Qt::AlignVCenter, _label);
}

}  // namespace vp::setups

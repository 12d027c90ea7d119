#pragma once
// Small pieces the setup page's widgets share: their fonts and colours, the compact title
// field, the multi-line body field, tappable icons and icon-and-label links.
#include <QColor>
#include <QFont>
#include <QPlainTextEdit>
#include <QString>

#include <functional>

#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/kit_control.h"

class QLineEdit;
class QLabel;

namespace vp::setups {

// The group colours of conditions, as everywhere else they are shown.
inline const QColor kMustHaveColor{0x4D, 0x9C, 0x76};
inline const QColor kGoodColor{0xF5, 0xB9, 0x45};
inline const QColor kAvoidColor{0xF0, 0x66, 0x66};
inline const QColor kLightText{0xD4, 0xD4, 0xD8};

QFont setupFont(int px, int weight = 400);
QLabel* setupLabel(const QString& text, int px, const QColor& color, QWidget* parent, int weight = 400);

// A single-line field 28 high on the scaffold fill, `outline` while focused.
QLineEdit* setupCompactField(const QString& hint, QWidget* parent, int px = 13, QColor outline = QColor());

// The multi-line body field: 2 to 6 lines high, scaffold fill, grey outline with radius 8,
// accent-green outline while focused. Ctrl+Enter submits (Enter makes a new line); a loss of
// focus to another widget of the window is reported, not one to a popup or another window.
class SetupBodyField : public QPlainTextEdit {
  Q_OBJECT
 public:
  SetupBodyField(const QString& placeholder, QWidget* parent);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void submitted();
  void focusLost();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void _fitHeight();
};

// A glyph or material icon that runs an action on a tap, hand cursor; no hover box.
class SetupIconTap : public KitControl {
  Q_OBJECT
 public:
  SetupIconTap(Glyph glyph, int size, QColor color, std::function<void()> onTap, QWidget* parent);
  SetupIconTap(QString materialName, int size, QColor color, std::function<void()> onTap, QWidget* parent);
  QSize sizeHint() const override { return QSize(_size, _size); }
  void setFill(QColor fill, int box);
  void setGlyph(Glyph glyph) {
    _glyph = glyph;
    update();
  }
  Glyph glyph() const { return _glyph; }

 protected:
  void tapped() override;
  void paintEvent(QPaintEvent*) override;

 private:
  Glyph _glyph = Glyph::none;
  QString _material;
  int _size;
  QColor _color;
  QColor _fill = Qt::transparent;
  std::function<void()> _onTap;
};

// An icon and a label in one colour, tapped as one. With a fill it is a mini button (a
// rounded tint of the colour behind). Without an action: the plain cursor, no tap.
class SetupLink : public KitControl {
  Q_OBJECT
 public:
  SetupLink(Glyph glyph, const QString& label, QColor color, std::function<void()> onTap, QWidget* parent,
            int px = 13, bool mini = false);
  const QString& label() const { return _label; }
  QSize sizeHint() const override;

 protected:
  bool acceptsPointer() const override { return bool(_onTap); }
  void tapped() override;
  void paintEvent(QPaintEvent*) override;

 private:
  Glyph _glyph;
  QString _label;
  QColor _color;
  std::function<void()> _onTap;
  int _px;
  bool _mini;
};

}  // namespace vp::setups

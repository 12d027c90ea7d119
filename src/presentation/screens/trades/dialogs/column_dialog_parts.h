#pragma once
// Small pieces shared by the options editor and the auto-calculation dialogs: their icons,
// an icon-and-text button, the round colour swatch and the requirement line.
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "presentation/widgets/kit_control.h"

class QLabel;

namespace vp {

enum class ColumnDialogIcon {
  palette, swap, tune, function, checkCircle, removeCircle, blockCircle, add, close, check, search, column,
};

// One icon in a square box.
class ColumnDialogGlyph : public QWidget {
  Q_OBJECT
 public:
  ColumnDialogGlyph(ColumnDialogIcon icon, int size, QColor color, QWidget* parent = nullptr);
  ColumnDialogIcon icon() const { return _icon; }
  QColor color() const { return _color; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  ColumnDialogIcon _icon;
  QColor _color;
};

void paintColumnDialogIcon(QPainter& painter, ColumnDialogIcon icon, const QRectF& box, const QColor& color);

// A text button led by an icon, both in one colour (13 px, weight 500).
class IconTextButton : public KitControl {
  Q_OBJECT
 public:
  IconTextButton(ColumnDialogIcon icon, const QString& label, QColor color, std::function<void()> onPressed,
                 QWidget* parent = nullptr);
  QString label() const { return _label; }
  QColor color() const { return _color; }
  QSize sizeHint() const override;

 protected:
  bool acceptsPointer() const override { return bool(_onPressed); }
  void tapped() override { if (_onPressed) _onPressed(); }
  int hoverAnimationMs() const override { return 100; }
  void paintEvent(QPaintEvent*) override;

 private:
  ColumnDialogIcon _icon;
  QString _label;
  QColor _color;
  std::function<void()> _onPressed;
};

// A round colour dot; without a colour an outlined grey circle with `emptyIcon`. When
// selected it is ringed in white (2 px) and shows a white check.
class ColorSwatch : public KitControl {
  Q_OBJECT
 public:
  ColorSwatch(std::optional<QColor> color, int diameter, ColumnDialogIcon emptyIcon, std::function<void()> onTap,
              QWidget* parent = nullptr);
  void setColor(std::optional<QColor> color) { _color = color; update(); }
  std::optional<QColor> color() const { return _color; }
  void setSelected(bool selected) { _selected = selected; update(); }
  bool selected() const { return _selected; }

 protected:
  bool acceptsPointer() const override { return bool(_onTap); }
  void tapped() override { if (_onTap) _onTap(); }
  void paintEvent(QPaintEvent*) override;

 private:
  std::optional<QColor> _color;
  int _diameter;
  ColumnDialogIcon _emptyIcon;
  std::function<void()> _onTap;
  bool _selected = false;
};

// A requirement and whether it is met: a green check circle and the primary text colour,
// or a grey crossed circle at half opacity and the secondary colour.
class CheckRow : public QWidget {
  Q_OBJECT
 public:
  CheckRow(const QString& text, bool met, QWidget* parent = nullptr);
  QString text() const;
  bool met() const { return _met; }

 private:
  QLabel* _label = nullptr;
  bool _met;
};

}  // namespace vp

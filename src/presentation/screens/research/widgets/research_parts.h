#pragma once
// Small pieces the research dialogs are built from: tappable rows, icon boxes, chips, a
// wrapping row, text links and the dense text fields.
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/dialog_parts.h"
#include "presentation/widgets/kit_control.h"

class QLabel;
class QLineEdit;
class QScrollArea;

namespace vp::research {

using dialog_parts::divider;
using dialog_parts::gap;
// A 13-px field 34 high with a grey hint; `borderless` drops its frame and fill.
QLineEdit* denseField(const QString& hint, QWidget* parent, bool borderless = false);
// A scroll area without frame or fill around a body widget named `bodyName`.
QScrollArea* transparentScroll(const QString& bodyName, QWidget* parent = nullptr);
// A red note under a field; hidden until it has a text.
QLabel* fieldError(QWidget* parent);

// A row that runs `onTap` when tapped, tinted accent green at 10 % under the pointer when
// `hoverTint` is set.
class TapRow : public KitControl {
  Q_OBJECT
 public:
  TapRow(std::function<void()> onTap, bool hoverTint, QWidget* parent);

 protected:
  void tapped() override;
  void paintEvent(QPaintEvent*) override;

 private:
  std::function<void()> _onTap;
  bool _hoverTint;
};

// A glyph of the kit, or a material icon by name, in a square box that takes no input.
class IconBox : public QWidget {
  Q_OBJECT
 public:
  IconBox(Glyph glyph, int size, QColor color, QWidget* parent);
  IconBox(QString materialName, int size, QColor color, QWidget* parent);
  void setColor(QColor color);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Glyph _glyph = Glyph::none;
  QString _material;
  QColor _color;
};

// A choice chip: accent green when selected.
class ChoiceChip : public KitControl {
  Q_OBJECT
 public:
  ChoiceChip(QString label, bool selected, std::function<void()> onTap, QWidget* parent);
  bool selected() const { return _selected; }
  QString label() const { return _label; }
  QSize sizeHint() const override;

 protected:
  void tapped() override;
  void paintEvent(QPaintEvent*) override;

 private:
  QFont labelFont() const;
  QString _label;
  bool _selected;
  std::function<void()> _onTap;
};

// A text chip with a small close control that runs `onRemove`.
class RemovableChip : public QWidget {
  Q_OBJECT
 public:
  RemovableChip(const QString& text, std::function<void()> onRemove, QWidget* parent);
  QString text() const { return _text; }
  KitControl* removeControl() const { return _remove; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _text;
  KitControl* _remove = nullptr;
};

// An icon and a label in one colour, tapped as one (13 px, weight 500).
class IconLink : public KitControl {
  Q_OBJECT
 public:
  IconLink(Glyph glyph, const QString& label, QColor color, std::function<void()> onTap, QWidget* parent);
  QString label() const { return _label; }
  QSize sizeHint() const override;

 protected:
  void tapped() override;
  void paintEvent(QPaintEvent*) override;

 private:
  QFont labelFont() const;
  Glyph _glyph;
  QString _label;
  QColor _color;
  std::function<void()> _onTap;
};

// Child widgets in lines of `width`, `spacing` apart; as tall as its lines.
class WrapRow : public QWidget {
  Q_OBJECT
 public:
  WrapRow(int width, int spacing, QWidget* parent);
  void addItem(QWidget* item);
  void relayout();

 private:
  int _spacing;
  QList<QWidget*> _items;
};

}  // namespace vp::research

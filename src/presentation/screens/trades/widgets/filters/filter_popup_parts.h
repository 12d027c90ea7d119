#pragma once
// Small pieces shared by the column filter popups and the filter panel.
#include <QLayout>
#include <QPoint>
#include <QWidget>

#include <functional>

#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/kit_control.h"

class QLineEdit;

namespace vp {

// The widget's font at a pixel size and weight.
QFont filterFont(const QWidget* w, int pixelSize, int weight = QFont::Normal);
// A dense underlined single-line field with the given inner padding.
void styleFilterField(QLineEdit* field, int textSize, int verticalPadding, int sidePadding);
// A grey label above a field.
QWidget* labelledField(const QString& label, QLineEdit* field, int labelSize, QWidget* parent);
// A grey note of an empty list.
QWidget* emptyNote(const QString& text, int padding, QWidget* parent);
// Puts `next` in the host's column layout in place of `current`. The old content is
// hidden and deleted once the current event is over: a tap inside it may be rebuilding it.
void replaceHostContent(QWidget* host, QWidget*& current, QWidget* next);
// The panel's popups: beside their row, over a light barrier without blur.
BlurredDialogOptions panelPopupOptions(QPoint topLeft);

// A green text link with the hand cursor.
class TextLink : public KitControl {
  Q_OBJECT
 public:
  TextLink(const QString& label, int pixelSize, int weight, std::function<void()> onTap, QWidget* parent = nullptr);
  QString label() const { return _label; }
  QSize sizeHint() const override;

 protected:
  void tapped() override { if (_onTap) _onTap(); }
  void paintEvent(QPaintEvent*) override;

 private:
  QString _label;
  std::function<void()> _onTap;
};

// A radio mark: a green filled ring with a dot when on, an empty grey ring when off.
class RadioMark : public QWidget {
  Q_OBJECT
 public:
  RadioMark(bool on, int size, QWidget* parent = nullptr);
  bool isOn() const { return _on; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool _on;
};

// A plain tappable row of the panel's boolean editor: the mark, 8 px, the label at 12 px,
// no hover background.
class PlainOptionRow : public KitControl {
  Q_OBJECT
 public:
  PlainOptionRow(QWidget* leading, const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);

 protected:
  void tapped() override { if (_onTap) _onTap(); }

 private:
  std::function<void()> _onTap;
};

// Lays its items out left to right and wraps them onto further lines.
class WrapLayout : public QLayout {
 public:
  WrapLayout(QWidget* parent, int hSpacing, int vSpacing);
  ~WrapLayout() override;
  void addItem(QLayoutItem* item) override;
  int count() const override { return int(_items.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return _layout(QRect(0, 0, width, 0), false); }
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int _layout(const QRect& rect, bool apply) const;
  QList<QLayoutItem*> _items;
  int _h, _v;
};

}  // namespace vp

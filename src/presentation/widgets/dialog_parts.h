#pragma once
// The pieces the app's small dialogs are made of: the panel that holds a dialog (its root
// keeps stray presses from the barrier behind it), the title and text labels, a labelled
// field, Enter in a field, the outlined dialog icons and the keeping of a dialog centred
// in its layer. Named `dialog_parts` after the sheet dialogs they were first made for.
#include <QColor>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QMouseEvent;
class QPainter;
class QRectF;

namespace vp {

// Outlined pictures of these dialogs that the kit's glyphs lack.
enum class DialogIcon { tableChart, addBox, copy, checkCircle };
void paintDialogIcon(QPainter& painter, DialogIcon icon, const QRectF& box, const QColor& color);

namespace dialog_parts {

// The root of a dialog's content. It keeps presses that no control took (on the panel, on
// a dimmed button), so they never reach the barrier behind it as a tap outside.
class DialogSurface : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// A dialog surface that fits itself to its layer: `_refit` runs when it gets a parent and
// again each time that parent resizes.
class FittedDialogSurface : public DialogSurface {
 public:
  using DialogSurface::DialogSurface;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  virtual void _refit() = 0;
};

// A fixed-height spacer, and a 1-px line in the divider colour.
QWidget* gap(int height, QWidget* parent);
QWidget* divider(QWidget* parent);

// A label of `px` pixels in `color` (its alpha kept), weight 500 when `medium`.
QLabel* textLabel(const QString& text, int px, const QColor& color, QWidget* parent, bool medium = false);
// The rounded #131519 panel: the title (16 px, #F5F5F7) above `body`, the actions below.
QWidget* frame(QWidget* owner, QWidget* titleRow, QWidget* body, QWidget* actions, int bodyWidth);
QLabel* title(const QString& text, QWidget* parent);
// A label in #9E9EA3 above a dense 13-px field with the hint in #9E9EA3 at 70 %.
QWidget* labeledField(const QString& label, const QString& hint, QLineEdit** field, QWidget* parent);
// Enter in `field` runs `onEnter` instead of reaching anything else.
void onEnter(QLineEdit* field, std::function<void()> onEnter);
// A square box showing one dialog icon.
QWidget* icon(DialogIcon icon, int size, const QColor& color, QWidget* parent);
// Keeps `dialog` centred in its parent (the dialog layer), also after the parent resizes.
void centreInParent(QWidget* dialog);

}  // namespace dialog_parts

}  // namespace vp

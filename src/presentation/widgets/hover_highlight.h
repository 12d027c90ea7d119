#pragma once
#include <QMargins>
#include <QWidget>

#include <optional>

namespace vp {

enum class HoverTint { neutral, subtle, primaryBorderless };

struct HoverTintColors {
  QColor idleBackground, hoverBackground, idleBorder, hoverBorder;
};
HoverTintColors hoverTintColors(HoverTint tint);

// Draws a hover box (or, in square mode, a hover square) around a child. Sets no cursor
// and handles no taps; disabled, it is exactly its child.
class HoverHighlight : public QWidget {
  Q_OBJECT
 public:
  explicit HoverHighlight(QWidget* child, QWidget* parent = nullptr);

  void setBorderRadius(double radius) { _radius = radius; update(); }
  void setPadding(QMargins padding);
  void setTint(HoverTint tint) { _tint = tint; update(); }
  void setHighlightEnabled(bool enabled);
  void setSquare(bool square, int size = 28, std::optional<QColor> color = std::nullopt);

  bool hovered() const { return _hovered; }
  bool highlightEnabled() const { return _enabled; }
  QMargins effectivePadding() const;
  QColor currentBackground() const;
  QColor currentBorder() const;
  QWidget* child() const { return _child; }

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void relayout();
  QWidget* _child;
  double _radius = 8;
  QMargins _padding;
  HoverTint _tint = HoverTint::neutral;
  bool _enabled = true;
  bool _square = false;
  int _size = 28;
  std::optional<QColor> _squareColor;
  bool _hovered = false;
  double _progress = 0;  // the 150 ms hover fade
  class QVariantAnimation* _fade = nullptr;
  void fadeTo(bool hovered);
};

}  // namespace vp

#pragma once
// A square control of the trades toolbar: a toolbar glyph in a box with the green hover
// square; disabled, its icon is dimmed to 40 %, it takes no taps and shows no hover.
#include <functional>
#include <optional>

#include "presentation/screens/trades/widgets/toolbar_glyphs.h"
#include "presentation/widgets/kit_control.h"

namespace vp {

class ToolbarIconButton : public KitControl {
  Q_OBJECT
 public:
  using Painter = std::function<void(QPainter&, const QRectF& iconBox, const QColor& color)>;

  ToolbarIconButton(ToolbarGlyph glyph, std::function<void()> onTap, int size = 32, int iconSize = 18,
                    QWidget* parent = nullptr);
  // Paints something other than a single glyph (the quick-add and add-column icons).
  void setPainter(Painter painter) { _painter = std::move(painter); update(); }
  void setGlyph(ToolbarGlyph glyph) { _glyph = glyph; update(); }
  void setColor(QColor color) { _color = color; update(); }
  void setButtonEnabled(bool enabled);
  void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }

  bool buttonEnabled() const { return _enabled; }
  QColor color() const { return _color; }
  double iconOpacity() const { return _enabled ? 1.0 : 0.4; }
  ToolbarGlyph glyph() const { return _glyph; }
  // The hover square's colour now (transparent when not hovered or disabled).
  QColor hoverSquareColor() const;

 protected:
  bool acceptsPointer() const override { return _enabled; }
  void tapped() override {
    if (_onTap) _onTap();
  }
  int hoverAnimationMs() const override { return 150; }
  void paintEvent(QPaintEvent*) override;

 private:
  ToolbarGlyph _glyph;
  std::function<void()> _onTap;
  int _iconSize;
  QColor _color;
  bool _enabled = true;
  Painter _painter;
};

}  // namespace vp

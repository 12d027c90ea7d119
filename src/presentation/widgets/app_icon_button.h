#pragma once
#include <functional>
#include <optional>

#include <QIcon>

#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/kit_control.h"

namespace vp {

// A square icon button with a hover square (green unless another colour is given).
class AppIconButton : public KitControl {
  Q_OBJECT
 public:
  AppIconButton(Glyph icon, std::function<void()> onPressed, int size = 32, int iconSize = 18, QWidget* parent = nullptr);
  void setIcon(Glyph icon) { _icon = icon; update(); }
  void setOnPressed(std::function<void()> onPressed) { _onPressed = std::move(onPressed); refreshInteractivity(); }
  void setTooltipText(const QString& text) { setToolTip(text); }
  void setColor(std::optional<QColor> color) { _color = color; update(); }
  void setHoverColor(std::optional<QColor> color) { _hoverColor = color; update(); }
  void setButtonEnabled(bool enabled) { _enabled = enabled; refreshInteractivity(); }
  QColor iconColor() const;
  double iconOpacity() const { return _enabled ? 1.0 : 0.4; }
  QColor hoverSquareColor() const;
  Glyph icon() const { return _icon; }
  // A ready-made icon drawn in place of the glyph (its own colours; the glyph colour is not
  // applied); none goes back to the glyph.
  void setCustomIcon(std::optional<QIcon> icon) { _customIcon = std::move(icon); update(); }
  const std::optional<QIcon>& customIcon() const { return _customIcon; }
  // Without a tooltip, the close cross is still heard as "Close".
  QString accessibleLabel() const override {
    return _icon == Glyph::close || objectName() == QLatin1String("close") ? QStringLiteral("Close") : QString();
  }

 protected:
  bool acceptsPointer() const override { return _enabled; }
  void tapped() override { if (_onPressed) _onPressed(); }
  int hoverAnimationMs() const override { return 150; }
  void paintEvent(QPaintEvent*) override;

 private:
  Glyph _icon;
  std::function<void()> _onPressed;
  int _iconSize;
  std::optional<QColor> _color, _hoverColor;
  bool _enabled = true;
  std::optional<QIcon> _customIcon;
};

}  // namespace vp

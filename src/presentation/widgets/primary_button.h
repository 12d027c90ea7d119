/*
 * Declares a button whose look follows from a few flags set by its owner. The size and colour
 * getters compute their answers from those flags on each call, so nothing derived has to be kept
 * in step.
 */
#pragma once
#include <functional>
#include <optional>

#include "presentation/utils/kit_glyphs.h"
#include "presentation/widgets/kit_control.h"

namespace vp {

// The filled action button: large (44), regular (32) or compact (28).
class PrimaryButton : public KitControl {
  Q_OBJECT
 public:
  // Not stored: variant() works it out from the large and compact flags.
  enum class Variant { large, regular, compact };

  explicit PrimaryButton(const QString& label = {}, std::function<void()> onPressed = {}, QWidget* parent = nullptr);

  void setLabel(const QString& label);
  void setOnPressed(std::function<void()> onPressed);
  void setIcon(Glyph icon);
  void setLoading(bool loading);
  void setLarge(bool large);
  void setCompact(bool compact);
  void setDestructive(bool destructive);
  // None: as wide as the content; infinity: fills the parent; else a fixed width.
  void setButtonWidth(std::optional<double> width);

  Variant variant() const;
  int variantHeight() const;
  QFont labelFont() const;
  int iconSize() const;
  QColor fillColor() const;
  QColor foregroundColor() const;
  // A button that cannot be used is dimmed as a whole, fill and label together.
  double paintOpacity() const { return interactive() ? 1.0 : 0.55; }
  bool isLoading() const { return _loading; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  QString accessibleLabel() const override { return _label; }

 protected:
  // A button without a handler, or one that is loading, takes no taps, so an action cannot be
  // started again while its spinner turns.
  bool acceptsPointer() const override { return _onPressed && !_loading; }
  void tapped() override;
  int hoverAnimationMs() const override { return 100; }
  void paintEvent(QPaintEvent*) override;

 private:
  void relayout();
  QString _label;
  std::function<void()> _onPressed;
  Glyph _icon = Glyph::none;
  bool _loading = false, _large = false, _compact = false, _destructive = false;
  // Unset means content width; infinity is a marker and must not be converted to an int.
  std::optional<double> _width;
  int _spinnerAngle = 0;
  // The id of the running timer, or 0 when stopped.
  int _spinnerTimer = 0;
  void timerEvent(QTimerEvent*) override;
};

}  // namespace vp

#pragma once
// The pieces of the annotation toolbar. They read nothing themselves: the toolbar sets
// their state from the controller after every notification.
#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "domain/annotation/annotation_model.h"
#include "presentation/widgets/kit_control.h"

class QLabel;
class QTimer;
class QVariantAnimation;

namespace vp::annotation::toolbar {

// Sizes of the one-row layout and of the compact two- and three-row layouts.
struct ToolbarSizes {
  int toolBox, toolRadius, iconSize;
  int actionBox, actionIcon;
  int dotSelected, dotIdle, dotSpacing;
  int dividerHeight, dividerMargin;
  int sliderWidth, sliderGap, sliderPadding;
  int padH, padV;
  static const ToolbarSizes& of(bool compact);
};

// The toolbar's tooltip: a child of the window that never takes the pointer.
class Tip : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDelayMs = 400;
  static constexpr int kOffset = 22;
  explicit Tip(QWidget* window);
  void setText(const QString& text);
  QString text() const { return _text; }
  // Below the control's centre, or above it when the window has no room below.
  void placeFor(QWidget* control);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _text;
};

// Shows a Tip for `control` once the pointer has rested on it; the tip goes with the control.
class TipTrigger : public QObject {
  Q_OBJECT
 public:
  TipTrigger(QWidget* control, QString text);
  ~TipTrigger() override;
  void setText(const QString& text);
  const QString& text() const { return _text; }
  Tip* tip() const { return _tip; }
  bool pending() const;
  static TipTrigger* of(QWidget* control);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _show();
  void _hide();
  QWidget* _control;
  QString _text;
  QTimer* _timer;
  QPointer<Tip> _tip;
};

// Paints an icon into a box: `selected` is the tools row's colour rule, `buttonColor` the
// button's own (which also follows hover).
using ToolIconPainter = std::function<void(QPainter&, const QRectF&, bool selected, const QColor& buttonColor)>;

class ToolButton : public KitControl {
  Q_OBJECT
 public:
  ToolButton(DrawTool tool, const QString& label, int iconSize, ToolIconPainter icon, bool compact,
             std::function<void()> onTap, QWidget* parent = nullptr);
  DrawTool tool() const { return _tool; }
  void setSelected(bool selected);
  bool selected() const { return _selected; }
  QColor background() const;
  QColor iconColor() const;

 protected:
  void tapped() override { _onTap(); }
  void paintEvent(QPaintEvent*) override;

 private:
  DrawTool _tool;
  int _iconSize;
  int _radius;
  ToolIconPainter _icon;
  std::function<void()> _onTap;
  bool _selected = false;
};

class ColorDot : public KitControl {
  Q_OBJECT
 public:
  static constexpr int kAnimationMs = 120;
  ColorDot(QColor color, bool compact, std::function<void()> onTap, QWidget* parent = nullptr);
  QColor color() const { return _color; }
  void setSelected(bool selected);
  bool selected() const { return _selected; }
  double diameter() const { return _diameter; }

 protected:
  void tapped() override { _onTap(); }
  void paintEvent(QPaintEvent*) override;

 private:
  QColor _color;
  int _small, _large;
  std::function<void()> _onTap;
  bool _selected = false;
  double _diameter;
  QVariantAnimation* _anim;
};

// A continuous horizontal slider: track 2, thumb radius 6, press halo radius 14.
class ToolbarSlider : public QWidget {
  Q_OBJECT
 public:
  ToolbarSlider(double min, double max, int width, QWidget* parent = nullptr);
  double min() const { return _min; }
  double max() const { return _max; }
  double value() const { return _value; }
  // The shown position; ignored while the pointer drags the thumb.
  void setValue(double value);
  bool dragging() const { return _dragging; }
  std::function<void(double)> onChanged;
  // The thumb's centre for a value, in the slider's coordinates.
  double xFor(double value) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void _dragTo(double x);
  double _min, _max, _value;
  bool _dragging = false;
};

class SliderBlock : public QWidget {
  Q_OBJECT
 public:
  SliderBlock(const QString& caption, double min, double max, bool compact, QWidget* parent = nullptr);
  ToolbarSlider* slider() const { return _slider; }
  QString caption() const;
  QString readout() const;
  void setReadout(const QString& text);

 private:
  QLabel* _caption;
  ToolbarSlider* _slider;
  QLabel* _readout;
};

class ActionIcon : public KitControl {
  Q_OBJECT
 public:
  ActionIcon(QString glyph, const QString& tooltip, bool compact, std::function<void()> onTap,
             std::optional<QColor> color = std::nullopt, std::optional<QColor> background = std::nullopt,
             QWidget* parent = nullptr);
  void setIconEnabled(bool enabled);
  bool iconEnabled() const { return _enabled; }
  void setColor(std::optional<QColor> color);
  void setTooltip(const QString& text);
  QString tooltip() const;
  QColor iconColor() const;
  QColor background() const;
  const QString& glyph() const { return _glyph; }

 protected:
  bool acceptsPointer() const override { return _enabled; }
  void tapped() override { _onTap(); }
  void paintEvent(QPaintEvent*) override;

 private:
  QString _glyph;
  int _iconSize;
  std::function<void()> _onTap;
  std::optional<QColor> _color, _background;
  bool _enabled = true;
};

// The live-session count over the share icon's top-right corner.
class ShareBadge : public QWidget {
  Q_OBJECT
 public:
  explicit ShareBadge(QWidget* parent);
  void setCount(int count);
  QString text() const { return _text; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _text;
};

class ShareIcon : public KitControl {
  Q_OBJECT
 public:
  ShareIcon(bool compact, std::function<void()> onTap, QWidget* parent = nullptr);
  ~ShareIcon() override;
  void setLive(bool live, int viewers);
  bool live() const { return _live; }
  QString tooltip() const;
  QColor iconColor() const;
  QColor background() const;
  // Shown only while live with at least one viewer; lives in `badgeHost` over the icon.
  ShareBadge* badge() const { return _badge; }
  void setBadgeHost(QWidget* host);
  void placeBadge();

 protected:
  void tapped() override { _onTap(); }
  void paintEvent(QPaintEvent*) override;
  void moveEvent(QMoveEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  int _iconSize;
  std::function<void()> _onTap;
  bool _live = false;
  int _viewers = 0;
  QPointer<ShareBadge> _badge;
};

class Divider : public QWidget {
  Q_OBJECT
 public:
  Divider(bool compact, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

class ShiftHintPill : public QWidget {
  Q_OBJECT
 public:
  static const QString& sentence();
  explicit ShiftHintPill(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;
};

}  // namespace vp::annotation::toolbar

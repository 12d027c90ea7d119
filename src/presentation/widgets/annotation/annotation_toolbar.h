#pragma once
// The floating toolbar of the drawing mode: tools, colours, the weight or size and the
// transparency sliders, and the actions (undo, redo, clear, save, export, live share, close).
// It always shows the controller's current state and takes one, two or three rows by the
// width its parent allows.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "domain/annotation/annotation_model.h"
#include "services/annotation/annotation_controller.h"

namespace vp::annotation {

namespace toolbar {
class ToolButton;
class ColorDot;
class SliderBlock;
class ActionIcon;
class ShareIcon;
class ShiftHintPill;
}  // namespace toolbar

class AnnotationToolbar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kOneRowWidth = 1380;
  static constexpr int kTwoRowWidth = 720;
  static const std::vector<Argb>& palette();

  // `controller` is not owned and must outlive the toolbar.
  explicit AnnotationToolbar(AnnotationController* controller, QWidget* parent = nullptr);
  ~AnnotationToolbar() override;

  void setOnClose(std::function<void()> action);
  void setOnLiveShare(std::function<void()> action);
  void setLive(bool isLive, int liveViewerCount);
  // None leaves the button out.
  void setOnSave(std::function<void()> action);
  void setOnExport(std::function<void()> action);
  // The widest the toolbar may be; none follows the parent's width (unbounded without one).
  void setAvailableWidth(std::optional<int> width);

  // One row for an unbounded width or 1380 and more, two from 720, three below.
  static int rowsForWidth(std::optional<int> width);
  // The selected drawing's tool when a drawing has the selected id, else the controller's.
  static DrawTool activeToolFor(const AnnotationController& controller);

  int rows() const { return _rows; }
  bool compact() const { return _rows > 1; }
  std::optional<int> availableWidth() const;

  // Read-outs for the host and tests.
  const std::vector<toolbar::ToolButton*>& toolButtons() const { return _tools; }
  const std::vector<toolbar::ColorDot*>& colorDots() const { return _dots; }
  // Null when not shown.
  toolbar::SliderBlock* firstSlider() const { return _first; }
  toolbar::SliderBlock* transparencySlider() const { return _transparency; }
  toolbar::ActionIcon* action(const QString& name) const;
  toolbar::ShareIcon* shareIcon() const { return _share; }
  toolbar::ShiftHintPill* shiftHint() const { return _shiftHint; }
  // The dividers of the actions group, in order, counted from clear.
  int dividersAfterClear() const { return _dividersAfterClear; }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void moveEvent(QMoveEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  struct Shape {
    int rows = 1;
    int settings = 0;  // 0 none, 1 weight, 2 text size, 3 stretch size
    bool transparency = false;
    bool save = false;
    bool exporting = false;
    bool operator==(const Shape&) const = default;
  };
  Shape _shapeNow() const;
  void _refresh();
  void _rebuild(const Shape& shape);
  void _update();
  void _watchParent();
  void _placeShiftHint();
  QWidget* _toolsGroup(bool compact);
  QWidget* _colorsGroup(bool compact);
  QWidget* _settingsGroup(const Shape& shape, bool compact);
  QWidget* _actionsGroup(const Shape& shape, bool compact);

  AnnotationController* _controller;
  ListenerList::Handle _listener = 0;
  std::function<void()> _onClose, _onLiveShare, _onSave, _onExport;
  bool _isLive = false;
  int _viewers = 0;
  std::optional<int> _availableWidth;
  QPointer<QWidget> _watched;

  std::optional<Shape> _shape;
  int _rows = 1;
  QWidget* _content = nullptr;
  std::vector<toolbar::ToolButton*> _tools;
  std::vector<toolbar::ColorDot*> _dots;
  toolbar::SliderBlock* _first = nullptr;
  toolbar::SliderBlock* _transparency = nullptr;
  std::vector<std::pair<QString, toolbar::ActionIcon*>> _actions;
  toolbar::ShareIcon* _share = nullptr;
  int _dividersAfterClear = 0;
  QPointer<toolbar::ShiftHintPill> _shiftHint;
};

}  // namespace vp::annotation

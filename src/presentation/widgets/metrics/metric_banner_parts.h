#pragma once
// The pieces of the metrics banners (over the trades grid and over a mentee's trades):
// the pinned strip and its chips, the expanded panel with its category columns and
// metric rows, the pin-editing bar, the clickable copy area, the "Copied!" toast and the
// floating tooltip. A banner hands them a MetricBannerContext; where a metric has no
// value and the sheet cannot compute it, the context's `missingValue` supplies the widget
// (an add button over the trades grid, a dash elsewhere).
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "domain/statistics/group_metrics.h"
#include "domain/statistics/metrics_banner_model.h"
#include "presentation/widgets/kit_control.h"

class QLabel;
class QScrollArea;
class QVariantAnimation;

namespace vp {

class RoundCheckbox;

struct MetricBannerContext {
  bool editing = false;
  std::set<std::string> semanticTypes;
  std::function<void(MetricId)> togglePin;
  std::function<void(int oldIndex, int newIndex)> reorderPins;
  // Where a metric can neither show a value nor be computed; none: nothing is shown.
  std::function<QWidget*(MetricId, QWidget* parent)> missingValue;
  // A banner over someone else's sheet (a mentee's): every metric without a value shows the
  // plain dash with this tooltip, each group placeholder names the column it needs, and the
  // pin bar's "Done" is a primary button.
  std::optional<QString> unavailableTooltip;
};

// The value of a metric: its chip's text in the chip's colour, the dimmed dash when the
// columns are there but the value is not, else the context's missing-value widget.
QWidget* makeMetricValueCell(MetricId metric, const MetricChipData* chip, const MetricBannerContext& context,
                             int pixelSize, QFont::Weight weight, QWidget* parent);

class PinRemoveBadge;

class PinnedChip : public QWidget {
  Q_OBJECT
 public:
  PinnedChip(const PinnedSlot& slot, const MetricBannerContext& context, QWidget* parent = nullptr);
  MetricId metric() const { return _metric; }
  QString labelText() const;
  QWidget* removeBadge() const;
  // Edit mode: a press starts a drag, a release drops it (positions in the chip).
  std::function<void(PinnedChip*, QPoint globalPos)> onDragStart, onDragMove, onDragEnd;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  MetricId _metric;
  bool _editing;
  QLabel* _label = nullptr;
  PinRemoveBadge* _badge = nullptr;
  bool _dragging = false;
};

class PinnedStrip : public QWidget {
  Q_OBJECT
 public:
  PinnedStrip(const std::vector<PinnedSlot>& pinned, const MetricBannerContext& context, QWidget* parent = nullptr);
  QList<PinnedChip*> chips() const { return _chips; }
  QString emptyText() const;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void _layoutEditRow();
  void _dragMove(PinnedChip* chip, QPoint globalPos);
  void _dragEnd(PinnedChip* chip, QPoint globalPos);
  MetricBannerContext _context;
  QList<PinnedChip*> _chips;
  class FlowLayout* _flow = nullptr;
  QLabel* _empty = nullptr;
  QWidget* _row = nullptr;  // edit mode: the reorderable line
  QScrollArea* _scroll = nullptr;
  int _dragIndex = -1;
  int _dragOffset = 0;
};

class MetricRow : public QWidget {
  Q_OBJECT
 public:
  MetricRow(MetricId metric, const MetricChipData* chip, bool pinned, bool disabled, const MetricBannerContext& context,
            QWidget* parent = nullptr);
  MetricId metric() const { return _metric; }
  bool pinned() const { return _pinned; }
  bool disabled() const { return _disabled; }
  RoundCheckbox* checkbox() const { return _check; }
  QString label() const;
  double hoverTint() const { return _tint; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void _togglePin();
  void _fadeTo(double target);
  MetricId _metric;
  bool _pinned, _disabled, _editing;
  std::function<void(MetricId)> _toggle;
  RoundCheckbox* _check = nullptr;
  QLabel* _labelWidget = nullptr;
  double _tint = 0;
  QVariantAnimation* _anim = nullptr;
};

class CategoryColumn : public QWidget {
  Q_OBJECT
 public:
  CategoryColumn(const QString& title, const std::vector<MetricId>& metrics, int width, const MetricsBannerModel& model,
                 const std::vector<MetricId>& pins, bool split, const MetricBannerContext& context,
                 QWidget* parent = nullptr);
  int subColumnCount() const { return _subColumns; }

 private:
  int _subColumns = 1;
};

// The emotion and mistake rows of the breakdown, handed on as they are.
// Read where the breakdown holds them (a group per trade of a large list), which outlives
// the panel's making; null: none.
struct BreakdownTables {
  const std::vector<GroupMetrics>* emotionRows = nullptr;
  const std::vector<GroupMetrics>* mistakeRows = nullptr;
};

class ExpandedPanel : public QWidget {
  Q_OBJECT
 public:
  ExpandedPanel(const MetricsBannerModel& model, const std::vector<MetricId>& pins, const BreakdownTables& tables,
                const MetricBannerContext& context, QWidget* parent = nullptr);
  // Side by side from 600 px up, stacked below.
  bool stacked() const { return _stacked; }
  QList<CategoryColumn*> columns() const { return _columns; }
  QScrollArea* scrollArea() const { return _scroll; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _arrange(int width);
  void _fitHeight();
  QScrollArea* _scroll = nullptr;
  QWidget* _content = nullptr;
  QWidget* _columnsBox = nullptr;
  QWidget* _blocks = nullptr;
  QList<CategoryColumn*> _columns;
  bool _stacked = false;
  int _fitted = 0;  // the scroll area's height for the current width and window
};

// The pin-and-reorder switch of a banner: an outlined pin, or a filled green one while
// editing, with its tooltip.
class MetricsPinButton : public KitControl {
  Q_OBJECT
 public:
  explicit MetricsPinButton(std::function<void()> onTap, QWidget* parent = nullptr);
  void setEditing(bool editing);
  bool editing() const { return _editing; }

 protected:
  int hoverAnimationMs() const override { return 150; }
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override;

 private:
  std::function<void()> _onTap;
  bool _editing = false;
};

class PinEditBar : public QWidget {
  Q_OBJECT
 public:
  PinEditBar(int pinnedCount, std::function<void()> onDone, QWidget* parent = nullptr, bool primaryDone = false);
  QWidget* doneButton() const { return _done; }

 private:
  QWidget* _done = nullptr;
};

// What a banner shows below its buttons, made again at each rebuild.
struct MetricBannerBody {
  PinEditBar* editBar = nullptr;  // in pin edit mode only
  QWidget* content = nullptr;     // the strip and, when expanded, the panel
  PinnedStrip* strip = nullptr;
  ExpandedPanel* panel = nullptr;
};
// Replaces `body`: the old pieces go on the next turn, the edit bar lands in `editBarSlot`
// and the content in `area` (both with a box layout).
void rebuildMetricBannerBody(MetricBannerBody& body, QWidget* editBarSlot, QWidget* area,
                             const MetricsBannerModel& model, const std::vector<MetricId>& pins,
                             const DetailedBreakdown& breakdown, const MetricBannerContext& context, bool expanded,
                             std::function<void()> onPinEditDone);

// The clickable area that copies the metrics; children that take a click keep it.
class CopyableHover : public QWidget {
  Q_OBJECT
 public:
  explicit CopyableHover(QWidget* parent = nullptr);
  std::function<void(QPoint globalPos)> onEnter, onMove;
  std::function<void()> onExit, onTap;
  bool hovering() const { return _hovering; }
  double backgroundProgress() const { return _progress; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _fadeTo(double target);
  bool _hovering = false;
  bool _pressed = false;
  double _progress = 0;
  QVariantAnimation* _anim = nullptr;
};

// "Copied!" floating above a point of the window, gone after 800 ms.
class CopiedToast : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLifetimeMs = 800;
  // `point` in the coordinates of `layer` (the window); `onDone` runs as it goes.
  CopiedToast(QPoint point, QWidget* layer, std::function<void()> onDone = {});
  ~CopiedToast() override;
  // Opacity and upward shift at a fraction (0..1) of the lifetime.
  static double opacityAt(double t);
  static double liftAt(double t);
  double progress() const { return _t; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _apply(double t);
  QPoint _point;
  double _t = 0;
  std::function<void()> _onDone;
  QVariantAnimation* _anim = nullptr;
};

// The hint under the pointer over a copy area.
class MetricsTooltip : public QWidget {
  Q_OBJECT
 public:
  explicit MetricsTooltip(QWidget* layer);
  void setText(const QString& text);
  QString text() const { return _text; }
  // Left edge max(8, x - 140), top y + 22, for a point in the layer's coordinates.
  void placeAt(QPoint point);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _text;
};

}  // namespace vp

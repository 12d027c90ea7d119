#pragma once
// What the in-cell editors share: the popup's direction and its place in the window
// overlay, the query field, the lazily built option list, the small icons and fonts.
#include <QFont>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/kit_control.h"

namespace vp {

// "Edit options…" of a list editor: the edit is cancelled first, then the options editor
// opens. Both callbacks are copies, since the cancel may delete the editor that held them.
inline void cancelThenEditOptions(std::function<void()> onCancel, std::function<void()> onEditOptions) {
  if (onCancel) onCancel();
  if (onEditOptions) onEditOptions();
}

// The row height, needed space and width an editor's popup is placed with.
struct CellPopupMetrics {
  double rowHeight;
  double neededSpace;
  int width;
};
inline constexpr CellPopupMetrics kDropdownPopupMetrics{36, 200, 160};
inline constexpr CellPopupMetrics kAutocompletePopupMetrics{36, 200, 160};
inline constexpr CellPopupMetrics kMultiselectPopupMetrics{36, 280, 220};
inline constexpr CellPopupMetrics kBooleanPopupMetrics{24, 72, 120};

// Upward when the space below the row is short of the needed space and there is more
// above; a space below that is not a number opens downward.
bool popupOpensUpward(double top, double windowHeight, double rowHeight, double neededSpace);
// The same for an editor's box in its window; downward when the editor is not laid out.
bool computePopupOpensUpward(const QWidget* editor, const CellPopupMetrics& metrics);

// The floating panel of an editor, in a layer of the window overlay, with its top-left
// on the editor's bottom-left corner (downward) or its bottom-left on the editor's
// top-left corner (upward). It follows the editor and hides while the editor is not on
// screen. With an outside-click handler the layer covers the whole window, the editor's
// own cell included; without one, clicks beside the panel reach the widgets below.
class CellEditorPopup {
 public:
  CellEditorPopup(QWidget* editor, bool opensUpward, int width, double radius,
                  std::function<void()> onOutsideClick);
  ~CellEditorPopup();
  CellEditorPopup(const CellEditorPopup&) = delete;
  CellEditorPopup& operator=(const CellEditorPopup&) = delete;

  QWidget* panel() const { return _panel; }
  OverlayLayer* layer() const { return _layer; }
  bool opensUpward() const { return _upward; }
  // The panel's height; 0 hides it (nothing to show).
  void setHeight(int height);
  // Places the panel again against the editor's current box.
  void refresh();
  bool isShowing() const;

 private:
  void place(const QRect* editorBox);
  QPointer<QWidget> _editor;
  QPointer<OverlayLayer> _layer;
  QPointer<AnchorFollower> _follower;
  QWidget* _panel;
  bool _upward;
  bool _passesClicks;
  int _width;
  int _height = 0;
};

// A borderless dense line field with a hint in its own size, colour and slant.
class CellQueryField : public QLineEdit {
  Q_OBJECT
 public:
  CellQueryField(const QString& hint, int textPx, const QColor& textColor, QWidget* parent = nullptr);
  QString hint() const { return _hint; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _hint;
};

// The query field filling an editor's row and taking its focus, with `initialText` in it;
// the editor filters the field's events and `onChanged` hears each change of its text or
// selection.
CellQueryField* addEditorQueryField(QWidget* editor, const QString& hint, const QString& initialText,
                                    std::function<void()> onChanged);

// A scrolling column of fixed-height rows of which only the visible ones exist.
class LazyRowList : public QScrollArea {
  Q_OBJECT
 public:
  using RowBuilder = std::function<QWidget*(int index, QWidget* parent)>;
  LazyRowList(int rowHeight, RowBuilder builder, QWidget* parent = nullptr);
  void setRowCount(int count);  // rebuilds
  // Drops the rows and the builder, for a list on its way out.
  void detach();
  int rowCount() const { return _count; }
  int rowHeight() const { return _rowHeight; }
  // Builds the visible rows again (after a change of the highlight or the selection).
  void rebuildRows();
  int scrollOffset() const;
  void setScrollOffset(int offset);
  int visibleHeight() const;
  // The widget of a built row, or null.
  QWidget* rowWidget(int index) const;
  // Each built row with its index (to restyle rows without building them again).
  void forEachRow(const std::function<void(int index, QWidget* row)>& visit) const;
  // The rule of the option lists: scroll just enough to show the row.
  void ensureRowVisible(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void buildVisible(bool rebuildAll);
  int _rowHeight;
  RowBuilder _builder;
  int _count = 0;
  QWidget* _content;
  std::map<int, QWidget*> _rows;
};

// One option of the dropdown and multi-select lists: 28 high, a 24-high rounded box.
class CellOptionRow : public KitControl {
  Q_OBJECT
 public:
  CellOptionRow(const QString& text, QColor dot, int dotSize, std::function<void()> onTap,
                std::function<void()> onHover, QWidget* parent = nullptr);
  // Fills: 30 % accent for the cell's own value, 10 % for the highlighted row.
  void setFill(double opacity) { _fill = opacity; update(); }
  double fill() const { return _fill; }
  void setLeading(QWidget* leading);
  QString text() const { return _text; }

 protected:
  void tapped() override { if (_onTap) _onTap(); }
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QString _text;
  QColor _dot;
  int _dotSize;
  std::function<void()> _onTap, _onHover;
  QWidget* _leading = nullptr;
  double _fill = 0;
};

// The "Edit options..." row of the dropdown and multi-select popups.
class EditOptionsRow : public KitControl {
  Q_OBJECT
 public:
  EditOptionsRow(std::function<void()> onTap, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {100, kHeight}; }
  static constexpr int kHeight = 30;  // 2 + 6 + 14 + 6 + 2

 protected:
  void tapped() override { if (_onTap) _onTap(); }
  void paintEvent(QPaintEvent*) override;

 private:
  std::function<void()> _onTap;
};

enum class CellIcon { checkCircle, cancelCircle, dash, dashCircleOutline, notes, add, close, edit };
void paintCellIcon(QPainter& painter, CellIcon icon, const QRectF& box, const QColor& color);

// The app family at a pixel size.
QFont cellFont(int pixelSize, int weight = QFont::Normal, bool italic = false);

// `resolveOptionDotColor` over the editor's options and colour map (none: no map).
QColor optionColor(const std::string& option, const std::vector<std::string>& options,
                   const std::optional<std::map<std::string, std::string>>& colors);

// The filtered candidates: all for an empty query, else those whose lower-case text
// holds the lower-case query, in order.
std::vector<std::string> filterCandidates(const std::vector<std::string>& candidates, const QString& query);

}  // namespace vp

#pragma once
// The spreadsheet of one research study: a row number, the study's meta columns and its
// question columns, painted in one widget. Only the rows and columns that meet the view are
// drawn; the frozen meta columns are a region of the same paint, and header and body share
// one horizontal offset. The open cell editor is the only child besides the scroll bars.
#include <QBasicTimer>
#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/database/tables/research_entries.h"
#include "data/database/tables/template_columns.h"
#include "presentation/screens/research/table/research_cell.h"
#include "presentation/screens/research/table/research_table_model.h"
#include "presentation/widgets/app_menu.h"
#include "state/container/provider_container.h"

class QScrollBar;

namespace vp::research {

class ResearchTable : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the table.
  explicit ResearchTable(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~ResearchTable() override;

  // ---- inputs ----
  void setStudy(const std::string& studyId, const std::string& source, const std::optional<std::string>& tradeFilter,
                const std::vector<std::string>& hiddenMeta);
  // Entries unchanged since the last list (same id, same content) keep their prepared cells.
  void setEntries(const std::vector<db::ResearchEntry>& entries);
  // The template's visible columns in sort order.
  void setColumns(std::vector<db::TemplateColumn> columns);
  void setSelectedEntryId(std::optional<std::string> entryId);
  void setPreviewVisible(bool visible);
  // Given for chart studies: the table ends with an "Add Row" line.
  void setOnAddRow(std::function<void()> onAddRow);

  std::function<void(const std::string& entryId, const Json& data)> onCellChanged;
  std::function<void(const std::string& entryId)> onEntrySelected;
  std::function<void(const std::string& entryId, const std::string& imagePath)> onScreenshotPicked;
  std::function<void(const std::string& entryId)> onShowEntry;
  std::function<void()> onTogglePreview;
  std::function<void(const std::string& metaKey)> onHideMetaColumn;
  std::function<void(int64_t sortOrder)> onInsertQuestion;
  // The data folder's images folder; tests point it elsewhere.
  std::function<std::filesystem::path()> imagesRoot;

  // ---- what the table shows ----
  const std::string& studyId() const { return _studyId; }
  const std::vector<db::ResearchEntry>& entries() const { return _entries; }
  const std::vector<PreparedColumn>& columns() const { return _columns; }
  const std::vector<MetaColDef>& metaCols() const { return _metaCols; }
  // Indexes into entries() in displayed order.
  const std::vector<int>& displayOrder() const { return _order; }
  // The entry displayed at a row, or null.
  const db::ResearchEntry* entryAt(int row) const;
  int selectedRow() const { return _selectedRow; }
  int selectedColumn() const { return _selectedColumn; }
  bool editing() const { return _editing; }
  int hoveredRow() const { return _hoveredRow; }
  const std::string& hoveredHeaderKey() const { return _hoveredHeader; }
  std::optional<state::SortState> sort() const;
  int frozenCount() const;
  // Meta cells under the frozen overlay, and its width (0 without an overlay).
  int frozenMetaCells() const;
  int overlayWidth() const;
  int totalRowWidth() const;
  int tableBoxWidth() const;
  int tableBoxLeft() const;
  bool scrollStripShown() const;
  int questionColWidth(int questionIndex) const;
  int verticalOffset() const { return _vOffset; }
  void setVerticalOffset(int offset);
  int horizontalOffset() const { return _hOffset; }
  void setHorizontalOffset(int offset);
  int viewportHeight() const;
  // Boxes in widget coordinates; `column` counts the meta columns first.
  QRect cellRect(int row, int column) const;
  QRect headerRect(int column) const;
  QRect sortArrowRect(int column) const;
  QRect resizeHandleRect(int questionIndex) const;
  QRect addRowRect() const;
  QWidget* editor() const { return _editor; }
  // What a question cell and a meta cell's text show at a displayed row (prepared when not yet).
  const CellDisplay& cellDisplayAt(int row, int questionIndex) const;
  QString metaTextAt(int row, int metaIndex) const;
  // Rows painted by the last paint (benchmark and tests).
  int lastPaintedRows() const { return _lastPaintedRows; }
  std::optional<std::string> draggedColumnId() const { return _drag ? std::optional(_drag->columnId) : std::nullopt; }
  std::optional<std::string> dropTargetId() const { return _drag ? _drag->targetId : std::nullopt; }

  // ---- actions ----
  void toggleSort(const std::string& key);
  void selectCell(int row, int column, bool edit);
  void ensureRowVisible(int row);
  void handleReorder(const std::string& draggedId, const std::string& targetId);
  void beginResize(const std::string& columnId);
  void updateResize(const std::string& columnId, int dx);
  void cancelResize(const std::string& columnId);
  void commitColumnResize(const std::string& columnId);
  void autoFitColumn(const std::string& columnId);
  void hideColumn(const db::TemplateColumn& column);
  void renameColumn(const db::TemplateColumn& column, const std::string& name);
  // None: the dialog was dismissed; an empty text restores the default label.
  void renameMetaColumn(const std::string& metaKey, const std::optional<std::string>& label);
  void showColumnHeaderMenu(int questionIndex);
  void showMetaColumnMenu(const std::string& metaKey);
  void applyColumnMenuChoice(const db::TemplateColumn& column, const QString& value);
  void applyMetaMenuChoice(const std::string& metaKey, const QString& value);
  void showRenameDialog(const db::TemplateColumn& column);
  void showEditOptionsDialog(const db::TemplateColumn& column);
  // The table's half of a saved option edit: re-reads and queues.
  void optionsSaved(const std::string& columnId);
  void pickScreenshot(const std::string& entryId);

  // The question menu's items for a column, the meta menu's for a slot and frozen count.
  static QList<AppMenuItem> columnHeaderMenuItems(const db::TemplateColumn& column);
  static QList<AppMenuItem> metaColumnMenuItems(int slot, int frozen);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  bool focusNextPrevChild(bool) override { return false; }
  void timerEvent(QTimerEvent*) override;

 private:
  struct Drag {
    std::string columnId;
    int anchorX = 0;  // pointer offset inside the header at the press
    int pointerX = 0;
    std::optional<std::string> targetId;
  };
  struct Hit {
    enum class Kind { none, header, sortArrow, resizeHandle, cell, addRow } kind = Kind::none;
    int row = -1;
    int column = -1;  // meta first, then questions
  };
  Hit _hitTest(QPoint pos) const;
  int _columnCount() const { return static_cast<int>(_metaCols.size() + _columns.size()); }
  int _metaCount() const { return static_cast<int>(_metaCols.size()); }
  int _rowCount() const;
  int _contentLeftOf(int column) const;
  int _widthOf(int column) const;
  std::string _headerKeyOf(int column) const;
  bool _sortable(int column) const;
  void _relayout();
  void _recomputeOrder();
  void _rebuildMetaCols();
  void _syncEditor();
  void _closeEditor();
  void _commitCell(const std::string& entryId, const std::string& columnId, std::optional<Json> value, int generation);
  void _requestFocusSoon();
  void _moveRow(int step);
  void _tab();
  void _rowTapped(int row, int column);
  void _metaCellTapped(int row, int metaIndex);
  void _startAutoScrollIfNeeded(QPoint pos);
  void _stopAutoScroll();
  void _afterColumnWrite(const std::string& columnId, bool queue);
  // Stores a column's width (after the table has been laid out with it) and queues it.
  void _storeColumnWidth(const std::string& columnId, int width);
  void _queueColumn(const std::string& columnId);
  bool _tradeHasImages(const std::string& tradeId) const;
  void _subscribePendingImages();
  struct PreparedCell {
    CellDisplay display;
    CellLayout layout;  // for the column's width when last painted
  };
  const PreparedCell& _display(int entryIndex, int questionIndex, int width) const;
  const QStaticText& _metaText(int entryIndex, int metaIndex, int width) const;
  std::vector<int> _visibleColumns() const;
  void _schedulePrepareAhead();
  void _prepareAhead();
  void _paintHeader(QPainter& p, int column, const QRect& box, bool overlay) const;
  void _paintMetaCell(QPainter& p, int entryIndex, int metaIndex, const QRect& box) const;
  QColor _rowTint(int row) const;
  const db::TemplateColumn* _columnById(const std::string& id) const;

  state::ProviderContainer& _container;
  std::string _studyId;
  std::string _source = "charts";
  std::optional<std::string> _tradeFilter;
  std::vector<std::string> _hiddenMeta;
  std::vector<db::ResearchEntry> _entries;
  std::vector<db::TemplateColumn> _rawColumns;
  std::vector<PreparedColumn> _columns;
  std::vector<MetaColDef> _metaCols;
  std::vector<int> _order;
  std::vector<int> _colLeft;  // content x of each column, then the total width
  std::optional<std::string> _selectedEntryId;
  bool _previewVisible = false;
  std::function<void()> _onAddRow;

  int _selectedRow = 0;
  int _selectedColumn = 0;
  bool _editing = false;
  int _hoveredRow = -1;
  std::string _hoveredHeader;
  std::map<std::string, int> _widthOverrides;
  std::optional<int> _liveWidth;
  std::optional<std::string> _resizing;
  int _resizeLastX = 0;
  std::optional<Drag> _drag;
  std::optional<std::string> _pressedHeader;  // a question header pressed, waiting for the long press
  QPoint _pressPos;
  QBasicTimer _longPress;
  QBasicTimer _autoScroll;
  int _autoScrollStep = 0;
  int _vOffset = 0;
  int _hOffset = 0;
  int _lastPaintedRows = 0;
  QScrollBar* _vbar = nullptr;
  QScrollBar* _hbar = nullptr;
  QPointer<QWidget> _editor;
  int _editorGeneration = 0;
  bool _justCommitted = false;
  std::optional<std::pair<std::string, std::string>> _editorAt;  // entry id, column id
  CellFonts _fonts;
  // Prepared cells by entry index × question index, filled as cells are first painted; an
  // entry's row is dropped when that entry changes, and all of them when the columns do.
  mutable std::vector<std::optional<PreparedCell>> _displays;
  // The meta cells' texts by entry index × meta index, laid out alike.
  mutable std::vector<std::optional<QStaticText>> _metaTexts;
  mutable CellTextCache _textCache;
  bool _prepareAheadScheduled = false;
  mutable std::set<std::string> _pendingImageTrades;
  bool _imageSubsScheduled = false;
  std::unordered_map<std::string, state::Subscription> _imageSubs;
  std::vector<state::Subscription> _subs;
  state::Subscription _formatterSub;
};

}  // namespace vp::research

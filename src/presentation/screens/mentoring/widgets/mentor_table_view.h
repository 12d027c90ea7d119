#pragma once
// The mentor's read-only spreadsheet of one sheet a mentee shared, built only from the
// pulled snapshot: the screenshot preview (when open), the header, the rows and the
// scrollbar strip on one horizontal offset. Nothing here edits a cell or is stored: every
// adjustment is the mentee's in-memory view state, the widths the view's own.
//
// The row list is worked out again only when an input changes (the lists, filters, hidden
// trades, sort, column set); painting and hovering read the result, and the body paints
// only the rows in view.
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QStaticText>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "domain/utils/date_time_formatter.h"
#include "domain/utils/json.h"
#include "presentation/screens/mentoring/widgets/mentor_cells.h"
#include "presentation/screens/mentoring/widgets/mentor_screenshot_preview_panel.h"
#include "state/container/provider_container.h"
#include "state/providers/json_map_list.h"

class QLabel;
class QScrollBar;
class QVBoxLayout;

namespace vp {

namespace grid {
class HorizontalGroup;
}
class MentorTableHeader;
class MentorTableBody;

// Trade id -> its screenshot maps in snapshot order.
using MentorScreenshotsByTrade = std::map<std::string, MentorImageList>;
// The tab's grouping: every image map whose `trade_id` is a text, in snapshot order.
std::shared_ptr<const MentorScreenshotsByTrade> groupMentorScreenshots(const std::vector<Json>& images);

struct MentorTableInputs {
  state::JsonMapList columns;  // every template column of the sheet's template
  state::JsonMapList trades;   // the sheet's trades, unfiltered, snapshot order
  std::optional<std::string> brokerType;
  std::shared_ptr<const MentorScreenshotsByTrade> screenshots = std::make_shared<const MentorScreenshotsByTrade>();
};

inline constexpr int kMentorRowHeight = 24;
inline constexpr int kMentorIndicatorWidth = 28;
// Row number and the two indicator columns.
inline constexpr int kMentorLeadingWidth = 96;

class MentorTableView : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the view.
  MentorTableView(state::ProviderContainer& container, std::string menteeId, QWidget* parent = nullptr);
  ~MentorTableView() override;

  void setInputs(MentorTableInputs inputs);
  const MentorTableInputs& inputs() const { return _in; }

  // ---- what is shown, worked out at the last change ----
  const std::vector<Json>& visibleColumns() const { return _visible; }
  const std::vector<const Json*>& rows() const { return _rows; }
  // Each visible column's width: the override, else its `width`, else 120.
  const std::vector<double>& columnWidths() const { return _widths; }
  int frozenCount() const { return _frozen; }
  double contentWidth() const;
  double effectiveWidth(const Json& column) const;
  void setWidthOverride(const std::string& columnId, std::optional<double> width);
  // How many times the row list was worked out (tests and the benchmark).
  int processCount() const { return _processCount; }

  // ---- actions, as the gestures run them ----
  void togglePreview();
  void tapRow(int row);
  void showRowContextMenu(QPoint globalPos, const std::string& tradeId);
  void openFillsDialog(const std::string& tradeId);
  // The keyboard rule; true when the key was taken.
  bool handlePreviewKeyEvent(QKeyEvent* event);

  // Read-outs for tests; null when not shown.
  MentorTableHeader* header() const { return _header; }
  MentorTableBody* body() const { return _body; }
  QWidget* previewToggle() const { return _toggle; }
  QWidget* previewPane() const { return _previewPane; }
  MentorScreenshotPreviewPanel* previewPanel() const { return _preview; }
  QLabel* emptyLabel() const { return _noColumns; }
  QScrollBar* horizontalBar() const { return _hbar; }
  grid::HorizontalGroup* horizontalGroup() const { return _group; }
  // The fills dialog's scope while it is open.
  state::ProviderContainer* fillsScope() const { return _fillsScope.get(); }

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class MentorTableBody;
  void _reprocess();
  void _relayout();
  void _syncPreview();
  void _syncScrollRange();
  void _writeContentWidth();
  void _selectRow(int row);

  state::ProviderContainer& _container;
  std::string _menteeId;
  MentorTableInputs _in;
  DateTimeFormatter _formatter;
  std::map<std::string, double> _widthOverrides;

  std::vector<Json> _visible;
  std::vector<double> _widths;
  std::vector<const Json*> _rows;
  std::shared_ptr<const std::vector<Json>> _rowsCopy;  // made on demand for the header
  int _frozen = 0;
  bool _previewOpen = false;
  bool _viewerOpen = false;
  std::optional<std::string> _selected;
  int _processCount = 0;

  QVBoxLayout* _column = nullptr;
  grid::HorizontalGroup* _group = nullptr;
  QWidget* _previewPane = nullptr;
  QLabel* _previewHint = nullptr;
  MentorScreenshotPreviewPanel* _preview = nullptr;
  QWidget* _headerRow = nullptr;
  MentorTableHeader* _header = nullptr;
  QWidget* _toggle = nullptr;
  MentorTableBody* _body = nullptr;
  QScrollBar* _hbar = nullptr;
  QLabel* _noColumns = nullptr;
  std::unique_ptr<state::ProviderContainer> _fillsScope;
  std::vector<state::Subscription> _subs;
};

// The rows' surface: one painted widget with its own vertical offset and scrollbar.
class MentorTableBody : public QWidget {
  Q_OBJECT
 public:
  explicit MentorTableBody(MentorTableView& view, QWidget* parent = nullptr);
  ~MentorTableBody() override;

  int rowAt(int y) const;  // -1 below the rows
  QRect rowRect(int row) const;
  int hoverRow() const { return _hover; }
  int verticalOffset() const;
  void setVerticalOffset(int offset);
  void syncRange();
  // Paints rows [first, last] of the current list into `p` (the benchmark's frame).
  void paintRows(QPainter& p, const QRect& area);
  // Rows repainted by the last hover change (tests).
  QRect lastHoverDirty() const { return _lastDirty; }
  const MentorCellTextCache& cellTexts() const { return _cellTexts; }
  // Forgets the cells worked out for painting: the rows, the columns or the date
  // settings they were made from changed.
  void dropCells() { _cells.clear(); }

  // The comment cell's icon: the bell of unread comments, the bubble of a trade with
  // comments, or the faint bubble of one without.
  enum class CommentMark { none, comments, unread };
  CommentMark commentMark(const std::string& tradeId) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void _setHover(int row);
  void _paintRow(QPainter& p, int row, const QRect& box);
  void _paintCommentCell(QPainter& p, const std::string& tradeId, const QRect& box);

  MentorTableView& _view;
  QScrollBar* _vbar = nullptr;
  int _hover = -1;
  QRect _lastDirty;
  // The cells' shaped texts, kept across paints: scrolling back, hovering or selecting
  // draws them without shaping them again.
  MentorCellTextCache _cellTexts;
  // The cells of recently painted rows by trade, in visible-column order, made on their
  // first paint: a frame paints the same rows again while it scrolls sideways or hovers.
  std::unordered_map<const Json*, std::vector<std::optional<MentorCell>>> _cells;
  // The row numbers' font and texts, laid out once per number.
  QFont _numberFont;
  QHash<int, QStaticText> _numberTexts;
  void _readCommentMarks();
  // Every trade's comment count and newest comment by someone else, from one stream:
  // painting looks a row up here rather than asking a provider per trade.
  struct CommentTally {
    int64_t count = 0;
    std::optional<int64_t> newestByOthers;
  };
  std::unordered_map<std::string, CommentTally> _commentTallies;
  std::vector<state::Subscription> _commentSubs;
};

}  // namespace vp

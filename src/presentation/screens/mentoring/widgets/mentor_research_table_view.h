#pragma once
// The mentor's read-only grid of one research study of a mentee: a row number, the meta
// columns the study's source and trade filter call for, and one column per visible
// question. One painted surface: only the rows and columns in view are drawn, and their
// cells are prepared the first time they come into view. Widths set by dragging or
// auto-fit last as long as the view; nothing is stored.
#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/utils/date_time_formatter.h"
#include "domain/utils/json.h"
#include "presentation/screens/mentoring/widgets/mentor_cells.h"
#include "state/container/provider_container.h"
#include "state/providers/json_map_list.h"
#include "state/providers/mentee_snapshot_provider.h"

class QPainter;
class QScrollBar;

namespace vp {

namespace research {
class CellTextCache;
}

// One meta column: its header label, width and the key its cells read ("_images",
// "_date", "_ticker", or a meta key of the entry's `data`).
struct MentorMetaColDef {
  QString label;
  double width = 0;
  std::string key;
  bool operator==(const MentorMetaColDef&) const = default;
};

// `_buildMetaCols`: only the images column unless the source is "trades"; then date and
// ticker, then one column per trade-filter key present (a null value counts), in a fixed
// order. A filter that is not the JSON text of an object counts as an empty one.
std::vector<MentorMetaColDef> buildMentorMetaCols(const std::string& source,
                                                  const std::optional<std::string>& tradeFilter);

// The columns whose `is_visible` is not false, in the given order.
state::JsonMapList mentorResearchVisibleColumns(const state::JsonMapList& columns);
// The override for the column's id, else its `width` clamped to 60..500, else 120.
double mentorResearchColumnWidth(const Json& column, const std::map<std::string, double>& overrides);

// The chip colours of a study's option answers. The research view keeps this table apart
// from the trades grid's: here "long" is blue and neither "sell stop" nor "break-even" has
// a colour of its own. It is the table the mentor's trade cells use, so both share it.
QColor resolveResearchChipColor(const std::string& text, const Json& column);

// `_buildCell` of a research answer (`value` null when the entry holds none). Dates and
// times without a zone read as this machine's wall clock.
MentorCell buildMentorResearchCell(const Json* value, const std::string& dataType, const Json& column,
                                   const DateTimeFormatter& formatter);
// The text of a meta cell other than "_images".
QString mentorResearchMetaText(const Json& entry, const std::string& key, const DateTimeFormatter& formatter);
// Whether the entry has a screenshot of its own or its trade has trade images.
bool mentorResearchEntryHasImage(const Json& entry, const state::JsonMapListById& tradeImagesByTradeId);

struct MentorResearchTableInputs {
  state::JsonMapList entries;
  state::JsonMapList columns;  // the template's columns, by sort order
  std::string source = "charts";
  std::optional<std::string> tradeFilter;
  std::optional<std::string> selectedEntryId;
  state::JsonMapListById tradeImagesByTradeId;
  std::string menteeId;
};

class MentorResearchTableView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeaderHeight = 28;
  static constexpr int kRowHeight = 24;
  static constexpr int kRowNumberWidth = 40;
  static constexpr int kGripWidth = 12;
  static constexpr int kStripHeight = 12;

  // `container` is not owned and outlives the view.
  explicit MentorResearchTableView(state::ProviderContainer& container, QWidget* parent = nullptr);
  ~MentorResearchTableView() override;

  void setInputs(MentorResearchTableInputs inputs);

  // Called with the row's entry id (none when it has no id) on a click and on arrow keys.
  std::function<void(const std::optional<std::string>&)> onEntrySelected;
  // Called to show an entry's screenshot.
  std::function<void(const std::string&)> onScreenshotOpen;

  // ---- read-outs ----
  const std::vector<MentorMetaColDef>& metaCols() const { return _metaCols; }
  const state::JsonMapList& visibleColumns() const { return _visible; }
  double questionColumnWidth(size_t index) const;
  double totalRowWidth() const;
  int keyboardCursor() const { return _cursor; }
  int verticalOffset() const;
  int horizontalOffset() const;
  // The body height rows are shown in.
  int viewportHeight() const;
  // Content x of a question column's left edge, and the header grip's rectangle in widget
  // coordinates at the current offset.
  double questionColumnLeft(size_t index) const;
  QRect gripRect(size_t index) const;
  // A row's rectangle in widget coordinates at the current offset, and the images cell's.
  QRect rowRect(int row) const;
  QRect imagesCellRect(int row) const;
  QRect imagesHeaderRect() const;
  QScrollBar* horizontalStrip() const { return _hbar; }
  // The prepared cells of a row (prepared on first call), for tests and the bench.
  const std::vector<MentorCell>& questionCells(int row);
  bool isDragging() const { return _drag.has_value(); }

  // Cancels a running resize as the toolkit does when a drag is interrupted.
  void cancelColumnDrag();

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  struct PreparedRow {
    QString number;
    bool hasImage = false;
    std::vector<QString> meta;  // by meta column, "" for the images column
    std::vector<MentorCell> cells;  // by visible question column
  };
  struct Drag {
    std::string columnId;
    double startWidth = 0;
    int startX = 0;
  };

  void _rebuildMetaCols();
  void _layoutBars();
  void _ensureRowVisible(int index);
  void _moveCursor(int delta);
  const PreparedRow& _row(int index);
  void _paintCell(QPainter& p, const QRectF& box, const MentorCell& cell);
  void _paintChips(QPainter& p, const QRectF& box, const MentorCell& cell);
  std::optional<std::string> _entryId(int index) const;
  int _gripAt(QPoint pos) const;
  int _rowAt(QPoint pos) const;
  QRect _tableRect() const;
  void _scheduleWidthReport();
  void _dropPrepared();

  state::ProviderContainer& _container;  // not owned
  MentorResearchTableInputs _in;
  bool _haveInputs = false;
  std::vector<MentorMetaColDef> _metaCols;
  state::JsonMapList _visible;
  std::map<std::string, double> _widthOverrides;
  std::optional<Drag> _drag;
  int _cursor = 0;
  DateTimeFormatter _formatter;
  std::vector<std::unique_ptr<PreparedRow>> _prepared;
  // Plain cell texts laid out once per face and room (answers repeat down a column).
  std::unique_ptr<research::CellTextCache> _texts;
  QScrollBar* _vbar = nullptr;
  QScrollBar* _hbar = nullptr;
  bool _widthReportPending = false;
  state::Subscription _formatterSub;
};

}  // namespace vp

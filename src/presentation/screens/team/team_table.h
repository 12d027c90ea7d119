#pragma once
// The sortable table of the team screens: a header of captions and one painted row per
// record, click-to-sort, a menu of filter entries per column from a right click on the
// caption, an optional panel under a row, an action slot at the end of each row, a hover
// tint and an empty text. The screen owns its rows, filters and cell contents; the table
// owns only the sort state and the expanded keys.
//
// Cells are painted from small descriptions (`TeamCell`), so thousands of rows cost no
// widget each; only an open expansion panel is a widget.
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

class QVariantAnimation;

namespace vp {

// ---- sorting (pure) -------------------------------------------------------------------

// What a column sorts by: numbers numerically, texts by character code (UTF-8 bytes
// compare in code-point order).
using TeamSortKey = std::variant<int64_t, std::string>;

// Negative, zero or positive. A number sorts before a text (a column holds one kind).
int compareTeamSortKeys(const TeamSortKey& a, const TeamSortKey& b);

// The record order for these keys: ascending, or the comparison negated. Equal keys keep
// the caller's order in both directions.
std::vector<int> teamSortOrder(const std::vector<TeamSortKey>& keys, bool ascending);

struct TeamSortState {
  int column = 0;
  bool ascending = true;
  bool operator==(const TeamSortState&) const = default;
};
// A click on a caption: the sort column flips its direction, another sortable column
// becomes the sort column ascending, a column without a key changes nothing.
TeamSortState tapTeamSortColumn(TeamSortState state, int column, bool sortable);

// ---- cells -----------------------------------------------------------------------------

// Where a clicked part sits: the table it is painted in and its rectangle in global
// coordinates (menus open against it).
struct TeamCellHit {
  QWidget* host = nullptr;
  QRect globalRect;
};

// One painted piece of a cell: a line of text, a pill, or an icon button.
struct TeamCellPart {
  enum class Kind { text, pill, iconButton };
  Kind kind = Kind::text;
  QString text;         // the line, the pill's label, or the icon's name
  int pixelSize = 13;
  int weight = 400;     // QFont::Weight
  QColor colour;
  QString tooltip;
  // A part with an action shows the clicking hand and a light tint under the pointer.
  std::function<void(const TeamCellHit&)> onClick;
  int iconSize = 18;    // icon buttons: the glyph; the button is 28 px square
  bool tabular = false; // text in the tabular-figures face (counts that line up)
};

// A cell: its parts stacked top to bottom (2 px apart), left-aligned and vertically centred.
struct TeamCell {
  std::vector<TeamCellPart> parts;

  // 13 px light grey text cut with an ellipsis.
  static TeamCell muted(const QString& text);
  static TeamCell pill(const QString& label, const QColor& colour);
  static TeamCell iconButton(const QString& icon, const QColor& colour, const QString& tooltip,
                             std::function<void(const TeamCellHit&)> onClick, int iconSize = 18);
};

// ---- the pill ----------------------------------------------------------------------------

// The small coloured label of statuses and kinds: 11 px, weight 600, in `colour` on the same
// colour at 13 %, radius 6, 8 px left and right, 3 px above and below.
class TeamStatusPill : public QWidget {
  Q_OBJECT
 public:
  TeamStatusPill(const QString& label, const QColor& colour, QWidget* parent = nullptr);
  QString label() const { return _label; }
  QColor colour() const { return _colour; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  static QFont font();
  static QSize sizeFor(const QString& label);
  // Paints a pill with its top-left corner at `topLeft`, at most `maxWidth` wide.
  static void paint(QPainter& painter, QPoint topLeft, const QString& label, const QColor& colour, int maxWidth);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString _label;
  QColor _colour;
};

// ---- columns -----------------------------------------------------------------------------

struct TeamColumnMenuEntry {
  QString label;
  bool ticked = false;
  std::function<void()> onSelected;
};

template <class T>
struct TeamColumn {
  QString label;  // shown upper-cased
  int flex = 1;
  std::function<TeamCell(const T&)> cell;
  std::function<TeamSortKey(const T&)> sortKey;  // empty: not sortable
  std::optional<std::vector<TeamColumnMenuEntry>> menu;
  bool filterActive = false;
};

// ---- the painted table (the part that does not depend on the record type) ----------------

class TeamTableView : public QWidget {
  Q_OBJECT
 public:
  explicit TeamTableView(QWidget* parent = nullptr);
  ~TeamTableView() override;

  TeamSortState sortState() const { return _sort; }
  const std::set<std::string>& expandedKeys() const { return _expanded; }
  bool bare() const { return _bare; }
  QString emptyText() const { return _emptyText; }
  int rowHeight() const { return _rowHeight; }
  static constexpr int kHeaderHeight = 35;  // 10 + the caption line (14) + 10, and the 1-px line under it
  static constexpr int kTrailingWidth = 40;

  // Geometry, in the table's coordinates.
  QRect captionRect(int column) const;
  QRect rowRect(int row) const;  // the row itself, without its panel
  // The global rectangle of a cell part (row in display order), for tests and menus.
  std::optional<QRect> partRect(int row, int column, int part) const;  // column -1: the trailing slot
  QString captionText(int column) const;
  // What a body cell says (row in display order): its parts' texts, one per line.
  QString cellText(int row, int column) const;
  bool captionShowsSortArrow(int column) const;
  bool captionShowsFilterMark(int column) const;
  std::optional<int> hoveredRow() const { return _hoverRow; }

  // What the user does, callable from tests as the mouse does it.
  void tapCaption(int column);
  void openColumnMenu(int column);
  void toggleRow(int row);
  void clickPart(int row, int column, int part);
  // An open panel changed its height: lays the rows out again under it.
  void refitPanels() { _placePanels(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return false; }

 protected:
  struct ColumnSpec {
    QString label;
    int flex = 1;
    bool sortable = false;
    std::optional<std::vector<TeamColumnMenuEntry>> menu;
    bool filterActive = false;
  };
  void setSpecs(std::vector<ColumnSpec> specs, int rowCount, QString emptyText, bool bare, bool expandable);
  // Row contents in display order; cells are asked for only while they are painted.
  virtual TeamCell cellAt(int row, int column) const = 0;
  virtual TeamCell trailingAt(int row) const = 0;
  virtual std::string rowKeyAt(int row) const = 0;
  virtual QWidget* buildPanel(int row) = 0;
  // Sort again after the sort state changed, then call relayoutRows().
  virtual void resort() = 0;
  void relayoutRows();
  void dropCellCache();

  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent*) override;

 private:
  struct Hit {
    enum class Where { none, caption, part, row } where = Where::none;
    int row = -1, column = -1, part = -1;
  };
  std::vector<int> _columnLefts() const;  // left edge of each column, then the trailing slot
  int _rowTop(int row) const;
  int _rowAtY(int y) const;
  const std::vector<TeamCell>& _cellsOf(int row) const;  // columns, then the trailing cell
  std::vector<QRect> _partRects(int row, int column) const;
  Hit _hitAt(QPoint pos) const;
  void _setHover(std::optional<int> row, int column, int part);
  void _placePanels();
  int _measureRowHeight() const;

  std::vector<ColumnSpec> _specs;
  int _rowCount = 0;
  QString _emptyText;
  bool _bare = true;
  bool _expandable = false;
  int _rowHeight = 40;
  TeamSortState _sort;
  std::set<std::string> _expanded;
  // Open panels by row key, with their display rows; panels of rows that left are hidden.
  std::map<std::string, QPointer<QWidget>> _panels;
  std::vector<int> _panelRowTops;  // the top of each row when panels are open; else empty
  mutable std::map<int, std::vector<TeamCell>> _cellCache;
  std::optional<int> _hoverRow;
  int _hoverColumn = -2, _hoverPart = -1;
  int _hoverCaption = -1;
  std::optional<int> _fadingRow;
  double _hoverOpacity = 0, _fadeOpacity = 0;
  QVariantAnimation* _hoverAnim;
  QVariantAnimation* _fadeAnim;
};

// The open column menu (one at a time), in the window's overlay.
class TeamColumnMenu : public QWidget {
  Q_OBJECT
 public:
  TeamColumnMenu(std::vector<TeamColumnMenuEntry> entries, QWidget* parent);
  const std::vector<TeamColumnMenuEntry>& entries() const { return _entries; }
  // Closes the menu and runs the entry's action.
  void pick(int index);
  static constexpr int kEntryHeight = 48;
  QSize sizeHint() const override;
  // How far the entries are scrolled up, when the menu is shorter than they are.
  int scrollOffset() const { return _scroll; }
  int maxScroll() const;
  void scrollBy(int dy);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  int entryAt(double y) const;
  std::vector<TeamColumnMenuEntry> _entries;
  int _hover = -1;
  int _scroll = 0;
};
// The open column menu, or null.
TeamColumnMenu* openTeamColumnMenu();

// ---- the table for records of type T -------------------------------------------------------

template <class T>
class TeamTable : public TeamTableView {
 public:
  explicit TeamTable(QWidget* parent = nullptr) : TeamTableView(parent) {}

  // Rebuilds with new columns and rows, keeping the sort state and the expanded keys.
  // The table keeps its own copy of `rows`; the caller's list is never changed.
  void setTable(std::vector<TeamColumn<T>> columns, std::vector<T> rows,
                std::function<TeamCell(const T&)> trailing, QString emptyText, bool bare,
                std::function<std::string(const T&)> rowKey = {},
                std::function<QWidget*(const T&)> expandedBuilder = {}) {
    _columns = std::move(columns);
    _rows = std::move(rows);
    _trailing = std::move(trailing);
    _rowKey = std::move(rowKey);
    _expandedBuilder = std::move(expandedBuilder);
    std::vector<ColumnSpec> specs;
    specs.reserve(_columns.size());
    for (const auto& c : _columns) specs.push_back({c.label, c.flex, bool(c.sortKey), c.menu, c.filterActive});
    _sortRows();
    setSpecs(std::move(specs), int(_rows.size()), std::move(emptyText), bare, bool(_expandedBuilder));
  }

  // The records in display order.
  std::vector<T> sortedRows() const {
    std::vector<T> out;
    out.reserve(_order.size());
    for (int i : _order) out.push_back(_rows[i]);
    return out;
  }
  const T& rowAt(int displayRow) const { return _rows[_order[displayRow]]; }
  int rowCount() const { return int(_order.size()); }

 protected:
  TeamCell cellAt(int row, int column) const override { return _columns[column].cell(_rows[_order[row]]); }
  TeamCell trailingAt(int row) const override { return _trailing ? _trailing(_rows[_order[row]]) : TeamCell{}; }
  std::string rowKeyAt(int row) const override { return _rowKey ? _rowKey(_rows[_order[row]]) : std::string(); }
  QWidget* buildPanel(int row) override {
    return _expandedBuilder ? _expandedBuilder(_rows[_order[row]]) : nullptr;
  }
  void resort() override {
    _sortRows();
    dropCellCache();
    relayoutRows();
  }

 private:
  void _sortRows() {
    _order.resize(_rows.size());
    for (size_t i = 0; i < _rows.size(); ++i) _order[i] = int(i);
    const TeamSortState s = sortState();
    if (s.column < 0 || s.column >= int(_columns.size()) || !_columns[s.column].sortKey) return;
    std::vector<TeamSortKey> keys;
    keys.reserve(_rows.size());
    for (const auto& r : _rows) keys.push_back(_columns[s.column].sortKey(r));
    _order = teamSortOrder(keys, s.ascending);
  }

  std::vector<TeamColumn<T>> _columns;
  std::vector<T> _rows;
  std::vector<int> _order;
  std::function<TeamCell(const T&)> _trailing;
  std::function<std::string(const T&)> _rowKey;
  std::function<QWidget*(const T&)> _expandedBuilder;
};

}  // namespace vp

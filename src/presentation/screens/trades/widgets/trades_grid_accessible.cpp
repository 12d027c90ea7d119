/*
 * Answers a screen reader's questions about the trades grid through two Qt accessibility
 * interfaces, one for the table and one for a cell. The table holds no trade data: counts, texts
 * and the current cell are read from the TradesTable and its body at each call. A cell keeps just
 * its table, row and column, and asks the table for the rest. The table caches the ids of
 * registered cells and deletes those cells when rows move, the cache fills up or the table itself
 * goes. The two free functions at the end mark the scope widget and announce focus moves.
 */
#include "presentation/screens/trades/widgets/trades_grid_accessible.h"

#include <QAccessibleWidget>
#include <QPointer>

#include <unordered_map>

#include "presentation/screens/trades/widgets/trade_cell.h"
#include "presentation/screens/trades/widgets/trades_table.h"
#include "presentation/screens/trades/widgets/trades_table_body.h"
#include "presentation/widgets/kit_accessible.h"

namespace vp {

namespace {

// The one key for both the registered factory and the mark set on the scope widget, so the two
// uses cannot drift apart.
const char* const kTableProperty = "vpTradesGridTable";

// Cells kept for a reader at most; past it they are made again when asked for.
constexpr size_t kCellCacheLimit = 4096;

class GridTableAccessible;

// Has no QObject behind it, so its lifetime rests on Qt's interface registry and the table's
// cache. The raw table pointer stays good because the table deletes its cached cells in its
// destructor.
class GridCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  GridCellAccessible(GridTableAccessible* table, int row, int column) : _table(table), _row(row), _column(column) {}

  bool isValid() const override;
  QObject* object() const override { return nullptr; }
  QWindow* window() const override;
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override;
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override;
  QAccessible::Role role() const override { return QAccessible::Cell; }
  QAccessible::State state() const override;
  // The cast matters: with two base classes the table-cell part lies at another address than the
  // object's start, and a void pointer cannot correct that later.
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
  }

  bool isSelected() const override;
  QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return _column; }
  int rowIndex() const override { return _row; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override;

 private:
  GridTableAccessible* _table;
  int _row, _column;
};

class GridTableAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  // The table is found among the scope's ancestors when asked: the interface may be made
  // before the scope is placed in its table.
  explicit GridTableAccessible(QWidget* scope) : QAccessibleWidget(scope, QAccessible::Table, QStringLiteral("Trades")) {}
  // Cells point back at this table, so they must go before it does.
  ~GridTableAccessible() override { _dropCells(); }

  // Walks up from the scope's parent to the nearest TradesTable. Null while the scope is not
  // inside one; the counts are then 0, and the calls that check them answer with nothing.
  TradesTable* grid() const {
    for (QWidget* w = widget()->parentWidget(); w; w = w->parentWidget())
      if (auto* table = qobject_cast<TradesTable*>(w)) return table;
    return nullptr;
  }
  TradesTableBody* body() const { return grid() ? grid()->body() : nullptr; }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return QStringLiteral("Trades");
    return QAccessibleWidget::text(t);
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  // The widgets inside the grid (banner, header) come first, then the cells.
  int childCount() const override { return QAccessibleWidget::childCount() + rowCount() * columnCount(); }
  // Child numbers run through the widgets, then row by row through the cells. With 2 widgets and 5
  // columns, index 14 leaves 12, which is row 2, column 2. indexOfChild does the reverse: 2 + 2 *
  // 5 + 2 = 14.
  QAccessibleInterface* child(int index) const override {
    const int widgets = QAccessibleWidget::childCount();
    if (index < widgets) return QAccessibleWidget::child(index);
    const int columns = columnCount();
    // Without columns the division below would be by zero.
    if (columns == 0) return nullptr;
    return cellAt((index - widgets) / columns, (index - widgets) % columns);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (auto* cell = dynamic_cast<const GridCellAccessible*>(child))
      return QAccessibleWidget::childCount() + cell->rowIndex() * columnCount() + cell->columnIndex();
    return QAccessibleWidget::indexOfChild(child);
  }
  QAccessibleInterface* focusChild() const override {
    if (const auto current = _current()) return cellAt(current->first, current->second);
    return nullptr;
  }

  // Returns the cached cell for a position or makes and registers a new one; out of range gives
  // null. The table interface is const here, hence the mutable map and the const_casts.
  QAccessibleInterface* cellAt(int row, int column) const override {
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return nullptr;
    // Row in the high 32 bits, column in the low ones: row 3, column 2 gives 0x0000000300000002,
    // so no two positions share a key.
    const quint64 key = (quint64(quint32(row)) << 32) | quint32(column);
    if (auto it = _cells.find(key); it != _cells.end()) {
      // Looked up by id rather than by a kept pointer: if the registry no longer knows the id, a
      // new cell is made and replaces the entry.
      if (QAccessibleInterface* cell = QAccessible::accessibleInterface(it->second)) return cell;
    }
    // Empties the whole cache, which deletes the cells handed out earlier. Done before the new
    // cell is made, so that one survives.
    if (_cells.size() >= kCellCacheLimit) const_cast<GridTableAccessible*>(this)->_dropCells();
    auto* cell = new GridCellAccessible(const_cast<GridTableAccessible*>(this), row, column);
    // Registering hands the cell to Qt's registry; from here on it is deleted through its id, not
    // directly.
    _cells[key] = QAccessible::registerAccessibleInterface(cell);
    return cell;
  }
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QString columnDescription(int column) const override {
    const auto* b = body();
    if (!b || column < 0 || column >= columnCount()) return {};
    return QString::fromStdString(b->columns().columns[size_t(column)].displayName);
  }
  QString rowDescription(int row) const override { return row >= 0 && row < rowCount() ? QString::number(row + 1) : QString(); }
  int columnCount() const override { return body() ? int(body()->columns().columns.size()) : 0; }
  int rowCount() const override { return body() ? int(body()->trades().size()) : 0; }
  int selectedCellCount() const override { return _current() ? 1 : 0; }
  // At most one cell counts as selected, the current one. The selected row is tracked apart from
  // it by the grid, so either can exist without the other.
  QList<QAccessibleInterface*> selectedCells() const override {
    if (QAccessibleInterface* cell = focusChild()) return {cell};
    return {};
  }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return _selectedRow() >= 0 ? 1 : 0; }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override {
    const int row = _selectedRow();
    return row >= 0 ? QList<int>{row} : QList<int>{};
  }
  bool isColumnSelected(int) const override { return false; }
  // The check for a negative row keeps -1 from matching the -1 that means no row is selected.
  bool isRowSelected(int row) const override { return row >= 0 && row == _selectedRow(); }
  bool selectRow(int) override { return false; }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent*) override { _dropCells(); }

  std::optional<std::pair<int, int>> current() const { return _current(); }

  // The rows moved under the cells made so far: they are made again when asked for.
  void dropCells() { _dropCells(); }

 private:
  std::optional<std::pair<int, int>> _current() const { return grid() ? grid()->currentCellIndex() : std::nullopt; }
  int _selectedRow() const { return grid() ? grid()->selectedRowIndex() : -1; }
  // The map is emptied before the first cell is deleted, so a lookup made during the deletions
  // cannot find an id that is about to go.
  void _dropCells() {
    auto cells = std::move(_cells);
    _cells.clear();
    for (const auto& [key, id] : cells) QAccessible::deleteAccessibleInterface(id);
  }

  mutable std::unordered_map<quint64, QAccessible::Id> _cells;
};

// Checked against the live counts: a cell made for row 90 turns invalid once a filter leaves 50
// rows. text and rect rely on this before they use the row and column.
bool GridCellAccessible::isValid() const {
  return _table && _table->isValid() && _row < _table->rowCount() && _column < _table->columnCount();
}
QWindow* GridCellAccessible::window() const { return _table->window(); }
QAccessibleInterface* GridCellAccessible::parent() const { return _table; }
QAccessibleInterface* GridCellAccessible::table() const { return _table; }

QString GridCellAccessible::text(QAccessible::Text t) const {
  if (!isValid()) return {};
  if (t == QAccessible::Description) return _table->columnDescription(_column);
  if (t != QAccessible::Name) return {};
  const TradesTableBody* body = _table->body();
  const auto& trade = body->trades()[size_t(_row)];
  const auto& column = body->columns().columns[size_t(_column)];
  // A cell whose display cannot be built reads as empty; the exception must not travel on into
  // Qt's accessibility code.
  try {
    const grid::CellDisplay display = grid::buildCellDisplay(*trade, column, body->cellContext());
    switch (display.content) {
      case grid::CellContent::blank:
      // A dash is only a visual filler, so it is read as no text, like a blank cell.
      case grid::CellContent::dash: return {};
      case grid::CellContent::check: return QStringLiteral("Yes");
      case grid::CellContent::cancel: return QStringLiteral("No");
      case grid::CellContent::chips: {
        QStringList texts;
        for (const auto& chip : display.chips) texts << chip.text;
        return texts.join(QStringLiteral(", "));
      }
      default: return display.text;
    }
  } catch (const std::exception&) {
    return {};
  }
}

// cellRect answers in the body's coordinates while readers expect screen coordinates, so the
// corner is mapped and the size kept. An empty box stays an empty rectangle instead of becoming a
// point on the screen.
QRect GridCellAccessible::rect() const {
  if (!isValid()) return {};
  const TradesTableBody* body = _table->body();
  const QRect box = body->cellRect(_row, _column);
  return box.isEmpty() ? QRect() : QRect(body->mapToGlobal(box.topLeft()), box.size());
}

QAccessible::State GridCellAccessible::state() const {
  QAccessible::State s;
  s.selectable = true;
  s.focusable = true;
  if (!isValid()) {
    s.invalid = true;
    return s;
  }
  const auto current = _table->current();
  if (current && current->first == _row && current->second == _column) {
    s.focused = true;
    s.selected = true;
  }
  // An empty rectangle from the body means the cell is not on view; it still exists for the reader
  // and keeps its text.
  if (_table->body()->cellRect(_row, _column).isEmpty()) s.invisible = true;
  return s;
}

bool GridCellAccessible::isSelected() const {
  const auto current = _table ? _table->current() : std::nullopt;
  return current && current->first == _row && current->second == _column;
}

QAccessibleInterface* makeGridTable(QWidget* scope) { return new GridTableAccessible(scope); }

}  // namespace

void exposeTradesGridAsTable(QWidget* scope, TradesTable* table) {
  (void)table;  // found again as the scope's ancestor when a reader asks
  registerKitInterface(kTableProperty, makeGridTable);
  scope->setProperty(kTableProperty, true);
}

// Does nothing unless accessibility is active and the scope has keyboard focus, so moving through
// the grid makes no cells without a listener.
void announceTradesGridFocus(QWidget* scope) {
  if (!QAccessible::isActive() || !scope->hasFocus()) return;
  auto* table = dynamic_cast<GridTableAccessible*>(QAccessible::queryAccessibleInterface(scope));
  if (!table) return;
  table->dropCells();  // the rows may have moved since the last cell was made
  if (QAccessibleInterface* cell = table->focusChild()) {
    // Built from the interface, since a cell has no QObject to name as the event's source. The
    // cell is fetched after the drop above; one fetched earlier would have been deleted.
    QAccessibleEvent event(cell, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
  }
}

}  // namespace vp

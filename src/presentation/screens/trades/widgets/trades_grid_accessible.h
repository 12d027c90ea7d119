#pragma once
// The trades grid as a screen reader sees it: a table of the shown trades (rows) and
// columns whose cells are made when asked for, one at a time, so a sheet of 200,000 trades
// costs nothing until a cell is read. The current cell is the table's focused child.
class QWidget;

namespace vp {

class TradesTable;

// Makes `scope` (the grid's focus scope inside `table`) answer as that table. Once per
// scope; the interface goes with the widget.
void exposeTradesGridAsTable(QWidget* scope, TradesTable* table);

// Tells a listening screen reader that the grid's current cell moved.
void announceTradesGridFocus(QWidget* scope);

}  // namespace vp

#pragma once
// What the Time Analysis tables share: fixed-width left-aligned cells, a header row, data
// rows wrapped in HoverableTableRow 1 px apart, horizontal scrolling when the table is
// wider than its space, and a placeholder for an empty list.
#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "state/container/provider_container.h"

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace vp {

struct TableColumn {
  int width = 0;
  int gapBefore = 0;
};

// A padded row (12 px left/right; 6 px top/bottom for a header, 4 px for data) holding the
// cells at the columns' widths and gaps.
QWidget* tableRow(const std::vector<TableColumn>& columns, const std::vector<QWidget*>& cells, bool header);
// Header text: 10 px medium grey; may hold a line break.
QWidget* headerCell(const QString& text);
// A plain cell: 11 px #D4D4D4, or in `color`; `tabular` for figures.
QWidget* textCell(const QString& text, const QColor& color, bool tabular = false, int px = 11, int weight = 400);
// A value cell: its text coloured by the value's sign, tabular.
QWidget* metricCell(bool money, double value);
// The key cell: the name in a small pill tinted by the total's sign.
QWidget* pillCell(const QString& text, double total);

// The texts of a row's cells, left to right (the tests read tables through it).
QStringList rowTexts(const QWidget* row);
// The key pill of a data row, or null.
QWidget* rowPill(const QWidget* row);
// The tint of a pill; none when untinted.
std::optional<QColor> pillTint(const QWidget* pill);

// A table view: placeholder or header + rows, rebuilt whenever a watched input changes.
class TimeAnalysisTable : public QWidget {
  Q_OBJECT
 public:
  bool showsPlaceholder() const;
  QString placeholderText() const;
  QWidget* headerRow() const { return _header; }
  // The rows' contents, top to bottom.
  std::vector<QWidget*> dataRows() const;

 protected:
  // `container` is not owned and outlives the table.
  TimeAnalysisTable(state::ProviderContainer& container, QString iconName, QString emptyText, QWidget* parent);
  template <class P>
  void watch(const P& provider) {
    _subscriptions.push_back(_container.listen(provider, [this](const auto&) { refresh(); }));
  }
  // Shows the placeholder when `rows` is empty.
  void showRows(QWidget* header, const std::vector<QWidget*>& rows);
  virtual void refresh() = 0;
  state::ProviderContainer& _container;

 private:
  std::vector<state::Subscription> _subscriptions;
  QStackedLayout* _stack;
  QWidget* _placeholder;
  QWidget* _body = nullptr;
  QWidget* _header = nullptr;
  QString _emptyText;
};

// Whether the sheet has a result column, the money flag and the currency, as each table reads them.
struct TableInputs {
  bool money = false;
  bool hasResult = false;
  std::optional<std::string> currency;
};
TableInputs readTableInputs(state::ProviderContainer& container);

}  // namespace vp

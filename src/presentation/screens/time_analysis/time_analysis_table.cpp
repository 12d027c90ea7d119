/*
 * Builds the rows of a section table and switches between those rows and a placeholder. The cell
 * helpers make widgets without a parent, tableRow joins them at fixed column widths, and showRows
 * takes the finished header and rows into a scroll area that replaces the previous one. Properties
 * set while building mark the cells and pills, and the reading functions use those marks to get
 * texts and tints back from finished rows.
 */
#include "presentation/screens/time_analysis/time_analysis_table.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "presentation/screens/time_analysis/time_analysis_texts.h"
#include "presentation/screens/time_analysis/view_placeholder.h"
#include "presentation/screens/time_analysis/widgets/hoverable_table_row.h"
#include "presentation/widgets/kit_accessible.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "state/providers/trades_table_currency.h"

namespace vp {

namespace {

// These names tie the builders to the readers: rowTexts skips a widget without the first, and a
// label without the second is neither capped by tableRow nor found by rowPill.
const char* kCellProperty = "timeAnalysisCell";
const char* kPillProperty = "timeAnalysisPill";

QLabel* label(const QString& text, const QColor& color, const QFont& font) {
  auto* l = new QLabel(text);
  l->setFont(font);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
  // Stops QLabel from detecting rich text, so a text that contains tags is shown as typed.
  l->setTextFormat(Qt::PlainText);
  return l;
}

}  // namespace

// Takes ownership of the cells. Header and data rows line up only when they are built from the
// same columns; the header flag changes nothing but the vertical padding.
QWidget* tableRow(const std::vector<TableColumn>& columns, const std::vector<QWidget*>& cells, bool header) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(12, header ? 6 : 4, 12, header ? 6 : 4);
  line->setSpacing(0);
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].gapBefore > 0) line->addSpacing(columns[i].gapBefore);
    // A missing or null cell is replaced by an empty widget of the column's width, so the columns
    // after it keep their place and rowTexts still returns an entry for it.
    QWidget* cell = i < cells.size() && cells[i] ? cells[i] : new QWidget;
    cell->setParent(row);
    cell->setFixedWidth(columns[i].width);
    cell->setProperty(kCellProperty, true);
    // A pill sits inside a box, so it gets its own cap at the column width. The search covers
    // descendants only; a cell that is itself a label is already held by the fixed width.
    for (auto* pill : cell->findChildren<QLabel*>())
      if (pill->property(kPillProperty).toBool()) pill->setMaximumWidth(columns[i].width);
    line->addWidget(cell, 0, Qt::AlignVCenter);
  }
  // No layout adopts cells beyond the last column, so they are freed here: with 3 columns and 5
  // cells, the last two go.
  for (size_t i = columns.size(); i < cells.size(); ++i) delete cells[i];
  // Takes up the spare width, which keeps the columns packed to the left.
  line->addStretch();
  return row;
}

QWidget* headerCell(const QString& text) {
  return label(text, time_analysis::tint::grey, viewFont(10, QFont::Medium));
}

QWidget* textCell(const QString& text, const QColor& color, bool tabular, int px, int weight) {
  auto* l = label(text, color, viewFont(px, weight, tabular));
  l->setMinimumWidth(0);
  return l;
}

QWidget* metricCell(bool money, double value) {
  return textCell(time_analysis::formatMetric(money, value), time_analysis::metricColor(value), true);
}

QWidget* pillCell(const QString& text, double total) {
  auto* box = new QWidget;
  auto* line = new QHBoxLayout(box);
  line->setContentsMargins(0, 0, 0, 0);
  auto* pill = label(text, time_analysis::tint::neutral, viewFont(11));
  pill->setObjectName(QStringLiteral("keyPill"));
  pill->setProperty(kPillProperty, true);
  pill->setContentsMargins(6, 2, 6, 2);
  pill->setAttribute(Qt::WA_StyledBackground);
  const auto tint = time_analysis::keyPillTint(total);
  if (tint) {
    // Kept as a property so that pillTint can read the colour back without parsing the style
    // sheet. A total without a tint leaves it unset and the pill without a background.
    pill->setProperty("tint", *tint);
    pill->setStyleSheet(QStringLiteral("#keyPill { background: rgba(%1, %2, %3, 0.18); border-radius: 6px; }")
                            .arg(tint->red())
                            .arg(tint->green())
                            .arg(tint->blue()));
  }
  // Long session names are cut to the column instead of widening the row.
  pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  pill->setMinimumWidth(0);
  line->addWidget(pill, 0, Qt::AlignLeft);
  line->addStretch();
  return box;
}

QStringList rowTexts(const QWidget* row) {
  QStringList out;
  const auto* layout = row ? row->layout() : nullptr;
  if (!layout) return out;
  for (int i = 0; i < layout->count(); ++i) {
    QWidget* w = layout->itemAt(i)->widget();
    // Gaps and the closing stretch are layout items without a widget, so they are passed over and
    // the texts stay in column order.
    if (!w || !w->property(kCellProperty).toBool()) continue;
    // The cell itself is tried first because findChild looks only at descendants; the text of a
    // boxed pill comes from the second branch.
    if (auto* l = qobject_cast<QLabel*>(w)) {
      out << l->text();
    } else if (auto* inner = w->findChild<QLabel*>()) {
      out << inner->text();
    } else {
      out << QString();
    }
  }
  return out;
}

QWidget* rowPill(const QWidget* row) {
  for (auto* l : row->findChildren<QLabel*>())
    if (l->property(kPillProperty).toBool()) return l;
  return nullptr;
}

// Accepts null, so the result of rowPill can be passed straight in even for a row without a pill.
std::optional<QColor> pillTint(const QWidget* pill) {
  const QVariant v = pill ? pill->property("tint") : QVariant();
  if (!v.isValid()) return std::nullopt;
  return v.value<QColor>();
}

TimeAnalysisTable::TimeAnalysisTable(state::ProviderContainer& container, QString iconName, QString emptyText,
                                     QWidget* parent)
    : QWidget(parent), _container(container), _emptyText(std::move(emptyText)) {
  _stack = new QStackedLayout(this);
  // Reads the member, since the parameter was already moved from in the initialiser list.
  _placeholder = new ViewPlaceholder(iconName, _emptyText, this);
  // The first widget added to a stacked layout becomes the current one, so a new table shows its
  // placeholder until showRows is given rows.
  _stack->addWidget(_placeholder);
}

bool TimeAnalysisTable::showsPlaceholder() const { return _stack->currentWidget() == _placeholder; }
QString TimeAnalysisTable::placeholderText() const { return _emptyText; }

std::vector<QWidget*> TimeAnalysisTable::dataRows() const {
  std::vector<QWidget*> out;
  if (!_body) return out;
  // The header is added without a HoverableTableRow around it, so it is not among the results.
  for (auto* row : _body->findChildren<HoverableTableRow*>()) out.push_back(row->content());
  return out;
}

// Takes ownership of the header and the rows, and each call discards what the one before it
// showed.
void TimeAnalysisTable::showRows(QWidget* header, const std::vector<QWidget*>& rows) {
  if (_body) {
    _stack->removeWidget(_body);
    // Leaving the layout does not delete the widget. Deletion waits for the event loop, so a call
    // made from inside one of the old rows does not destroy it while it runs; the pointers are
    // cleared at once so the accessors stop using it.
    _body->deleteLater();
    _body = nullptr;
    _header = nullptr;
  }
  if (rows.empty()) {
    // With no rows, nothing adopts the header, so it must be freed here.
    delete header;
    _stack->setCurrentWidget(_placeholder);
    return;
  }
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(header);
  column->addSpacing(2);
  for (auto* row : rows) {
    column->addWidget(new HoverableTableRow(row));
    column->addSpacing(1);
  }
  column->addStretch();
  auto* scroll = new QScrollArea(this);
  // Only a wide table's overflow, no stop of its own for Tab: a nameless frame to a reader.
  makePageScroll(scroll);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  scroll->setWidget(content);
  // With the vertical bar off, rows below the edge could not be reached by a bar, so the area is
  // at least as tall as its content plus 12 px: a content height of 300 gives 312.
  scroll->setMinimumHeight(content->sizeHint().height() + 12);
  _body = scroll;
  _header = header;
  _stack->addWidget(_body);
  // Adding a widget to a stack that already has one does not bring it forward, so the switch from
  // the placeholder is made explicitly.
  _stack->setCurrentWidget(_body);
}

TableInputs readTableInputs(state::ProviderContainer& container) {
  TableInputs in;
  in.money = container.read(state::timeAnalysisMetricModeProvider) == MetricMode::pnl;
  // Tests only that the column is present; whether a trade has a value in it is not looked at.
  in.hasResult = container.read(state::timeAnalysisColumnsProvider).count("TRADE_RESULT") > 0;
  in.currency = container.read(state::activeCurrencySymbolProvider);
  return in;
}

}  // namespace vp

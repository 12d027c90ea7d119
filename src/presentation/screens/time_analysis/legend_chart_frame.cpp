/*
 * Stacks a placeholder and a chart page and leaves it to the subclass to switch between them. The
 * chart page is laid out once, in the constructor; later calls change just the page shown and the
 * currency text. The placeholder is added first and so is what shows until showChart is called.
 */
#include "presentation/screens/time_analysis/legend_chart_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "domain/utils/number_formatters.h"
#include "presentation/screens/time_analysis/day_of_week_views.h"
#include "presentation/screens/time_analysis/view_placeholder.h"

namespace vp {

LegendChartFrame::LegendChartFrame(const QString& icon, const QString& emptyText, QWidget* plot,
                                   const std::vector<LegendEntry>& legend, bool currencyLine, QWidget* parent)
    : QWidget(parent) {
  _stack = new QStackedLayout(this);
  _placeholder = new ViewPlaceholder(icon, emptyText, this);
  _chart = new QWidget(this);
  auto* column = new QVBoxLayout(_chart);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (currencyLine) {
    _currencyLabel = new QLabel(_chart);
    _currencyLabel->setFont(viewFont(10, QFont::Normal, true));
    _currencyLabel->setStyleSheet(QStringLiteral("color: #9E9EA3;"));
    column->addWidget(_currencyLabel);
    // This gap stays when the label is hidden.
    column->addSpacing(2);
  }
  // Joining the layout makes the plot a child of the chart page, which then deletes it.
  column->addWidget(plot);
  column->addSpacing(10);
  auto* row = new QHBoxLayout;
  row->setSpacing(14);
  row->addStretch();
  for (const auto& entry : legend) row->addWidget(legendItem(entry.color, entry.label));
  row->addStretch();
  column->addLayout(row);
  column->addStretch();
  _stack->addWidget(_placeholder);
  _stack->addWidget(_chart);
}

bool LegendChartFrame::showsPlaceholder() const { return _stack->currentWidget() == _placeholder; }

void LegendChartFrame::showPlaceholder() { _stack->setCurrentWidget(_placeholder); }

void LegendChartFrame::showChart() { _stack->setCurrentWidget(_chart); }

void LegendChartFrame::showCurrency(bool money, const std::optional<std::string>& currency) {
  // A frame built without the line ignores the call. Otherwise a null or empty currency hides the
  // label, and a currency without an icon shows its code.
  if (!_currencyLabel) return;
  QString symbol;
  if (money && currency && !currency->empty()) {
    const auto icon = currencyIcon(*currency);
    symbol = QString::fromStdString(icon ? *icon : *currency);
  }
  _currencyLabel->setText(symbol);
  _currencyLabel->setVisible(!symbol.isEmpty());
}

}  // namespace vp

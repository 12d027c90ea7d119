/*
 * Resolves the report model from the given inputs and the provider state, then lays its sections
 * out as two-column rows in a scroll area. The constructor subscribes only to the sources it needs
 * and does the first build itself. Each later notification builds a whole new page, with the
 * scroll position carried over.
 */
#include "presentation/screens/analytics_hub/widgets/full_report/full_report_content.h"

#include <QScrollBar>
#include <QVBoxLayout>

#include "presentation/screens/analytics_hub/widgets/full_report/full_report_widgets.h"
#include "presentation/screens/analytics_hub/widgets/full_report/sections/report_section_view.h"
#include "state/providers/trades_table_currency.h"

namespace vp {

namespace {

// A single section is returned without a wrapper and several are stacked. An empty list gives an
// empty widget, which still holds its half of the row. The section pointers are used only during
// the call, since the views copy the texts they show.
QWidget* columnOf(const std::vector<const ReportSectionModel*>& sections) {
  if (sections.size() == 1) return reportSectionView(*sections.front());
  auto* w = new QWidget;
  auto* column = new QVBoxLayout(w);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (const auto* s : sections) column->addWidget(reportSectionView(*s));
  return w;
}

}  // namespace

FullReportContent::FullReportContent(state::ProviderContainer& container, state::FullReportOverrides inputs,
                                     QWidget* parent)
    : QScrollArea(parent), _container(container), _inputs(std::move(inputs)) {
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  auto rebuild = [this](const auto&) { _rebuild(); };
  // Without overrides, the finished model is the one thing to watch. With some, each input left
  // out is watched at its own source, and one that was given causes no rebuild.
  if (!_inputs.any()) {
    _subscriptions.push_back(container.listen(state::fullReportModelProvider, rebuild));
  } else {
    if (!_inputs.trades) {
      _subscriptions.push_back(container.listen(state::dashboard::filteredTradeStatsProvider, rebuild));
      _subscriptions.push_back(container.listen(state::dashboardSummaryProvider, rebuild));
    }
    // One provider supplies both the available columns and their ids, so it is needed as soon as
    // either is left out.
    if (!_inputs.available || !_inputs.columnIdByType)
      _subscriptions.push_back(container.listen(state::fullReportColumnsProvider, rebuild));
    if (!_inputs.cells) _subscriptions.push_back(container.listen(state::fullReportTradeCellsProvider, rebuild));
    if (!_inputs.currency) _subscriptions.push_back(container.listen(state::activeCurrencySymbolProvider, rebuild));
    _subscriptions.push_back(container.listen(state::fullReportUse24hProvider, rebuild));
  }
  _rebuild();
}

FullReportContent::~FullReportContent() = default;

void FullReportContent::_rebuild() {
  // The model is stored before the page is built because pageRows hands out pointers to its
  // sections, which must stay alive through the loop below.
  _model = state::resolveFullReportModel(_container, _inputs);
  // Read before setWidget, which replaces the page this position belongs to.
  const int scroll = verticalScrollBar() ? verticalScrollBar()->value() : 0;
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("fullReportPage"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(24, 20, 24, 24);
  column->setSpacing(0);
  for (const auto& [left, right] : _model->pageRows()) column->addWidget(new TwoColumnRow(columnOf(left), columnOf(right)));
  column->addStretch(1);
  setWidget(page);  // deletes the previous page
  // The scroll bar clamps the value to its range, so a report that became shorter ends up at its
  // bottom.
  verticalScrollBar()->setValue(scroll);
}

}  // namespace vp

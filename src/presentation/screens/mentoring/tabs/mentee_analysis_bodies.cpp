#include "presentation/screens/mentoring/tabs/mentee_analysis_bodies.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "domain/mentoring/mentee_snapshot.h"
#include "presentation/screens/analytics_hub/edge_card.h"
#include "presentation/screens/analytics_hub/hyper_edge_view.h"
#include "presentation/screens/analytics_hub/widgets/full_report/full_report_content.h"
#include "presentation/screens/compare/compare_equity_overlay.h"
#include "presentation/screens/compare/compare_panel.h"
#include "presentation/screens/distributions/distribution_charts.h"
#include "presentation/screens/mentoring/tabs/mentee_tab_parts.h"
#include "presentation/screens/psyche/psyche_compare_content.h"
#include "presentation/screens/psyche/psyche_profile_content.h"
#include "presentation/theme/app_colors.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/full_report_provider.h"
#include "state/providers/hyper_edge_provider.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/psyche_compare_provider.h"
#include "state/providers/psyche_provider.h"

namespace vp {

namespace {

using mentoring::rowText;

QScrollArea* menteeBodyScroll(QWidget* content, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
  scroll->setWidget(content);
  scroll->viewport()->setAutoFillBackground(false);
  return scroll;
}

QVBoxLayout* menteeBodyColumn(QWidget* w, int spacing = 0) {
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(spacing);
  return col;
}

QLabel* menteeBodyText(const QString& text, int px, const QColor& color, QWidget* parent, int weight = QFont::Normal) {
  auto* l = new QLabel(text, parent);
  l->setFont(menteeTabFont(px, weight));
  l->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
  return l;
}

}  // namespace

MenteeSheetInputs menteeSheetInputs(state::ProviderContainer& c, const std::string& menteeId) {
  MenteeSheetInputs in;
  const auto& sheets = c.read(state::menteeSheetsProvider(menteeId));
  in.sheetId = c.read(state::menteeSelectedSheetIdProvider(menteeId));
  if (!in.sheetId && !sheets.empty()) {
    const std::string first = rowText(sheets.front(), "id");
    if (!first.empty()) in.sheetId = first;
  }
  if (!in.sheetId) return in;
  std::string templateId;
  for (const Json& sheet : sheets) {
    if (rowText(sheet, "id") != *in.sheetId) continue;
    templateId = rowText(sheet, "template_id");
    const auto broker = sheet.find("broker_type");
    if (broker != sheet.end() && broker->is_string()) in.brokerType = broker->get<std::string>();
    break;
  }
  const auto& columns = c.read(state::menteeTemplateColumnsProvider(menteeId));
  if (const auto it = columns.find(templateId); !templateId.empty() && it != columns.end()) in.columns = it->second;
  const auto& trades = c.read(state::menteeTradesBySheetProvider(menteeId));
  if (const auto it = trades.find(*in.sheetId); it != trades.end()) in.trades = it->second;
  return in;
}

// ---- the frame ------------------------------------------------------------------------

MenteeAnalysisBody::MenteeAnalysisBody(state::ProviderContainer& scope, std::string menteeId, QString emptyText,
                                       QWidget* parent)
    : QWidget(parent), _scope(scope), _menteeId(std::move(menteeId)), _emptyText(std::move(emptyText)) {
  _layout = menteeBodyColumn(this);
}

MenteeAnalysisBody::~MenteeAnalysisBody() = default;

bool MenteeAnalysisBody::hasData() const {
  const auto& trades = _scope.read(state::domainTradeStatsProvider);
  return trades && !trades->empty();
}

void MenteeAnalysisBody::start() {
  // The views inside follow the trades themselves; only a change between none and some
  // makes the body again.
  // On the next turn: new views must not start listening while the scope still tells its
  // listeners.
  _subs.push_back(_scope.listen(state::domainTradeStatsProvider, [this](const auto&) {
    QMetaObject::invokeMethod(this, [this] {
      if (_shownWithData != hasData()) rebuild();
    }, Qt::QueuedConnection);
  }));
  rebuild();
}

void MenteeAnalysisBody::rebuild() {
  if (_content) {
    _layout->removeWidget(_content);
    _content->hide();
    _content->deleteLater();
  }
  _content = nullptr;
  _emptyLabel = nullptr;
  _shownWithData = hasData();
  if (!*_shownWithData) {
    _emptyLabel = menteeTabMessage(_emptyText, this);
    _content = _emptyLabel;
  } else {
    _content = buildContent();
  }
  _layout->addWidget(_content, 1);
}

// ---- distributions --------------------------------------------------------------------

MenteeDistributionsBody::MenteeDistributionsBody(state::ProviderContainer& scope, std::string menteeId,
                                                 QWidget* parent)
    : MenteeAnalysisBody(scope, std::move(menteeId), QStringLiteral("No data for distributions"), parent) {
  setObjectName(QStringLiteral("vpMenteeDistributionsBody"));
  _modeSub = _scope.listen(state::distributionMetricModeProvider, [this](MetricMode mode) {
    if (_title)
      _title->setText(mode == MetricMode::pnl ? QStringLiteral("PnL Distribution") : QStringLiteral("Risk Distribution"));
  });
  start();
}

QString MenteeDistributionsBody::firstTitle() const { return _title && emptyLabel() == nullptr ? _title->text() : QString(); }

QWidget* MenteeDistributionsBody::buildContent() {
  auto* page = new QWidget;
  auto* col = menteeBodyColumn(page, 12);
  col->setContentsMargins(0, 12, 0, 24);
  const bool money = _scope.read(state::distributionMetricModeProvider) == MetricMode::pnl;
  _title = menteeSectionTitle(money ? QStringLiteral("PnL Distribution") : QStringLiteral("Risk Distribution"), page);
  col->addWidget(_title);
  col->addWidget(new PnlDistributionChart(_scope, page));
  col->addWidget(menteeSectionTitle(QStringLiteral("Win/Loss Size"), page));
  col->addWidget(new WinLossComparisonChart(_scope, page));
  col->addWidget(menteeSectionTitle(QStringLiteral("Streak Distribution"), page));
  col->addWidget(new StreakDistributionChart(_scope, page));
  col->addStretch(1);
  return menteeBodyScroll(page, this);
}

// ---- compare --------------------------------------------------------------------------

MenteeCompareBody::MenteeCompareBody(state::ProviderContainer& scope, std::string menteeId, QWidget* parent)
    : MenteeAnalysisBody(scope, std::move(menteeId), QStringLiteral("No data for comparison"), parent) {
  setObjectName(QStringLiteral("vpMenteeCompareBody"));
  start();
}

QWidget* MenteeCompareBody::buildContent() {
  auto* page = new QWidget;
  auto* col = menteeBodyColumn(page, 12);
  col->setContentsMargins(0, 12, 0, 24);
  col->addWidget(new CompareUnifiedPanel(_scope, page));
  col->addWidget(menteeSectionTitle(QStringLiteral("Equity Curves"), page, QFont::DemiBold));
  col->addWidget(new CompareEquityOverlay(_scope, page));
  col->addStretch(1);
  return menteeBodyScroll(page, this);
}

// ---- hyper edge -----------------------------------------------------------------------

MenteeHyperEdgeBody::MenteeHyperEdgeBody(state::ProviderContainer& scope, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("vpMenteeHyperEdgeBody"));
  _column = menteeBodyColumn(this);
  _column->setContentsMargins(0, 12, 0, 12);
  _column->addWidget(new MinTradesSlider(scope, this));
  _column->addSpacing(16);
  _sub = scope.listen(state::hyperEdgeProvider, [this](const state::AsyncValue<CombinatorialResult>& v) { _show(v); });
  _show(scope.read(state::hyperEdgeProvider));
}

QStringList MenteeHyperEdgeBody::texts() const { return hyperEdgeResultTexts(_result); }

void MenteeHyperEdgeBody::_show(const state::AsyncValue<CombinatorialResult>& value) {
  if (_result) {
    _column->removeWidget(_result);
    _result->hide();
    _result->deleteLater();
    _result = nullptr;
  }
  if (value.isLoading()) {
    _shown = Shown::loading;
    _result = makeHyperEdgeLoadingBox(this);
  } else if (value.hasError()) {
    _shown = Shown::error;
    auto* l = menteeBodyText(QStringLiteral("Error: ") + QString::fromStdString(value.error), 13, colors::error, this);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    _result = l;
  } else if (!value.value || (value.value->edges.empty() && value.value->holes.empty())) {
    _shown = Shown::empty;
    auto* l = menteeBodyText(QStringLiteral("Not enough data to discover edges"), 14, colors::secondaryText, this);
    l->setAlignment(Qt::AlignCenter);
    _result = l;
  } else {
    _shown = Shown::list;
    const CombinatorialResult& r = *value.value;
    auto* page = new QWidget;
    auto* col = menteeBodyColumn(page);
    if (!r.edges.empty()) {
      col->addWidget(menteeBodyText(QStringLiteral("BEST EDGE"), 14, colors::accent, page, QFont::DemiBold));
      col->addSpacing(8);
      addHyperEdgeCards(col, r.edges, true, page);
      col->addSpacing(8);
    }
    if (!r.holes.empty()) {
      col->addWidget(menteeBodyText(QStringLiteral("AVOID"), 14, colors::error, page, QFont::DemiBold));
      col->addSpacing(8);
      addHyperEdgeCards(col, r.holes, false, page);
      col->addSpacing(8);
    }
    col->addWidget(menteeBodyText(QStringLiteral("Evaluated %1 combinations (%2 met min trades filter)")
                                      .arg(r.evaluatedCount)
                                      .arg(r.qualifiedCount),
                                  12, colors::secondaryText, page));
    col->addStretch(1);
    _result = menteeBodyScroll(page, this);
  }
  _column->addWidget(_result, 1);
}

// ---- full report ----------------------------------------------------------------------

namespace {

// The cell maps the report points into, kept alive with the rows they belong to.
struct MenteeReportCells {
  state::JsonMapList trades;
  TradeCellsById cells;
};

state::FullReportOverrides menteeReportInputs(state::ProviderContainer& scope, const std::string& menteeId) {
  const MenteeSheetInputs sheet = menteeSheetInputs(scope, menteeId);
  state::FullReportOverrides in;
  in.trades = scope.read(state::dashboard::filteredTradeStatsProvider);
  std::set<std::string> available;
  std::map<std::string, std::string> idByType;
  for (const Json& column : sheet.columns) {
    const std::string type = rowText(column, "semantic_type");
    if (type.empty()) continue;
    available.insert(type);
    const auto id = column.find("id");
    if (id != column.end() && id->is_string()) idByType[type] = id->get<std::string>();
  }
  in.available = std::move(available);
  in.columnIdByType = std::move(idByType);
  auto holder = std::make_shared<MenteeReportCells>();
  holder->trades = sheet.trades;
  static const Json kNoCells = Json::object();
  for (const Json& trade : holder->trades) {
    const auto id = trade.find("id");
    if (!trade.is_object() || id == trade.end() || !id->is_string()) continue;
    const auto data = trade.find("data");
    holder->cells[id->get<std::string>()] = data != trade.end() && data->is_object() ? CellsRef(*data) : CellsRef(kNoCells);
  }
  in.cells = std::shared_ptr<const TradeCellsById>(holder, &holder->cells);
  const auto& currencies = scope.read(state::menteeAvailableCurrenciesProvider(menteeId));
  in.currency = currencies.size() == 1 ? std::optional<std::string>(currencies.front()) : std::nullopt;
  return in;
}

}  // namespace

MenteeFullReportBody::MenteeFullReportBody(state::ProviderContainer& scope, std::string menteeId, QWidget* parent)
    : MenteeAnalysisBody(scope, std::move(menteeId), QStringLiteral("No data for the full report"), parent) {
  setObjectName(QStringLiteral("vpMenteeFullReportBody"));
  // The report takes its inputs once; a new period cut or a new snapshot makes it again.
  _inputsSub = _scope.listen(state::dashboard::filteredTradeStatsProvider, [this](const auto&) {
    QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
  });
  start();
}

QWidget* MenteeFullReportBody::buildContent() {
  auto* holder = new QWidget;
  auto* col = menteeBodyColumn(holder);
  // The report takes its inputs once; a new period or a new snapshot makes it again.
  col->addWidget(new FullReportContent(_scope, menteeReportInputs(_scope, _menteeId), holder), 1);
  return holder;
}

// ---- psyche ---------------------------------------------------------------------------

MenteePsycheBody::MenteePsycheBody(state::ProviderContainer& scope, std::string menteeId, QWidget* parent)
    : QWidget(parent), _scope(scope), _menteeId(std::move(menteeId)) {
  setObjectName(QStringLiteral("vpMenteePsycheBody"));
  _layout = menteeBodyColumn(this, 8);
  _layout->setContentsMargins(0, 8, 0, 0);
  auto later = [this](const auto&) { QMetaObject::invokeMethod(this, [this] { _rebuild(); }, Qt::QueuedConnection); };
  _subs.push_back(_scope.listen(state::menteePsycheCompareModeProvider(_menteeId), later));
  _rebuild();
}

void MenteePsycheBody::_rebuild() {
  while (QLayoutItem* item = _layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();  // the toggle's own tap may be what rebuilds
    }
    delete item;
  }
  _comparing = _scope.read(state::menteePsycheCompareModeProvider(_menteeId));
  auto& mode = _scope.notifier(state::menteePsycheCompareModeProvider(_menteeId));
  auto* toggle = new MenteeCompareToggle(_comparing, [&mode, this] { mode.set(!_comparing); }, this);
  _toggle = toggle;
  _layout->addWidget(toggle, 0, Qt::AlignRight);
  auto later = [this](const auto&) { QMetaObject::invokeMethod(this, [this] { _rebuild(); }, Qt::QueuedConnection); };
  // Only the shown form is worked out.
  if (_comparing) {
    _content = new PsycheCompareContent(_scope, _scope.read(state::menteePsycheCompareProvider(_menteeId)), this);
    _contentSub = _scope.listen(state::menteePsycheCompareProvider(_menteeId), later);
  } else {
    _content = new PsycheProfileContent(_scope, _scope.read(state::menteePsycheProfileProvider(_menteeId)), true, this);
    _contentSub = _scope.listen(state::menteePsycheProfileProvider(_menteeId), later);
  }
  _layout->addWidget(_content, 1);
}

}  // namespace vp

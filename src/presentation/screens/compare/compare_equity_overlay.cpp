#include "presentation/screens/compare/compare_equity_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "domain/statistics/metric_definitions.h"
#include "domain/utils/number_formatters.h"
#include "presentation/screens/time_analysis/widgets/data_placeholder.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "state/providers/compare_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "state/providers/trades_table_currency.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

const QColor kSlice1{0x4D, 0x9C, 0x76};
const QColor kSlice2{0x64, 0xB5, 0xF6};

double yOf(const EquityCurvePoint& p, bool money) { return money ? p.cumulativePnl : p.cumulativeR; }

}  // namespace

CompareOverlayChart compareOverlayChart(const std::vector<EquityCurvePoint>& curve1,
                                        const std::vector<EquityCurvePoint>& curve2, bool money,
                                        const std::optional<std::string>& currency) {
  CompareOverlayChart out;
  const std::string asset = currency.value_or("");
  // The tooltip reads both curves at the touched position, whichever line is hovered.
  auto c1 = std::make_shared<const std::vector<EquityCurvePoint>>(curve1);
  auto c2 = std::make_shared<const std::vector<EquityCurvePoint>>(curve2);
  for (int slice : {1, 2}) {
    const auto& curve = slice == 1 ? curve1 : curve2;
    if (curve.empty()) continue;
    charts::LineSeries s;
    s.ys.reserve(curve.size());
    for (const auto& p : curve) s.ys.push_back(yOf(p, money));
    s.color = slice == 1 ? kSlice1 : kSlice2;
    s.area = charts::LineSeries::Area::fading;
    s.areaOpacity = 0.15;
    s.smooth = false;
    out.series.push_back(std::move(s));
  }
  // The chart hovers along its first series. When slice 2 runs longer than slice 1, an
  // unpainted first series spans both, so every x of either line can be touched.
  if (!curve1.empty() && curve2.size() > curve1.size()) {
    charts::LineSeries carrier;
    carrier.ys.reserve(curve2.size());
    for (size_t i = 0; i < curve2.size(); ++i) carrier.ys.push_back(yOf(i < curve1.size() ? curve1[i] : curve2[i], money));
    carrier.color = Qt::transparent;
    carrier.smooth = false;
    out.series.insert(out.series.begin(), std::move(carrier));
  }
  const size_t longest = std::max(curve1.size(), curve2.size());
  auto& o = out.options;
  o.rangeIncludesZero = true;
  o.leftReserved = 50;
  o.leftPadding = 6;
  o.leftText = [money, asset](double v) {
    return qs(money ? formatMoneyAxis(v, asset, false) : formatRAxisLabel(v));
  };
  o.bottomReserved = 28;
  o.bottomGap = 6;
  o.bottomCount = longest > 0 ? double(longest - 1) : 0;
  o.bottomText = [](int position) { return "#" + QString::number(position + 1); };
  o.hover = true;
  o.tooltip = [c1, c2, money, asset](int position, double) {
    std::vector<charts::TooltipLine> lines;
    for (int slice : {1, 2}) {
      const auto& curve = slice == 1 ? *c1 : *c2;
      if (position < 0 || static_cast<size_t>(position) >= curve.size()) continue;
      const double y = yOf(curve[static_cast<size_t>(position)], money);
      const std::string value = money ? formatMoneyFull(asset, y) : formatNumber(y) + "R";
      lines.push_back({qs((slice == 1 ? "P1: " : "P2: ") + value), slice == 1 ? kSlice1 : kSlice2});
    }
    return lines;
  };
  return out;
}

CompareLegendDot::CompareLegendDot(QColor color, QString label, QWidget* parent)
    : QWidget(parent), _color(color), _label(std::move(label)) {
  QFont f = font();
  f.setPixelSize(12);
  setFont(f);
}

void CompareLegendDot::setLabel(QString label) {
  _label = std::move(label);
  updateGeometry();
  update();
}

QSize CompareLegendDot::sizeHint() const {
  const QFontMetrics fm(font());
  return {16 + fm.horizontalAdvance(_label), std::max(10, fm.height())};
}

void CompareLegendDot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(_color);
  p.drawEllipse(QRectF(0, (height() - 10) / 2.0, 10, 10));
  p.setPen(colors::secondaryText);
  p.drawText(QRect(16, 0, width() - 16, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
}

CompareEquityOverlay::CompareEquityOverlay(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(0);
  auto* legendRow = new QHBoxLayout();
  legendRow->setSpacing(16);
  _legend1 = new CompareLegendDot(kSlice1, {}, content);
  _legend2 = new CompareLegendDot(kSlice2, {}, content);
  legendRow->addWidget(_legend1);
  legendRow->addWidget(_legend2);
  legendRow->addStretch(1);
  column->addLayout(legendRow);
  column->addSpacing(12);
  _unit = new QLabel(content);
  _unit->setFont(tabularFont([&] {
    QFont f = _unit->font();
    f.setPixelSize(10);
    return f;
  }()));
  QPalette pal = _unit->palette();
  pal.setColor(QPalette::WindowText, colors::secondaryText);
  _unit->setPalette(pal);
  _unit->setContentsMargins(0, 0, 0, 2);
  column->addWidget(_unit);
  _chart = new charts::LineChart(content);
  _chart->setFixedHeight(300);
  column->addWidget(_chart);

  _placeholder = new DataPlaceholder(true, "Equity Curves", {}, content, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(_placeholder);

  auto again = [this](const auto&) { refresh(); };
  _subscriptions.push_back(_container.listen(state::compareEquity1Provider, again));
  _subscriptions.push_back(_container.listen(state::compareEquity2Provider, again));
  _subscriptions.push_back(_container.listen(state::compareConfigProvider, again));
  _subscriptions.push_back(_container.listen(state::compareMetricModeProvider, again));
  _subscriptions.push_back(_container.listen(state::activeCurrencySymbolProvider, again));
  _subscriptions.push_back(_container.listen(state::timeAnalysisColumnsProvider, again));
  refresh();
}

void CompareEquityOverlay::refresh() {
  const bool money = _container.read(state::compareMetricModeProvider) == MetricMode::pnl;
  const auto& curve1 = _container.read(state::compareEquity1Provider);
  const auto& curve2 = _container.read(state::compareEquity2Provider);
  const auto& currency = _container.read(state::activeCurrencySymbolProvider);
  const auto& columns = _container.read(state::timeAnalysisColumnsProvider);
  const auto& config = _container.read(state::compareConfigProvider);

  const std::string valueColumn = money ? "PNL_NET" : "NET_RISK_RESULT";
  const bool hasColumn = columns.count(valueColumn) > 0;
  std::vector<QStringList> missing;
  if (!hasColumn) missing.push_back({qs(semanticTypeDisplayName(valueColumn))});
  _placeholder->setState(hasColumn && (!curve1.empty() || !curve2.empty()), "Equity Curves", missing);

  _legend1->setLabel(qs(state::compareLabel1(config)));
  _legend2->setLabel(qs(state::compareLabel2(config)));
  if (money && currency) {
    const auto icon = currencyIcon(*currency);
    _unit->setText(qs(icon ? *icon : *currency));
    _unit->show();
  } else {
    _unit->hide();
  }
  auto chart = compareOverlayChart(curve1, curve2, money, currency);
  _chart->setOptions(std::move(chart.options));
  _chart->setSeries(std::move(chart.series));
}

}  // namespace vp

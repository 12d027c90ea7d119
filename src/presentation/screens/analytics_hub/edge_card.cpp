#include "presentation/screens/analytics_hub/edge_card.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

#include "domain/utils/number_formatters.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "state/providers/hyper_edge_provider.h"
#include "services/platform/qt_text.h"
#include "presentation/widgets/kit_accessible.h"

namespace vp {

namespace {

QLabel* line(const QColor& color, int pt, QFont::Weight weight, bool tabular, QWidget* parent) {
  auto* l = new QLabel(parent);
  QFont f = l->font();
  f.setPointSizeF(pt);
  f.setWeight(weight);
  l->setFont(tabular ? tabularFont(f) : f);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  return l;
}
}  // namespace

QString _formatR(double x) { return (x >= 0 ? QStringLiteral("+") : QString()) + qs(formatNumber(x)); }

QString edgeCardTitle(const CombinatorialEdge& edge, int rank) {
  return QStringLiteral("#%1  %2").arg(rank).arg(qs(edge.label()));
}

QString edgeCardStatsLine(const CombinatorialEdge& edge) {
  return QStringLiteral("Win Rate: ") + qs(stripTrailingZeros(1, edge.winRate)) + QStringLiteral("%  |  PF: ") +
         qs(formatNumber(edge.profitFactor)) + QStringLiteral("  |  ") + QString::number(edge.tradeCount) +
         QStringLiteral(" trades");
}

QString edgeCardRLine(const CombinatorialEdge& edge) {
  return QStringLiteral("Avg Win: ") + _formatR(edge.avgWin) + QStringLiteral("R  |  Avg Loss: ") +
         _formatR(edge.avgLoss) + QStringLiteral("R  |  Expected: ") + _formatR(edge.expectancy) +
         QStringLiteral("R/trade");
}

QString hyperEdgeFooter(const CombinatorialResult& result) {
  return QStringLiteral("Evaluated %1 combinations (%2 met min trades filter)")
      .arg(result.evaluatedCount)
      .arg(result.qualifiedCount);
}

EdgeCard::EdgeCard(CombinatorialEdge edge, int rank, bool isEdge, QWidget* parent)
    : QFrame(parent), _edge(std::move(edge)), _rank(rank), _isEdge(isEdge) {
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setBlurRadius(4);
  shadow->setOffset(0, 2);
  shadow->setColor(QColor(0, 0, 0, 90));
  setGraphicsEffect(shadow);
  auto* col = new QVBoxLayout(this);
  // 3 of border, then the 14 of padding.
  col->setContentsMargins(3 + 14, 10, 14, 10);
  col->setSpacing(0);
  _title = line(colors::text, 14, QFont::Medium, false, this);
  _title->setText(edgeCardTitle(_edge, _rank));
  _stats = line(colors::secondaryText, 12, QFont::Normal, true, this);
  _stats->setText(edgeCardStatsLine(_edge));
  _rLine = line(colors::secondaryText, 12, QFont::Normal, true, this);
  _rLine->setText(edgeCardRLine(_edge));
  col->addWidget(_title);
  col->addSpacing(4);
  col->addWidget(_stats);
  col->addSpacing(2);
  col->addWidget(_rLine);
}

QColor EdgeCard::borderColor() const { return _isEdge ? colors::accent : colors::error; }

QStringList EdgeCard::lines() const { return {_title->text(), _stats->text(), _rLine->text()}; }

void EdgeCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath card;
  card.addRoundedRect(QRectF(rect()), 8, 8);
  p.fillPath(card, colors::surface);
  p.setClipPath(card);
  p.fillRect(QRectF(0, 0, 3, height()), borderColor());
}

MinTradesSlider::MinTradesSlider(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* title = line(colors::secondaryText, 13, QFont::Normal, false, this);
  title->setText(QStringLiteral("Min trades"));
  _slider = new QSlider(Qt::Horizontal, this);
  labelField(title, _slider);
  _slider->setRange(static_cast<int>(state::kMinTradesFilterLowest), static_cast<int>(state::kMinTradesFilterHighest));
  _slider->setSingleStep(1);
  _slider->setPageStep(1);
  _slider->setStyleSheet(QStringLiteral(
      "QSlider::groove:horizontal { height: 4px; background: #262A32; border-radius: 2px; }"
      "QSlider::sub-page:horizontal { background: #4D9C76; border-radius: 2px; }"
      "QSlider::handle:horizontal { background: #4D9C76; width: 14px; margin: -5px 0; border-radius: 7px; }"));
  _value = line(colors::text, 13, QFont::Normal, true, this);
  _value->setFixedWidth(28);
  _value->setAlignment(Qt::AlignCenter);
  row->addWidget(title);
  row->addWidget(_slider, 1);
  row->addWidget(_value);
  auto show = [this](int64_t minimum) {
    QSignalBlocker block(_slider);
    _slider->setValue(static_cast<int>(minimum));
    _value->setText(QString::number(minimum));
  };
  show(_container.read(state::minTradesFilterProvider));
  _subscription = _container.listen(state::minTradesFilterProvider, show);
  connect(_slider, &QSlider::valueChanged, this, [this](int v) {
    const auto clamped = std::clamp<int64_t>(v, state::kMinTradesFilterLowest, state::kMinTradesFilterHighest);
    _container.notifier(state::minTradesFilterProvider).set(clamped);
  });
}

QString MinTradesSlider::valueText() const { return _value->text(); }

}  // namespace vp

/*
 * Turns a summary, a win/loss breakdown and the sheet's column types into the text, colour and
 * missing-column labels of four cards, and builds the widgets that show them.
 * MetricCardsRow::_refresh is the single path for data: it reads the providers, has
 * buildMetricCardModels decide what each card says, and passes the raw breakdown figures straight
 * to the gauge, ring and bar. The models hold no drawing data, so both halves must come from the
 * same read to agree. Card order is fixed by MetricCardKind: the model array, the visuals list and
 * card(kind) index by the same positions.
 */
#include "presentation/screens/dashboard/dashboard_metric_cards.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "domain/statistics/metric_definitions.h"
#include "domain/utils/number_formatters.h"
#include "presentation/screens/dashboard/gauge_painters.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/widgets/metrics/flow_layout.h"
#include "presentation/utils/listen_while_shown.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "state/providers/trades_table_currency.h"
#include "presentation/utils/text_label.h"
#include "services/platform/qt_text.h"

namespace vp {

namespace {

const QColor kDashboardMetricCardsCard{0x13, 0x15, 0x19};
const QColor kDashboardMetricCardsChipText{0xD5, 0xD0, 0xF0};
const QColor kDashboardMetricCardsChipFill{0x3C, 0x2B, 0x85};
const QString kDashboardMetricCardsDash = QStringLiteral("\u2014");

// Sizes are in pixels, not points, so the text matches the pixel margins and fixed widget sizes
// used here. The family stays the application's default.
QFont dashboardMetricCardsSized(int px, QFont::Weight weight = QFont::Normal) {
  QFont f;
  f.setPixelSize(px);
  f.setWeight(weight);
  return f;
}

// QLabel draws its text with the WindowText role. The palette is copied and changed in that one
// role, so the other colours stay as they were.
void dashboardMetricCardsPaintText(QLabel* l, const QColor& color) {
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, color);
  l->setPalette(pal);
}

// Zero counts as a win here, so callers handle the no-data case before asking.
QColor signColor(double x) { return x >= 0 ? gauge_colors::win : gauge_colors::loss; }

// The result follows the order of `needed`, not of the set, and holds display names rather than
// column types. An empty list means every needed column is present, which MetricCard reads as
// leave to show the value.
QStringList missingOf(std::initializer_list<const char*> needed, const std::set<std::string>& have) {
  QStringList out;
  for (const char* type : needed)
    if (!have.count(type)) out << qs(semanticTypeDisplayName(type));
  return out;
}

class DashboardMetricCardsChip : public QWidget {
 public:
  explicit DashboardMetricCardsChip(const QString& text) : _text(text) {
    setFont(dashboardMetricCardsSized(10));
    const QFontMetrics fm(font());
    // Centred text leaves 6 px on either side and 2 px above and below: a label 40 px wide gives a
    // chip 52 px wide. The font has to be set first, as the metrics are taken from it.
    setFixedSize(fm.horizontalAdvance(text) + 12, fm.height() + 4);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kDashboardMetricCardsChipFill);
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    p.setPen(kDashboardMetricCardsChipText);
    p.drawText(rect(), Qt::AlignCenter, _text);
  }

 private:
  QString _text;
};

}  // namespace

// Works on plain inputs with no widgets or providers involved. A card's value and colour are
// worked out even when columns are missing; MetricCard then hides the value and shows the labels
// instead.
std::array<MetricCardModel, 4> buildMetricCardModels(const MetricCardInputs& in) {
  const bool money = in.mode == MetricMode::pnl;
  const auto& s = in.summary;
  const auto& b = in.breakdown;
  const double total = money ? s.totalPnlNet : s.totalR;
  // Both gross sums are added as positive amounts, so zero means there was neither a win nor a
  // loss to colour by.
  const bool amounts = b.grossWin + b.grossLoss > 0;
  // The column that the total, profit factor and average cards need depends on the mode. The win
  // rate needs TRADE_RESULT in either mode.
  const char* valueColumn = money ? "PNL_NET" : "NET_RISK_RESULT";
  std::array<MetricCardModel, 4> cards;

  auto& t = cards[0];
  t.kind = MetricCardKind::total;
  t.title = money ? QStringLiteral("Total PnL") : QStringLiteral("Total Risk");
  // Amounts in different currencies have no common unit, so no sum is shown and the colour below
  // stays neutral. Risk multiples carry no currency, so the R mode ignores the flag.
  if (money && in.mixedCurrencies) {
    t.value = QStringLiteral("--");
  } else if (total != 0) {
    // Zero was sorted out by the branch condition, so the plus sign goes only to gains: in R mode
    // a total of 2 is formatted with "+" before it and "R" after it. A missing currency symbol
    // becomes an empty string.
    t.value = money ? qs(formatMoneyFull(in.currency.value_or(std::string()), total))
                    : QString(total >= 0 ? "+" : "") + qs(formatNumber(total)) + "R";
  } else {
    t.value = kDashboardMetricCardsDash;
  }
  t.color = amounts && !(money && in.mixedCurrencies) ? signColor(total) : gauge_colors::noData;
  t.missing = missingOf({valueColumn}, in.columnTypes);

  auto& w = cards[1];
  w.kind = MetricCardKind::winRate;
  w.title = QStringLiteral("Win Rate");
  const double rate = s.winRateTrades;
  // Trades with a result and none of them won read 0 %; "—" is for a period without any.
  const bool rated = b.winCount + b.lossCount + b.breakEvenCount > 0;
  w.value = rated ? qs(stripTrailingZeros(1, rate)) + "%" : kDashboardMetricCardsDash;
  // The colour follows the total's sign, not the rate.
  w.color = b.winCount + b.lossCount > 0 && rate != 0 ? signColor(total) : gauge_colors::noData;
  w.missing = missingOf({"TRADE_RESULT"}, in.columnTypes);

  auto& p = cards[2];
  p.kind = MetricCardKind::profitFactor;
  p.title = QStringLiteral("Profit Factor");
  const double factor = money ? s.profitFactorPnl : s.profitFactor;
  // Infinity also passes the test for nonzero below, so it has to be caught first or it would
  // reach the number formatter. It still compares as at least 1 and so takes the win colour.
  if (std::isinf(factor) && factor > 0) {
    p.value = QStringLiteral("\u221e");
  } else if (factor != 0) {
    p.value = qs(stripTrailingZeros(2, factor));
  } else {
    p.value = kDashboardMetricCardsDash;
  }
  // A factor of 1 is where gross win equals gross loss, so 1 itself counts as a win. Without
  // amounts the colour is neutral whatever the factor says.
  p.color = amounts ? (factor >= 1 ? gauge_colors::win : gauge_colors::loss) : gauge_colors::noData;
  p.missing = missingOf({valueColumn}, in.columnTypes);

  auto& a = cards[3];
  a.kind = MetricCardKind::avgWinLoss;
  a.title = QStringLiteral("Avg Win / Loss");
  // Both averages must be above zero: this avoids a division by zero, and a ratio needs both
  // sides. An average win of 150 against an average loss of 100 gives 1.5 and the win colour.
  if (b.avgWin > 0 && b.avgLoss > 0) {
    const double ratio = b.avgWin / b.avgLoss;
    a.value = qs(stripTrailingZeros(2, ratio));
    a.color = ratio >= 1 ? gauge_colors::win : gauge_colors::loss;
  } else {
    a.value = kDashboardMetricCardsDash;
    a.color = gauge_colors::noData;
  }
  a.missing = missingOf({valueColumn}, in.columnTypes);
  return cards;
}

// ---- widgets ----------------------------------------------------------------------------

MissingColumnsRow::MissingColumnsRow(const QStringList& labels, QWidget* parent) : QWidget(parent), _labels(labels) {
  setObjectName(QStringLiteral("missingColumnsRow"));
  auto* flow = new FlowLayout(4, 4, this);
  flow->setContentsMargins(0, 0, 0, 0);
  // The same height formula as the chip's, so the words and the chips line up on each wrapped
  // line.
  const int rowHeight = QFontMetrics(dashboardMetricCardsSized(10)).height() + 4;
  const auto small = [&](const QString& text, double opacity) {
    auto* l = textLabel(text, dashboardMetricCardsSized(10), colors::withOpacity(colors::secondaryText, opacity));
    l->setFixedHeight(rowHeight);
    l->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    return l;
  };
  flow->addWidget(small(QStringLiteral("No data, needs:"), 0.7));
  for (int i = 0; i < labels.size(); ++i) {
    if (i > 0) flow->addWidget(small(QStringLiteral("+"), 0.5));
    auto* chip = new DashboardMetricCardsChip(labels[i]);
    chip->setObjectName(QStringLiteral("missingColumnChip"));
    // The chip class is private to this source and exposes no text, so the property lets its label
    // be read from outside.
    chip->setProperty("label", labels[i]);
    flow->addWidget(chip);
  }
  // The labels wrap, so a narrower row is a taller one. The flag marks the height as depending on
  // the width.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

WinRateGauge::WinRateGauge(QWidget* parent) : QWidget(parent), _painter(new SemiGaugePainter) {
  setObjectName(QStringLiteral("winRateGauge"));
  setFixedWidth(96);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(4);
  col->addWidget(_painter);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const QColor tints[] = {gauge_colors::win, gauge_colors::breakEven, gauge_colors::loss};
  for (size_t i = 0; i < 3; ++i) {
    _counts[i] = textLabel(QStringLiteral("0"), tabularFont(dashboardMetricCardsSized(11, QFont::DemiBold)), tints[i]);
    _counts[i]->setObjectName(QStringLiteral("gaugeCount"));
    // A stretch before the second and third counts pushes the three to the left, middle and right
    // of the gauge's width.
    if (i > 0) row->addStretch(1);
    row->addWidget(_counts[i]);
  }
  col->addLayout(row);
}

// The order is wins, break-evens, losses, matching the tints given in the constructor. Swapping
// arguments would still compile, as all three have one type.
void WinRateGauge::setCounts(long long wins, long long breakEvens, long long losses) {
  const long long values[] = {wins, breakEvens, losses};
  for (size_t i = 0; i < 3; ++i) _counts[i]->setText(QString::number(values[i]));
  _painter->setFractions(gaugeFractions(wins, breakEvens, losses));
}

QStringList WinRateGauge::countTexts() const {
  return {_counts[0]->text(), _counts[1]->text(), _counts[2]->text()};
}

ProfitFactorRing::ProfitFactorRing(QWidget* parent) : QWidget(parent), _painter(new RingPainter) {
  setFixedSize(64, 64);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(_painter);
}

// The fraction is the win's share of both sums: 300 won and 100 lost gives 0.75. The flag is
// passed separately because a fraction of 0 is also what a period with losses alone gives; it also
// keeps 0 / 0 from being computed.
void ProfitFactorRing::setGross(double grossWin, double grossLoss) {
  const bool hasData = grossWin + grossLoss > 0;
  _painter->setRing(hasData ? grossWin / (grossWin + grossLoss) : 0, hasData);
}

MetricCard::MetricCard(QWidget* visual, QWidget* parent) : QWidget(parent), _visual(visual) {
  setObjectName(QStringLiteral("metricCard"));
  auto* shadow = new QGraphicsDropShadowEffect(this);
  shadow->setColor(QColor(0, 0, 0, 115));
  shadow->setOffset(0, 1);
  shadow->setBlurRadius(2);
  // The widget takes ownership of the effect and holds one at a time.
  setGraphicsEffect(shadow);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 16, 16, 16);
  row->setSpacing(12);
  _left = new QVBoxLayout;
  _left->setContentsMargins(0, 0, 0, 0);
  _left->setSpacing(8);
  _title = textLabel({}, dashboardMetricCardsSized(12), colors::secondaryText);
  _title->setObjectName(QStringLiteral("metricCardTitle"));
  _value = textLabel({}, tabularFont(dashboardMetricCardsSized(16, QFont::DemiBold)), gauge_colors::noData);
  _value->setObjectName(QStringLiteral("metricCardValue"));
  _left->addWidget(_title);
  _left->addWidget(_value);
  _left->addStretch(1);
  row->addLayout(_left, 1);
  if (_visual) row->addWidget(_visual, 0, Qt::AlignVCenter);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void MetricCard::setModel(const MetricCardModel& model) {
  // The row of chips is rebuilt only when its labels differ or its presence doesn't match the
  // model. Any provider change refreshes every card, so an unchanged row is kept rather than
  // deleted and laid out again.
  const bool missingChanged = model.missing != _model.missing || !_missing != model.missing.isEmpty();
  _model = model;
  _title->setText(model.title);
  _value->setText(model.value);
  dashboardMetricCardsPaintText(_value, model.color);
  if (missingChanged) {
    delete _missing;
    _missing = nullptr;
    if (!model.missing.isEmpty()) {
      _missing = new MissingColumnsRow(model.missing);
      // Index 2 is after the title and the value and before the stretch, so the row stands under
      // the title while the value is hidden. Adding another item to the column above the stretch
      // would shift this position.
      _left->insertWidget(2, _missing);
    }
  }
  _value->setVisible(model.missing.isEmpty());
  if (_visual) _visual->setVisible(model.missing.isEmpty());
}

void MetricCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kDashboardMetricCardsCard);
  p.drawRoundedRect(QRectF(rect()), 10, 10);
}

MetricCardsRow::MetricCardsRow(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _gauge(new WinRateGauge),
      _ring(new ProfitFactorRing),
      _bar(new AvgWinLossBar) {
  setObjectName(QStringLiteral("metricCardsRow"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  // Same order as MetricCardKind. The total card has no drawing, hence the null, which MetricCard
  // checks for.
  QWidget* visuals[] = {nullptr, _gauge, _ring, _bar};
  for (size_t i = 0; i < 4; ++i) {
    _cards[i] = new MetricCard(visuals[i]);
    row->addWidget(_cards[i], 1);
  }
  // Takes any argument type, as each provider delivers a different one. The value is ignored
  // because _refresh reads all the inputs again.
  const auto refresh = [this](const auto&) { _refresh(); };
  new ListenWhileShown(
      this,
      [this, refresh](std::vector<state::Subscription>& subs) {
        subs.push_back(_container.listen(state::dashboardSummaryProvider, refresh));
        subs.push_back(_container.listen(state::dashboardBreakdownProvider, refresh));
        subs.push_back(_container.listen(state::dashboardMetricModeProvider, refresh));
        subs.push_back(_container.listen(state::activeCurrencySymbolProvider, refresh));
        subs.push_back(_container.listen(state::isMixedCurrencyProvider, refresh));
        subs.push_back(_container.listen(state::timeAnalysisColumnsProvider, refresh));
      },
      [this] { _refresh(); });
  // Fills the cards at once, so they have text before any provider reports a change.
  _refresh();
}

MetricCardsRow::~MetricCardsRow() = default;

// A change in one provider rebuilds all four models, since mode, currency and columns each affect
// more than one card or figure. The drawings get the breakdown as it is, and a card with missing
// columns keeps its drawing hidden.
void MetricCardsRow::_refresh() {
  MetricCardInputs in;
  in.summary = _container.read(state::dashboardSummaryProvider);
  in.breakdown = _container.read(state::dashboardBreakdownProvider);
  in.mode = _container.read(state::dashboardMetricModeProvider);
  in.currency = _container.read(state::activeCurrencySymbolProvider);
  in.mixedCurrencies = _container.read(state::isMixedCurrencyProvider);
  in.columnTypes = _container.read(state::timeAnalysisColumnsProvider);
  const auto models = buildMetricCardModels(in);
  for (size_t i = 0; i < 4; ++i) _cards[i]->setModel(models[i]);
  const auto& b = in.breakdown;
  _gauge->setCounts(b.winCount, b.breakEvenCount, b.lossCount);
  _ring->setGross(b.grossWin, b.grossLoss);
  _bar->setAverages(b.avgWin, b.avgLoss);
}

}  // namespace vp

/*
 * Turns a summary of trade statistics into label, value and colour items and paints them in cells
 * of equal width. The banner reads the provider for its identifier once when built and then
 * listens to it: a notification replaces the stored summary and loading flag and asks for a
 * repaint. Painting works from those two members, so nothing is fetched there.
 */
#include "presentation/screens/setups/setup_stats_banner.h"

#include <QPainter>

#include <cmath>

#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "state/providers/setups_provider.h"

namespace vp {
namespace {

constexpr int kSetupBannerHeight = 64;

// Green at or above the threshold; red below it and for a value that is not a number.
QColor setupStatColor(double value, double threshold) {
  if (std::isnan(value)) return colors::error;
  return value >= threshold ? colors::accent : colors::error;
}

QString setupStatNumber(double value, int decimals) {
  // QString::number would print an infinite value as the text "inf".
  if (std::isinf(value)) return value > 0 ? QStringLiteral("∞") : QStringLiteral("-∞");
  return QString::number(value, 'f', decimals);
}

}  // namespace

std::vector<SetupStatItem> setupStatItems(const SummaryMetrics& s) {
  // Colours compare the unrounded value: a profit factor of 0.96 reads "1.0" but is red. The order
  // matters, since the loop below starts at index 2 to leave the trade count and win rate alone.
  std::vector<SetupStatItem> items = {
      {QStringLiteral("Trades"), QString::number(s.tradesCount), colors::text},
      s.decidedTradesCount > 0
          ? SetupStatItem{QStringLiteral("Win Rate"), setupStatNumber(s.winRateTrades, 0) + QStringLiteral("%"),
                          setupStatColor(s.winRateTrades, 50)}
          : SetupStatItem{QStringLiteral("Win Rate"), QStringLiteral("—"), colors::secondaryText},
      {QStringLiteral("Avg R"), setupStatNumber(s.expectancy, 2), setupStatColor(s.expectancy, 0)},
      {QStringLiteral("PF"), setupStatNumber(s.profitFactor, 1), setupStatColor(s.profitFactor, 1)},
      {QStringLiteral("Total R"), setupStatNumber(s.totalR, 1), setupStatColor(s.totalR, 0)},
  };
  // Trades none of which has an R have no R figures: "—" rather than a red or green zero.
  if (s.tradesCount > 0 && s.tradesWithRCount == 0)
    for (size_t i = 2; i < items.size(); ++i) items[i] = {items[i].label, QStringLiteral("—"), colors::secondaryText};
  return items;
}

void paintSetupStatItems(QPainter& p, const QRect& box, const std::vector<SetupStatItem>& items,
                         const QFont& valueFont, const QFont& labelFont) {
  const int n = int(items.size());
  if (n == 0) return;
  // Between n cells lie n - 1 dividers of one pixel. A box 604 wide with five items gives (604 -
  // 4) / 5 = 120 per cell, so the second cell starts at 121 and its divider fills 120.
  const double cell = (box.width() - (n - 1)) / double(n);
  const int valueH = QFontMetrics(valueFont).height();
  const int labelH = QFontMetrics(labelFont).height();
  // Value, a gap of 2 and label are centred as one block: heights 20 and 12 in a box of 64 leave
  // (64 - 34) / 2 = 15 above.
  const int top = box.top() + (box.height() - valueH - 2 - labelH) / 2;
  for (int i = 0; i < n; ++i) {
    const double x = box.left() + i * (cell + 1);
    if (i > 0) p.fillRect(QRectF(x - 1, box.top() + (box.height() - 28) / 2.0, 1, 28), colors::divider);
    p.setFont(valueFont);
    // An item with a default QColor, which is invalid, falls back to the normal text colour.
    p.setPen(items[size_t(i)].color.isValid() ? items[size_t(i)].color : colors::text);
    p.drawText(QRectF(x, top, cell, valueH), Qt::AlignCenter, items[size_t(i)].value);
    p.setFont(labelFont);
    p.setPen(colors::secondaryText);
    p.drawText(QRectF(x, top + valueH + 2, cell, labelH), Qt::AlignCenter, items[size_t(i)].label);
  }
}

SetupStatsBanner::SetupStatsBanner(state::ProviderContainer& container, std::string identifier, QWidget* parent)
    : QWidget(parent), _identifier(std::move(identifier)) {
  setObjectName(QStringLiteral("setupStatsBanner"));
  setFixedHeight(kSetupBannerHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  const auto provider = state::setupSummaryProvider(_identifier);
  const auto& v = container.read(provider);
  if (v.value) _summary = *v.value;
  _loading = v.isLoading();
  _sub = container.listen(provider, [this](const auto& v) {
    // A state that still carries a value while it reloads keeps its figures on screen; one without
    // a value resets them.
    _summary = v.value ? *v.value : SummaryMetrics::empty();
    _loading = v.isLoading();
    update();
  });
}

QSize SetupStatsBanner::sizeHint() const { return {600, kSetupBannerHeight}; }

void SetupStatsBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colors::divider, 1));
  p.setBrush(colors::elevated);
  // The half pixel inset puts the one pixel outline on whole pixels instead of smearing it over
  // two.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);

  if (_summary.tradesCount < 1) {
    if (_loading) return;  // no hint before the count is known
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(colors::secondaryText);
    p.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("No linked trades yet. Assign this setup in your trade journal to see stats."));
    return;
  }
  QFont valueFont = tabularFont(font());
  valueFont.setPixelSize(16);
  valueFont.setWeight(QFont::DemiBold);
  QFont labelFont = font();
  labelFont.setPixelSize(10);
  paintSetupStatItems(p, rect(), setupStatItems(_summary), valueFont, labelFont);
}

}  // namespace vp

#include "presentation/screens/calendar/calendar_month_summary.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "presentation/screens/calendar/calendar_paint.h"
#include "presentation/theme/app_colors.h"
#include "state/providers/calendar_display_settings_provider.h"
#include "state/providers/calendar_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/trades_table_currency.h"

namespace vp {

namespace {

constexpr double kChipGap = 22;
constexpr double kRowGap = 12;
constexpr double kLabelGap = 3;
constexpr double kDividerHeight = 30;

QFont labelFont() { return calendar::calendarFont(11, QFont::Medium); }
QFont valueFont(bool lead) { return calendar::calendarFont(lead ? 15 : 13, QFont::Bold, true); }

// "R" and "%" follow the value in its own size; other units go apart, smaller.
calendar::UnitText chipValue(const calendar::KpiData& k) {
  if (k.unit == "R" || k.unit == "%") return {k.value + k.unit, {}};
  return {k.value, k.unit};
}

QSizeF chipSize(const calendar::KpiData& k, bool lead) {
  const QFontMetricsF label(labelFont());
  const QFontMetricsF value(valueFont(lead));
  const double w = std::max(label.horizontalAdvance(QString::fromStdString(k.label)),
                            calendar::unitTextWidth(chipValue(k), valueFont(lead)));
  return {std::ceil(w), std::ceil(label.height() + kLabelGap + value.height())};
}

}  // namespace

// ---- month summary ----

CalendarMonthSummary::CalendarMonthSummary(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  auto refresh = [this](const auto&) { _refresh(); };
  _subs.push_back(_container.listen(state::calendarDisplaySettingsProvider, refresh));
  _subs.push_back(_container.listen(state::rangeFilteredMetricsProvider, refresh));
  _subs.push_back(_container.listen(state::rangeFilteredSummaryProvider, refresh));
  _subs.push_back(_container.listen(state::calendarMetricModeProvider, refresh));
  _subs.push_back(_container.listen(state::activeCurrencySymbolProvider, refresh));
  _refresh();
}

void CalendarMonthSummary::_refresh() {
  const auto& settings = state::displaySettingsOrDefault(_container.read(state::calendarDisplaySettingsProvider));
  const bool money = _container.read(state::calendarMetricModeProvider) == MetricMode::pnl;
  auto next = calendar::monthSummaryKpis(settings, _container.read(state::rangeFilteredMetricsProvider),
                                         _container.read(state::rangeFilteredSummaryProvider), money,
                                         _container.read(state::activeCurrencySymbolProvider));
  if (next == _kpis) return;
  _kpis = std::move(next);
  updateGeometry();
  update();
}

std::vector<CalendarMonthSummary::Placed> CalendarMonthSummary::_place(int width, int* height) const {
  std::vector<Placed> out;
  struct Item {
    QSizeF size;
    int index;
  };
  std::vector<Item> items;
  for (size_t i = 0; i < _kpis.size(); ++i) {
    items.push_back({chipSize(_kpis[i], i == 0), int(i)});
    if (i == 0) items.push_back({QSizeF(1, kDividerHeight), -1});
  }
  double x = 0, y = 0, rowHeight = 0;
  size_t rowStart = 0;
  auto closeRow = [&] {
    for (size_t j = rowStart; j < out.size(); ++j)
      out[j].box.moveTop(y + (rowHeight - out[j].box.height()) / 2);
  };
  for (const auto& it : items) {
    if (x > 0 && x + it.size.width() > width) {
      closeRow();
      y += rowHeight + kRowGap;
      x = 0;
      rowHeight = 0;
      rowStart = out.size();
    }
    out.push_back({QRectF(QPointF(x, 0), it.size), it.index});
    x += it.size.width() + kChipGap;
    rowHeight = std::max(rowHeight, it.size.height());
  }
  closeRow();
  if (height) *height = int(std::ceil(y + rowHeight));
  return out;
}

int CalendarMonthSummary::heightForWidth(int width) const {
  int h = 0;
  (void)_place(std::max(width, 1), &h);
  return h;
}

QSize CalendarMonthSummary::sizeHint() const {
  int h = 0;
  const auto placed = _place(100000, &h);
  const double w = placed.empty() ? 0 : placed.back().box.right();
  return {int(std::ceil(w)), h};
}

void CalendarMonthSummary::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QFont label = labelFont();
  const QFontMetricsF lm(label);
  for (const auto& placed : _place(width(), nullptr)) {
    if (placed.index < 0) {
      p.fillRect(QRectF(placed.box.left(), placed.box.top(), 1, placed.box.height()), colors::divider);
      continue;
    }
    const auto& k = _kpis[placed.index];
    const QRectF labelBox(placed.box.left(), placed.box.top(), placed.box.width() + 1, lm.height());
    p.setFont(label);
    p.setPen(colors::secondaryText);
    p.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(k.label));
    const QFont value = valueFont(placed.index == 0);
    const QRectF valueBox(placed.box.left(), labelBox.bottom() + kLabelGap, placed.box.width() + 1,
                          QFontMetricsF(value).height());
    calendar::drawUnitText(p, valueBox, Qt::AlignLeft, chipValue(k), value, k.color);
  }
}

// ---- week summary cell ----

namespace {
constexpr double kLineGap = 2;
constexpr double kBadgePadX = 6;
constexpr double kBadgeHeight = 16;
QFont largeFont() { return calendar::calendarFont(13, QFont::Bold, true); }
QFont smallFont() { return calendar::calendarFont(10, QFont::Normal, true); }
QFont badgeFont() { return calendar::calendarFont(10, QFont::Medium); }
}  // namespace

CalendarWeekSummaryCell::CalendarWeekSummaryCell(state::ProviderContainer& container,
                                                 MetricModeProvider metricModeProvider, QWidget* parent)
    : QWidget(parent), _container(container), _metricModeProvider(std::move(metricModeProvider)) {
  auto refresh = [this](const auto&) { _refresh(); };
  _subs.push_back(_container.listen(state::calendarDisplaySettingsProvider, refresh));
  _subs.push_back(_container.listen(_metricModeProvider, refresh));
  _subs.push_back(_container.listen(state::activeCurrencySymbolProvider, refresh));
  _refresh();
}

void CalendarWeekSummaryCell::setSummary(std::optional<state::WeekSummary> summary) {
  if (summary == _summary) return;
  _summary = std::move(summary);
  _refresh();
}

void CalendarWeekSummaryCell::_refresh() {
  const auto& settings = state::displaySettingsOrDefault(_container.read(state::calendarDisplaySettingsProvider));
  const bool money = _container.read(_metricModeProvider) == MetricMode::pnl;
  auto next = calendar::weekCellContent(_summary, settings, money, _container.read(state::activeCurrencySymbolProvider));
  const Qt::Alignment align = calendar::horizontalAlignment(settings.weekSummaryAlignment);
  if (next == _content && align == _align) return;
  _content = std::move(next);
  _align = align;
  updateGeometry();
  update();
}

int CalendarWeekSummaryCell::contentHeight() const {
  double h = 0;
  for (const auto& line : _content.lines) h += QFontMetricsF(line.large ? largeFont() : smallFont()).height() + kLineGap;
  if (!_content.winRate.empty()) h += QFontMetricsF(smallFont()).height() + kLineGap;
  h += 2 + kBadgeHeight;
  return int(std::ceil(h));
}

void CalendarWeekSummaryCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  double y = std::max(0.0, (height() - contentHeight()) / 2.0);
  const QRectF full = rect();
  for (const auto& line : _content.lines) {
    const QFont f = line.large ? largeFont() : smallFont();
    const double lh = QFontMetricsF(f).height();
    calendar::drawUnitText(p, QRectF(full.left(), y, full.width(), lh), _align, line.value.text, f, line.value.color);
    y += lh + kLineGap;
  }
  if (!_content.winRate.empty()) {
    const QFont f = smallFont();
    const double lh = QFontMetricsF(f).height();
    calendar::drawUnitText(p, QRectF(full.left(), y, full.width(), lh), _align, {_content.winRate, {}}, f,
                           calendar::color::neutral);
    y += lh + kLineGap;
  }
  y += 2;
  const QFont bf = badgeFont();
  const QString badge = QString::fromStdString(_content.daysBadge);
  const double bw = std::min(full.width(), QFontMetricsF(bf).horizontalAdvance(badge) + 2 * kBadgePadX);
  double bx = full.left();
  if (_align & Qt::AlignHCenter) bx = full.center().x() - bw / 2;
  else if (_align & Qt::AlignRight) bx = full.right() - bw;
  const QRectF box(bx, y, bw, kBadgeHeight);
  p.setPen(Qt::NoPen);
  p.setBrush(calendar::color::badgeFill);
  p.drawRoundedRect(box, 6, 6);
  p.setFont(bf);
  p.setPen(calendar::color::badgeText);
  p.drawText(box, Qt::AlignCenter, badge);
}

}  // namespace vp

// Compiled here rather than with every other moc output: that unit would meet a second,
// unrelated CalendarDay from the trade form.
#include "moc_calendar_month_summary.cpp"

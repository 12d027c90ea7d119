#include "presentation/screens/time_analysis/guide_widgets.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "presentation/screens/time_analysis/time_analysis_texts.h"
#include "presentation/screens/time_analysis/view_placeholder.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/material_icons.h"

namespace vp::guide {

namespace {

using time_analysis::tint::gain;
using time_analysis::tint::loss;

const QColor kRuleColor{0x0C, 0x0C, 0x0E};
const QColor kScatterBox{0x0E, 0x10, 0x13};
const QColor kGuideWidgetsViolet{0x3C, 0x2B, 0x85};
const QColor& kScaffold = colors::surface;   // #131519
const QColor& kCardColor = colors::elevated; // #1A1D22

// The example grids.
constexpr double kGridTitleHeight = 12;
constexpr double kGridTitleGap = 6;
constexpr double kGridHeaderHeight = 14;
constexpr double kGridHeaderGap = 3;
constexpr double kHourColumn = 22;
constexpr double kHourGap = 4;
constexpr double kGuideWidgetsCellHeight = 22;
constexpr double kCellGap = 3;
constexpr double kGuideWidgetsRowGap = 3;
constexpr double kGridsGap = 12;
constexpr double kStackedGridsGap = 16;
constexpr double kLabelsGap = 12;
constexpr double kRowsTop = kGridTitleHeight + kGridTitleGap + kGridHeaderHeight + kGridHeaderGap;
constexpr double kGridHeight = kRowsTop + 3 * kGuideWidgetsCellHeight + 2 * kGuideWidgetsRowGap;

QFont gridTitleFont() {
  QFont f = viewFont(9, QFont::DemiBold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
  return f;
}

QFont rowLabelFont() { return viewFont(9); }

int metricIndex(_HmMetric metric) {
  return static_cast<int>(std::find(kHmMetrics.begin(), kHmMetrics.end(), metric) - kHmMetrics.begin());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// GuideText

GuideText::GuideText(QString text, QFont font, QColor color, QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _font(std::move(font)), _color(std::move(color)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void GuideText::setBoldLead(const QString& lead) {
  _lead = lead;
  updateGeometry();
  update();
}

void GuideText::setLineHeight(double factor) {
  _lineHeight = factor;
  updateGeometry();
  update();
}

void GuideText::setAlignment(Qt::Alignment alignment) {
  _alignment = alignment;
  update();
}

double GuideText::_layOut(double width, QTextLayout* layout) const {
  QTextLayout local;
  QTextLayout& l = layout ? *layout : local;
  l.setText(_lead + _text);
  l.setFont(_font);
  QTextOption option(_alignment);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  l.setTextOption(option);
  if (!_lead.isEmpty()) {
    QTextLayout::FormatRange bold;
    bold.start = 0;
    bold.length = static_cast<int>(_lead.size());
    QFont f = _font;
    f.setWeight(QFont::DemiBold);
    bold.format.setFont(f);
    l.setFormats({bold});
  }
  const double lineBox = _lineHeight > 0 ? _lineHeight * _font.pixelSize() : 0;
  double y = 0;
  l.beginLayout();
  for (QTextLine line = l.createLine(); line.isValid(); line = l.createLine()) {
    line.setLineWidth(std::max(1.0, width));
    const double box = std::max(lineBox, line.height());
    line.setPosition(QPointF(0, y + (box - line.height()) / 2));
    y += box;
  }
  l.endLayout();
  return y;
}

int GuideText::heightForWidth(int width) const { return static_cast<int>(std::ceil(_layOut(width, nullptr))); }

QSize GuideText::sizeHint() const {
  const QFontMetricsF fm(_font);
  QFont bold = _font;
  bold.setWeight(QFont::DemiBold);
  const int w = static_cast<int>(std::ceil(QFontMetricsF(bold).horizontalAdvance(_lead) + fm.horizontalAdvance(_text))) + 1;
  return {w, heightForWidth(w)};
}

QSize GuideText::minimumSizeHint() const { return {0, heightForWidth(std::max(width(), 1))}; }

void GuideText::paintEvent(QPaintEvent*) {
  QTextLayout layout;
  _layOut(width(), &layout);
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(_color);
  layout.draw(&p, QPointF(0, 0));
}

// ---------------------------------------------------------------------------------------
// GuideColumns

GuideColumns::GuideColumns(const QList<QWidget*>& children, double gap, QWidget* parent)
    : QWidget(parent), _children(children), _gap(gap), _shares(static_cast<int>(children.size())) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  for (auto* child : _children) child->setParent(this);
}

void GuideColumns::setShares(int shares) {
  _shares = std::max(shares, static_cast<int>(_children.size()));
  updateGeometry();
  _place();
}

void GuideColumns::setResponsive(std::function<bool(double)> sideBySideAt, double stackGap) {
  _sideBySideAt = std::move(sideBySideAt);
  _stackGap = stackGap;
  updateGeometry();
  _place();
}

double GuideColumns::_share(double width) const {
  const int n = std::max(_shares, 1);
  return std::max(0.0, (width - _gap * (n - 1)) / n);
}

namespace {
int childHeight(const QWidget* child, int width) {
  if (child->hasHeightForWidth()) {
    const int h = child->heightForWidth(width);
    if (h >= 0) return h;
  }
  return child->sizeHint().height();
}
}  // namespace

int GuideColumns::heightForWidth(int width) const {
  if (_children.isEmpty()) return 0;
  if (sideBySideAt(width)) {
    const int share = static_cast<int>(std::floor(_share(width)));
    int tallest = 0;
    for (const auto* child : _children) tallest = std::max(tallest, childHeight(child, share));
    return tallest;
  }
  double sum = _stackGap * static_cast<double>(_children.size() - 1);
  for (const auto* child : _children) sum += childHeight(child, width);
  return static_cast<int>(std::ceil(sum));
}

QSize GuideColumns::sizeHint() const {
  const int w = std::max(width(), 1);
  return {w, heightForWidth(w)};
}

void GuideColumns::resizeEvent(QResizeEvent*) { _place(); }

bool GuideColumns::event(QEvent* e) {
  if (e->type() == QEvent::LayoutRequest) {
    updateGeometry();
    _place();
    return true;
  }
  return QWidget::event(e);
}

void GuideColumns::_place() {
  const int w = width();
  if (sideBySideAt(w)) {
    const double share = _share(w);
    const int h = height();
    for (int i = 0; i < _children.size(); ++i) {
      const double x = i * (share + _gap);
      const int left = static_cast<int>(std::round(x));
      _children[i]->setGeometry(left, 0, static_cast<int>(std::round(x + share)) - left, h);
    }
    return;
  }
  double y = 0;
  for (auto* child : _children) {
    const int h = childHeight(child, w);
    child->setGeometry(0, static_cast<int>(std::round(y)), w, h);
    y += h + _stackGap;
  }
}

// ---------------------------------------------------------------------------------------
// GuideCard, GuideRule

GuideCard::GuideCard(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  column->setSpacing(0);
}

void GuideCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kCardColor);
  p.drawRoundedRect(QRectF(rect()), 12, 12);
}

GuideRule::GuideRule(QWidget* parent) : QWidget(parent) {
  setFixedHeight(3);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void GuideRule::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kRuleColor);
}

// ---------------------------------------------------------------------------------------
// GuideDemoRow

GuideDemoRow::GuideDemoRow(DemoRow row, QWidget* parent) : QWidget(parent), _row(std::move(row)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFixedHeight(sizeHint().height());
}

QColor GuideDemoRow::valueColor() const {
  switch (_row.tone) {
    case DemoTone::positive:
      return gain;
    case DemoTone::negative:
      return loss;
    case DemoTone::neutral:
      return time_analysis::tint::grey;
  }
  return time_analysis::tint::grey;
}

QColor GuideDemoRow::background() const {
  switch (_row.tone) {
    case DemoTone::positive:
      return colors::withOpacity(gain, 0.12);
    case DemoTone::negative:
      return colors::withOpacity(loss, 0.12);
    case DemoTone::neutral:
      break;
  }
  return Qt::transparent;
}

QSize GuideDemoRow::sizeHint() const {
  const QFontMetricsF label(viewFont(11));
  const QFontMetricsF value(viewFont(11, QFont::Normal, true));
  const double w = 8 + label.horizontalAdvance(_row.label) + 12 + value.horizontalAdvance(_row.value) + 8;
  return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(std::max(label.height(), value.height()))) + 10};
}

void GuideDemoRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor bg = background();
  if (bg.alpha() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  const QFont valueFont = viewFont(11, QFont::Normal, true);
  const double valueWidth = std::ceil(QFontMetricsF(valueFont).horizontalAdvance(_row.value));
  const QRectF inner = QRectF(rect()).adjusted(8, 0, -8, 0);
  p.setFont(valueFont);
  p.setPen(valueColor());
  p.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, _row.value);
  p.setFont(viewFont(11));
  p.setPen(colors::secondaryText);
  const QRectF labelBox = inner.adjusted(0, 0, -(valueWidth + 8), 0);
  p.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(p.font()).elidedText(_row.label, Qt::ElideRight, std::max(0.0, labelBox.width())));
}

// ---------------------------------------------------------------------------------------
// GuideMiniBarChart

namespace {
constexpr double kBarsGap = 6;
constexpr double kBarLabelBand = 11;
constexpr double kBarCaptionBand = 11;
constexpr double kBarTextGap = 2;
}  // namespace

GuideMiniBarChart::GuideMiniBarChart(MiniBars bars, QWidget* parent) : QWidget(parent), _bars(std::move(bars)) {
  setFixedHeight(96);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QRectF GuideMiniBarChart::winsBar() const {
  const double column = std::max(0.0, (width() - kBarsGap) / 2);
  const double bottom = height() - kBarCaptionBand - kBarTextGap;
  const double h = std::clamp(_bars.winsHeight, 0.0, bottom - kBarLabelBand - kBarTextGap);
  return {0, bottom - h, column, h};
}

QRectF GuideMiniBarChart::lossesBar() const {
  const double column = std::max(0.0, (width() - kBarsGap) / 2);
  const double bottom = height() - kBarCaptionBand - kBarTextGap;
  const double h = std::clamp(_bars.lossesHeight, 0.0, bottom - kBarLabelBand - kBarTextGap);
  return {column + kBarsGap, bottom - h, column, h};
}

void GuideMiniBarChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  auto column = [&](const QRectF& bar, const QColor& tone, const QString& label, const QString& caption) {
    QPainterPath path;
    const double r = std::min({3.0, bar.width() / 2, bar.height()});
    // Rounded at the top only: the bar stands on the caption.
    path.moveTo(bar.bottomLeft());
    path.lineTo(bar.left(), bar.top() + r);
    path.quadTo(bar.topLeft(), QPointF(bar.left() + r, bar.top()));
    path.lineTo(bar.right() - r, bar.top());
    path.quadTo(bar.topRight(), QPointF(bar.right(), bar.top() + r));
    path.lineTo(bar.bottomRight());
    path.closeSubpath();
    p.fillPath(path, colors::withOpacity(tone, 0.7));
    p.setPen(tone);
    p.setFont(viewFont(10, QFont::DemiBold, true));
    p.drawText(QRectF(bar.left(), bar.top() - kBarTextGap - kBarLabelBand - 2, bar.width(), kBarLabelBand + 2),
               Qt::AlignHCenter | Qt::AlignBottom, label);
    p.setPen(time_analysis::tint::grey);
    p.setFont(viewFont(9));
    p.drawText(QRectF(bar.left(), height() - kBarCaptionBand - 1, bar.width(), kBarCaptionBand + 1),
               Qt::AlignHCenter | Qt::AlignBottom, caption);
  };
  column(winsBar(), gain, _bars.winsLabel, QStringLiteral("Wins"));
  column(lossesBar(), loss, _bars.lossesLabel, QStringLiteral("Losses"));
}

// ---------------------------------------------------------------------------------------
// GuideScatterPlot

GuideScatterPlot::GuideScatterPlot(ScatterExample example, QWidget* parent)
    : QWidget(parent), _example(std::move(example)) {
  setFixedHeight(80);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QPointF GuideScatterPlot::dotCentre(QPointF at) const { return {at.x() * width(), at.y() * 80}; }

void GuideScatterPlot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  QPainterPath clip;
  clip.addRoundedRect(box, 6, 6);
  p.fillPath(clip, kScatterBox);
  p.setClipPath(clip);
  p.fillRect(QRectF(0, 40, box.width(), 1), colors::divider);

  const auto& e = _example;
  if (e.zoneRect && e.zoneBorder) {
    const QRectF z(e.zoneRect->left() * box.width(), e.zoneRect->top() * 80, e.zoneRect->width() * box.width(),
                   e.zoneRect->height() * 80);
    p.setPen(QPen(*e.zoneBorder, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(z.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  }
  p.setPen(Qt::NoPen);
  auto dots = [&](const std::vector<QPointF>& points, const QColor& c) {
    p.setBrush(c);
    for (const auto& pt : points) p.drawEllipse(dotCentre(pt), 3.5, 3.5);
  };
  dots(e.greenDots, colors::withOpacity(gain, 0.85));
  dots(e.redDots, colors::withOpacity(loss, 0.8));
  // The label goes over the dots so that a dot in the zone's corner does not hide it.
  if (e.zoneLabel && e.zoneRect) {
    QFont f = viewFont(8);
    p.setFont(f);
    p.setPen(e.zoneLabelColor.value_or(colors::secondaryText));
    const double x = e.zoneRect->left() * box.width() + 2;
    const double y = e.zoneRect->top() * 80 + 2;
    p.drawText(QRectF(x, y, box.width() - x, QFontMetricsF(f).height()), Qt::AlignLeft | Qt::AlignTop, *e.zoneLabel);
  }
}

// ---------------------------------------------------------------------------------------
// GuideHeatmap

GuideHeatmap::GuideHeatmap(int cardInset, QWidget* parent) : QWidget(parent), _cardInset(cardInset) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  const QFontMetricsF fm(rowLabelFont());
  double widest = 0;
  for (const auto& label : hmRowLabels()) widest = std::max(widest, fm.horizontalAdvance(label.text));
  _labelWidth = std::ceil(widest) + 2;
}

void GuideHeatmap::setShowValues(bool on) {
  if (on == _showValues) return;
  _showValues = on;
  update();
}

bool GuideHeatmap::stackedAt(double width) const { return hourDayGridsStacked(width + _cardInset); }

int GuideHeatmap::heightForWidth(int width) const {
  const double h = stackedAt(width) ? 3 * kGridHeight + 2 * kStackedGridsGap : kGridHeight;
  return static_cast<int>(std::ceil(h));
}

QSize GuideHeatmap::sizeHint() const {
  const int w = std::max(width(), 1);
  return {w, heightForWidth(w)};
}

double GuideHeatmap::_gridWidth(double width) const {
  if (stackedAt(width)) return width;
  return std::max(0.0, (width - _labelWidth - kLabelsGap - 2 * kGridsGap) / 3);
}

QPointF GuideHeatmap::_gridOrigin(int grid, double width) const {
  if (stackedAt(width)) return {0, grid * (kGridHeight + kStackedGridsGap)};
  return {_labelWidth + kLabelsGap + grid * (_gridWidth(width) + kGridsGap), 0};
}

QRectF GuideHeatmap::_cellRect(int grid, int row, int day, double width) const {
  const QPointF o = _gridOrigin(grid, width);
  const double cellsLeft = kHourColumn + kHourGap;
  const double share = std::max(0.0, (_gridWidth(width) - cellsLeft - kCellGap * (kHmDayCount - 1)) / kHmDayCount);
  return {o.x() + cellsLeft + day * (share + kCellGap), o.y() + kRowsTop + row * (kGuideWidgetsCellHeight + kGuideWidgetsRowGap), share,
          kGuideWidgetsCellHeight};
}

QRectF GuideHeatmap::cellRect(_HmMetric metric, int row, int day) const {
  return _cellRect(metricIndex(metric), row, day, width());
}

QRectF GuideHeatmap::rowLabelRect(int row) const {
  if (stacked()) return {};
  return {0, kRowsTop + row * (kGuideWidgetsCellHeight + kGuideWidgetsRowGap), _labelWidth, kGuideWidgetsCellHeight};
}

QString GuideHeatmap::cellTextShown(_HmMetric metric, int row, int day) const {
  return _showValues ? _hmCellText(hmCell(row, day), metric) : QString();
}

void GuideHeatmap::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = width();
  if (!stackedAt(w)) {
    p.setFont(rowLabelFont());
    for (int r = 0; r < 3; ++r) {
      const auto& label = hmRowLabels()[static_cast<size_t>(r)];
      p.setPen(annColor(label.tone));
      p.drawText(rowLabelRect(r), Qt::AlignLeft | Qt::AlignVCenter, label.text);
    }
  }
  const QFont cellFont = viewFont(8, QFont::DemiBold, true);
  const QColor valueInk = colors::withOpacity(colors::white, 0.85);
  for (int g = 0; g < 3; ++g) {
    const _HmMetric metric = kHmMetrics[static_cast<size_t>(g)];
    const QPointF o = _gridOrigin(g, w);
    const double gw = _gridWidth(w);
    p.setPen(colors::secondaryText);
    p.setFont(gridTitleFont());
    p.drawText(QRectF(o.x(), o.y(), gw, kGridTitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               hmMetricLabel(metric).toUpper());
    p.setFont(viewFont(9));
    const double headerTop = o.y() + kGridTitleHeight + kGridTitleGap;
    for (int d = 0; d < kHmDayCount; ++d) {
      const QRectF cell = _cellRect(g, 0, d, w);
      p.drawText(QRectF(cell.left(), headerTop, cell.width(), kGridHeaderHeight), Qt::AlignCenter, hmDayLabel(d));
    }
    for (int r = 0; r < 3; ++r) {
      const QRectF first = _cellRect(g, r, 0, w);
      p.setPen(colors::secondaryText);
      p.setFont(viewFont(9, QFont::Normal, true));
      p.drawText(QRectF(o.x(), first.top(), kHourColumn, kGuideWidgetsCellHeight), Qt::AlignRight | Qt::AlignVCenter,
                 QStringLiteral("%1").arg(kHmHours[static_cast<size_t>(r)], 2, 10, QLatin1Char('0')));
      for (int d = 0; d < kHmDayCount; ++d) {
        const QRectF cell = _cellRect(g, r, d, w);
        const HmCell& data = hmCell(r, d);
        p.setPen(Qt::NoPen);
        p.setBrush(_hmCellColor(data, metric));
        p.drawRoundedRect(cell, 4, 4);
        if (_showValues) {
          p.setPen(valueInk);
          p.setFont(cellFont);
          p.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine, _hmCellText(data, metric));
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// GuideShowValuesButton

GuideShowValuesButton::GuideShowValuesButton(std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _onTap(std::move(onTap)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void GuideShowValuesButton::setShown(bool shown) {
  if (shown == _shown) return;
  _shown = shown;
  updateGeometry();
  update();
}

QString GuideShowValuesButton::text() const {
  return _shown ? QStringLiteral("Hide values") : QStringLiteral("Show values");
}

QString GuideShowValuesButton::iconName() const {
  return _shown ? QStringLiteral("visibility_off_outlined") : QStringLiteral("visibility_outlined");
}

QColor GuideShowValuesButton::ink() const { return _shown ? kGuideWidgetsViolet : colors::secondaryText; }

QColor GuideShowValuesButton::background() const {
  return _shown ? kScaffold : mix(kScaffold, kCardColor, hoverProgress());
}

QSize GuideShowValuesButton::sizeHint() const {
  const QFontMetrics fm(viewFont(10, QFont::Medium));
  // Sized for the wider of the two texts, so the title row does not jump on a tap.
  const int text = std::max(fm.horizontalAdvance(QStringLiteral("Show values")),
                            fm.horizontalAdvance(QStringLiteral("Hide values")));
  return {10 + 12 + 5 + text + 10, 5 + std::max(12, fm.height()) + 5};
}

void GuideShowValuesButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(background());
  p.drawRoundedRect(QRectF(rect()), 6, 6);
  const QColor color = ink();
  const double cy = height() / 2.0;
  paintMaterialIcon(p, iconName(), QRectF(10, cy - 6, 12, 12), color);
  p.setFont(viewFont(10, QFont::Medium));
  p.setPen(color);
  p.drawText(QRectF(27, 0, width() - 27 - 10, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace vp::guide

/*
 * Shows how each condition of a setup relates to its results, as a painted table with an info
 * tooltip. setStats() turns the figures into finished texts and colours once, and paintEvent()
 * only places them, skipping rows outside the area to be redrawn. Measuring and painting share the
 * same row and cell geometry, and the view fixes its own height from it whenever the data or the
 * width changes. The panel feeds the view from a provider and hides it while the first figures are
 * still on their way.
 */
#include "presentation/screens/setups/condition_analytics_panel.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "presentation/screens/setups/widgets/setup_widget_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/material_icons.h"
#include "services/platform/qt_text.h"
#include "state/providers/setups_provider.h"

namespace vp {
namespace {

constexpr int kCaPad = 16;
constexpr int kCaTitleH = 18;
constexpr int kCaSubtitleGap = 4;
constexpr int kCaSubtitleH = 14;
constexpr int kCaHeaderGap = 12;
constexpr int kCaHeaderH = 16;
constexpr int kCaRowH = 30;
constexpr int kCaDot = 7;
constexpr int kCaDotGap = 8;
constexpr int kCaInfoSize = 14;
// The inner width is split into 14 shares: 4 for the name and 2 for each of the five number
// columns. _cellRect() counts with the same 4 and 2, so these must change together.
constexpr int kCaWeights = 4 + 2 * 5;

const QColor kCaNameColor{0xD4, 0xD4, 0xD4};

// Expects a value that is already rounded. For example, -0.3 rounds to negative zero, which
// compares equal to 0 and is replaced by a plain one, giving "0".
QString caWhole(double rounded) {
  // Rounded to zero from below is still zero: no "-0".
  if (rounded == 0) rounded = 0;
  return QString::number(rounded, 'f', 0);
}

// Not-a-number becomes a dash in the error colour, signed or not. Only signed figures get a plus
// and a colour by direction: 12.5 gives "+13%" when signed and "13%" in the plain colour
// otherwise. A minus comes from the number itself.
ConditionStatCell caPercent(double value, bool isSigned, const QColor& plain) {
  if (std::isnan(value)) return {QStringLiteral("—"), colors::error};
  if (std::isinf(value)) return {value > 0 ? QStringLiteral("∞%") : QStringLiteral("-∞%"), isSigned && value < 0 ? colors::error : plain};
  const double rounded = std::round(value);  // halves away from zero
  const QString sign = isSigned && value >= 0 ? QStringLiteral("+") : QString();
  const QColor color = isSigned ? (value >= 0 ? colors::accent : colors::error) : plain;
  return {sign + caWhole(rounded) + QStringLiteral("%"), color};
}

// Works in tenths to round to one decimal: 1.25 becomes 12.5, then 13, and shows as "+1.3R". This
// figure is coloured by its direction in every case.
ConditionStatCell caAvgR(double value) {
  if (std::isnan(value)) return {QStringLiteral("—"), colors::error};
  if (std::isinf(value))
    return {value > 0 ? QStringLiteral("+∞R") : QStringLiteral("-∞R"), value > 0 ? colors::accent : colors::error};
  const double rounded = std::round(value * 10) / 10;  // one decimal, halves away from zero
  const QString sign = value >= 0 ? QStringLiteral("+") : QString();
  return {sign + QString::number(rounded, 'f', 1) + QStringLiteral("R"), value >= 0 ? colors::accent : colors::error};
}

QColor caGroupColor(ConditionGroup group) {
  switch (group) {
    case ConditionGroup::mustHave: return setups::kMustHaveColor;
    case ConditionGroup::good: return setups::kGoodColor;
    case ConditionGroup::avoid: return setups::kAvoidColor;
  }
  return setups::kMustHaveColor;
}

// The small grey info icon of the title row.
class ConditionAnalyticsInfoIcon : public QWidget {
 public:
  explicit ConditionAnalyticsInfoIcon(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("conditionAnalyticsInfo"));
    setFixedSize(kCaInfoSize, kCaInfoSize);
    setCursor(Qt::WhatsThisCursor);
    // Makes Qt send hover events to the icon; the view's event filter accepts them as well as
    // enter and leave events.
    setAttribute(Qt::WA_Hover);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (materialIconAvailable(QStringLiteral("info_outline"))) {
      paintMaterialIcon(p, QStringLiteral("info_outline"), QRectF(rect()), colors::secondaryText);
      return;
    }
    // Without the icon font an "i" in a circle is drawn by hand. In the 14 px box the circle spans
    // 1 to 13, the dot sits at 4.3 and the stem runs from 6.5 to 10.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(colors::secondaryText, 1.2));
    p.drawEllipse(box);
    p.drawLine(QPointF(box.center().x(), box.top() + 5.5), QPointF(box.center().x(), box.bottom() - 3));
    p.setBrush(colors::secondaryText);
    p.drawEllipse(QPointF(box.center().x(), box.top() + 3.3), 0.8, 0.8);
  }
};

}  // namespace

const char* const ConditionAnalyticsView::kEmptyText =
    "Add conditions to this setup and tag them on trades to see which ones actually move the result.";
const char* const ConditionAnalyticsView::kTooltipText =
    "Statistical reliability depends on sample size.\n"
    "Conditions with less than 50 occurrences may be unstable\n"
    "and should be interpreted as early signals, not confirmed edge.\n"
    "\n"
    "Frequency — how often this condition appears in trades\n"
    "Winrate (present) — performance when condition exists\n"
    "Abs Winrate — performance when condition is absent\n"
    "Edge — impact of condition on performance\n"
    "Avg R — profitability impact";

// The frequency is a fraction and is multiplied by 100 here, while the win rates and the edge
// already are percentages: a frequency of 0.25 shows "25%" and a win rate of 62.4 shows "62%".
// Only the edge is signed among the percentages.
ConditionStatCells conditionStatCells(const ConditionStat& s) {
  ConditionStatCells c;
  c.dot = caGroupColor(s.group);
  c.freq = caPercent(s.frequency * 100, false, kCaNameColor);
  c.win = caPercent(s.winRatePresent, false, kCaNameColor);
  c.abs = caPercent(s.winRateAbsent, false, colors::secondaryText);
  c.avgR = caAvgR(s.avgR);
  c.edge = caPercent(s.edge, true, kCaNameColor);
  return c;
}

ConditionAnalyticsView::ConditionAnalyticsView(std::vector<ConditionStat> stats, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("conditionAnalyticsView"));
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The empty-state text wraps, so the height depends on the width.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  _info = new ConditionAnalyticsInfoIcon(this);
  _info->installEventFilter(this);
  _hoverTimer = new QTimer(this);
  _hoverTimer->setSingleShot(true);
  _hoverTimer->setInterval(kInfoHoverMs);
  connect(_hoverTimer, &QTimer::timeout, this, [this] { showTooltip(); });
  // Comes last because it places the icon, which must exist by then.
  setStats(std::move(stats));
}

ConditionAnalyticsView::~ConditionAnalyticsView() {
  // The tooltip is a child of the window, not of this view, so it would otherwise outlive the
  // view.
  if (_tooltip) delete _tooltip.data();
}

// The cells and names are rebuilt together and match the stats index by index; painting relies on
// that.
void ConditionAnalyticsView::setStats(std::vector<ConditionStat> stats) {
  _stats = std::move(stats);
  _cells.clear();
  _names.clear();
  _cells.reserve(_stats.size());
  _names.reserve(_stats.size());
  for (const auto& s : _stats) {
    _cells.push_back(conditionStatCells(s));
    _names.push_back(qs(s.condition));
  }
  // Marks the shortened names as stale. Without this, new data at an unchanged width would still
  // show the old names.
  _elidedFor = -1;
  if (_stats.empty()) hideTooltip();
  _relayout();
  updateGeometry();
  setFixedHeight(heightForWidth(width() > 0 ? width() : sizeHint().width()));
  update();
}

// With no stats the height is that of the wrapped text plus padding, measured at no less than 1 px
// of width. Otherwise it is the top of the row after the last, plus 12: three rows give 80 + 3 *
// 31 + 12 = 185.
int ConditionAnalyticsView::heightForWidth(int width) const {
  if (_stats.empty()) {
    QFont f = setups::setupFont(12);
    const QRect r = QFontMetrics(f).boundingRect(QRect(0, 0, std::max(1, width - 2 * kCaPad), 10000),
                                                  Qt::TextWordWrap, QString::fromUtf8(kEmptyText));
    return kCaPad * 2 + r.height();
  }
  return _rowTop(_stats.size()) + kCaPad - 4;
}

QSize ConditionAnalyticsView::sizeHint() const { return {600, heightForWidth(600)}; }

// Each row takes 31 px, a 1 px divider and 30 px of content. The header ends at 80, so row 0
// starts at 80 and row 2 at 142. A row equal to the count gives the table's lower edge.
int ConditionAnalyticsView::_rowTop(size_t row) const {
  const int headerTop = kCaPad + kCaTitleH + kCaSubtitleGap + kCaSubtitleH + kCaHeaderGap;
  return headerTop + kCaHeaderH + int(row) * (kCaRowH + 1);
}

// Both edges come from the shares, and only then are the left edge and the width rounded, so
// rounding errors do not add up across columns. At a width of 600 a share is about 40.57 px:
// column 1 starts at 178, and column 5 runs from 503 to 584, which is the right padding.
QRect ConditionAnalyticsView::_cellRect(int top, int height, int column) const {
  const double inner = width() - 2 * kCaPad;
  const double unit = inner / kCaWeights;
  const double left = kCaPad + (column == 0 ? 0 : unit * (4 + 2 * (column - 1)));
  const double right = kCaPad + (column == 0 ? unit * 4 : unit * (4 + 2 * column));
  return QRect(int(std::lround(left)), top, int(std::lround(right - left)), height);
}

// Skips the divider, then leaves room for the dot on the left and 8 px before the first number. At
// a width of 600 the name gets 162 - 23 = 139 px.
QRect ConditionAnalyticsView::nameRect(size_t row) const {
  const QRect cell = _cellRect(_rowTop(row) + 1, kCaRowH, 0);
  return cell.adjusted(kCaDot + kCaDotGap, 0, -8, 0);
}

QRect ConditionAnalyticsView::numberRect(size_t row, int column) const {
  return _cellRect(_rowTop(row) + 1, kCaRowH, column);
}

// Shortens all names on the first call after a change of width or data and then only looks them
// up, so repainting does not measure text again. One width serves every row, and the font must
// match the one used for painting. A row past the end gives an empty string.
QString ConditionAnalyticsView::shownName(size_t row) const {
  if (row >= _names.size()) return {};
  const int w = nameRect(row).width();
  if (_elidedFor != w) {
    const QFontMetrics fm(setups::setupFont(12, QFont::Medium));
    _elided.clear();
    _elided.reserve(_names.size());
    for (const auto& n : _names) _elided.push_back(fm.elidedText(n, Qt::ElideRight, std::max(0, w)));
    _elidedFor = w;
  }
  return _elided[row];
}

void ConditionAnalyticsView::resizeEvent(QResizeEvent*) {
  _relayout();
  const int h = heightForWidth(width());
  // Setting the height causes another resize event. That one finds the height already right and
  // stops here.
  if (h != height()) setFixedHeight(h);
}

void ConditionAnalyticsView::_relayout() {
  _info->setVisible(!_stats.empty());
  const int titleW = QFontMetrics(setups::setupFont(13, QFont::DemiBold)).horizontalAdvance(QStringLiteral("Condition Analytics"));
  // Puts the icon 6 px behind the title, measured in the title's own font, and centres it on the
  // title line.
  _info->move(kCaPad + titleW + 6, kCaPad + (kCaTitleH - kCaInfoSize) / 2);
}

bool ConditionAnalyticsView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _info) {
    // Both kinds of event may arrive for one entry. Starting a running timer restarts it, so the
    // tooltip is still shown once.
    if (event->type() == QEvent::Enter || event->type() == QEvent::HoverEnter) {
      _hoverTimer->start();
    } else if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave || event->type() == QEvent::Hide) {
      _hoverTimer->stop();
      hideTooltip();
    }
  }
  return QWidget::eventFilter(watched, event);
}

QLabel* ConditionAnalyticsView::tooltip() const { return _tooltip.data(); }

void ConditionAnalyticsView::showTooltip() {
  if (_stats.empty()) return;
  // The tooltip belongs to the window so that the edges of this small view do not cut it off. It
  // is made on first use and then kept for later hovers.
  QWidget* host = window();
  if (!_tooltip) {
    auto* tip = new QLabel(QString::fromUtf8(kTooltipText), host);
    tip->setObjectName(QStringLiteral("conditionAnalyticsTooltip"));
    tip->setFont(setups::setupFont(11));
    tip->setTextFormat(Qt::PlainText);
    tip->setStyleSheet(QStringLiteral("QLabel#conditionAnalyticsTooltip { background: #1A1D22; color: #F5F5F7; "
                                      "border: 1px solid #262A32; border-radius: 6px; padding: 8px 10px; }"));
    // Lets the pointer through, so a tooltip lying under it does not take the hover away from the
    // icon.
    tip->setAttribute(Qt::WA_TransparentForMouseEvents);
    _tooltip = tip;
  }
  // The size has to be settled first, because the clamping below uses the width.
  _tooltip->adjustSize();
  QPoint at = _info->mapTo(host, QPoint(0, _info->height() + 6));
  // Keeps 8 px to the window's sides: in an 800 px window a 400 px tooltip asked for at 500 moves
  // to 392. If it is too wide for the window, the left margin wins.
  at.setX(std::max(8, std::min(at.x(), host->width() - _tooltip->width() - 8)));
  _tooltip->move(at);
  _tooltip->show();
  _tooltip->raise();
}

void ConditionAnalyticsView::hideTooltip() {
  if (_tooltip) _tooltip->hide();
}

void ConditionAnalyticsView::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colors::divider, 1));
  p.setBrush(colors::elevated);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  p.setRenderHint(QPainter::Antialiasing, false);

  if (_stats.empty()) {
    p.setFont(setups::setupFont(12));
    p.setPen(colors::secondaryText);
    p.drawText(rect().adjusted(kCaPad, kCaPad, -kCaPad, -kCaPad), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QString::fromUtf8(kEmptyText));
    return;
  }

  p.setFont(setups::setupFont(13, QFont::DemiBold));
  p.setPen(colors::text);
  p.drawText(QRect(kCaPad, kCaPad, width() - 2 * kCaPad, kCaTitleH), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Condition Analytics"));
  const int subtitleTop = kCaPad + kCaTitleH + kCaSubtitleGap;
  p.setFont(setups::setupFont(11));
  p.setPen(colors::secondaryText);
  p.drawText(QRect(kCaPad, subtitleTop, width() - 2 * kCaPad, kCaSubtitleH), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Which conditions actually move the result"));

  const int headerTop = subtitleTop + kCaSubtitleH + kCaHeaderGap;
  p.setFont(setups::setupFont(10, QFont::DemiBold));
  static const char* const kHeads[] = {"Condition", "Freq", "Win", "Abs", "Avg R", "Edge"};
  for (int col = 0; col < 6; ++col)
    p.drawText(_cellRect(headerTop, kCaHeaderH, col), (col == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
               QString::fromUtf8(kHeads[col]));

  const QFont nameFont = setups::setupFont(12, QFont::Medium);
  // Digits of equal width keep the right-aligned figures in line from row to row.
  const QFont numberFont = tabularFont(nameFont);
  const QRect dirty = event->rect();
  for (size_t i = 0; i < _stats.size(); ++i) {
    const int top = _rowTop(i);
    // Rows run downwards, so the first one below the area to be redrawn ends the loop, while rows
    // above it are only skipped.
    if (top > dirty.bottom()) break;
    if (top + kCaRowH + 1 < dirty.top()) continue;
    p.fillRect(QRect(kCaPad, top, width() - 2 * kCaPad, 1), colors::divider);
    const ConditionStatCells& c = _cells[i];
    const QRect name = nameRect(i);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(c.dot);
    // The half pixel puts the 7 px dot on whole pixels: in row 0 the name's centre is at 95, so
    // the dot runs from 92 to 99.
    p.drawEllipse(QRectF(kCaPad, name.center().y() - kCaDot / 2.0 + 0.5, kCaDot, kCaDot));
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(nameFont);
    p.setPen(kCaNameColor);
    p.drawText(name, Qt::AlignLeft | Qt::AlignVCenter, shownName(i));
    p.setFont(numberFont);
    // The order must follow the headings after "Condition", since a cell is matched to its column
    // by position alone.
    const ConditionStatCell* numbers[] = {&c.freq, &c.win, &c.abs, &c.avgR, &c.edge};
    for (int col = 1; col <= 5; ++col) {
      p.setPen(numbers[col - 1]->color);
      p.drawText(numberRect(i, col), Qt::AlignRight | Qt::AlignVCenter, numbers[col - 1]->text);
    }
  }
}

// ---------------------------------------------------------------- panel

ConditionAnalyticsPanel::ConditionAnalyticsPanel(state::ProviderContainer& container, std::string identifier,
                                                 QWidget* parent)
    : QWidget(parent), _identifier(std::move(identifier)) {
  setObjectName(QStringLiteral("conditionAnalyticsPanel"));
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setSizePolicy(policy);
  _view = new ConditionAnalyticsView({}, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_view);
  const auto provider = state::setupConditionAnalyticsProvider(_identifier);
  const auto show = [this](const state::AsyncValue<std::vector<ConditionStat>>& v) {
    // A missing value becomes an empty list. This has to run before the visibility line, which
    // asks the view whether it is empty; a reload that still carries earlier figures therefore
    // keeps the table visible.
    _view->setStats(v.value ? *v.value : std::vector<ConditionStat>{});
    // While the first figures are computed, neither the table nor the empty-state text.
    _loading = v.isLoading();
    _view->setVisible(!(_loading && _view->isEmptyState()));
  };
  // Shows the current state at once; the subscription then passes later changes through the same
  // function.
  show(container.read(provider));
  _sub = container.listen(provider, show);
}

}  // namespace vp

/*
 * Shows either an empty state or a scrolling page of sections, and fills that page bit by bit.
 * Trades, columns and metric mode are turned into a plan; the first plan with trades posts the
 * building of the page, which puts an empty host into each section and queues it. A timer, the
 * page's paint events and the work providers then move the queue on, one view at a time and not
 * before its figures have landed. Later plans just update the sections in place, unless the trades
 * are gone and the page is dropped.
 */
#include "presentation/screens/time_analysis/time_analysis_content.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "presentation/screens/analytics_hub/hub_empty_state.h"
#include "presentation/screens/time_analysis/day_of_week_views.h"
#include "presentation/screens/time_analysis/heatmap_header_controls.h"
#include "presentation/screens/time_analysis/hold_time_charts.h"
#include "presentation/screens/time_analysis/hourly_bucket_picker.h"
#include "presentation/screens/time_analysis/hourly_views.h"
#include "presentation/screens/time_analysis/time_heatmap.h"
#include "presentation/screens/time_analysis/view_placeholder.h"
#include "presentation/screens/time_analysis/widgets/data_placeholder.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/material_icons.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/time_analysis_provider.h"
#include "presentation/widgets/kit_accessible.h"

namespace vp {

namespace {

// Also separates the two halves of a stacked pair, so they sit as far apart as any two sections of
// the page.
constexpr int kTimeAnalysisContentRowGap = 32;
constexpr int kSideGap = 24;
constexpr int kHeaderGap = 12;
constexpr int kInfoSize = 14;
constexpr int kBubbleMaxWidth = 320;
// After a view is made, the next waits for the page's paint with it and then a rest of
// about a frame, so the making of one and the paint of the other never run back to back; a
// page that is not painted (hidden, or the change out of sight) waits a little longer.
constexpr int kViewGapMs = 12;
constexpr int kUnpaintedGapMs = 48;

// The question of a section, painted as a card with the border colour.
class InfoBubble : public QWidget {
 public:
  InfoBubble(const QString& text, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sectionInfoBubble"));
    // The pointer passes through the bubble, so it takes no hover or click from what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 8, 12, 8);
    _label = new QLabel(text, this);
    _label->setWordWrap(true);
    _label->setFont(viewFont(12));
    QPalette pal = _label->palette();
    pal.setColor(QPalette::WindowText, colors::text);
    _label->setPalette(pal);
    col->addWidget(_label);
    // As wide as the text wants, up to the cap; as high as it then wraps.
    const QFontMetrics fm(_label->font());
    int widest = 0;
    // Measured line by line, because a line break in the text also breaks the label.
    for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, fm.horizontalAdvance(line));
    // 24 is the two side margins and 2 is spare room, so the widest line does not wrap. A widest
    // line of 100 gives a bubble of 126 with a label of 102; one of 500 is capped at 320 and wraps
    // at 296.
    const int w = std::min(kBubbleMaxWidth, widest + 24 + 2);
    _label->setFixedWidth(w - 24);
    // Adds the 8 px margins above and below to the wrapped text.
    resize(w, _label->heightForWidth(w - 24) + 16);
  }
  QString text() const { return _label->text(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors::divider, 1));
    p.setBrush(colors::elevated);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  }

 private:
  QLabel* _label;
};

// Places two items side by side or stacked by the width it is given, each at its own
// height, tops aligned.
class ResponsiveRowLayout : public QLayout {
 public:
  // Shares are at least 1, so the division in shares() never meets a zero sum.
  ResponsiveRowLayout(int leftFlex, int rightFlex, QWidget* parent)
      : QLayout(parent), _leftFlex(std::max(1, leftFlex)), _rightFlex(std::max(1, rightFlex)) {
    setContentsMargins(0, 0, 0, 0);
  }
  // QLayout leaves its items to the subclass. The loop ends because takeAt gives null once the
  // list is empty.
  ~ResponsiveRowLayout() override {
    while (QLayoutItem* item = takeAt(0)) delete item;
  }
  void addItem(QLayoutItem* item) override { _items.append(item); }
  int count() const override { return static_cast<int>(_items.size()); }
  QLayoutItem* itemAt(int i) const override { return _items.value(i); }
  QLayoutItem* takeAt(int i) override { return i >= 0 && i < _items.size() ? _items.takeAt(i) : nullptr; }
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  // Has to agree with setGeometry on breakpoint, shares and gaps, or the row gets a height its
  // items do not fit. Items of 200 and 300 need 300 side by side and 200 + 32 + 300 = 532 stacked.
  int heightForWidth(int width) const override {
    if (_items.size() < 2) return 0;
    // A width of exactly the breakpoint still stacks.
    if (width > ResponsiveRow::kBreakpoint) {
      const auto [lw, rw] = shares(width);
      return std::max(heightOf(_items[0], lw), heightOf(_items[1], rw));
    }
    return heightOf(_items[0], width) + kTimeAnalysisContentRowGap + heightOf(_items[1], width);
  }
  // As wide as the wider item, since the two may be stacked. The height depends on the width and
  // is left to heightForWidth.
  QSize minimumSize() const override {
    int w = 0;
    for (const QLayoutItem* item : _items) w = std::max(w, item->minimumSize().width());
    return {w, 0};
  }
  QSize sizeHint() const override {
    // Before the first layout the geometry is empty and the minimum width counts; afterwards the
    // hint follows the present width.
    const int w = std::max(minimumSize().width(), geometry().width());
    return {w, heightForWidth(w)};
  }
  void setGeometry(const QRect& r) override {
    // Stores the rectangle that sizeHint reads back through geometry().
    QLayout::setGeometry(r);
    if (_items.size() < 2) return;
    if (r.width() > ResponsiveRow::kBreakpoint) {
      const auto [lw, rw] = shares(r.width());
      _items[0]->setGeometry(QRect(r.x(), r.y(), lw, heightOf(_items[0], lw)));
      _items[1]->setGeometry(QRect(r.x() + lw + kSideGap, r.y(), rw, heightOf(_items[1], rw)));
    } else {
      const int top = heightOf(_items[0], r.width());
      _items[0]->setGeometry(QRect(r.x(), r.y(), r.width(), top));
      _items[1]->setGeometry(QRect(r.x(), r.y() + top + kTimeAnalysisContentRowGap, r.width(), heightOf(_items[1], r.width())));
    }
  }

 private:
  std::pair<int, int> shares(int width) const {
    const int room = std::max(0, width - kSideGap);
    // The right item takes what the division leaves, so no pixel is lost: 1025 px at equal shares
    // gives a room of 1001, split into 500 and 501.
    const int left = room * _leftFlex / (_leftFlex + _rightFlex);
    return {left, room - left};
  }
  static int heightOf(const QLayoutItem* item, int width) {
    // An item that cannot answer for a width falls back to its size hint; neither answer may go
    // below its minimum height.
    const int h = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    return std::max(h, item->minimumSize().height());
  }

  QList<QLayoutItem*> _items;
  int _leftFlex, _rightFlex;
};

}  // namespace

// ---- SectionInfoIcon ----

SectionInfoIcon::SectionInfoIcon(QString text, QWidget* parent) : QWidget(parent), _text(std::move(text)) {
  setObjectName(QStringLiteral("sectionInfo"));
  setFixedSize(kInfoSize, kInfoSize);
  _timer.setSingleShot(true);
  _timer.setInterval(kShowDelayMs);
  connect(&_timer, &QTimer::timeout, this, &SectionInfoIcon::showBubble);
}

// The bubble belongs to the window, not to the icon, and would stay on screen without this.
SectionInfoIcon::~SectionInfoIcon() { _hideBubble(); }

void SectionInfoIcon::setText(QString text) {
  // Setting the same text again leaves an open bubble alone; a new text closes it, as it shows the
  // old one.
  if (text == _text) return;
  _text = std::move(text);
  _hideBubble();
}

void SectionInfoIcon::showBubble() {
  // The timer is stopped in case the call came from elsewhere while it was still running.
  _timer.stop();
  if (_bubble || _text.isEmpty()) return;
  QWidget* host = window();
  auto* bubble = new InfoBubble(_text, host);
  const QPoint top = mapTo(host, QPoint(width() / 2, 0));
  // Centred over the icon but kept 4 px inside the window: in an 800 px window a 320 px bubble
  // over an icon at 780 moves from 620 to 476. The inner max covers a window narrower than the
  // bubble, since std::clamp needs its lower bound not to exceed the upper.
  const int x = std::clamp(top.x() - bubble->width() / 2, 4, std::max(4, host->width() - bubble->width() - 4));
  // With the icon's top at 100, a 40 px bubble goes to 54. With the top at 30 it would start at
  // -16, so it goes below, to 30 + 14 + 6 = 50.
  int y = top.y() - bubble->height() - 6;
  // Above when it fits, else below the icon.
  if (y < 4) y = top.y() + height() + 6;
  bubble->move(x, y);
  bubble->raise();
  bubble->show();
  _bubble = bubble;
}

void SectionInfoIcon::_hideBubble() {
  _timer.stop();
  if (!_bubble) return;
  // Later: the bubble is a child of the window, whose children may be being walked right
  // now (a hide of the whole window reaches this icon's hide event from inside that walk).
  _bubble->hide();
  _bubble->deleteLater();
  // Cleared at once, so a new bubble can be made while the old one still waits to be deleted.
  _bubble = nullptr;
}

void SectionInfoIcon::enterEvent(QEnterEvent*) { _timer.start(); }
void SectionInfoIcon::leaveEvent(QEvent*) { _hideBubble(); }
// An icon that is hidden under the pointer takes its bubble along.
void SectionInfoIcon::hideEvent(QHideEvent*) { _hideBubble(); }

void SectionInfoIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintMaterialIcon(p, QStringLiteral("info_outlined"), QRectF(rect()), colors::secondaryText);
}

// ---- TimeAnalysisSectionBlock ----

TimeAnalysisSectionBlock::TimeAnalysisSectionBlock(QWidget* view, bool hasData, std::vector<QStringList> missingColumns,
                                                   QString tooltip, QString title, QWidget* trailing, QWidget* parent)
    : QWidget(parent), _trailing(trailing) {
  setObjectName(QStringLiteral("timeAnalysisSection"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(kHeaderGap);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(6);
  _title = new QLabel(this);
  _title->setObjectName(QStringLiteral("sectionTitle"));
  _title->setFont(viewFont(11, QFont::DemiBold));
  QPalette pal = _title->palette();
  pal.setColor(QPalette::WindowText, colors::text);
  _title->setPalette(pal);
  header->addWidget(_title, 0, Qt::AlignVCenter);
  _info = new SectionInfoIcon(QString(), this);
  header->addWidget(_info, 0, Qt::AlignVCenter);
  header->addStretch(1);
  // The stretch before it pushes the control to the right edge; without one the header is just
  // title and icon.
  if (_trailing) header->addWidget(_trailing, 0, Qt::AlignVCenter);
  col->addLayout(header);
  // Title and columns are not moved here, because setState below still needs them to fill the
  // header and to compare.
  _placeholder = new DataPlaceholder(hasData, title, missingColumns, view, this);
  col->addWidget(_placeholder);
  setState(hasData, std::move(missingColumns), std::move(tooltip), std::move(title));
}

void TimeAnalysisSectionBlock::setState(bool hasData, std::vector<QStringList> missingColumns, QString tooltip,
                                        QString title) {
  _title->setText(title);
  _info->setText(tooltip);
  // A section without a question shows no icon.
  _info->setVisible(!tooltip.isEmpty());
  // The header is set on each call, but the placeholder is touched only when one of its own values
  // differs. The values are moved after the comparison, which still reads them.
  if (hasData != _placeholder->hasData() || title != _placeholder->title() ||
      missingColumns != _placeholder->missingColumns())
    _placeholder->setState(hasData, std::move(title), std::move(missingColumns));
}

TimeAnalysisSectionBlock* _blockSection(QWidget* view, bool hasData, std::vector<QStringList> missingColumns,
                                        QString tooltip, QString title, QWidget* trailing) {
  return new TimeAnalysisSectionBlock(view, hasData, std::move(missingColumns), std::move(tooltip), std::move(title),
                                      trailing);
}

// ---- ResponsiveRow ----

ResponsiveRow::ResponsiveRow(QWidget* left, QWidget* right, int leftFlex, int rightFlex, QWidget* parent)
    : QWidget(parent), _left(left), _right(right) {
  setObjectName(QStringLiteral("responsiveRow"));
  auto* layout = new ResponsiveRowLayout(leftFlex, rightFlex, this);
  layout->addWidget(left);
  layout->addWidget(right);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Without this flag the page's layout would not ask for a height at its actual width, and a
  // stacked pair would get the wrong one.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

ResponsiveRow* _responsiveRow(QWidget* left, QWidget* right, int leftFlex, int rightFlex) {
  return new ResponsiveRow(left, right, leftFlex, rightFlex);
}

// ---- TimeAnalysisContent ----

TimeAnalysisContent::TimeAnalysisContent(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("timeAnalysisContent"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  _viewTimer.setSingleShot(true);
  _viewTimer.setInterval(kUnpaintedGapMs);
  connect(&_viewTimer, &QTimer::timeout, this, &TimeAnalysisContent::_buildNextView);
  // These three providers are what the plan is made from; the work providers below just move the
  // queue of views on.
  auto refresh = [this](const auto&) { _refresh(); };
  _subscriptions.push_back(_container.listen(state::timeAnalysisColumnsProvider, refresh));
  _subscriptions.push_back(_container.listen(state::domainTradeStatsProvider, refresh));
  _subscriptions.push_back(_container.listen(state::timeAnalysisMetricModeProvider, refresh));
  // Listening starts the workers while the page goes up; a view waiting for its figures is
  // made once they land.
  auto resume = [this](const auto&) { _resumeViews(); };
  _subscriptions.push_back(_container.listen(state::timeAnalysisWorkProvider, resume));
  _subscriptions.push_back(_container.listen(state::heatmapWorkProvider, resume));
  _subscriptions.push_back(_container.listen(state::dayOfWeekWorkProvider, resume));
  _subscriptions.push_back(_container.listen(state::tradeSequenceWorkProvider, resume));
  _subscriptions.push_back(_container.listen(state::sessionPerformanceWorkProvider, resume));
  _subscriptions.push_back(_container.listen(state::holdTimeBySlotWorkProvider, resume));
  _subscriptions.push_back(_container.listen(state::holdTimeScatterWorkProvider, resume));
  // Run after the listeners are in place, so no change falls in between. The page follows in a
  // later turn, and section() gives null until then.
  _refresh();
}

TimeAnalysisSectionBlock* TimeAnalysisContent::section(TimeAnalysisSection s) const {
  // The enum's value is the index into the array, so its values have to stay within the array's
  // size.
  const auto i = static_cast<size_t>(s);
  return i < _sections.size() ? _sections[i] : nullptr;
}

std::vector<ResponsiveRow*> TimeAnalysisContent::pairedRows() const {
  // Without a page the rows are null; callers get an empty list instead.
  if (!_scroll) return {};
  return {_rows.begin(), _rows.end()};
}

void TimeAnalysisContent::_clear() {
  // Later: this runs inside a provider's notification, which may still call the views.
  for (QWidget* w : {static_cast<QWidget*>(_empty), static_cast<QWidget*>(_scroll)}) {
    if (!w) continue;
    w->hide();
    // Taken out of the layout now, so the replacement does not share the space with a widget
    // waiting for deletion.
    layout()->removeWidget(w);
    w->deleteLater();
  }
  _empty = nullptr;
  _scroll = nullptr;
  _sections.fill(nullptr);
  _rows.fill(nullptr);
  // The queued hosts belong to the page being dropped. Queue, timer and flag are reset together,
  // so no step of the old page runs into the next one.
  _pendingViews.clear();
  _viewTimer.stop();
  _awaitingFrame = false;
}

void TimeAnalysisContent::_refresh() {
  const auto& trades = _container.read(state::domainTradeStatsProvider);
  const bool money = _container.read(state::timeAnalysisMetricModeProvider) == MetricMode::pnl;
  // Takes the place of the trades while the provider holds none, so the planner gets a list in
  // either case.
  static const TradeList kNone;
  _plan = planTimeAnalysis(_container.read(state::timeAnalysisColumnsProvider), trades ? *trades : kNone, money);
  if (_plan.noTrades) {
    // The empty state is already up and does not depend on the plan.
    if (_empty) return;
    _clear();
    _empty = new HubEmptyState(HubEmptyIcon::clock, QStringLiteral("No data for time analysis"),
                               QStringLiteral("Add trades to see time analysis"), this);
    layout()->addWidget(_empty);
    return;
  }
  if (!_scroll) {
    // The page's many widgets are made in a turn of their own, not in the screen's making
    // (at 200,000 trades the two together held a hub's first visit 30-60 ms).
    if (!_pagePosted) {
      // Several notifications can come before the posted turn; the flag makes them share one
      // build, which uses the latest plan.
      _pagePosted = true;
      QTimer::singleShot(0, this, [this] {
        _pagePosted = false;
        // Asked again because the trades may have gone since the build was posted.
        if (!_scroll && !_plan.noTrades) _buildPage();
      });
    }
    return;
  }
  // The views follow their own providers; only the gating, titles and questions move here.
  for (const auto& s : _plan.sections)
    if (auto* block = section(s.section)) block->setState(s.hasData, s.missingColumns, s.tooltip, s.title);
}

// The view is made as a child of its host and is given the container, not the figures.
QWidget* TimeAnalysisContent::_viewFor(TimeAnalysisSection s, QWidget* host) {
  using S = TimeAnalysisSection;
  switch (s) {
    case S::hourlyPerformance: return new HourlyPerformanceView(_container, host);
    case S::hourByDay: return new TimeHeatmap(_container, host);
    case S::dayOfWeek: return new DayOfWeekTable(_container, host);
    case S::totalByDay: return new DayOfWeekChart(_container, host);
    case S::tradeDuration: return new TradeDurationChart(_container, host);
    case S::holdTimeScatter: return new HoldTimeScatterChart(_container, host);
    case S::sessionPerformance: return new SessionPerformanceTable(_container, host);
    case S::tradeSequence: return new TradeSequenceTable(_container, host);
  }
  // Reached only by a value outside the enum; the section then gets an empty widget.
  return new QWidget(host);
}

bool TimeAnalysisContent::_figuresReady(TimeAnalysisSection s) const {
  using S = TimeAnalysisSection;
  // A failure with nothing held lets the view show its own empty state.
  auto landed = [](const auto& work) { return work.value.has_value() || work.hasError(); };
  switch (s) {
    case S::hourlyPerformance: return landed(_container.read(state::timeAnalysisWorkProvider));
    case S::hourByDay: return landed(_container.read(state::heatmapWorkProvider));
    // Both day-of-week views wait for the same work and so become ready together.
    case S::dayOfWeek:
    case S::totalByDay: return landed(_container.read(state::dayOfWeekWorkProvider));
    case S::tradeSequence: return landed(_container.read(state::tradeSequenceWorkProvider));
    case S::sessionPerformance: return landed(_container.read(state::sessionPerformanceWorkProvider));
    case S::tradeDuration: return landed(_container.read(state::holdTimeBySlotWorkProvider));
    case S::holdTimeScatter: return landed(_container.read(state::holdTimeScatterWorkProvider));
  }
  return true;
}

// Makes at most one view per call. A section without figures is passed over, not dropped: if the
// first is waiting and the second is ready, the second is made and the first is asked again next
// time.
void TimeAnalysisContent::_buildNextView() {
  for (auto it = _pendingViews.begin(); it != _pendingViews.end();) {
    // The host went with its page, so there is nowhere left to put a view.
    if (!it->host) {
      it = _pendingViews.erase(it);
      continue;
    }
    if (!_figuresReady(it->section)) {
      ++it;
      continue;
    }
    // Copied first, as erasing ends the life of the entry the iterator points to.
    const PendingView next = *it;
    _pendingViews.erase(it);
    // Made in its place: a view made apart and then moved in had every widget of it styled
    // again on the move (at 200,000 trades, 14-27 ms of a 33-57 ms turn for the hourly view).
    next.host->layout()->addWidget(_viewFor(next.section, next.host));
    _awaitFrame();
    return;
  }
  // The views left keep their empty frames until their figures land.
  _awaitingFrame = false;
}

void TimeAnalysisContent::_resumeViews() {
  // A running timer or an awaited frame already leads to the next step; starting again would only
  // push it back. This matters when the queue has stopped because nothing was ready.
  if (!_pendingViews.empty() && !_awaitingFrame && !_viewTimer.isActive()) _viewTimer.start(kViewGapMs);
}

void TimeAnalysisContent::_awaitFrame() {
  _awaitingFrame = !_pendingViews.empty();
  // Starts with the long wait as a fallback: if no paint comes within 48 ms, the timer fires and
  // the queue moves on regardless. A paint replaces it with the short wait.
  if (_awaitingFrame) _viewTimer.start(kUnpaintedGapMs);
}

bool TimeAnalysisContent::eventFilter(QObject* watched, QEvent* event) {
  // The first paint after a view counts; clearing the flag below makes further paints pass
  // unnoticed.
  if (event->type() == QEvent::Paint && watched == _page && _awaitingFrame) {
    // The page is painted before the views on it: the rest starts once the whole frame is.
    _awaitingFrame = false;
    // The zero timer runs after the present paint pass has returned to the event loop.
    QTimer::singleShot(0, this, [this] {
      // Checked again, since the queue may have been emptied or a new wait begun in the meantime.
      // Starting the timer here replaces what is left of the 48 ms.
      if (!_pendingViews.empty() && !_awaitingFrame) _viewTimer.start(kViewGapMs);
    });
  }
  // The filter just watches; the page still gets its paint event.
  return QWidget::eventFilter(watched, event);
}

void TimeAnalysisContent::_buildPage() {
  _clear();
  using S = TimeAnalysisSection;
  // Each view works out its figures over every trade as it is made, so each waits for its
  // turn; a locked section's blurred picture is taken again once its view has arrived.
  auto viewFor = [this](const TimeAnalysisSectionData& s) -> QWidget* {
    // Made without a parent; the section block it is passed to takes it in.
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("timeAnalysisViewHost"));
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    // Views are made in the order of the plan's sections, as far as their figures allow.
    _pendingViews.push_back({host, s.section});
    return host;
  };
  auto trailingFor = [this](S s) -> QWidget* {
    // Without a holder the picker drives the hourly bucket size.
    if (s == S::hourlyPerformance) return new HourlyBucketPicker(_container);
    if (s == S::hourByDay) return new HeatmapHeaderControls(_container);
    return nullptr;
  };
  // The blocks come first because the layout below fetches them by name. The plan has to carry all
  // eight sections, or a null widget would reach the layout.
  for (const auto& s : _plan.sections)
    _sections[static_cast<size_t>(s.section)] =
        _blockSection(viewFor(s), s.hasData, s.missingColumns, s.tooltip, s.title, trailingFor(s.section));

  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("timeAnalysisPage"));
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(24, 20, 24, 24);
  col->setSpacing(kTimeAnalysisContentRowGap);
  col->addWidget(section(S::hourlyPerformance));
  col->addWidget(section(S::hourByDay));
  _rows[0] = _responsiveRow(section(S::dayOfWeek), section(S::totalByDay));
  _rows[1] = _responsiveRow(section(S::tradeDuration), section(S::holdTimeScatter));
  // Six shares to four: of 1000 px of room the left table gets 600.
  _rows[2] = _responsiveRow(section(S::sessionPerformance), section(S::tradeSequence), 6, 4);
  for (auto* row : _rows) col->addWidget(row);
  col->addStretch(1);

  _scroll = new QScrollArea(this);
  makePageScroll(_scroll);
  _scroll->setObjectName(QStringLiteral("timeAnalysisScroll"));
  _scroll->setFrameShape(QFrame::NoFrame);
  // The page follows the viewport's width, which is what makes the paired rows switch between side
  // by side and stacked.
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setStyleSheet(QStringLiteral(
      "QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
  _scroll->viewport()->setAutoFillBackground(false);
  // The scroll area takes ownership of the page, so deleting it in _clear also deletes the
  // sections and their hosts.
  _scroll->setWidget(page);
  layout()->addWidget(_scroll);
  _page = page;
  page->installEventFilter(this);
  // Starts the queue: the first view waits until the page has been painted with its empty frames,
  // or for the fallback time.
  _awaitFrame();
}

}  // namespace vp

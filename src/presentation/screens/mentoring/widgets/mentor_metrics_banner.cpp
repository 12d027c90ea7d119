/*
 * Shows the metrics of one mentee's trades and rebuilds its body from the state in the container.
 * Changes of the trade list, the pin edit mode and the pins, like the setters here, go through
 * _scheduleRebuild, which folds them into one _rebuild on a later turn of the event loop. That
 * rebuild works the statistics out again only for a different list, then makes the model and
 * passes the current body widgets to a shared builder. A pin toggled or moved in the body is
 * written to the container and comes back through the subscription as another rebuild.
 */
#include "presentation/screens/mentoring/widgets/mentor_metrics_banner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include "domain/statistics/metric_definitions.h"
#include "domain/statistics/statistics_engine.h"
#include "domain/utils/log.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/metrics/metric_banner_parts.h"
#include "presentation/widgets/metrics_expand_widgets.h"
#include "state/providers/clipboard_provider.h"
#include "state/providers/mentee_snapshot_provider.h"
#include "state/providers/pin_edit_mode_provider.h"
#include "state/providers/pinned_metrics_provider.h"

namespace vp {

MentorMetricsBanner::MentorMetricsBanner(state::ProviderContainer& container, std::string menteeId,
                                         std::string pinScope, std::set<std::string> semanticTypes, QWidget* parent)
    : QWidget(parent),
      _container(container),
      _menteeId(std::move(menteeId)),
      _scope(std::move(pinScope)),
      _semanticTypes(std::move(semanticTypes)) {
  setObjectName(QStringLiteral("vpMentorMetricsBanner"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  _editBarSlot = new QWidget(this);
  auto* slot = new QVBoxLayout(_editBarSlot);
  slot->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(_editBarSlot);

  _rowBox = new QWidget(this);
  auto* row = new QHBoxLayout(_rowBox);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(0);
  _copyArea = new CopyableHover(_rowBox);
  auto* areaLayout = new QVBoxLayout(_copyArea);
  areaLayout->setContentsMargins(4, 2, 4, 2);
  areaLayout->setSpacing(0);
  _copyArea->onTap = [this] { copyMetrics(); };
  row->addWidget(_copyArea, 1, Qt::AlignTop);
  row->addSpacing(4);
  _pinButton = new MetricsPinButton(
      [this] {
        // The mode is read at the click and not remembered here, because it lives in the container
        // and may have been changed from elsewhere.
        if (_container.read(state::pinEditModeProvider))
          exitPinEdit();
        else
          enterPinEdit();
      },
      _rowBox);
  row->addWidget(_pinButton, 0, Qt::AlignTop);
  row->addSpacing(4);
  _toggle = new MetricExpandToggle(false, [this] { setExpanded(!_expanded); }, _rowBox);
  row->addWidget(_toggle, 0, Qt::AlignTop);
  outer->addWidget(_rowBox);

  // The listeners only schedule, so no body widget is replaced while a provider is still
  // notifying.
  auto later = [this](const auto&) { _scheduleRebuild(); };
  _subs.push_back(_container.listen(state::menteeDomainTradeStatsProvider(_menteeId), later));
  _subs.push_back(_container.listen(state::pinEditModeProvider, later));
  _pinsSub = _container.listen(state::pinnedMetricIdsProvider(_scope), later);
  // The first build runs directly, so the model and the body are filled when the constructor
  // returns.
  _rebuild();
}

MentorMetricsBanner::~MentorMetricsBanner() = default;

QWidget* MentorMetricsBanner::pinButton() const { return _pinButton; }

void MentorMetricsBanner::setSemanticTypes(std::set<std::string> types) {
  if (types == _semanticTypes) return;
  _semanticTypes = std::move(types);
  _scheduleRebuild();
}

void MentorMetricsBanner::setExpanded(bool expanded) {
  if (_expanded == expanded) return;
  _expanded = expanded;
  _scheduleRebuild();
}

void MentorMetricsBanner::enterPinEdit() {
  // The mode's provider takes no mentee or scope, so whatever reads it from this container shares
  // the mode. Leaving the mode does not collapse the banner again.
  _container.notifier(state::pinEditModeProvider).set(true);
  setExpanded(true);
}

void MentorMetricsBanner::exitPinEdit() { _container.notifier(state::pinEditModeProvider).set(false); }

std::vector<MetricChipData> MentorMetricsBanner::copyList() const { return metricsCopyList(_model, _expanded); }

void MentorMetricsBanner::copyMetrics() {
  const std::string text = metricsCopyText(copyList());
  if (auto clipboard = _container.read(state::clipboardProvider)) {
    try {
      clipboard->setText(text);
    } catch (const std::exception& e) {
      debugLog("Metrics", std::string("copying to the clipboard failed: ") + e.what());
    }
  }
  showSnackBar(this, QStringLiteral("Metrics copied"), 1000, colors::surface);
}

void MentorMetricsBanner::_scheduleRebuild() {
  // Three changes in one turn give one rebuild: the first sets the flag and starts the timer, the
  // other two return here. With `this` as the timer's context, a banner destroyed before then is
  // not called.
  if (_rebuildPending) return;
  _rebuildPending = true;
  QTimer::singleShot(0, this, [this] { _rebuild(); });
}

void MentorMetricsBanner::_rebuild() {
  // Cleared first, so that a change arriving during the rebuild can schedule the next one.
  _rebuildPending = false;
  const auto& stats = _container.read(state::menteeDomainTradeStatsProvider(_menteeId));
  // No trades on view: the banner takes no room at all.
  setVisible(stats && !stats->empty());
  if (!stats || stats->empty()) {
    // Chips and model are emptied so that copyList() does not offer figures of trades no longer on
    // view. The body widgets stay as they were, hidden, until a list with trades comes.
    _statsOf = stats;
    _chips.clear();
    _model = {};
    return;
  }
  // Compares the pointers, not the trades: a toggled pin or an expanded banner keeps the chips and
  // the breakdown, while a new list object is worked out even if its trades are equal.
  if (stats != _statsOf) {
    ++_computes;
    _statsOf = stats;
    const SummaryMetrics summary = StatisticsEngine::computeSummary(*stats);
    // Without the per-trade right-level, right-bias and right-setup maps: no such chips.
    _breakdown = StatisticsEngine::computeDetailedBreakdown(*stats);
    _chips = buildAvailableMetrics(summary, _breakdown);
  }
  const bool editing = _container.read(state::pinEditModeProvider);
  const auto pins = _container.read(state::pinnedMetricIdsProvider(_scope));
  _model = buildMetricsBannerModel(_chips, false, pins);

  MetricBannerContext context;
  context.editing = editing;
  context.semanticTypes = _semanticTypes;
  context.unavailableTooltip = QStringLiteral("Not available in mentee's sheet");
  // The callbacks hold the container's address and a copy of the scope instead of `this`, so they
  // do not depend on the banner's members.
  auto* c = &_container;
  const std::string scope = _scope;
  context.togglePin = [c, scope](MetricId id) { c->notifier(state::pinnedMetricIdsProvider(scope)).toggle(id); };
  context.reorderPins = [c, scope](int from, int to) { c->notifier(state::pinnedMetricIdsProvider(scope)).reorder(from, to); };

  // The builder gets the present widgets and may put others in their place, so the pointers are
  // read back below; a stale one would be handed out by strip(), panel() and editBar().
  MetricBannerBody body{_editBar, _content, _strip, _panel};
  rebuildMetricBannerBody(body, _editBarSlot, _copyArea, _model, pins, _breakdown, context, _expanded,
                          [this] { exitPinEdit(); });
  _editBar = body.editBar;
  _content = body.content;
  _strip = body.strip;
  _panel = body.panel;
  _pinButton->setVisible(_expanded);
  _pinButton->setEditing(editing);
  _toggle->setExpanded(_expanded);
  // Layouts cache their size hints. Each one from the content up to the banner is invalidated, the
  // banner's own after the loop, so that the new height reaches the parent at once.
  for (QWidget* w = _content; w && w != this; w = w->parentWidget()) {
    if (w->layout()) w->layout()->invalidate();
    w->updateGeometry();
  }
  layout()->invalidate();
  updateGeometry();
}

void MentorMetricsBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  const QRectF r = rect();
  // Top corners rounded, the bottom meets the table.
  path.moveTo(r.left(), r.bottom());
  // Each upper corner is a curve starting and ending 8 px from the corner, with the corner itself
  // as control point.
  path.lineTo(r.left(), r.top() + 8);
  path.quadTo(r.left(), r.top(), r.left() + 8, r.top());
  path.lineTo(r.right() - 8, r.top());
  path.quadTo(r.right(), r.top(), r.right(), r.top() + 8);
  path.lineTo(r.right(), r.bottom());
  path.closeSubpath();
  p.fillPath(path, colors::surface);
}

}  // namespace vp

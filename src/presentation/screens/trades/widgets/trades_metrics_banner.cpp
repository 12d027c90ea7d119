#include "presentation/screens/trades/widgets/trades_metrics_banner.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <utility>

#include "domain/statistics/metric_definitions.h"
#include "domain/utils/log.h"
#include "presentation/screens/trades/widgets/metric_add_button.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/utils/listen_while_shown.h"
#include "presentation/widgets/kit_control.h"
#include "presentation/widgets/metrics/metric_banner_parts.h"
#include "presentation/widgets/metrics_expand_widgets.h"
#include "services/platform/qt_text.h"
#include "services/platform/worker_pool.h"
#include "state/providers/clipboard_provider.h"
#include "state/providers/metric_columns.h"
#include "state/providers/pin_edit_mode_provider.h"
#include "state/providers/pinned_metrics_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trades_table_columns.h"
#include "state/providers/trades_table_currency.h"
#include "state/providers/trades_table_stats.h"

namespace vp {

namespace {

const QColor kBannerBackground(0x1A, 0x1C, 0x20);
constexpr int kTradesMetricsBannerNoticeMs = 2000;

std::string sheetScope(state::ProviderContainer& container) {
  const auto& sheet = container.read(state::currentSheetProvider);
  return sheet.value && *sheet.value ? (*sheet.value)->id : std::string();
}

// Calls `changed` only when the value differs from the one last heard: these holders are
// made again after every change of the statistics rows, nearly always to the same value,
// and each call made the banner build its body again for nothing.
template <class T>
state::Subscription listenForChange(state::ProviderContainer& container, const state::Provider<T>& provider,
                                    std::function<void()> changed) {
  auto last = std::make_shared<T>(container.read(provider));
  return container.listen(provider, [last, changed = std::move(changed)](const T& value) {
    if (value == *last) return;
    *last = value;
    changed();
  });
}

}  // namespace

TradesMetricsBanner::TradesMetricsBanner(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container), _adds(std::make_unique<state::MetricColumnsQueue>(container)) {
  setObjectName(QStringLiteral("vpTradesMetricsBanner"));
  setAttribute(Qt::WA_StyledBackground, false);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  _editBarSlot = new QWidget(this);
  auto* slot = new QVBoxLayout(_editBarSlot);
  slot->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(_editBarSlot);

  auto* rowBox = new QWidget(this);
  auto* row = new QHBoxLayout(rowBox);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(0);
  _copyArea = new CopyableHover(rowBox);
  auto* areaLayout = new QVBoxLayout(_copyArea);
  areaLayout->setContentsMargins(4, 2, 4, 2);
  areaLayout->setSpacing(0);
  row->addWidget(_copyArea, 1, Qt::AlignTop);
  row->addSpacing(4);
  _pinButton = new MetricsPinButton([this] {
    if (_container.read(state::pinEditModeProvider))
      _exitPinEdit();
    else
      _enterPinEdit();
  }, rowBox);
  row->addWidget(_pinButton, 0, Qt::AlignTop);
  row->addSpacing(4);
  _toggle = new MetricExpandToggle(false, [this] { setExpanded(!_expanded); }, rowBox);
  row->addWidget(_toggle, 0, Qt::AlignTop);
  outer->addWidget(rowBox);

  _copyArea->onEnter = [this](QPoint g) {
    _hovering = true;
    _lastPointer = g;
    _showTooltip();
  };
  _copyArea->onMove = [this](QPoint g) {
    _lastPointer = g;
    _redrawTooltip();
  };
  _copyArea->onExit = [this] {
    _hovering = false;
    _hideTooltip();
  };
  _copyArea->onTap = [this] { _copyMetrics(copyList()); };

  auto later = [this](const auto&) { _scheduleRebuild(); };
  // The figures come once per change of the trades in view, with every chip's text made
  // (on a worker for a large sheet): the banner redraws once per change.
  // Held while shown: the figures are made from the sheet's trades, which go once the
  // screen is left.
  new ListenWhileShown(
      this, [this, later](std::vector<state::Subscription>& subs) {
        subs.push_back(_container.listen(state::bannerFiguresProvider, later));
      },
      [this] { _scheduleRebuild(); }, [this] { _letGoOfModel(); });
  _subs.push_back(_container.listen(state::currentSheetProvider, later));
  _subs.push_back(_container.listen(state::pinEditModeProvider, later));
  auto rebuild = [this] { _scheduleRebuild(); };
  _subs.push_back(listenForChange(_container, state::availableSemanticTypesProvider, rebuild));
  _subs.push_back(listenForChange(_container, state::activeCurrencySymbolProvider, rebuild));
  _subs.push_back(listenForChange(_container, state::isMixedCurrencyProvider, rebuild));
  // The count only changes the tooltip's text, never the metrics.
  _addHoverCount = _container.read(state::metricAddHoverCountProvider);
  _hoverCountSub = _container.listen(state::metricAddHoverCountProvider, [this](int count) {
    _addHoverCount = count;
    _redrawTooltip();
  });
  _rebuild();
}

TradesMetricsBanner::~TradesMetricsBanner() { _hideTooltip(); }

QWidget* TradesMetricsBanner::pinButton() const { return _pinButton; }

void TradesMetricsBanner::setExpanded(bool expanded) {
  if (_expanded == expanded) return;
  _expanded = expanded;
  _scheduleRebuild();
}

void TradesMetricsBanner::_letGoOfModel() {
  // Hidden, the banner keeps only what its body and a copy read (the value chips, a few
  // dozen): a model with a chip per group of a large list is tens of megabytes, and the
  // figures it came with are let go with the screen. Freed on a worker: it held the thread.
  auto light = std::make_shared<MetricsBannerModel>();
  light->single = _model->single;
  light->pinnedSlots = _model->pinnedSlots;
  std::vector<MetricChipData> kept;
  for (const auto& chip : _model->chips)
    if (chip.kind != 2) kept.push_back(chip);
  light->chips = ChipList(std::move(kept));
  std::shared_ptr<const MetricsBannerModel> replaced = std::exchange(_model, std::move(light));
  _modelLetGo = true;
  if (replaced.use_count() == 1 && replaced->chips.size() >= state::kMinChipsLetGoOffThread)
    vp::workerPool().start([replaced = std::move(replaced)]() mutable { replaced.reset(); });
}

void TradesMetricsBanner::_listenToScope() {
  _pinsSub = _container.listen(state::pinnedMetricIdsProvider(_scope), [this](const auto&) { _scheduleRebuild(); });
}

void TradesMetricsBanner::_scheduleRebuild() {
  if (_rebuildPending) return;
  _rebuildPending = true;
  QTimer::singleShot(0, this, [this] { _rebuild(); });
}

void TradesMetricsBanner::_rebuild() {
  _rebuildPending = false;
  // Hidden after letting go: the figures are not read (that would make them again for a
  // screen not shown); being shown again rebuilds.
  if (_modelLetGo && !isVisible()) return;
  // Held while the body is made: a newer one may replace the provider's meanwhile.
  const std::shared_ptr<const state::BannerFigures> figures = _container.read(state::bannerFiguresProvider);
  // Shown again before the figures are made anew (on a worker for a large list): the body
  // keeps what it showed until they come, rather than dashes.
  if (_modelLetGo && !figures->model) return;
  _modelLetGo = false;
  ++_rebuilds;
  const std::string scope = sheetScope(_container);
  if (scope != _scope || !_scopeListened) {
    _scopeListened = true;
    _scope = scope;
    _listenToScope();
  }
  const bool editing = _container.read(state::pinEditModeProvider);
  _pins = _container.read(state::pinnedMetricIdsProvider(_scope));
  const DetailedBreakdown& breakdown = figures->breakdown;
  const bool mixed = _container.read(state::isMixedCurrencyProvider);
  std::shared_ptr<const MetricsBannerModel> replaced = std::move(_model);
  if (figures->model && figures->modelPins == _pins && figures->modelMixedCurrency == mixed)
    _model = figures->model;
  else
    _model = std::make_shared<const MetricsBannerModel>(buildMetricsBannerModel(figures->chips, mixed, _pins));
  // A model of a chip per group of a large list is let go on a worker: freeing it held
  // the thread.
  if (replaced && replaced.use_count() == 1 && replaced->chips.size() >= state::kMinChipsLetGoOffThread)
    vp::workerPool().start([replaced = std::move(replaced)]() mutable { replaced.reset(); });

  MetricBannerContext context;
  context.editing = editing;
  context.semanticTypes = _container.read(state::availableSemanticTypesProvider);
  auto* c = &_container;
  const std::string scopeKey = _scope;
  context.togglePin = [c, scopeKey](MetricId id) { c->notifier(state::pinnedMetricIdsProvider(scopeKey)).toggle(id); };
  context.reorderPins = [c, scopeKey](int from, int to) {
    c->notifier(state::pinnedMetricIdsProvider(scopeKey)).reorder(from, to);
  };
  QPointer<TradesMetricsBanner> self(this);
  context.missingValue = [c, self](MetricId id, QWidget* parent) -> QWidget* {
    return new MetricAddButton(*c, id, [self, id](const RequirementOption& option) {
      if (self) self->addColumnsForMetric(id, option);
    }, 16, parent);
  };

  MetricBannerBody body{_editBar, _content, _strip, _panel};
  rebuildMetricBannerBody(body, _editBarSlot, _copyArea, *_model, _pins, breakdown, context, _expanded,
                          [this] { _exitPinEdit(); });
  _editBar = body.editBar;
  _content = body.content;
  _strip = body.strip;
  _panel = body.panel;

  _pinButton->setVisible(_expanded);
  static_cast<MetricsPinButton*>(_pinButton)->setEditing(editing);
  _toggle->setExpanded(_expanded);
  _refreshHeight();
}

void TradesMetricsBanner::_refreshHeight() {
  // The height follows the wrapped strip and the panel: cached hints of the old content
  // must not outlive it.
  for (QWidget* w = _content; w && w != this; w = w->parentWidget()) {
    if (w->layout()) w->layout()->invalidate();
    w->updateGeometry();  // drops the parent layout's cached height for this widget
  }
  layout()->invalidate();
  updateGeometry();
}

void TradesMetricsBanner::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (e->oldSize().width() != e->size().width()) QTimer::singleShot(0, this, [this] { _refreshHeight(); });
}

void TradesMetricsBanner::_enterPinEdit() {
  _container.notifier(state::pinEditModeProvider).set(true);
  setExpanded(true);
}

void TradesMetricsBanner::_exitPinEdit() {
  // The panel stays open.
  _container.notifier(state::pinEditModeProvider).set(false);
}

std::vector<MetricChipData> TradesMetricsBanner::copyList() const { return metricsCopyList(*_model, _expanded); }

QPoint TradesMetricsBanner::_toOverlayLocal(QPoint global) const {
  QWidget* layer = window();
  return layer ? layer->mapFromGlobal(global) : global;
}

void TradesMetricsBanner::_showTooltip() {
  if (!_tooltip) _tooltip = new MetricsTooltip(window());
  _redrawTooltip();
  _tooltip->show();
}

void TradesMetricsBanner::_redrawTooltip() {
  if (!_tooltip) return;
  _tooltip->setText(_addHoverCount > 0 ? QStringLiteral("Click to add column") : QStringLiteral("Click to copy metrics"));
  _tooltip->placeAt(_toOverlayLocal(_lastPointer));
}

void TradesMetricsBanner::_hideTooltip() {
  if (!_tooltip) return;
  _tooltip->hide();
  _tooltip->deleteLater();
  _tooltip = nullptr;
}

void TradesMetricsBanner::_copyMetrics(const std::vector<MetricChipData>& chips) {
  _hideTooltip();
  const std::string text = metricsCopyText(chips);
  if (auto clipboard = _container.read(state::clipboardProvider)) {
    try {
      clipboard->setText(text);  // not awaited: the toast shows whatever the outcome
    } catch (const std::exception& e) {
      debugLog("Metrics", std::string("copying to the clipboard failed: ") + e.what());
    }
  }
  if (QWidget* layer = window()) new CopiedToast(_toOverlayLocal(_lastPointer), layer);
}

void TradesMetricsBanner::_notice(const std::string& text) {
  if (!isLaidOutAndVisible(this)) return;
  showSnackBar(this, qs(text), kTradesMetricsBannerNoticeMs, colors::surface);
}

void TradesMetricsBanner::addColumnsForMetric(MetricId metric, const std::vector<std::string>& option) {
  QPointer<TradesMetricsBanner> self(this);
  _adds->enqueue(metric, option, [self](const std::string& text) {
    if (self) self->_notice(text);
  });
}

void TradesMetricsBanner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kBannerBackground);
}

}  // namespace vp

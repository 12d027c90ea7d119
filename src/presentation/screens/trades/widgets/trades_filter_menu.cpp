#include "presentation/screens/trades/widgets/trades_filter_menu.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QKeySequence>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "domain/utils/number_formatters.h"
#include "domain/utils/unicode.h"
#include "presentation/screens/connections/sync_progress_dialog.h"
#include "presentation/screens/trades/widgets/toolbar_glyphs.h"
#include "presentation/screens/trades/widgets/toolbar_icon_button.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/kit_glyphs.h"
#include "services/platform/qt_text.h"
#include "state/providers/broker_connections_provider.h"
#include "state/providers/broker_sync_provider.h"
#include "state/providers/manual_connections_provider.h"
#include "state/providers/sync_cooldown_provider.h"
#include "state/providers/trades_table_provider.h"
#include "state/providers/trades_table_view_state.h"

namespace vp {

namespace {

constexpr int kTradesFilterMenuMenuWidth = 260;
const char* const kAssetClasses[] = {"Stocks", "Futures", "Options", "Forex", "Crypto Spot", "Crypto Futures"};

QFont tradesFilterMenuGeist(int px, QFont::Weight weight = QFont::Normal) {
  QFont f(QStringLiteral("Geist"));
  f.setPixelSize(px);
  f.setWeight(weight);
  return f;
}

QString currencyText(const std::string& code) {
  return qs(trimUtf8(currencyIcon(code).value_or(std::string()) + " " + code));
}

QString withCount(QString label, const int* count) {
  if (count && *count >= 1) label += QStringLiteral(" (%1)").arg(*count);
  return label;
}

template <class Map, class Key>
const int* countIn(const state::AsyncValue<Map>* counts, const Key& key) {
  if (!counts || !counts->value) return nullptr;
  auto it = counts->value->find(key);
  return it == counts->value->end() ? nullptr : &it->second;
}

QString summaryOf(size_t selected, const QString& single) {
  if (selected == 0) return QStringLiteral("All");
  if (selected == 1) return single;
  return QStringLiteral("Multi (%1)").arg(selected);
}

template <class Set, class Holder>
std::function<void()> toggleIn(state::ProviderContainer& container, const Holder& holder, typename Set::value_type v) {
  auto* c = &container;
  return [c, &holder, v] {
    Set next = c->read(holder);
    if (!next.erase(v)) next.insert(v);
    c->notifier(holder).set(std::move(next));
  };
}

// The menu's panel keeps every click on it, a disabled row's included, from reaching the
// layer beneath, which would take it for a click outside.
class FilterMenuPanel : public QFrame {
 public:
  using QFrame::QFrame;

 protected:
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
};

std::optional<std::string> boundConnectionId(state::ProviderContainer& container) {
  const auto& sheet = container.read(state::currentSheetProvider);
  if (!sheet.value || !*sheet.value) return std::nullopt;
  const auto& id = (*sheet.value)->brokerConnectionId;
  if (!id || id->empty()) return std::nullopt;
  // Only a live connection that is not a file import's can sync: a sync of any other would
  // only end in an error.
  const auto& connections = container.read(state::brokerConnectionsProvider);
  if (!connections.value) return std::nullopt;
  for (const auto& c : *connections.value)
    if (c.id == *id) {
      if (c.isDeleted || c.status == state::kManualConnectionStatus) return std::nullopt;
      return id;
    }
  return std::nullopt;
}

}  // namespace

// ---- categories ------------------------------------------------------------------------

std::vector<FilterCategoryData> buildFilterCategories(state::ProviderContainer& container, bool withCounts) {
  std::vector<FilterCategoryData> out;
  auto* c = &container;

  {
    FilterCategoryData currency;
    currency.key = "currency";
    currency.label = QStringLiteral("Currency");
    const auto available = container.read(state::availableCurrenciesProvider);
    const auto effective = container.read(state::effectiveCurrencyProvider);
    for (const auto& code : available) {
      const bool checked = std::find(effective.begin(), effective.end(), code) != effective.end();
      currency.options.push_back({checked, currencyText(code), [c, code] {
                                    auto next = c->read(state::effectiveCurrencyProvider);
                                    auto it = std::find(next.begin(), next.end(), code);
                                    if (it != next.end()) {
                                      next.erase(it);
                                    } else {
                                      next.push_back(code);
                                    }
                                    c->notifier(state::selectedCurrencyProvider).set(std::move(next));
                                  }});
    }
    currency.disabled = available.empty();
    currency.active = !effective.empty();
    currency.summary = summaryOf(effective.size(), effective.empty() ? QString() : currencyText(effective.front()));
    out.push_back(std::move(currency));
  }
  {
    FilterCategoryData ctx;
    ctx.key = "ctx";
    ctx.label = QStringLiteral("Trade Context");
    const auto& selected = container.read(state::selectedContextProvider);
    const auto* counts = withCounts ? &container.read(state::tradeContextCountsProvider) : nullptr;
    for (const auto member : db::kTradeContexts) {
      const QString label = qs(std::string(db::tradeContextLabel(member)));
      ctx.options.push_back({selected.count(member) > 0, withCount(label, countIn(counts, member)),
                             toggleIn<state::ContextSet>(container, state::selectedContextProvider, member)});
    }
    ctx.active = !selected.empty();
    ctx.summary = summaryOf(selected.size(),
                            selected.empty() ? QString() : qs(std::string(db::tradeContextLabel(*selected.begin()))));
    out.push_back(std::move(ctx));
  }
  {
    FilterCategoryData source;
    source.key = "source";
    source.label = QStringLiteral("Source");
    const auto& selected = container.read(state::selectedSourceProvider);
    const auto* counts = withCounts ? &container.read(state::tradeSourceCountsProvider) : nullptr;
    for (const auto member : db::kTradeSources) {
      const QString label = qs(std::string(db::tradeSourceLabel(member)));
      source.options.push_back({selected.count(member) > 0, withCount(label, countIn(counts, member)),
                                toggleIn<state::SourceSet>(container, state::selectedSourceProvider, member)});
    }
    source.active = !selected.empty();
    source.summary = summaryOf(
        selected.size(), selected.empty() ? QString() : qs(std::string(db::tradeSourceLabel(*selected.begin()))));
    source.showSyncFooter = boundConnectionId(container).has_value();
    out.push_back(std::move(source));
  }
  {
    FilterCategoryData asset;
    asset.key = "asset";
    asset.label = QStringLiteral("Asset Class");
    const auto& selected = container.read(state::selectedAssetClassProvider);
    const auto* counts = withCounts ? &container.read(state::tradeAssetClassCountsProvider) : nullptr;
    for (const char* value : kAssetClasses) {
      asset.options.push_back({selected.count(value) > 0, withCount(QString::fromUtf8(value), countIn(counts, std::string(value))),
                               toggleIn<state::TextSet>(container, state::selectedAssetClassProvider, value)});
    }
    asset.disabled = !container.read(state::assetClassColumnIdProvider).has_value();
    asset.active = !selected.empty();
    asset.summary = summaryOf(selected.size(), selected.empty() ? QString() : qs(*selected.begin()));
    out.push_back(std::move(asset));
  }
  return out;
}

int activeFilterCategoryCount(const std::vector<FilterCategoryData>& categories) {
  return static_cast<int>(
      std::count_if(categories.begin(), categories.end(), [](const auto& c) { return c.active && !c.disabled; }));
}

int activeColumnFilterCount(state::ProviderContainer& container) {
  int n = 0;
  for (const auto& [key, text] : container.read(state::filterStateProvider))
    if (key != state::kLastNTradesKey && !text.empty()) ++n;
  return n;
}

FilterCategoriesWatch::FilterCategoriesWatch(state::ProviderContainer& container, std::function<void()> onChange,
                                             bool withCounts) {
  auto changed = [onChange](const auto&) { onChange(); };
  _subs.push_back(container.listen(state::availableCurrenciesProvider, changed));
  _subs.push_back(container.listen(state::effectiveCurrencyProvider, changed));
  _subs.push_back(container.listen(state::selectedContextProvider, changed));
  if (withCounts) _subs.push_back(container.listen(state::tradeContextCountsProvider, changed));
  _subs.push_back(container.listen(state::selectedSourceProvider, changed));
  if (withCounts) _subs.push_back(container.listen(state::tradeSourceCountsProvider, changed));
  _subs.push_back(container.listen(state::assetClassColumnIdProvider, changed));
  _subs.push_back(container.listen(state::selectedAssetClassProvider, changed));
  if (withCounts) _subs.push_back(container.listen(state::tradeAssetClassCountsProvider, changed));
  _subs.push_back(container.listen(state::currentSheetProvider, changed));
}

FilterMenuGeometry filterMenuGeometry(const QRect& anchor, QSize window) {
  FilterMenuGeometry g;
  const int wanted = anchor.x() + anchor.width() - kTradesFilterMenuMenuWidth;
  g.left = std::max(8, std::min(wanted, window.width() - (kTradesFilterMenuMenuWidth + 8)));
  const int anchorBottom = anchor.y() + anchor.height();
  g.top = anchorBottom + 6;
  g.maxHeight = std::max(0, window.height() - anchorBottom - 22);
  return g;
}

// ---- badge and buttons ------------------------------------------------------------------

FilterCountBadge::FilterCountBadge(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("vpFilterCountBadge"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setCount(0);
}

void FilterCountBadge::setCount(int count) {
  _count = count;
  const int text = QFontMetrics(tabularFont(tradesFilterMenuGeist(9, QFont::Bold))).horizontalAdvance(QString::number(count));
  setFixedSize(std::max(14, text + 2 * 3), 14);
  setVisible(count >= 1);
  update();
}

void FilterCountBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colors::windowBackground, 1.5));
  p.setBrush(colors::accent);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 7, 7);
  p.setFont(tabularFont(tradesFilterMenuGeist(9, QFont::Bold)));
  p.setPen(Qt::black);
  p.drawText(rect(), Qt::AlignCenter, QString::number(_count));
}

FilterIconButton::FilterIconButton(state::ProviderContainer& container, QWidget* parent)
    : KitControl(parent), _container(container) {
  setObjectName(QStringLiteral("vpFilterIconButton"));
  setFixedSize(32, 32);
  _subs.push_back(_container.listen(state::filterPanelOpenProvider, [this](bool) { _refresh(); }));
  _subs.push_back(_container.listen(state::filterStateProvider, [this](const auto&) { _refresh(); }));
  _refresh();
}

void FilterIconButton::_refresh() {
  _open = _container.read(state::filterPanelOpenProvider);
  _count = activeColumnFilterCount(_container);
  const QString keys = QStringLiteral(" (") + QKeySequence(Qt::CTRL | Qt::Key_F).toString(QKeySequence::NativeText) + QLatin1Char(')');
  setToolTip((_count == 0 ? QStringLiteral("Filter") : QStringLiteral("Filter (%1 active)").arg(_count)) + keys);
  setAccessibleName(_count == 0 ? QStringLiteral("Filter") : QStringLiteral("Filter (%1 active)").arg(_count));
  update();
}

bool FilterIconButton::highlighted() const { return _open || _count > 0; }
bool FilterIconButton::filled() const { return _open; }
QColor FilterIconButton::iconColor() const { return highlighted() ? colors::accent : colors::secondaryText; }

void FilterIconButton::tapped() { _container.notifier(state::filterPanelOpenProvider).set(!_open); }

void FilterIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (hoverProgress() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(mix(QColor(Qt::transparent), colors::withOpacity(colors::accent, 0.18), hoverProgress()));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  paintToolbarGlyph(p, _open ? ToolbarGlyph::funnelFilled : ToolbarGlyph::funnelOutlined, QRectF(7, 7, 18, 18),
                    iconColor());
  if (_count > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::accent);
    p.drawEllipse(QRectF(width() - 4 - 7, 4, 7, 7));
  }
}

FilterPopupButton::FilterPopupButton(state::ProviderContainer& container, QWidget* syncContext, QWidget* parent)
    : QWidget(parent), _container(container), _syncContext(syncContext ? syncContext : this) {
  setObjectName(QStringLiteral("vpFilterPopupButton"));
  setFixedSize(28, 28);
  _button = new ToolbarIconButton(ToolbarGlyph::tune, [this] { toggle(); }, 28, 16, this);
  _button->setToolTip(QStringLiteral("Filters"));
  _badge = new FilterCountBadge(this);
  // The badge counts selected categories only: the per-option counts, a pass over every
  // trade of the sheet, wait until the menu opens.
  _watch = std::make_unique<FilterCategoriesWatch>(_container, [this] { _refresh(); }, /*withCounts=*/false);
  _refresh();
}

FilterPopupButton::~FilterPopupButton() {
  _watch.reset();
  delete _menu.data();
}

void FilterPopupButton::_refresh() {
  const int active = activeFilterCategoryCount(buildFilterCategories(_container, /*withCounts=*/false));
  _button->setColor(_menu || active > 0 ? colors::accent : colors::secondaryText);
  _badge->setCount(active);
  _badge->move(width() - _badge->width(), 0);
  _badge->raise();
}

void FilterPopupButton::toggle() {
  if (_menu) {
    closeMenu();
  } else {
    openMenu();
  }
}

void FilterPopupButton::openMenu() {
  if (_menu || !isLaidOutAndVisible(this)) return;
  const QRect anchor(mapToGlobal(QPoint(0, 0)), size());
  _menu = new FilterMenuLayer(this, _container, anchor, [this] { closeMenu(); }, _syncContext);
  _refresh();
}

void FilterPopupButton::closeMenu() {
  if (!_menu) return;
  FilterMenuLayer* menu = _menu;
  _menu = nullptr;
  menu->hide();
  menu->deleteLater();
  _refresh();
}

// ---- the menu ----------------------------------------------------------------------------

FilterMenuLayer::FilterMenuLayer(QWidget* context, state::ProviderContainer& container, QRect anchorGlobal,
                                 std::function<void()> close, QPointer<QWidget> syncContext)
    : OverlayLayer(context), _container(container), _anchor(anchorGlobal), _close(std::move(close)),
      _syncContext(std::move(syncContext)) {
  setObjectName(QStringLiteral("vpFilterMenuLayer"));
  setOutsideClickHandler([this] {
    if (_close) _close();
  });
  _panel = new FilterMenuPanel(this);
  _panel->setObjectName(QStringLiteral("vpFilterMenuPanel"));
  _panel->setFixedWidth(kTradesFilterMenuMenuWidth);
  _panel->setStyleSheet(QStringLiteral("#vpFilterMenuPanel { background: %1; border-radius: 10px; }")
                            .arg(colors::elevated.name()));
  auto* shadow = new QGraphicsDropShadowEffect(_panel);
  shadow->setColor(QColor(0, 0, 0, 110));
  shadow->setOffset(0, 4);
  shadow->setBlurRadius(16);
  _panel->setGraphicsEffect(shadow);
  auto* box = new QVBoxLayout(_panel);
  box->setContentsMargins(0, 0, 0, 0);
  _scroll = new QScrollArea(_panel);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  box->addWidget(_scroll);
  _watch = std::make_unique<FilterCategoriesWatch>(_container, [this] { _scheduleRebuild(); });
  rebuild();
  _panel->show();
  setFocusPolicy(Qt::StrongFocus);
  setFocus(Qt::PopupFocusReason);
}

FilterMenuLayer::~FilterMenuLayer() = default;

void FilterMenuLayer::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    e->accept();
    if (_close) _close();
    return;
  }
  e->ignore();
}

void FilterMenuLayer::resizeEvent(QResizeEvent* e) {
  OverlayLayer::resizeEvent(e);
  _place();
}

void FilterMenuLayer::toggleExpanded(const std::string& key) {
  if (!_expanded.erase(key)) _expanded.insert(key);
  _scheduleRebuild();
}

void FilterMenuLayer::_scheduleRebuild() {
  if (_rebuildQueued) return;
  _rebuildQueued = true;
  // Rows are rebuilt after the tap that changed them has finished.
  QTimer::singleShot(0, this, [this] { rebuild(); });
}

void FilterMenuLayer::rebuild() {
  _rebuildQueued = false;
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("vpFilterMenuContent"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(4, 4, 4, 4);
  column->setSpacing(0);
  for (const auto& category : buildFilterCategories(_container)) {
    const bool expanded = _expanded.count(category.key) > 0;
    std::function<void()> onTap;
    if (!category.disabled) onTap = [this, key = category.key] { toggleExpanded(key); };
    auto* row = new FilterCategoryRow(category, expanded, std::move(onTap), content);
    row->setObjectName(qs("vpFilterCategory_" + category.key));
    column->addSpacing(1);
    column->addWidget(row);
    column->addSpacing(1);
    if (expanded && !category.disabled) {
      for (const auto& option : category.options) {
        auto* optionRow = new FilterOptionRow(option, content);
        optionRow->setObjectName(qs("vpFilterOption_" + category.key));
        column->addSpacing(1);
        column->addWidget(optionRow);
        column->addSpacing(1);
      }
      if (category.showSyncFooter) {
        column->addSpacing(2);
        auto* divider = new QFrame(content);
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: %1;").arg(colors::divider.name()));
        column->addWidget(divider);
        column->addWidget(new SourceDropdownFooter(_container, _close, _syncContext, content));
      }
    }
    column->addSpacing(4);
  }
  column->addStretch(1);
  QWidget* old = _scroll->takeWidget();
  _scroll->setWidget(content);
  _content = content;
  if (old) old->deleteLater();
  _place();
}

void FilterMenuLayer::_place() {
  if (!_panel || !_content) return;
  const QRect anchor(mapFromGlobal(_anchor.topLeft()), _anchor.size());
  const FilterMenuGeometry g = filterMenuGeometry(anchor, size());
  const int wanted = _content->sizeHint().height();
  _panel->setGeometry(g.left, g.top, kTradesFilterMenuMenuWidth, std::min(wanted, g.maxHeight));
  _panel->raise();
}

FilterCategoryRow* FilterMenuLayer::categoryRow(const std::string& key) const {
  if (!_content) return nullptr;
  return _content->findChild<FilterCategoryRow*>(qs("vpFilterCategory_" + key));
}

std::vector<FilterOptionRow*> FilterMenuLayer::optionRows(const std::string& key) const {
  std::vector<FilterOptionRow*> out;
  if (!_content) return out;
  for (auto* row : _content->findChildren<FilterOptionRow*>(qs("vpFilterOption_" + key))) out.push_back(row);
  return out;
}

SourceDropdownFooter* FilterMenuLayer::syncFooter() const {
  return _content ? _content->findChild<SourceDropdownFooter*>() : nullptr;
}

// ---- rows ----------------------------------------------------------------------------------

FilterCategoryRow::FilterCategoryRow(const FilterCategoryData& category, bool expanded, std::function<void()> onTap,
                                     QWidget* parent)
    : KitControl(parent), _label(category.label), _summary(category.summary), _active(category.active),
      _disabled(category.disabled || !onTap), _expanded(expanded), _onTap(std::move(onTap)) {
  setFixedHeight(28);
  refreshInteractivity();
}

QString FilterCategoryRow::summaryText() const { return _disabled ? QStringLiteral("—") : _summary; }
QColor FilterCategoryRow::summaryColor() const {
  if (_disabled) return colors::disabledText;
  return _active ? colors::accent : colors::secondaryText;
}
QColor FilterCategoryRow::labelColor() const { return _disabled ? colors::disabledText : colors::text; }

void FilterCategoryRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (_expanded && !_disabled) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::accent, 0.10));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  const int right = width() - 10;
  const QRectF chevron(right - 14, (height() - 14) / 2.0, 14, 14);
  paintGlyph(p, _expanded ? Glyph::chevronUp : Glyph::chevronDown, chevron,
             _disabled ? colors::disabledText : colors::secondaryText);
  const QFont summaryFont = tradesFilterMenuGeist(11);
  const QFontMetrics sm(summaryFont);
  const QString summary = sm.elidedText(summaryText(), Qt::ElideRight, 130);
  const int summaryWidth = sm.horizontalAdvance(summary);
  const int summaryRight = static_cast<int>(chevron.left()) - 6;
  p.setFont(summaryFont);
  p.setPen(summaryColor());
  p.drawText(QRect(summaryRight - summaryWidth, 0, summaryWidth, height()), Qt::AlignVCenter | Qt::AlignRight, summary);
  const QFont labelFont = tradesFilterMenuGeist(12);
  const int labelWidth = std::max(0, summaryRight - summaryWidth - 8 - 10);
  p.setFont(labelFont);
  p.setPen(labelColor());
  p.drawText(QRect(10, 0, labelWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(labelFont).elidedText(_label, Qt::ElideRight, labelWidth));
}

FilterOptionRow::FilterOptionRow(FilterOptionData option, QWidget* parent)
    : KitControl(parent), _option(std::move(option)) {
  setFixedHeight(28);
  refreshInteractivity();
}

void FilterOptionRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (hovered()) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::accent, 0.10));
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  if (_option.checked) paintGlyph(p, Glyph::check, QRectF(11, (height() - 14) / 2.0, 14, 14), colors::accent);
  const int x = 10 + 16 + 6;
  const QFont f = tradesFilterMenuGeist(12, _option.checked ? QFont::Medium : QFont::Normal);
  p.setFont(f);
  p.setPen(_option.checked ? colors::accent : colors::text);
  const int w = std::max(0, width() - x - 10);
  p.drawText(QRect(x, 0, w, height()), Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(f).elidedText(_option.label, Qt::ElideRight, w));
}

// ---- sync footer -----------------------------------------------------------------------------

namespace {

class SyncNowButton : public KitControl {
 public:
  SyncNowButton(std::function<void()> onTap, QWidget* parent) : KitControl(parent), _onTap(std::move(onTap)) {}
  void set(bool enabled, bool syncing) {
    _enabled = enabled;
    _syncing = syncing;
    const QFont f = tradesFilterMenuGeist(11, QFont::DemiBold);
    setFixedSize(8 + 13 + 6 + QFontMetrics(f).horizontalAdvance(text()) + 8, 5 + 15 + 5);
    refreshInteractivity();
    update();
  }
  bool enabled() const { return _enabled; }
  bool syncing() const { return _syncing; }
  QString text() const { return _syncing ? QStringLiteral("Syncing…") : QStringLiteral("Sync Now"); }
  QColor color() const { return _enabled ? colors::accent : colors::secondaryText; }

 protected:
  bool acceptsPointer() const override { return _enabled; }
  void tapped() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = color();
    p.setPen(QPen(colors::withOpacity(c, 0.5), 1));
    p.setBrush(colors::withOpacity(c, 0.10));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    paintToolbarGlyph(p, _syncing ? ToolbarGlyph::hourglass : ToolbarGlyph::syncArrow,
                      QRectF(8, (height() - 13) / 2.0, 13, 13), c);
    p.setFont(tradesFilterMenuGeist(11, QFont::DemiBold));
    p.setPen(c);
    p.drawText(QRect(8 + 13 + 6, 0, width() - (8 + 13 + 6), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  }

 private:
  std::function<void()> _onTap;
  bool _enabled = true;
  bool _syncing = false;
};

}  // namespace

SourceDropdownFooter::SourceDropdownFooter(state::ProviderContainer& container, std::function<void()> closeMenu,
                                           QPointer<QWidget> syncContext, QWidget* parent)
    : QWidget(parent), _container(container), _closeMenu(std::move(closeMenu)), _syncContext(std::move(syncContext)) {
  setObjectName(QStringLiteral("vpSourceDropdownFooter"));
  auto* box = new QHBoxLayout(this);
  box->setContentsMargins(6, 6, 6, 6);
  _button = new SyncNowButton(
      [this] {
        const std::string id = _connectionId;
        QPointer<QWidget> context = _syncContext;
        state::ProviderContainer* c = &_container;
        if (_closeMenu) _closeMenu();
        if (context && !id.empty()) runBrokerSync(context, *c, id);
      },
      this);
  _button->setObjectName(QStringLiteral("vpSyncNowButton"));
  box->addWidget(_button);
  box->addStretch(1);
  _subs.push_back(_container.listen(state::currentSheetProvider, [this](const auto&) { _refresh(); }));
  _subs.push_back(_container.listen(state::isSyncingProvider, [this](bool) { _refresh(); }));
  _refresh();
}

void SourceDropdownFooter::_refresh() {
  const auto id = boundConnectionId(_container);
  if (!id) {
    _connectionId.clear();
    _cooldownSub.cancel();
    setVisible(false);
    setFixedHeight(0);
    return;
  }
  if (*id != _connectionId) {
    _connectionId = *id;
    _cooldownSub = _container.listen(state::syncCooldownRemainingProvider(_connectionId),
                                     [this](const auto&) { _refresh(); });
  }
  setMinimumHeight(0);
  setMaximumHeight(QWIDGETSIZE_MAX);
  setVisible(true);
  const bool syncing = _container.read(state::isSyncingProvider);
  const auto remaining = _container.read(state::syncCooldownRemainingProvider(_connectionId));
  const bool coolingDown = remaining.count() > 0;
  static_cast<SyncNowButton*>(_button)->set(!syncing && !coolingDown, syncing);
  _button->setToolTip(coolingDown ? QStringLiteral("Manual sync available in ") +
                                        qs(state::formatCooldownRemaining(remaining)) +
                                        QStringLiteral(" (once every 30 min)")
                                  : QStringLiteral("Sync trades from broker"));
}

bool SourceDropdownFooter::syncEnabled() const { return static_cast<SyncNowButton*>(_button)->enabled(); }
QString SourceDropdownFooter::buttonText() const { return static_cast<SyncNowButton*>(_button)->text(); }
QString SourceDropdownFooter::tooltipText() const { return _button->toolTip(); }
bool SourceDropdownFooter::showsHourglass() const { return static_cast<SyncNowButton*>(_button)->syncing(); }
QColor SourceDropdownFooter::buttonColor() const { return static_cast<SyncNowButton*>(_button)->color(); }

void runBrokerSync(QWidget* context, state::ProviderContainer& container, const std::string& connectionId) {
  if (!context) return;
  QPointer<QWidget> guard(context);
  showSyncProgressDialog(context, container);
  try {
    (void)container.notifier(state::brokerConnectionsNotifierProvider).syncConnection(connectionId);
  } catch (const std::exception& e) {
    if (guard) showSnackBar(guard, QStringLiteral("Sync error: ") + qs(e.what()), SnackKind::failure);
  }
}

}  // namespace vp

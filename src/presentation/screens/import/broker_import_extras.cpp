/*
 * Shows the options a broker's import offers before it runs: a timezone for each panel and, for
 * Tradovate and NinjaTrader, a commission plan. The choices live in the container's option
 * providers and not in the widgets. A pick goes to a provider's notifier, the subscription made in
 * the constructor reports the change, and rebuild then replaces the content from the stored state.
 * Both the plan change and the rebuild wait for the event loop, so that a control is not deleted
 * while its own callback is running.
 */
#include "presentation/screens/import/broker_import_extras.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "presentation/screens/import/broker_import_timezone_row.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/styled_dropdown.h"
#include "state/providers/broker_import_options_provider.h"
#include "state/providers/datetime_settings_provider.h"

namespace vp {

namespace {

const char* kPlanZoneHint =
    "Default = Settings → Display Timezone. Override only if your machine differs from the broker TZ.";
// Both of Tradovate's files write wall-clock times without a zone.
const char* kTradovateZoneHint =
    "Orders and Position History times are read in this timezone. Default = Settings → Display Timezone. Override "
    "only if your machine differs from the broker TZ.";

// The texts are UTF-8 with arrows and dashes in them, so they have to be turned into a QString
// with fromUtf8.
const char* zoneHint(ImportExtrasPanel panel) {
  switch (panel) {
    case ImportExtrasPanel::lightspeed:
      return "Lightspeed's blotter writes execution times in the local timezone of the machine that ran the export, "
             "without a tag on the row. Pick that timezone so trades land at the right hour. Default uses Settings → "
             "Display Timezone.";
    case ImportExtrasPanel::oanda:
      return "OANDA exports timestamps in the timezone of the machine you used. Pick that timezone to make sure trades "
             "land at the right time. Default uses Settings → Display Timezone, or the CSV row tag (CDT, EDT, UTC…) "
             "if it's recognised.";
    case ImportExtrasPanel::tradingView:
      return "TradingView exports timestamps in the timezone of the machine that did the export, with no zone marker "
             "in the row. Pick that timezone so trades land at the right hour. Default uses Settings → Display "
             "Timezone.";
    case ImportExtrasPanel::tradovate:
      return kTradovateZoneHint;
    case ImportExtrasPanel::webull:
      return "Webull's CSV writes Filled Time in Eastern Time (EDT/EST). Pick a different timezone here if your "
             "account exports differently. Default uses Settings → Display Timezone.";
    // NinjaTrader gets this text. A wallClock panel would land here too, but rebuild shows the
    // note from its extras instead and does not ask.
    default:
      return kPlanZoneHint;
  }
}

QLabel* hint(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPixelSize(11);
  label->setFont(f);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colors::secondaryText.name()));
  return label;
}

// Works for any notifier with a nested Plan type that has these four values, a state().plan and a
// setPlan. PlanX supplies the label for a plan.
template <class PlanX, class Notifier>
QWidget* planDropdown(Notifier& notifier, QWidget* parent) {
  using Plan = typename Notifier::Plan;
  QList<StyledDropdownItem> items;
  for (Plan plan : {Plan::skip, Plan::free, Plan::monthly, Plan::lifetime})
    items.push_back({QVariant(static_cast<int>(plan)), QString::fromUtf8(PlanX::label(plan).data())});
  auto* dropdown = new StyledDropdown(
      QVariant(static_cast<int>(notifier.state().plan)), items,
      [&notifier](const QVariant& v) {
        // The item's value is the enum's integer, as stored in the loop above, so the cast back
        // gives the same plan. notifier is held by reference here and in the queued call, and has
        // to outlive both.
        const Plan plan = static_cast<Plan>(v.toInt());
        // After the list has closed: the change rebuilds this panel.
        QTimer::singleShot(0, [&notifier, plan] { notifier.setPlan(plan); });
      },
      /*isCompact=*/true, std::nullopt, parent);
  dropdown->setFixedWidth(220);
  return dropdown;
}

}  // namespace

BrokerImportExtras::BrokerImportExtras(ImportPresetExtras extras, state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _extras(std::move(extras)), _container(container) {
  setObjectName(QStringLiteral("vpBrokerImportExtras"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setAlignment(Qt::AlignTop);
  // The parameter is generic because each provider reports a different state type. The timer has
  // this panel as its context, so a rebuild still waiting is dropped when the panel is destroyed.
  // The outer lambda holds a plain this, so the subscription must not outlive the panel.
  auto onChange = [this](const auto&) {
    QPointer<BrokerImportExtras> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self) self->rebuild();
    });
  };
  using namespace state;
  // One provider is watched, the one that belongs to this panel. A new panel kind needs a case
  // here, in currentZone and in setZone; if it lacks this one, picks are stored but the panel does
  // not redraw.
  switch (_extras.panel) {
    case ImportExtrasPanel::tradovate: _subscription = container.listen(tradovateImportOptionsProvider, onChange); break;
    case ImportExtrasPanel::ninjaTrader: _subscription = container.listen(ninjatraderImportOptionsProvider, onChange); break;
    case ImportExtrasPanel::lightspeed: _subscription = container.listen(lightspeedImportOptionsProvider, onChange); break;
    case ImportExtrasPanel::oanda: _subscription = container.listen(oandaImportOptionsProvider, onChange); break;
    case ImportExtrasPanel::tradingView: _subscription = container.listen(tradingViewImportOptionsProvider, onChange); break;
    case ImportExtrasPanel::webull: _subscription = container.listen(webullImportOptionsProvider, onChange); break;
    case ImportExtrasPanel::wallClock:
      // The wallClock provider is chosen by _extras.key. Listening, reading and writing must use
      // the same key, or a pick would go to options this panel does not show.
      _subscription = container.listen(wallClockImportOptionsProvider(_extras.key), onChange);
      break;
  }
  // The first build runs at once, after the outer layout was made, since rebuild adds its content
  // to layout().
  rebuild();
}

// An empty result means that the user has picked no zone. The raw choice is returned, without the
// fallback to the display timezone.
std::optional<std::string> BrokerImportExtras::currentZone() {
  using namespace state;
  switch (_extras.panel) {
    case ImportExtrasPanel::tradovate: return _container.read(tradovateImportOptionsProvider).timezoneId;
    case ImportExtrasPanel::ninjaTrader: return _container.read(ninjatraderImportOptionsProvider).timezoneId;
    case ImportExtrasPanel::lightspeed: return _container.read(lightspeedImportOptionsProvider).timezoneId;
    case ImportExtrasPanel::oanda: return _container.read(oandaImportOptionsProvider).timezoneId;
    case ImportExtrasPanel::tradingView: return _container.read(tradingViewImportOptionsProvider).timezoneId;
    case ImportExtrasPanel::webull: return _container.read(webullImportOptionsProvider).timezoneId;
    case ImportExtrasPanel::wallClock: return _container.read(wallClockImportOptionsProvider(_extras.key)).timezoneId;
  }
  return std::nullopt;
}

void BrokerImportExtras::setZone(const std::string& picked) {
  using namespace state;
  // The pseudo-zone "auto" clears the choice.
  const std::optional<std::string> zone = picked == "auto" ? std::nullopt : std::optional<std::string>(picked);
  // Only the provider is written; the row on screen changes when the listener's queued rebuild
  // runs.
  switch (_extras.panel) {
    case ImportExtrasPanel::tradovate: _container.notifier(tradovateImportOptionsProvider).setTimezone(zone); break;
    case ImportExtrasPanel::ninjaTrader: _container.notifier(ninjatraderImportOptionsProvider).setTimezone(zone); break;
    case ImportExtrasPanel::lightspeed: _container.notifier(lightspeedImportOptionsProvider).setTimezone(zone); break;
    case ImportExtrasPanel::oanda: _container.notifier(oandaImportOptionsProvider).setTimezone(zone); break;
    case ImportExtrasPanel::tradingView: _container.notifier(tradingViewImportOptionsProvider).setTimezone(zone); break;
    case ImportExtrasPanel::webull: _container.notifier(webullImportOptionsProvider).setTimezone(zone); break;
    case ImportExtrasPanel::wallClock:
      _container.notifier(wallClockImportOptionsProvider(_extras.key)).setTimezone(zone);
      break;
  }
}

void BrokerImportExtras::rebuild() {
  using namespace state;
  // Deleting null does nothing, which covers the first build. Later the old content and its
  // children go at once, and Qt takes them out of the layout. That is why rebuild must not be
  // called straight from a callback of one of those children.
  delete _content;
  _content = new QWidget(this);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  // These two panels are the ones whose options carry a plan; the others start with the timezone
  // row.
  const bool planned = _extras.panel == ImportExtrasPanel::tradovate || _extras.panel == ImportExtrasPanel::ninjaTrader;
  if (planned) {
    auto* caption = new QLabel(QStringLiteral("Commission plan"), _content);
    QFont f = caption->font();
    f.setPixelSize(12);
    caption->setFont(f);
    caption->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colors::secondaryText.name()));
    column->addWidget(caption);
    if (_extras.panel == ImportExtrasPanel::tradovate)
      column->addWidget(planDropdown<TradovatePlanX>(_container.notifier(tradovateImportOptionsProvider), _content));
    else
      column->addWidget(planDropdown<NinjaTraderPlanX>(_container.notifier(ninjatraderImportOptionsProvider), _content));
    column->addWidget(hint(QStringLiteral("Used only when the file has no Commissions column."), _content));
  }
  // The row gets both the user's own choice, which may be empty, and the zone that
  // resolveBrokerImportTimezone returns for it.
  const std::optional<std::string> zone = currentZone();
  const std::string display = _container.read(dateTimeSettingsProvider).displayTimezone;
  // The row's callback checks this pointer, so a pick that arrives after the panel was destroyed
  // does nothing.
  QPointer<BrokerImportExtras> self(this);
  _row = new BrokerImportTimezoneRow(
      zone, display, [self](const std::string& picked) { if (self) self->setZone(picked); },
      resolveBrokerImportTimezone(_container, zone), _content);
  column->addWidget(_row);
  const QString text = _extras.panel == ImportExtrasPanel::wallClock ? QString::fromStdString(_extras.note)
                                                                      : QString::fromUtf8(zoneHint(_extras.panel));
  column->addWidget(hint(text, _content));
  layout()->addWidget(_content);
}

// The new panel belongs to parent, or to the caller when parent is null. extras is copied into it,
// but container has to stay alive as long as the panel, because later picks and rebuilds go on
// using it.
QWidget* buildImportExtrasPanel(const ImportPresetExtras& extras, state::ProviderContainer& container, QWidget* parent) {
  return new BrokerImportExtras(extras, container, parent);
}

}  // namespace vp

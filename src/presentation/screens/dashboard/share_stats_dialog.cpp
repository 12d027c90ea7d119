/*
 * Builds the stats share dialog from the dashboard's provider values and exports its card as a
 * PNG. The values are read once into a StatsCardInputs that the dialog then owns, so later
 * dashboard changes don't reach an open card. Chip taps edit those inputs and end in _refresh,
 * which pushes them to the chips, the card and the preview height. A busy flag spans the export,
 * and its callback clears the flag and closes the dialog after a successful save.
 */
#include "presentation/screens/dashboard/share_stats_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "presentation/screens/dashboard/share_stats_card_rules.h"
#include "presentation/screens/trades/widgets/share_card_common.h"
#include "presentation/screens/trades/widgets/share_trade_card_rules.h"
#include "presentation/utils/qt_save_file_dialog.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "services/platform/qt_text.h"
#include "state/providers/broker_connections_provider.h"
#include "state/providers/dashboard_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/profile_provider.h"
#include "state/providers/trades_table_currency.h"

namespace vp {

namespace {

QLabel* shareStatsDialogCaption(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setFont(shareFont(11, 600));
  l->setStyleSheet(QStringLiteral("color: #9E9EA3;"));
  return l;
}

}  // namespace

ShareStatsDialog::ShareStatsDialog(StatsCardInputs inputs, std::shared_ptr<SaveFileDialog> saveDialog,
                                   std::function<void()> close, QWidget* parent)
    : QWidget(parent), _in(std::move(inputs)), _saveDialog(std::move(saveDialog)), _close(std::move(close)) {
  setObjectName(QStringLiteral("vpShareStatsDialog"));
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#vpShareStatsDialog { background: #131519; border-radius: 12px; }"));
  setMaximumWidth(560);
  // The caller's showRisk and format are overwritten here, so showPnl alone decides the starting
  // mode and exactly one side is on.
  _in.showRisk = !_in.showPnl;
  _in.format = QStringLiteral("1:1");

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(0);
  auto* title = new QLabel(QStringLiteral("Share Stats Card"), this);
  title->setFont(shareFont(16, 600));
  title->setStyleSheet(QStringLiteral("color: #F5F5F7;"));
  column->addWidget(title);
  column->addSpacing(16);

  auto* strip = new QHBoxLayout;
  strip->setSpacing(0);
  strip->addWidget(shareStatsDialogCaption(QStringLiteral("Mode"), this));
  strip->addSpacing(8);
  // _refresh finds chips by position: 0 is risk, 1 is money, and the formats follow from 2.
  // Another chip pushed ahead of these would shift that mapping.
  _chips.push_back(new ShareSegChip(QStringLiteral("Risk"), _in.showRisk, [this] { tapRisk(); }, this));
  strip->addWidget(_chips.back());
  strip->addSpacing(4);
  _chips.push_back(new ShareSegChip(QStringLiteral("$"), _in.showPnl, [this] { tapPnl(); }, this));
  strip->addWidget(_chips.back());
  strip->addSpacing(14);
  auto* line = new QWidget(this);
  line->setFixedSize(1, 18);
  line->setStyleSheet(QStringLiteral("background: #262A32;"));
  strip->addWidget(line);
  strip->addSpacing(14);
  strip->addWidget(shareStatsDialogCaption(QStringLiteral("Format"), this));
  strip->addSpacing(8);
  for (const auto& f : shareCardFormats()) {
    const QString key = QString::fromLatin1(f.key);
    // The key is captured by value because the loop variable is gone by the time the chip is
    // tapped.
    _chips.push_back(new ShareSegChip(key, key == _in.format, [this, key] { chooseFormat(key); }, this));
    strip->addWidget(_chips.back());
    strip->addSpacing(4);
  }
  strip->addStretch(1);
  column->addLayout(strip);
  column->addSpacing(16);

  _card = new StatsCardContent;
  _scroll = addShareCardPreview(column, this, _card, 480);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  buttons->addWidget(new SecondaryButton(QStringLiteral("Cancel"), [this] { if (_close) _close(); }, this));
  _primary = new PrimaryButton(QStringLiteral("Save as PNG"), {}, this);
  _primary->setIcon(Glyph::save);
  buttons->addWidget(_primary);
  column->addLayout(buttons);
  // Both calls use members created above: _setBusy needs _primary and installs its save action,
  // and _refresh needs the chips, the card and the scroll area.
  _setBusy(false);
  _refresh();
}

void ShareStatsDialog::_setBusy(bool busy) {
  _busy = busy;
  _primary->setLoading(busy);
  // While busy the button has no action, and save() checks the flag too because it is public and
  // can be called directly.
  _primary->setOnPressed(busy ? std::function<void()>() : [this] { save(); });
}

// With both sides on, a tap leaves money alone; with risk alone, it changes nothing.
void ShareStatsDialog::tapRisk() {
  // At least one side stays selected.
  if (!_in.showRisk)
    _in.showRisk = true;
  else if (_in.showPnl)
    _in.showRisk = false;
  _refresh();
}

// Mirror of tapRisk: with both sides on a tap leaves risk alone, and with money alone it changes
// nothing.
void ShareStatsDialog::tapPnl() {
  if (!_in.showPnl)
    _in.showPnl = true;
  else if (_in.showRisk)
    _in.showPnl = false;
  _refresh();
}

void ShareStatsDialog::chooseFormat(const QString& key) {
  _in.format = key;
  _refresh();
}

void ShareStatsDialog::_refresh() {
  _chips[0]->setSelected(_in.showRisk);
  _chips[1]->setSelected(_in.showPnl);
  for (size_t i = 2; i < _chips.size(); ++i) _chips[i]->setSelected(_chips[i]->label() == _in.format);
  // The inputs go in before height() is read, so the preview is sized from the updated card. A
  // card of 500 gives a height of 502, and one of 900 is capped at 720.
  _card->setInputs(_in);
  _scroll->setFixedHeight(std::min(_card->height() + 2, 720));
}

void ShareStatsDialog::save() {
  if (_busy) return;
  _setBusy(true);
  // The callback may run after the dialog has been destroyed; the QPointer is null by then and the
  // callback returns without touching it.
  QPointer<ShareStatsDialog> self(this);
  exportShareCardPng(this, _card, _saveDialog, "Save Stats Card", "vorn-plix-stats.png", "Stats card saved",
                     [self](const ExportOutcome& outcome) {
                       if (!self) return;
                       // The message goes to the parent when there is one, so it isn't tied to a
                       // dialog that is about to close.
                       showShareOutcome(self->parentWidget() ? self->parentWidget() : self.data(), outcome);
                       // Busy is cleared before _close, which may end the dialog's life. An
                       // outcome other than exported leaves the dialog open for another try.
                       self->_setBusy(false);
                       if (outcome.kind == ExportOutcome::Kind::exported && self->_close) self->_close();
                     });
}

void showShareStatsDialog(QWidget* context, state::ProviderContainer& container, std::function<void()> onClosed) {
  StatsCardInputs in;
  in.summary = container.read(state::dashboardSummaryProvider);
  in.equity = container.read(state::dashboardEquityCurveProvider);
  const auto trades = container.read(state::dashboard::filteredTradeStatsProvider);
  // A null trades result is treated as an empty list, which gives the "No trades" text.
  in.dateRange = statsCardDateRange(trades ? *trades : std::vector<TradeStats>{},
                                    container.read(state::dateTimeFormatterProvider));
  if (const auto* profile = container.read(state::profileProvider).valueOrNull())
    if (*profile && (*profile)->displayName) in.username = qs(*(*profile)->displayName);
  in.showPnl = container.read(state::dashboardMetricModeProvider) == MetricMode::pnl;
  in.currency = container.read(state::activeCurrencySymbolProvider);
  in.rithmic = container.read(state::currentSheetIsRithmicProvider);
  // With no widget to show the dialog over, onClosed still runs, so the caller gets its end
  // signal.
  if (!context) {
    if (onClosed) onClosed();
    return;
  }
  // The builder captures the local inputs by reference and moves them out, so it has to run before
  // this function returns, and only once.
  showBlurredDialog(
      context,
      [&in, context](const DialogClose& close) -> QWidget* {
        auto save = std::make_shared<QtSaveFileDialog>(context->window());
        return new ShareStatsDialog(std::move(in), save, [close] { close(std::nullopt); });
      },
      [onClosed](std::optional<QVariant>) {
        if (onClosed) onClosed();
      });
}

}  // namespace vp

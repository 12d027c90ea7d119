/*
 * Ties the Range menu to the period holders of a provider container. A choice or a step is turned
 * into a PeriodSelection by the period model functions, apply() writes it to the holders, and
 * their listeners call refresh(), which rebuilds the menu and the chip text from what the holders
 * now contain. The widget keeps no copy of the selection, so changes made elsewhere in the
 * container show up the same way. The custom range and the trade count first go through a popover
 * or a dialog and are written only once that delivers a value.
 */
#include "presentation/widgets/period_range_dropdown.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "domain/utils/time_utils.h"
#include "state/providers/datetime_settings_provider.h"
#include "presentation/theme/app_colors.h"
#include "presentation/theme/app_fonts.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/dual_calendar_popover.h"
#include "presentation/widgets/labeled_dropdown.h"
#include "presentation/widgets/period_range_model.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"
#include "state/providers/calendar_provider.h"
#include "state/providers/dashboard_provider.h"

namespace vp {

namespace {

// The range is written even when the selection brings none: choosePeriodItem leaves it at its
// default, so picking "This Month" also replaces an earlier custom range.
void apply(state::ProviderContainer& c, const PeriodSelection& s) {
  // The month and range first, so that listeners of the period see them already set.
  c.notifier(state::selectedMonthProvider).set(s.shownMonth);
  c.notifier(state::customDateRangeProvider).set(s.customRange);
  c.notifier(state::selectedPeriodProvider).set(s.period);
}

}  // namespace

PeriodRangeDropdown::PeriodRangeDropdown(state::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(container) {
  setObjectName(QStringLiteral("vpPeriodRangeDropdown"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  // The callbacks below can outlive the widget, so they hold a guarded pointer that turns null
  // when it is destroyed.
  QPointer<PeriodRangeDropdown> self(this);
  _dropdown = new LabeledDropdown(QStringLiteral("Range"), QString(), {}, [self](const QVariant& value) {
    // The value is the int that refresh() stored in the item, cast back to its Period.
    if (self) self->choose(static_cast<Period>(value.toInt()));
  }, this);
  row->addWidget(_dropdown);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // valueText() reads the period, the range and the count, so each has a listener. One apply() may
  // therefore refresh more than once, which is harmless because refresh() only re-reads the
  // holders.
  _subscriptions.push_back(_container.listen(state::selectedPeriodProvider, [self](const auto&) {
    if (self) self->refresh();
  }));
  _subscriptions.push_back(_container.listen(state::customDateRangeProvider, [self](const auto&) {
    if (self) self->refresh();
  }));
  _subscriptions.push_back(_container.listen(state::lastNTradesCountProvider, [self](const auto&) {
    if (self) self->refresh();
  }));
  // The dropdown was created without items or text; this fills in both.
  refresh();
}

PeriodRangeDropdown::~PeriodRangeDropdown() = default;

QString PeriodRangeDropdown::valueText() const {
  return periodRangeLabel(_container.read(state::selectedPeriodProvider), _container.read(state::customDateRangeProvider),
                          _container.read(state::lastNTradesCountProvider));
}

void PeriodRangeDropdown::refresh() {
  const Period current = _container.read(state::selectedPeriodProvider);
  QPointer<PeriodRangeDropdown> self(this);
  QList<LabeledDropdownItem> items;
  for (const auto& item : periodRangeItems()) {
    // These stay empty for items that can't be stepped, such as "All" or "Custom".
    std::function<void()> back, forward;
    if (item.steppable) {
      back = [self, p = item.period] { if (self) self->step(p, -1); };
      forward = [self, p = item.period] { if (self) self->step(p, 1); };
    }
    items.append(LabeledDropdownItem(QVariant(int(item.period)), item.label, item.period == current, back, forward));
  }
  _dropdown->setItems(items);
  _dropdown->setValueText(valueText());
  // A step leaves the menu open: its rows follow the new selection in place.
  if (QWidget* panel = _dropdown->listPanel()) {
    // Rows are matched by label, so the labels in periodRangeItems() must stay unique. After a
    // step from "This Month" the period is custom, and the mark moves to the "Custom" row. A
    // period the menu doesn't offer, such as lastMonth, marks no row.
    const QString currentLabel = periodItemLabel(current);
    for (auto* row : panel->findChildren<DropdownListRow*>()) {
      row->setCurrent(row->label() == currentLabel);
      row->setHighlighted(row->label() == currentLabel);
    }
  }
  updateGeometry();
  // Placed by hand (no layout of the parent to follow the new text): keep the chip whole.
  if (!parentWidget() || !parentWidget()->layout()) adjustSize();
}

// Fixed periods take effect at once. The other two return right away and write later from their
// callbacks, so a caller can't expect the new selection when this returns.
void PeriodRangeDropdown::choose(Period item) {
  auto& c = _container;
  switch (item) {
    case Period::lastNTrades: {
      QPointer<PeriodRangeDropdown> self(this);
      showTradeCountDialog(this, c.read(state::lastNTradesCountProvider), [self](std::optional<int64_t> n) {
        if (!self || !n) return;
        // The stored custom range stays, so a later step still starts from it.
        self->_container.notifier(state::lastNTradesCountProvider).set(*n);
        // The period goes last so that its listeners already find the new count; the other way
        // round they would briefly show "Last N trades" with the old number.
        self->_container.notifier(state::selectedPeriodProvider).set(Period::lastNTrades);
      });
      return;
    }
    case Period::custom: {
      if (!isLaidOutAndVisible(this)) return;
      QPointer<PeriodRangeDropdown> self(this);
      DualCalendarPopover::show(this, c.read(state::customDateRangeProvider), [self](DateRange range) {
        if (self) apply(self->_container, customRangeSelection(range));
      });
      return;
    }
    default:
      // The user's zone decides which month it is now; if it is null, the model falls back to the
      // local zone.
      apply(c, choosePeriodItem(item, nowMs(), c.read(state::userTimezoneProvider)));
      return;
  }
}

// A successful step always stores an explicit range with Period::custom, whichever item it came
// from. With nothing to step to, the selection stays untouched.
void PeriodRangeDropdown::step(Period item, int direction) {
  static const state::TradeStatsList kNoTrades;
  const state::TradeStatsListPtr trades = _container.read(state::domainTradeStatsProvider);
  const auto next = stepPeriodItem(trades ? *trades : kNoTrades, _container.read(state::customDateRangeProvider),
                                   direction, item, nowMs(), _container.read(state::userTimezoneProvider));
  if (next) apply(_container, *next);
}

// The answer travels as an optional QVariant: OK and Return close with a number, Cancel with none,
// and the last lambda unpacks it for `onClosed`, which may be empty.
QWidget* showTradeCountDialog(QWidget* context, int64_t current, std::function<void(std::optional<int64_t>)> onClosed) {
  return showBlurredDialog(
      context,
      [current](const DialogClose& close) {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("vpTradeCountDialog"));
        box->setAutoFillBackground(true);
        QPalette pal = box->palette();
        pal.setColor(QPalette::Window, colors::surface);
        box->setPalette(pal);
        box->setFixedWidth(320);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(24, 20, 24, 18);
        column->setSpacing(14);

        auto* title = new QLabel(QStringLiteral("Number of Trades"), box);
        title->setObjectName(QStringLiteral("vpDialogTitle"));
        QFont tf = title->font();
        tf.setPixelSize(16);
        tf.setWeight(QFont::DemiBold);
        title->setFont(tf);
        title->setStyleSheet(QStringLiteral("color: %1;").arg(colors::text.name()));
        column->addWidget(title);

        auto* field = new QLineEdit(QString::number(current), box);
        field->setObjectName(QStringLiteral("vpTradeCountField"));
        field->setPlaceholderText(QStringLiteral("e.g. 50"));
        // This is only a hint to on-screen keyboards. Other text can still be typed or pasted, so
        // submit has to parse it.
        field->setInputMethodHints(Qt::ImhDigitsOnly);
        QFont ff = field->font();
        ff.setPixelSize(14);
        field->setFont(tabularFont(ff));
        field->setFixedHeight(36);
        field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                            " border-radius: 6px; padding: 0 10px; }"
                                            "QLineEdit:focus { border: 1px solid %4; }")
                                 .arg(colors::tallField.name(), colors::text.name(), colors::divider.name(),
                                      colors::accent.name()));
        QPalette fp = field->palette();
        fp.setColor(QPalette::PlaceholderText, colors::secondaryText);
        field->setPalette(fp);
        column->addWidget(field);

        auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [close] { close(std::nullopt); });
        cancel->setObjectName(QStringLiteral("vpTradeCountCancel"));
        // Anything but a whole number above 0 keeps the dialog open as it is.
        auto submit = [close, field] {
          // Wrapped as qint64 because the closing callback reads it back with value<qint64>();
          // keep the two types the same.
          if (auto n = parseTradeCount(field->text())) close(QVariant::fromValue<qint64>(*n));
        };
        auto* ok = new PrimaryButton(QStringLiteral("OK"), submit);
        ok->setObjectName(QStringLiteral("vpTradeCountOk"));
        ok->setCompact(true);
        column->addWidget(new DialogActionsRow({cancel, ok}, box));
        QObject::connect(field, &QLineEdit::returnPressed, box, submit);
        // Focus waits for the next event loop pass, because the box is still being built here and
        // has not been returned to the dialog yet. Passing the field as context drops the call if
        // it is deleted first. Selecting the text lets typing replace the old count.
        QTimer::singleShot(0, field, [field] {
          field->setFocus(Qt::OtherFocusReason);
          field->selectAll();
        });
        return box;
      },
      [onClosed = std::move(onClosed)](std::optional<QVariant> value) {
        if (!onClosed) return;
        if (value) onClosed(value->value<qint64>());
        else onClosed(std::nullopt);
      });
}

}  // namespace vp

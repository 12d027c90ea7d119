/*
 * Lets the user choose what the calendar card shows and save it as a PNG. The dialog keeps its own
 * copy of the inputs in _in, and this copy is its single state: chips and check rows write a field
 * there and call _refresh, which brings every control, both counters and the card into line. save
 * hands the card to the shared exporter and, once it has succeeded, closes the dialog before
 * showing the message. calendarCardSnapshot gathers the inputs from the providers, and
 * showShareCalendarDialog builds the dialog around them.
 */
#include "presentation/screens/calendar/calendar_share_dialog.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "presentation/screens/trades/widgets/share_card_common.h"
#include "presentation/utils/qt_save_file_dialog.h"
#include "presentation/utils/text_label.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/round_checkbox.h"
#include "presentation/widgets/secondary_button.h"
#include "state/providers/broker_connections_provider.h"
#include "state/providers/calendar_provider.h"
#include "state/providers/datetime_settings_provider.h"
#include "state/providers/metric_mode_provider.h"
#include "state/providers/profile_provider.h"
#include "state/providers/trades_table_currency.h"

namespace vp {

namespace {

const QColor kCalendarShareDialogPrimary{0xF5, 0xF5, 0xF7};
const QColor kCalendarShareDialogGrey{0x9E, 0x9E, 0xA3};

// The metric rows in their three columns, and the day-cell rows.
const char* const kMetricLabels[] = {"Total R",   "Net PnL",       "Trades",     "Trading Days",
                                     "Avg R/Day", "Win Rate",      "Profit Factor", "Expectancy",
                                     "Avg Win",   "Avg Loss",      "Max DD"};
// The order must match the pointers in _cellField, since a row's index selects both its label and
// its switch.
const char* const kCellLabels[] = {"R Result", "PnL", "Trades", "Win Rate"};

// "METRICS" at the left, the counter at the right.
QWidget* groupHeader(const QString& title, QLabel** counter, QWidget* parent) {
  // The counter label starts empty and is handed back through the pointer; _refresh fills it in.
  // Both labels are children of the returned box.
  auto* box = new QWidget(parent);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(textLabel(title.toUpper(), shareFont(11, 600, 0.4), kCalendarShareDialogGrey, box));
  row->addStretch(1);
  QColor faded = kCalendarShareDialogGrey;
  faded.setAlphaF(0.6);
  *counter = textLabel({}, shareFont(10, 400, 0, true), faded, box);
  row->addWidget(*counter);
  return box;
}

// Asks the platform dialog only while `shown` is still on screen: a share dialog closed
// during the encoding must not open a save dialog afterwards.
class WhileShownSaveDialog : public SaveFileDialog {
 public:
  WhileShownSaveDialog(std::shared_ptr<SaveFileDialog> inner, QWidget* shown) : _inner(std::move(inner)), _shown(shown) {}
  std::optional<std::string> chooseSavePath(const SaveFileRequest& request) override {
    // The pointers are tested before isVisible is called, since the widget may already be gone. A
    // hidden dialog gives the same empty result as one with no inner save dialog.
    if (!_inner || !_shown || !_shown->isVisible()) return std::nullopt;
    return _inner->chooseSavePath(request);
  }

 private:
  std::shared_ptr<SaveFileDialog> _inner;
  // Does not own the widget; it turns null by itself when the dialog is destroyed, which is what
  // lets the check above work.
  QPointer<QWidget> _shown;
};

}  // namespace

// ---- check row ----

CheckboxRow::CheckboxRow(const QString& label, bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : KitControl(parent), _label(label), _value(value), _onChanged(std::move(onChanged)) {
  setFixedHeight(24);
  // The box only draws the state. It gets no callback of its own and lets mouse events through, so
  // a click on it lands on the row like a click on the label.
  _box = new RoundCheckbox(value, {}, 14, this);
  _box->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Centres the box in the 24 px row: a box 14 px high sits at y = 5.
  _box->move(0, (24 - _box->sizeHint().height()) / 2);
  refreshInteractivity();
}

// Brings the row to the owner's state without calling _onChanged, so _refresh can set every row
// without starting another round of changes.
void CheckboxRow::setState(bool value, bool enabled) {
  const bool changed = value != _value || enabled != _enabled;
  _value = value;
  _enabled = enabled;
  _box->setValue(value);
  if (changed) {
    refreshInteractivity();
    update();
  }
}

// Being disabled outranks the value: such a row is faint grey whether it is ticked or not.
QColor CheckboxRow::labelColor() const {
  if (!_enabled) {
    QColor c = kCalendarShareDialogGrey;
    c.setAlphaF(0.4);
    return c;
  }
  return _value ? kCalendarShareDialogPrimary : kCalendarShareDialogGrey;
}

QSize CheckboxRow::sizeHint() const {
  // 14 for the box, 8 for the gap, then the text rounded up and 2 px to spare. Without the
  // rounding, a fractional text width could come out too narrow and the label would be elided.
  return {14 + 8 + static_cast<int>(std::ceil(QFontMetricsF(shareFont(12)).horizontalAdvance(_label))) + 2, 24};
}

void CheckboxRow::tapped() {
  // Reports the wanted value but leaves _value alone. The owner stores the choice and sends it
  // back through setState, so the row cannot drift from the dialog's switches.
  if (_enabled && _onChanged) _onChanged(!_value);
}

void CheckboxRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QFont f = shareFont(12);
  p.setFont(f);
  p.setPen(labelColor());
  // Starts after the same 14 + 8 px that sizeHint reserves; a row narrower than its hint cuts the
  // label with an ellipsis.
  const QRectF text(14 + 8, 0, width() - 22, height());
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(f).elidedText(_label, Qt::ElideRight, text.width()));
}

// ---- dialog ----

ShareCalendarDialog::ShareCalendarDialog(CalendarCardInputs snapshot, std::shared_ptr<SaveFileDialog> saveDialog,
                                         std::function<void()> close, QWidget* parent)
    : QWidget(parent), _in(std::move(snapshot)), _saveDialog(std::move(saveDialog)), _close(std::move(close)) {
  setObjectName(QStringLiteral("vpShareCalendarDialog"));
  // A plain QWidget subclass does not paint a style sheet background without this attribute. The
  // object name ties the rule below to this widget alone, so the children do not inherit the fill.
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("#vpShareCalendarDialog { background: #131519; border-radius: 12px; }"));
  setMaximumWidth(720);
  // Every opening starts from the same choices; only the mode comes from the calendar.
  _in.aspect = QStringLiteral("4:3");
  _in.metricSwitches = {};
  _in.cellSwitches = {};
  // All three formats are 640 px wide, so the blocks can be fixed to this width once and a change
  // of format alters the height alone. With the margins that makes 688 px, within the maximum of
  // 720.
  const int cardWidth = calendar::cardSize(_in.aspect).width();

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(0);
  auto* title = textLabel(QStringLiteral("Share Calendar Card"), shareFont(16, 600), kCalendarShareDialogPrimary, this);
  title->setFixedWidth(cardWidth);
  column->addWidget(title, 0, Qt::AlignLeft);
  column->addSpacing(16);

  auto* stripBox = new QWidget(this);
  stripBox->setFixedWidth(cardWidth);
  auto* strip = new QHBoxLayout(stripBox);
  strip->setContentsMargins(0, 0, 0, 0);
  strip->setSpacing(0);
  strip->addWidget(textLabel(QStringLiteral("Mode"), shareFont(11, 600), kCalendarShareDialogGrey, stripBox));
  strip->addSpacing(8);
  // The order of _chips is fixed: 0 is "Risk", 1 is "$" and the formats follow. _refresh addresses
  // them by these positions.
  _chips.push_back(new ShareSegChip(QStringLiteral("Risk"), !_in.isPnl, [this] { chooseMode(false); }, stripBox));
  strip->addWidget(_chips.back());
  strip->addSpacing(4);
  _chips.push_back(new ShareSegChip(QStringLiteral("$"), _in.isPnl, [this] { chooseMode(true); }, stripBox));
  strip->addWidget(_chips.back());
  strip->addSpacing(14);
  auto* line = new QWidget(stripBox);
  line->setFixedSize(1, 18);
  line->setStyleSheet(QStringLiteral("background: #262A32;"));
  strip->addWidget(line);
  strip->addSpacing(14);
  strip->addWidget(textLabel(QStringLiteral("Format"), shareFont(11, 600), kCalendarShareDialogGrey, stripBox));
  strip->addSpacing(8);
  for (const auto& a : calendar::cardAspectSizes()) {
    // The key serves as the chip's label too, and _refresh finds the selected format by comparing
    // that label with _in.aspect.
    const QString key = QString::fromLatin1(a.key);
    _chips.push_back(new ShareSegChip(key, key == _in.aspect, [this, key] { chooseAspect(key); }, stripBox));
    strip->addWidget(_chips.back());
    strip->addSpacing(4);
  }
  strip->addStretch(1);
  column->addWidget(stripBox, 0, Qt::AlignLeft);
  column->addSpacing(14);

  // Toggles: the metrics' three columns at the left, the day cells at the right.
  auto* toggles = new QWidget(this);
  toggles->setFixedWidth(cardWidth);
  auto* togglesRow = new QHBoxLayout(toggles);
  togglesRow->setContentsMargins(0, 0, 0, 0);
  togglesRow->setSpacing(0);
  auto* metrics = new QVBoxLayout;
  metrics->setSpacing(0);
  metrics->addWidget(groupHeader(QStringLiteral("Metrics"), &_metricCounter, toggles));
  metrics->addSpacing(8);
  auto* metricColumns = new QHBoxLayout;
  metricColumns->setSpacing(14);
  for (int c = 0; c < 3; ++c) {
    auto* col = new QVBoxLayout;
    col->setSpacing(0);
    // Four rows to a column, filled downwards: rows 0 to 3, 4 to 7, then 8 to 10. The min stops
    // the last column at the eleventh label.
    for (int i = c * 4; i < std::min(11, c * 4 + 4); ++i) {
      // The index is captured rather than the pointer, and the field is looked up again on each
      // change. The callback only stores the value; _refresh then updates the row itself and the
      // locks on the others.
      auto* row = new CheckboxRow(QString::fromUtf8(kMetricLabels[i]), *_metricField(i), [this, i](bool v) {
        *_metricField(i) = v;
        _refresh();
      }, toggles);
      _metricRows.push_back(row);
      col->addWidget(row);
    }
    col->addStretch(1);
    metricColumns->addLayout(col, 1);
  }
  metrics->addLayout(metricColumns);
  togglesRow->addLayout(metrics, 1);
  togglesRow->addSpacing(28);
  auto* cellsBox = new QWidget(toggles);
  cellsBox->setFixedWidth(180);
  auto* cells = new QVBoxLayout(cellsBox);
  cells->setContentsMargins(0, 0, 0, 0);
  cells->setSpacing(0);
  cells->addWidget(groupHeader(QStringLiteral("Day Cells"), &_cellCounter, cellsBox));
  cells->addSpacing(8);
  for (int i = 0; i < 4; ++i) {
    auto* row = new CheckboxRow(QString::fromUtf8(kCellLabels[i]), *_cellField(i), [this, i](bool v) {
      *_cellField(i) = v;
      _refresh();
    }, cellsBox);
    _cellRows.push_back(row);
    cells->addWidget(row);
  }
  cells->addStretch(1);
  togglesRow->addWidget(cellsBox, 0, Qt::AlignTop);
  column->addWidget(toggles, 0, Qt::AlignLeft);
  column->addSpacing(16);

  // The card receives its own copy of the inputs, so later choices reach it only through setInputs
  // in _refresh.
  _card = new CalendarCardContent(_in);
  _scroll = addShareCardPreview(column, this, _card, cardWidth);
  // Only the area itself is transparent here; its scroll bar keeps the window's style.
  _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  _scroll->viewport()->setAutoFillBackground(false);

  auto* buttonsBox = new QWidget(this);
  buttonsBox->setFixedWidth(cardWidth);
  auto* buttons = new QHBoxLayout(buttonsBox);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(8);
  buttons->addStretch(1);
  buttons->addWidget(new SecondaryButton(QStringLiteral("Cancel"), [this] { if (_close) _close(); }, buttonsBox));
  // Starts without a handler; _setExporting(false) below connects it to save.
  _primary = new PrimaryButton(QStringLiteral("Save as PNG"), {}, buttonsBox);
  _primary->setIcon(Glyph::save);
  buttons->addWidget(_primary);
  column->addWidget(buttonsBox, 0, Qt::AlignHCenter);
  // Both calls have to come last: the first needs _primary, and the second touches the chips,
  // rows, counters, card and scroll area.
  _setExporting(false);
  _refresh();
}

// Maps a row index to its switch, in the order of kMetricLabels; index must be 0 to 10. The array
// is local, but the pointers lead into _in, so the result stays valid as long as the dialog does.
bool* ShareCalendarDialog::_metricField(int index) {
  auto& m = _in.metricSwitches;
  bool* fields[] = {&m.totalR,     &m.netPnl,     &m.trades, &m.tradingDays, &m.avgPerDay, &m.winRate,
                    &m.profitFactor, &m.expectancy, &m.avgWin, &m.avgLoss,     &m.maxDrawdown};
  return fields[index];
}

bool* ShareCalendarDialog::_cellField(int index) {
  auto& c = _in.cellSwitches;
  bool* fields[] = {&c.r, &c.pnl, &c.trades, &c.winRate};
  return fields[index];
}

// Finds a row by its exact label, or gives null. "Trades" and "Win Rate" occur in both groups,
// which is why the day cells have a lookup of their own.
CheckboxRow* ShareCalendarDialog::metricRow(const QString& label) const {
  for (auto* r : _metricRows)
    if (r->label() == label) return r;
  return nullptr;
}

CheckboxRow* ShareCalendarDialog::cellRow(const QString& label) const {
  for (auto* r : _cellRows)
    if (r->label() == label) return r;
  return nullptr;
}

QString ShareCalendarDialog::metricCounterText() const { return _metricCounter->text(); }
QString ShareCalendarDialog::cellCounterText() const { return _cellCounter->text(); }

void ShareCalendarDialog::setMaxCardViewport(int height) {
  // A small window can leave little room or even a negative height; the preview then still gets
  // 160 px. The refresh applies the new limit at once.
  _maxViewport = std::max(160, height);
  _refresh();
}

void ShareCalendarDialog::chooseMode(bool isPnl) {
  _in.isPnl = isPnl;
  _refresh();
}

void ShareCalendarDialog::chooseAspect(const QString& key) {
  // The switches stay as they are. Going from "4:3" to "1:1" with 9 metrics on makes the counter
  // read "9 / 7", and the rows that are off stay locked until enough others are cleared.
  _in.aspect = key;
  _refresh();
}

void ShareCalendarDialog::_setExporting(bool exporting) {
  _exporting = exporting;
  _primary->setLoading(exporting);
  // During an export the button has an empty handler, so pressing it does nothing; afterwards it
  // leads to save again.
  _primary->setOnPressed(exporting ? std::function<void()>() : [this] { save(); });
}

// The single route from _in to the screen. Whatever changes _in must call this, or the controls
// and the card would go on showing the old choice.
void ShareCalendarDialog::_refresh() {
  _chips[0]->setSelected(!_in.isPnl);
  _chips[1]->setSelected(_in.isPnl);
  for (size_t i = 2; i < _chips.size(); ++i) _chips[i]->setSelected(_chips[i]->label() == _in.aspect);
  // Counted once before the loop, so all rows are judged against the same total and the same
  // limit.
  const int count = _in.metricSwitches.enabledCount();
  const int limit = calendar::maxCardMetrics(_in.aspect);
  for (int i = 0; i < static_cast<int>(_metricRows.size()); ++i) {
    const bool on = *_metricField(i);
    _metricRows[size_t(i)]->setState(on, calendar::metricRowEnabled(on, count, limit));
  }
  // The day cells have no limit: their rows are always enabled, and all four may be on or off.
  for (int i = 0; i < static_cast<int>(_cellRows.size()); ++i) _cellRows[size_t(i)]->setState(*_cellField(i), true);
  _metricCounter->setText(QStringLiteral("%1 / %2").arg(count).arg(limit));
  _cellCounter->setText(QStringLiteral("%1 / 4").arg(_in.cellSwitches.enabledCount()));
  _card->setInputs(_in);
  // Read after setInputs, so that a new format's height counts. A 480 px card asks for 482; a
  // taller one is held at _maxViewport and scrolls.
  _scroll->setFixedHeight(std::min(_card->height() + 2, _maxViewport));
}

void ShareCalendarDialog::save() {
  // Keeps a second export from starting while one is running, also when save is called directly
  // and not through the button.
  if (_exporting) return;
  _setExporting(true);
  // The outcome may arrive after the dialog is gone, so the callback holds a guarded pointer
  // instead of this.
  QPointer<ShareCalendarDialog> self(this);
  exportShareCardPng(this, _card, std::make_shared<WhileShownSaveDialog>(_saveDialog, this), "Save Calendar Card", calendar::calendarCardFileName(_in.month),
                     "Calendar card saved", [self](const ExportOutcome& outcome) {
                       // Closed meanwhile (hidden, or already gone): nothing more to show or change.
                       if (!self || !self->isVisible()) return;
                       // Fetched before closing, because the dialog may no longer be there to ask;
                       // the success message is shown on this window.
                       QPointer<QWidget> window(self->window());
                       if (outcome.kind == ExportOutcome::Kind::exported) {
                         // Closing may destroy the dialog and its _close member with it. The local
                         // copy keeps the function alive while it runs, and for the same reason
                         // self is tested again afterwards.
                         auto close = self->_close;
                         if (close) close();
                         if (window) showShareOutcome(window, outcome);
                         if (self) self->_setExporting(false);
                         return;
                       }
                       // Any other outcome leaves the dialog open with its choices intact and the
                       // button working, so the user can try again.
                       showShareOutcome(window ? window.data() : self.data(), outcome);
                       self->_setExporting(false);
                     });
}

// ---- opening ----

CalendarCardInputs calendarCardSnapshot(state::ProviderContainer& container) {
  // Reads each provider once and subscribes to none, so changes made while the dialog is open do
  // not reach the card. The format and the switches keep their defaults.
  CalendarCardInputs in;
  in.month = container.read(state::selectedMonthProvider);
  in.days = container.read(state::calendarMonthDaysProvider);
  in.monthSummary = container.read(state::calendarMonthSummaryProvider);
  in.metrics = container.read(state::calendarMonthFullMetricsProvider);
  in.displaySettings = state::displaySettingsOrDefault(container.read(state::calendarDisplaySettingsProvider));
  in.formatter = container.read(state::dateTimeFormatterProvider);
  // The least profile holds only a display name: it is the handle.
  if (const auto* profile = container.read(state::profileProvider).valueOrNull())
    if (*profile && (*profile)->displayName) in.username = *(*profile)->displayName;
  // Reduces the calendar's metric mode to a flag; any mode other than pnl opens the dialog in
  // "Risk".
  in.isPnl = container.read(state::calendarMetricModeProvider) == MetricMode::pnl;
  in.currency = container.read(state::activeCurrencySymbolProvider);
  in.isRithmic = container.read(state::currentSheetIsRithmicProvider);
  return in;
}

QWidget* showShareCalendarDialog(QWidget* context, state::ProviderContainer& container,
                                 std::function<void()> onClosed) {
  CalendarCardInputs in = calendarCardSnapshot(container);
  if (!context) {
    // Without a context no dialog opens, but onClosed still runs, so a caller waiting for it is
    // not left hanging.
    if (onClosed) onClosed();
    return nullptr;
  }
  return showBlurredDialog(
      context,
      [&in, context](const DialogClose& close) -> QWidget* {
        auto save = std::make_shared<QtSaveFileDialog>(context->window());
        // The inputs are moved into the dialog, so this builder can fill one dialog only. Cancel
        // and a successful save both end in this close call, which passes no result.
        auto* dialog = new ShareCalendarDialog(std::move(in), save, [close] { close(std::nullopt); });
        // The card scrolls within what the window leaves beside the dialog's other blocks.
        dialog->setMaxCardViewport(context->window()->height() - 380);
        return dialog;
      },
      [onClosed](std::optional<QVariant>) {
        // The result is ignored: the caller learns that the dialog has closed, not whether a card
        // was saved.
        if (onClosed) onClosed();
      });
}

}  // namespace vp

#include "moc_calendar_share_dialog.cpp"

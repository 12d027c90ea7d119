/*
 * Shows how an auto-computed column gets its value and lets the user choose which fee columns
 * count. The semantic type selects a fixed content record, and _rebuild() turns that record, the
 * live column list, the search text and the excluded set into rows. Ticks change only the dialog's
 * own copy of the excluded set until save() writes it back, whereas binding a column to a fee type
 * acts at once and is not undone by Cancel. Column changes reach the rows through a subscription
 * to allColumnsProvider.
 */
#include "presentation/screens/trades/dialogs/auto_compute_settings_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>
#include <map>

#include "domain/utils/log.h"
#include "domain/utils/unicode.h"
#include "presentation/screens/trades/dialogs/column_dialog_parts.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/clickable.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/round_checkbox.h"
#include "presentation/widgets/secondary_button.h"
#include "services/columns/bind_fee_column.h"
#include "services/platform/qt_text.h"
#include "state/providers/auto_compute_overrides_provider.h"
#include "state/providers/column_option_actions.h"
#include "state/providers/stream_notifier.h"
#include "state/providers/trades_table_columns.h"

namespace vp {

namespace {

constexpr int kAutoComputeSettingsDialogContentWidth = 420;
constexpr int kAutoComputeSettingsDialogPickerWidth = 320;
constexpr int kNoSpareColumnMs = 4000;

QLabel* autoComputeSettingsDialogLabel(const QString& text, int px, const QColor& color, QWidget* parent, bool medium = false) {
  return dialog_parts::textLabel(text, px, color, parent, medium);
}

QLabel* heading(const QString& text, QWidget* parent) {
  return autoComputeSettingsDialogLabel(text, 12, colors::secondaryText, parent, /*medium=*/true);
}

// Empties a layout so that it can be refilled. A layout item does not own its widget, so both are
// released separately. The widget goes through deleteLater() because a tap on a CommissionRow
// leads through _toggle() and _rebuild() to here, while that row's own handler is still running.
void clearLayout(QVBoxLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
}

}  // namespace

QString labelForSemanticType(const std::string& type) {
  // Built once, on the first call. The find() below leaves the shared map unchanged for an unknown
  // type, where operator[] would insert an empty label.
  static const std::map<std::string, QString> labels = {
      {"ENTRY_PRICE", "Entry Price"},       {"EXIT_PRICE", "Exit Price"},
      {"QUANTITY", "Quantity"},             {"DIRECTION", "Direction"},
      {"MULTIPLIER", "Multiplier (or symbol lookup)"},
      {"PNL_GROSS", "PnL Gross"},           {"PNL_NET", "PnL Net"},
      {"ENTRY_DATETIME", "Entry Date/Time"}, {"EXIT_DATETIME", "Exit Date/Time"},
      {"COMMISSIONS", "Commissions"},       {"COMMISSION", "Commission"},
      {"FEE", "Fee"},                       {"FEES", "Fees"},
      {"SWAP", "Swap"},                     {"FUNDING_FEE", "Funding Fee"},
  };
  auto it = labels.find(type);
  return it == labels.end() ? qs(type) : it->second;
}

AutoComputeSettingsContent autoComputeSettingsContent(const std::optional<std::string>& semanticType) {
  // A column with no semantic type becomes an empty string, matches no case and ends at the last
  // return, with no sources and no fee list.
  const std::string type = semanticType.value_or("");
  const std::vector<std::string> prices = {"ENTRY_PRICE", "EXIT_PRICE", "QUANTITY", "DIRECTION", "MULTIPLIER"};
  if (type == "PNL_GROSS")
    return {QStringLiteral("PnL Gross — Auto-calc"),
            QStringLiteral("When this cell is empty, PnL Gross is computed from the row data below."), prices, false};
  if (type == "PNL_NET") {
    // Net lists gross first and then the same five inputs gross is computed from, six rows in all.
    // The closing true asks the dialog for the fee list and its search field.
    std::vector<std::string> sources = {"PNL_GROSS"};
    sources.insert(sources.end(), prices.begin(), prices.end());
    return {QStringLiteral("PnL Net — Auto-calc"),
            QStringLiteral("PnL Net = PnL Gross − Σ commissions/fees. Uncheck a fee column if it's already baked "
                           "into Gross to avoid double-counting."),
            sources, true};
  }
  // There are no fixed sources here: the inputs are the fee columns themselves, which appear in
  // the fee list instead.
  if (type == "TOTAL_FEE")
    return {QStringLiteral("Total Fee — Auto-calc"),
            QStringLiteral("Total Fee = Σ commissions/fees. Every fee-driven metric reads this column. Uncheck a fee "
                           "column if you don't want it included."),
            {}, true};
  if (type == "HOLDING_TIME")
    return {QStringLiteral("Holding Time — Auto-calc"),
            QStringLiteral("Holding Time = Exit − Entry datetime. Both columns must be populated for this row."),
            {"ENTRY_DATETIME", "EXIT_DATETIME"}, false};
  return {QStringLiteral("Auto-calc"), QStringLiteral("No auto-calculation configured for this column."), {}, false};
}

// ---------------------------------------------------------------- rows

SourceRow::SourceRow(const std::string& type, const db::TemplateColumn* column, QWidget* parent)
    : QWidget(parent), _type(type) {
  // The column pointer may be null and is read only while the row is built; its name is copied
  // into the label. Nothing here points into the dialog's column list afterwards, so the list can
  // be replaced while the row exists.
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(8);
  row->addWidget(autoComputeSettingsDialogLabel(labelForSemanticType(type), 13, colors::text, this));
  row->addStretch(1);
  _value = autoComputeSettingsDialogLabel(column ? qs(column->displayName) : QStringLiteral("missing"), 12,
                 column ? colors::text : colors::secondaryText, this);
  row->addWidget(_value);
  row->addWidget(new ColumnDialogGlyph(column ? ColumnDialogIcon::checkCircle : ColumnDialogIcon::removeCircle, 16,
                                       column ? colors::accent : colors::secondaryText, this));
}

QString SourceRow::valueText() const { return _value->text(); }

CommissionRow::CommissionRow(const std::string& type, const db::TemplateColumn* column, bool checked,
                             std::function<void()> onTap, QWidget* parent)
    : KitControl(parent), _type(type), _hasColumn(column != nullptr), _onTap(std::move(onTap)) {
  setFixedHeight(36);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(10);
  std::function<void(bool)> onChanged;
  // The new check state is ignored. The tap handler updates the dialog's excluded set, and the
  // rebuilt row takes its tick from there, so the set remains the single source of the state.
  // Without a column the box gets no callback.
  if (_hasColumn) onChanged = [this](bool) { if (_onTap) _onTap(); };
  // An unbound fee type shows as unchecked even if it is not excluded, since there is no column to
  // count.
  _checkbox = new RoundCheckbox(_hasColumn && checked, onChanged, 16, this);
  row->addWidget(_checkbox);
  row->addWidget(autoComputeSettingsDialogLabel(labelForSemanticType(type), 13, _hasColumn ? colors::text : colors::disabledText, this));
  row->addStretch(1);
  if (_hasColumn) {
    _value = autoComputeSettingsDialogLabel(qs(column->displayName), 12, colors::secondaryText, this);
    row->addWidget(_value);
  } else {
    row->addWidget(new ColumnDialogGlyph(ColumnDialogIcon::add, 14, colors::accent, this));
    _value = autoComputeSettingsDialogLabel(QStringLiteral("Set column"), 12, colors::accent, this, /*medium=*/true);
    row->addWidget(_value);
  }
  // Comes last because acceptsPointer() depends on _onTap, and the base constructor could not have
  // reached this class's override.
  refreshInteractivity();
}

bool CommissionRow::checked() const { return _checkbox->value(); }
QString CommissionRow::valueText() const { return _value->text(); }

void CommissionRow::paintEvent(QPaintEvent*) {
  // The tint is painted by the row itself, so the check box and labels, being child widgets, are
  // drawn over it.
  if (!hovered()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colors::withOpacity(colors::white, 0.04));
  p.drawRoundedRect(rect(), 6, 6);
}

// ---------------------------------------------------------------- dialog

AutoComputeSettingsDialog::AutoComputeSettingsDialog(state::ProviderContainer& container, db::TemplateColumn column,
                                                     DialogClose close, QWidget* parent)
    : DialogSurface(parent),
      _container(container),
      _column(std::move(column)),
      _close(std::move(close)),
      _content(autoComputeSettingsContent(_column.semanticType)),
      _excluded(container.read(state::excludedCommissionSemsProvider)) {
  // _content was initialised from _column, not from the constructor parameter, which had already
  // been moved from. This relies on _column being declared before _content in the class; keep that
  // order.
  auto* titleRow = new QWidget;
  auto* titleLine = new QHBoxLayout(titleRow);
  titleLine->setContentsMargins(0, 0, 0, 0);
  titleLine->setSpacing(10);
  titleLine->addWidget(new ColumnDialogGlyph(ColumnDialogIcon::tune, 20, colors::accent, titleRow));
  _title = dialog_parts::title(_content.title, titleRow);
  titleLine->addWidget(_title, 1);

  auto* body = new QWidget;
  auto* column_ = new QVBoxLayout(body);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  QLabel* description = autoComputeSettingsDialogLabel(_content.description, 13, colors::secondaryText, body);
  description->setWordWrap(true);
  column_->addWidget(description);
  column_->addSpacing(16);
  column_->addWidget(heading(QStringLiteral("Source columns"), body));
  column_->addSpacing(6);
  _sourceBox = new QVBoxLayout;
  _sourceBox->setSpacing(0);
  column_->addLayout(_sourceBox);
  // Without a fee list, _search and _feeBox stay null. _rebuild() tests _feeBox for this, and
  // users of searchField() must expect null.
  if (_content.feeList) {
    column_->addSpacing(16);
    column_->addWidget(heading(QStringLiteral("Commission columns (uncheck to exclude)"), body));
    column_->addSpacing(8);
    _search = new QLineEdit(body);
    _search->setPlaceholderText(QStringLiteral("Search columns…"));
    _search->addAction(glyphIcon(Glyph::search, colors::secondaryText, 16), QLineEdit::LeadingPosition);
    QFont f = _search->font();
    f.setPixelSize(13);
    _search->setFont(f);
    _search->setFixedHeight(34);
    QPalette pal = _search->palette();
    pal.setColor(QPalette::PlaceholderText, colors::withOpacity(colors::secondaryText, 0.7));
    pal.setColor(QPalette::Text, colors::text);
    _search->setPalette(pal);
    connect(_search, &QLineEdit::textChanged, this, [this](const QString& text) {
      // The query is trimmed and lower-cased once here, and _rebuild() lower-cases the names it
      // compares. The field sits outside _feeBox, so rebuilding the rows while the user types does
      // not replace it.
      _query = toLowerUtf8(trimUtf8(ss(text)));
      _rebuild();
    });
    column_->addWidget(_search);
    column_->addSpacing(6);
    _feeBox = new QVBoxLayout;
    _feeBox->setSpacing(0);
    column_->addLayout(_feeBox);
  }

  // Closing with no value drops the edited excluded set, which has not left the dialog.
  auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] { _close(std::nullopt); });
  _saveButton = new PrimaryButton(QStringLiteral("Save"), [this] { save(); });
  body->setFixedWidth(kAutoComputeSettingsDialogContentWidth);
  dialog_parts::frame(this, titleRow, body, new DialogActionsRow({cancel, _saveButton}), kAutoComputeSettingsDialogContentWidth);

  // The list has to be in place before the _rebuild() at the end: with an empty list, each source
  // would read "missing" and each fee type would offer "Set column".
  _columns = state::StreamNotifier<state::ColumnList>::liveValue(_container.read(state::allColumnsProvider));
  QPointer<AutoComputeSettingsDialog> self(this);
  _columnsSub = _container.listen(state::allColumnsProvider, [self](const auto& value) {
    // The QPointer turns null when the dialog is destroyed, so a late notification does nothing.
    if (!self) return;
    self->_columns = state::StreamNotifier<state::ColumnList>::liveValue(value);
    self->_rebuild();
  });
  _rebuild();
}

QString AutoComputeSettingsDialog::titleText() const { return _title->text(); }

// Returns the first match in list order, or null. The pointer leads into _columns and dies when
// the subscription replaces that list, so use it at once and do not store it.
const db::TemplateColumn* AutoComputeSettingsDialog::_findColumn(const std::string& type) const {
  for (const auto& c : _columns)
    if (c.semanticType == type) return &c;
  return nullptr;
}

// Recreates the rows from the current state instead of patching them. The lists behind
// sourceRows() and commissionRows() are refilled as well, so row pointers obtained earlier must
// not be used after a toggle, a search or a column change.
void AutoComputeSettingsDialog::_rebuild() {
  clearLayout(_sourceBox);
  _sourceRows.clear();
  for (const auto& type : _content.sources) {
    auto* row = new SourceRow(type, _findColumn(type));
    _sourceRows << row;
    _sourceBox->addWidget(row);
  }
  if (!_feeBox) return;
  clearLayout(_feeBox);
  _commissionRows.clear();
  for (const auto& type : feeSemanticTypes()) {
    const db::TemplateColumn* column = _findColumn(type);
    if (!_query.empty()) {
      // A bound type is searched by its column's name, an unbound one by its label, and both by
      // the type code. Typing " Swa " gives the query "swa", which is found in the code "SWAP" in
      // lower case, so that row stays whatever its column is called.
      const std::string name = toLowerUtf8(column ? column->displayName : ss(labelForSemanticType(type)));
      if (name.find(_query) == std::string::npos && toLowerUtf8(type).find(_query) == std::string::npos) continue;
    }
    // A bound row toggles its fee type, an unbound one opens the picker. Both lambdas copy the
    // type and not the column pointer, which may be stale by the time of the tap.
    std::function<void()> onTap = column ? std::function<void()>([this, type] { _toggle(type); })
                                         : std::function<void()>([this, type] { bindColumnToCostSemantic(type); });
    // The set holds exclusions, so a type absent from it is checked. An excluded type that has no
    // column stays in the set and shows unchecked again once it is bound.
    auto* row = new CommissionRow(type, column, !_excluded.count(type), std::move(onTap));
    _commissionRows << row;
    _feeBox->addWidget(row);
  }
}

void AutoComputeSettingsDialog::_toggle(const std::string& feeType) {
  // erase() returns the number of entries removed, so 0 means the type was counted until now and
  // has to be excluded. Starting from {SWAP}, one toggle of SWAP gives {} and the next gives
  // {SWAP}.
  if (!_excluded.erase(feeType)) _excluded.insert(feeType);
  _rebuild();
}

void AutoComputeSettingsDialog::save() {
  // Stores the whole set, including types hidden by the search, since the filter affects only
  // which rows are built.
  _container.notifier(state::excludedCommissionSemsProvider).setExcluded(_excluded);
  _close(QVariant(true));
}

void AutoComputeSettingsDialog::bindColumnToCostSemantic(const std::string& feeType) {
  // A separate list, because _columns may be replaced while the picker is open. The picker's rows
  // and the lookup of the picked id then work on the same candidates.
  const std::vector<db::TemplateColumn> candidates = feeBindingCandidates(_columns);
  if (candidates.empty()) {
    showSnackBar(this,
                 QStringLiteral("No spare number column to use. Add a number column for this cost first, then bind it "
                                "here."),
                 kNoSpareColumnMs, colors::elevated);
    return;
  }
  const QString title = QStringLiteral("Which column holds \"") + labelForSemanticType(feeType) + QStringLiteral("\"?");
  QPointer<AutoComputeSettingsDialog> self(this);
  showBlurredDialog(
      this,
      [title, candidates](const DialogClose& close) { return new ColumnPickerPanel(title, candidates, close); },
      [self, candidates, feeType](std::optional<QVariant> picked) {
        // Stops if the dialog has gone in the meantime or the picker was cancelled. The picker
        // returns an id, which is matched against the captured candidates; an id that matches none
        // binds nothing.
        if (!self || !picked) return;
        const std::string id = ss(picked->toString());
        for (const auto& c : candidates)
          if (c.id == id) self->_applyBind(c, feeType);
      });
}

void AutoComputeSettingsDialog::_applyBind(const db::TemplateColumn& column, const std::string& feeType) {
  // The messages go through a guarded pointer, so text that arrives after the dialog is destroyed
  // is dropped. There is no _rebuild() here: the rows follow when allColumnsProvider reports the
  // changed columns.
  QPointer<QWidget> context(this);
  try {
    state::bindColumnToFeeType(_container, column, feeType, [context](const std::string& text) {
      if (context) showSnackBar(context, qs(text), 2000, colors::elevated);
    });
  } catch (const std::exception& e) {
    // The steps done before the failure stay; the dialog shows the columns as they are.
    errorLog("AutoComputeSettings", std::string("binding failed: ") + e.what());
    if (context) showSnackBar(context, QStringLiteral("Failed to bind column: ") + qs(e.what()), SnackKind::failure);
  }
}

// ---------------------------------------------------------------- column picker

ColumnPickerPanel::ColumnPickerPanel(const QString& title, const std::vector<db::TemplateColumn>& columns,
                                     DialogClose close, QWidget* parent)
    : DialogSurface(parent) {
  auto* body = new QWidget;
  auto* list = new QVBoxLayout(body);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(2);
  for (const auto& c : columns) {
    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(8, 8, 8, 8);
    line->setSpacing(10);
    line->addWidget(new ColumnDialogGlyph(ColumnDialogIcon::column, 16, colors::secondaryText, content));
    line->addWidget(autoComputeSettingsDialogLabel(qs(c.displayName), 13, colors::text, content), 1);
    // Each row captures its own copy of the id and of close, so a tap needs neither the columns
    // vector nor the constructor's parameters. The id travels as a string QVariant, which
    // bindColumnToCostSemantic() converts back.
    const QString id = qs(c.id);
    auto* row = new AppInkWell(content, [close, id] { close(QVariant(id)); }, 6, body);
    row->setObjectName(QStringLiteral("vpColumnPickerRow"));
    _rows << row;
    list->addWidget(row);
  }
  QLabel* titleLabel = dialog_parts::title(title, nullptr);
  titleLabel->setWordWrap(true);
  auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [close] { close(std::nullopt); });
  body->setFixedWidth(kAutoComputeSettingsDialogPickerWidth);
  dialog_parts::frame(this, titleLabel, body, new DialogActionsRow({cancel}), kAutoComputeSettingsDialogPickerWidth);
}

}  // namespace vp

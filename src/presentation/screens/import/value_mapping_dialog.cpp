#include "presentation/screens/import/value_mapping_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <utility>

#include "data/database/app_database.h"
#include "data/database/daos/trades_dao.h"
#include "domain/utils/json.h"
#include "domain/utils/log.h"
#include "presentation/theme/app_colors.h"
#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/dialog_actions_row.h"
#include "presentation/widgets/form_dropdown_field.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/screens/trades/widgets/progress_spinner.h"
#include "presentation/widgets/secondary_button.h"
#include "services/columns/value_mapping_rewrite.h"
#include "services/platform/qt_text.h"
#include "state/providers/column_option_actions.h"
#include "state/providers/current_user_provider.h"
#include "state/providers/database_provider.h"
#include "state/providers/sheets_provider.h"
#include "state/providers/trades_table_provider.h"

namespace vp {

namespace {

constexpr int kContentWidth = 400;
constexpr int kListMaxHeight = 420;
const QString kKeepAsIs = QStringLiteral("\u2014 Keep as-is \u2014");

std::optional<std::string> currentSheetId(state::ProviderContainer& container) {
  const auto& sheet = container.read(state::currentSheetProvider);
  if (sheet.value && *sheet.value) return (*sheet.value)->id;
  return std::nullopt;
}

QLabel* textLabel(const QString& text, int pixelSize, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPixelSize(pixelSize);
  label->setFont(f);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  return label;
}

// A value shown on one line, cut with an ellipsis at its width.
class ElidedLabel : public QLabel {
 public:
  ElidedLabel(QString text, QWidget* parent) : QLabel(parent), _full(std::move(text)) {
    setToolTip(_full);
    setMinimumWidth(40);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  const QString& fullText() const { return _full; }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QLabel::resizeEvent(e);
    setText(fontMetrics().elidedText(_full, Qt::ElideRight, width()));
  }

 private:
  QString _full;
};

}  // namespace

ValueMappingDialog::ValueMappingDialog(state::ProviderContainer& container, db::TemplateColumn column,
                                       DialogClose close, QWidget* parent)
    : DialogSurface(parent), _container(container), _column(std::move(column)), _close(std::move(close)) {
  if (_column.dropdownOptions) _options = jsonTextList(*_column.dropdownOptions);

  auto* body = new QWidget;
  body->setFixedWidth(kContentWidth);
  _content = new QVBoxLayout(body);
  _content->setContentsMargins(0, 0, 0, 0);
  _content->setSpacing(10);
  auto* spinnerRow = new QHBoxLayout;
  spinnerRow->addStretch();
  spinnerRow->addWidget(new ProgressSpinner(body));
  spinnerRow->addStretch();
  _content->addLayout(spinnerRow);

  auto* cancel = new SecondaryButton(QStringLiteral("Cancel"), [this] { _close(std::nullopt); });
  _applyButton = new PrimaryButton(QStringLiteral("Apply Mapping"), [this] { applyMapping(); });
  _applyButton->hide();
  _actions = new DialogActionsRow({cancel, _applyButton});
  sheet_dialogs::frame(this, sheet_dialogs::title(QStringLiteral("Value Mapping: ") + qs(_column.displayName), nullptr),
                       body, _actions, kContentWidth);
  QTimer::singleShot(0, this, [this] { _loadData(); });
}

int ValueMappingDialog::mappedValueCount() const { return int(_chosen().size()); }

int ValueMappingDialog::affectedTradeCount() const {
  return countTradesWithMappedValues(_trades, _column.id, _column.dataType == "multiselect", _chosen());
}

std::map<std::string, std::string> ValueMappingDialog::_chosen() const {
  std::map<std::string, std::string> chosen;
  for (const auto& [value, option] : _mapping)
    if (option) chosen[value] = *option;
  return chosen;
}

void ValueMappingDialog::_loadData() {
  auto db = _container.read(state::databaseProvider);
  const auto sheetId = currentSheetId(_container);
  if (db && sheetId) {
    try {
      _trades = db->tradesDao().getTradesForSheet(*sheetId);
      _unmatchedValues = unmatchedCellValues(_trades, _column.id, _column.dataType == "multiselect", _options);
    } catch (const std::exception& e) {
      errorLog("ValueMapping", std::string("reading the trades failed: ") + e.what());
      _trades.clear();
      _unmatchedValues.clear();
    }
  }
  _loading = false;
  _showValues();
}

void ValueMappingDialog::_showValues() {
  while (auto* item = _content->takeAt(0)) {
    if (auto* w = item->widget()) w->deleteLater();
    if (auto* l = item->layout())
      while (auto* inner = l->takeAt(0)) {
        if (inner->widget()) inner->widget()->deleteLater();
        delete inner;
      }
    delete item;
  }
  QWidget* body = _content->parentWidget();
  if (_unmatchedValues.empty()) {
    _message = textLabel(QStringLiteral("All cell values already match dropdown options."), 13, colors::text, body);
    _message->setWordWrap(true);
    _content->addWidget(_message);
    delete _applyButton;  // only "Cancel" is offered
    _applyButton = nullptr;
    _relayout();
    return;
  }
  _message = textLabel(QString::number(_unmatchedValues.size()) + QStringLiteral(" values don't match any option:"),
                       13, colors::text, body);
  _message->setWordWrap(true);
  _content->addWidget(_message);

  auto* scroll = new QScrollArea(body);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport, QWidget#vpValueRows "
                                       "{ background: transparent; }"));
  auto* rows = new QWidget;
  rows->setObjectName(QStringLiteral("vpValueRows"));
  auto* list = new QVBoxLayout(rows);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(8);
  QList<LabeledDropdownItem> items;
  items.append(LabeledDropdownItem(QVariant(), kKeepAsIs));
  for (const auto& option : _options) items.append(LabeledDropdownItem(QVariant(qs(option)), qs(option)));
  for (const auto& value : _unmatchedValues) {
    auto* row = new QWidget(rows);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* label = new ElidedLabel(qs(value), row);
    QFont f = label->font();
    f.setPixelSize(13);
    label->setFont(f);
    line->addWidget(label, 1);
    line->addWidget(textLabel(QStringLiteral("\u2192"), 13, colors::secondaryText, row));
    auto* field = new FormDropdownField(row);
    field->setFixedWidth(180);
    field->setHint(kKeepAsIs);
    field->setItems(items);
    field->setOnChanged([this, value](const QVariant& picked) {
      setMapping(value, picked.isValid() ? std::optional<std::string>(ss(picked.toString())) : std::nullopt);
    });
    line->addWidget(field);
    list->addWidget(row);
    _fields << field;
  }
  list->addStretch();
  scroll->setWidget(rows);
  const int wanted = rows->sizeHint().height();
  scroll->setFixedHeight(std::min(wanted, kListMaxHeight));
  _content->addWidget(scroll);

  _preview = textLabel(QString(), 12, colors::secondaryText, body);
  QFont italic = _preview->font();
  italic.setItalic(true);
  _preview->setFont(italic);
  _content->addWidget(_preview);
  _applyButton->show();
  _refreshPreview();
  _relayout();
}

void ValueMappingDialog::_relayout() {
  // The dialog layer sized and centred the loading state; the list needs its own room.
  _content->activate();
  if (layout()) layout()->activate();
  adjustSize();
  if (auto* p = parentWidget()) move((p->width() - width()) / 2, (p->height() - height()) / 2);
}

void ValueMappingDialog::setMapping(const std::string& value, std::optional<std::string> option) {
  _mapping[value] = std::move(option);
  _refreshPreview();
}

void ValueMappingDialog::_refreshPreview() {
  for (int i = 0; i < _fields.size() && i < int(_unmatchedValues.size()); ++i) {
    auto it = _mapping.find(_unmatchedValues[i]);
    const bool set = it != _mapping.end() && it->second;
    _fields[i]->setValueText(set ? std::optional<QString>(qs(*it->second)) : std::nullopt);
    QList<LabeledDropdownItem> items;
    items.append(LabeledDropdownItem(QVariant(), kKeepAsIs, !set));
    for (const auto& option : _options)
      items.append(LabeledDropdownItem(QVariant(qs(option)), qs(option), set && *it->second == option));
    _fields[i]->setItems(items);
  }
  const int mapped = mappedValueCount();
  if (_preview) {
    const bool wasShown = !_preview->isHidden();
    _preview->setVisible(mapped > 0);
    _preview->setText(QString::number(mapped) + QStringLiteral(" values will be remapped across ") +
                      QString::number(affectedTradeCount()) + QStringLiteral(" trades"));
    if (wasShown != !_preview->isHidden()) _relayout();
  }
  if (_applyButton) _applyButton->setEnabled(mapped >= 1 && !_applying);
}

void ValueMappingDialog::applyMapping() {
  if (_applying || _loading) return;
  const auto chosen = _chosen();
  if (chosen.empty()) {
    _close(std::nullopt);
    return;
  }
  QPointer<QWidget> snackContext(window());
  auto target = state::dropdownSaveTarget(_container, _column, [snackContext](const std::string& text) {
    if (snackContext) showSnackBar(snackContext, qs(text), 2000, colors::elevated);
  });
  // No writable copy of the column: nothing is written and the dialog stays.
  if (!target) return;
  const auto sheetId = currentSheetId(_container);
  auto db = _container.read(state::databaseProvider);
  if (!sheetId || !db) return;
  _applying = true;
  int changed = 0;
  try {
    changed = applyValueMapping(*db, {*sheetId, target->columnId, _column.dataType == "multiselect", target->userId},
                                chosen);
  } catch (const std::exception& e) {
    errorLog("ValueMapping", std::string("apply failed: ") + e.what());
    _applying = false;
    _refreshPreview();
    return;
  }
  _container.invalidate(state::displayTradesProvider);
  const QString text = QStringLiteral("Remapped ") + QString::number(chosen.size()) +
                       QStringLiteral(" values across ") + QString::number(changed) + QStringLiteral(" trades");
  _close(std::nullopt);
  if (snackContext) showSnackBar(snackContext, text, 3000, colors::elevated);
}

void showValueMappingDialog(const db::TemplateColumn& column, QWidget* context, state::ProviderContainer& container) {
  showBlurredDialog(
      context,
      [&container, column](const DialogClose& close) { return new ValueMappingDialog(container, column, close); },
      [](std::optional<QVariant>) {});
}

}  // namespace vp

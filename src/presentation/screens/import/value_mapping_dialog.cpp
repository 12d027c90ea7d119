/*
 * Loads the sheet's trades, finds the cell values that match no option of the column, and lets the
 * user choose an option for each before rewriting them in one call. The constructor shows a
 * spinner and queues _loadData, which hands over to _showValues for either a short message or a
 * scrolling list. The list is virtual: _placeRows keeps row widgets for the visible indexes and
 * recycles the others, while _bind fills a row from _mapping. That map holds the user's choices,
 * so a row can be rebound at any time without losing one. Every choice goes through setMapping,
 * which refreshes rows, preview and button, and applyMapping writes the result.
 */
#include "presentation/screens/import/value_mapping_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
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
#include "presentation/widgets/progress_spinner.h"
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

// Width shared by the body and the frame built around it.
constexpr int kValueMappingDialogContentWidth = 400;
// Upper limit for the scroll area; a shorter list gets just the height its rows need.
constexpr int kValueMappingDialogListMaxHeight = 420;
constexpr int kValueMappingDialogRowGap = 8;
// Serves both as the hint of a field without a choice and as the first list entry, so the two
// always read the same.
const QString kValueMappingDialogKeepAsIs = QStringLiteral("\u2014 Keep as-is \u2014");

// Two levels have to be present: the provider must have a value, and that value must hold a sheet.
// If either is absent the result is empty, and the callers then skip their database work.
std::optional<std::string> currentSheetId(state::ProviderContainer& container) {
  const auto& sheet = container.read(state::currentSheetProvider);
  if (sheet.value && *sheet.value) return (*sheet.value)->id;
  return std::nullopt;
}

QLabel* valueMappingDialogTextLabel(const QString& text, int pixelSize, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont f = label->font();
  f.setPixelSize(pixelSize);
  label->setFont(f);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, color);
  label->setPalette(pal);
  return label;
}

}  // namespace

// A value shown on one line, cut with an ellipsis at its width. Outside the unnamed
// namespace: ValueMappingRow, which the header names, holds one.
class ValueMappingDialogElidedLabel : public QLabel {
 public:
  // The Ignored policy keeps the text's own width out of the layout, so a long value cannot push
  // the arrow and field aside; the label gets whatever width is left, but at least 40 pixels.
  explicit ValueMappingDialogElidedLabel(QWidget* parent) : QLabel(parent) {
    setMinimumWidth(40);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  const QString& fullText() const { return _full; }
  void setFullText(QString text) {
    // The uncut text is kept apart because QLabel holds just the shortened one. Each resize cuts
    // again from here, so a label that grows wider gets its letters back.
    _full = std::move(text);
    setToolTip(_full);
    elide();
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QLabel::resizeEvent(e);
    elide();
  }

 private:
  void elide() { setText(fontMetrics().elidedText(_full, Qt::ElideRight, width())); }
  QString _full;
};

namespace {

// The tall, empty host of the rows in view; tells the dialog when its width changes.
class RowsHost : public QWidget {
 public:
  // Created without a parent; the scroll area takes ownership in setWidget. The object name is
  // what the transparent background rule in _showValues selects.
  RowsHost(std::function<void()> onResize) : _onResize(std::move(onResize)) {
    setObjectName(QStringLiteral("vpValueRows"));
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    if (_onResize) _onResize();
  }

 private:
  std::function<void()> _onResize;
};

}  // namespace

// One unmatched value: the value cut to one line, an arrow and the option field. Rows are
// reused for other values as the list scrolls.
class ValueMappingRow : public QWidget {
 public:
  explicit ValueMappingRow(QWidget* parent) : QWidget(parent) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    label = new ValueMappingDialogElidedLabel(this);
    QFont f = label->font();
    f.setPixelSize(13);
    label->setFont(f);
    // The stretch of 1 gives the label all the width left over by the arrow and the 180 pixel
    // field.
    line->addWidget(label, 1);
    line->addWidget(valueMappingDialogTextLabel(QStringLiteral("\u2192"), 13, colors::secondaryText, this));
    field = new FormDropdownField(this);
    field->setFixedWidth(180);
    field->setHint(kValueMappingDialogKeepAsIs);
    line->addWidget(field);
  }
  // Stays -1 until _bind gives the row a place in the list.
  int index = -1;
  ValueMappingDialogElidedLabel* label = nullptr;
  FormDropdownField* field = nullptr;
};

ValueMappingDialog::ValueMappingDialog(state::ProviderContainer& container, db::TemplateColumn column,
                                       DialogClose close, QWidget* parent)
    : DialogSurface(parent), _container(container), _column(std::move(column)), _close(std::move(close)) {
  // A column without stored options leaves the list empty, so each field then offers the keep
  // entry alone.
  if (_column.dropdownOptions) _options = jsonTextList(*_column.dropdownOptions);

  auto* body = new QWidget;
  body->setFixedWidth(kValueMappingDialogContentWidth);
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
  // Kept hidden until _showValues knows whether there is anything to map.
  _applyButton->hide();
  _actions = new DialogActionsRow({cancel, _applyButton});
  dialog_parts::frame(this, dialog_parts::title(QStringLiteral("Value Mapping: ") + qs(_column.displayName), nullptr),
                       body, _actions, kValueMappingDialogContentWidth);
  // Queued for the next turn of the event loop, so the constructor returns before the trades are
  // read. With this as the context object, Qt drops the call if the dialog is destroyed first.
  QTimer::singleShot(0, this, [this] { _loadData(); });
}

int ValueMappingDialog::mappedValueCount() const { return int(_chosen().size()); }

int ValueMappingDialog::affectedTradeCount() const {
  // Counts with the same chosen map that applyMapping writes, so entries left as they are do not
  // count here either.
  return countTradesWithMappedValues(_trades, _column.id, _column.dataType == "multiselect", _chosen());
}

// Drops the entries whose option is empty. With "win" mapped to "Win" and "n/a" set back to keep,
// the result holds just "win", and mappedValueCount gives 1.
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
      // The read may have succeeded before the matching threw, so both lists are emptied together
      // and no half-loaded state remains.
      _trades.clear();
      _unmatchedValues.clear();
    }
  }
  // Must be cleared before the user can apply, because applyMapping returns at once while it is
  // set.
  _loading = false;
  _showValues();
}

void ValueMappingDialog::_showValues() {
  // Empties the layout of the loading state. The spinner sits in a nested row, so that row's items
  // are taken out one by one; its widgets belong to the body, and deleting a layout item would not
  // delete them.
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
    _message = valueMappingDialogTextLabel(QStringLiteral("All cell values already match dropdown options."), 13, colors::text, body);
    _message->setWordWrap(true);
    _content->addWidget(_message);
    delete _applyButton;  // only "Cancel" is offered
    // Set to null because _refreshPreview and applyButton() still look at this pointer.
    _applyButton = nullptr;
    _relayout();
    return;
  }
  _message = valueMappingDialogTextLabel(QString::number(_unmatchedValues.size()) + QStringLiteral(" values don't match any option:"),
                       13, colors::text, body);
  _message->setWordWrap(true);
  _content->addWidget(_message);

  _scroll = new QScrollArea(body);
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport, QWidget#vpValueRows "
                                        "{ background: transparent; }"));
  _rowsHost = new RowsHost([this] { _placeRows(); });
  {
    // A throwaway row is measured to get the common height. It has to be known before the host is
    // sized, since every position in the list is computed from it.
    ValueMappingRow probe(nullptr);
    _rowHeight = std::max(probe.sizeHint().height(), 1);
  }
  const int count = int(_unmatchedValues.size());
  // The gap stands between rows and not after the last one. With a row height of 36, three rows
  // need 3 * 44 - 8 = 124 pixels, while ten need 432 and are cut to the 420 limit, which makes the
  // list scroll.
  const int wanted = count * (_rowHeight + kValueMappingDialogRowGap) - kValueMappingDialogRowGap;
  _rowsHost->setFixedHeight(wanted);
  _scroll->setWidget(_rowsHost);
  _scroll->setFixedHeight(std::min(wanted, kValueMappingDialogListMaxHeight));
  // Scrolling moves the host without resizing it, so the resize callback alone would not bring in
  // new rows.
  connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _placeRows(); });
  _content->addWidget(_scroll);

  _preview = valueMappingDialogTextLabel(QString(), 12, colors::secondaryText, body);
  QFont italic = _preview->font();
  italic.setItalic(true);
  _preview->setFont(italic);
  _content->addWidget(_preview);
  _applyButton->show();
  _refreshPreview();
  _relayout();
  // Runs last, when the scroll area has its final size, so that the first rows are built for the
  // height really shown.
  _placeRows();
}

// Makes the built rows match the scroll position. It may be called at any time and repeatedly: a
// row already in view keeps its binding and just gets its geometry again, which is how a width
// change reaches it.
void ValueMappingDialog::_placeRows() {
  const int count = int(_unmatchedValues.size());
  // The host's resize callback can fire while the list is still being set up, hence the early
  // return.
  if (!_rowsHost || _rowHeight <= 0 || count == 0) return;
  const int pitch = _rowHeight + kValueMappingDialogRowGap;
  const int top = _scroll->verticalScrollBar()->value();
  // The larger of the two heights is used, so a viewport not yet laid out leads to a few rows too
  // many and never to too few.
  const int height = std::max(_scroll->viewport()->height(), _scroll->height());
  // With a pitch of 44, a scroll offset of 100 and a height of 420, the first index is 100 / 44 =
  // 2 and the last 520 / 44 = 11. Both are clamped to the list, so the end of a short list asks
  // for no missing value.
  const int first = std::clamp(top / pitch, 0, count - 1);
  const int last = std::clamp((top + height) / pitch, 0, count - 1);
  // Rows that left the range are released before new ones are taken, so the loop below can reuse
  // them and the number of widgets stays near what fits in view.
  for (auto it = _rows.begin(); it != _rows.end();) {
    if (it->first >= first && it->first <= last) {
      ++it;
      continue;
    }
    // An open option list belongs to the value the row was showing, and the row may be bound to
    // another one next.
    it->second->field->closeList();
    // A row going out of view gives up the keyboard to the dialog: handed on by Qt, it would
    // land on another row and scroll the list back to it.
    if (it->second->isAncestorOf(QApplication::focusWidget())) setFocus(Qt::OtherFocusReason);
    it->second->hide();
    _spare.push_back(it->second);
    it = _rows.erase(it);
  }
  for (int i = first; i <= last; ++i) {
    auto found = _rows.find(i);
    ValueMappingRow* row = nullptr;
    if (found != _rows.end()) {
      row = found->second;
    } else {
      if (!_spare.empty()) {
        row = _spare.back();
        _spare.pop_back();
      } else {
        row = new ValueMappingRow(_rowsHost);
      }
      _rows[i] = row;
      _bind(row, i);
    }
    row->setGeometry(0, i * pitch, _rowsHost->width(), _rowHeight);
    row->show();
  }
}

// Sets everything a row shows, because a recycled row still carries the text, items and callback
// of its former value.
void ValueMappingDialog::_bind(ValueMappingRow* row, int index) {
  row->index = index;
  const std::string& value = _unmatchedValues[size_t(index)];
  row->label->setFullText(qs(value));
  auto it = _mapping.find(value);
  const bool set = it != _mapping.end() && it->second;
  row->field->setValueText(set ? std::optional<QString>(qs(*it->second)) : std::nullopt);
  QList<LabeledDropdownItem> items;
  // The invalid QVariant stands for keeping the value; the callback below turns it back into an
  // empty option.
  items.append(LabeledDropdownItem(QVariant(), kValueMappingDialogKeepAsIs, !set));
  for (const auto& option : _options)
    items.append(LabeledDropdownItem(QVariant(qs(option)), qs(option), set && *it->second == option));
  row->field->setItems(items);
  // The value is captured by copy and not looked up through the row, whose index changes as it is
  // reused.
  row->field->setOnChanged([this, value](const QVariant& picked) {
    setMapping(value, picked.isValid() ? std::optional<std::string>(ss(picked.toString())) : std::nullopt);
  });
}

FormDropdownField* ValueMappingDialog::field(int row) {
  if (!_scroll || row < 0 || row >= int(_unmatchedValues.size())) return nullptr;
  const int pitch = _rowHeight + kValueMappingDialogRowGap;
  // Aims at the middle of the row with a margin of half its height plus one. With height 36 and
  // pitch 44, row 5 covers 220 to 256, and the call asks for 219 to 257, the whole row.
  _scroll->ensureVisible(0, row * pitch + _rowHeight / 2, 0, _rowHeight / 2 + 1);
  // Called directly because a row already inside the viewport moves no scroll bar, and so triggers
  // no placement.
  _placeRows();
  auto it = _rows.find(row);
  return it == _rows.end() ? nullptr : it->second->field;
}

void ValueMappingDialog::_relayout() {
  // The dialog layer sized and centred the loading state; the list needs its own room.
  _content->activate();
  if (layout()) layout()->activate();
  adjustSize();
  if (auto* p = parentWidget()) move((p->width() - width()) / 2, (p->height() - height()) / 2);
}

void ValueMappingDialog::setMapping(const std::string& value, std::optional<std::string> option) {
  // Choosing to keep a value stores an empty option instead of erasing the entry; _chosen and
  // _bind treat both alike.
  _mapping[value] = std::move(option);
  _refreshPreview();
}

void ValueMappingDialog::_refreshPreview() {
  // Visible rows are bound again so that a mapping set from code, and not through a field, shows
  // up too. Rows out of view read _mapping when they are next bound.
  for (auto& [index, row] : _rows) _bind(row, index);
  const int mapped = mappedValueCount();
  if (_preview) {
    // isHidden looks at the label's own flag, whereas isVisible would also be false whenever a
    // parent is not shown. The dialog is sized and centred again just when the line appears or
    // disappears.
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
  // The window outlives the closing dialog, so messages are shown there; the guarded pointer
  // covers the case that it goes away as well.
  QPointer<QWidget> snackContext(window());
  auto target = state::dropdownSaveTarget(_container, _column, [snackContext](const std::string& text) {
    if (snackContext) showSnackBar(snackContext, qs(text), 2000, colors::elevated);
  });
  // No writable copy of the column: nothing is written and the dialog stays.
  if (!target) return;
  const auto sheetId = currentSheetId(_container);
  auto db = _container.read(state::databaseProvider);
  if (!sheetId || !db) return;
  // Blocks a second apply. It is reset on failure alone, since success closes the dialog.
  _applying = true;
  int changed = 0;
  try {
    // Writes to the column id and user id given by the save target, not to the id of the column
    // the dialog was opened with.
    changed = applyValueMapping(*db, {*sheetId, target->columnId, _column.dataType == "multiselect", target->userId},
                                chosen);
  } catch (const std::exception& e) {
    errorLog("ValueMapping", std::string("apply failed: ") + e.what());
    _applying = false;
    _refreshPreview();
    // The dialog stays with the user's choices; the failure is said in red.
    showSnackBar(this, QStringLiteral("Failed to remap values: ") + qs(e.what()), SnackKind::failure);
    return;
  }
  // The trades were changed in the database, so the provider has to drop what it holds before the
  // table shows the new values.
  _container.invalidate(state::displayTradesProvider);
  const QString text = QStringLiteral("Remapped ") + QString::number(chosen.size()) +
                       QStringLiteral(" values across ") + QString::number(changed) + QStringLiteral(" trades");
  // The message text is built before this call and the window pointer is a local, so nothing after
  // closing reads a member.
  _close(std::nullopt);
  if (snackContext) showSnackBar(snackContext, text, 3000, colors::elevated);
}

// The column is copied into the builder, while the container is held by reference. The result
// handler is empty because this dialog closes without a value on every path.
void showValueMappingDialog(const db::TemplateColumn& column, QWidget* context, state::ProviderContainer& container) {
  showBlurredDialog(
      context,
      [&container, column](const DialogClose& close) { return new ValueMappingDialog(container, column, close); },
      [](std::optional<QVariant>) {});
}

}  // namespace vp

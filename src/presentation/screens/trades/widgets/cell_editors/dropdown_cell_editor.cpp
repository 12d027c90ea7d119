/*
 * Edits a cell by filtering a list of options that hangs in a popup next to a query field.
 * Construction sets up the field and the highlight; the first show schedules the popup for the
 * next event loop turn. Typing rebuilds _filtered, and _highlight is an index into that list, so
 * the two must change together. Commit, cancel and edit options each check and set _reported, so
 * just one of them takes effect, and each removes the popup before it calls out.
 */
#include "presentation/screens/trades/widgets/cell_editors/dropdown_cell_editor.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "presentation/screens/trades/widgets/cell_editors/cell_editor_support.h"
#include "presentation/theme/app_colors.h"

namespace vp {

namespace {
constexpr int kDropdownCellEditorPadding = 4;
constexpr int kDropdownCellEditorMaxHeight = 232;
constexpr int kDropdownCellEditorRowHeight = 28;
}  // namespace

DropdownCellEditor::DropdownCellEditor(std::optional<std::string> initialValue, std::vector<std::string> options,
                                       std::optional<std::map<std::string, std::string>> optionColors,
                                       std::function<void(std::string)> onCommit, std::function<void()> onCancel,
                                       std::function<void()> onEditOptions, QWidget* parent)
    : QWidget(parent),
      _initialValue(std::move(initialValue)),
      _options(std::move(options)),
      _optionColors(std::move(optionColors)),
      _onCommit(std::move(onCommit)),
      _onCancel(std::move(onCancel)),
      _onEditOptions(std::move(onEditOptions)) {
  setObjectName(QStringLiteral("dropdownCellEditor"));
  _filtered = _options;
  const std::string current = _initialValue.value_or(std::string());
  const auto at = std::find(_options.begin(), _options.end(), current);
  // _filtered still equals _options here, so an index found in one is valid in the other. A
  // missing or unknown value highlights row 0.
  _highlight = at == _options.end() ? 0 : int(at - _options.begin());
  _query = addEditorQueryField(this, QStringLiteral("Type to filter..."), QString(), [this] { onTextChanged(); });
}

DropdownCellEditor::~DropdownCellEditor() {
  // The field outlives this part of the editor; its last signals must not reach it.
  _query->removeEventFilter(this);
  _query->disconnect(this);
  // Reset in the destructor body, while the other members that the popup's rows refer to are still
  // alive.
  _popup.reset();
}

void DropdownCellEditor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_started) return;
  _started = true;
  QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
}

void DropdownCellEditor::afterFirstFrame() {
  // Escape in the query field can end the edit before this runs; then no popup may appear.
  if (_reported) return;
  _query->setFocus(Qt::OtherFocusReason);
  // Decided once. Later filtering changes the popup's height but not its direction.
  _opensUpward = computePopupOpensUpward(this, kDropdownPopupMetrics);
  showOverlay();
}

void DropdownCellEditor::showOverlay() {
  // The popup and the edit row may call back late, so they go through this guarded pointer instead
  // of a bare this.
  QPointer<DropdownCellEditor> self(this);
  _popup = std::make_unique<CellEditorPopup>(this, _opensUpward, kDropdownPopupMetrics.width, 10, [self] {
    if (self) self->cancel();
  });
  QWidget* panel = _popup->panel();
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(kDropdownCellEditorPadding, kDropdownCellEditorPadding, kDropdownCellEditorPadding, kDropdownCellEditorPadding);
  column->setSpacing(0);
  // The builder reads _filtered and _highlight at the time a row is made, so both must be up to
  // date before the list is given a count or a height.
  _list = new LazyRowList(kDropdownCellEditorRowHeight, [this](int index, QWidget* parent) -> QWidget* {
    const std::string& option = _filtered[size_t(index)];
    auto* row = new CellOptionRow(QString::fromStdString(option), resolveOptionColor(option), 10,
                                  [this, option] { commitOption(option); },
                                  [this, index] {
                                    if (_highlight == index) return;
                                    _highlight = index;
                                    restyleRows();
                                  },
                                  parent);
    // The stored value's fill wins over the highlight, so moving onto that row doesn't change its
    // look. restyleRows must follow the same order.
    row->setFill(_initialValue && option == *_initialValue ? 0.3 : index == _highlight ? 0.1 : 0.0);
    return row;
  }, panel);
  column->addWidget(_list);
  if (_onEditOptions) column->addWidget(new EditOptionsRow([self] { if (self) self->editOptions(); }, panel));
  rebuildPopup();
}

void DropdownCellEditor::rebuildPopup() {
  if (!_popup) return;
  const int editRow = _onEditOptions ? EditOptionsRow::kHeight : 0;
  // The edit row and the padding are taken out of the height limit first. Without an edit row, 3
  // options give a list of 84 and a popup of 92, while 10 options would need 280 and are cut to
  // 232 - 8 = 224, which is 8 rows, with the rest reached by scrolling.
  const int listHeight = std::min(int(_filtered.size()) * kDropdownCellEditorRowHeight, kDropdownCellEditorMaxHeight - 2 * kDropdownCellEditorPadding - editRow);
  // The count first: the new height builds the visible rows.
  _list->setRowCount(int(_filtered.size()));
  _list->setFixedHeight(listHeight);
  _popup->setHeight(listHeight + editRow + 2 * kDropdownCellEditorPadding);
}

void DropdownCellEditor::restyleRows() {
  if (!_list) return;
  _list->forEachRow([this](int index, QWidget* w) {
    const std::string& option = _filtered[size_t(index)];
    static_cast<CellOptionRow*>(w)->setFill(_initialValue && option == *_initialValue ? 0.3
                                            : index == _highlight                     ? 0.1
                                                                                      : 0.0);
  });
}

QColor DropdownCellEditor::resolveOptionColor(const std::string& option) const {
  // Passes the full option list, not the filtered one, so the input to the colour lookup stays the
  // same while the user types.
  return optionColor(option, _options, _optionColors);
}

void DropdownCellEditor::onTextChanged() {
  _filtered = filterCandidates(_options, _query->text());
  // The old index may lie past the end of the shorter list, and the rows built by rebuildPopup
  // read it, so it is reset first. Text typed before the popup exists still updates _filtered,
  // which showOverlay then uses.
  _highlight = 0;
  if (_list) _list->setScrollOffset(0);
  rebuildPopup();
}

void DropdownCellEditor::moveFocus(int step) {
  if (_filtered.empty()) return;
  // Stops at both ends without wrapping: on the last of 3 rows, Down gives clamp(3, 0, 2) = 2 and
  // nothing changes.
  const int next = std::clamp(_highlight + step, 0, int(_filtered.size()) - 1);
  if (next == _highlight) return;
  _highlight = next;
  restyleRows();
  if (_list) _list->ensureRowVisible(next);
}

void DropdownCellEditor::commitFocused() {
  // With no match Enter does nothing and the editor stays open.
  if (_filtered.empty()) return;
  commitOption(_filtered[size_t(std::clamp(_highlight, 0, int(_filtered.size()) - 1))]);
}

void DropdownCellEditor::commitOption(const std::string& option) {
  if (_reported) return;
  _reported = true;
  removePopup();
  if (auto onCommit = _onCommit) onCommit(option);
}

void DropdownCellEditor::cancel() {
  // _reported is set before the popup goes and the callback runs, so a second outcome set off by
  // either returns here.
  if (_reported) return;
  _reported = true;
  removePopup();
  if (auto onCancel = _onCancel) onCancel();
}

void DropdownCellEditor::editOptions() {
  if (_reported) return;
  _reported = true;
  removePopup();
  cancelThenEditOptions(_onCancel, _onEditOptions);
}

void DropdownCellEditor::removePopup() {
  // The list lives in the popup's panel. Clearing the pointer makes restyleRows and moveFocus skip
  // it from now on.
  _list = nullptr;
  _popup.reset();
}

// Returning true keeps a handled key from the query field; other keys return false and are typed
// as usual. After a report all keys pass through.
bool DropdownCellEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _query || event->type() != QEvent::KeyPress) return false;
  if (_reported) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Escape: cancel(); return true;
    case Qt::Key_Down: moveFocus(1); return true;
    case Qt::Key_Up: moveFocus(-1); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: commitFocused(); return true;
    default: return false;
  }
}

}  // namespace vp

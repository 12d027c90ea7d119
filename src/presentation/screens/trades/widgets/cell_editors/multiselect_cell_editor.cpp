/*
 * Lets a user pick several values for a cell: a query field filters the candidates, and a popup
 * panel shows them with the current selection. Typing refreshes _filtered, toggling or adding
 * changes _selectedTags, and both end in rebuildPopup, which discards the panel's widgets and
 * makes new ones; moving the highlight only restyles rows. The popup opens one event loop turn
 * after the first show. The edit ends once, through commit, cancel or editOptions: _reported is
 * set, the popup goes and a callback runs, after which these methods must not touch the editor,
 * since the callback may delete it.
 */
#include "presentation/screens/trades/widgets/cell_editors/multiselect_cell_editor.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "domain/utils/unicode.h"
#include "presentation/screens/trades/widgets/cell_editors/cell_editor_support.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/clickable.h"
#include "presentation/widgets/round_checkbox.h"

namespace vp {

namespace {

constexpr int kMultiselectCellEditorPadding = 4;
// The limit for the whole popup, padding included; rebuildPopup gives the list what the chips and
// the extra rows leave of it.
constexpr int kMultiselectCellEditorMaxHeight = 320;
constexpr int kMultiselectCellEditorRowHeight = 28;
constexpr int kAddRowHeight = 30;  // 2 + 6 + 14 + 6 + 2

std::string multiselectCellEditorLowerText(const std::string& text) { return toLowerUtf8(text); }

// A chosen value: its text and a close mark in its colour on a 20 % fill.
class MultiselectCellEditorChip : public QWidget {
 public:
  MultiselectCellEditorChip(const QString& text, QColor color, std::function<void()> onRemove, QWidget* parent)
      : QWidget(parent), _text(text), _color(color), _onRemove(std::move(onRemove)) {
    const QFontMetrics metrics(cellFont(10));
    _textWidth = std::min(metrics.horizontalAdvance(_text), kMaxTextWidth);
    // Padding, text, gap, close box, padding: a text 50 px wide gives a chip of 70. The text is
    // capped at 180, so no chip is wider than 200.
    setFixedSize(3 + _textWidth + 2 + 12 + 3, std::max(metrics.height(), 12) + 2);
  }
  QString text() const { return _text; }
  // Relies on the fixed width set above: in a chip of 70 the box starts at 55, 2 px after the text
  // ends.
  QRect closeBox() const { return QRect(width() - 3 - 12, (height() - 12) / 2, 12, 12); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(_color, 0.2));
    p.drawRoundedRect(QRectF(rect()), 2, 2);
    p.setFont(cellFont(10));
    p.setPen(_color);
    p.drawText(QRect(3, 0, _textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(_text, Qt::ElideRight, _textWidth));
    paintCellIcon(p, CellIcon::close, closeBox(), _color);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    setCursor(closeBox().contains(e->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  // Accepted so that the press stops at the chip instead of travelling on to its parents.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    e->accept();
    // The callback comes last: it leads to a rebuild of the popup, which hides this chip and
    // queues it for deletion.
    if (e->button() == Qt::LeftButton && closeBox().contains(e->position().toPoint()) && _onRemove) _onRemove();
  }

 private:
  static constexpr int kMaxTextWidth = 180;
  QString _text;
  QColor _color;
  std::function<void()> _onRemove;
  int _textWidth = 0;
};

// The chips wrapped into lines, 4 px apart both ways, inside 4 px of padding.
class ChipsBlock : public QWidget {
 public:
  ChipsBlock(int width, QWidget* parent) : QWidget(parent) { setFixedWidth(width); }
  void addChip(MultiselectCellEditorChip* chip) {
    chip->setParent(this);
    _chips.push_back(chip);
  }
  // Must run after the last addChip, as it derives the block's height from the lines the chips
  // fill.
  void layoutChips() {
    int x = 4, y = 4, lineHeight = 0;
    for (MultiselectCellEditorChip* chip : _chips) {
      // The first chip of a line stays put, so one too wide for the block leaves no empty line
      // above it. In a block 240 wide, chips of 100 and 120 start at 4 and 108; a third of 60
      // would start at 232 and reach 292, past 236, so it wraps.
      if (x > 4 && x + chip->width() > width() - 4) {
        x = 4;
        y += lineHeight + 4;
        lineHeight = 0;
      }
      chip->move(x, y);
      x += chip->width() + 4;
      lineHeight = std::max(lineHeight, chip->height());
    }
    setFixedHeight(y + lineHeight + 4);
  }
  // Compares the full text, not the elided one on screen; of equal texts the first chip is
  // returned.
  MultiselectCellEditorChip* chip(const QString& text) const {
    for (MultiselectCellEditorChip* c : _chips)
      if (c->text() == text) return c;
    return nullptr;
  }

 protected:
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }

 private:
  std::vector<MultiselectCellEditorChip*> _chips;
};

// Add "query", in the accent green.
class AddRow : public KitControl {
 public:
  AddRow(const QString& value, std::function<void()> onTap, QWidget* parent)
      : KitControl(parent), _label(QStringLiteral("Add \"%1\"").arg(value)), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("multiselectAddRow"));
    setFixedHeight(kAddRowHeight);
  }
  QString label() const { return _label; }

 protected:
  void tapped() override { if (_onTap) _onTap(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0, 2, 0, -2);
    if (hovered()) {
      p.setPen(Qt::NoPen);
      p.setBrush(colors::withOpacity(colors::accent, 0.1));
      p.drawRoundedRect(box, 6, 6);
    }
    paintCellIcon(p, CellIcon::add, QRectF(8, box.center().y() - 7, 14, 14), colors::accent);
    p.setFont(cellFont(12));
    p.setPen(colors::accent);
    // Starts at 28, after the icon; the 36 taken off the width also leaves 8 px free on the right.
    const QRectF text(8 + 14 + 6, box.top(), box.width() - 36, box.height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(_label, Qt::ElideRight, int(text.width())));
  }

 private:
  QString _label;
  std::function<void()> _onTap;
};

}  // namespace

MultiselectCellEditor::MultiselectCellEditor(std::vector<std::string> initialValues, std::vector<std::string> options,
                                             std::optional<std::map<std::string, std::string>> optionColors,
                                             std::function<void(std::vector<std::string>)> onCommit,
                                             std::function<void()> onCancel, std::function<void()> onEditOptions,
                                             bool allowCustom, QWidget* parent)
    : QWidget(parent),
      _options(std::move(options)),
      _optionColors(std::move(optionColors)),
      _onCommit(std::move(onCommit)),
      _onCancel(std::move(onCancel)),
      _onEditOptions(std::move(onEditOptions)),
      _allowCustom(allowCustom),
      _selectedTags(std::move(initialValues)) {
  setObjectName(QStringLiteral("multiselectCellEditor"));
  // Merges both lists in order without duplicates: options A, B, A with C selected give A, B, C. A
  // selected value that is not among the options thus still gets a row to untick.
  for (const std::string& option : _options)
    if (std::find(_allOptions.begin(), _allOptions.end(), option) == _allOptions.end()) _allOptions.push_back(option);
  for (const std::string& tag : _selectedTags)
    if (std::find(_allOptions.begin(), _allOptions.end(), tag) == _allOptions.end()) _allOptions.push_back(tag);
  _filtered = _allOptions;
  _query = addEditorQueryField(this, QStringLiteral("Type to filter..."), QString(), [this] { onTextChanged(); });
}

MultiselectCellEditor::~MultiselectCellEditor() {
  // The field outlives this part of the editor; its last signals must not reach it.
  _query->removeEventFilter(this);
  _query->disconnect(this);
  _popup.reset();
}

void MultiselectCellEditor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_started) return;
  _started = true;
  // Lets the show in progress finish before the popup is placed. With this as the context, the
  // call is dropped if the editor is deleted first.
  QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
}

void MultiselectCellEditor::afterFirstFrame() {
  // The edit may have ended while the timer was pending.
  if (_reported) return;
  _query->setFocus(Qt::OtherFocusReason);
  _opensUpward = computePopupOpensUpward(this, kMultiselectPopupMetrics);
  showOverlay();
}

QWidget* MultiselectCellEditor::chip(const std::string& value) const {
  // The cast holds because rebuildPopup stores only a ChipsBlock in _chips, and null stands for an
  // empty selection.
  return _chips ? static_cast<ChipsBlock*>(_chips)->chip(QString::fromStdString(value)) : nullptr;
}

bool MultiselectCellEditor::showsAddRow() const {
  return _allowCustom && !trimUtf8(_query->text().toStdString()).empty() && !queryHasExactMatch();
}

void MultiselectCellEditor::showOverlay() {
  QPointer<MultiselectCellEditor> self(this);
  _popup = std::make_unique<CellEditorPopup>(this, _opensUpward, kMultiselectPopupMetrics.width, 10, [self] {
    if (self) self->commit();
  });
  rebuildPopup();
}

// Builds the panel from _selectedTags, the query text, _filtered and _highlight, so callers must
// update these first.
void MultiselectCellEditor::rebuildPopup() {
  if (!_popup) return;
  QWidget* panel = _popup->panel();
  // The rows are made again for the new selection; the old ones may be mid-click.
  for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // The old list's row builder indexes _filtered through this editor, and _filtered may already
    // be shorter, so the list is detached before it waits for deletion.
    if (auto* list = qobject_cast<LazyRowList*>(child)) list->detach();
    child->hide();
    child->deleteLater();
  }
  // A widget holds one layout at a time, so the old one must go before the new one is made; the
  // widgets it arranged are not deleted with it.
  delete panel->layout();
  _chips = nullptr;
  _addRow = nullptr;
  _list = nullptr;
  QPointer<MultiselectCellEditor> self(this);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(kMultiselectCellEditorPadding, kMultiselectCellEditorPadding, kMultiselectCellEditorPadding, kMultiselectCellEditorPadding);
  column->setSpacing(0);
  const int inner = kMultiselectPopupMetrics.width - 2 * kMultiselectCellEditorPadding;
  int used = 2 * kMultiselectCellEditorPadding;
  if (!_selectedTags.empty()) {
    auto* chips = new ChipsBlock(inner, panel);
    // Each closure keeps its own copy of the tag, because toggleTag erases from the very vector
    // this loop refers to.
    for (const std::string& tag : _selectedTags)
      chips->addChip(new MultiselectCellEditorChip(QString::fromStdString(tag), resolveOptionColor(tag), [self, tag] {
        if (self) self->toggleTag(tag);
      }, chips));
    chips->layoutChips();
    _chips = chips;
    column->addWidget(chips);
    used += chips->height();
  }
  if (showsAddRow()) {
    const QString value = QString::fromStdString(trimUtf8(_query->text().toStdString()));
    auto* add = new AddRow(value, [self] { if (self) self->addCustom(); }, panel);
    _addRow = add;
    column->addWidget(add);
    used += kAddRowHeight;
  }
  const int editRow = _onEditOptions ? EditOptionsRow::kHeight : 0;
  // With no chips and no extra rows, used is 8: three candidates take 84 px and the popup 92,
  // while twenty would need 560 and get 312. The lower bound of 0 covers chips that use up the
  // limit by themselves.
  const int listHeight = std::max(0, std::min(int(_filtered.size()) * kMultiselectCellEditorRowHeight, kMultiselectCellEditorMaxHeight - used - editRow));
  _list = new LazyRowList(kMultiselectCellEditorRowHeight, [this](int index, QWidget* parent) -> QWidget* {
    const std::string option = _filtered[size_t(index)];
    auto* row = new CellOptionRow(QString::fromStdString(option), resolveOptionColor(option), 8,
                                  [this, option] { toggleTag(option); },
                                  [this, index] {
                                    // Hovering moves the same highlight as the arrow keys; a row
                                    // that already has it needs no restyling.
                                    if (_highlight == index) return;
                                    _highlight = index;
                                    restyleRows();
                                  },
                                  parent);
    // The tick is read when the row is built, so a changed selection shows through a rebuild.
    const bool ticked = std::find(_selectedTags.begin(), _selectedTags.end(), option) != _selectedTags.end();
    auto* box = new RoundCheckbox(ticked, [this, option](bool) { toggleTag(option); }, 18);
    box->setObjectName(QStringLiteral("multiselectCheck"));
    row->setLeading(box);
    row->setFill(index == _highlight ? 0.1 : 0.0);
    return row;
  }, panel);
  // The count first: the new height builds the visible rows.
  _list->setRowCount(int(_filtered.size()));
  _list->setFixedHeight(listHeight);
  column->addWidget(_list);
  if (_onEditOptions) column->addWidget(new EditOptionsRow([self] { if (self) self->editOptions(); }, panel));
  used += listHeight + editRow;
  _popup->setHeight(used);
}

// Updates the rows that exist; rows built later read _highlight in the builder. A full rebuild
// here would replace the row under the mouse on hover. The cast holds because the builder returns
// only CellOptionRow widgets.
void MultiselectCellEditor::restyleRows() {
  if (!_list) return;
  _list->forEachRow([this](int index, QWidget* w) {
    static_cast<CellOptionRow*>(w)->setFill(index == _highlight ? 0.1 : 0.0);
  });
}

QColor MultiselectCellEditor::resolveOptionColor(const std::string& option) const {
  // Passes _options as given, not _allOptions, which also holds selected and typed values from
  // outside that list.
  return optionColor(option, _options, _optionColors);
}

void MultiselectCellEditor::onTextChanged() {
  _filtered = filterCandidates(_allOptions, _query->text());
  // The old index belonged to the previous candidates, so the highlight returns to the first row.
  _highlight = 0;
  rebuildPopup();
}

void MultiselectCellEditor::moveFocus(int step) {
  if (_filtered.empty()) return;
  // Stops at the ends instead of wrapping: with five candidates, a step down from 4 gives 5, is
  // clamped to 4 and changes nothing.
  const int next = std::clamp(_highlight + step, 0, int(_filtered.size()) - 1);
  if (next == _highlight) return;
  _highlight = next;
  restyleRows();
  if (_list) _list->ensureRowVisible(next);
}

bool MultiselectCellEditor::queryHasExactMatch() const {
  const std::string query = trimUtf8(_query->text().toStdString());
  if (query.empty()) return false;
  const std::string wanted = multiselectCellEditorLowerText(query);
  // Looks through all options, not just the filtered ones, and ignores case: a query "urgent"
  // matches an option "Urgent" and is not offered as a new value.
  return std::any_of(_allOptions.begin(), _allOptions.end(),
                     [&](const std::string& option) { return multiselectCellEditorLowerText(option) == wanted; });
}

void MultiselectCellEditor::onEnter() {
  // The same test as showsAddRow, so Enter adds a value when the Add row is due, even if a
  // candidate is highlighted. The two must change together.
  if (_allowCustom && !trimUtf8(_query->text().toStdString()).empty() && !queryHasExactMatch()) addCustom();
  else toggleFocused();
}

void MultiselectCellEditor::toggleFocused() {
  if (_filtered.empty()) return;
  // The reference into _filtered stays valid, as nothing on the way through toggleTag changes that
  // vector.
  toggleTag(_filtered[size_t(std::clamp(_highlight, 0, int(_filtered.size()) - 1))]);
}

void MultiselectCellEditor::toggleTag(const std::string& option) {
  if (_reported) return;
  // Selection order is kept and committed: A, B, C with A switched off and on again becomes B, C,
  // A.
  const auto at = std::find(_selectedTags.begin(), _selectedTags.end(), option);
  if (at != _selectedTags.end()) _selectedTags.erase(at);
  else _selectedTags.push_back(option);
  // The rebuild makes a new list, so the scroll position is read from the old one and set again
  // afterwards.
  const int offset = _list ? _list->scrollOffset() : 0;
  rebuildPopup();
  if (_list) _list->setScrollOffset(offset);
}

void MultiselectCellEditor::addCustom() {
  if (_reported) return;
  const std::string value = trimUtf8(_query->text().toStdString());
  if (value.empty()) return;
  const std::string wanted = multiselectCellEditorLowerText(value);
  const auto existing = std::find_if(_allOptions.begin(), _allOptions.end(),
                                     [&](const std::string& option) { return multiselectCellEditorLowerText(option) == wanted; });
  // A value that differs from an option only in case selects that option, in its existing
  // spelling.
  if (existing != _allOptions.end()) {
    if (std::find(_selectedTags.begin(), _selectedTags.end(), *existing) == _selectedTags.end())
      _selectedTags.push_back(*existing);
  } else {
    _allOptions.push_back(value);
    _selectedTags.push_back(value);
  }
  {
    // Clearing would otherwise signal onTextChanged and rebuild the popup an extra time. With the
    // signal blocked, the filter and highlight have to be reset by hand below.
    const QSignalBlocker quiet(_query);
    _query->clear();
  }
  _filtered = _allOptions;
  _highlight = 0;
  rebuildPopup();
}

void MultiselectCellEditor::commit() {
  if (_reported) return;
  // Set before the popup goes and the callback runs, so that events they cause cannot report a
  // second time.
  _reported = true;
  removePopup();
  // Calls a local copy, because the callback may delete the editor, and _onCommit with it, while
  // still running.
  if (auto onCommit = _onCommit) onCommit(_selectedTags);
}

void MultiselectCellEditor::cancel() {
  if (_reported) return;
  _reported = true;
  removePopup();
  if (auto onCancel = _onCancel) onCancel();
}

void MultiselectCellEditor::editOptions() {
  if (_reported) return;
  _reported = true;
  removePopup();
  cancelThenEditOptions(_onCancel, _onEditOptions);
}

void MultiselectCellEditor::removePopup() {
  // These point at widgets inside the popup and must not outlive it.
  _chips = nullptr;
  _addRow = nullptr;
  _list = nullptr;
  _popup.reset();
}

bool MultiselectCellEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _query || event->type() != QEvent::KeyPress || _reported) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Escape: cancel(); return true;
    case Qt::Key_Down: moveFocus(1); return true;
    case Qt::Key_Up: moveFocus(-1); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: onEnter(); return true;
    // Handled here, before Tab can move the focus. After a commit or cancel only a constant is
    // returned, as the editor may be gone.
    case Qt::Key_Tab: commit(); return true;
    default: return false;
  }
}

}  // namespace vp

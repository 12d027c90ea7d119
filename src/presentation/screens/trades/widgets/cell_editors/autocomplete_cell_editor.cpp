/*
 * Edits a cell as free text with a popup of matching suggestions. Typing refilters the list and
 * clears the highlight; Up and Down move the highlight, and Return takes the highlighted row or
 * else the typed text. Return, a click on a row and loss of focus all end in commitText, while
 * Escape cancels. _reported marks that the outcome has been delivered, after which later events
 * are ignored. The callbacks may delete the editor, so they are run from copies, with a guarded
 * pointer telling whether it survived.
 */
#include "presentation/screens/trades/widgets/cell_editors/autocomplete_cell_editor.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "presentation/screens/trades/widgets/cell_editors/cell_editor_support.h"
#include "presentation/theme/app_colors.h"
#include "presentation/widgets/clickable.h"

namespace vp {

namespace {

constexpr int kAutocompleteCellEditorMaxHeight = 200;
constexpr int kAutocompleteCellEditorRowHeight = 28;  // 6 + 16 + 6

// One suggestion: a hand cursor, the press feedback, 20 % accent while highlighted.
class SuggestionRow : public QWidget {
 public:
  // `onRelease` learns whether the press ended on the row (a click).
  SuggestionRow(const QString& text, bool highlighted, std::function<void()> onPress,
                std::function<void(bool)> onRelease, QWidget* parent)
      : QWidget(parent), _text(text), _highlighted(highlighted), _onPress(std::move(onPress)),
        _onRelease(std::move(onRelease)) {
    setObjectName(QStringLiteral("suggestionRow"));
    setCursor(handClickableCursor(true));
    setAttribute(Qt::WA_Hover);
  }
  QString text() const { return _text; }
  bool highlighted() const { return _highlighted; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QColor fill = Qt::transparent;
    // The highlight wins over the press tint, and the press over hover.
    if (_highlighted) fill = colors::withOpacity(colors::accent, 0.2);
    else if (_down) fill = colors::withOpacity(colors::text, 0.08);
    else if (underMouse()) fill = colors::withOpacity(colors::text, 0.04);
    p.fillRect(rect(), fill);
    p.setFont(cellFont(12));
    p.setPen(colors::text);
    const QRect box = rect().adjusted(8, 6, -8, -6);
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(_text, Qt::ElideRight, box.width()));
  }
  void mousePressEvent(QMouseEvent* e) override {
    e->accept();
    if (e->button() != Qt::LeftButton) return;
    _down = true;
    update();
    if (_onPress) _onPress();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    e->accept();
    if (!_down) return;
    _down = false;
    update();
    // Qt sends the release to the widget that took the press, even when the pointer has left it,
    // so dragging off the row and letting go does not pick it.
    if (_onRelease) _onRelease(rect().contains(e->position().toPoint()));
  }

 private:
  QString _text;
  bool _highlighted;
  bool _down = false;
  std::function<void()> _onPress;
  std::function<void(bool)> _onRelease;
};

}  // namespace

AutocompleteCellEditor::AutocompleteCellEditor(std::optional<std::string> initialValue,
                                               std::vector<std::string> suggestions,
                                               std::function<void(std::string)> onCommit,
                                               std::function<void()> onCancel, std::function<void()> onMoveDown,
                                               QWidget* parent)
    : QWidget(parent),
      _suggestions(std::move(suggestions)),
      _onCommit(std::move(onCommit)),
      _onCancel(std::move(onCancel)),
      _onMoveDown(std::move(onMoveDown)) {
  setObjectName(QStringLiteral("autocompleteCellEditor"));
  _filtered = _suggestions;
  _field = addEditorQueryField(this, QStringLiteral("Type or select..."),
                               QString::fromStdString(initialValue.value_or(std::string())),
                               [this] { onTextChanged(); });
}

AutocompleteCellEditor::~AutocompleteCellEditor() {
  // The field is a child and is deleted later, by the QWidget destructor. Detaching it here keeps
  // a focus loss during teardown from committing.
  _popup.reset();
  stopListening();
}

void AutocompleteCellEditor::stopListening() {
  _field->removeEventFilter(this);
  _field->disconnect(this);
}

void AutocompleteCellEditor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A widget can be shown more than once; focus, selection and popup are set up for the first time
  // only.
  if (_started) return;
  _started = true;
  QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
}

void AutocompleteCellEditor::afterFirstFrame() {
  // The editor may have committed or cancelled before this deferred call arrives, and must not
  // open a popup then.
  if (_reported) return;
  _field->setFocus(Qt::OtherFocusReason);
  _field->setSelection(0, int(_field->text().size()));
  // Filters by the initial text. No popup exists yet, so rebuildPopup returns at once and
  // showOverlay calls it again.
  onTextChanged();
  _opensUpward = computePopupOpensUpward(this, kAutocompletePopupMetrics);
  showOverlay();
}

void AutocompleteCellEditor::showOverlay() {
  // No outside-click layer: a click elsewhere moves the focus, which commits.
  _popup = std::make_unique<CellEditorPopup>(this, _opensUpward, kAutocompletePopupMetrics.width, 8, nullptr);
  auto* column = new QVBoxLayout(_popup->panel());
  column->setContentsMargins(0, 0, 0, 0);
  _list = new LazyRowList(kAutocompleteCellEditorRowHeight, [this](int index, QWidget* parent) -> QWidget* {
    const std::string suggestion = _filtered[size_t(index)];
    // Rows reach the editor through a guarded pointer, so a press or release that comes after its
    // deletion does nothing.
    QPointer<AutocompleteCellEditor> self(this);
    return new SuggestionRow(QString::fromStdString(suggestion), index == _highlight,
                             [self] { if (self) self->_pressing = true; },
                             [self, suggestion](bool inside) {
                               if (!self) return;
                               if (inside) self->pickSuggestion(suggestion);
                               else self->_pressing = false;
                             },
                             parent);
  }, _popup->panel());
  column->addWidget(_list);
  rebuildPopup();
}

void AutocompleteCellEditor::rebuildPopup() {
  if (!_popup || !_list) return;
  // Three matches give 3 * 28 = 84 px; eight would need 224 and are capped at 200.
  const int height = std::min(int(_filtered.size()) * kAutocompleteCellEditorRowHeight, kAutocompleteCellEditorMaxHeight);
  // The count first: the new height builds the visible rows.
  _list->setRowCount(int(_filtered.size()));
  _list->setFixedHeight(height);
  _popup->setHeight(height);  // 0 hides it
}

void AutocompleteCellEditor::onTextChanged() {
  _filtered = filterCandidates(_suggestions, _field->text());
  // The highlight is an index into _filtered and means nothing once that list is replaced; -1
  // stands for no highlight.
  _highlight = -1;
  rebuildPopup();
}

void AutocompleteCellEditor::removePopup() {
  // The list sits in the popup's panel, so the raw pointer is cleared before the popup goes.
  _list = nullptr;
  _popup.reset();
}

// Delivers the text and returns false if a callback deleted the editor. Listening stops before the
// popup is removed and the callbacks run, so a focus change they cause cannot commit again.
bool AutocompleteCellEditor::commitText(const std::string& text, bool thenMoveDown) {
  _reported = true;
  stopListening();
  removePopup();
  // Copies, because the members would be destroyed along with the editor if onCommit deletes it,
  // and onMoveDown still has to run.
  auto onCommit = _onCommit;
  auto onMoveDown = _onMoveDown;
  QPointer<AutocompleteCellEditor> self(this);
  if (onCommit) onCommit(text);
  if (thenMoveDown && onMoveDown) onMoveDown();
  return bool(self);
}

void AutocompleteCellEditor::pickSuggestion(const std::string& suggestion) {
  _pressing = false;
  if (_reported) return;
  {
    // The field is still connected at this point; without the blocker the new text would refilter
    // the list and rebuild the popup.
    const QSignalBlocker quiet(_field);
    _field->setText(QString::fromStdString(suggestion));
  }
  commitText(suggestion, false);
}

bool AutocompleteCellEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _field || _reported) return false;
  if (event->type() == QEvent::FocusOut) {
    // Switching to another window leaves the edit open. A held row also suppresses the commit, so
    // that the release can deliver the suggestion instead of the half-typed text.
    if (static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason || _pressing) return false;
    commitText(_field->text().toStdString(), false);
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  const int n = int(_filtered.size());
  switch (key->key()) {
    case Qt::Key_Escape: {
      _reported = true;
      stopListening();
      removePopup();
      QPointer<AutocompleteCellEditor> self(this);
      if (auto onCancel = _onCancel) onCancel();
      // True stops the event when the editor, and the field with it, has been deleted; otherwise
      // the key goes on to the field.
      return !self;
    }
    case Qt::Key_Return: {
      std::string text = _field->text().toStdString();
      if (_highlight >= 0 && _highlight < n) {
        text = _filtered[size_t(_highlight)];
        const QSignalBlocker quiet(_field);
        _field->setText(QString::fromStdString(text));
      }
      return !commitText(text, true);  // the key still reaches the field
    }
    case Qt::Key_Down:
      if (n > 0) {
        // With three rows, repeated Down goes from -1 to 0, 1, 2 and stays at 2; there is no wrap.
        _highlight = std::clamp(_highlight + 1, 0, n - 1);
        if (_list) _list->rebuildRows();
      }
      return false;
    case Qt::Key_Up:
      if (n > 0) {
        // Up from row 0 gives -1, so Return then commits the typed text again.
        _highlight = std::clamp(_highlight - 1, -1, n - 1);
        if (_list) _list->rebuildRows();
      }
      return false;
    default:
      return false;
  }
}

}  // namespace vp

#include "presentation/widgets/dialog_keyboard.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <vector>

#include "presentation/utils/app_overlay.h"
#include "presentation/widgets/app_icon_button.h"
#include "presentation/widgets/dropdown_base.h"
#include "presentation/widgets/primary_button.h"
#include "presentation/widgets/secondary_button.h"

namespace vp {

namespace {

bool isField(const QWidget* widget) {
  return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
         qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
         qobject_cast<const QComboBox*>(widget) || qobject_cast<const DropdownFieldBase*>(widget);
}

// A text area keeps Tab for itself unless it was told to pass it on.
bool keepsTab(const QWidget* widget) {
  if (auto* edit = qobject_cast<const QTextEdit*>(widget)) return !edit->tabChangesFocus() && !edit->isReadOnly();
  if (auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) return !edit->tabChangesFocus() && !edit->isReadOnly();
  return false;
}

bool takesReturn(const QWidget* widget) {
  if (auto* edit = qobject_cast<const QTextEdit*>(widget)) return !edit->isReadOnly();
  if (auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) return !edit->isReadOnly();
  return false;
}

template <typename T>
QList<T*> shownIn(const QWidget* root) {
  QList<T*> out;
  for (T* widget : root->findChildren<T*>())
    if (widget->isVisibleTo(root) && widget->interactive()) out.append(widget);
  return out;
}

class DialogKeyboard;
std::vector<DialogKeyboard*>& openDialogs() {
  static std::vector<DialogKeyboard*> stack;
  return stack;
}

class DialogKeyboard : public QObject {
 public:
  DialogKeyboard(QWidget* layer, QWidget* content, std::function<void()> dismiss)
      : QObject(layer), _layer(layer), _content(content), _dismiss(std::move(dismiss)),
        _previous(QApplication::focusWidget()) {
    _prepare();
    openDialogs().push_back(this);
    layer->installEventFilter(this);
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) { _focusMoved(old, now); });
    _focusStart();
  }
  ~DialogKeyboard() override { _leave(); }

  const QWidget* window() const { return _layer ? _layer->window() : nullptr; }

  // Where the keyboard is nowhere in this dialog (or in what it opened), it starts again.
  void takeKeyboardUnlessInside() {
    if (!_content || !_layer || !_layer->isVisible()) return;
    QWidget* focused = QApplication::focusWidget();
    if (_inside(focused) || (focused && _above(focused))) return;
    _prepare();  // the content may be new
    _focusStart();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _layer) {
      if (event->type() == QEvent::Hide) _closed();
      // Keys the focused control let pass come up here.
      if (event->type() == QEvent::KeyPress) return _dialogKey(static_cast<QKeyEvent*>(event));
      return false;
    }
    if (event->type() == QEvent::KeyPress && _isTop()) {
      auto* key = static_cast<QKeyEvent*>(event);
      const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
      if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return _tab(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier));
    }
    return false;
  }

 private:
  bool _isTop() const { return !openDialogs().empty() && openDialogs().back() == this && _content; }

  bool _inside(const QWidget* widget) const { return widget && _content && (_content == widget || _content->isAncestorOf(widget)); }

  // Whether the focus is on something that was opened over this dialog (a list, a menu or
  // another dialog), which keeps the keyboard while it is open.
  bool _above(const QWidget* widget) const {
    const QWidget* top = widget;
    while (top && top->parentWidget() && top->parentWidget() != _layer->parentWidget()) top = top->parentWidget();
    auto* layer = qobject_cast<const OverlayLayer*>(top);
    auto* mine = qobject_cast<const OverlayLayer*>(_layer.data());
    return layer && mine && layer != mine && layer->openingOrder() > mine->openingOrder();
  }

  // A scroll area around the fields is no stop of its own (Tab goes to what it holds), and a
  // field without a label is named by its hint.
  void _prepare() {
    for (auto* scroll : _content->findChildren<QScrollArea*>())
      if (scroll->metaObject() == &QScrollArea::staticMetaObject) scroll->setFocusPolicy(Qt::NoFocus);
    for (auto* field : _content->findChildren<QLineEdit*>())
      if (field->accessibleName().isEmpty() && !field->placeholderText().isEmpty())
        field->setAccessibleName(field->placeholderText());
  }

  // The first text field, else the primary action, else the first stop. A list's picker
  // is no start: a list that builds its rows as they scroll would follow the focus when
  // that row goes out of view. The text is not selected, as in a desktop dialog.
  void _focusStart() {
    const QList<QWidget*> stops = tabStopsIn(_content);
    QWidget* start = nullptr;
    for (QWidget* stop : stops)
      if (isField(stop) && !qobject_cast<DropdownFieldBase*>(stop) && !qobject_cast<QComboBox*>(stop)) {
        start = stop;
        break;
      }
    if (!start) start = _defaultAction();
    for (QWidget* stop : stops) {
      if (start) break;
      if (!qobject_cast<DropdownFieldBase*>(stop) && !qobject_cast<QComboBox*>(stop)) start = stop;
    }
    if (start) start->setFocus(Qt::OtherFocusReason);
    else _content->setFocus(Qt::OtherFocusReason);
  }

  bool _tab(bool back) {
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused->window() != _layer->window()) return false;
    if (focused && !_inside(focused)) {
      if (_above(focused)) return false;
    } else if (focused && keepsTab(focused)) {
      return false;
    }
    const QList<QWidget*> stops = tabStopsIn(_content);
    if (stops.isEmpty()) return true;
    qsizetype at = stops.indexOf(focused);
    if (at < 0) {
      // Inside a stop (the viewport of a list): go on from that stop.
      for (qsizetype i = 0; i < stops.size(); ++i)
        if (stops[i]->isAncestorOf(focused)) at = i;
    }
    const qsizetype n = stops.size();
    const qsizetype next = at < 0 ? (back ? n - 1 : 0) : (at + (back ? n - 1 : 1)) % n;
    stops[next]->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
  }

  // Nothing behind the dialog takes the keyboard while it is open.
  void _focusMoved(QWidget* old, QWidget* now) {
    if (!now && _isTop() && _layer->isVisible() && _layer->window()->isActiveWindow()) {
      // The focused control went (the dialog built its content again): the dialog starts
      // again once the new content is in place.
      QTimer::singleShot(0, this, [this] {
        if (_isTop() && !QApplication::focusWidget() && _layer->window()->isActiveWindow()) takeKeyboardUnlessInside();
      });
      return;
    }
    if (!_isTop() || !now || _inside(now) || now->window() != _layer->window() || _above(now)) return;
    if (_layer->isAncestorOf(now) || now == _layer) return;
    const QList<QWidget*> stops = tabStopsIn(_content);
    const bool fromLast = !stops.isEmpty() && old == stops.back();
    QTimer::singleShot(0, this, [this, fromLast] {
      if (!_isTop()) return;
      const QList<QWidget*> stops = tabStopsIn(_content);
      if (stops.isEmpty()) _content->setFocus(Qt::OtherFocusReason);
      else (fromLast ? stops.front() : stops.back())->setFocus(Qt::TabFocusReason);
    });
  }

  bool _dialogKey(QKeyEvent* key) {
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    if (key->key() == Qt::Key_Escape) {
      if (const auto cancel = _cancelAction()) cancel();
      else if (_dismiss) _dismiss();
      return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      QWidget* focused = QApplication::focusWidget();
      if (takesReturn(focused)) return false;
      // A focused push button takes Return for itself, as in a desktop dialog.
      if (auto* button = qobject_cast<QAbstractButton*>(focused); button && _inside(button)) {
        button->click();
        return true;
      }
      // A field may have acted on Return already (and closed the dialog): the default
      // action waits for that to settle.
      QPointer<QWidget> layer = _layer;
      QTimer::singleShot(0, this, [this, layer] {
        if (!layer || !layer->isVisible()) return;
        if (PrimaryButton* action = _defaultAction()) action->activate();
      });
      return true;
    }
    return false;
  }

  // The dialog's one primary button, when it has exactly one.
  PrimaryButton* _defaultAction() const {
    const QList<PrimaryButton*> buttons = shownIn<PrimaryButton>(_content);
    return buttons.size() == 1 ? buttons.front() : nullptr;
  }

  // The dialog's own way to say no: its "Cancel" or "Close" button, or its close cross.
  std::function<void()> _cancelAction() const {
    static const QStringList words{QStringLiteral("Cancel"), QStringLiteral("Close")};
    for (auto* button : shownIn<SecondaryButton>(_content))
      if (words.contains(button->accessibleLabel())) return [button] { button->activate(); };
    for (auto* button : _content->findChildren<QAbstractButton*>())
      if (button->isVisibleTo(_content) && button->isEnabled() && words.contains(button->text()))
        return [button] { button->click(); };
    for (auto* button : shownIn<AppIconButton>(_content))
      if (words.contains(button->toolTip()) || button->icon() == Glyph::close ||
          button->objectName() == QLatin1String("close"))
        return [button] { button->activate(); };
    return {};
  }

  void _closed() {
    if (_done) return;
    _leave();
    // The keyboard goes back to the control that opened the dialog, once the close has
    // settled: the dialog may be going because that control is being destroyed, and a
    // dialog opened on closing this one keeps the keyboard.
    QPointer<QWidget> previous = _previous;
    QPointer<QWidget> layer = _layer;
    QTimer::singleShot(0, qApp, [previous, layer] {
      // A dialog opened while this one was on screen (the next step of a flow) has the
      // keyboard now, unless it already took it.
      const QWidget* window = layer ? layer->window() : previous ? previous->window() : nullptr;
      for (auto it = openDialogs().rbegin(); window && it != openDialogs().rend(); ++it) {
        if ((*it)->window() != window) continue;
        (*it)->takeKeyboardUnlessInside();
        return;
      }
      if (!previous || !previous->isVisible() || !previous->isEnabled()) return;
      if (dialogHoldsKeyboard(previous->window())) return;
      previous->setFocus(Qt::OtherFocusReason);
    });
  }

  void _leave() {
    _done = true;
    auto& stack = openDialogs();
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
    if (qApp) qApp->removeEventFilter(this);
  }

  QPointer<QWidget> _layer;
  QPointer<QWidget> _content;
  std::function<void()> _dismiss;
  QPointer<QWidget> _previous;
  bool _done = false;
};

}  // namespace

QList<QWidget*> tabStopsIn(const QWidget* root) {
  QList<QWidget*> out;
  if (!root) return out;
  QWidget* w = root->nextInFocusChain();
  for (int guard = 0; w && w != root && guard < 100000; ++guard, w = w->nextInFocusChain()) {
    if (!root->isAncestorOf(w)) continue;
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(root) && w->isEnabled() &&
        !w->focusProxy())
      out.append(w);
  }
  return out;
}

void keepKeyboardInDialog(QWidget* layer, QWidget* content, std::function<void()> dismiss) {
  new DialogKeyboard(layer, content, std::move(dismiss));
}

bool dialogHoldsKeyboard(const QWidget* window) {
  for (DialogKeyboard* dialog : openDialogs())
    if (dialog->window() == window) return true;
  return false;
}

}  // namespace vp

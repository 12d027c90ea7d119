/*
 * Puts a line edit over the cell and reports the edit once, as a commit or a cancel. The
 * constructor fills the field, and one event loop turn after the first show it gets the focus.
 * From then on eventFilter watches its keys and focus; ending the edit sets _reported and removes
 * the filter before a callback runs, since the callback may move the focus or delete the editor.
 */
#include "presentation/screens/trades/widgets/cell_editors/text_cell_editor.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QValidator>

#include "presentation/screens/trades/widgets/cell_editors/cell_editor_support.h"

namespace vp {

namespace {

// Drops every character a number field does not take, typed or pasted.
class NumericCharacters : public QValidator {
 public:
  using QValidator::QValidator;
  // Rewrites the input in place and accepts it, so unwanted characters vanish without blocking the
  // edit. Whether the rest forms a number is not checked. With the cursor at the end, "$1,250.5x"
  // becomes "1,250.5" and the cursor moves from 9 to 7.
  State validate(QString& input, int& pos) const override {
    QString kept;
    kept.reserve(input.size());
    int keptBeforeCursor = 0;
    for (int i = 0; i < input.size(); ++i) {
      const QChar c = input.at(i);
      // isDigit is also true for digits of other scripts; the second test leaves only 0 to 9.
      if (c.isDigit() && c.unicode() < 128) {
      } else if (c != QLatin1Char('.') && c != QLatin1Char(',') && c != QLatin1Char('-')) {
        continue;
      }
      kept.append(c);
      if (i < pos) ++keptBeforeCursor;
    }
    input = kept;
    pos = keptBeforeCursor;
    return Acceptable;
  }
};

}  // namespace

std::string normalizeNumericText(std::string_view text) {
  // Without this return, 100 would lose its zeros and become 1.
  if (text.empty() || text.find('.') == std::string_view::npos) return std::string(text);
  std::string out(text);
  while (!out.empty() && out.back() == '0') out.pop_back();
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

TextCellEditor::TextCellEditor(std::string initialValue, bool isNumeric, std::function<void(std::string)> onCommit,
                               std::function<void()> onCancel, std::function<void()> onMoveDown, QWidget* parent)
    : QWidget(parent),
      _isNumeric(isNumeric),
      _onCommit(std::move(onCommit)),
      _onCancel(std::move(onCancel)),
      _onMoveDown(std::move(onMoveDown)) {
  setObjectName(QStringLiteral("textCellEditor"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  _field = new CellQueryField(QString(), 12, QColor(0xD4, 0xD4, 0xD4), this);
  _field->setAlignment(isNumeric ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
  if (isNumeric) _field->setValidator(new NumericCharacters(_field));
  _field->setText(QString::fromStdString(isNumeric ? normalizeNumericText(initialValue) : initialValue));
  row->addWidget(_field);
  setFocusProxy(_field);
  _field->installEventFilter(this);
}

TextCellEditor::~TextCellEditor() {
  // The removal moves the focus away; that is not an edit.
  _field->removeEventFilter(this);
}

std::string TextCellEditor::commitValue() const {
  std::string text = _field->text().toStdString();
  if (!_isNumeric) return text;
  // "1,250.5" is reported as "1250.5"; zeros typed at the end stay.
  std::erase(text, ',');
  return text;
}

void TextCellEditor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (_started) return;
  _started = true;
  QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
}

void TextCellEditor::afterFirstFrame() {
  if (_reported) return;
  _field->setFocus(Qt::OtherFocusReason);
  // Selected in full, so the first character typed replaces the old text.
  _field->setSelection(0, int(_field->text().size()));
}

bool TextCellEditor::commit(bool thenMoveDown) {
  _reported = true;
  _field->removeEventFilter(this);
  const std::string value = commitValue();
  // Local copies, since onCommit may delete the editor and its members before onMoveDown is
  // called.
  auto onCommit = _onCommit;
  auto onMoveDown = _onMoveDown;
  QPointer<TextCellEditor> self(this);
  if (onCommit) onCommit(value);
  if (thenMoveDown && onMoveDown) onMoveDown();
  return bool(self);
}

bool TextCellEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _field || _reported) return false;
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // When the editor is gone, the result is true, which stops the key before Qt hands it to the
    // deleted field.
    if (key->key() == Qt::Key_Return) return !commit(true);  // the key still reaches the field
    if (key->key() == Qt::Key_Escape) {
      _reported = true;
      _field->removeEventFilter(this);
      QPointer<TextCellEditor> self(this);
      if (auto onCancel = _onCancel) onCancel();
      return !self;
    }
    return false;
  }
  if (event->type() == QEvent::FocusOut) {
    // Switching to another window keeps the edit going.
    if (static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason) return false;
    commit(false);
  }
  return false;
}

}  // namespace vp

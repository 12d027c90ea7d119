/*
 * Keeps a text and the fields bound to it equal in both directions: typing writes to the buffer,
 * whose signal updates the other fields.
 */
#include "presentation/screens/setups/widgets/setup_text_buffer.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace vp::setups {

SetupTextBuffer::SetupTextBuffer(QString text, QObject* parent) : QObject(parent), _text(std::move(text)) {}

void SetupTextBuffer::setText(const QString& text) {
  // Ends the round trip: field to buffer to field stops here once the texts match.
  if (text == _text) return;
  _text = text;
  emit textChanged(_text);
}

void bindToBuffer(QLineEdit* field, const SetupTextBufferPtr& buffer) {
  if (!field || !buffer) return;
  field->setText(buffer->text());
  // The field's connection holds the buffer, so the buffer outlives every field showing it.
  QObject::connect(field, &QLineEdit::textChanged, field, [buffer](const QString& t) { buffer->setText(t); });
  QObject::connect(buffer.get(), &SetupTextBuffer::textChanged, field, [field](const QString& t) {
    if (field->text() != t) field->setText(t);
  });
}

void bindToBuffer(QPlainTextEdit* field, const SetupTextBufferPtr& buffer) {
  if (!field || !buffer) return;
  field->setPlainText(buffer->text());
  QObject::connect(field, &QPlainTextEdit::textChanged, field,
                   [field, buffer] { buffer->setText(field->toPlainText()); });
  QObject::connect(buffer.get(), &SetupTextBuffer::textChanged, field, [field](const QString& t) {
    // Without the comparison each key press would reset the typing field, as setPlainText() moves
    // the cursor to the start and clears the undo history.
    if (field->toPlainText() != t) field->setPlainText(t);
  });
}

}  // namespace vp::setups

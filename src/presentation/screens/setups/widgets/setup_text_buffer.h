#pragma once
// The text behind a field of the setup page. The detail screen owns one buffer per title,
// body and label while it edits; every field bound to a buffer shows and writes the same
// text, so a field can be rebuilt without losing what was typed.
#include <QObject>
#include <QString>

#include <memory>

class QLineEdit;
class QPlainTextEdit;

namespace vp::setups {

class SetupTextBuffer : public QObject {
  Q_OBJECT
 public:
  explicit SetupTextBuffer(QString text = {}, QObject* parent = nullptr);
  const QString& text() const { return _text; }
  void setText(const QString& text);

 signals:
  void textChanged(const QString& text);

 private:
  QString _text;
};

// Shared by the owner and every field that shows it: a buffer lives until no field shows it.
using SetupTextBufferPtr = std::shared_ptr<SetupTextBuffer>;

// The field starts with the buffer's text; from then on each follows the other.
void bindToBuffer(QLineEdit* field, const SetupTextBufferPtr& buffer);
void bindToBuffer(QPlainTextEdit* field, const SetupTextBufferPtr& buffer);

}  // namespace vp::setups

#pragma once
// The text field of the signed-out pages: a filled, outlined box with a floating label,
// an optional trailing icon button, and the validator's message under it. It checks only
// when asked (validate()), never while the user types.
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

namespace vp {

class AuthFormField : public QWidget {
  Q_OBJECT
 public:
  enum class Keyboard { text, emailAddress, number };
  // Empty text: valid; else the message to show.
  using Validator = std::function<QString(const QString& value)>;

  explicit AuthFormField(const QString& label, QWidget* parent = nullptr);

  void setObscured(bool obscured);
  bool obscured() const;
  void setKeyboard(Keyboard keyboard);
  void setValidator(Validator validator) { _validator = std::move(validator); }
  // The field takes ownership; shown at the right inside the box.
  void setTrailing(QWidget* trailing);

  QString text() const;
  void setText(const QString& text);
  QLineEdit* lineEdit() const { return _edit; }
  const QString& label() const { return _label; }

  // Runs the validator and shows its message; true when there is none.
  bool validate();
  const QString& errorText() const { return _error; }

  // Border colours: normal, focused, with an error.
  QColor borderColor() const;
  bool labelFloats() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  class Box;
  void _layoutBox();
  QString _label;
  Validator _validator;
  QString _error;
  Box* _box;
  QLineEdit* _edit;
  QPointer<QWidget> _trailing;
  QLabel* _errorLabel;
};

}  // namespace vp

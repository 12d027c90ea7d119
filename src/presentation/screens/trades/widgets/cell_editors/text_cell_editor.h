#pragma once
// The in-cell editor of text and number cells: a single-line field over the cell.
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>

class QLineEdit;

namespace vp {

// A stored number as the field shows it: trailing zeros after a full stop dropped, then
// a full stop left at the end (2.50 -> 2.5, 3.000 -> 3); texts without a full stop as
// they are.
std::string normalizeNumericText(std::string_view text);

class TextCellEditor : public QWidget {
  Q_OBJECT
 public:
  // Enter commits, then moves down; Escape cancels; losing the focus commits. Number
  // fields take only digits, ".", "," and "-", and commit without their commas.
  TextCellEditor(std::string initialValue, bool isNumeric, std::function<void(std::string)> onCommit,
                 std::function<void()> onCancel, std::function<void()> onMoveDown, QWidget* parent = nullptr);
  ~TextCellEditor() override;

  QLineEdit* field() const { return _field; }
  std::string commitValue() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void afterFirstFrame();
  // Stops listening, then reports; false when the report removed this editor.
  bool commit(bool thenMoveDown);
  bool _isNumeric;
  std::function<void(std::string)> _onCommit;
  std::function<void()> _onCancel, _onMoveDown;
  QLineEdit* _field;
  bool _started = false;
  bool _reported = false;
};

}  // namespace vp

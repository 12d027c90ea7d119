#pragma once
// The in-cell editor of yes/no cells: the current value's icon in the cell and a popup
// of "Yes", "No" and "Clear". A row's click commits its value; Escape and a click outside
// cancel. Keys are not consumed: they pass on to the widgets around.
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vp {

class CellEditorPopup;

class BooleanCellEditor : public QWidget {
  Q_OBJECT
 public:
  BooleanCellEditor(std::optional<bool> initialValue, std::function<void(std::optional<bool>)> onCommit,
                    std::function<void()> onCancel, QWidget* parent = nullptr);
  ~BooleanCellEditor() override;

  CellEditorPopup* popup() const { return _popup.get(); }
  // The popup's rows in order: "Yes", "No", "Clear" (empty before the popup opens).
  QList<QWidget*> optionRows() const;
  bool opensUpward() const { return _opensUpward; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent* event) override;

 private:
  void afterFirstFrame();
  void showOverlay();
  QWidget* buildOption(int index, QWidget* parent);
  void select(std::optional<bool> value);
  void cancel();
  void removePopup();

  std::optional<bool> _initialValue;
  std::function<void(std::optional<bool>)> _onCommit;
  std::function<void()> _onCancel;
  bool _opensUpward = false;
  std::unique_ptr<CellEditorPopup> _popup;
  bool _started = false;
  bool _reported = false;
};

}  // namespace vp

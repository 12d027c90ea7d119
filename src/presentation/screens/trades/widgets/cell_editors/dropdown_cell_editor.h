#pragma once
// The in-cell editor of dropdown cells: a filter field over the cell and the column's
// options in a popup. Enter commits the highlighted option, Escape, a click outside and
// "Edit options..." cancel.
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vp {

class CellEditorPopup;
class CellQueryField;
class LazyRowList;

class DropdownCellEditor : public QWidget {
  Q_OBJECT
 public:
  DropdownCellEditor(std::optional<std::string> initialValue, std::vector<std::string> options,
                     std::optional<std::map<std::string, std::string>> optionColors,
                     std::function<void(std::string)> onCommit, std::function<void()> onCancel,
                     std::function<void()> onEditOptions = {}, QWidget* parent = nullptr);
  ~DropdownCellEditor() override;

  CellQueryField* queryField() const { return _query; }
  const std::vector<std::string>& filtered() const { return _filtered; }
  int highlight() const { return _highlight; }
  // The popup while shown (null before the first frame and after it is removed).
  CellEditorPopup* popup() const { return _popup.get(); }
  LazyRowList* list() const { return _list; }
  bool opensUpward() const { return _opensUpward; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void afterFirstFrame();
  void showOverlay();
  void rebuildPopup();
  void restyleRows();
  void onTextChanged();
  void moveFocus(int step);
  void commitFocused();
  void commitOption(const std::string& option);
  void cancel();
  void editOptions();
  void removePopup();
  QColor resolveOptionColor(const std::string& option) const;

  std::optional<std::string> _initialValue;
  std::vector<std::string> _options;
  std::optional<std::map<std::string, std::string>> _optionColors;
  std::function<void(std::string)> _onCommit;
  std::function<void()> _onCancel, _onEditOptions;
  CellQueryField* _query;
  std::vector<std::string> _filtered;
  int _highlight = 0;
  bool _opensUpward = false;
  std::unique_ptr<CellEditorPopup> _popup;
  LazyRowList* _list = nullptr;
  bool _started = false;
  bool _reported = false;
};

}  // namespace vp

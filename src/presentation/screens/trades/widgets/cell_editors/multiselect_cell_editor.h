#pragma once
// The in-cell editor of multi-select cells: a filter field over the cell, and in a popup
// the chosen values as chips above the candidates with their check boxes. Enter toggles
// the highlighted row (or, with `allowCustom`, adds a typed value); Tab and a click
// outside commit the selection; Escape and "Edit options..." drop it.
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

class MultiselectCellEditor : public QWidget {
  Q_OBJECT
 public:
  MultiselectCellEditor(std::vector<std::string> initialValues, std::vector<std::string> options,
                        std::optional<std::map<std::string, std::string>> optionColors,
                        std::function<void(std::vector<std::string>)> onCommit, std::function<void()> onCancel,
                        std::function<void()> onEditOptions = {}, bool allowCustom = false,
                        QWidget* parent = nullptr);
  ~MultiselectCellEditor() override;

  CellQueryField* queryField() const { return _query; }
  const std::vector<std::string>& selectedTags() const { return _selectedTags; }
  const std::vector<std::string>& allOptions() const { return _allOptions; }
  const std::vector<std::string>& filtered() const { return _filtered; }
  int highlight() const { return _highlight; }
  bool showsAddRow() const;
  CellEditorPopup* popup() const { return _popup.get(); }
  LazyRowList* list() const { return _list; }
  // The chip of a selected value in the popup, or null.
  QWidget* chip(const std::string& value) const;
  QWidget* addRow() const { return _addRow; }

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
  void onEnter();
  void toggleFocused();
  void toggleTag(const std::string& option);
  void addCustom();
  bool queryHasExactMatch() const;
  void commit();
  void cancel();
  void editOptions();
  void removePopup();
  QColor resolveOptionColor(const std::string& option) const;

  std::vector<std::string> _options;
  std::optional<std::map<std::string, std::string>> _optionColors;
  std::function<void(std::vector<std::string>)> _onCommit;
  std::function<void()> _onCancel, _onEditOptions;
  bool _allowCustom;
  std::vector<std::string> _selectedTags;
  std::vector<std::string> _allOptions;
  std::vector<std::string> _filtered;
  int _highlight = 0;
  bool _opensUpward = false;
  CellQueryField* _query;
  std::unique_ptr<CellEditorPopup> _popup;
  QWidget* _chips = nullptr;
  QWidget* _addRow = nullptr;
  LazyRowList* _list = nullptr;
  bool _started = false;
  bool _reported = false;
};

}  // namespace vp

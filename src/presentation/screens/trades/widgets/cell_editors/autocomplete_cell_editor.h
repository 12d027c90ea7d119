#pragma once
// The in-cell editor of autocomplete cells: free text with the column's values offered
// in a popup. Every key also reaches the field. Enter commits the highlighted suggestion
// or the typed text, then moves down; a click on a suggestion commits it and stays;
// losing the focus commits the typed text; Escape cancels.
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vp {

class CellEditorPopup;
class CellQueryField;
class LazyRowList;

class AutocompleteCellEditor : public QWidget {
  Q_OBJECT
 public:
  AutocompleteCellEditor(std::optional<std::string> initialValue, std::vector<std::string> suggestions,
                         std::function<void(std::string)> onCommit, std::function<void()> onCancel,
                         std::function<void()> onMoveDown, QWidget* parent = nullptr);
  ~AutocompleteCellEditor() override;

  CellQueryField* field() const { return _field; }
  const std::vector<std::string>& filtered() const { return _filtered; }
  int highlight() const { return _highlight; }
  CellEditorPopup* popup() const { return _popup.get(); }
  LazyRowList* list() const { return _list; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void afterFirstFrame();
  void showOverlay();
  void rebuildPopup();
  void onTextChanged();
  // Each returns false when the report removed this editor.
  bool commitText(const std::string& text, bool thenMoveDown);
  void pickSuggestion(const std::string& suggestion);
  void removePopup();
  void stopListening();

  std::vector<std::string> _suggestions;
  std::function<void(std::string)> _onCommit;
  std::function<void()> _onCancel, _onMoveDown;
  CellQueryField* _field;
  std::vector<std::string> _filtered;
  int _highlight = -1;
  bool _opensUpward = false;
  bool _pressing = false;
  std::unique_ptr<CellEditorPopup> _popup;
  LazyRowList* _list = nullptr;
  bool _started = false;
  bool _reported = false;
};

}  // namespace vp

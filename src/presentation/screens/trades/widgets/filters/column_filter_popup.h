#pragma once
// The filter popup of one grid column, in two looks: the centred dialog the column menu
// opens, and the smaller card the filter panel opens beside its row. Both read the
// column's entry of the filter state once and write it only on "Apply" or "Clear".
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "data/database/tables/template_columns.h"
#include "domain/columns/column_filter_text.h"
#include "presentation/screens/trades/widgets/filters/date_preset_chip.h"
#include "state/container/provider_container.h"

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace vp {

enum class FilterPopupLook { dialog, panel };

class ColumnFilterPopup : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the popup; `close` removes the popup's layer.
  ColumnFilterPopup(state::ProviderContainer& container, db::TemplateColumn column, FilterPopupLook look,
                    std::function<void()> close, QWidget* parent = nullptr);
  ~ColumnFilterPopup() override;

  const db::TemplateColumn& column() const { return _column; }
  FilterEditorKind kind() const { return _kind; }
  FilterPopupLook look() const { return _look; }
  const FilterEditorState& editorState() const { return _state; }
  // The values the autocomplete list offers right now.
  const std::vector<std::string>& offeredValues() const { return _values; }

  void applyFilter();
  void clearFilter();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _buildEditor();
  void _buildTextEditor(bool prefill);
  void _buildNumberEditor();
  void _buildDurationEditor();
  void _buildSearchField();
  void _refreshDynamic();
  QWidget* _buildValueList();
  QWidget* _buildAutocompleteList();
  QWidget* _buildBoolean();
  QWidget* _buildDateEditor();
  QWidget* _buildDateTimeRow(bool from);
  QWidget* _buildWeekdayPicker();
  void _pickDate(bool from);
  void _pickTime(bool from);
  void _changed();
  void _onColumnsChanged();
  void _close();

  state::ProviderContainer& _container;
  db::TemplateColumn _column;
  FilterPopupLook _look;
  FilterEditorKind _kind;
  FilterEditorState _state;
  std::vector<std::string> _values;
  std::string _search;
  FilterDate _today;
  std::function<void()> _closeFn;
  bool _closed = false;

  QVBoxLayout* _editorLayout = nullptr;
  QWidget* _dynamicHost = nullptr;
  QWidget* _dynamic = nullptr;
  QScrollArea* _listScroll = nullptr;
  QLineEdit* _textField = nullptr;
  QLineEdit* _minField = nullptr;
  QLineEdit* _maxField = nullptr;
  QLineEdit* _searchField = nullptr;
  state::Subscription _valuesSub;
  state::Subscription _columnsSub;
};

// Opens the dialog look centred over a darkened, blurred window; a click outside closes
// it without writing. Returns the popup at once; nobody waits for it.
ColumnFilterPopup* showColumnFilterPopup(QWidget* context, state::ProviderContainer& container,
                                         const db::TemplateColumn& column);
// Opens the panel look with its top-left corner at `topLeft` (window coordinates) over a
// light barrier without blur; it is not moved to stay inside the window.
ColumnFilterPopup* showTradesFilterPopup(QWidget* context, state::ProviderContainer& container,
                                         const db::TemplateColumn& column, QPoint topLeft);

}  // namespace vp

#pragma once
// The popups that write the mentor's filter map of one mentee: the column filter popup
// with one editor per kind of column, and the Last N trades popup. Each reads the map once
// when it opens and writes it only on "Apply" or "Clear"; a tap outside closes it as it was.
#include <QPoint>
#include <QSize>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "domain/columns/column_filter_text.h"
#include "domain/utils/json.h"
#include "presentation/screens/mentoring/widgets/mentor_filter_editor.h"
#include "presentation/screens/mentoring/widgets/mentor_date_preset_chip.h"
#include "state/container/provider_container.h"

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace vp {

class MentorFilterPopup : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 260;
  static constexpr int kMaxHeight = 400;
  // `container` is not owned and outlives the popup; `trades` are only read here, for the
  // values offered; `close` removes the popup's layer.
  MentorFilterPopup(state::ProviderContainer& container, Json column, const std::vector<Json>& trades,
                    std::string menteeId, std::function<void()> close, QWidget* parent = nullptr);
  ~MentorFilterPopup() override;

  MentorFilterEditorKind kind() const { return _kind; }
  const FilterEditorState& editorState() const { return _state; }
  const std::vector<std::string>& listedValues() const { return _values; }

  void applyFilter();
  void clearFilter();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _buildTextEditor();
  void _buildNumberEditor(bool holdingTime);
  void _refreshDynamic();
  QWidget* _buildValueList();
  QWidget* _buildAutocompleteList();
  QWidget* _buildBoolean();
  QWidget* _buildDateEditor();
  QWidget* _buildDateTimeRow(bool from);
  QWidget* _buildWeekdayPicker();
  QWidget* _checkRow(const std::string& value, QWidget* parent);
  void _pickDate(bool from);
  void _pickTime(bool from);
  void _onColumnsChanged();
  void _close();

  state::ProviderContainer& _container;
  Json _column;
  std::string _columnId;
  std::string _menteeId;
  MentorFilterEditorKind _kind;
  FilterEditorState _state;
  std::vector<std::string> _values;
  bool _optionsGiven = false;  // the column carries `dropdown_options`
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
  state::Subscription _columnsSub;
};

class MentorLastNTradesPopup : public QWidget {
  Q_OBJECT
 public:
  MentorLastNTradesPopup(state::ProviderContainer& container, std::string menteeId, std::function<void()> close,
                         QWidget* parent = nullptr);
  QLineEdit* field() const { return _field; }
  void apply();
  void clear();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  state::ProviderContainer& _container;
  std::string _menteeId;
  std::function<void()> _closeFn;
  QLineEdit* _field = nullptr;
  bool _closed = false;
};

// Where the header menu's popup goes for a point of a W x H window: kept 8 px inside the
// window's edges for a popup of at most 260 x 400, or at 8 when the window is smaller.
QPoint placeMentorColumnPopup(QPoint position, QSize window);

// From the header menu: at `position` (window coordinates), moved inside the window.
MentorFilterPopup* showMentorColumnFilterPopup(QWidget* context, state::ProviderContainer& container, QPoint position,
                                               const Json& column, const std::string& menteeId,
                                               const std::vector<Json>& trades);
// From a panel row: the popup's top-left corner at `topLeft`, not moved.
MentorFilterPopup* showMentorFilterPopupAt(QWidget* context, state::ProviderContainer& container, QPoint topLeft,
                                           const Json& column, const std::string& menteeId,
                                           const std::vector<Json>& trades);
MentorLastNTradesPopup* showMentorLastNTradesPopup(QWidget* context, state::ProviderContainer& container,
                                                   QPoint topLeft, const std::string& menteeId);

}  // namespace vp

#pragma once
// One column of the import preview: the file's header, the target it is mapped to (a tap
// opens the searchable target picker), samples or the new column's data type, and under
// it the value mappers or the date-time split. A row never changes the import by itself:
// every choice goes out through one of its five callbacks.
#include <QLineEdit>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "presentation/screens/import/mapping_popup.h"
#include "presentation/screens/import/mapping_row_rules.h"
#include "presentation/widgets/dropdown_base.h"
#include "presentation/widgets/dropdown_flip.h"
#include "presentation/widgets/kit_control.h"

namespace vp {

class BooleanValueMapper;
class DropdownValueMapper;
class DateTimeSplitMapper;

struct MappingRowCallbacks {
  std::function<void(std::optional<std::string> columnId, std::optional<std::string> semanticType, bool isAutoCreate)>
      onTargetChosen;
  std::function<void(std::string dataType)> onDataTypeChosen;
  std::function<void(std::map<std::string, bool>)> onBooleanMapChanged;
  std::function<void(std::map<std::string, std::string>)> onValueMapChanged;
  std::function<void(std::optional<std::string>)> onTimeSplitChanged;
};

// What the dialog hands a row. The three lists are shared by all rows of the dialog;
// null counts as empty.
struct MappingRowData {
  ColumnMapping mapping;
  std::shared_ptr<const std::vector<db::TemplateColumn>> templateColumns;
  std::shared_ptr<const std::vector<db::FieldRegistryData>> registry;  // empty in orders mode
  std::shared_ptr<const std::vector<OrderFieldSpec>> orderSpecs;        // non-empty: orders mode
  std::vector<std::string> samples;              // at most three
  std::vector<std::string> distinctValues;
  bool timeMappedElsewhere = false;
};

// The searchable list of targets, shown in the window's overlay against the row's target
// box. Typing filters it; Enter or a click outside closes it with no choice.
class SearchableDropdownOverlay : public QWidget {
  Q_OBJECT
 public:
  SearchableDropdownOverlay(const std::vector<db::TemplateColumn>* columns,
                            const std::vector<db::FieldRegistryData>* registry,
                            const std::vector<OrderFieldSpec>* orderSpecs,
                            std::function<void(const mapping_rules::TargetChoice&)> onChoose,
                            std::function<void()> onDismiss, QWidget* parent = nullptr);
  QLineEdit* searchField() const { return _search; }
  // The texts of the entries in view, section headers included.
  QStringList entryTexts() const;
  QWidget* entryWidget(const QString& text) const;
  int contentHeight() const;

 private:
  void rebuild();
  const std::vector<db::TemplateColumn>* _columns;
  const std::vector<db::FieldRegistryData>* _registry;
  const std::vector<OrderFieldSpec>* _orderSpecs;
  std::function<void(const mapping_rules::TargetChoice&)> _onChoose;
  std::function<void()> _onDismiss;
  QLineEdit* _search;
  QWidget* _list;
  std::string _query;
};

// The data type of a column the import creates: a trigger with the current type and a
// list of the eight types. Choosing the current type reports it too.
class AutoCreateTypePicker : public QWidget {
  Q_OBJECT
 public:
  AutoCreateTypePicker(std::string dataType, std::vector<std::string> samples,
                       std::function<void(std::string)> onChosen, QWidget* parent = nullptr);
  QWidget* trigger() const { return _trigger; }
  QWidget* popupPanel() const { return _popup.panel(); }
  bool isOpen() const { return _popup.isOpen(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void open();
  std::string _dataType;
  QString _samples;
  std::function<void(std::string)> _onChosen;
  QWidget* _trigger;
  MappingPopup _popup;
};

// The compact single-choice dropdown of the preview dialog's selectors. Choosing the
// current value reports nothing.
class GreenHoverDropdown : public KitControl {
  Q_OBJECT
 public:
  GreenHoverDropdown(QVariant value, QList<StyledDropdownItem> items, std::function<void(const QVariant&)> onChanged,
                     QString hint = {}, QColor background = QColor(0x13, 0x15, 0x19), QWidget* parent = nullptr);
  QString shownText() const;
  QWidget* popupPanel() const { return _popup.panel(); }
  bool isOpen() const { return _popup.isOpen(); }
  QSize sizeHint() const override;

 protected:
  void tapped() override;
  void paintEvent(QPaintEvent*) override;

 private:
  QVariant _value;
  QList<StyledDropdownItem> _items;
  std::function<void(const QVariant&)> _onChanged;
  QString _hint;
  QColor _background;
  MappingPopup _popup;
};

class MappingRow : public QWidget {
  Q_OBJECT
 public:
  MappingRow(MappingRowData data, MappingRowCallbacks callbacks, QWidget* parent = nullptr);

  bool isUnmapped() const { return _unmapped; }
  bool isOrderMode() const { return _context.orderMode(); }
  QWidget* targetBox() const { return _targetBox; }
  QString targetLabel() const;
  QColor targetColor() const;
  SearchableDropdownOverlay* picker() const;  // null while closed
  bool isPickerOpen() const { return _popup.isOpen(); }
  std::optional<DropdownFlip> lastPickerFlip() const { return _flip; }
  bool pickerAlignedRight() const { return _alignedRight; }
  AutoCreateTypePicker* typePicker() const { return _typePicker; }
  BooleanValueMapper* booleanMapper() const { return _booleanMapper; }
  DropdownValueMapper* dropdownMapper() const { return _dropdownMapper; }
  DateTimeSplitMapper* splitMapper() const { return _splitMapper; }

  static constexpr int kHeaderWidth = 150;
  static constexpr int kTargetWidth = 240;
  static constexpr int kGap = 12;
  static constexpr int kLineHeight = 38;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void showSearchableDropdown();
  void choose(const mapping_rules::TargetChoice& choice);
  MappingRowData _data;
  MappingRowCallbacks _callbacks;
  mapping_rules::RowContext _context;
  bool _unmapped;
  QString _header, _samples;
  QWidget* _targetBox = nullptr;
  AutoCreateTypePicker* _typePicker = nullptr;
  BooleanValueMapper* _booleanMapper = nullptr;
  DropdownValueMapper* _dropdownMapper = nullptr;
  DateTimeSplitMapper* _splitMapper = nullptr;
  MappingPopup _popup;
  std::optional<DropdownFlip> _flip;
  bool _alignedRight = false;
};

}  // namespace vp

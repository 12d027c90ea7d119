#pragma once
// "Add Column": the field browser over the registry (grouped, filtered, searched; a tap
// adds or brings back a field's column), the custom form, and "My Custom Fields". Each add
// makes the template writable first, then writes on a worker in one transaction; while it
// runs further taps are ignored, and a failure keeps the dialog open as it was.
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/database/tables/field_registry.h"
#include "data/database/tables/user_custom_columns.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_parts.h"
#include "services/columns/add_column.h"
#include "services/columns/field_browser.h"
#include "state/container/provider_container.h"

class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vp {

class FormDropdownField;
class PrimaryButton;
class SecondaryButton;
class KitControl;

class AddColumnDialog : public sheet_dialogs::DialogSurface {
  Q_OBJECT
 public:
  static constexpr int kContentWidth = 420;
  static constexpr int kContentHeight = 480;

  // The form's data types, in menu order.
  static const std::vector<std::string>& formDataTypes();

  // `container` is the opener's and must outlive the dialog and any add it started.
  AddColumnDialog(state::ProviderContainer& container, std::optional<int64_t> insertAtSortOrder, DialogClose close,
                  QWidget* parent = nullptr);
  ~AddColumnDialog() override;

  bool showsCustomForm() const { return _showCustomForm; }
  FieldFilter filter() const { return _filter; }
  const std::set<std::string>& expandedCategories() const { return _expandedCategories; }
  const std::set<std::string>& existingSemanticTypes() const { return _existingSemanticTypes; }
  const std::vector<db::FieldRegistryData>& allFields() const { return _allFields; }
  const std::string& selectedDataType() const { return _selectedDataType; }
  const std::optional<std::string>& linkedSemanticType() const { return _linkedSemanticType; }
  bool adding() const { return _adding; }

  QLineEdit* searchField() const { return _searchField; }
  QLineEdit* nameField() const { return _nameField; }
  QLineEdit* optionsField() const { return _optionsField; }
  QWidget* optionsSection() const { return _optionsSection; }
  QWidget* linkSection() const { return _linkSection; }
  FormDropdownField* dataTypeField() const { return _dataTypeField; }
  FormDropdownField* linkField() const { return _linkField; }
  KitControl* modeToggle() const { return _modeToggle; }
  PrimaryButton* addButton() const { return _addButton; }
  SecondaryButton* closeButton() const { return _closeButton; }
  SecondaryButton* cancelButton() const { return _cancelButton; }
  // The filter segment with the key "field-filter-" + its key.
  KitControl* filterSegment(FieldFilter filter) const;
  // Widgets of the current list, found by their keys; null when not shown.
  KitControl* categoryHeader(const std::string& key) const;
  KitControl* fieldTile(const std::string& semanticType) const;
  KitControl* customFieldTile(const std::string& definitionId) const;
  KitControl* customFieldDelete(const std::string& definitionId) const;
  // The category keys the list shows, in order.
  QStringList shownCategories() const;

 private:
  void _loadFields();
  void _rebuildList();
  void _setFilter(FieldFilter filter);
  void _toggleCategory(const std::string& key, bool shownOpen);
  void _toggleCustomForm();
  void _refreshForm();
  void _chooseLink(const QVariant& value);

  void _addSemanticField(const db::FieldRegistryData& field);
  void _addFromCustomColumn(const db::UserCustomColumn& definition);
  void _deleteCustomColumn(const db::UserCustomColumn& definition);
  void _addCustomColumn();

  struct AddRequest;
  // Copy-on-write, the current template, then the write on a worker; `request` says what
  // follows. Returns false when nothing was started.
  bool _runAdd(AddRequest request);

  QWidget* _buildFieldBrowser();
  QWidget* _buildCustomForm();
  QWidget* _buildCustomFieldsSection(QWidget* parent);
  QWidget* _buildCategory(const BrowserCategory& category, QWidget* parent);
  QWidget* _buildFieldTile(const db::FieldRegistryData& field, QWidget* parent);
  QWidget* _buildCustomFieldTile(const db::UserCustomColumn& definition, QWidget* parent);

  state::ProviderContainer& _container;  // not owned
  std::optional<int64_t> _insertAtSortOrder;
  DialogClose _close;

  std::string _selectedDataType = "text";
  std::optional<std::string> _linkedSemanticType;
  std::vector<db::FieldRegistryData> _allFields;
  std::vector<FieldCategory> _fieldsByCategory;
  std::set<std::string> _expandedCategories;
  std::set<std::string> _existingSemanticTypes;
  std::vector<db::UserCustomColumn> _customColumns;
  bool _showCustomForm = false;
  FieldFilter _filter = FieldFilter::all;
  bool _adding = false;
  std::vector<state::Subscription> _subs;

  QStackedWidget* _pages = nullptr;
  QStackedWidget* _actions = nullptr;
  KitControl* _modeToggle = nullptr;
  QLineEdit* _searchField = nullptr;
  QList<KitControl*> _segments;
  QScrollArea* _listScroll = nullptr;
  QWidget* _list = nullptr;
  QLineEdit* _nameField = nullptr;
  QLineEdit* _optionsField = nullptr;
  QWidget* _optionsSection = nullptr;
  QWidget* _linkSection = nullptr;
  FormDropdownField* _dataTypeField = nullptr;
  FormDropdownField* _linkField = nullptr;
  PrimaryButton* _addButton = nullptr;
  SecondaryButton* _closeButton = nullptr;
  SecondaryButton* _cancelButton = nullptr;
};

// Opens the dialog over a blurred barrier; a tap outside closes it like "Close".
// `onClosed` runs when it closes, however it closed.
QWidget* openAddColumnDialog(QWidget* context, state::ProviderContainer& container,
                             std::optional<int64_t> insertAtSortOrder, std::function<void()> onClosed);

}  // namespace vp

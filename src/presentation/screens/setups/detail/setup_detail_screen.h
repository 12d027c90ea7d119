#pragma once
// The page of one setup ("/setups/" and its id). Viewing, it shows the setup's statistics,
// condition analytics, text sections, conditions and images, several of them edited in
// place and saved at once. Its edit mode holds the identifier, name, titles, custom
// sections, category labels and custom blocks in buffers that one "Save" writes together;
// Cancel and the way back drop them.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/setups.h"
#include "domain/models/setup_edit_encoding.h"
#include "domain/utils/json.h"
#include "presentation/screens/setups/widgets/setup_text_buffer.h"
#include "state/container/provider_container.h"

class QBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vp {

class AppIconButton;
class ConditionAnalyticsPanel;
class PrimaryButton;
class SecondaryButton;
class SetupStatsBanner;

namespace setups {
class ConditionsSection;
class SetupImagesPanel;
class SetupLink;
class SetupSectionEditor;
}  // namespace setups

class SetupDetailScreen : public QWidget {
  Q_OBJECT
 public:
  using Navigate = std::function<void(const std::string& location)>;
  // The body is laid out in a row from this width on, else in one column.
  static constexpr int kWideBodyWidth = 800;

  // `container` must outlive the screen.
  SetupDetailScreen(state::ProviderContainer& container, std::string setupId, Navigate navigate,
                    QWidget* parent = nullptr);
  ~SetupDetailScreen() override;

  enum class View { loading, error, notFound, viewing, editing };
  View view() const { return _view; }
  const std::string& setupId() const { return _setupId; }
  const std::optional<db::Setup>& setup() const { return _setup; }

  // The user's actions, as the page's controls run them.
  void enterEditMode();
  void cancelEdit();
  void save();
  void goBack();
  void confirmDelete();
  void addCustomSection();
  void deleteCustomSection(const std::string& sectionId);
  void addCustomBlock();
  void deleteCustomBlock(const std::string& key);

  // The edit buffers (empty outside edit mode).
  setups::SetupTextBufferPtr idController() const { return _idController; }
  setups::SetupTextBufferPtr nameController() const { return _nameController; }
  setups::SetupTextBufferPtr titleController(const std::string& key) const;
  setups::SetupTextBufferPtr bodyController(const std::string& key) const;
  setups::SetupTextBufferPtr categoryController(const std::string& key) const;
  const std::vector<Json>& customSectionsBuffer() const { return _customSections; }
  const std::vector<Json>& customBlocksBuffer() const { return _customBlocks; }
  // What the buffers hold, as the save encodes it.
  SetupEditBufferValues bufferValues() const;

  // Read-outs for tests; null when not shown.
  QLabel* errorLabel() const { return _error; }
  QLabel* notFoundLabel() const { return _notFound; }
  PrimaryButton* backToSetupsButton() const { return _backToSetups; }
  QWidget* header() const { return _header; }
  AppIconButton* backButton() const { return _back; }
  AppIconButton* editButton() const { return _edit; }
  AppIconButton* deleteButton() const { return _delete; }
  QLabel* identifierLabel() const { return _identifierLabel; }
  QLabel* nameLabel() const { return _nameLabel; }
  QLineEdit* identifierField() const { return _idField; }
  QLineEdit* nameField() const { return _nameField; }
  SecondaryButton* cancelButton() const { return _cancel; }
  PrimaryButton* saveButton() const { return _saveButton; }
  SetupStatsBanner* statsBanner() const { return _banner; }
  ConditionAnalyticsPanel* analyticsPanel() const { return _analytics; }
  setups::ConditionsSection* conditionsSection() const { return _conditions; }
  setups::SetupImagesPanel* imagesPanel() const { return _images; }
  // The text sections in display order ("builtin_…" then "custom_…").
  std::vector<setups::SetupSectionEditor*> sectionEditors() const;
  setups::SetupSectionEditor* sectionEditor(const QString& key) const;
  setups::SetupLink* addSectionButton() const { return _addSection; }
  QLabel* sectionLimitLabel() const { return _sectionLimit; }
  QLabel* metadataLabel() const { return _metadata; }
  QWidget* textColumn() const { return _textColumn; }
  QScrollArea* scrollArea() const { return _scroll; }
  bool wideLayout() const { return _wide; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void _onSetup();
  void _rebuild();
  void _rebuildHeader();
  void _rebuildTextColumn();
  void _rebuildImages();
  void _applyWidth();
  void _disposeBuffer();
  setups::SetupTextBufferPtr _buffer(const QString& text);

  state::ProviderContainer& _container;  // not owned
  std::string _setupId;
  Navigate _navigate;
  View _view = View::loading;
  std::optional<db::Setup> _setup;
  std::string _shownIdentifier;  // that of the banner and analytics

  // Edit buffers.
  bool _editing = false;
  setups::SetupTextBufferPtr _idController, _nameController;
  std::map<std::string, setups::SetupTextBufferPtr> _titleControllers, _bodyControllers, _categoryControllers;
  std::vector<Json> _customSections;  // {"id", "sortOrder"}
  std::vector<Json> _customBlocks;    // {"key", "sortOrder"}

  QStackedWidget* _pages = nullptr;
  QLabel* _error = nullptr;
  QLabel* _notFound = nullptr;
  PrimaryButton* _backToSetups = nullptr;
  QVBoxLayout* _contentColumn = nullptr;
  QWidget* _header = nullptr;
  AppIconButton* _back = nullptr;
  AppIconButton* _edit = nullptr;
  AppIconButton* _delete = nullptr;
  QLabel* _identifierLabel = nullptr;
  QLabel* _nameLabel = nullptr;
  QLineEdit* _idField = nullptr;
  QLineEdit* _nameField = nullptr;
  SecondaryButton* _cancel = nullptr;
  PrimaryButton* _saveButton = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _body = nullptr;
  QBoxLayout* _split = nullptr;
  QWidget* _textColumn = nullptr;
  QVBoxLayout* _textLayout = nullptr;
  SetupStatsBanner* _banner = nullptr;
  ConditionAnalyticsPanel* _analytics = nullptr;
  setups::ConditionsSection* _conditions = nullptr;
  std::map<QString, setups::SetupSectionEditor*> _editors;
  std::vector<setups::SetupSectionEditor*> _editorOrder;
  setups::SetupLink* _addSection = nullptr;
  QLabel* _sectionLimit = nullptr;
  setups::SetupImagesPanel* _images = nullptr;
  QLabel* _metadata = nullptr;
  bool _wide = true;
  std::vector<state::Subscription> _subs;
};

}  // namespace vp

#pragma once
// "Add Column" of the create-study wizard: the default template's columns by category, the
// user's saved custom columns above them, and a search. Writes nothing; closes with the
// pick (a WizardPick in the QVariant) or with nothing.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/database/tables/user_custom_columns.h"
#include "presentation/screens/research/wizard_column_picker_model.h"
#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_parts.h"
#include "state/container/provider_container.h"

Q_DECLARE_METATYPE(vp::WizardPick)

class QLineEdit;
class QScrollArea;
class QStackedWidget;

namespace vp {

class WizardColumnPickerDialog : public dialog_parts::DialogSurface {
  Q_OBJECT
 public:
  static constexpr int kBodyWidth = 420;
  static constexpr int kBodyHeight = 480;
  static constexpr const char* kNoColumnsText =
      "No system columns available. Set up a default sheet first, then reopen.";

  // `container` must outlive the dialog. The load starts at once, off this thread.
  WizardColumnPickerDialog(state::ProviderContainer& container, std::set<std::string> excludedSemanticTypes,
                           std::set<std::string> excludedLabels, DialogClose close, QWidget* parent = nullptr);
  ~WizardColumnPickerDialog() override;

  bool loading() const { return _loading; }
  const std::optional<WizardPayload>& payload() const { return _payload; }
  const std::set<std::string>& openCategories() const { return _open; }
  QLineEdit* searchField() const { return _search; }
  // The categories shown now, in order.
  QStringList shownCategories() const;

  void toggleCategory(const std::string& key);
  void pickSystem(const db::TemplateColumn& column);
  void pickCustom(const db::UserCustomColumn& column);

 signals:
  void loaded();

 private:
  void _load();
  void _finishLoad(std::optional<WizardPayload> payload, const std::string& error);
  void _buildBrowser();

  state::ProviderContainer& _container;  // not owned
  std::set<std::string> _excludedSemanticTypes;
  std::set<std::string> _excludedLabels;
  DialogClose _close;
  bool _loading = true;
  std::optional<WizardPayload> _payload;  // none while loading and after a failed load
  std::set<std::string> _open;
  std::vector<db::UserCustomColumn> _customColumns;
  std::vector<state::Subscription> _subs;

  QStackedWidget* _pages = nullptr;
  QLineEdit* _search = nullptr;
  QScrollArea* _scroll = nullptr;
};

// Opens the picker over a blurred barrier; `onPick` gets the pick, or none.
QWidget* showWizardColumnPicker(QWidget* context, state::ProviderContainer& container,
                                std::set<std::string> excludedSemanticTypes, std::set<std::string> excludedLabels,
                                std::function<void(std::optional<WizardPick>)> onPick);

}  // namespace vp

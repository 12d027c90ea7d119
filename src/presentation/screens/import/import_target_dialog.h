#pragma once
// Where an import goes: the current sheet, another of the user's sheets (made the default
// and selected sheet on "Continue") or a sheet created first.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/database/tables/sheets.h"
#include "presentation/widgets/blurred_dialog.h"
#include "state/container/provider_container.h"

namespace vp {

// services/import/wizard/import_wizard_state.h; that header clashes with the sheet
// creation headers in the generated meta-object unit.
enum class ImportTarget;

class PrimaryButton;
class SecondaryButton;

class ImportTargetDialog : public QWidget {
  Q_OBJECT
 public:
  // `close` gets the chosen ImportTarget as an int, or none for "Cancel".
  ImportTargetDialog(state::ProviderContainer& container, DialogClose close, QWidget* parent = nullptr);

  ImportTarget selectedTarget() const { return _target; }
  std::optional<std::string> pickedSheetId() const { return _picked; }
  bool isReady() const;
  // Sheets offered under "Existing sheet".
  std::vector<db::Sheet> candidates() const;

  void select(ImportTarget target);
  void pickSheet(const std::string& sheetId);
  void confirm();

  // Object names of the option boxes: "vpImportTarget_current", "_existing", "_new".
  QWidget* optionBox(ImportTarget target) const;
  QWidget* sheetLine(const std::string& sheetId) const;  // null unless the picker shows it
  PrimaryButton* continueButton() const { return _continue; }
  SecondaryButton* cancelButton() const { return _cancel; }

 private:
  void rebuild();

  state::ProviderContainer& _container;  // not owned
  DialogClose _close;
  ImportTarget _target;
  std::optional<std::string> _picked;
  state::Subscription _sheets;
  QWidget* _body = nullptr;
  PrimaryButton* _continue = nullptr;
  SecondaryButton* _cancel = nullptr;
};

// Opens the destination dialog over a barrier that ignores clicks; `onResult` gets the
// target, or none after "Cancel" or when the window has gone.
void showImportTargetDialog(QWidget* context, state::ProviderContainer& container,
                            std::function<void(std::optional<ImportTarget>)> onResult);

// The destination dialog, then for a new sheet the create-sheet dialog: the id of the
// sheet to import into, or none when the user stopped (or `context` has gone).
void pickImportSheetTarget(QWidget* context, state::ProviderContainer& container,
                           std::function<void(std::optional<std::string>)> onResult);

}  // namespace vp

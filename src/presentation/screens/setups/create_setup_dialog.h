#pragma once
// The small form that creates a playbook setup from its identifier, name and optional
// description. It closes on both outcomes: on success it opens the new setup, on a failure
// it shows the error in a red snack bar.
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

#include "presentation/widgets/blurred_dialog.h"
#include "presentation/widgets/dialog_parts.h"
#include "state/container/provider_container.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace vp {

class PrimaryButton;
class SecondaryButton;

class CreateSetupDialog : public dialog_parts::DialogSurface {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 440;
  using Navigate = std::function<void(const std::string& location)>;
  // Writes the setup; the new id. The state operation unless a test puts another.
  using Create = std::function<std::string(const std::string& identifier, const std::string& name,
                                           const std::optional<std::string>& description)>;

  // `container` must outlive the dialog. Snack bars go to `snackContext` (the opener), since
  // the dialog is gone by then.
  CreateSetupDialog(state::ProviderContainer& container, Navigate navigate, DialogClose close,
                    QWidget* snackContext, Create create = {}, QWidget* parent = nullptr);

  QLineEdit* identifierField() const { return _identifier; }
  QLineEdit* nameField() const { return _name; }
  QPlainTextEdit* descriptionField() const { return _description; }
  QLabel* identifierError() const { return _identifierError; }
  QLabel* nameError() const { return _nameError; }
  PrimaryButton* createButton() const { return _create; }
  SecondaryButton* cancelButton() const { return _cancel; }
  bool submitting() const { return _submitting; }

  void submit();

 private:
  void _setError(QLineEdit* field, QLabel* label, const QString& text);

  state::ProviderContainer& _container;  // not owned
  Navigate _navigate;
  DialogClose _close;
  QPointer<QWidget> _snackContext;
  Create _createSetup;
  bool _submitting = false;
  QLineEdit* _identifier = nullptr;
  QLineEdit* _name = nullptr;
  QPlainTextEdit* _description = nullptr;
  QLabel* _identifierError = nullptr;
  QLabel* _nameError = nullptr;
  SecondaryButton* _cancel = nullptr;
  PrimaryButton* _create = nullptr;
};

// Opens the dialog over a blurred barrier; a click outside closes it like "Cancel".
QWidget* showCreateSetupDialog(QWidget* context, state::ProviderContainer& container,
                               CreateSetupDialog::Navigate navigate, CreateSetupDialog::Create create = {});

}  // namespace vp

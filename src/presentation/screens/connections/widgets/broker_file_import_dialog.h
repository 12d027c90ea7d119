#pragma once
// Where every broker file import starts: the broker, where its export is found, its
// import options, and the button that opens the file open dialog. A picked file closes
// the dialog and goes to the opener's callback.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "presentation/widgets/blurred_dialog.h"
#include "services/import/presets/import_preset_definitions.h"
#include "state/container/provider_container.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vp {

class OpenFileDialog;
class PrimaryButton;
class SecondaryButton;
class AppIconButton;

// (window the import's dialogs open on, container, picked file's path). May throw: the
// dialog has closed by then and only a debug line follows.
using BrokerFileCallback =
    std::function<void(QWidget* context, state::ProviderContainer& ref, const std::string& path)>;

class BrokerFileImportDialog : public QWidget {
  Q_OBJECT
 public:
  // `logo`: an asset the broker chip reads (none or empty: no chip). `picker` none: the
  // container's file dialog, else the window system's.
  BrokerFileImportDialog(std::optional<QString> logo, std::optional<QString> brokerName, ImportPresetInfo preset,
                         BrokerFileCallback onFile, state::ProviderContainer& ref, DialogClose close,
                         QWidget* parent = nullptr);

  void pickFile();
  // Sizes the dialog for a window of that size.
  void fitInto(const QSize& window);
  bool picking() const { return _picking; }
  std::optional<QString> error() const { return _error; }

  QLabel* titleLabel() const { return _title; }
  QLabel* nameLabel() const { return _name; }
  QLabel* instructionsLabel() const { return _instructions; }
  QLabel* errorLabel() const { return _errorText; }
  QWidget* errorBanner() const { return _errorBanner; }
  QWidget* headerChip() const { return _chip; }
  QWidget* extrasPanel() const { return _extras; }
  QWidget* rithmicStrip() const { return _rithmic; }
  PrimaryButton* chooseButton() const { return _choose; }
  SecondaryButton* cancelButton() const { return _cancel; }
  AppIconButton* closeButton() const { return _closeButton; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  QWidget* _buildHeader();
  QWidget* _buildBody();
  QWidget* _buildInstructionsPane();
  QWidget* _buildErrorBanner();
  QWidget* _buildFooter();
  void _refresh();
  void _elideName();

  std::optional<QString> _logo;
  std::optional<QString> _brokerName;
  ImportPresetInfo _preset;
  BrokerFileCallback _onFile;
  state::ProviderContainer& _ref;  // not owned; outlives the dialog
  DialogClose _close;
  bool _picking = false;
  std::optional<QString> _error;
  QString _fullName;

  QWidget* _header = nullptr;
  QScrollArea* _body = nullptr;
  QWidget* _footer = nullptr;
  QLabel* _title = nullptr;
  QLabel* _name = nullptr;
  QLabel* _instructions = nullptr;
  QWidget* _chip = nullptr;
  QWidget* _extras = nullptr;
  QWidget* _rithmic = nullptr;
  QWidget* _errorBanner = nullptr;
  QLabel* _errorText = nullptr;
  PrimaryButton* _choose = nullptr;
  SecondaryButton* _cancel = nullptr;
  AppIconButton* _closeButton = nullptr;
};

// Opens the dialog over a blurred barrier that closes it on a click; `onClosed` runs
// once it has closed, however.
void showBrokerFileImportDialog(std::optional<QString> logo, std::optional<QString> brokerName, QWidget* context,
                                BrokerFileCallback onFile, const ImportPresetInfo& preset,
                                state::ProviderContainer& ref, std::function<void()> onClosed = {});

}  // namespace vp

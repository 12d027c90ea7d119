#pragma once
// The generic import's progress: the dialog starts the run once it is on screen, follows
// the import state, then hands over to the duplicates dialog and the results dialog.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "presentation/widgets/blurred_dialog.h"
#include "services/import/records/import_records.h"
#include "state/container/provider_container.h"

class QLabel;

namespace vp {

struct ImportProgress;  // services/import/wizard/import_wizard_state.h

// An 8 high bar with round ends.
class ImportProgressBar : public QWidget {
  Q_OBJECT
 public:
  explicit ImportProgressBar(QWidget* parent = nullptr);
  void setFraction(double fraction);
  double fraction() const { return _fraction; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double _fraction = 0;
};

class ImportProgressDialog : public QWidget {
  Q_OBJECT
 public:
  // `window` (not owned) hosts the dialogs that follow; `close` closes this one.
  ImportProgressDialog(state::ProviderContainer& container, QWidget* window, DialogClose close,
                       std::function<void()> onFinished, QWidget* parent = nullptr);

  // Starts the import unless it was started before; the dialog schedules it itself once
  // shown. True when this call started it.
  bool startImport();
  int startCount() const { return _starts; }

  QLabel* labelText() const { return _label; }
  QLabel* stepText() const { return _steps; }
  QLabel* percentText() const { return _percent; }
  ImportProgressBar* bar() const { return _bar; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showProgress(const std::optional<ImportProgress>& progress);
  void finished(ImportResult result);
  void failed(const std::string& error);

  state::ProviderContainer& _container;  // not owned
  QPointer<QWidget> _window;
  DialogClose _close;
  std::function<void()> _onFinished;
  state::Subscription _progress;
  bool _started = false;
  bool _scheduled = false;
  int _starts = 0;
  QLabel* _label;
  QLabel* _steps;
  QLabel* _percent;
  ImportProgressBar* _bar;
};

// Opens the dialog over a barrier that ignores clicks. `onFinished` runs when the whole
// sequence (progress, duplicates, results, or the error) has ended.
void showImportProgressDialog(QWidget* window, state::ProviderContainer& container,
                              std::function<void()> onFinished = {});

// What follows a finished run: the duplicates dialog when the run held some back, the
// forced insertion of the chosen ones, then the results dialog; an error of the forced
// insertion shows "Import Error" instead of the results.
void continueAfterImport(QWidget* window, state::ProviderContainer& container, ImportResult result,
                         std::function<void()> onFinished = {});

}  // namespace vp

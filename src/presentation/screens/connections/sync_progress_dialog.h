#pragma once
// The dialog that follows a broker sync: "Syncing..." while it runs, then "Sync Complete"
// with the result. Closing it by either control clears the progress.
#include <QWidget>

#include <functional>
#include <optional>

#include "presentation/widgets/blurred_dialog.h"
#include "state/container/provider_container.h"

class QLabel;

namespace vp {

class KitControl;

class SyncProgressDialog : public QWidget {
  Q_OBJECT
 public:
  // `container` is not owned and outlives the dialog; `close` closes its dialog layer.
  SyncProgressDialog(state::ProviderContainer& container, DialogClose close, QWidget* parent = nullptr);

  QString title() const;
  QString message() const;
  QString resultText() const;
  bool isComplete() const { return _complete; }
  KitControl* doneButton() const { return _done; }
  KitControl* closeButton() const { return _closeButton; }
  KitControl* reauthButton() const { return _reauth; }
  const QString& reauthLabel() const { return _reauthLabel; }
  // Done, the close control and the re-entry button all end here.
  void dismiss();

 private:
  void _refresh();

  state::ProviderContainer& _container;
  DialogClose _close;
  state::Subscription _sub;
  QLabel* _title = nullptr;
  QLabel* _message = nullptr;
  QLabel* _result = nullptr;
  QWidget* _spinner = nullptr;
  KitControl* _done = nullptr;
  KitControl* _closeButton = nullptr;
  KitControl* _reauth = nullptr;
  QString _reauthLabel;
  bool _complete = false;
  bool _closed = false;
};

// Shows the dialog over `context` (the barrier does not close it); returns its layer.
QWidget* showSyncProgressDialog(QWidget* context, state::ProviderContainer& container,
                                std::function<void()> onClosed = {});

}  // namespace vp

#pragma once
// The live session's share dialog. Before a session: "Start live session", which runs the
// start action ("Starting…" and disabled meanwhile, enabled again with the error when it
// fails). During one: the viewers, the link they open and the button that ends it.
#include <QFrame>

#include <functional>
#include <memory>
#include <string>

#include "services/annotation/annotation_controller.h"

class QLabel;
class QVBoxLayout;

namespace vp {
class PrimaryButton;
namespace live {
class LiveSessionController;
}

// Runs the start; `done` gets an empty text on success, else the error.
using LiveStartAction = std::function<void(std::function<void(std::string error)> done)>;

class LiveShareDialog : public QFrame {
  Q_OBJECT
 public:
  LiveShareDialog(std::shared_ptr<live::LiveSessionController> session, LiveStartAction start, QWidget* parent = nullptr);
  ~LiveShareDialog() override;

  // Null when not shown.
  PrimaryButton* startButton() const { return _start; }
  PrimaryButton* endButton() const { return _end; }
  QLabel* errorLabel() const { return _error; }
  QLabel* linkLabel() const { return _link; }
  QStringList viewerNames() const;

 private:
  void _rebuild();
  void _onStart();

  std::shared_ptr<live::LiveSessionController> _session;
  LiveStartAction _startAction;
  annotation::ListenerList::Handle _listener = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  bool _running = false;
  std::string _lastError;
  bool _wasActive = false;

  QVBoxLayout* _body = nullptr;
  QWidget* _content = nullptr;
  PrimaryButton* _start = nullptr;
  PrimaryButton* _end = nullptr;
  QLabel* _error = nullptr;
  QLabel* _link = nullptr;
  QList<QLabel*> _viewers;
};

}  // namespace vp

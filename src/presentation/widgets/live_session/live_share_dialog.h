#pragma once
// The live session's share dialog. Before a session: "Start live session", which runs the
// start action ("Starting…" and disabled meanwhile), or, when nothing can host (no cloud),
// a plain line saying so and no button. The header's dot and pill follow the relay link:
// green with the viewer count, amber "Reconnecting…", red "Disconnected". During one: who is watching, the link
// viewers open with its "Copy", the draw permissions of each viewer and "End session". It
// rebuilds whenever the controller notifies; closing it leaves the session running.
#include <QFrame>
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "presentation/widgets/kit_control.h"
#include "services/annotation/annotation_controller.h"

class QLabel;
class QVariantAnimation;
class QVBoxLayout;

namespace vp {
namespace live {
class LiveSessionController;
}
namespace state {
class ProviderContainer;
}

// Runs the start; `done` gets an empty text on success, else the error.
using LiveStartAction = std::function<void(std::function<void(std::string error)> done)>;

// The start both openers use: the profile's trimmed display name, else "Host".
LiveStartAction liveStartActionFor(state::ProviderContainer& container,
                                   std::shared_ptr<live::LiveSessionController> session);
// Opens the dialog over a blurred barrier with that start action.
void openLiveShareDialog(QWidget* context, state::ProviderContainer& container,
                         std::shared_ptr<live::LiveSessionController> session);

// A full-width filled button with a leading icon and a spinner while loading.
class LiveActionButton : public KitControl {
  Q_OBJECT
 public:
  LiveActionButton(const QString& label, const QString& icon, const QColor& fill, std::function<void()> onPressed,
                   QWidget* parent = nullptr);
  QString label() const { return _label; }
  QString accessibleLabel() const override { return _label; }
  QColor fill() const { return _fill; }
  bool isLoading() const { return _loading; }
  void setLoading(bool loading);
  QSize sizeHint() const override { return {200, 32}; }

 protected:
  bool acceptsPointer() const override { return _onPressed && !_loading; }
  void tapped() override;
  void paintEvent(QPaintEvent*) override;
  void timerEvent(QTimerEvent*) override;

 private:
  QString _label, _icon;
  QColor _fill;
  std::function<void()> _onPressed;
  bool _loading = false;
  int _spinnerTimer = 0;
  int _angle = 0;
};

// A viewer's permission pill: "Can draw" in green or "View only" in grey, fading over 100 ms.
class LiveCanDrawButton : public KitControl {
  Q_OBJECT
 public:
  static constexpr int kAnimationMs = 100;
  LiveCanDrawButton(bool canDraw, std::function<void()> onTap, QWidget* parent = nullptr);
  bool canDraw() const { return _canDraw; }
  QString text() const;
  void setCanDraw(bool canDraw);
  QSize sizeHint() const override;

 protected:
  void tapped() override;
  void paintEvent(QPaintEvent*) override;

 private:
  bool _canDraw;
  double _t;  // 1: can draw
  std::function<void()> _onTap;
  QVariantAnimation* _anim = nullptr;
};

class LiveShareDialog : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 440;
  LiveShareDialog(std::shared_ptr<live::LiveSessionController> session, LiveStartAction start,
                  std::function<void()> onClose = {}, QWidget* parent = nullptr);
  ~LiveShareDialog() override;

  // Null when not shown.
  LiveActionButton* startButton() const { return _start; }
  LiveActionButton* endButton() const { return _end; }
  QLabel* linkLabel() const { return _link; }
  QLabel* watchingPill() const { return _pill; }
  QLabel* refusalLabel() const { return _refusal; }
  // "Reconnecting, attempt n" while the relay is away; null otherwise.
  QLabel* relayLine() const { return _relayLine; }
  // Shown instead of the start button when no session can start (no cloud).
  QLabel* needsCloudLabel() const { return _needsCloud; }
  QWidget* statusDot() const { return _dot; }
  // The status dot's and the pill's colour: green, amber while reconnecting, red once lost.
  QColor relayColor() const;
  QLabel* drawingToggle() const { return _toggleAll; }
  QWidget* copyAction() const { return _copy; }
  QWidget* closeButton() const { return _close; }
  // The viewers' rows as shown (elided) and in full.
  QStringList viewerNames() const;
  QList<QLabel*> viewerLabels() const { return _viewers; }
  QList<LiveCanDrawButton*> canDrawButtons() const { return _pills; }
  // The link viewers open.
  QString viewerLink() const;

 private:
  void _rebuild();
  void _onStart();
  QWidget* _header(bool active, int watching);

  std::shared_ptr<live::LiveSessionController> _session;
  LiveStartAction _startAction;
  std::function<void()> _onClose;
  annotation::ListenerList::Handle _listener = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  bool _starting = false;

  QVBoxLayout* _body = nullptr;
  QWidget* _content = nullptr;
  LiveActionButton* _start = nullptr;
  LiveActionButton* _end = nullptr;
  QLabel* _link = nullptr;
  QLabel* _pill = nullptr;
  QLabel* _refusal = nullptr;
  QLabel* _toggleAll = nullptr;
  QLabel* _relayLine = nullptr;
  QLabel* _needsCloud = nullptr;
  QWidget* _dot = nullptr;
  QWidget* _copy = nullptr;
  QWidget* _close = nullptr;
  QList<QLabel*> _viewers;
  QList<LiveCanDrawButton*> _pills;
};

}  // namespace vp

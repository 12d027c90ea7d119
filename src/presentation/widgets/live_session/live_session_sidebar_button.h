#pragma once
// The live session's sidebar entry: "Live Session" without a session, "Live · waiting for
// viewers" or "Live · N watching" with one; a sensors icon, green with a session and grey
// without, with a badge of the viewer count. Collapsed, the icon alone with the label as
// its hover bubble. A tap opens the share dialog. Repaints whenever the controller notifies.
#include <QColor>
#include <QWidget>

#include <memory>

#include "services/annotation/annotation_controller.h"

namespace vp {
namespace live {
class LiveSessionController;
}
namespace state {
class ProviderContainer;
}
class SidebarTooltip;

class LiveSessionSidebarButton : public QWidget {
  Q_OBJECT
 public:
  LiveSessionSidebarButton(state::ProviderContainer& container, bool collapsed, QWidget* parent = nullptr);
  ~LiveSessionSidebarButton() override;
  // "Live Session"; "Live · waiting for viewers"; "Live · N watching".
  static QString labelFor(bool live, int viewers);
  QString label() const;
  bool collapsed() const { return _collapsed; }
  bool live() const;
  // The badge's count, 0 when none shows (also while the relay is away).
  int badge() const;
  // While the relay is away: "Live · reconnecting" or "Live · disconnected", in amber or red.
  bool relayAway() const;
  QColor liveColor() const;
  SidebarTooltip* tooltip() const { return _tooltip; }
  QSize sizeHint() const override { return {_collapsed ? 59 : 204, 40}; }

 private:
  friend class LiveSessionSidebarFace;
  void _changed();
  void _open();

  state::ProviderContainer& _container;
  std::shared_ptr<live::LiveSessionController> _session;
  annotation::ListenerList::Handle _listener = 0;
  bool _collapsed;
  QWidget* _face = nullptr;
  SidebarTooltip* _tooltip = nullptr;
};

}  // namespace vp

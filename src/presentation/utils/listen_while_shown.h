#pragma once
// A widget's subscriptions, held while it is on screen. Once it is hidden after being shown
// (its screen left for another), they are let go, so the figures behind them are not made
// again for every change of the journal meanwhile; shown again, they are taken anew and
// the widget brought up to date once. A widget never shown keeps them from the start.
#include <QEvent>
#include <QObject>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

#include "state/container/provider_container.h"

namespace vp {

class ListenWhileShown : public QObject {
 public:
  using Subscribe = std::function<void(std::vector<state::Subscription>&)>;

  // Subscribes at once; `refresh` runs when the widget comes back with subscriptions
  // taken anew, `letGo` (if any) when they have just been let go. Owned by `widget`.
  ListenWhileShown(QWidget* widget, Subscribe subscribe, std::function<void()> refresh,
                   std::function<void()> letGo = {})
      : QObject(widget), _subscribe(std::move(subscribe)), _refresh(std::move(refresh)), _letGo(std::move(letGo)) {
    _subscribe(_subscriptions);
    widget->installEventFilter(this);
  }

  bool listening() const { return !_subscriptions.empty(); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != parent()) return false;
    if (event->type() == QEvent::Hide) {
      _subscriptions.clear();
      if (_letGo) _letGo();
    } else if (event->type() == QEvent::Show && _subscriptions.empty()) {
      _subscribe(_subscriptions);
      _refresh();
    }
    return false;
  }

 private:
  Subscribe _subscribe;
  std::function<void()> _refresh;
  std::function<void()> _letGo;
  std::vector<state::Subscription> _subscriptions;
};

}  // namespace vp

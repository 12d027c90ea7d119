#pragma once
// The card at the top of the mentoring screen for a member of a team's access group whose
// storage mode is not Full Cloud: the team's oversight needs it, and the card offers the
// switch. It takes no space otherwise and follows the membership and the mode as they change.
#include <QString>
#include <QWidget>

#include <vector>

#include "state/container/provider_container.h"


namespace vp::state {
enum class StorageMode;
}

namespace vp {

class PrimaryButton;

class AccessOnlyStorageGateCard : public QWidget {
  Q_OBJECT
 public:
  // `container` is the screen's and outlives the card.
  explicit AccessOnlyStorageGateCard(state::ProviderContainer& container, QWidget* parent = nullptr);

  bool showing() const { return _showing; }
  // The title line, with its full text.
  QString titleText() const;
  PrimaryButton* switchButton() const { return _switch; }

 private:
  void _refresh();
  void _switchToFullCloud();

  state::ProviderContainer& _container;
  std::vector<state::Subscription> _subscriptions;
  bool _showing = false;
  state::StorageMode _lastMode;  // the effective mode at the last refresh
  QWidget* _card;
  class GateCardTitle* _title;
  PrimaryButton* _switch;
};

}  // namespace vp

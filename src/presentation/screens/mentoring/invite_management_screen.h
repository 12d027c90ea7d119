#pragma once
// The mentor's relationships at "/mentoring/invites", by status in three collapsible
// sections: the mentees' reconnect requests, the active mentees and the disconnected ones,
// with the actions that fit each. Every action is one mentor-service call; the rows follow
// the local relationships table.
#include <QWidget>

#include <string>
#include <vector>

#include "presentation/screens/mentoring/widgets/mentoring_hub_parts.h"
#include "state/container/provider_container.h"

class QScrollArea;

namespace vp {

class InviteManagementScreen : public QWidget {
  Q_OBJECT
 public:
  InviteManagementScreen(state::ProviderContainer& container, MentoringNavigate navigate, QWidget* parent = nullptr);
  // Builds the list again from the relationships (their stream calls it on every change).
  void rebuild();
  QWidget* body() const;

 private:
  state::ProviderContainer& _container;
  MentoringNavigate _navigate;
  QScrollArea* _scroll;
  // Each section's expanded flag by title, kept from its first build.
  std::vector<std::pair<std::string, bool>> _expanded;
  state::Subscription _sub;
};

}  // namespace vp
